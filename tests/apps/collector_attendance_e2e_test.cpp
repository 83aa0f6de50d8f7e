// End to end with online attendance export: the simulator prints a PC 4020 print-out on a
// pseudo-terminal, the headless collector stores the events and exports the card events, and the
// export files and the presence fields of the codes table are read back.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "db/tables.h"
#include "panelsim.h"
#include "service/initialization.h"
#include "settings/inisoubor.h"
#include "testutil.h"
#include "text/cz.h"
#include "text/dates.h"
#include "text/strutil.h"

// environ passes the test's own environment on to the collector process.
extern char** environ;

using namespace vrx;

namespace {

// A PC 4020 print line: label, date MM/DD/YY at 15, time at 24, module at 39, "Dvere" at 42, door
// at 48, direction at 50, card code at 65, the access text at 82.
std::string pc4020Access(const text::DateParts& d, const char* time, const char* module, char door, const char* word,
                         const char* code) {
    // Worked layout: the 15-character label puts the date at 15. The 8-character date and a space
    // put the time at 24. Padding to 39 places the module, " Dvere " puts the door at 48 and the
    // word at 50. The code is padded in at 65 and the access text at 82. resize also cuts a longer
    // part back to the column.
    std::string s = "Pristup povolen" + text::format("%02d/%02d/%02d", d.month, d.day, d.year % 100) + " " + time;
    s.resize(39, ' ');
    s += std::string(module) + " Dvere " + door + " " + word;
    s.resize(65, ' ');
    s += code;
    s.resize(82, ' ');
    return s + "PRISTUP POVOLEN";
}

// Each test gets its own temporary directory tree and settings file. The collector is pointed at
// that same directory when it is spawned.
class CollectorAttendance : public ::testing::Test {
  protected:
    void SetUp() override {
        shared = dir.path() + "/spol";
        exportDir = dir.path() + "/export";
        for (const auto& d : {shared, dir.path() + "/priv", dir.path() + "/media", exportDir})
            std::filesystem::create_directories(d);
        setSettingsPath(dir.file("VORAX.INI"));
        const INISOUBOR& ini = settings();
        ASSERT_TRUE(ini.writeString("ADRESARE", "SpolTabulky", shared));
        ASSERT_TRUE(ini.writeString("ADRESARE", "PrivTabulky", dir.path() + "/priv"));
        ASSERT_TRUE(ini.writeString("ADRESARE", "Multimedia", dir.path() + "/media"));
        ASSERT_TRUE(ini.writeString("ADRESARE", "Export", exportDir));
        ASSERT_TRUE(ini.writeNumber("USTREDNA", "Ustredna", 24));  // PC 4020 V3.0
        ASSERT_TRUE(ini.writeNumber("EXPORT", "Online", 1));
        ASSERT_TRUE(ini.writeString("EXPORT", "Format", "RESORT"));
        ASSERT_TRUE(ini.writeNumber("EXPORT", "Kod", 1250));
        // The tables the collector and exporter open are created before each test adds its
        // records.
        service::initializeTables({service::InitTable::Kody, service::InitTable::Filtry, service::InitTable::Hesla,
                                   service::InitTable::Ctecky, service::InitTable::Histor, service::InitTable::Audit},
                                  nullptr);
    }
    // Restores the default settings file name, so later tests do not go on using the temporary
    // one.
    void TearDown() override { setSettingsFile("VORAX.INI"); }

    pid_t spawnCollector(const std::string& errFile) {
        std::string exe = VRX_COLLECTOR;
        std::vector<std::string> args = {exe, "--directory", dir.path()};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard error goes to errFile, truncated on each spawn, so the messages of
        // one run can be searched afterwards.
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // Returns -1 when the spawn fails, which the callers' ASSERT_GT catches.
        return rc == 0 ? pid : -1;
    }
    // A file that does not exist yet reads as an empty string; the polling loops treat that as no
    // progress.
    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // Code 12 (Jan Novák, "0012") and the readers 11 (arrival) and 12 (departure).
    void addPersonAndReaders();
    // The collector on a pseudo-terminal on which the lines are printed; `whileRunning` runs once
    // every line is stored, before the collector is told to end.
    void runCollector(long day, const std::vector<std::string>& lines, const std::function<void()>& whileRunning);

