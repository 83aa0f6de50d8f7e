// End to end through a real pseudo-terminal: the simulator plays a panel (directly or as the
// hardware buffer unit, with faults), the headless collector stores the events, and the full
// operating log is read back. The expected events come from the same bytes decoded in-process.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/devices/device_testutil.h"
#include "db/tables.h"
#include "devices/factory.h"
#include "panelsim.h"
#include "printing/onlntisk.h"
#include "service/initialization.h"
#include "settings/inisoubor.h"
#include "text/charset.h"
#include "testutil.h"
#include "text/dates.h"

extern char** environ;

using namespace vrx;

namespace {

// One stored or expected record: its event date and its text. Record numbers are checked
// separately in stored.
struct Event {
    long date;
    std::string text;
    bool operator==(const Event& o) const { return date == o.date && text == o.text; }
};

// One panel setup. panelIndex goes into the settings for the collector and panelType to
// createDevice for the expected events; buffer routes the lines through the simulated buffer unit
// with the given faults.
struct Case {
    const char* name;
    panelsim::Family family;
    int panelIndex;  // "Ustredna"
    int panelType;
    bool buffer;
    panelsim::FaultPlan faults;
};

// The case's name in the test's name.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class CollectorEndToEnd : public ::testing::TestWithParam<Case> {
  protected:
    void SetUp() override {
        shared = dir.path() + "/spol";
        priv = dir.path() + "/priv";
        std::filesystem::create_directories(shared);
        std::filesystem::create_directories(priv);
        std::filesystem::create_directories(dir.path() + "/media");
        setSettingsPath(dir.file("VORAX.INI"));
        const INISOUBOR& ini = settings();
        ASSERT_TRUE(ini.writeString("ADRESARE", "SpolTabulky", shared));
        ASSERT_TRUE(ini.writeString("ADRESARE", "PrivTabulky", priv));
        ASSERT_TRUE(ini.writeString("ADRESARE", "Multimedia", dir.path() + "/media"));
        service::initializeTables({service::InitTable::Kody, service::InitTable::Filtry, service::InitTable::Hesla,
                                   service::InitTable::Ctecky, service::InitTable::Histor, service::InitTable::Audit},
                                  nullptr);
    }
    void TearDown() override { setSettingsFile("VORAX.INI"); }

    // The events the decoder makes of these bytes, decoded here with a settings file of its own.
    std::vector<Event> expected(const Case& c, const std::string& bytes, long startDate) {
        // A separate settings file keeps the in-process decoder from reading or changing the
        // settings the collector will use, such as the stored date.
        std::string oracleIni = dir.file("ORACLE.INI");
        setSettingsPath(oracleIni);
        EXPECT_TRUE(settings().writeString("ADRESARE", "SpolTabulky", shared));
        test::ScriptedReader* reader = nullptr;
        DeviceSources sources;
        // The device's line reader is replaced by a scripted one. The raw pointer is kept only to
        // feed it, while the device owns the reader.
        sources.lineReader = [&](bool) {
            auto r = std::make_unique<test::ScriptedReader>();
            reader = r.get();
            return r;
        };
        // The decoder starts from the same start date the collector is given, so both see the same
        // date changes.
        auto device = createDevice(c.panelType, false, false, startDate, sources);
        reader->feed(bytes);
        std::vector<Event> out;
        long date;
        std::string text;
        // Decoding goes on while unread bytes or an unfinished line remain. The guard caps the
        // loop at 100000 calls.
        for (int guard = 0; guard < 100000 && (reader->remaining() > 0 || reader->hasPartialLine()); ++guard) {
            if (device->nextEvent(date, text)) out.push_back({date, text});
        }
        // The device is released before the settings path goes back, so anything it does on
        // destruction still uses ORACLE.INI.
        device.reset();
        setSettingsPath(dir.file("VORAX.INI"));
        return out;
    }

    std::vector<Event> stored() {
        TABHISTOR h;
        std::vector<Event> out;
        if (!h.open(0, 0, 0)) return out;
        int number = 1;
        // Records must be numbered 1, 2, 3 and so on in storage order, with no gap or repeat.
        for (bool ok = h.first(); ok && !h.eof(); ok = h.next(), ++number) {
            EXPECT_EQ(h.rec.Cislo, number);
            out.push_back({h.rec.Datum, h.rec.Retezec});
        }
        return out;
    }

