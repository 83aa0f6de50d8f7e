// Start-up checks, intake, refresh, the station check and the end of operation, with a scripted
// panel in place of the serial port.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <chrono>
#include <set>
#include <thread>

#include "app/aplikace.h"
#include "app/event_spool.h"
#include "app/operation.h"
#include "app/station_logs.h"
#include "core/db/dbfixture.h"
#include "core/devices/device_testutil.h"
#include "db/tables.h"
#include "filters/log_deletion.h"
#include "logs/alarm_actions.h"
#include "platform/messages.h"
#include "service/initialization.h"
#include "text/cz.h"
#include "text/dates.h"

using namespace vrx;
using namespace vrx::app;

namespace {

struct FakeTimers : Timers {
    std::map<int, int> active;
    void startTimer(int id, int ms) override { active[id] = ms; }
    void stopTimer(int id) override { active.erase(id); }
    bool isActive(int id) const override { return active.count(id) != 0; }
};

struct RecordingMessages : platform::Messages {
    std::vector<std::string> shown;
    void show(std::string_view caption, std::string_view text, platform::Icon) override {
        shown.push_back(std::string(caption) + "|" + std::string(text));
    }
    bool ask(std::string_view, std::string_view) override { return false; }
    void beep() override {}
};

struct CountingLogs : OperatingLogs {
    long processed = 0;
    int rebuilds = 0, updates = 0;
    std::vector<bool> actionFlags;
    TABHISTOR* table = nullptr;
    void rebuild() override {
        ++rebuilds;
        processed = last();
    }
    long lastProcessed() const override { return processed; }
    bool update(bool actions) override {
        ++updates;
        actionFlags.push_back(actions);
        processed = last();
        return true;
    }
    void clear() override { processed = 0; }
    long last() const {
        TABHISTOR h;
        return h.open(0, 0, 0) && h.last() && h.recordCount() > 0 ? h.rec.Cislo : 0;
    }
};

class OperationTest : public test::DbFixture {
  protected:
    void SetUp() override {
        DbFixture::SetUp();
        platform::setMessages(&messages);
        service::initializeTables({service::InitTable::Histor, service::InitTable::Filtry, service::InitTable::Audit},
                                  nullptr);
        ASSERT_TRUE(settings().writeString("ADRESARE", "Multimedia", dir.path()));
        ASSERT_TRUE(settings().writeNumber("USTREDNA", "Ustredna", 19));  // "MHU 109": the general decoder
        // The panel's port is a script; the reader is kept so the test can feed it.
        app.deviceSources.lineReader = [this](bool) {
            auto r = std::make_unique<test::ScriptedReader>();
            reader = r.get();
            return r;
        };
        app.runMode = RunMode::Collection;
    }
    void TearDown() override {
        platform::setMessages(nullptr);
        DbFixture::TearDown();
    }
    std::vector<std::string> historTexts() {
        TABHISTOR h;
        std::vector<std::string> out;
        if (!h.open(0, 0, 0)) return out;
        int expected = 1;
        for (bool ok = h.first(); ok && !h.eof(); ok = h.next(), ++expected) {
            EXPECT_EQ(h.rec.Cislo, expected);
            out.push_back(h.rec.Retezec);
        }
        return out;
    }

    RecordingMessages messages;
    FakeTimers timers;
    APLIKACE app;
    test::ScriptedReader* reader = nullptr;
};

}  // namespace

TEST_F(OperationTest, MissingDirectoriesAreEachReportedAndCollectionDoesNotStart) {
    ASSERT_TRUE(settings().writeString("ADRESARE", "SpolTabulky", ""));
    ASSERT_TRUE(settings().writeString("ADRESARE", "PrivTabulky", dir.path() + "/nic"));
    ASSERT_TRUE(settings().writeString("ADRESARE", "Multimedia", ""));
    app.initialize();
    EXPECT_EQ(messages.shown, (std::vector<std::string>{"Chyba|Chybí adresář společných tabulek."_cz,
                                                        "Chyba|V privátním adresáři chybí tabulka FILTRY."_cz,
                                                        "Chyba|Chybí adresář zvuků a obrázků."_cz}));
    EXPECT_FALSE(app.runConditionsHold());
    Operation op(app, timers);
    EXPECT_FALSE(op.startByCommand());
    EXPECT_EQ(messages.shown.back(), "Chyba|Nejsou splněny podmínky pro běh programu"_cz);
}

