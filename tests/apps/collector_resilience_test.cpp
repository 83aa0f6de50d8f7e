// The headless collector as a service meets it: the panel's side of the line goes away and comes
// back, the device is missing or busy at start, settings that can never work, a kill and a
// restart, the end right after a line the decoder refuses, two stations on one log, and a long
// store outage across a restart. Every case runs through real pseudo-terminals.
#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "collector_station.h"
#include "core/devices/device_testutil.h"
#include "devices/factory.h"
#include "panelsim.h"
#include "serial/line_reader.h"
#include "text/dates.h"
#include "text/strutil.h"

using namespace vrx;

namespace {

constexpr int kUnspecified = 19;  // "MHU 109": lines stored as printed, blank ones refused
constexpr int kGalaxy = 8;
constexpr int kPc4020 = 24;

bool print(const panelsim::PseudoTerminal& pty, const std::string& bytes) {
    return panelsim::writeAll(pty.master(), bytes.data(), bytes.size(), nullptr);
}

std::vector<std::string> numbered(const char* prefix, int from, int to) {
    std::vector<std::string> out;
    for (int i = from; i <= to; ++i) out.push_back(text::format("%s%06d", prefix, i));
    return out;
}

std::string asBytes(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
}

class Resilience : public test::CollectorStation {};

}  // namespace

TEST_F(Resilience, AHungUpPortIsOpenedAgainByItsNameAndItsReturnReported) {
    options = {"--port-retry-ms", "200"};  // the test waits for the port, not for the clock
    auto first = std::make_unique<panelsim::PseudoTerminal>();
    ASSERT_TRUE(first->open());
    const std::string link = dir.path() + "/panel";
    ASSERT_EQ(::symlink(first->slavePath().c_str(), link.c_str()), 0);
    configurePort(link, kUnspecified);
    const pid_t pid = start();
    ASSERT_TRUE(waitFor([&] { return first->readerAttached(); }, 10000)) << journalText();
    ASSERT_TRUE(print(*first, "R1\r\nR2\r\n"));
    ASSERT_TRUE(waitFor([&] { return storedCount() == 2; }, 10000)) << journalText();

    first.reset();  // the adapter is unplugged: the far side is gone
    ASSERT_TRUE(waitFor([&] { return journalText().find("přerušeno") != std::string::npos; }, 10000)) << journalText();
    EXPECT_TRUE(alive(pid));
    // Another device appears behind the same name.
    panelsim::PseudoTerminal second;
    ASSERT_TRUE(second.open());
    ASSERT_EQ(::unlink(link.c_str()), 0);
    ASSERT_EQ(::symlink(second.slavePath().c_str(), link.c_str()), 0);
    ASSERT_TRUE(waitFor([&] { return second.readerAttached(); }, 10000)) << journalText();
    ASSERT_TRUE(print(second, "R3\r\nR4\r\n"));
    ASSERT_TRUE(waitFor([&] { return storedCount() == 4; }, 10000));
    EXPECT_EQ(stop(pid), 0);
    EXPECT_EQ(texts(), (std::vector<std::string>{"R1", "R2", "R3", "R4"}));
    const std::string j = journalText();
    EXPECT_EQ(count(j, "přerušeno"), 1u) << j;
    EXPECT_EQ(count(j, "je opět otevřen"), 1u) << j;
}

TEST_F(Resilience, AMissingThenBusyDeviceIsWaitedForWithMessages) {
    options = {"--port-retry-ms", "200"};  // the test waits for the port, not for the clock
    const std::string link = dir.path() + "/later";
    configurePort(link, kUnspecified);
    const pid_t pid = start();
    ASSERT_TRUE(waitFor([&] { return journalText().find("zařízení neexistuje") != std::string::npos; }, 10000))
        << journalText();
    panelsim::PseudoTerminal pty;
    ASSERT_TRUE(pty.open());
    DIRECT_LINE_READER holder;  // another program has the port
    ASSERT_TRUE(holder.open(pty.slavePath(), 9600, 8, 0, 0, 2048, 1024, false, false));
    ASSERT_EQ(::symlink(pty.slavePath().c_str(), link.c_str()), 0);
    ASSERT_TRUE(waitFor([&] { return journalText().find("používá jiný program") != std::string::npos; }, 10000))
        << journalText();
    EXPECT_TRUE(alive(pid));
    ASSERT_TRUE(holder.close());
    ASSERT_TRUE(waitFor([&] { return pty.readerAttached(); }, 10000)) << journalText();
    ASSERT_TRUE(print(pty, "M1\r\n"));
    ASSERT_TRUE(waitFor([&] { return storedCount() == 1; }, 10000));
    EXPECT_EQ(stop(pid), 0);
    EXPECT_EQ(count(journalText(), "je opět otevřen"), 1u) << journalText();
}

