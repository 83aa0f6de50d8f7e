// The in-memory logs: update passes, multi-line matches, the extract options and the actions.
#include "logs/deniky.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

#include "core/logs/logs_fixture.h"
#include "filters/log_deletion.h"
#include "logs/operating_logs.h"
#include "platform/messages.h"
#include "settings/inisoubor.h"
#include "text/charset.h"

using namespace vrx;
using vrx::test::Entry;
using vrx::test::FilterSpec;
using vrx::test::RecordingActions;
using Entries = std::vector<Entry>;
using Calls = std::vector<std::string>;

namespace {

constexpr int kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kYellow = 0x00FFFF;
constexpr int kW = 0xFFFFFF;

Entry plain(int record) {
    return {record, 0, kW};
}
Entry red(int record) {
    return {record, kRed, kW};
}
Entry green(int record) {
    return {record, kGreen, kW};
}

class Logs : public test::LogsFixture {
  protected:
    // Events "x1", "x2", ... up to record n.
    void fill(int n) {
        std::vector<std::string> texts;
        for (int i = 1; i <= n; ++i) texts.push_back("x" + std::to_string(i));
        addEvents(texts);
    }
};

}  // namespace

TEST(Log, EntriesInBlocks) {
    static_assert(sizeof(LOGRECORD) == 12);
    LOG log;
    int r, f, b;
    EXPECT_FALSE(log.Get(0, r, f, b));
    const int n = 100000;  // several blocks
    for (int i = 0; i < n; ++i) log.Add(i + 1, i * 3, i * 7);
    ASSERT_EQ(log.Count(), n);
    for (int i : {0, 1, 8191, 8192, 8193, 50000, n - 1}) {
        ASSERT_TRUE(log.Get(i, r, f, b)) << i;
        EXPECT_EQ(r, i + 1);
        EXPECT_EQ(f, i * 3);
        EXPECT_EQ(b, i * 7);
    }
    EXPECT_FALSE(log.Get(n, r, f, b));
    EXPECT_FALSE(log.Get(-1, r, f, b));
    EXPECT_LE(log.memoryBytes(), static_cast<size_t>(n) * 16);
    log.Clear();
    EXPECT_EQ(log.Count(), 0);
    EXPECT_EQ(log.memoryBytes(), 0u);
    EXPECT_FALSE(log.Get(0, r, f, b));
    log.Add(5, 1, 2);
    ASSERT_TRUE(log.Get(0, r, f, b));
    EXPECT_EQ(r, 5);
}

TEST_F(Logs, EmptyTableAndMissingTable) {
    FILTERMANAGER m;
    ALARMLOG upd(m);
    ASSERT_TRUE(upd.tableOpen());
    EXPECT_FALSE(upd.Update(true));
    EXPECT_EQ(upd.Count(), 0);
    EXPECT_EQ(upd.LastProcessed(), 0);

    std::filesystem::remove(shared + "/HISTOR.DB");
    QUIETLOG epd(m);
    EXPECT_FALSE(epd.tableOpen());
    EXPECT_FALSE(epd.Update());
    EXPECT_EQ(epd.Count(), 0);
}

TEST_F(Logs, WithoutFiltersEveryRecordInDefaultColoursAndPassesAreIncremental) {
    fill(5);
    FILTERMANAGER m;
    ALARMLOG upd(m);
    EXPECT_FALSE(upd.Update(true));  // nothing completed a match
    EXPECT_EQ(entries(upd), (Entries{plain(1), plain(2), plain(3), plain(4), plain(5)}));
    EXPECT_EQ(upd.LastProcessed(), 5);
    EXPECT_FALSE(upd.Update(true));  // nothing new
    EXPECT_EQ(upd.Count(), 5);
    addEvents({"x6", "x7"});
    upd.Update(true);
    EXPECT_EQ(entries(upd), (Entries{plain(1), plain(2), plain(3), plain(4), plain(5), plain(6), plain(7)}));
    EXPECT_EQ(upd.LastProcessed(), 7);
    upd.Reset();
    EXPECT_EQ(upd.Count(), 0);
    EXPECT_EQ(upd.LastProcessed(), 0);
    upd.Update(false);
    EXPECT_EQ(upd.Count(), 7);
}

TEST_F(Logs, ExtractOptionsAndDayWindow) {
    addFilter({.mask = "MATCH", .logs = kScopeEpd, .foreground = kRed});
    addEvents({"MATCH 1"}, 100);
    addEvents({"other 2"}, 101);
    addEvents({"MATCH 3"}, 102);
    addEvents({"MATCH 4"}, 103);
    addEvents({"other 5"}, 104);
    struct Case {
        bool onlyMatching, useWindow;
        int from, to;
        Entries expected;
    } cases[] = {
        {false, false, 0, 0, {red(1), plain(2), red(3), red(4), plain(5)}},
        {true, false, 0, 0, {red(1), red(3), red(4)}},
        {true, true, 102, 103, {red(3), red(4)}},  // both ends of the window included
        {true, true, 100, 102, {red(1), red(3)}},
        {true, true, 101, 101, {}},
        {true, true, 105, 200, {}},
        {false, true, 102, 102, {red(1), plain(2), red(3), red(4), plain(5)}},  // window needs onlyMatching
    };
    FILTERMANAGER m;
    for (const auto& c : cases) {
        QUIETLOG epd(m);
        epd.SetOptions(c.onlyMatching, c.useWindow, c.from, c.to);
        EXPECT_EQ(epd.Update(), !c.expected.empty());
        EXPECT_EQ(entries(epd), c.expected) << c.onlyMatching << c.useWindow << " " << c.from << "-" << c.to;
        EXPECT_EQ(epd.LastProcessed(), 5);
    }
    // The UPD log does not see an EPD-only filter.
    ALARMLOG upd(m);
    upd.Update(false);
    EXPECT_EQ(entries(upd), (Entries{plain(1), plain(2), plain(3), plain(4), plain(5)}));
}