TEST_F(OperationTest, AnUnreadableFullLogIsNamedAtTheStart) {
    app.initialize();
    ASSERT_TRUE(app.runConditionsHold());
    const std::string path = app.sharedDirectory + "/HISTOR.DB";
    for (const char* suffix : {"-wal", "-shm"}) std::filesystem::remove(path + suffix);
    {
        std::ofstream garbage(path, std::ios::binary | std::ios::trunc);
        garbage << std::string(8192, 'x');
    }
    Operation op(app, timers);
    EXPECT_FALSE(op.startByCommand());
    EXPECT_FALSE(app.running);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_NE(messages.shown[0].find("Nelze otevřít tabulku HISTORIE"_cz), std::string::npos) << messages.shown[0];
    EXPECT_NE(messages.shown[0].find(path), std::string::npos) << messages.shown[0];
}

TEST_F(OperationTest, NoPortSettingsStillStartsWithoutIntakeTimer) {
    app.initialize();  // "Buffer" and "Online" are 0: the decoder exists, no port is opened
    EXPECT_TRUE(messages.shown.empty());
    ASSERT_TRUE(app.runConditionsHold());
    ASSERT_TRUE(app.device);
    Operation op(app, timers);
    ASSERT_TRUE(op.start());
    EXPECT_TRUE(app.running);
    EXPECT_FALSE(timers.isActive(kTimerIntake));
    EXPECT_TRUE(timers.isActive(kTimerStationCheck));
    EXPECT_TRUE(timers.isActive(kTimerBackup));
    EXPECT_FALSE(timers.isActive(kTimerRefresh));
    EXPECT_EQ(op.nextRecordNumber(), 1);
    EXPECT_FALSE(op.startByCommand());  // running already: nothing happens
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(OperationTest, EverythingThePortHoldsIsStoredAtOneTick) {
    app.initialize();
    reader->open("COM1", 9600, 8, 0, 0, 0, 0, false, false);
    CountingLogs logs;
    Operation op(app, timers);
    op.setLogs(&logs);
    ASSERT_TRUE(op.start());
    EXPECT_EQ(logs.rebuilds, 1);
    EXPECT_EQ(timers.active[kTimerIntake], 200);
    // A burst of short lines, far more than a tick of a slow panel: the port is emptied at once,
    // not left to overflow while the ticks catch up.
    for (int i = 1; i <= 300; ++i) reader->feed("  ALARM ZONA " + std::to_string(i) + "\r\n");
    op.onTimer(kTimerIntake);
    EXPECT_EQ(reader->remaining(), 0u);
    auto texts = historTexts();
    ASSERT_EQ(texts.size(), 300u);
    EXPECT_EQ(texts[0], "ALARM ZONA 1");
    EXPECT_EQ(texts[299], "ALARM ZONA 300");
    EXPECT_EQ(logs.updates, 1);
    EXPECT_TRUE(timers.isActive(kTimerRefresh));  // re-armed after every refresh
    reader->feed("  ALARM ZONA 301\r\n");
    op.onTimer(kTimerIntake);
    EXPECT_EQ(historTexts().size(), 301u);
    EXPECT_EQ(logs.actionFlags, (std::vector<bool>{true, true}));
    op.onTimer(kTimerIntake);  // nothing new: no refresh
    EXPECT_EQ(logs.updates, 2);
    TABHISTOR h;
    ASSERT_TRUE(h.open(0, 0, 0) && h.findEntry(301));
    EXPECT_EQ(h.rec.Datum, text::today());
}

TEST_F(OperationTest, AnotherStationsRecordDoesNotHoldTheBatchBack) {
    app.initialize();
    reader->open("COM1", 9600, 8, 0, 0, 0, 0, false, false);
    Operation op(app, timers);
    ASSERT_TRUE(op.start());
    reader->feed("A1\nA2\n");
    op.intake(true);
    ASSERT_EQ(historTexts().size(), 2u);
    // Another station writes number 3 between this station's ticks: the next number is taken inside
    // the write transaction, so the batch follows it at once.
    {
        TABHISTOR other;
        ASSERT_TRUE(other.open(0, 1, 0));
        other.clearRecord();
        other.rec.Cislo = 3;
        setText(other.rec.Retezec, "CIZI");
        ASSERT_TRUE(other.save(1));
    }
    reader->feed("B1\nB2\nB3\n");
    EXPECT_EQ(op.intake(true), 3);
    EXPECT_EQ(op.waitingEvents(), 0u);
    EXPECT_EQ(historTexts(), (std::vector<std::string>{"A1", "A2", "CIZI", "B1", "B2", "B3"}));
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(op.nextRecordNumber(), 7);
}

TEST_F(OperationTest, DuringAStoreOutageThePortIsStillReadAndNothingIsLost) {
    app.initialize();
    reader->open("COM1", 9600, 8, 0, 0, 0, 0, false, false);
    Operation op(app, timers);
    op.setWriteWaitMs(20);
    ASSERT_TRUE(op.start());
    reader->feed("A0\n");
    ASSERT_EQ(op.intake(true), 1);
    TABHISTOR lock;  // another program holds the log's write lock
    ASSERT_TRUE(lock.open(0, 1, 0));
    ASSERT_TRUE(lock.beginTransaction());
    for (int tick = 0; tick < 15; ++tick) {
        for (int i = 0; i < 10; ++i) reader->feed("E" + std::to_string(tick * 10 + i) + "\n");
        EXPECT_EQ(op.intake(true), 0);
        // Far more than ten events wait: the port is read on as if nothing had happened.
        EXPECT_EQ(op.waitingEvents(), static_cast<size_t>((tick + 1) * 10));
        EXPECT_EQ(reader->remaining(), 0u);
    }
    ASSERT_EQ(messages.shown.size(), 1u);  // the outage once
    EXPECT_NE(messages.shown[0].find("HISTOR"), std::string::npos) << messages.shown[0];
    EXPECT_TRUE(op.storeFailing());
    lock.rollbackTransaction();
    EXPECT_EQ(op.intake(true), 150);
    ASSERT_EQ(messages.shown.size(), 2u);  // the recovery once, with the count
    EXPECT_NE(messages.shown[1].find("150"), std::string::npos) << messages.shown[1];
    EXPECT_FALSE(op.storeFailing());
    std::vector<std::string> want = {"A0"};
    for (int i = 0; i < 150; ++i) want.push_back("E" + std::to_string(i));
    EXPECT_EQ(historTexts(), want);
}

TEST_F(OperationTest, QueuedEventsOutliveTheProcessAndAreStoredInOrderAfterIt) {
    app.initialize();
    reader->open("COM1", 9600, 8, 0, 0, 0, 0, false, false);
    {
        Operation op(app, timers);
        op.setWriteWaitMs(20);
        ASSERT_TRUE(op.start());
        TABHISTOR lock;
        ASSERT_TRUE(lock.open(0, 1, 0));
        ASSERT_TRUE(lock.beginTransaction());
        reader->feed("Q1\nQ2\nQ3\n");
        op.intake(true);
        EXPECT_EQ(op.finish(true, 0), 3u);  // the end cannot store them either
        lock.rollbackTransaction();
    }
    EXPECT_TRUE(historTexts().empty());
    Operation again(app, timers);
    ASSERT_TRUE(again.start());
    EXPECT_EQ(again.waitingEvents(), 3u);
    reader->feed("Q4\n");
    again.intake(true);
    EXPECT_EQ(historTexts(), (std::vector<std::string>{"Q1", "Q2", "Q3", "Q4"}));
}

// A process killed between the commit of a batch and the queue's note of it: the next start looks
// into the table and neither stores the batch twice nor drops it.
TEST_F(OperationTest, ABatchInFlightAtAKillIsSettledFromTheTable) {
    app.initialize();
    for (bool committed : {true, false}) {
        SCOPED_TRACE(committed ? "committed" : "not committed");
        std::filesystem::remove(app.privateDirectory + "/FRONTA.DAT");
        std::filesystem::remove(app.privateDirectory + "/FRONTA.STA");
        {
            TABHISTOR h;
            ASSERT_TRUE(h.open(0, 1, 0));
            ASSERT_TRUE(h.empty());
        }
        {
            EventSpool spool;
            std::string error;
            ASSERT_TRUE(spool.open(app.privateDirectory, error)) << error;
            ASSERT_TRUE(spool.append({{100, "K1"}, {100, "K2"}, {101, "K3"}}, error)) << error;
            ASSERT_EQ(spool.head(2, error).size(), 2u);
            ASSERT_TRUE(spool.markInFlight(2, 1, error)) << error;
            if (committed) {
                TABHISTOR h;
                ASSERT_TRUE(h.open(0, 1, 0));
                for (int i = 1; i <= 2; ++i) {
                    h.clearRecord();
                    h.rec.Cislo = i;
                    h.rec.Datum = 100;
                    setText(h.rec.Retezec, "K" + std::to_string(i));
                    ASSERT_TRUE(h.save(1));
                }
            }
        }  // killed: the note of the commit never came
        Operation op(app, timers);
        ASSERT_TRUE(op.start());
        EXPECT_EQ(op.waitingEvents(), committed ? 1u : 3u);
        reader->open("COM1", 9600, 8, 0, 0, 0, 0, false, false);
        op.intake(true);
        EXPECT_EQ(historTexts(), (std::vector<std::string>{"K1", "K2", "K3"}));
        op.stop();
    }
}

TEST_F(OperationTest, TheEndReadsPastRejectedLinesAndLeavesAPartialLineWaiting) {
    app.initialize();
    reader->open("COM1", 9600, 8, 0, 0, 0, 0, false, false);
    {
        Operation op(app, timers);
        ASSERT_TRUE(op.start());
        // Blank lines are refused by the general decoder; the rest of the queue is still taken in.
        reader->feed("F1\n\n   \nF2\n\nF3 bez ");
        EXPECT_EQ(op.finish(true, 0), 0u);
        // The line cut by the end is no event yet: it waits in the queue for its end.
        EXPECT_EQ(historTexts(), (std::vector<std::string>{"F1", "F2"}));
    }
    ASSERT_TRUE(app.setupPanel());  // the next start: a new decoder and port
    reader->open("COM1", 9600, 8, 0, 0, 0, 0, false, false);
    Operation again(app, timers);
    ASSERT_TRUE(again.start());
    reader->feed("konce\nF4\n");
    again.intake(true);
    EXPECT_EQ(historTexts(), (std::vector<std::string>{"F1", "F2", "F3 bez konce", "F4"}));
}

// A process that ends between two parts of a line, at any byte of it and whether killed or ended in
// order: the next start's first bytes complete the line into one event.
TEST_F(OperationTest, ALineCutByTheEndOfAProcessIsCompletedByTheNextStart) {
    app.initialize();
    const std::string line = "ALARM ZONA 7\r\n";
    std::vector<std::string> want;
    for (bool orderly : {false, true}) {
        for (size_t cut = 1; cut < line.size(); ++cut) {
            SCOPED_TRACE(testing::Message() << (orderly ? "orderly end" : "killed") << ", cut after " << cut);
            ASSERT_TRUE(app.setupPanel());
            reader->open("COM1", 9600, 8, 0, 0, 0, 0, false, false);
            {
                Operation op(app, timers);
                ASSERT_TRUE(op.start());
                reader->feed("PRED\r\n" + line.substr(0, cut));
                op.intake(true);
                if (orderly) {
                    EXPECT_EQ(op.finish(true, 0), 0u);
                }
            }  // a killed process: its decoder and port are gone with it
            ASSERT_TRUE(app.setupPanel());
            reader->open("COM1", 9600, 8, 0, 0, 0, 0, false, false);
            Operation op(app, timers);
            ASSERT_TRUE(op.start());
            reader->feed(line.substr(cut) + "PO\r\n");
            op.intake(true);
            want.insert(want.end(), {"PRED", "ALARM ZONA 7", "PO"});
            ASSERT_EQ(historTexts(), want);
        }
    }
}

// The port or panel dialog makes a new decoder and port while the station collects: the line
// received in part goes on in the new one.
TEST_F(OperationTest, ANewDecoderWhileCollectingContinuesTheLine) {
    app.initialize();
    reader->open("COM1", 9600, 8, 0, 0, 0, 0, false, false);
    Operation op(app, timers);
    ASSERT_TRUE(op.start());
    reader->feed("H1\nH2 za");
    op.intake(true);
    ASSERT_TRUE(app.setupPanel());
    reader->open("COM1", 9600, 8, 0, 0, 0, 0, false, false);
    reader->feed("cal\n");
    op.intake(true);
    EXPECT_EQ(historTexts(), (std::vector<std::string>{"H1", "H2 zacal"}));
}

// A line whose end never comes (the panel fell silent in the middle of it) is stored as it stands once
// nothing has come for a while; a line arriving over two ticks is not cut by it.
TEST_F(OperationTest, ALineThatNeverEndsIsStoredAsItStandsAfterAQuietWhile) {
    app.initialize();
    reader->open("COM1", 9600, 8, 0, 0, 0, 0, false, false);
    Operation op(app, timers);
    op.setPartialLineWaitMs(100);
    ASSERT_TRUE(op.start());
    reader->feed("G1 prvni ");
    op.intake(true);
    reader->feed("cast\nG2 bez konce");
    op.intake(true);
    EXPECT_EQ(historTexts(), (std::vector<std::string>{"G1 prvni cast"}));
    // Polled as the intake timer would, up to a generous limit.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (historTexts().size() < 2 && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        op.intake(true);
    }
    EXPECT_EQ(historTexts(), (std::vector<std::string>{"G1 prvni cast", "G2 bez konce"}));
    // Stored once: nothing of it waits in the queue for the next start.
    op.stop();
    ASSERT_TRUE(app.setupPanel());
    reader->open("COM1", 9600, 8, 0, 0, 0, 0, false, false);
    Operation again(app, timers);
    ASSERT_TRUE(again.start());
    reader->feed("G3\n");
    again.intake(true);
    EXPECT_EQ(historTexts(), (std::vector<std::string>{"G1 prvni cast", "G2 bez konce", "G3"}));
}

