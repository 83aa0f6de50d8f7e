// The filter administration, the selection of each log's filters, the extract's options, the
// deletion of records of the full operating log with its renumbering, and the presentation settings.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/aplikace.h"
#include "app/station_services.h"
#include "core/logs/logs_fixture.h"
#include "core/serial/memory_port.h"
#include "devices/factory.h"
#include "filters/filter_admin.h"
#include "filters/log_deletion.h"
#include "filters/presentation.h"
#include "operators/audit.h"
#include "platform/messages.h"
#include "settings/inisoubor.h"
#include "text/charset.h"
#include "text/cz.h"
#include "text/dates.h"

using namespace vrx;
using namespace vrx::filters;
using vrx::test::FilterSpec;

namespace {

// Message sink that stores every shown box as "caption|text", with the text converted from CP1250
// to UTF-8 so tests can compare it with UTF-8 literals. Questions are always answered no.
struct RecordingMessages : platform::Messages {
    std::vector<std::string> shown;  // "caption|text" in UTF-8
    void show(std::string_view caption, std::string_view t, platform::Icon) override {
        shown.push_back(std::string(caption) + "|" + text::cp1250ToUtf8(t));
    }
    bool ask(std::string_view, std::string_view) override { return false; }
    void beep() override {}
};

class Filters : public test::LogsFixture {
  protected:
    // Installs the recording sink for each test and creates an empty audit table, so audit() lists
    // only what the test itself caused.
    void SetUp() override {
        LogsFixture::SetUp();
        platform::setMessages(&messages);
        TABAUDIT a;
        ASSERT_TRUE(a.create());
    }
    void TearDown() override {
        // The sink is removed before the fixture tears down, because the messages member does not
        // outlive the test.
        platform::setMessages(nullptr);
        LogsFixture::TearDown();
    }
    // Audit texts in UTF-8.
    std::vector<std::string> audit() {
        std::vector<std::string> out;
        TABAUDIT a;
        // A table that cannot be opened, or has no first record, gives an empty list rather than a
        // failure.
        if (!a.open(0, 0, 0) || !a.first()) return out;
        while (!a.eof()) {
            out.push_back(text::cp1250ToUtf8(a.rec.Udalost));
            if (!a.next()) break;
        }
        return out;
    }
    // Returns the filter stored under mask; a missing mask fails the expectation, and whatever rec
    // holds is returned.
    TABFILTRY::Record stored(const std::string& mask) {
        TABFILTRY t;
        EXPECT_TRUE(t.open(0, 0, 0));
        EXPECT_TRUE(t.findMask(mask.c_str())) << mask;
        return t.rec;
    }
    // "number:day:text" of every record of HISTOR.
    std::vector<std::string> history() {
        std::vector<std::string> out;
        TABHISTOR h;
        if (!h.open(0, 0, 0) || !h.first()) return out;
        while (!h.eof()) {
            // The formatted date is cut to its first five characters, "DD.MM", as in "9:09.01:d9".
            out.push_back(std::to_string(h.rec.Cislo) + ":" + text::formatDate(h.rec.Datum).substr(0, 5) + ":" +
                          h.rec.Retezec);
            if (!h.next()) break;
        }
        return out;
    }
    // One record per day of January 2026, texts "d1" ... "d31".
    void january() {
        // Record numbers match the day of the month, so after a deletion the remaining numbers
        // show exactly which days were kept and how they were renumbered.
        TABHISTOR t;
        ASSERT_TRUE(t.open(0, 1, 0));
        ASSERT_TRUE(t.beginTransaction());
        for (int d = 1; d <= 31; ++d) {
            t.clearRecord();
            t.rec.Cislo = d;
            t.rec.Datum = text::dayFromParts(d, 1, 2026);
            setText(t.rec.Retezec, "d" + std::to_string(d));
            ASSERT_TRUE(t.save(1));
        }
        ASSERT_TRUE(t.commitTransaction());
    }