TEST_F(Logs, ExtractPassReportsOnlyCompletedMatches) {
    addFilter({.mask = "MATCH", .logs = kScopeEpd, .foreground = kRed});
    FILTERMANAGER m;
    QUIETLOG epd(m);
    epd.SetOptions(false, false, 0, 0);
    addEvents({"a", "b"});
    EXPECT_FALSE(epd.Update());  // records added, but no match completed
    EXPECT_EQ(epd.Count(), 2);
    addEvents({"c MATCH"});
    EXPECT_TRUE(epd.Update());
    EXPECT_EQ(entries(epd), (Entries{plain(1), plain(2), red(3)}));
}

TEST_F(Logs, ThreeLineMatchEntersTogetherAndFiresOnceForItsLastRecord) {
    addFilter({.mask = "AAA\\nBBB\\nCCC",
               .foreground = kRed,
               .sound = "s.wav",
               .picture = "p.bmp",
               .program = "prog",
               .parameters = "-t $$$"});
    fill(9);
    addEvents({"AAA 10", "BBB 11", "CCC 12", "x13"});
    FILTERMANAGER m;
    RecordingActions actions;
    ALARMLOG upd(m);
    upd.setActions(&actions);
    EXPECT_TRUE(upd.Update(true));
    Entries expected;
    for (int i = 1; i <= 9; ++i) expected.push_back(plain(i));
    expected.insert(expected.end(), {red(10), red(11), red(12), plain(13)});
    EXPECT_EQ(entries(upd), expected);
    EXPECT_EQ(actions.calls, (Calls{"sound s.wav", "picture p.bmp 12 CCC 12", "program prog [-t $$$] CCC 12"}));
    EXPECT_EQ(upd.sound(), "s.wav");
    EXPECT_EQ(upd.program(), "prog");
}

TEST_F(Logs, FailedAttemptResumesAtItsFirstRecordWithTheNextFilter) {
    addFilter({.mask = "AAA\\nBBB\\nCCC", .priority = 10, .foreground = kRed, .sound = "r.wav"});
    addFilter({.mask = "AAA", .priority = 5, .foreground = kGreen, .sound = "g.wav"});
    addEvents({"AAA", "AAA", "BBB", "CCC", "AAA", "BBB", "x", "BBB"});
    FILTERMANAGER m;
    RecordingActions actions;
    ALARMLOG upd(m);
    upd.setActions(&actions);
    EXPECT_TRUE(upd.Update(true));
    // 1: the three-line attempt fails at 2, so 1 goes to the next filter. 2-4 complete the
    // three-line filter. 5-6 fail at 7: 5 to the next filter; 6, 7 and 8 from the first filter again.
    EXPECT_EQ(entries(upd), (Entries{green(1), red(2), red(3), red(4), green(5), plain(6), plain(7), plain(8)}));
    EXPECT_EQ(actions.calls, (Calls{"sound g.wav", "sound r.wav", "sound g.wav"}));
    // Each alarm names its record and the stored mask of the filter that fired, for its answer.
    EXPECT_EQ(actions.begun, (Calls{"1 AAA", "4 AAA\\nBBB\\nCCC", "5 AAA"}));

    // In the extract with onlyMatching the unmatched records stay out.
    QUIETLOG epd(m);
    epd.SetOptions(true, false, 0, 0);
    EXPECT_TRUE(epd.Update());
    EXPECT_EQ(entries(epd), (Entries{green(1), red(2), red(3), red(4), green(5)}));
}

TEST_F(Logs, FailedAttemptWithoutAnotherFilter) {
    addFilter({.mask = "AAA\\nBBB", .foreground = kRed});
    addEvents({"AAA", "AAA", "BBB", "AAA"});
    FILTERMANAGER m;
    ALARMLOG upd(m);
    EXPECT_TRUE(upd.Update(false));
    // 1 fails at 2 and is settled in default colours; 2-3 match; 4 is pending at the end.
    EXPECT_EQ(entries(upd), (Entries{plain(1), red(2), red(3)}));
    EXPECT_EQ(upd.LastProcessed(), 4);
    addEvents({"zzz"});
    EXPECT_FALSE(upd.Update(false));
    EXPECT_EQ(entries(upd), (Entries{plain(1), red(2), red(3), plain(4), plain(5)}));
}

TEST_F(Logs, MultiLineMatchSpanningTwoPasses) {
    addFilter({.mask = "AAA\\nBBB\\nCCC", .foreground = kRed, .program = "p", .parameters = "$$$"});
    addFilter({.mask = "AAA", .priority = -1, .foreground = kGreen});
    addEvents({"x1", "AAA 2", "BBB 3"});
    FILTERMANAGER m;
    RecordingActions actions;
    ALARMLOG upd(m);
    upd.setActions(&actions);
    EXPECT_FALSE(upd.Update(true));
    EXPECT_EQ(entries(upd), (Entries{plain(1)}));  // 2 and 3 are pending
    EXPECT_EQ(upd.LastProcessed(), 3);
    EXPECT_FALSE(upd.Update(true));  // no new record: nothing happens
    addEvents({"CCC 4", "x5"});
    EXPECT_TRUE(upd.Update(true));
    EXPECT_EQ(entries(upd), (Entries{plain(1), red(2), red(3), red(4), plain(5)}));
    EXPECT_EQ(actions.calls, (Calls{"program p [$$$] CCC 4"}));

    // The same start, but the next pass brings a record that breaks the match: the first record
    // of the attempt goes to the next filter, the rest are evaluated anew.
    addEvents({"AAA 6", "BBB 7"});
    EXPECT_FALSE(upd.Update(true));
    addEvents({"BBB 8"});
    EXPECT_TRUE(upd.Update(true));
    EXPECT_EQ(entries(upd), (Entries{plain(1), red(2), red(3), red(4), plain(5), green(6), plain(7), plain(8)}));
    EXPECT_EQ(actions.calls.size(), 1u);  // the green filter has no actions
}

