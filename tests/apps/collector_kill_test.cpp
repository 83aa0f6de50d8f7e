// The collector ended at random moments and started again while the simulator streams numbered
// lines: by SIGKILL (nothing of it runs any more) and by SIGTERM (its orderly end). Afterwards every
// line printed is stored exactly once, in order and whole, the numbering runs from 1 without a gap
// and the table passes its integrity check. What a process had read from the port is in its queue
// before anything else is made of it, a line received in part included, so a kill loses nothing and
// a line cut by an end is completed by the next start. The figures are printed.
//
// VRX_KILLS sets the number of ends of each kind (24 unless set; tools/killtest.sh runs 300),
// VRX_KILL_RATE the lines per second (40 unless set), each printed byte by byte at 9600 bit/s.
#include <sqlite3.h>

#include <atomic>
#include <csignal>
#include <random>
#include <sstream>
#include <thread>

#include "app/operation.h"
#include "collector_station.h"
#include "panelsim.h"
#include "text/strutil.h"

using namespace vrx;

namespace {

int envNumber(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

std::string integrityCheck(const std::string& path) {
    sqlite3* db = nullptr;
    std::string result = "cannot open";
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            result = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return result;
}

enum class End { Kill, Term };

void PrintTo(End e, std::ostream* os) {
    *os << (e == End::Kill ? "SIGKILL" : "SIGTERM");
}

// What a killed process leaves behind is the point here: the station lives on a real disk.
class KillTest : public test::CollectorStation, public ::testing::WithParamInterface<End> {
  protected:
    KillTest() : CollectorStation(test::Storage::Disk) {}
};

}  // namespace

TEST_P(KillTest, EndedAtRandomMomentsEveryLineIsStoredOnceInOrderAndWhole) {
    const End end = GetParam();
    const int kills = envNumber("VRX_KILLS", 24);
    const int rate = envNumber("VRX_KILL_RATE", 40);
    panelsim::PseudoTerminal pty;
    ASSERT_TRUE(pty.open());
    configurePort(pty.slavePath(), 19);  // "MHU 109": lines stored as printed

    // The panel prints byte by byte at 9600 bit/s, as a serial line brings them: an end can come in
    // the middle of any line.
    std::atomic<bool> stopPrinting{false};
    std::atomic<long> printed{0};
    std::atomic<long> bytesPrinted{0};
    std::thread panel([&] {
        using Clock = std::chrono::steady_clock;
        const auto byteTime = std::chrono::microseconds(1042);
        const auto lineTime = std::chrono::microseconds(1000000 / rate);
        auto lineDue = Clock::now();
        for (long n = 1; !stopPrinting; ++n) {
            std::this_thread::sleep_until(lineDue);
            lineDue += lineTime;
            const std::string line = text::format("N%07ld\r\n", n);
            auto byteDue = Clock::now();
            for (char c : line) {
                std::this_thread::sleep_until(byteDue);
                byteDue += byteTime;
                if (!panelsim::writeAll(pty.master(), &c, 1, nullptr)) return;
                ++bytesPrinted;
            }
            printed = n;
        }
    });

    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> pause(50, 1500);
    int badEnds = 0;
    size_t starts = 0;
    // A process to be ended in order is let run first: a signal before its handler is set would
    // end it at once, as a kill does.
    auto startCollector = [&] {
        const pid_t p = start();
        ++starts;
        if (end == End::Term) {
            EXPECT_TRUE(waitFor([&] { return count(journalText(), "sběr dat běží") >= starts; }, 20000))
                << journalText();
        }
        return p;
    };
    // How far the port had been read when each process was gone: the bytes printed less those
    // still waiting in the line. A line lost by a kill between a read and its append ends there.
    std::vector<long> readUpTo;
    auto noteReadUpTo = [&] {
        for (;;) {
            const long before = bytesPrinted;
            const int unread = pty.unreadBytes();
            if (bytesPrinted == before) {
                readUpTo.push_back(before - unread);
                return;
            }
        }
    };
    pid_t pid = startCollector();
    for (int k = 0; k < kills; ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
        if (end == End::Kill) {
            killHard(pid);
        } else if (stop(pid) != 0) {
            ++badEnds;
        }
        noteReadUpTo();
        pid = startCollector();
    }
    // The last process runs on until the panel has printed for a moment more; it has stored every
    // line printed before it ends in order.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    stopPrinting = true;
    panel.join();
    ASSERT_TRUE(waitFor([&] { return pty.unreadBytes() == 0; }, 20000));
    waitFor([&] { return storedCount() >= printed; }, 20000);
    EXPECT_EQ(stop(pid), 0) << journalText();
    EXPECT_EQ(badEnds, 0) << journalText();

    const auto got = stored();
    long previous = 0, lost = 0, doubled = 0, fragments = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].number, static_cast<long>(i + 1)) << "numbering";
        const std::string& t = got[i].text;
        char* endOfNumber = nullptr;
        const long n = t.size() == 8 && t[0] == 'N' ? std::strtol(t.c_str() + 1, &endOfNumber, 10) : 0;
        if (n <= 0 || !endOfNumber || *endOfNumber) {
            ++fragments;
            ADD_FAILURE() << "record " << i + 1 << " is not a whole line: \"" << t << "\"";
            continue;
        }
        if (n <= previous) {
            ++doubled;
            ADD_FAILURE() << "record " << i + 1 << " stored twice or out of order: " << t;
            continue;
        }
        if (n > previous + 1) {
            // Each line printed is 10 bytes: the end whose reading stopped inside or right behind
            // the missing lines.
            const long lineBytes = 10;
            std::string atEnd = "no end of a process stopped reading there";
            for (size_t k = 0; k < readUpTo.size(); ++k) {
                if (readUpTo[k] >= previous * lineBytes && readUpTo[k] <= n * lineBytes)
                    atEnd = text::format("end %zu of %zu had read the port up to line N%ld and %ld bytes of the next",
                                         k + 1, readUpTo.size(), readUpTo[k] / lineBytes, readUpTo[k] % lineBytes);
            }
            ADD_FAILURE() << "lines N" << previous + 1 << " to N" << n - 1 << " are missing before record " << i + 1
                          << "; " << atEnd;
            lost += n - previous - 1;
        }
        previous = n;
    }
    // Lines printed after the last stored one were read by nobody: they are lost as well.
    lost += std::max<long>(0, printed - previous);
    std::printf("%s x%d: lines printed %ld, stored %zu, lost %ld, doubled %ld, fragments %ld\n",
                end == End::Kill ? "SIGKILL" : "SIGTERM", kills, printed.load(), got.size(), lost, doubled, fragments);
    if (lost > 0 || doubled > 0 || fragments > 0) {
        // What the collectors said beyond their starts and ends.
        std::istringstream all(journalText());
        std::string line;
        for (int shown = 0; std::getline(all, line) && shown < 50;) {
            if (line.find("sběr dat běží") != std::string::npos || line.find(": konec") != std::string::npos) continue;
            std::printf("  %s\n", line.c_str());
            ++shown;
        }
    }
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(static_cast<long>(got.size()), printed.load());
    EXPECT_EQ(integrityCheck(shared + "/HISTOR.DB"), "ok");
}

INSTANTIATE_TEST_SUITE_P(Ends, KillTest, ::testing::Values(End::Kill, End::Term));