    RecordingMessages messages;
};

// Timers that start and stop nothing and report none as active.
struct NoTimers : app::Timers {
    void startTimer(int, int) override {}
    void stopTimer(int) override {}
    bool isActive(int) const override { return false; }
};

// A station without windows: what the deletion asks of it is counted.
struct CountingStation : app::StationServices {
    app::APLIKACE& application() override { return app; }
    app::Operation& operation() override { return op; }
    app::Timers& timers() override { return noTimers; }
    void applyRights(const operators::Rights&) override {}
    unsigned char rightValue(int) override { return 0; }
    void rebuildCaption() override {}
    void placeAlarmPictures() override {}
    void openFullLogWindow() override {}
    void closeFullLogWindow() override {}
    void closeSecondaryLogWindows() override {}
    void setPause(bool) override {}
    void endProgram() override {}
    void help(int) override {}
    // Only the intake stops and restarts are counted, so tests can see whether and when the
    // deletion paused the station.
    void stopIntake() override { ++intakeStops; }
    void restartIntake() override { ++intakeRestarts; }

    app::APLIKACE app;
    NoTimers noTimers;
    // op is declared after app and noTimers, so both exist when it is built from them; moving this
    // member above them would hand it objects not yet constructed.
    app::Operation op{app, noTimers};
    int intakeStops = 0, intakeRestarts = 0;
};

// Turns a stored filter record into editor fields, splitting the Denik bits into the upd and epd
// flags.
FilterFields fieldsFor(const TABFILTRY::Record& r) {
    FilterFields f;
    f.mask = r.Maska;
    f.foreground = r.Popredi;
    f.background = r.Pozadi;
    f.picture = r.Obrazek;
    f.sound = r.Zvuk;
    f.program = r.Program;
    f.parameters = r.PrgParams;
    f.repeat = r.Opak;
    f.alarm = r.Alarm;
    f.upd = r.Denik & kScopeUpd;
    f.epd = r.Denik & kScopeEpd;
    f.type = r.TypFiltru;
    return f;
}

}  // namespace

// A list line shows "UPD " or four spaces and "EPD " or four spaces by the log bits, then the
// mask, then picture, sound and alarm flags as O/Z/A or "-". Denik 3 shows both logs, and Denik 1
// shows only EPD.
TEST(FilterText, ListLineAndAuditMask) {
    TABFILTRY::Record r;
    setText(r.Maska, "ALARM");
    r.Denik = 3;
    setText(r.Obrazek, "a.bmp");
    r.Alarm = true;
    EXPECT_EQ(filterListLine(r), "UPD EPD   ALARM                            O/-/A");
    r.Denik = 1;
    r.Obrazek[0] = 0;
    setText(r.Zvuk, "z.wav");
    r.Alarm = false;
    EXPECT_EQ(filterListLine(r), "    EPD   ALARM                            -/Z/-");

    const std::string thirty(30, 'M');
    // auditMask keeps a mask of up to 30 characters whole and cuts a longer one to 30 characters
    // followed by "...".
    EXPECT_EQ(auditMask("ALARM"), "ALARM");
    EXPECT_EQ(auditMask(thirty), thirty);  // exactly 30: no "..."
    EXPECT_EQ(auditMask(std::string(40, 'X')), std::string(30, 'X') + "...");
}

TEST(FilterText, MasksThatCanNeverMatch) {
    // The compiled form takes 2n+1 bytes for n characters: 63 give 127, which fits, while 64 give
    // 129 and 70 give 141, which are over the 128-byte limit. Plain masks are not compiled, so
    // length never makes them a problem.
    const std::string longRegex(70, 'x');  // 70 characters: 141 bytes compiled
    struct Case {
        std::string mask;
        int type;
        bool problem;
    } cases[] = {
        {"ALARM", kMaskPlain, false},
        {longRegex, kMaskPlain, false},  // plain text has no compiled form
        {longRegex, kMaskRegex, true},
        {longRegex, kMaskWildcard, true},
        {std::string(63, 'x'), kMaskRegex, false},       // 127 bytes: fits
        {std::string(64, 'x'), kMaskRegex, true},        // 129 bytes
        {"ZONA ?\\n" + longRegex, kMaskWildcard, true},  // the second line is too long
        {"*ALARM", kMaskRegex, true},                    // invalid
        {"*ALARM", kMaskWildcard, false},                // ".*ALARM"
        {"[abc", kMaskRegex, true},
    };
    for (const auto& c : cases) {
        // maskProblem returns a non-empty text when the mask could never match.
        EXPECT_EQ(!maskProblem(c.mask, c.type).empty(), c.problem) << c.mask << " type " << c.type;
    }
    // The message must state the 128-byte limit.
    EXPECT_NE(text::cp1250ToUtf8(maskProblem(longRegex, kMaskRegex)).find("delší než 128 bajtů"), std::string::npos);
}