TEST_F(Logs, LaterLinesFollowTheMaskType) {
    addFilter({.mask = "VSTUP\\nodchod", .priority = 3, .type = kMaskPlain, .foreground = kRed});
    addFilter({.mask = "ZONA ?\\nODCHOD*", .priority = 2, .type = kMaskWildcard, .foreground = kGreen});
    addFilter({.mask = "^KARTA\\n^OK [0-9]+$", .priority = 1, .type = kMaskRegex, .foreground = kBlue});
    addEvents({"VSTUP", "ODCHOD", "ZONA 1", "xODCHOD 5", "KARTA 7", "OK 12", "KARTA 8", "OK 12!"});
    FILTERMANAGER m;
    QUIETLOG epd(m);
    epd.SetOptions(true, false, 0, 0);
    epd.Update();
    // Plain lines are case-sensitive substrings; wildcard lines are converted; regular expressions
    // keep their anchors.
    EXPECT_EQ(entries(epd), (Entries{green(3), green(4), {5, kBlue, kW}, {6, kBlue, kW}}));
}

TEST_F(Logs, HigherPriorityDecidesColoursAndActions) {
    addFilter({.mask = "ALARM", .priority = 1, .foreground = kRed, .sound = "low.wav"});
    addFilter({.mask = "ZONA", .priority = 5, .foreground = kBlue, .alarm = true, .sound = "high.wav"});
    addEvents({"ZONA 3 ALARM", "ALARM"});
    FILTERMANAGER m;
    RecordingActions actions;
    ALARMLOG upd(m);
    upd.setActions(&actions);
    EXPECT_TRUE(upd.Update(true));
    EXPECT_EQ(entries(upd), (Entries{{1, kBlue, kW}, red(2)}));
    EXPECT_EQ(actions.calls, (Calls{"front", "sound high.wav", "sound low.wav"}));
}

TEST_F(Logs, BatchFiresEachMatchOnceInTableOrderWithItsOwnRecord) {
    addFilter({.mask = "ALARM", .foreground = kRed, .program = "notify", .parameters = "-m \"$$$\""});
    addFilter({.mask = "PORUCHA",
               .foreground = kYellow,
               .alarm = true,
               .repeat = true,
               .sound = "loop.wav",
               .picture = "p.bmp"});
    addFilter({.mask = "EPD ONLY", .logs = kScopeEpd, .program = "never"});
    FILTERMANAGER m;
    RecordingActions actions;
    ALARMLOG upd(m);
    upd.setActions(&actions);
    addEvents({"ALARM 1", "x2", "PORUCHA 3", "ALARM 4", "EPD ONLY 5", "x6"});
    EXPECT_TRUE(upd.Update(true));
    // The event text is that of the record that matched, not the newest of the batch.
    EXPECT_EQ(actions.calls, (Calls{"program notify [-m \"$$$\"] ALARM 1", "front", "sound loop.wav repeat",
                                    "picture p.bmp 3 PORUCHA 3", "program notify [-m \"$$$\"] ALARM 4"}));
    EXPECT_TRUE(upd.bringToFront() == false && upd.program() == "notify");  // the last match's actions

    // Without actions (rebuilds, the hardware buffer) nothing fires.
    actions.calls.clear();
    upd.Reset();
    EXPECT_TRUE(upd.Update(false));
    EXPECT_TRUE(actions.calls.empty());
    EXPECT_EQ(upd.Count(), 6);
}

TEST_F(Logs, ActionsComeFromTheMatchingFiltersCurrentRecord) {
    addFilter({.mask = "ZZZ", .program = "prog-z"});
    addFilter({.mask = "BBB", .sound = "b.wav"});
    addFilter({.mask = "AAA", .sound = "a.wav"});
    FILTERMANAGER m;
    RecordingActions actions;
    ALARMLOG upd(m);
    upd.setActions(&actions);
    // Changed without reloading the filters: a filter that sorts before the others is added, one
    // is moved to the extract only, one gets a new program.
    addFilter({.mask = "0-FIRST", .sound = "first.wav"});
    editFilter("BBB", [](TABFILTRY::Record& r) { r.Denik = kScopeEpd; });
    editFilter("ZZZ", [](TABFILTRY::Record& r) { std::strcpy(r.Program, "prog-new"); });
    addEvents({"AAA", "BBB", "ZZZ"});
    upd.Update(true);
    // BBB no longer has actions in the UPD: the earlier match's sound is not repeated.
    EXPECT_EQ(actions.calls, (Calls{"sound a.wav", "program prog-new [] ZZZ"}));
}

TEST_F(Logs, IncrementalPassesGiveTheSameLogAsOneRebuild) {
    addFilter({.mask = "A\\nB\\nC", .priority = 9, .foreground = kRed, .sound = "abc"});
    addFilter({.mask = "A\\nB", .priority = 8, .foreground = kGreen, .sound = "ab"});
    addFilter({.mask = "B\\nB", .priority = 7, .foreground = kBlue, .sound = "bb"});
    addFilter({.mask = "C", .priority = 6, .logs = kScopeEpd, .foreground = kYellow});
    addFilter({.mask = "A", .priority = 5, .foreground = 0x777777, .sound = "a"});
    std::mt19937 rng(11);
    std::vector<std::string> texts;
    for (int i = 0; i < 400; ++i) texts.push_back(std::string(1, "ABCD"[rng() % 4]) + std::to_string(i));
    FILTERMANAGER m;
    for (bool onlyMatching : {false, true}) {
        SCOPED_TRACE(onlyMatching);
        ASSERT_TRUE(TABHISTOR().create());
        RecordingActions incremental, whole;
        ALARMLOG a(m), b(m);
        QUIETLOG e(m), f(m);
        a.setActions(&incremental);
        b.setActions(&whole);
        for (auto* l : {static_cast<COLOREDLOG*>(&a), static_cast<COLOREDLOG*>(&b), static_cast<COLOREDLOG*>(&e),
                        static_cast<COLOREDLOG*>(&f)})
            l->SetOptions(onlyMatching, false, 0, 0);
        size_t pos = 0;
        while (pos < texts.size()) {
            size_t n = std::min<size_t>(rng() % 5, texts.size() - pos);
            addEvents(std::vector<std::string>(texts.begin() + static_cast<long>(pos),
                                               texts.begin() + static_cast<long>(pos + n)));
            pos += n;
            a.Update(true);
            e.Update();
        }
        b.Update(true);
        f.Update();
        EXPECT_EQ(entries(a), entries(b));
        EXPECT_EQ(entries(e), entries(f));
        EXPECT_EQ(incremental.calls, whole.calls);
        EXPECT_GT(whole.calls.size(), 20u);
        if (!onlyMatching) {
            EXPECT_EQ(a.Count(), 400);
        }
    }
}