    long storedCount() {
        TABHISTOR h;
        // Returns -1 while the table cannot be opened; the waiting loop treats that as not yet
        // done.
        return h.open(0, 0, 0) ? h.recordCount() : -1;
    }

    test::TempDir dir;
    std::string shared, priv;
};

pid_t spawnCollector(const std::string& directory) {
    std::string exe = VRX_COLLECTOR;
    std::vector<std::string> args = {exe, "--directory", directory};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // Unlike the attendance test, the collector keeps the test's own standard error here.
    if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

}  // namespace

TEST_P(CollectorEndToEnd, EveryLineStoredOnceInOrderWithItsDate) {
    const Case& c = GetParam();
    // Three days back, with the stored date one day earlier, so every date line in the sample
    // moves the date forward.
    const long first = text::today() - 3;
    text::DateParts p = text::dayToParts(first);
    std::vector<std::string> lines = panelsim::sampleLines(c.family, p.day, p.month, p.year);
    ASSERT_FALSE(lines.empty());
    std::string bytes;
    // The expected events are decoded from the same lines, as CRLF-terminated bytes.
    for (const auto& l : lines) bytes += l + "\r\n";
    const long startDate = first - 1;
    std::vector<Event> want = expected(c, bytes, startDate);
    ASSERT_FALSE(want.empty());

    panelsim::PseudoTerminal pty;
    ASSERT_TRUE(pty.open());
    const INISOUBOR& ini = settings();
    ASSERT_TRUE(ini.writeString("PORT", "Jmeno", pty.slavePath()));
    ASSERT_TRUE(ini.writeNumber("PORT", "Rychlost", 9600));
    ASSERT_TRUE(ini.writeNumber("PORT", "DataBity", 8));
    ASSERT_TRUE(ini.writeReal("PORT", "StopBity", 1.0));
    ASSERT_TRUE(ini.writeString("PORT", "Parita", "zadna"));
    ASSERT_TRUE(ini.writeNumber("PORT", "Online", 1));
    ASSERT_TRUE(ini.writeNumber("PORT", "Buffer", c.buffer ? 1 : 0));
    ASSERT_TRUE(ini.writeNumber("PORT", "BufferTimeout", 300));
    ASSERT_TRUE(ini.writeNumber("USTREDNA", "Ustredna", c.panelIndex));
    ASSERT_TRUE(ini.writeDate("SYSTEM", "Datum", startDate));
    // A filter of the full operating log starts a program for each intrusion line, with the line as
    // an argument: the collector runs the filters' program actions.
    const std::string hits = dir.path() + "/hits";
    std::filesystem::create_directories(hits);
    {
        TABFILTRY f;
        ASSERT_TRUE(f.open(0, 1, 0));
        f.clearRecord();
        setText(f.rec.Maska, "NARUSENI");
        f.rec.Priorita = 5;
        f.rec.Denik = 3;
        setText(f.rec.Program, "/usr/bin/touch");
        // The check near the end looks for a file named after each intrusion's text, so $$$ is
        // expected to become the event line.
        setText(f.rec.PrgParams, hits + "/$$$");
        ASSERT_TRUE(f.save(1));
    }
    // Online printing into a file: every stored record printed once, in order, in code page 852.
    const std::string printed = dir.file("online.txt");
    ASSERT_TRUE(ini.writeString("TISK", "RezimTisku", "ONLINE"));
    ASSERT_TRUE(ini.writeString("TISK", "CiloveZarizeni", "DISK"));
    ASSERT_TRUE(ini.writeString("ADRESARE", "Tisk", printed));

    size_t intrusions = 0;
    // Counts the expected intrusion lines; each should leave exactly one file in hits.
    for (const auto& e : want) intrusions += e.text.find("NARUSENI") != std::string::npos;
    if (c.family == panelsim::Family::Galaxy) {
        // Galaxy samples must contain intrusions, so the program check below has something to
        // verify.
        ASSERT_GT(intrusions, 0u);
    }

    std::atomic<bool> stop{false};
    std::unique_ptr<panelsim::BufferUnit> unit;
    std::thread panel;
    // With a buffer, the unit serves the lines and applies the case's faults; otherwise the lines
    // are printed straight onto the terminal.
    if (c.buffer) {
        unit = std::make_unique<panelsim::BufferUnit>(lines, "\r\n", c.faults);
        panel = std::thread([&] { panelsim::serveBuffer(pty.master(), *unit, stop); });
    } else {
        panel = std::thread([&] {
            panelsim::PrintOptions opt;
            opt.linesPerSecond = 0;
            panelsim::printLines(pty.master(), lines, opt, &stop, &pty);
        });
    }

    pid_t pid = spawnCollector(dir.path());
    ASSERT_GT(pid, 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Waits for as many stored records as expected, at most 60 seconds, and stops early if the
    // collector exits.
    while (storedCount() < static_cast<long>(want.size()) && std::chrono::steady_clock::now() < deadline) {
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            ADD_FAILURE() << "collector ended early, status " << status;
            // Setting pid to -1 skips the signal and the wait for a process that has already been
            // reaped.
            pid = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (pid > 0) {
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    stop = true;
    panel.join();

    std::vector<Event> got = stored();
    // The counts must match, then each record's text and date are compared with the in-process
    // decode, record by record.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].text, want[i].text) << "record " << i + 1;
        EXPECT_EQ(got[i].date, want[i].date) << "record " << i + 1 << " " << want[i].text;
    }
    {
        std::ifstream f(printed, std::ios::binary);
        std::stringstream all;
        all << f.rdbuf();
        std::vector<std::string> rows;
        std::string rest = all.str(), line;
        // Splits the printed file at CRLF. Text after the last CRLF stays in rest, which must then
        // be empty.
        for (size_t at; (at = rest.find("\r\n")) != std::string::npos; rest.erase(0, at + 2)) {
            line = rest.substr(0, at);
            if (line.empty() || line[0] == '\x0C' || line == std::string(83, '-')) continue;  // page headers
            rows.push_back(line);
        }
        EXPECT_TRUE(rest.empty());
        ASSERT_EQ(rows.size(), got.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(rows[i],
                      text::cp1250ToCp852(printing::queueLine(static_cast<long>(i) + 1, got[i].date, got[i].text)));
    }
    // Programs are not waited for: their traces may come a moment after the records.
    auto countHits = [&] {
        size_t n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(hits)) ++n;
        return n;
    };
    // Up to 100 tries of 50 ms for program traces that arrive late.
    for (int i = 0; i < 100 && countHits() < intrusions; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(countHits(), intrusions);
    for (const auto& e : want) {
        if (e.text.find("NARUSENI") != std::string::npos) {
            // Each intrusion's file is named after its full event text.
            EXPECT_TRUE(std::filesystem::exists(hits + "/" + e.text)) << e.text;
        }
    }
    // The print-out's date lines moved the event date forward from the stored start date.
    EXPECT_GT(got.back().date, startDate);
    // The stored date must end up equal to the last stored event's date.
    EXPECT_EQ(settings().readDate("SYSTEM", "Datum", 0), got.back().date);
    // With any fault enabled, the buffer unit's counters must show at least one fault actually
    // happened, so the case tests recovery and not a clean run.
    if (unit && c.faults.noiseEvery + c.faults.badChecksumEvery + c.faults.expireEvery + c.faults.silenceEvery) {
        const auto& s = unit->stats();
        EXPECT_GT(s.noise + s.badChecksums + s.expiries + s.silences, 0);
    }
}

// Each family runs directly and through the buffer unit. Only the Galaxy buffer case enables
// several kinds of fault at once.
INSTANTIATE_TEST_SUITE_P(
    Panels, CollectorEndToEnd,
    ::testing::Values(Case{"GalaxyDirect", panelsim::Family::Galaxy, 8, 1, false, {}},
                      Case{"Pc4020Direct", panelsim::Family::Pc4020, 24, 4, false, {}},
                      Case{"GalaxyBufferWithFaults", panelsim::Family::Galaxy, 8, 1, true, {3, 4, 5, 7}},
                      Case{"Pc4020Buffer", panelsim::Family::Pc4020, 24, 4, true, {0, 5, 0, 0}}));