// Which logs a save marks as changed depends on what changed. Changes to mask, type, foreground or
// background mark every log the filter belongs to, picture, sound, program, alarm and repeat mark
// none, and a changed log bit marks only its own log. A filter of no log marks nothing.
TEST_F(Filters, ChangedFlagsFollowWhatChanged) {
    struct Case {
        const char* what;
        int logs;  // of the filter before the change
        std::function<void(FilterFields&)> change;
        bool upd, epd;
    } cases[] = {
        {"picture only", kScopeUpd, [](FilterFields& f) { f.picture = "p.bmp"; }, false, false},
        {"sound, program, flags", kScopeUpd | kScopeEpd,
         [](FilterFields& f) {
             f.sound = "s.wav";
             f.program = "prog";
             f.alarm = f.repeat = true;
         },
         false, false},
        {"colour of a both-logs filter", kScopeUpd | kScopeEpd, [](FilterFields& f) { f.foreground = 0xFF; }, true,
         true},
        {"background of an UPD filter", kScopeUpd, [](FilterFields& f) { f.background = 0; }, true, false},
        {"type of an EPD filter", kScopeEpd, [](FilterFields& f) { f.type = kMaskWildcard; }, false, true},
        {"mask of a both-logs filter", kScopeUpd | kScopeEpd, [](FilterFields& f) { f.mask += " JINA"; }, true, true},
        {"EPD bit added", kScopeUpd, [](FilterFields& f) { f.epd = true; }, false, true},
        {"UPD bit removed", kScopeUpd | kScopeEpd, [](FilterFields& f) { f.upd = false; }, true, false},
        {"colour of a filter of no log", 0, [](FilterFields& f) { f.foreground = 0xFF; }, false, false},
    };
    // One filter per case, "ALARM 0" ... "ALARM 8", in the list's order.
    int position = 0;
    // The list is ordered by mask, so the filter added n-th ("ALARM n") is opened at position n+1.
    for (const auto& c : cases) addFilter({.mask = "ALARM " + std::to_string(position++), .logs = c.logs});
    position = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FilterEditor e;
        ASSERT_TRUE(e.open(FilterEditor::kChange, ++position));
        ASSERT_EQ(e.loaded().mask, "ALARM " + std::to_string(position - 1));
        FilterFields f = e.loaded();
        c.change(f);
        LogChanges changes;
        ASSERT_EQ(e.save(f, changes), FilterEditor::SaveResult::Saved);
        EXPECT_EQ(changes.upd, c.upd);
        EXPECT_EQ(changes.epd, c.epd);
        // The picture is stored in every case, even when no log is marked.
        EXPECT_EQ(fieldsFor(stored(f.mask)).picture, f.picture);
    }
    // Audit entries come in save order, so the first names ALARM 0.
    EXPECT_EQ(audit().front(), "Přidání nebo změna filtru ALARM 0");
}