TEST_F(OperationTest, ViewingStationRefreshesWhatACollectorWrote) {
    app.runMode = RunMode::Viewing;
    app.initialize();
    EXPECT_FALSE(app.device);
    CountingLogs logs;
    Operation op(app, timers);
    op.setLogs(&logs);
    ASSERT_TRUE(op.start());
    EXPECT_EQ(timers.active[kTimerRefresh], 5000);
    EXPECT_FALSE(op.addRecord(text::today(), "READ-ONLY", true));  // the log is read-only here
    {
        TABHISTOR w;
        ASSERT_TRUE(w.open(0, 1, 0));
        w.clearRecord();
        w.rec.Cislo = 1;
        ASSERT_TRUE(w.save(1));
    }
    op.onTimer(kTimerRefresh);
    EXPECT_EQ(logs.updates, 1);
    op.onTimer(kTimerRefresh);
    EXPECT_EQ(logs.updates, 1);
    EXPECT_TRUE(timers.isActive(kTimerRefresh));
}

// Another station deletes the oldest day and stores as many new records as it deleted: the last
// number is the one this viewing station processed last, yet the new records are new and set off
// their alarms.
TEST_F(OperationTest, ViewingStationFollowsADeletionThatEndsAtTheSameNumber) {
    struct Sounds : logs::AlarmActions {
        std::vector<long> numbers;
        void bringToFront() override {}
        void playSound(const std::string&, bool) override {}
        void showPicture(const std::string&, long number, std::string_view) override { numbers.push_back(number); }
        void startProgram(const std::string&, const std::string&, std::string_view) override {}
    } actions;
    {
        TABFILTRY f;
        ASSERT_TRUE(f.open(0, 1, 0));
        f.clearRecord();
        std::string("POPLACH").copy(f.rec.Maska, 120);
        f.rec.Denik = 3;
        std::string("obr.bmp").copy(f.rec.Obrazek, 20);
        ASSERT_TRUE(f.save(1));
    }
    auto add = [](const std::vector<std::string>& texts, long day) {
        TABHISTOR w;
        ASSERT_TRUE(w.open(0, 1, 0));
        int next = w.recordCount() > 0 && w.last() ? w.rec.Cislo + 1 : 1;
        for (const auto& t : texts) {
            w.clearRecord();
            w.rec.Cislo = next++;
            w.rec.Datum = day;
            t.copy(w.rec.Retezec, 200);
            ASSERT_TRUE(w.save(1));
        }
    };
    const long day = text::dayFromParts(1, 3, 2026);
    add({"a1", "a2"}, day);
    add({"b3"}, day + 1);
    app.runMode = RunMode::Viewing;
    app.initialize();
    StationLogs logs(&actions);
    ASSERT_TRUE(logs.ensureLogs());
    Operation op(app, timers);
    op.setLogs(&logs);
    ASSERT_TRUE(op.start());
    op.onTimer(kTimerRefresh);
    ASSERT_EQ(logs.lastProcessed(), 3);
    long otherPointer = 0;
    ASSERT_TRUE(filters::deleteFullLogRecords(false, day, day, otherPointer).ok);
    add({"POPLACH 1", "POPLACH 2"}, day + 1);
    op.onTimer(kTimerRefresh);
    EXPECT_EQ(actions.numbers, (std::vector<long>{2, 3}));
    op.onTimer(kTimerRefresh);
    EXPECT_EQ(actions.numbers, (std::vector<long>{2, 3}));
}