TEST_F(Logs, OperatingLogSet) {
    addFilter({.mask = "ALARM", .logs = 3, .foreground = kRed, .sound = "s.wav"});
    addEvents({"ALARM 1", "x2"});
    {
        // Start-up defaults: the extract shows only matching records.
        OperatingLogSet logs;
        ASSERT_TRUE(logs.valid());
        EXPECT_TRUE(logs.epd().onlyMatching());
        EXPECT_FALSE(logs.epd().useWindow());
        EXPECT_FALSE(logs.upd().onlyMatching());
    }
    ASSERT_TRUE(settings().writeNumber("EPD", "PouzeFiltrovane", 0));
    ASSERT_TRUE(settings().writeNumber("EPD", "PouzitCasoveOkno", 1));
    ASSERT_TRUE(settings().writeLong("EPD", "OdData", 100));
    ASSERT_TRUE(settings().writeLong("EPD", "DoData", 200));
    RecordingActions actions;
    OperatingLogSet logs(&actions);
    EXPECT_FALSE(logs.epd().onlyMatching());
    EXPECT_TRUE(logs.epd().useWindow());
    EXPECT_EQ(logs.epd().fromDay(), 100);
    EXPECT_EQ(logs.epd().toDay(), 200);

    logs.rebuild();
    EXPECT_TRUE(actions.calls.empty());  // rebuilds fire nothing
    EXPECT_EQ(entries(logs.upd()), (Entries{red(1), plain(2)}));
    EXPECT_EQ(entries(logs.epd()), (Entries{red(1), plain(2)}));
    EXPECT_EQ(logs.lastProcessed(), 2);

    addEvents({"x3"});
    EXPECT_FALSE(logs.update(true));  // the extract took no match
    addEvents({"ALARM 4"});
    EXPECT_TRUE(logs.update(true));
    EXPECT_EQ(actions.calls, (Calls{"sound s.wav"}));
    EXPECT_EQ(logs.lastProcessed(), 4);
    EXPECT_EQ(logs.epd().LastProcessed(), 4);

    // The filter moves to the extract only: reload and rebuild the UPD log.
    editFilter("ALARM", [](TABFILTRY::Record& r) { r.Denik = kScopeEpd; });
    logs.filtersChanged(true, false);
    EXPECT_EQ(entries(logs.upd()), (Entries{plain(1), plain(2), plain(3), plain(4)}));
    EXPECT_EQ(entries(logs.epd()), (Entries{red(1), plain(2), plain(3), red(4)}));

    logs.clear();
    EXPECT_EQ(logs.upd().Count(), 0);
    EXPECT_EQ(logs.epd().Count(), 0);
    EXPECT_EQ(logs.lastProcessed(), 0);

    std::filesystem::remove(priv + "/FILTRY.DB");
    OperatingLogSet broken;
    EXPECT_FALSE(broken.valid());
}

TEST_F(Logs, CollectorStartsTheFiltersProgramWithTheEventAsOneArgument) {
    test::ChangeDir cd(dir.path());
    addFilter({.mask = "POPLACH", .program = ARGV_DUMP, .parameters = "out.bin --text $$$ --end"});
    std::string text = "POPLACH ; rm -rf ~ $(touch pwned) `touch pwned2` \"quoted\"";
    addEvents({"x1", text, "x3"});
    FILTERMANAGER m;
    logs::HeadlessAlarmActions headless;
    ALARMLOG upd(m);
    upd.setActions(&headless);
    upd.Update(true);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists("out.bin") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::ifstream in("out.bin", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, std::string("--text\0", 7) + text + std::string("\0--end\0", 7));
    EXPECT_FALSE(std::filesystem::exists("pwned"));
    EXPECT_FALSE(std::filesystem::exists("pwned2"));
}

// ---- faults mended: a rebuild, a reload and the day window around multi-line matches ----

TEST_F(Logs, RebuildAfterAPendingMatchStartsAtTheFirstFilter) {
    addFilter({.mask = "ALARM", .priority = 9, .foreground = kRed});
    addFilter({.mask = "Q\\nW", .priority = 5, .foreground = kGreen});
    addEvents({"ALARM 1", "Q 2"});  // the pass ends with the match of "Q\nW" pending
    FILTERMANAGER m;
    for (int scope : {kScopeUpd, kScopeEpd}) {
        QUIETLOG log(m, scope);
        log.SetOptions(true, false, 0, 0);
        log.Update();
        ASSERT_TRUE(log.pending());
        log.Reset();
        log.Update();
        EXPECT_EQ(entries(log), (Entries{red(1)})) << scope;  // record 1 keeps its filter
    }
}