    test::TempDir dir;
    std::string shared, exportDir;
};

TEST_F(CollectorAttendance, CardEventsExportedAndPresenceKept) {
    addPersonAndReaders();
    // The exporter reads the lines as stored, after the decoder inserted the card users' names.
    ASSERT_TRUE(settings().writeNumber("SYSTEM", "VkladaniJmen", 1));
    // Two days back, so the events lie in the past and come after the stored date of day - 1 that
    // runCollector writes.
    const long day = text::today() - 2;
    const text::DateParts d = text::dayToParts(day);
    // Five printed lines become five history records. Only the first arrival and the departure of
    // card user 12 reach the export; the repeat, the alarm and unknown code 99 do not.
    const std::vector<std::string> lines = {
        pc4020Access(d, "07:58am", "01", '1', "PRICHOD", "00012"),
        pc4020Access(d, "07:58am", "01", '1', "PRICHOD", "00012"),  // printed twice: one record
        "Alarm          " + text::format("%02d/%02d/%02d", d.month, d.day, d.year % 100) + " 08:15am Zona 005",
        pc4020Access(d, "04:30pm", "01", '2', "ODCHOD ", "00012"),
        pc4020Access(d, "04:31pm", "01", '1', "PRICHOD", "00099"),  // not a card user
    };
    runCollector(day, lines, [] {});
    // The export file is named after the events' day as YYYYMMDD.DAT, while the records carry the
    // date as DD.MM.YYYY.
    const std::string file = exportDir + "/" + text::format("%04d%02d%02d.DAT", d.year, d.month, d.day);
    const std::string date = text::format("%02d.%02d.%4d", d.day, d.month, d.year);
    // Each export record ends in CRLF. The reader number is written with three digits: 011 for the
    // arrival reader and 012 for the departure reader.
    EXPECT_EQ(read(file), date + ", 07:58, 011, Jan Novák, Príchod, \r\n"_cz + date +
                              ", 16:30, 012, Jan Novák, Odchod, Odchod\r\n"_cz);
    {
        TABHISTOR h;
        ASSERT_TRUE(h.open(0, 0, 0));
        ASSERT_TRUE(h.first());
        // With name insertion on, the stored history text holds the card code followed by the
        // person's name.
        EXPECT_NE(std::string(h.rec.Retezec).find("00012 Jan Novák"_cz), std::string::npos) << h.rec.Retezec;
    }
    TABKODY k;
    ASSERT_TRUE(k.open(0, 0, 0));
    ASSERT_TRUE(k.findCode(12));
    // The departure, as the last event seen, leaves code 12 absent, with the departure reader's
    // description and the event's day and time.
    EXPECT_FALSE(k.rec.Pritomen);
    EXPECT_STREQ(k.rec.Ctecka, "Vychod");
    EXPECT_EQ(k.rec.DatumUdalosti, day);
    // Worked number: (16 × 3600 + 30 × 60) × 1000 = 59,400,000 milliseconds after midnight.
    EXPECT_EQ(k.rec.CasUdalosti, (16 * 3600 + 30 * 60) * 1000);  // the panel's 04:30pm
}

TEST_F(CollectorAttendance, RecordsWaitWhileTheExportDirectoryIsGone) {
    addPersonAndReaders();
    // With the export directory gone, the first write fails. The records must wait and be written
    // once the directory returns.
    std::filesystem::remove_all(exportDir);
    const long day = text::today() - 2;
    const text::DateParts d = text::dayToParts(day);
    const std::vector<std::string> lines = {
        pc4020Access(d, "07:58am", "01", '1', "PRICHOD", "00012"),
        pc4020Access(d, "04:30pm", "01", '2', "ODCHOD ", "00012"),
    };
    const std::string file = exportDir + "/" + text::format("%04d%02d%02d.DAT", d.year, d.month, d.day);
    // Once both events are stored and the outage reported, the directory comes back.
    runCollector(day, lines, [&] {
        // Up to 200 tries of 50 ms, about ten seconds, for the collector to report the outage in
        // its error output.
        for (int i = 0;
             i < 200 && read(dir.file("collector.err")).find("Nelze otevrít soubor pro export") == std::string::npos;
             ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Recreating the directory is what lets the waiting records be written.
        std::filesystem::create_directories(exportDir);
        auto records = [&] {
            const std::string f = read(file);
            return std::count(f.begin(), f.end(), '\n');
        };
        // Then up to ten more seconds for both waiting records to appear, counted by their line
        // ends.
        for (int i = 0; i < 200 && records() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    });
    const std::string date = text::format("%02d.%02d.%4d", d.day, d.month, d.year);
    EXPECT_EQ(read(file), date + ", 07:58, 011, Jan Novák, Príchod, \r\n"_cz + date +
                              ", 16:30, 012, Jan Novák, Odchod, Odchod\r\n"_cz);
    const std::string err = read(dir.file("collector.err"));
    auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = err.find(what); at != std::string::npos; at = err.find(what, at + 1)) ++n;
        return n;
    };
    // Each message must appear exactly once: the outage is reported once rather than on every
    // retry, and the recovery once when the waiting records are written.
    EXPECT_EQ(count("Nelze otevrít soubor pro export"), 1u) << err;
    EXPECT_EQ(count("Soubor pro export je opět dostupný; zapsáno "), 1u) << err;
}

void CollectorAttendance::addPersonAndReaders() {
    {
        TABKODY k;
        // Code 12 is saved with its personal number; this record is the one whose presence fields
        // the collector updates.
        ASSERT_TRUE(k.open(0, 1, 0));
        k.clearRecord();
        k.rec.Kod = 12;
        setText(k.rec.Jmeno, "Jan");
        setText(k.rec.Prijmeni, "Novák"_cz);
        setText(k.rec.UniCislo, "0012");
        ASSERT_TRUE(k.save(1));
        TABCTECKY c;
        ASSERT_TRUE(c.open(0, 1, 0));
        struct {
            int cislo;
            const char* popis;
            int ucel;
        } readers[] = {{11, "Vchod", 1}, {12, "Vychod", 2}};
        for (const auto& r : readers) {
            c.clearRecord();
            c.rec.Cislo = r.cislo;
            setText(c.rec.Popis, r.popis);
            // Both readers are marked for attendance, so their card events are exported.
            c.rec.Dochazka = true;
            c.rec.Ucel = r.ucel;
            ASSERT_TRUE(c.save(1));
        }
    }
}

void CollectorAttendance::runCollector(long day, const std::vector<std::string>& lines,
                                       const std::function<void()>& whileRunning) {
    panelsim::PseudoTerminal pty;
    ASSERT_TRUE(pty.open());
    const INISOUBOR& ini = settings();
    // The collector reads the panel from the pseudo-terminal's slave side while the simulator
    // writes to the master.
    ASSERT_TRUE(ini.writeString("PORT", "Jmeno", pty.slavePath()));
    ASSERT_TRUE(ini.writeNumber("PORT", "Rychlost", 9600));
    ASSERT_TRUE(ini.writeNumber("PORT", "DataBity", 8));
    ASSERT_TRUE(ini.writeReal("PORT", "StopBity", 1.0));
    ASSERT_TRUE(ini.writeString("PORT", "Parita", "zadna"));
    ASSERT_TRUE(ini.writeNumber("PORT", "Online", 1));
    // The stored date starts one day before the events, so the dates in the print-out move it
    // forward.
    ASSERT_TRUE(ini.writeDate("SYSTEM", "Datum", day - 1));

    // stop lets the printing thread end once the collector is gone.
    std::atomic<bool> stop{false};
    std::thread panel([&] {
        panelsim::PrintOptions opt;
        panelsim::printLines(pty.master(), lines, opt, &stop, &pty);
    });
    pid_t pid = spawnCollector(dir.file("collector.err"));
    ASSERT_GT(pid, 0);
    auto historyCount = [] {
        TABHISTOR h;
        return h.open(0, 0, 0) ? h.recordCount() : -1;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Polls the history table every 50 ms until one record per line is stored or 60 seconds pass.
    // A timeout falls through, and the final count check reports it.
    while (historyCount() < static_cast<long>(lines.size()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // whileRunning acts while the collector is still alive, so it can wait for output or change
    // the file system under it.
    whileRunning();
    // SIGTERM asks the collector for a regular end: it must exit with status 0, and its error
    // output is shown on failure.
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read(dir.file("collector.err"));
    // The simulator is stopped only after the collector has ended, so the terminal stays served
    // for the whole run.
    stop = true;
    panel.join();

    EXPECT_EQ(historyCount(), static_cast<long>(lines.size()));
}

TEST_F(CollectorAttendance, ExporterThatCannotBeBuiltAbortsTheStart) {
    // Without the readers table the attendance exporter cannot be built, and the collector must
    // refuse to start.
    std::filesystem::remove(shared + "/CTECKY.DB");
    panelsim::PseudoTerminal pty;
    ASSERT_TRUE(pty.open());
    const INISOUBOR& ini = settings();
    ASSERT_TRUE(ini.writeString("PORT", "Jmeno", pty.slavePath()));
    ASSERT_TRUE(ini.writeNumber("PORT", "Rychlost", 9600));
    ASSERT_TRUE(ini.writeNumber("PORT", "DataBity", 8));
    ASSERT_TRUE(ini.writeReal("PORT", "StopBity", 1.0));
    ASSERT_TRUE(ini.writeString("PORT", "Parita", "zadna"));
    ASSERT_TRUE(ini.writeNumber("PORT", "Online", 1));
    pid_t pid = spawnCollector(dir.file("collector.err"));
    ASSERT_GT(pid, 0);
    int status = 0;
    // No signal is sent here: the collector is expected to end on its own, with a non-zero status.
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << status;
    const std::string err = read(dir.file("collector.err"));
    EXPECT_NE(err.find("Nelze inicializovat export docházkových údajů."), std::string::npos) << err;
    // The error output must name both the failed export setup and the missing table.
    EXPECT_NE(err.find("CTECKY"), std::string::npos) << err;
}

}  // namespace