TEST_F(OperationTest, StationCheckAndStopKeepTheRegistry) {
    struct Observer : OperationObserver {
        int ends = 0;
        void endRequested() override { ++ends; }
    } observer;
    app.initialize();
    Operation op(app, timers);
    op.setObserver(&observer);
    ASSERT_TRUE(op.start());
    op.stationCheck();  // nobody logged in: nothing to check
    EXPECT_EQ(observer.ends, 0);

    app.loggedIn = true;
    TABLOGIN& reg = *op.registryTable();
    reg.clearRecord();
    setText(reg.rec.P1, "novak");
    setText(reg.rec.P2, app.computerName);
    reg.rec.flag1 = true;
    ASSERT_TRUE(reg.save(1));
    op.stationCheck();
    EXPECT_EQ(observer.ends, 0);

    // The administrator disconnects the station from another machine.
    {
        TABLOGIN other;
        ASSERT_TRUE(other.open(0, 1, 0));
        ASSERT_TRUE(other.findStation(app.computerName.c_str()));
        ASSERT_TRUE(other.deleteCurrent());
    }
    op.stationCheck();
    EXPECT_EQ(observer.ends, 1);
    EXPECT_EQ(messages.shown.back(), "Informace|Stanice odpojena správcem systému"_cz);
    EXPECT_FALSE(timers.isActive(kTimerStationCheck));

    // Stopping removes this station's record when an operator is logged in.
    ASSERT_TRUE(reg.save(1));
    op.stop();
    TABLOGIN check;
    ASSERT_TRUE(check.open(0, 0, 0));
    EXPECT_FALSE(check.findStation(app.computerName.c_str()));
    EXPECT_FALSE(app.running);
    EXPECT_TRUE(timers.active.empty());
}