TEST_F(Filters, NewFilterEmptyAndDuplicateMasks) {
    addFilter({.mask = "ALARM", .logs = 0});
    FilterEditor e;
    ASSERT_TRUE(e.open(FilterEditor::kNew, 0));
    // A new filter starts with background 0xFFFFFF.
    EXPECT_EQ(e.loaded().background, 0xFFFFFF);
    FilterFields f;
    f.upd = true;
    LogChanges changes;
    // Refusals are checked in order: an empty mask, a duplicate mask, a regex that can never
    // match, and then picture or sound names longer than 19 characters. Each shows an error,
    // leaves both change flags unset and writes nothing to the table or the audit.
    EXPECT_EQ(e.save(f, changes), FilterEditor::SaveResult::NoMask);
    EXPECT_EQ(messages.shown.back(), "Chyba|Není zadána maska.");
    f.mask = "ALARM";
    EXPECT_EQ(e.save(f, changes), FilterEditor::SaveResult::Duplicate);
    EXPECT_EQ(messages.shown.back(), "Chyba|Duplicitní maska.");
    f.mask = std::string(80, 'x');
    f.type = kMaskRegex;
    EXPECT_EQ(e.save(f, changes), FilterEditor::SaveResult::NeverMatches);
    EXPECT_FALSE(changes.upd || changes.epd);
    EXPECT_TRUE(audit().empty());  // nothing was written

    // The audit entry cuts this mask to "POPLACH ZONA " (13) plus 17 Z's, which makes 30, and adds
    // "...".
    f.mask = "POPLACH ZONA " + std::string(30, 'Z');  // 43 characters
    f.type = kMaskPlain;
    // A picture or sound name the table would hold cut is refused, saying the limit.
    f.picture = "obrazek-s-dlouhym-jmenem.bmp";
    EXPECT_EQ(e.save(f, changes), FilterEditor::SaveResult::NameTooLong);
    EXPECT_EQ(messages.shown.back(), "Chyba|Jméno souboru s obrázkem je delší než 19 znaků.");
    f.picture = "obr-dlouhy-jmen.bmp";  // 19 characters
    f.sound = "zvuk-s-dlouhym-jmenem.wav";
    EXPECT_EQ(e.save(f, changes), FilterEditor::SaveResult::NameTooLong);
    EXPECT_EQ(messages.shown.back(), "Chyba|Jméno souboru se zvukem je delší než 19 znaků.");
    EXPECT_TRUE(audit().empty());
    f.sound = "zvuk.wav";
    ASSERT_EQ(e.save(f, changes), FilterEditor::SaveResult::Saved);
    EXPECT_TRUE(changes.upd);
    EXPECT_FALSE(changes.epd);
    const TABFILTRY::Record r = stored(f.mask);
    EXPECT_EQ(std::string(r.Obrazek), "obr-dlouhy-jmen.bmp");  // 19 characters, whole
    EXPECT_EQ(std::string(r.Zvuk), "zvuk.wav");
    // Only upd was set, so the stored log bits are kScopeUpd alone.
    EXPECT_EQ(r.Denik, kScopeUpd);
    EXPECT_EQ(r.Radky, 1);
    EXPECT_EQ(audit().back(), "Přidání nebo změna filtru POPLACH ZONA ZZZZZZZZZZZZZZZZZ...");

    // Changing a mask into one another filter has.
    FilterEditor other;
    // Ordered by mask, "ALARM" is at 1 and "POPLACH ..." at 2.
    ASSERT_TRUE(other.open(FilterEditor::kChange, 2));  // "POPLACH ..." after "ALARM"
    FilterFields g = other.loaded();
    g.mask = "ALARM";
    // Duplicate masks are refused on a change as well as on a new filter.
    EXPECT_EQ(other.save(g, changes), FilterEditor::SaveResult::Duplicate);
}

// Removing a line sets the change flags of the logs that filter belonged to and audits the
// deletion under its mask.
TEST_F(Filters, ListDeleteSetsTheFlagsOfItsLogsAndAudits) {
    addFilter({.mask = "B-UPD", .logs = kScopeUpd});
    addFilter({.mask = "A-NONE", .logs = 0});
    addFilter({.mask = "C-BOTH", .logs = 3, .picture = "x.bmp"});
    FilterList list;
    ASSERT_TRUE(list.open());
    ASSERT_EQ(list.count(), 3);
    const auto lines = list.lines();
    ASSERT_EQ(lines.size(), 3u);
    // Lines are listed in mask order (A-NONE, B-UPD, C-BOTH), and the mask starts at column 10.
    EXPECT_EQ(lines[0].substr(10, 6), "A-NONE");  // primary index: the mask
    EXPECT_EQ(lines[2], "UPD EPD   C-BOTH                           O/-/-");
    struct Case {
        int line;
        bool upd, epd;
    } cases[] = {{0, false, false}, {1, true, true}, {0, true, false}};
    for (const auto& c : cases) {
        LogChanges changes;
        ASSERT_TRUE(list.remove(c.line, changes));
        EXPECT_EQ(changes.upd, c.upd) << c.line;
        EXPECT_EQ(changes.epd, c.epd) << c.line;
    }
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(audit(),
              (std::vector<std::string>{"Smazání filtru A-NONE", "Smazání filtru C-BOTH", "Smazání filtru B-UPD"}));
}