TEST_F(Logs, ReloadDuringAPendingMatchFiresTheActionsOfTheFilterThatMatched) {
    addFilter({.mask = "AAA", .priority = 9, .logs = kScopeEpd, .foreground = kBlue});
    addFilter({.mask = "Q\\nW", .priority = 5, .logs = kScopeUpd, .foreground = kGreen, .program = "p-multi"});
    addFilter({.mask = "ZZZ", .priority = 1, .logs = kScopeUpd, .foreground = kYellow, .program = "p-other"});
    addEvents({"Q 1"});
    {
        // The set reloads after the extract-only filter is deleted and rebuilds only the extract.
        RecordingActions actions;
        OperatingLogSet logs(&actions);
        logs.rebuild();
        ASSERT_TRUE(logs.upd().pending());
        deleteFilter("AAA");
        logs.filtersChanged(false, true);
        addEvents({"W 2"});
        logs.update(true);
        EXPECT_EQ(actions.calls, (Calls{"program p-multi [] W 2"}));
        EXPECT_EQ(entries(logs.upd()), (Entries{green(1), green(2)}));
        deleteFilter("ZZZ");
        addFilter({.mask = "AAA", .priority = 9, .logs = kScopeEpd, .foreground = kBlue});
    }
    {
        // A reload by itself: the pending match goes on and its actions still come from its filter,
        // found by its mask, not from the filter that now has its index.
        addFilter({.mask = "ZZZ", .priority = 1, .logs = kScopeUpd, .program = "p-other"});
        addEvents({"Q 3"});
        FILTERMANAGER m;
        RecordingActions actions;
        ALARMLOG upd(m);
        upd.setActions(&actions);
        upd.Update(true);
        ASSERT_TRUE(upd.pending());
        deleteFilter("AAA");
        m.Load();
        addEvents({"W 4"});
        upd.Update(true);
        EXPECT_EQ(actions.calls, (Calls{"program p-multi [] W 2", "program p-multi [] W 4"}));
        // The filter that matched is gone by the time the match completes: no actions at all.
        addEvents({"Q 5"});
        upd.Update(true);
        deleteFilter("Q\\nW");
        m.Load();
        addEvents({"W 6"});
        upd.Update(true);
        EXPECT_EQ(actions.calls.size(), 2u);
    }
}

TEST_F(Logs, MultiLineMatchInADayWindowTakesOnlyRecordsInsideTheWindow) {
    addFilter({.mask = "A\\nB", .logs = kScopeEpd, .foreground = kRed});
    addEvents({"A"}, 100);
    addEvents({"old X"}, 50);
    addEvents({"B"}, 100);
    addEvents({"A"}, 100);
    addEvents({"B"}, 100);
    FILTERMANAGER m;
    QUIETLOG epd(m);
    epd.SetOptions(true, true, 100, 100);
    EXPECT_TRUE(epd.Update());
    EXPECT_EQ(entries(epd), (Entries{red(1), red(3), red(4), red(5)}));
    // Without the window the record between breaks the first attempt.
    QUIETLOG all(m);
    all.SetOptions(true, false, 0, 0);
    all.Update();
    EXPECT_EQ(entries(all), (Entries{red(4), red(5)}));
}

TEST_F(Logs, CollectorSaysWhichProgramCannotBeStarted) {
    struct Messages : platform::Messages {
        std::vector<std::string> shown;
        void show(std::string_view caption, std::string_view t, platform::Icon) override {
            shown.push_back(std::string(caption) + "|" + text::cp1250ToUtf8(t));
        }
        bool ask(std::string_view, std::string_view) override { return false; }
        void beep() override {}
    } messages;
    platform::setMessages(&messages);
    addFilter({.mask = "POPLACH", .program = "/nonexistent/sirena", .parameters = "$$$"});
    addEvents({"POPLACH 1"});
    FILTERMANAGER m;
    logs::HeadlessAlarmActions headless;
    ALARMLOG upd(m);
    upd.setActions(&headless);
    upd.Update(true);
    platform::setMessages(nullptr);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0], "Chyba|Program /nonexistent/sirena nelze spustit: program nebyl nalezen");
}

namespace {

// Every record through the table's cursor, as a log read HISTOR before it walked the table: the
// reference for the logs built through one walk.
class CursorSource : public HistorSource {
  public:
    CursorSource() { EXPECT_TRUE(table_.open(0, 0, 0)) << table_.errorText(); }
    bool isOpen() const override { return table_.isOpen(); }
    bool locate(int recordNumber) override { return recordNumber != 0 && table_.findEntry(recordNumber); }
    bool next() override { return table_.next(); }
    int number() const override { return table_.rec.Cislo; }
    long date() const override { return table_.rec.Datum; }
    std::string_view text() const override { return table_.rec.Retezec; }

  private:
    TABHISTOR table_;
};

// The filters and texts of the rebuild tests below: multi-line masks that overlap, one log's own
// filters, each mask type; texts of one letter that the masks start, go on or break off with,
// some with accented letters; the extract settings a rebuild must give alike.
class MixedLogs : public Logs {
  protected:
    void addFilters() {
        addFilter({.mask = "A\\nB\\nC", .priority = 9, .foreground = kRed});
        addFilter({.mask = "A\\nB", .priority = 8, .logs = kScopeUpd, .foreground = kGreen});
        addFilter({.mask = "A\\nQ", .priority = 8, .logs = kScopeEpd, .foreground = kBlue});
        addFilter({.mask = "B?\\n[CQ]", .priority = 7, .type = kMaskWildcard, .foreground = kYellow});
        addFilter({.mask = "^C.*\xE1$", .priority = 6, .type = kMaskRegex, .foreground = 0x123456});
        addFilter({.mask = "\xE8\x61s", .priority = 5, .logs = kScopeEpd, .foreground = 0x654321});
    }

    static std::vector<std::string> mixedTexts(std::mt19937& rng, int n) {
        std::vector<std::string> texts;
        for (int i = 0; i < n; ++i) {
            std::string t(1, "ABCQx"[rng() % 5]);
            if (rng() % 4 == 0) t += "\xE1";
            if (rng() % 5 == 0) t += " \xE8\x61s";
            texts.push_back(t);
        }
        return texts;
    }

    struct Options {
        bool onlyMatching, useWindow;
        int from, to;
    };
    static constexpr Options kOptions[] = {{false, false, 0, 0}, {true, false, 0, 0}, {true, true, 100, 100}};
};

}  // namespace

