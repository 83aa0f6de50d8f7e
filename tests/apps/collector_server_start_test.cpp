// The collector started while the database server of the shared tables is down: it names the
// server's cause, reads the port meanwhile and stores what waited once the server is back, as it
// does for an outage after its start. On a cluster of its own (tools/pgtest/cluster.sh), which the
// test stops and starts without disturbing the other tests' server.
#include <cstdlib>

#include "collector_station.h"
#include "core/db/dbfixture.h"
#include "panelsim.h"
#include "text/strutil.h"

using namespace vrx;

namespace {

constexpr int kUnspecified = 19;  // "MHU 109": lines stored as printed

bool print(const panelsim::PseudoTerminal& pty, const std::string& bytes) {
    return panelsim::writeAll(pty.master(), bytes.data(), bytes.size(), nullptr);
}

// A throwaway cluster in a folder of its own; stopped and removed with the object.
class Cluster {
  public:
    Cluster() {
        char tmpl[] = "/tmp/vrx-pgstart-XXXXXX";
        if (::mkdtemp(tmpl)) dir_ = tmpl;
    }
    ~Cluster() {
        if (!dir_.empty()) (void)run("stop");
    }
    bool run(const std::string& command) const {
        return std::system(
                   (std::string("bash ") + VRX_CLUSTER_SH + " " + command + " '" + dir_ + "' >/dev/null").c_str()) == 0;
    }
    std::string uri() const {
        std::string u;
        std::ifstream(dir_ + "/uri") >> u;
        return u;
    }

  private:
    std::string dir_;
};

class ServerDownAtStart : public test::CollectorStation {};

long historCount() {
    TABHISTOR h;
    return h.open(0, 0, 0) ? h.recordCount() : -1;
}

}  // namespace

TEST_F(ServerDownAtStart, TheCauseIsNamedThePortReadAndTheEventsStoredWhenTheServerIsBack) {
    Cluster cluster;
    ASSERT_TRUE(cluster.run("start"));
    const std::string uri = cluster.uri();
    if (uri == "none") GTEST_SKIP() << "no PostgreSQL server binaries installed (package postgresql)";
    test::TempSchema schema(uri, "start");
    ASSERT_TRUE(schema.ok()) << schema.error();
    ASSERT_TRUE(settings().writeString("ADRESARE", "SpolTabulky", schema.location()));
    service::initializeTables({service::InitTable::Kody, service::InitTable::Hesla, service::InitTable::Ctecky,
                               service::InitTable::Histor, service::InitTable::Audit},
                              nullptr);
    ASSERT_EQ(historCount(), 0);
    options = {"--port-retry-ms", "200"};
    panelsim::PseudoTerminal pty;
    ASSERT_TRUE(pty.open());
    configurePort(pty.slavePath(), kUnspecified);

    ASSERT_TRUE(cluster.run("down"));
    const pid_t pid = start();
    // The server's own cause, not a table said to be missing.
    ASSERT_TRUE(waitFor([&] { return journalText().find("PostgreSQL") != std::string::npos || !alive(pid); }, 20000))
        << journalText();
    ASSERT_TRUE(alive(pid)) << journalText();
    EXPECT_EQ(journalText().find("chybí tabulka HISTOR"), std::string::npos) << journalText();
    // The port is read meanwhile.
    ASSERT_TRUE(waitFor([&] { return pty.readerAttached(); }, 10000)) << journalText();
    ASSERT_TRUE(print(pty, "D1\r\nD2\r\nD3\r\n"));
    ASSERT_TRUE(waitFor([&] { return journalText().find("sběr dat běží") != std::string::npos || !alive(pid); }, 10000))
        << journalText();
    ASSERT_TRUE(alive(pid)) << journalText();

    ASSERT_TRUE(cluster.run("up"));
    ASSERT_TRUE(waitFor([&] { return historCount() == 3; }, 60000)) << historCount() << journalText();
    ASSERT_TRUE(print(pty, "D4\r\n"));
    ASSERT_TRUE(waitFor([&] { return historCount() == 4; }, 20000)) << journalText();
    EXPECT_EQ(stop(pid), 0) << journalText();
    TABHISTOR h;
    ASSERT_TRUE(h.open(0, 0, 0));
    std::vector<std::string> got;
    for (bool more = h.first(); more && !h.eof(); more = h.next()) got.push_back(h.rec.Retezec);
    EXPECT_EQ(got, (std::vector<std::string>{"D1", "D2", "D3", "D4"}));
    const std::string j = journalText();
    EXPECT_EQ(count(j, "opět funguje"), 1u) << j;
}
