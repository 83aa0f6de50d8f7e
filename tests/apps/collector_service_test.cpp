// The collector as a service of systemd: its lines in the journal carry their priority, and it
// talks to the service manager over the notification socket (readiness, status, the watchdog).
// The socket here is one the test owns and listens on, as the service manager would.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "collector_station.h"
#include "panelsim.h"

using namespace vrx;

namespace {

constexpr int kUnspecified = 19;  // "MHU 109": lines stored as printed

bool print(const panelsim::PseudoTerminal& pty, const std::string& bytes) {
    return panelsim::writeAll(pty.master(), bytes.data(), bytes.size(), nullptr);
}

// The service manager's end of NOTIFY_SOCKET: a datagram socket that keeps what arrives.
class NotifySocket {
  public:
    explicit NotifySocket(const std::string& path) : path_(path) {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        if (path.size() >= sizeof a.sun_path) return;
        std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
        bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~NotifySocket() {
        if (fd_ >= 0) ::close(fd_);
        ::unlink(path_.c_str());
    }
    bool bound() const { return bound_; }
    // Takes in what has arrived, waiting up to `waitMs` for the first datagram.
    void receive(int waitMs) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, waitMs) <= 0) return;
        char buf[4096];
        for (;;) {
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) break;
            messages.emplace_back(buf, static_cast<size_t>(n));
        }
    }
    // Waits until a message holding `part` has arrived (from `from` on); its index.
    std::optional<size_t> waitFor(const std::string& part, int timeoutMs, size_t from = 0) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            for (size_t i = from; i < messages.size(); ++i) {
                if (messages[i].find(part) != std::string::npos) return i;
            }
            if (std::chrono::steady_clock::now() >= end) return std::nullopt;
            receive(50);
        }
    }
    size_t countFrom(size_t from, const std::string& part) const {
        size_t n = 0;
        for (size_t i = from; i < messages.size(); ++i) n += messages[i].find(part) != std::string::npos;
        return n;
    }
    std::string all() const {
        std::string s;
        for (const auto& m : messages) s += "[" + m + "] ";
        return s;
    }
    std::vector<std::string> messages;

  private:
    std::string path_;
    int fd_ = -1;
    bool bound_ = false;
};

// Sets an environment variable for the collectors this test starts, and restores it.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* s = std::getenv(name)) old_ = s;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

class CollectorService : public test::CollectorStation {};

std::vector<std::string> lines(const std::string& s) {
    std::vector<std::string> out;
    size_t pos = 0;
    for (size_t nl; (nl = s.find('\n', pos)) != std::string::npos; pos = nl + 1) out.push_back(s.substr(pos, nl - pos));
    return out;
}

}  // namespace

// The loop that reads the port also feeds the watchdog: while it runs the pings come, while it
// hangs (here in a print queue's "lp" that never ends, as a hung CUPS client does) none comes, so the
// service manager sees a hung collector; when the loop goes on, so do the pings.
TEST_F(CollectorService, AHungIntakeLoopStopsFeedingTheWatchdog) {
    const std::string bin = dir.path() + "/bin";
    std::filesystem::create_directories(bin);
    const std::string hang = dir.file("lp.hang"), lpPid = dir.file("lp.pid");
    {
        std::ofstream s(bin + "/lp");
        s << "#!/bin/sh\n"
             "if [ -e '"
          << hang << "' ]; then echo $$ > '" << lpPid << ".new'; mv '" << lpPid << ".new' '" << lpPid
          << "'; exec sleep 600; fi\n"
             "cat >/dev/null\n";
    }
    ::chmod((bin + "/lp").c_str(), 0755);
    { std::ofstream(hang).put('1'); }
    panelsim::PseudoTerminal pty;
    ASSERT_TRUE(pty.open());
    configurePort(pty.slavePath(), kUnspecified);
    const INISOUBOR& ini = settings();
    ASSERT_TRUE(ini.writeString("TISK", "RezimTisku", "ONLINE"));
    ASSERT_TRUE(ini.writeString("TISK", "CiloveZarizeni", "TISKARNA"));
    ASSERT_TRUE(ini.writeString("TISK", "RezimVystupu", "RADKOVY"));
    ASSERT_TRUE(ini.writeString("TISK", "RadkovaTiskarna", "Vorax_Test"));

    NotifySocket manager(dir.file("notify"));
    ASSERT_TRUE(manager.bound());
    constexpr int kWatchdogMs = 400;  // a ping every 200 ms
    ScopedEnv socket("NOTIFY_SOCKET", manager.bound() ? std::optional(dir.file("notify")) : std::nullopt);
    ScopedEnv watchdog("WATCHDOG_USEC", std::to_string(kWatchdogMs * 1000));
    ScopedEnv watchdogPid("WATCHDOG_PID", std::nullopt);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ScopedEnv path("PATH", bin + ":" + oldPath);
    const pid_t pid = start();

    const auto ready = manager.waitFor("READY=1", 20000);
    ASSERT_TRUE(ready) << journalText() << manager.all();
    EXPECT_NE(manager.messages[*ready].find("STATUS=sběr běží, další záznam 1"), std::string::npos)
        << manager.messages[*ready];
    ASSERT_TRUE(waitFor([&] { return pty.readerAttached(); }, 10000)) << journalText();
    // Running: the pings come.
    const size_t before = manager.messages.size();
    ASSERT_TRUE(waitFor(
        [&] {
            manager.receive(50);
            return manager.countFrom(before, "WATCHDOG=1") >= 3;
        },
        10000))
        << manager.all();

    // An event to print: the print queue's program hangs, and the loop with it.
    ASSERT_TRUE(print(pty, "W1\r\n"));
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(lpPid); }, 20000)) << journalText();
    manager.receive(0);  // what was sent before the hang
    const size_t hung = manager.messages.size();
    const auto quiet = std::chrono::steady_clock::now() + std::chrono::milliseconds(5 * kWatchdogMs);
    while (std::chrono::steady_clock::now() < quiet) manager.receive(50);
    EXPECT_EQ(manager.countFrom(hung, "WATCHDOG=1"), 0u) << manager.all();
    EXPECT_TRUE(alive(pid));

    // The hung program is ended: the loop goes on, the pings come again and the status moves on.
    std::filesystem::remove(hang);
    pid_t lp = 0;
    { std::ifstream(lpPid) >> lp; }
    ASSERT_GT(lp, 0);
    ASSERT_EQ(::kill(lp, SIGKILL), 0);
    const auto again = manager.waitFor("WATCHDOG=1", 10000, hung);
    ASSERT_TRUE(again) << journalText() << manager.all();
    EXPECT_TRUE(manager.waitFor("STATUS=sběr běží, další záznam 2", 10000, hung)) << manager.all();
    EXPECT_EQ(storedCount(), 1);

    // The orderly end is announced.
    const size_t end = manager.messages.size();
    EXPECT_EQ(stop(pid), 0) << journalText();
    EXPECT_TRUE(manager.waitFor("STOPPING=1", 5000, end)) << manager.all();
}