TEST(RunMode, FirstLetterDecides) {
    test::TempDir dir;
    setSettingsPath(dir.file("VORAX.INI"));
    struct {
        const char* value;
        RunMode mode;
    } cases[] = {{"PROHLIZEC", RunMode::Viewing},
                 {"prohlizec", RunMode::Viewing},
                 {"SBERAC", RunMode::Collection},
                 {"", RunMode::Collection},
                 {"x", RunMode::Collection}};
    EXPECT_EQ(APLIKACE::readRunMode(), RunMode::Collection);  // no file
    for (auto c : cases) {
        ASSERT_TRUE(settings().writeString("SYSTEM", "Rezim", c.value));
        EXPECT_EQ(APLIKACE::readRunMode(), c.mode) << c.value;
    }
    setSettingsFile("VORAX.INI");
    EXPECT_STREQ(APLIKACE::runModeName(RunMode::Viewing), "PROHLÍŽEČ"_cz);
    EXPECT_LE(APLIKACE::readComputerName().size(), 15u);
}

// A full operating log with damaged pages is no empty log: collection does not start and the cause,
// SQLite's code and message, is there to be shown.
TEST_F(OperationTest, ADamagedLogIsNotTakenForAnEmptyOne) {
    {
        TABHISTOR h;
        ASSERT_TRUE(h.open(0, 1, 0));
        ASSERT_TRUE(h.beginTransaction());
        for (int i = 1; i <= 3000; ++i) {
            h.clearRecord();
            h.rec.Cislo = i;
            setText(h.rec.Retezec, "UDALOST " + std::to_string(i));
            ASSERT_TRUE(h.save(1));
        }
        ASSERT_TRUE(h.commitTransaction());
    }
    const std::string path = shared + "/HISTOR.DB";
    const auto size = std::filesystem::file_size(path);
    {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        for (std::uintmax_t page = 2; page * 4096 < size; ++page) {
            f.seekp(static_cast<std::streamoff>(page * 4096));
            f.write("\xff\xff\xff\xff\xff\xff\xff\xff", 8);
        }
    }
    app.initialize();
    Operation op(app, timers);
    EXPECT_FALSE(op.start());
    EXPECT_FALSE(app.running);
    EXPECT_NE(op.startFailure().find("SQLite 11"), std::string::npos) << op.startFailure();
}