// The start-up rebuild walks the table once for both logs and reads back through a ring of recent
// records; a multi-line attempt that fails after more records than the ring holds goes back further
// (the day window skips the records between). The logs must be exactly those of one cursor pass per
// log, and so must the passes that follow.
TEST_F(MixedLogs, RebuildThroughOneWalkGivesTheLogsOfOneCursorPassPerLog) {
    addFilters();
    std::mt19937 rng(17);
    auto randomTexts = [&](int n) { return mixedTexts(rng, n); };
    // Days 100 and 101 in turns of random length, and one long stretch of day 50 between an "A"
    // and a "Q" of day 100.
    for (int part = 0; part < 12; ++part) addEvents(randomTexts(static_cast<int>(rng() % 150)), 100 + part % 2);
    addEvents({"A"}, 100);
    addEvents(randomTexts(600), 50);
    addEvents({"Q", "A", "B"}, 100);
    addEvents(randomTexts(300), 100);
    addEvents({"A"}, 100);  // pending at the end
    int total = 0;
    {
        TABHISTOR h;
        ASSERT_TRUE(h.open(0, 0, 0));
        total = static_cast<int>(h.recordCount());
    }
    ASSERT_GT(total, 1000);

    for (const Options& o : kOptions) {
        SCOPED_TRACE(testing::Message() << o.onlyMatching << o.useWindow);
        FILTERMANAGER m;
        ALARMLOG upd(m), updRef(m, kScopeUpd, std::make_unique<CursorSource>());
        QUIETLOG epd(m), epdRef(m, kScopeEpd, std::make_unique<CursorSource>());
        epd.SetOptions(o.onlyMatching, o.useWindow, o.from, o.to);
        epdRef.SetOptions(o.onlyMatching, o.useWindow, o.from, o.to);
        updRef.Update(false);
        epdRef.Update();
        upd.Update(false);  // something to throw away
        rebuildTogether(upd, epd);
        EXPECT_EQ(upd.passError(), "");
        EXPECT_EQ(epd.passError(), "");
        EXPECT_EQ(entries(upd), entries(updRef));
        EXPECT_EQ(entries(epd), entries(epdRef));
        EXPECT_EQ(upd.LastProcessed(), updRef.LastProcessed());
        EXPECT_EQ(epd.LastProcessed(), epdRef.LastProcessed());
        EXPECT_EQ(upd.Count(), total - 1);  // the last record waits for its match to complete
        EXPECT_GT(epd.Count(), 50);

        // The passes after the rebuild go on from where it ended, the pending attempt included.
        addEvents({"B", "C"}, 100);
        addEvents(randomTexts(40), 101);
        upd.Update(false);
        updRef.Update(false);
        epd.Update();
        epdRef.Update();
        EXPECT_EQ(entries(upd), entries(updRef));
        EXPECT_EQ(entries(epd), entries(epdRef));
        {
            // Back to the records of the first round for the next options.
            TABHISTOR h;
            ASSERT_TRUE(h.open(0, 1, 0));
            ASSERT_TRUE(h.last());
            while (h.rec.Cislo > total) ASSERT_TRUE(h.deleteCurrent() && h.last());
        }
    }
}

namespace {

// The records of a table in memory, read by as many sources as a rebuild asks for. Reading record
// `failAt` fails; `renumbered` is what the sources made by another() read instead (the table as
// another station left it meanwhile).
struct MemoryHistor {
    struct Row {
        int number;
        long date;
        std::string text;
    };
    std::vector<Row> rows;
    int failAt = 0;
    const MemoryHistor* renumbered = nullptr;

    void add(const std::vector<std::string>& texts, long day) {
        for (const auto& t : texts) rows.push_back({rows.empty() ? 1 : rows.back().number + 1, day, t});
    }
};

class MemorySource : public HistorSource {
  public:
    explicit MemorySource(const MemoryHistor& table) : table_(table) {}
    bool isOpen() const override { return true; }
    bool locate(int recordNumber) override {
        const size_t i = lowerBound(recordNumber);
        return i < rows().size() && rows()[i].number == recordNumber && moveTo(i);
    }
    bool next() override { return moveTo(at_ + 1); }
    int number() const override { return rows()[at_].number; }
    long date() const override { return rows()[at_].date; }
    std::string_view text() const override { return rows()[at_].text; }
    std::string errorText() const override { return error_; }
    std::unique_ptr<HistorSource> another() const override {
        return std::make_unique<MemorySource>(table_.renumbered ? *table_.renumbered : table_);
    }
    int lastNumber() override { return rows().empty() ? 0 : rows().back().number; }
    bool locateFrom(int recordNumber) override { return moveTo(lowerBound(recordNumber)); }

    // The furthest record this source has read.
    int furthest() const { return furthest_; }

  private:
    const std::vector<MemoryHistor::Row>& rows() const { return table_.rows; }
    size_t lowerBound(int number) const {
        return static_cast<size_t>(std::lower_bound(rows().begin(), rows().end(), number,
                                                    [](const MemoryHistor::Row& r, int n) { return r.number < n; }) -
                                   rows().begin());
    }
    bool moveTo(size_t i) {
        error_.clear();
        if (i >= rows().size()) return false;
        if (rows()[i].number == table_.failAt) {
            error_ = "record " + std::to_string(table_.failAt) + " cannot be read";
            return false;
        }
        at_ = i;
        furthest_ = std::max(furthest_, rows()[i].number);
        return true;
    }

    const MemoryHistor& table_;
    size_t at_ = 0;
    std::string error_;
    int furthest_ = 0;
};

// What a rebuild leaves in a log: its entries and where the next pass goes on.
struct LogState {
    Entries entries;
    int lastProcessed;
    bool pending;
    std::string error;
    bool operator==(const LogState&) const = default;
};

std::ostream& operator<<(std::ostream& os, const LogState& s) {
    os << "{last " << s.lastProcessed << (s.pending ? ", pending" : "") << ", error '" << s.error << "', entries";
    for (const Entry& e : s.entries) os << " " << e;
    return os << "}";
}

class TwoThreads : public MixedLogs {
  protected:
    static LogState stateOf(const COLOREDLOG& log) {
        return {entries(log), log.LastProcessed(), log.pending(), log.passError()};
    }

    std::vector<std::string> randomTexts(int n) { return mixedTexts(rng_, n); }

    std::mt19937 rng_{1717};
};

}  // namespace