// Without a watchdog the service manager still hears the status, and no ping.
TEST_F(CollectorService, WithoutAWatchdogOnlyReadinessAndStatusAreSent) {
    panelsim::PseudoTerminal pty;
    ASSERT_TRUE(pty.open());
    configurePort(pty.slavePath(), kUnspecified);
    NotifySocket manager(dir.file("notify"));
    ASSERT_TRUE(manager.bound());
    ScopedEnv socket("NOTIFY_SOCKET", dir.file("notify"));
    ScopedEnv watchdog("WATCHDOG_USEC", std::nullopt);
    const pid_t pid = start();
    ASSERT_TRUE(manager.waitFor("READY=1", 20000)) << journalText();
    ASSERT_TRUE(waitFor([&] { return pty.readerAttached(); }, 10000)) << journalText();
    ASSERT_TRUE(print(pty, "S1\r\nS2\r\n"));
    // The status follows within its period (5 s).
    EXPECT_TRUE(manager.waitFor("STATUS=sběr běží, další záznam 3", 20000)) << manager.all();
    EXPECT_EQ(stop(pid), 0);
    manager.receive(200);
    EXPECT_EQ(manager.countFrom(0, "WATCHDOG=1"), 0u) << manager.all();
}

// When standard error is the journal (JOURNAL_STREAM names it), every line carries its priority and
// no time stamp of its own: errors "<3>", information "<6>".
TEST_F(CollectorService, JournalLinesCarryTheirPriority) {
    struct Case {
        const char* name;
        std::function<void()> setup;
        bool runs;                          // ends by itself otherwise
        std::vector<std::string> expected;  // prefixes of lines, in this order
    } cases[] = {
        {"port settings that can never work",
         [this] {
             configurePort("/dev/pts/999999", kUnspecified);
             EXPECT_TRUE(settings().writeNumber("PORT", "Rychlost", 12345));
         },
         false,
         {"<3>chybné nastavení portu v VORAX.INI, sekce PORT, klíč Rychlost"}},
        {"viewing mode",
         [this] {
             configurePort("/dev/pts/999999", kUnspecified);
             EXPECT_TRUE(settings().writeString("SYSTEM", "Rezim", "PROHLIZEC"));
         },
         false,
         {"<3>režim PROHLÍŽEČ"}},
        {"a missing device waited for",
         [this] { configurePort(dir.path() + "/no-such-port", kUnspecified); },
         true,
         {"<3>Chyba: ", "<6>sběr dat běží", "<6>konec"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(settings().writeString("SYSTEM", "Rezim", "SBERAC"));
        c.setup();
        std::filesystem::remove(journal());
        { std::ofstream(journal()).flush(); }
        struct stat st {};
        ASSERT_EQ(::stat(journal().c_str(), &st), 0);
        ScopedEnv stream("JOURNAL_STREAM", std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino));
        const pid_t pid = start();
        if (c.runs) {
            ASSERT_TRUE(waitFor([&] { return journalText().find("sběr dat běží") != std::string::npos; }, 20000))
                << journalText();
            ASSERT_TRUE(waitFor([&] { return journalText().find("<3>Chyba: ") != std::string::npos; }, 20000))
                << journalText();
            EXPECT_EQ(stop(pid), 0);
        } else {
            ASSERT_NE(waitEnd(pid, 20000), -1);
        }
        const auto got = lines(journalText());
        ASSERT_FALSE(got.empty());
        for (const auto& l : got) {
            EXPECT_TRUE(l.rfind("<3>", 0) == 0 || l.rfind("<4>", 0) == 0 || l.rfind("<6>", 0) == 0) << l;
            EXPECT_EQ(l.find("vorax-collector: "), std::string::npos) << l;
        }
        size_t at = 0;
        for (const auto& e : c.expected) {
            auto it = std::find_if(got.begin() + static_cast<long>(at), got.end(),
                                   [&](const std::string& l) { return l.rfind(e, 0) == 0; });
            ASSERT_NE(it, got.end()) << e << "\n" << journalText();
            at = static_cast<size_t>(it - got.begin()) + 1;
        }
    }
}
