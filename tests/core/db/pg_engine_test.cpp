// The server engine's own behaviour: locations, a connection the server drops, copies between the
// engines in both directions. Runs only against the test server (skipped, with the reason, without
// one).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "core/db/dbfixture.h"
#include "db/engine.h"
#include "db/libpq_runtime.h"
#include "db/locations.h"
#include "db/pg_engine.h"
#include "db/tables.h"
#include "text/cz.h"

using namespace vrx;

namespace {

class PgEngine : public test::DbFixture {
  protected:
    void SetUp() override {
        DbFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (!test::onServer()) GTEST_SKIP() << "needs VRX_TEST_ENGINE=postgresql (the _postgresql ctest run)";
        // Connections of this program carry a name of their own, so that ending them leaves other
        // programs on the test server alone.
        appName_ = "vrxtest" + std::to_string(::getpid());
        shared += "&application_name=" + appName_;
        priv += "&application_name=" + appName_;
        ASSERT_TRUE(settings().writeString("ADRESARE", "SpolTabulky", shared));
        ASSERT_TRUE(settings().writeString("ADRESARE", "PrivTabulky", priv));
    }
    std::string appName_;
    // Ends every connection of this program on the server, as a server restart or a network
    // outage does.
    void killConnections() {
        std::string error;
        ASSERT_TRUE(db::serverExec(shared,
                                   "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = '" +
                                       appName_ + "' AND pid <> pg_backend_pid()",
                                   error))
            << error;
    }
    void fill(TABHISTOR& h, int from, int to) {
        for (int i = from; i <= to; ++i) {
            h.clearRecord();
            h.rec.Cislo = i;
            h.rec.Datum = 45000 + i;
            setText(h.rec.Retezec, "POPLACH zóna "_cz + std::to_string(i));
            ASSERT_TRUE(h.save(1)) << h.errorText();
        }
    }
};

}  // namespace

TEST(PgLocation, TheSchemaIsTakenOutOfTheUri) {
    struct Case {
        const char* dir;
        bool server;
        const char* conninfo;
        const char* schema;
    } cases[] = {
        {"postgresql://db.local:5433/vorax?schema=spol", true, "postgresql://db.local:5433/vorax", "spol"},
        {"postgres://u@h/d?sslmode=require&schema=priv&connect_timeout=3", true,
         "postgres://u@h/d?sslmode=require&connect_timeout=3", "priv"},
        {"postgresql:///vorax", true, "postgresql:///vorax", "public"},
        {"postgresql://h/d?schema=st%C5%99edisko", true, "postgresql://h/d",
         "st\xC5\x99"
         "edisko"},
        {"/var/lib/vorax/spol", false, "", ""},
        {"C:/postgresql://x", false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dir);
        EXPECT_EQ(db::isServerLocation(c.dir), c.server);
        db::ServerLocation loc;
        std::string error;
        EXPECT_EQ(db::parseServerLocation(c.dir, loc, error), c.server);
        if (!c.server) continue;
        EXPECT_EQ(loc.conninfo, c.conninfo);
        EXPECT_EQ(loc.schema, c.schema);
    }
}

// The client library is loaded at the first call to the server: a library that is not there or
// lacks a function the engine calls is refused with the cause, the installed one serves.
TEST(PgLibrary, OnlyALibraryWithEveryFunctionIsTakenAndARefusalNamesTheCause) {
    struct Case {
        const char* file;
        const char* cause;  // nullptr: taken
    } cases[] = {
        {"libpq.so.5", nullptr},
        {"libpq-vorax-none.so.5", "libpq-vorax-none.so.5: cannot open shared object file"},
        {"libsqlite3.so.0", "libsqlite3.so.0: knihovna nemá funkci PQconnectdbParams"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string error = db::libpqLoadErrorOf(c.file);
        if (c.cause)
            EXPECT_NE(error.find(c.cause), std::string::npos) << error;
        else
            EXPECT_EQ(error, "");
    }
    EXPECT_EQ(db::libpqLoadError(), "");
}

// The server drops the connection: a store outside a transaction is made on a new connection; a
// transaction that was cut fails with libpq's message and stores nothing, and the next one works.
TEST_F(PgEngine, ADroppedConnectionIsOpenedAgainAndACutTransactionStoresNothing) {
    TABHISTOR h;
    ASSERT_TRUE(h.open(0, 1, 1)) << h.errorText();
    fill(h, 1, 2);
    killConnections();
    fill(h, 3, 3);
    EXPECT_EQ(h.recordCount(), 3);

    ASSERT_TRUE(h.beginTransaction()) << h.errorText();
    fill(h, 4, 5);
    killConnections();
    EXPECT_FALSE(h.commitTransaction());
    EXPECT_EQ(h.lastError().code, db::kErrCantOpen);
    EXPECT_NE(h.errorText().find("PostgreSQL"), std::string::npos) << h.errorText();
    EXPECT_NE(h.errorText().find("termin"), std::string::npos) << h.errorText();  // the server's own words
    h.rollbackTransaction();
    EXPECT_EQ(h.recordCount(), 3) << h.errorText();

    ASSERT_TRUE(h.beginTransaction()) << h.errorText();
    fill(h, 4, 5);
    ASSERT_TRUE(h.commitTransaction()) << h.errorText();
    // Another station sees every record once, in order.
    TABHISTOR other;
    ASSERT_TRUE(other.open(0, 0, 0));
    std::vector<int> seen;
    ASSERT_TRUE(other.first());
    do seen.push_back(other.rec.Cislo);
    while (other.next());
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5}));
}