// The rebuild on two threads: the second walks from a record on as if the logs began there, the
// first joins its result where both logs stand settled on the same record. Whatever record the
// second half starts at (inside a three-line match, inside an attempt that fails, in a stretch
// outside the day window that an attempt spans), the logs and the state the next pass starts
// from are those of the rebuild on one thread.
TEST_F(TwoThreads, EverySplitGivesTheLogsOfOneThread) {
    addFilters();
    addEvents(randomTexts(60), 100);
    addEvents({"A", "B", "C", "A", "B", "x", "A", "Q"}, 100);  // records 61-68
    // 69-70 match in the UPD log; 70-71 too when the walk starts at 70.
    addEvents({"A", "BQ", "Q"}, 100);
    addEvents(randomTexts(40), 101);
    addEvents({"A"}, 100);
    addEvents(randomTexts(300), 50);  // more than the ring holds, outside the window
    addEvents({"Q", "A", "B"}, 100);
    addEvents(randomTexts(60), 100);
    addEvents({"A", "B"}, 100);  // pending at the end
    int total = 0;
    {
        TABHISTOR h;
        ASSERT_TRUE(h.open(0, 0, 0));
        total = static_cast<int>(h.recordCount());
    }
    std::vector<int> splits;
    for (int at = 2; at <= total + 1; at += 17) splits.push_back(at);
    for (int at :
         {61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 112, 113, 114, 300, 413, 414, 415, 416, total - 1, total})
        splits.push_back(at);

    FILTERMANAGER m;
    for (const Options& o : kOptions) {
        SCOPED_TRACE(testing::Message() << "options " << o.onlyMatching << o.useWindow);
        ALARMLOG updOne(m);
        QUIETLOG epdOne(m);
        epdOne.SetOptions(o.onlyMatching, o.useWindow, o.from, o.to);
        rebuildTogether(updOne, epdOne, {RebuildPlan::One});
        ASSERT_TRUE(updOne.pending() && epdOne.pending());
        const LogState upd = stateOf(updOne), epd = stateOf(epdOne);
        for (int at : splits) {
            SCOPED_TRACE(testing::Message() << "second half from " << at);
            ALARMLOG updTwo(m);
            QUIETLOG epdTwo(m);
            epdTwo.SetOptions(o.onlyMatching, o.useWindow, o.from, o.to);
            updTwo.Update(false);  // something to throw away
            rebuildTogether(updTwo, epdTwo, {RebuildPlan::Two, at});
            ASSERT_EQ(stateOf(updTwo), upd);
            ASSERT_EQ(stateOf(epdTwo), epd);
        }
    }

    // The pass after a rebuild on two threads completes the match that was pending at its end
    // and fires the actions of the filter that started it.
    ALARMLOG upd(m), updOne(m);
    QUIETLOG epd(m), epdOne(m);
    rebuildTogether(upd, epd, {RebuildPlan::Two, total - 1});
    rebuildTogether(updOne, epdOne, {RebuildPlan::One});
    RecordingActions actions, actionsOne;
    upd.setActions(&actions);
    updOne.setActions(&actionsOne);
    editFilter("A\\nB\\nC", [](TABFILTRY::Record& r) { std::strcpy(r.Zvuk, "abc.wav"); });
    addEvents({"C", "x"}, 100);
    EXPECT_TRUE(upd.Update(true));
    EXPECT_TRUE(updOne.Update(true));
    EXPECT_EQ(actions.calls, (Calls{"sound abc.wav"}));
    EXPECT_EQ(actions.calls, actionsOne.calls);
    EXPECT_TRUE(epd.Update());
    EXPECT_TRUE(epdOne.Update());
    EXPECT_EQ(stateOf(upd), stateOf(updOne));
    EXPECT_EQ(stateOf(epd), stateOf(epdOne));
}

// The two halves really are walked apart: the first thread stops reading shortly after the
// second half's first record, also when a match is pending across it.
TEST_F(TwoThreads, FirstThreadStopsNearTheSplit) {
    addFilters();
    MemoryHistor table;
    table.add(randomTexts(500), 100);
    table.add({"A", "B", "C"}, 100);  // 501-503
    table.add(randomTexts(500), 100);
    table.add({"x", "x"}, 100);  // nothing pending at the end
    FILTERMANAGER m;
    for (int at : {250, 502, 503}) {
        SCOPED_TRACE(at);
        auto own = std::make_unique<MemorySource>(table);
        const MemorySource& walked = *own;
        ALARMLOG upd(m, kScopeUpd, std::move(own)), updOne(m, kScopeUpd, std::make_unique<MemorySource>(table));
        QUIETLOG epd(m, kScopeEpd, std::make_unique<MemorySource>(table)),
            epdOne(m, kScopeEpd, std::make_unique<MemorySource>(table));
        rebuildTogether(upd, epd, {RebuildPlan::Two, at});
        rebuildTogether(updOne, epdOne, {RebuildPlan::One});
        EXPECT_EQ(stateOf(upd), stateOf(updOne));
        EXPECT_EQ(stateOf(epd), stateOf(epdOne));
        EXPECT_EQ(upd.Count(), 1005);
        EXPECT_GE(walked.furthest(), at);
        EXPECT_LE(walked.furthest(), std::max(at, 503) + 3);
    }
}

// A record that cannot be read stops the rebuild there with its cause, as on one thread: before
// the second half, inside it, or right at its first record.
TEST_F(TwoThreads, ReadFailureStopsTheRebuildWithItsCause) {
    addFilters();
    MemoryHistor table;
    table.add(randomTexts(150), 100);
    table.add({"A", "B", "C"}, 100);  // 151-153
    table.add(randomTexts(150), 101);
    FILTERMANAGER m;
    for (const Options& o : kOptions) {
        for (int failAt : {40, 152, 153, 154, 250}) {
            table.failAt = failAt;
            ALARMLOG updOne(m, kScopeUpd, std::make_unique<MemorySource>(table));
            QUIETLOG epdOne(m, kScopeEpd, std::make_unique<MemorySource>(table));
            epdOne.SetOptions(o.onlyMatching, o.useWindow, o.from, o.to);
            rebuildTogether(updOne, epdOne, {RebuildPlan::One});
            const std::string cause = "record " + std::to_string(failAt) + " cannot be read";
            EXPECT_EQ(updOne.passError(), cause);
            EXPECT_EQ(updOne.LastProcessed(), failAt - 1);
            for (int at : {2, 39, 40, 41, 100, 151, 152, 153, 154, 155, 249, 250, 251, 290}) {
                SCOPED_TRACE(testing::Message() << o.onlyMatching << o.useWindow << " failure at " << failAt
                                                << ", second half from " << at);
                ALARMLOG upd(m, kScopeUpd, std::make_unique<MemorySource>(table));
                QUIETLOG epd(m, kScopeEpd, std::make_unique<MemorySource>(table));
                epd.SetOptions(o.onlyMatching, o.useWindow, o.from, o.to);
                rebuildTogether(upd, epd, {RebuildPlan::Two, at});
                ASSERT_EQ(stateOf(upd), stateOf(updOne));
                ASSERT_EQ(stateOf(epd), stateOf(epdOne));
            }
        }
    }
}

