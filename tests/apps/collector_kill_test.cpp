// The collector killed with SIGKILL at random moments and started again while the simulator
// streams numbered lines. Afterwards every line is stored at most once, in order, the numbering
// runs from 1 without a gap and the table passes its integrity check. The only loss allowed is
// what a killed process had read from the port and not yet put into its queue, at most one intake
// tick's worth per kill; the figures are printed.
//
// VRX_KILLS sets the number of kills (10 unless set; tools/killtest.sh runs 100), VRX_KILL_RATE
// the lines per second (40 unless set: a fast panel on 19200 bit/s).
#include <sqlite3.h>

#include <atomic>
#include <random>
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

// What a killed process leaves behind is the point here: the station lives on a real disk.
class KillTest : public test::CollectorStation {
  protected:
    KillTest() : CollectorStation(test::Storage::Disk) {}
};

}  // namespace

TEST_F(KillTest, KilledAtRandomMomentsNothingStoredTwiceAndLossWithinATick) {
    const int kills = envNumber("VRX_KILLS", 10);
    const int rate = envNumber("VRX_KILL_RATE", 40);
    const int linesPerTick = app::Operation::kEventsPerTick;
    panelsim::PseudoTerminal pty;
    ASSERT_TRUE(pty.open());
    configurePort(pty.slavePath(), 19);  // "MHU 109": lines stored as printed

    std::vector<std::string> lines;
    for (int i = 1; i <= 300000; ++i) lines.push_back(text::format("N%07d", i));
    std::atomic<bool> stopPrinting{false};
    std::atomic<long> printed{0};
    std::thread panel([&] {
        panelsim::PrintOptions opt;
        opt.linesPerSecond = rate;
        opt.count = static_cast<long>(lines.size());
        printed = panelsim::printLines(pty.master(), lines, opt, &stopPrinting, nullptr);
    });

    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> pause(50, 700);
    pid_t pid = start();
    for (int k = 0; k < kills; ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
        killHard(pid);
        pid = start();
    }
    // The last process runs on until the panel has printed for a moment more, then ends in order.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    stopPrinting = true;
    panel.join();
    ASSERT_TRUE(waitFor([&] { return pty.unreadBytes() == 0; }, 20000));
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * app::kIntakePeriodMs));
    EXPECT_EQ(stop(pid), 0) << journalText();

    const auto got = stored();
    ASSERT_FALSE(got.empty());
    long previous = 0, lost = 0, worstGap = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i].number, static_cast<long>(i + 1)) << "numbering";
        ASSERT_EQ(got[i].text.size(), 8u) << got[i].text;
        const long n = std::atol(got[i].text.c_str() + 1);
        ASSERT_GT(n, previous) << "record " << i + 1 << " stored twice or out of order: " << got[i].text;
        lost += n - previous - 1;
        worstGap = std::max(worstGap, n - previous - 1);
        previous = n;
    }
    // Lines printed after the last stored one were read by nobody: they would be a loss as well.
    lost += printed - previous;
    worstGap = std::max<long>(worstGap, printed - previous);
    std::printf("kills %d, lines printed %ld, stored %zu, lost %ld (worst single gap %ld, one tick is %d lines)\n",
                kills, printed.load(), got.size(), lost, worstGap, linesPerTick);
    EXPECT_LE(worstGap, linesPerTick);
    EXPECT_LE(lost, static_cast<long>(kills) * linesPerTick);
    EXPECT_EQ(integrityCheck(shared + "/HISTOR.DB"), "ok");
}