// The log's file is deleted while the station collects: the next store fails and says why, the
// events wait, and once the table is there again they are stored in it.
TEST_F(OperationTest, EventsWaitWhileTheLogFileIsGoneAndGoIntoTheNewOne) {
    app.initialize();
    reader->open("COM1", 9600, 8, 0, 0, 0, 0, false, false);
    Operation op(app, timers);
    ASSERT_TRUE(op.start());
    reader->feed("A1\n");
    op.intake(true);
    ASSERT_EQ(historTexts().size(), 1u);
    std::filesystem::remove(shared + "/HISTOR.DB");
    reader->feed("B1\nB2\n");
    op.intake(true);
    EXPECT_EQ(op.waitingEvents(), 2u);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_NE(messages.shown[0].find("HISTOR.DB"), std::string::npos) << messages.shown[0];
    op.intake(true);  // still gone: the events keep waiting, no second message
    EXPECT_EQ(op.waitingEvents(), 2u);
    EXPECT_EQ(messages.shown.size(), 1u);
    ASSERT_TRUE(service::initializeTables({service::InitTable::Histor}, nullptr));
    op.intake(true);
    EXPECT_EQ(op.waitingEvents(), 0u);
    TABHISTOR h;
    ASSERT_TRUE(h.open(0, 0, 0));
    std::vector<std::string> texts;
    for (bool ok = h.first(); ok && !h.eof(); ok = h.next()) texts.push_back(h.rec.Retezec);
    EXPECT_EQ(texts, (std::vector<std::string>{"B1", "B2"}));
}