// The second walk found another numbering (records deleted and renumbered between the starts of
// the two walks): its half is not joined, the first walk goes on to the end.
TEST_F(TwoThreads, AnotherNumberingIsNotJoined) {
    addFilters();
    MemoryHistor table, renumbered;
    table.add(randomTexts(400), 100);
    renumbered.rows.assign(table.rows.begin() + 30, table.rows.end());
    for (size_t i = 0; i < renumbered.rows.size(); ++i) renumbered.rows[i].number = static_cast<int>(i) + 1;
    table.renumbered = &renumbered;
    FILTERMANAGER m;
    auto own = std::make_unique<MemorySource>(table);
    const MemorySource& walked = *own;
    ALARMLOG upd(m, kScopeUpd, std::move(own)), updOne(m, kScopeUpd, std::make_unique<MemorySource>(table));
    QUIETLOG epd(m, kScopeEpd, std::make_unique<MemorySource>(table)),
        epdOne(m, kScopeEpd, std::make_unique<MemorySource>(table));
    rebuildTogether(upd, epd, {RebuildPlan::Two, 200});
    rebuildTogether(updOne, epdOne, {RebuildPlan::One});
    EXPECT_EQ(stateOf(upd), stateOf(updOne));
    EXPECT_EQ(stateOf(epd), stateOf(epdOne));
    EXPECT_EQ(walked.furthest(), 400);
}

// ---- a deletion at another station ----

// Another station deletes days of the full operating log and numbers the rest anew while this
// station's logs follow the table. The logs come out as a rebuild from the table makes them, and
// every record stored since the last update sets off its actions once, under its new number;
// nothing taken before sets them off again.
TEST_F(Logs, ADeletionAtAnotherStationIsFollowedWithoutLosingOrRepeatingActions) {
    addFilter({.mask = "ALARM", .logs = kScopeEpd | kScopeUpd, .foreground = kRed, .sound = "s.wav"});
    addFilter({.mask = "Q\\nW", .priority = 5, .logs = kScopeUpd, .foreground = kGreen, .program = "p"});
    const long d1 = 46000, d2 = d1 + 1, d3 = d1 + 2, d4 = d1 + 3;
    struct Case {
        const char* name;
        bool everything;
        long from, to;  // the days deleted
        int waiting;    // records stored before the deletion that the logs have not taken yet
        int after;      // records stored after it
    } cases[] = {
        {"the oldest day", false, d1, d1, 0, 2},
        {"the oldest day, as many records after it as deleted", false, d1, d1, 0, 3},
        {"the day of the last record taken", false, d3, d3, 0, 2},
        {"the two newest days", false, d2, d3, 0, 3},
        {"the middle day", false, d2, d2, 0, 1},
        {"the oldest day while records wait", false, d1, d1, 2, 2},
        {"the day of the last record taken while records wait", false, d3, d3, 1, 1},
        {"everything", true, 0, 0, 0, 2},
        {"everything while records wait", true, 0, 0, 2, 2},
        {"the oldest day, nothing after it", false, d1, d1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            TABHISTOR h;
            ASSERT_TRUE(h.create());
        }
        addEvents({"A 1", "ALARM 2", "A 3"}, d1);
        addEvents({"Q 4", "W 5", "B 6"}, d2);
        RecordingActions actions;
        OperatingLogSet logs(&actions);
        ASSERT_TRUE(logs.valid());
        logs.rebuild();
        addEvents({"ALARM C 7", "C 8"}, d3);
        logs.update(true);
        ASSERT_EQ(actions.calls, (Calls{"sound s.wav"}));
        actions.calls.clear();
        std::vector<std::string> waiting, after;
        for (int i = 0; i < c.waiting; ++i) waiting.push_back("ALARM W " + std::to_string(i));
        for (int i = 0; i < c.after; ++i) after.push_back("ALARM N " + std::to_string(i));
        addEvents(waiting, d4);
        long otherPointer = 0;  // the other station's own online printing
        ASSERT_TRUE(filters::deleteFullLogRecords(c.everything, c.from, c.to, otherPointer).ok);
        addEvents(after, d4);
        EXPECT_FALSE(logs.inPlace());  // every case deletes records before the last one taken
        logs.update(true);
        logs.update(true);
        // Each record not deleted that the logs had not taken: one alarm, by its text.
        TABHISTOR now;
        ASSERT_TRUE(now.open(0, 0, 0));
        Calls expected;
        std::vector<std::string> fresh = c.everything ? std::vector<std::string>{} : waiting;
        fresh.insert(fresh.end(), after.begin(), after.end());
        for (size_t i = 0; i < fresh.size(); ++i) expected.push_back("sound s.wav");
        EXPECT_EQ(actions.calls, expected);
        EXPECT_TRUE(logs.inPlace());
        OperatingLogSet rebuilt;
        rebuilt.rebuild();
        EXPECT_EQ(entries(logs.upd()), entries(rebuilt.upd()));
        EXPECT_EQ(entries(logs.epd()), entries(rebuilt.epd()));
        EXPECT_EQ(logs.lastProcessed(), rebuilt.lastProcessed());
    }
}