// An exclusive open holds across a dropped connection: the lock is taken again with it.
TEST_F(PgEngine, AnExclusiveOpenIsTakenAgainWithTheNewConnection) {
    TABHISTOR h;
    ASSERT_TRUE(h.open(1, 1, 1)) << h.errorText();
    killConnections();
    fill(h, 1, 1);
    TABHISTOR other;
    EXPECT_FALSE(other.open(0, 0, 0));
    EXPECT_EQ(other.lastError().code, db::kErrBusy);
}

TEST_F(PgEngine, AMissingSchemaIsAFailureWithTheCause) {
    const std::string missing = shared + "&schema=chybi";
    TABHISTOR h(TABULKA::InDirectory{missing});
    EXPECT_FALSE(h.open(0, 1, 0));
    EXPECT_FALSE(h.open(0, 1, 1));
    EXPECT_TRUE(h.lastError());
    EXPECT_FALSE(db::locationPresent(missing));
    EXPECT_TRUE(db::locationPresent(shared));
}

// Tables go from files to the server and back whole: scrambled fields, Czech text, numbering.
TEST_F(PgEngine, TablesCopyBetweenFilesAndTheServerBothWays) {
    const std::string files = dir.path() + "/soubory", back = dir.path() + "/zpet";
    std::filesystem::create_directories(files);
    std::filesystem::create_directories(back);
    {
        TABHISTOR h(TABULKA::InDirectory{files});
        ASSERT_TRUE(h.open(0, 1, 1));
        ASSERT_TRUE(h.beginTransaction());
        fill(h, 1, 1500);
        ASSERT_TRUE(h.commitTransaction());
    }
    {
        auto t = db::engine().table(files, "HESLA");
        ASSERT_TRUE(t->create(TABHESLA::schema()));
        ASSERT_TRUE(t->open(false, false));
        db::Record r(TABHESLA::schema().fields.size());
        r[0].str = "Nov\xE1k";
        r[1].str = std::string("\x01\x80\xFF\0x", 5);
        ASSERT_TRUE(t->append(r)) << t->lastError().text();
    }
    struct Step {
        std::string from, to;
    } steps[] = {{files, shared}, {shared, priv}, {priv, back}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.from + " -> " + s.to);
        for (const char* name : {"HISTOR", "HESLA"}) {
            db::DbError err;
            long long copied = 0;
            ASSERT_TRUE(db::copyTable(s.from, name, s.to, name, err, copied)) << err.text();
            EXPECT_EQ(copied, std::string(name) == "HISTOR" ? 1500 : 1);
        }
    }
    TABHISTOR h(TABULKA::InDirectory{back});
    ASSERT_TRUE(h.open(0, 0, 0)) << h.errorText();
    EXPECT_EQ(h.recordCount(), 1500);
    ASSERT_TRUE(h.readAt(1234));
    EXPECT_EQ(h.rec.Cislo, 1234);
    EXPECT_EQ(std::string(h.rec.Retezec), "POPLACH zóna 1234"_cz);
    auto t = db::engine().table(back, "HESLA");
    ASSERT_TRUE(t->open(false, true));
    ASSERT_TRUE(t->hasCurrent());
    EXPECT_EQ(t->current()[0].str, std::string("Nov\xE1k") + std::string(15, '\0'));
    EXPECT_EQ(t->current()[1].str.substr(0, 5), std::string("\x01\x80\xFF\0x", 5));
}

// Backups of a server table: into a period-named file of a backup directory, and into a
// period-named table of a backup schema; a copy onto itself is refused.
TEST_F(PgEngine, BackupsGoToAFileOrToAPeriodNamedTable) {
    {
        TABHISTOR h;
        ASSERT_TRUE(h.open(0, 1, 1));
        fill(h, 1, 20);
    }
    const std::string files = dir.path() + "/zaloha";
    std::filesystem::create_directories(files);
    std::string error;
    for (const std::string& to : {files, priv}) {
        SCOPED_TRACE(to);
        ASSERT_TRUE(db::engine().table(shared, "HISTOR")->backupTo(to, "25010125", error)) << error;
        EXPECT_TRUE(db::tablePresent(to, "25010125"));
        TABHISTOR copy(TABULKA::InDirectory{to}, "25010125");
        ASSERT_TRUE(copy.open(0, 0, 0)) << copy.errorText();
        EXPECT_EQ(copy.recordCount(), 20);
        // The copy keeps the unique number index.
        copy.close();
        ASSERT_TRUE(copy.open(0, 1, 0));
        copy.clearRecord();
        copy.rec.Cislo = 5;
        EXPECT_FALSE(copy.save(1));
    }
    EXPECT_TRUE(std::filesystem::exists(files + "/25010125.DB"));
    // Nothing else is left beside the copy (and the lock file its open made).
    std::vector<std::string> entries;
    for (const auto& e : std::filesystem::directory_iterator(files)) entries.push_back(e.path().filename().string());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"25010125.DB", "25010125.DB.lck"}));
    EXPECT_FALSE(db::engine().table(shared, "HISTOR")->backupTo(shared, "HISTOR", error));
}