namespace {

// An engine whose tables fail their commits as a connection that drops at COMMIT does: the server
// has either taken the transaction before the connection went (`afterCommit`) or not; the program
// is told only that the connection is gone.
struct CommitCut {
    int remaining = 0;  // commits still to cut
    bool afterCommit = false;
};

class CutTable : public db::EngineTable {
  public:
    CutTable(std::unique_ptr<db::EngineTable> t, CommitCut& cut) : t_(std::move(t)), cut_(cut) {}
    bool exists() override { return t_->exists(); }
    bool create(const db::TableSchema& s, bool onlyIfMissing) override { return t_->create(s, onlyIfMissing); }
    bool drop() override { return t_->drop(); }
    bool addIndex(const db::IndexDef& i) override { return t_->addIndex(i); }
    bool emptyAll() override { return t_->emptyAll(); }
    bool copyTo(const std::string& d, const std::string& n) override { return t_->copyTo(d, n); }
    bool checkIntegrity(std::vector<std::string>& p) override { return t_->checkIntegrity(p); }
    bool backupTo(const std::string& d, const std::string& n, std::string& e) override { return t_->backupTo(d, n, e); }
    bool open(bool exclusive, bool readOnly) override { return t_->open(exclusive, readOnly); }
    void close() override { t_->close(); }
    bool isOpen() const override { return t_->isOpen(); }
    const db::TableSchema& schema() const override { return t_->schema(); }
    const std::string& filePath() const override { return t_->filePath(); }
    const db::DbError& lastError() const override { return cut_error_ ? error_ : t_->lastError(); }
    bool selectIndex(const std::string& n) override { return ok(t_->selectIndex(n)); }
    bool first() override { return ok(t_->first()); }
    bool last() override { return ok(t_->last()); }
    bool next() override { return ok(t_->next()); }
    bool prior() override { return ok(t_->prior()); }
    bool moveBy(long n) override { return ok(t_->moveBy(n)); }
    bool seek(long n) override { return ok(t_->seek(n)); }
    bool bof() const override { return t_->bof(); }
    bool eof() const override { return t_->eof(); }
    bool hasCurrent() const override { return t_->hasCurrent(); }
    long recordCount() override { return t_->recordCount(); }
    long sequenceNumber() override { return t_->sequenceNumber(); }
    bool refresh() override { return ok(t_->refresh()); }
    bool gotoKey(const std::vector<std::pair<std::string, db::Value>>& k) override { return ok(t_->gotoKey(k)); }
    std::unique_ptr<db::RowScan> scan(const std::vector<std::string>& f) override { return t_->scan(f); }
    const db::Record& current() const override { return t_->current(); }
    bool append(const db::Record& r) override { return ok(t_->append(r)); }
    bool update(const db::Record& r) override { return ok(t_->update(r)); }
    bool deleteCurrent() override { return ok(t_->deleteCurrent()); }
    bool flush() override { return ok(t_->flush()); }
    bool beginTransaction() override { return ok(t_->beginTransaction()); }
    bool commit() override {
        if (cut_.remaining == 0) return ok(t_->commit());
        --cut_.remaining;
        if (cut_.afterCommit) {
            if (!t_->commit()) return false;
        } else {
            t_->rollback();
        }
        cut_error_ = true;
        error_ = {db::kErrCantOpen, "server closed the connection unexpectedly", "PostgreSQL"};
        return false;
    }
    void rollback() override { t_->rollback(); }
    bool setWriteWait(int ms) override { return t_->setWriteWait(ms); }