TEST_F(Filters, SelectionMovesAndWrites) {
    std::vector<std::string> from{"A", "B", "C"}, to;
    // moveEntry moves the entry at the index to the end of the target and returns the index to
    // select next. It returns the same index while it is still in range, the last line when the
    // index falls past the end, -1 when the source is left empty, and the given index when nothing
    // was moved.
    EXPECT_EQ(moveEntry(from, to, 1), 1);  // B moved, C is now at 1
    EXPECT_EQ(moveEntry(from, to, 1), 0);  // C moved: past the end, the last line
    EXPECT_EQ(moveEntry(from, to, 5), 5);  // nothing
    EXPECT_EQ(from, (std::vector<std::string>{"A"}));
    EXPECT_EQ(to, (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(moveEntry(from, to, 0), -1);
    // moveAll appends every entry of the first list to the second, in order, and empties the
    // first.
    moveAll(to, from);
    EXPECT_EQ(from, (std::vector<std::string>{"B", "C", "A"}));
    EXPECT_TRUE(to.empty());

    addFilter({.mask = "M1", .logs = kScopeUpd});
    addFilter({.mask = "M2", .logs = kScopeEpd});
    addFilter({.mask = "M3", .logs = 3});
    // For each scope, load splits the filters into those with that scope's bit (selected) and
    // those without (available). write sets the bit on the listed masks and clears it on all
    // others. M1 loses UPD and gains EPD, M2 gains UPD, and M3 loses UPD and keeps EPD.
    for (int scope : {kScopeUpd, kScopeEpd}) {
        FilterSelection s(scope);
        ASSERT_TRUE(s.open());
        std::vector<std::string> available, selected;
        s.load(available, selected);
        if (scope == kScopeUpd) {
            EXPECT_EQ(selected, (std::vector<std::string>{"M1", "M3"}));
            EXPECT_EQ(available, (std::vector<std::string>{"M2"}));
            ASSERT_TRUE(s.write({"M2"}));
        } else {
            EXPECT_EQ(selected, (std::vector<std::string>{"M2", "M3"}));
            ASSERT_TRUE(s.write({"M1", "M2", "M3"}));
        }
    }
    // Only the scope's bit changes.
    EXPECT_EQ(stored("M1").Denik, kScopeEpd);
    EXPECT_EQ(stored("M2").Denik, 3);
    EXPECT_EQ(stored("M3").Denik, kScopeEpd);
}

TEST_F(Filters, EpdOptionsDefaultToTheFirstAndLastRecordDates) {
    TABHISTOR h;
    ASSERT_TRUE(h.open(0, 0, 0));
    // With nothing stored, the from and to days default to the dates of the first and last record,
    // and an empty log gives 0.
    EpdOptions o = readEpdOptions(settings(), h);
    EXPECT_EQ(o.fromDay, 0);       // empty log, nothing set
    EXPECT_FALSE(o.onlyMatching);  // 0 here, while the start-up uses 1
    addEvents({"a"}, 45000);
    addEvents({"b"}, 45010);
    o = readEpdOptions(settings(), h);
    EXPECT_EQ(o.fromDay, 45000);
    EXPECT_EQ(o.toDay, 45010);
    // The field parser accepts space-padded parts such as " 2. 1.2026".
    o = {true, true, text::parseDateField(" 2. 1.2026"), text::parseDateField("31.01.2026")};
    // Dates are written as day numbers and the two flags as 0 or 1 in the "EPD" section; once
    // stored, they take the place of the record dates on reading.
    ASSERT_TRUE(writeEpdOptions(settings(), o));
    EXPECT_EQ(settings().readLong("EPD", "OdData", 0), text::dayFromParts(2, 1, 2026));
    EXPECT_EQ(settings().readLong("EPD", "DoData", 0), text::dayFromParts(31, 1, 2026));
    EXPECT_EQ(settings().readLong("EPD", "PouzitCasoveOkno", 0), 1);
    EXPECT_EQ(settings().readLong("EPD", "PouzeFiltrovane", 0), 1);
    o = readEpdOptions(settings(), h);
    EXPECT_EQ(o.fromDay, text::dayFromParts(2, 1, 2026));
}

// Deleting the 10th to 20th removes 11 of 31 records. The pointer follows its record: 5 stays 5,
// 21 becomes 10 and 31 becomes 20. A pointer to a deleted record (10 to 20) falls back to 9, the
// last record kept before it.
TEST_F(Filters, RangeDeletionRenumbersAndCarriesThePrintingPointer) {
    // The records of the 1st to 9th keep 1..9, the 21st on become 10..20; the printing pointer
    // names the same record, or the last kept one before a deleted one.
    struct Case {
        long pointerBefore, pointerAfter;
    } cases[] = {{0, 0}, {5, 5}, {9, 9}, {10, 9}, {15, 9}, {20, 9}, {21, 10}, {31, 20}};
    for (const auto& c : cases) {
        {
            // create gives each case an empty table, which is closed when the block ends and
            // before january() fills it again.
            TABHISTOR h;
            ASSERT_TRUE(h.create());
        }
        january();
        long pointer = c.pointerBefore;
        const DeletionOutcome out = deleteFullLogRecords(false, text::parseDateField("10.01.2026"),
                                                         text::parseDateField("20.01.2026"), pointer);
        ASSERT_TRUE(out.ok);
        EXPECT_EQ(out.deleted, 11);
        EXPECT_EQ(out.kept, 20);
        EXPECT_EQ(pointer, c.pointerAfter) << c.pointerBefore;
    }
    const auto h = history();
    ASSERT_EQ(h.size(), 20u);
    EXPECT_EQ(h[0], "1:01.01:d1");
    EXPECT_EQ(h[8], "9:09.01:d9");
    EXPECT_EQ(h[9], "10:21.01:d21");
    EXPECT_EQ(h[19], "20:31.01:d31");

    // A range before the first record: pointer to the first deleted one becomes 0.
    long pointer = 1;
    // After the first case the 1st is record 1; deleting it leaves no kept record before the
    // pointer's record, so the pointer becomes 0 and the 2nd is renumbered to 1.
    ASSERT_TRUE(
        deleteFullLogRecords(false, text::dayFromParts(1, 1, 2026), text::dayFromParts(1, 1, 2026), pointer).ok);
    EXPECT_EQ(pointer, 0);
    EXPECT_EQ(history().front(), "1:02.01:d2");

    pointer = 7;
    // Deleting the whole log ignores both dates; the 19 records left go and the pointer is reset
    // to 0.
    const DeletionOutcome all = deleteFullLogRecords(true, 0, 0, pointer);
    ASSERT_TRUE(all.ok);
    EXPECT_EQ(all.deleted, 19);
    EXPECT_EQ(pointer, 0);
    EXPECT_TRUE(history().empty());
}

// Record i falls on day 45000 + (i-1)/100, so days 45010 to 45019 hold records 1001 to 2000. The
// deletion runs in a forked child; the parent then reads the table, which must hold either all
// 3000 records in the old numbering or the 2000 kept ones numbered 1 to 2000.
TEST_F(Filters, InterruptedRenumberingLeavesTheOldOrTheNewNumbering) {
    // 3000 records over 30 days; the middle ten days go. The child is killed half-way through the
    // writes: the table holds all the old records in the old numbering.
    const int n = 3000;
    {
        TABHISTOR t;
        ASSERT_TRUE(t.open(0, 1, 0));
        ASSERT_TRUE(t.beginTransaction());
        for (int i = 1; i <= n; ++i) {
            t.clearRecord();
            t.rec.Cislo = i;
            t.rec.Datum = 45000 + (i - 1) / 100;
            setText(t.rec.Retezec, "udalost " + std::to_string(i));
            ASSERT_TRUE(t.save(1));
        }
        ASSERT_TRUE(t.commitTransaction());
    }
    for (bool kill : {true, false}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            long pointer = 0;
            const DeletionOutcome out =
                deleteFullLogRecords(false, 45010, 45019, pointer, [kill](long done, long total) {
                    // SIGKILL cannot be caught, so the child dies half-way through the renumbering
                    // writes without any chance to finish or clean up.
                    if (kill && done == total / 2) ::raise(SIGKILL);
                });
            ::_exit(out.ok ? 0 : 3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (kill) {
            ASSERT_TRUE(WIFSIGNALED(status));
        } else {
            ASSERT_TRUE(WIFEXITED(status));
            ASSERT_EQ(WEXITSTATUS(status), 0);
        }
        TABHISTOR t;
        ASSERT_TRUE(t.open(0, 0, 0));
        ASSERT_TRUE(t.first());
        int expected = 1;
        int original = 1;
        while (!t.eof()) {
            ASSERT_EQ(t.rec.Cislo, expected);
            // Without the kill, record 1000 is followed by the old record 2001.
            if (!kill && original == 1001) original = 2001;  // the deleted days
            ASSERT_EQ(std::string(t.rec.Retezec), "udalost " + std::to_string(original)) << kill;
            ++expected;
            ++original;
            if (!t.next()) break;
        }
        EXPECT_EQ(expected - 1, kill ? n : n - 1000);
    }
}

TEST_F(Filters, ProgramButtonsAndMediaSettings) {
    // A button with nothing stored reads with the name "Tlačítko N" and no program.
    ProgramButton b = readProgramButton(2);
    EXPECT_EQ(text::cp1250ToUtf8(b.name), "Tlačítko 2");
    EXPECT_TRUE(b.program.empty());
    std::array<ProgramButton, 3> all{ProgramButton{std::string(25, 'N'), "/usr/bin/xterm", "-e top"},
                                     ProgramButton{"", "", ""}, ProgramButton{"Kamery", "/opt/kamery", "--okno 2"}};
    // Each button is written to its own "TLACITKO<n>" section, with n starting at 1.
    ASSERT_TRUE(writeProgramButtons(all));
    // A name is written whole: only typing is limited (to 12 characters, in the dialog).
    EXPECT_EQ(settings().readString("TLACITKO1", "Nazev", ""), std::string(25, 'N'));
    EXPECT_EQ(readProgramButton(1).name, std::string(25, 'N'));
    EXPECT_EQ(settings().readString("TLACITKO1", "Param", ""), "-e top");
    EXPECT_EQ(readProgramButton(2).name, "");  // an empty name is written as it is
    EXPECT_EQ(readProgramButton(3).program, "/opt/kamery");

    app::APLIKACE a;
    // Writing the media settings also updates the running application's sound directory, its flag
    // and the picture size, besides storing them.
    ASSERT_TRUE(writeMediaSettings({dir.path(), 2}, a));
    EXPECT_EQ(a.soundDirectory_, dir.path());
    EXPECT_TRUE(a.soundDirectory);
    EXPECT_EQ(a.pictureSize, 2);
    const MediaSettings m = readMediaSettings();
    EXPECT_EQ(m.directory, dir.path());
    EXPECT_EQ(m.pictureSize, 2);
}

TEST_F(Filters, DirectoryChooserEntries) {
    std::filesystem::create_directories(dir.path() + "/media/zvuky");
    std::ofstream(dir.path() + "/media/POPLACH.WAV") << "x";
    std::ofstream(dir.path() + "/media/obr.bmp") << "x";
    std::ofstream(dir.path() + "/media/TABULKA.DB") << "x";
    std::string d = dir.path() + "/media";
    // Entries list "[..]" first, then subdirectories in brackets, then files in byte order, so
    // upper-case names come before lower-case ones.
    EXPECT_EQ(directoryEntries(d),
              (std::vector<std::string>{"[..]", "[zvuky]", "POPLACH.WAV", "TABULKA.DB", "obr.bmp"}));
    // The extension filter matches "TABULKA.DB" against ".db" regardless of case and still lists
    // the directories.
    EXPECT_EQ(directoryEntries(d, ".db"), (std::vector<std::string>{"[..]", "[zvuky]", "TABULKA.DB"}));
    EXPECT_EQ(pictureFiles(d), (std::vector<std::string>{"obr.bmp"}));
    EXPECT_EQ(soundFiles(d), (std::vector<std::string>{"POPLACH.WAV"}));
    // Entering a file fails and leaves the path as it was; "[name]" goes down one level, and
    // "[..]" drops the last path component, so "/tmp" becomes "/".
    EXPECT_FALSE(enterEntry(d, "obr.bmp"));
    ASSERT_TRUE(enterEntry(d, "[zvuky]"));
    EXPECT_EQ(d, dir.path() + "/media/zvuky");
    ASSERT_TRUE(enterEntry(d, "[..]"));
    ASSERT_TRUE(enterEntry(d, "[..]"));
    EXPECT_EQ(d, dir.path());
    std::string root = "/tmp";
    ASSERT_TRUE(enterEntry(root, "[..]"));
    EXPECT_EQ(root, "/");
    EXPECT_NE(directoryEntries("/").front(), "[..]");  // the root has no parent
    std::string noSlash = "media";
    // A path without a slash has no parent that can be entered.
    EXPECT_FALSE(enterEntry(noSlash, "[..]"));
}

// In collection mode the deletion stops intake and pauses the buffered reader's continuous reading
// before it writes. Afterwards it restarts intake once, opens the connection anew and resumes
// continuous reading.
TEST_F(Filters, DeletionPausesIntakeAndTheBufferReader) {
    january();
    ASSERT_TRUE(settings().writeNumber("PORT", "Online", 1));
    ASSERT_TRUE(settings().writeNumber("PORT", "Buffer", 1));
    CountingStation station;
    station.app.runMode = app::RunMode::Collection;
    test::MemoryPort<BUFFERED_LINE_READER>* port = nullptr;
    DeviceSources sources;
    // The factory hands over the reader and keeps a raw pointer in port, so the test can watch the
    // reader after device creation takes ownership.
    sources.lineReader = [&port](bool) {
        auto r = std::make_unique<test::MemoryPort<BUFFERED_LINE_READER>>();
        port = r.get();
        return r;
    };
    station.app.device = createDevice(19, false, true, 45000, sources);
    ASSERT_NE(port, nullptr);
    ASSERT_TRUE(port->open("/dev/null", 9600, 8, 0, 0, 0, 0, false, false));
    port->startContinuousReading();
    // The writes of the initial open are cleared, so only those caused by the deletion remain.
    port->writes.clear();
    std::vector<std::string> during;
    const DeletionOutcome out = runFullLogDeletion(station, false, "10.01.2026", "20.01.2026", [&](long, long) {
        // Each progress call records the stop and restart counts and "C" or "-" for continuous
        // reading; "10-" means one stop, no restart and reading paused.
        during.push_back(std::to_string(station.intakeStops) + std::to_string(station.intakeRestarts) +
                         (port->isContinuous() ? "C" : "-"));
    });
    ASSERT_TRUE(out.ok);
    ASSERT_FALSE(during.empty());
    EXPECT_EQ(during.front(), "10-");  // intake stopped, reader paused
    EXPECT_EQ(station.intakeRestarts, 1);
    EXPECT_TRUE(port->isContinuous());  // reading resumed: the connection opened anew
    ASSERT_FALSE(port->writes.empty());
    EXPECT_EQ(port->writes.front(), test::kOpen);
    EXPECT_EQ(audit().back(), "Mazání záznamů ÚPD od 10.01.2026 do 20.01.2026");

    // Viewing: nothing is paused.
    CountingStation viewer;
    viewer.app.runMode = app::RunMode::Viewing;
    // A viewing station deletes without stopping intake.
    ASSERT_TRUE(runFullLogDeletion(viewer, false, "25.01.2026", "25.01.2026").ok);
    EXPECT_EQ(viewer.intakeStops, 0);
}

// Both dates are checked before anything is paused. An invalid start (32.1 or empty), an invalid
// end (31.02) or a start after the end each show exactly one error, and the 31 records stay.
TEST_F(Filters, DeletionRefusesDatesItCannotUseAndNamesAWholeLogDeletion) {
    // (from, to, message): nothing is deleted, paused or audited.
    const struct {
        const char *from, *to, *message;
    } refused[] = {
        {"32.1.2026", "31.01.2026", "Chyba|Počáteční den není platné datum (den.měsíc.rok)."},
        {"", "31.01.2026", "Chyba|Počáteční den není platné datum (den.měsíc.rok)."},
        {"01.01.2026", "31.02.2026", "Chyba|Konečný den není platné datum (den.měsíc.rok)."},
        {"20.01.2026", "10.01.2026", "Chyba|Počáteční den je pozdější než konečný den."},
    };
    january();
    for (const auto& c : refused) {
        messages.shown.clear();
        CountingStation station;
        station.app.runMode = app::RunMode::Collection;
        EXPECT_FALSE(runFullLogDeletion(station, false, c.from, c.to).ok) << c.from << " " << c.to;
        EXPECT_EQ(messages.shown, std::vector<std::string>{c.message}) << c.from << " " << c.to;
        EXPECT_EQ(station.intakeStops, 0);
        EXPECT_EQ(history().size(), 31u);
        EXPECT_TRUE(audit().empty());
    }
    CountingStation station;
    // The whole-log deletion ignores the date fields and is audited as a deletion of the entire
    // ÚPD.
    ASSERT_TRUE(runFullLogDeletion(station, true, "", "").ok);  // the fields do not count
    EXPECT_TRUE(history().empty());
    EXPECT_EQ(audit(), std::vector<std::string>{"Mazání celého ÚPD"});
}