TEST_F(Resilience, SettingsThatCanNeverWorkEndTheCollectorNamingTheKey) {
    struct Case {
        const char* key;
        std::function<void(const INISOUBOR&)> spoil;
    } cases[] = {
        {"StopBity", [](const INISOUBOR& ini) { EXPECT_TRUE(ini.writeString("PORT", "StopBity", "1.2")); }},
        {"Online",
         [](const INISOUBOR& ini) {
             EXPECT_TRUE(ini.writeNumber("PORT", "Online", 0));
             EXPECT_TRUE(ini.writeNumber("PORT", "Buffer", 0));
         }},
        {"Rychlost", [](const INISOUBOR& ini) { EXPECT_TRUE(ini.writeNumber("PORT", "Rychlost", 12345)); }},
        {"Rychlost", [](const INISOUBOR& ini) { EXPECT_TRUE(ini.writeNumber("PORT", "Rychlost", 0)); }},
        {"Parita", [](const INISOUBOR& ini) { EXPECT_TRUE(ini.writeString("PORT", "Parita", "nahodna")); }},
        {"Jmeno", [](const INISOUBOR& ini) { EXPECT_TRUE(ini.writeString("PORT", "Jmeno", "COM0")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        configurePort("/dev/pts/999999", kUnspecified);
        c.spoil(settings());
        std::filesystem::remove(journal());
        const pid_t pid = start();
        const int status = waitEnd(pid, 10000);
        ASSERT_NE(status, -1) << "still running";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
        EXPECT_NE(journalText().find(std::string("klíč ") + c.key), std::string::npos) << journalText();
    }
}

TEST_F(Resilience, AfterAKillThePortOpensAgainAndWhatWasPrintedMeanwhileIsStored) {
    panelsim::PseudoTerminal pty;
    ASSERT_TRUE(pty.open());
    configurePort(pty.slavePath(), kUnspecified);
    pid_t pid = start();
    ASSERT_TRUE(waitFor([&] { return pty.readerAttached(); }, 10000)) << journalText();
    ASSERT_TRUE(print(pty, "K1\r\nK2\r\n"));
    ASSERT_TRUE(waitFor([&] { return storedCount() == 2; }, 10000)) << journalText();
    killHard(pid);
    ASSERT_FALSE(pty.readerAttached());
    ASSERT_TRUE(print(pty, "K3\r\nK4\r\nK5\r\n"));  // printed while no station listens
    const std::string second = dir.path() + "/second.log";
    pid = start({}, second);
    ASSERT_TRUE(waitFor([&] { return storedCount() == 5; }, 10000)) << journalText(second);
    EXPECT_EQ(stop(pid), 0);
    EXPECT_EQ(texts(), (std::vector<std::string>{"K1", "K2", "K3", "K4", "K5"}));
    EXPECT_EQ(journalText(second).find("Nelze otevřít"), std::string::npos) << journalText(second);
}

// Standard error read by nobody (the reader of a pipe went away): collection goes on.
TEST_F(Resilience, AClosedOutputDoesNotEndCollection) {
    panelsim::PseudoTerminal pty;
    ASSERT_TRUE(pty.open());
    configurePort(pty.slavePath(), kUnspecified);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    std::string exe = VRX_COLLECTOR;
    std::vector<std::string> args = {exe, "--directory", dir.path()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    running.push_back(pid);
    ASSERT_TRUE(waitFor([&] { return pty.readerAttached(); }, 10000));
    ASSERT_TRUE(print(pty, "P1\r\nP2\r\n"));
    ASSERT_TRUE(waitFor([&] { return storedCount() == 2; }, 10000));
    EXPECT_TRUE(alive(pid));
    EXPECT_EQ(stop(pid), 0);
}

// The end comes right after a line the decoder refuses: what waits behind it is still stored.
// The collector is held stopped while the panel prints, so that only the end reads the lines.
TEST_F(Resilience, TheEndStoresEverythingBehindARefusedLine) {
    const long day = text::today() - 2;
    const text::DateParts d = text::dayToParts(day);
    struct Case {
        const char* name;
        int panelIndex, panelType;
        std::string bytes;
        std::string partial;  // a line received in part at the end: it waits for the next start
    };
    const auto galaxy = panelsim::sampleLines(panelsim::Family::Galaxy, d.day, d.month, d.year);
    auto pc = panelsim::sampleLines(panelsim::Family::Pc4020, d.day, d.month, d.year);
    // The continued line (ending in "-") first: its decoder refuses it until the next one comes.
    std::rotate(pc.begin(), pc.begin() + 4, pc.end());
    const Case cases[] = {
        {"unspecified", kUnspecified, 0, "\r\n   \r\nU1\r\n\r\nU2\r\n", "U3 BEZ KONCE"},
        {"pc4020", kPc4020, 4, asBytes(pc), ""},
        {"galaxy", kGalaxy, 1, asBytes(galaxy), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(shared + "/HISTOR.DB" + suffix);
        service::initializeTables({service::InitTable::Histor}, nullptr);
        // The events the decoder makes of the same bytes, decoded here.
        EXPECT_TRUE(settings().writeDate("SYSTEM", "Datum", day - 1));
        std::vector<std::string> want;
        {
            test::ScriptedReader* reader = nullptr;
            DeviceSources sources;
            sources.lineReader = [&](bool) {
                auto r = std::make_unique<test::ScriptedReader>();
                reader = r.get();
                return r;
            };
            auto device = createDevice(c.panelType, false, false, day - 1, sources);
            ASSERT_TRUE(device);
            reader->feed(c.bytes);
            long date;
            std::string text;
            while (reader->remaining() > 0) {
                if (device->nextEvent(date, text)) want.push_back(text);
            }
        }
        EXPECT_TRUE(settings().writeDate("SYSTEM", "Datum", day - 1));
        panelsim::PseudoTerminal pty;
        ASSERT_TRUE(pty.open());
        configurePort(pty.slavePath(), c.panelIndex);
        std::filesystem::remove(journal());
        const pid_t pid = start();
        // Held once it runs: a signal before its handler is set would end it at once.
        ASSERT_TRUE(waitFor([&] { return journalText().find("sběr dat běží") != std::string::npos; }, 10000))
            << journalText();
        ASSERT_TRUE(pty.readerAttached());
        ASSERT_EQ(::kill(pid, SIGSTOP), 0);
        ASSERT_TRUE(print(pty, c.bytes + c.partial));
        ::kill(pid, SIGTERM);
        ::kill(pid, SIGCONT);
        const int status = waitEnd(pid, 20000);
        EXPECT_TRUE(status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(texts(), want);
        if (c.partial.empty()) continue;
        // The line cut by the end is completed by the next start's first bytes, into one event.
        const pid_t next = start();
        ASSERT_TRUE(waitFor([&] { return pty.readerAttached(); }, 10000)) << journalText();
        ASSERT_TRUE(print(pty, " DOKONCENO\r\n"));
        want.push_back(c.partial + " DOKONCENO");
        EXPECT_TRUE(waitFor([&] { return texts().size() >= want.size(); }, 10000));
        EXPECT_EQ(stop(next), 0);
        EXPECT_EQ(texts(), want);
    }
}

// Two collecting stations share one full operating log: neither starves the other.
TEST_F(Resilience, TwoCollectorsOnOneLogBothKeepStoring) {
    const int perStation = 100;
    panelsim::PseudoTerminal ptyA, ptyB;
    ASSERT_TRUE(ptyA.open());
    ASSERT_TRUE(ptyB.open());
    configurePort(ptyA.slavePath(), kUnspecified);
    // Station B: its own settings and private tables, the same shared directory.
    const std::string b = dir.path() + "/b";
    std::filesystem::create_directories(b + "/priv");
    std::filesystem::copy_file(dir.file("VORAX.INI"), b + "/VORAX.INI");
    std::filesystem::copy_file(priv + "/FILTRY.DB", b + "/priv/FILTRY.DB");
    setSettingsPath(b + "/VORAX.INI");
    EXPECT_TRUE(settings().writeString("ADRESARE", "PrivTabulky", b + "/priv"));
    EXPECT_TRUE(settings().writeString("PORT", "Jmeno", ptyB.slavePath()));
    setSettingsPath(dir.file("VORAX.INI"));

    const pid_t a = start();
    // One after the other: the first start on a fresh directory creates the registry.
    ASSERT_TRUE(waitFor([&] { return journalText().find("sběr dat běží") != std::string::npos; }, 10000))
        << journalText();
    const pid_t pb = start(b, dir.path() + "/b.log");
    // Both panels print at once, at a pace that spreads their lines over several ticks: each tick
    // takes in everything its port holds, so a burst printed before the other station listens
    // would be one batch of its own.
    ASSERT_TRUE(waitFor([&] { return ptyA.readerAttached() && ptyB.readerAttached(); }, 10000))
        << journalText() << journalText(dir.path() + "/b.log");
    std::atomic<bool> stopPrinting{false};
    panelsim::PrintOptions opt;
    opt.linesPerSecond = 100;
    std::thread printA(
        [&] { panelsim::printLines(ptyA.master(), numbered("A", 1, perStation), opt, &stopPrinting, &ptyA); });
    std::thread printB(
        [&] { panelsim::printLines(ptyB.master(), numbered("B", 1, perStation), opt, &stopPrinting, &ptyB); });
    auto countOf = [&](char station) {
        long n = 0;
        for (const auto& t : texts()) n += !t.empty() && t[0] == station;
        return n;
    };
    // While half the lines are in, each station has stored a fair share of its own.
    const bool half = waitFor([&] { return storedCount() >= perStation; }, 40000);
    const long halfA = countOf('A'), halfB = countOf('B');
    const bool all = half && waitFor([&] { return storedCount() >= 2 * perStation; }, 40000);
    stopPrinting = true;
    printA.join();
    printB.join();
    ASSERT_TRUE(half && all) << "A " << countOf('A') << ", B " << countOf('B') << "\n"
                             << journalText() << journalText(dir.path() + "/b.log");
    EXPECT_GT(halfA, perStation / 10);
    EXPECT_GT(halfB, perStation / 10);
    EXPECT_EQ(stop(a), 0);
    EXPECT_EQ(stop(pb), 0);
    const auto got = stored();
    ASSERT_EQ(got.size(), static_cast<size_t>(2 * perStation));
    int nextA = 1, nextB = 1;
    for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i].number, static_cast<long>(i + 1));
        int& next = got[i].text[0] == 'A' ? nextA : nextB;
        ASSERT_EQ(got[i].text.substr(1), text::format("%06d", next)) << "record " << i + 1;
        ++next;
    }
}

// The log is locked by another program while the panel prints at its fastest; meanwhile the
// collector is restarted. Nothing is lost and the order is kept. The lock is held until both the
// first process and the one after the restart have met it, and at least VRX_LOCK_SECONDS (0 unless
// set; the behaviour is the same for 60).
TEST_F(Resilience, ALongStoreOutageAcrossARestartLosesNothing) {
    const char* env = std::getenv("VRX_LOCK_SECONDS");
    const int lockSeconds = env ? std::atoi(env) : 0;
    // About what the collector reads in the outage at most: the panel does not wait for it.
    const int lines = std::max(100, 50 * lockSeconds);
    const std::string outage = "nelze zapsat do úplného provozního deníku";
    panelsim::PseudoTerminal pty;
    ASSERT_TRUE(pty.open());
    configurePort(pty.slavePath(), kUnspecified);
    pid_t pid = start();
    ASSERT_TRUE(waitFor([&] { return pty.readerAttached(); }, 10000)) << journalText();

    test::WriteLock lock;
    ASSERT_TRUE(lock.take(shared + "/HISTOR.DB"));
    const auto lockEnd = std::chrono::steady_clock::now() + std::chrono::seconds(lockSeconds);
    std::atomic<bool> stopPrinting{false};
    long printed = 0;
    std::thread panel([&] {
        panelsim::PrintOptions opt;  // as fast as the line takes it
        printed = panelsim::printLines(pty.master(), numbered("L", 1, lines), opt, &stopPrinting, nullptr);
    });
    // Once the first process has met the outage, it is restarted; the next one meets it too.
    const bool firstMet = waitFor([&] { return count(journalText(), outage) > 0; }, 30000);
    const std::string second = dir.path() + "/second.log";
    if (firstMet) {
        EXPECT_EQ(stop(pid), 1) << journalText();  // events wait: not a clean end
        pid = start({}, second);
    }
    const bool secondMet = firstMet && waitFor([&] { return count(journalText(second), outage) > 0; }, 30000);
    if (!firstMet || !secondMet) {
        stopPrinting = true;
        panel.join();
        FAIL() << "the outage was not met: " << journalText() << journalText(second);
    }
    std::this_thread::sleep_until(lockEnd);
    EXPECT_EQ(storedCount(), 0);
    lock.release();
    ASSERT_TRUE(waitFor([&] { return storedCount() >= lines; }, 60000)) << storedCount();
    stopPrinting = true;
    panel.join();
    EXPECT_EQ(printed, lines);
    EXPECT_EQ(stop(pid), 0);
    const auto got = stored();
    ASSERT_EQ(got.size(), static_cast<size_t>(lines));
    for (int i = 0; i < lines; ++i) {
        ASSERT_EQ(got[static_cast<size_t>(i)].number, i + 1);
        ASSERT_EQ(got[static_cast<size_t>(i)].text, text::format("L%06d", i + 1));
    }
    const std::string j1 = journalText(), j2 = journalText(second);
    EXPECT_EQ(count(j1, outage), 1u) << j1;
    EXPECT_NE(j1.find("čekají ve frontě"), std::string::npos) << j1;
    EXPECT_EQ(count(j2, outage), 1u) << j2;
    EXPECT_EQ(count(j2, "opět funguje"), 1u) << j2;
}