  private:
    bool ok(bool r) {
        cut_error_ = false;
        return r;
    }
    std::unique_ptr<db::EngineTable> t_;
    CommitCut& cut_;
    bool cut_error_ = false;
    db::DbError error_;
};

class CutEngine : public db::Engine {
  public:
    explicit CutEngine(CommitCut& cut) : cut_(cut) {}
    std::unique_ptr<db::EngineTable> table(const std::string& d, const std::string& n) override {
        return std::make_unique<CutTable>(real_.table(d, n), cut_);
    }

  private:
    db::RoutingEngine real_;
    CommitCut& cut_;
};

}  // namespace

// The connection drops at the COMMIT of a batch: whether the transaction went through is learnt from
// the table before the batch is stored again, so it is stored once, whichever way the commit went,
// and the events behind it follow in order. A kill while it is still unknown is settled at the start.
TEST_F(OperationTest, ABatchWhoseCommitWasCutOffIsLookedUpBeforeItIsStoredAgain) {
    app.initialize();
    CommitCut cut;
    db::setEngine(std::make_unique<CutEngine>(cut));
    struct Restore {
        ~Restore() { db::setEngine(std::make_unique<db::RoutingEngine>()); }
    } restore;
    struct Case {
        const char* name;
        bool afterCommit;
        bool killedBeforeRetry;
    };
    const Case cases[] = {{"taken by the server", true, false},
                          {"lost with the connection", false, false},
                          {"taken, then the process killed", true, true},
                          {"lost, then the process killed", false, true}};
    int n = 0;
    std::vector<std::string> want;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.shown.clear();
        {
            Operation op(app, timers);
            ASSERT_TRUE(op.start());
            reader->open("COM1", 9600, 8, 0, 0, 0, 0, false, false);
            for (int i = 0; i < 3; ++i) reader->feed("C" + std::to_string(n + i) + "\n");
            cut.remaining = 1;
            cut.afterCommit = c.afterCommit;
            EXPECT_EQ(op.intake(true), 0);
            EXPECT_TRUE(op.storeFailing());
            ASSERT_FALSE(messages.shown.empty());
            EXPECT_NE(messages.shown[0].find("server closed the connection"), std::string::npos) << messages.shown[0];
            EXPECT_EQ(op.waitingEvents(), 3u);
            for (int i = 0; i < 3; ++i) want.push_back("C" + std::to_string(n + i));
            n += 3;
            if (!c.killedBeforeRetry) {
                reader->feed("C" + std::to_string(n) + "\n");
                want.push_back("C" + std::to_string(n));
                ++n;
                EXPECT_EQ(op.intake(true), 4);
                EXPECT_FALSE(op.storeFailing());
                EXPECT_EQ(op.waitingEvents(), 0u);
                EXPECT_EQ(op.nextRecordNumber(), n + 1);
            }
        }  // a kill leaves the batch in flight in the queue's files
        if (c.killedBeforeRetry) {
            Operation again(app, timers);
            ASSERT_TRUE(again.start());
            EXPECT_EQ(again.waitingEvents(), c.afterCommit ? 0u : 3u);
            reader->open("COM1", 9600, 8, 0, 0, 0, 0, false, false);
            (void)again.intake(true);
            EXPECT_EQ(again.waitingEvents(), 0u);
            again.stop();
        }
        EXPECT_EQ(historTexts(), want);
    }
}
