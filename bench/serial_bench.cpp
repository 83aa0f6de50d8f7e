// Lines per second through the serial readers, fed by the panel simulator on a pseudo-terminal:
// a panel connected directly (DIRECT_LINE_READER) and one behind the hardware buffer unit
// (BUFFERED_LINE_READER, one request and one packet per record); then the collector's intake as a
// whole: vorax-collector reading a panel that prints 300 lines of 38 bytes a second (115,200 bit/s)
// into the full operating log at its 200 ms ticks.
//
//   serial_bench [direct lines] [buffered lines] [intake seconds]
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "panelsim.h"
#include "serial/hw_buffer.h"
#include "serial/line_reader.h"
#include "service/initialization.h"
#include "settings/inisoubor.h"
#include "text/strutil.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using vrx::panelsim::Family;

struct Figure {
    long lines = 0;
    long bytes = 0;
    double seconds = 0;
};

// Reads `want` lines, waiting on the port between polls; stops early after 60 s without progress.
Figure readAll(vrx::LINE_READER& r, long want) {
    Figure f;
    auto start = Clock::now();
    auto lastProgress = start;
    while (f.lines < want && Clock::now() - lastProgress < std::chrono::seconds(60)) {
        if (r.readLine() == 2) {
            f.bytes += r.lineLength();
            ++f.lines;
            r.setLineLength(0);
            lastProgress = Clock::now();
        } else {
            r.waitForInput(10);
        }
    }
    f.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return f;
}

void report(const char* what, const Figure& f) {
    std::printf("%-44s %8ld lines %9.3f s %12.0f lines/s %8.2f MB/s\n", what, f.lines, f.seconds,
                static_cast<double>(f.lines) / f.seconds, static_cast<double>(f.bytes) / f.seconds / 1e6);
}

// The texts of the full operating log in record order.
std::vector<std::string> storedTexts(const std::string& path) {
    std::vector<std::string> out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        int on = 1;
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &on);
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT Retezec FROM HISTOR ORDER BY Cislo", -1, &st, nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW) {
                const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
                out.emplace_back(t ? t : "");
            }
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

// A serial line at 115,200 bit/s into a driver whose receive queue holds 4096 bytes, as a UART's
// does: a line that finds the queue full is lost on the line (the pseudo-terminal would make the
// panel wait instead, which no panel does). The collector stores what it reads; the figures say how
// many lines the line lost and whether the log holds every other one once, in order.
int intakeFigure(int seconds) {
    namespace fs = std::filesystem;
    const std::string dir = (fs::temp_directory_path() / ("vrx-serial-" + std::to_string(::getpid()))).string();
    for (const char* sub : {"spol", "priv", "media"}) fs::create_directories(dir + "/" + sub);
    vrx::setSettingsPath(dir + "/VORAX.INI");
    const vrx::INISOUBOR& ini = vrx::settings();
    vrx::panelsim::PseudoTerminal pty;
    if (!pty.open()) return std::fprintf(stderr, "no pseudo-terminal\n"), 1;
    if (!ini.writeString("ADRESARE", "SpolTabulky", dir + "/spol") ||
        !ini.writeString("ADRESARE", "PrivTabulky", dir + "/priv") ||
        !ini.writeString("ADRESARE", "Multimedia", dir + "/media") ||
        !ini.writeString("PORT", "Jmeno", pty.slavePath()) || !ini.writeNumber("PORT", "Rychlost", 115200) ||
        !ini.writeNumber("PORT", "DataBity", 8) || !ini.writeNumber("PORT", "Online", 1) ||
        !ini.writeNumber("USTREDNA", "Ustredna", 19)) {  // "MHU 109": lines stored as printed
        std::fprintf(stderr, "cannot write %s\n", ini.path().c_str());
        return 1;
    }
    vrx::service::initializeTables({vrx::service::InitTable::Kody, vrx::service::InitTable::Filtry,
                                    vrx::service::InitTable::Histor, vrx::service::InitTable::Audit},
                                   nullptr);
    std::string exe = VRX_COLLECTOR;
    const std::string journal = dir + "/collector.log";
    std::vector<std::string> args = {exe, "--directory", dir};
    std::vector<char*> cargv;
    for (auto& a : args) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 2, journal.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, exe.c_str(), &fa, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (spawned != 0) return std::fprintf(stderr, "cannot start %s\n", exe.c_str()), 1;
    for (int i = 0; i < 1000 && !pty.readerAttached(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));

    constexpr int kRate = 300, kQueue = 4096;
    const long total = static_cast<long>(seconds) * kRate;
    long printed = 0, lostOnLine = 0;
    int worstBacklog = 0;
    const auto interval = std::chrono::microseconds(1000000 / kRate);
    auto due = Clock::now();
    const auto begin = due;
    for (long i = 1; i <= total; ++i) {
        std::this_thread::sleep_until(due);
        due += interval;
        std::string line = vrx::text::format("L%06ld ALARM ZONA %03ld SKUPINA 1 ", i, i % 1000);
        line.resize(36, '.');
        line += "\r\n";  // 38 bytes
        const int backlog = pty.unreadBytes();
        worstBacklog = std::max(worstBacklog, backlog);
        if (backlog + static_cast<int>(line.size()) > kQueue) {
            ++lostOnLine;
            continue;
        }
        if (!vrx::panelsim::writeAll(pty.master(), line.data(), line.size(), nullptr)) break;
        ++printed;
    }
    const double printSeconds = std::chrono::duration<double>(Clock::now() - begin).count();
    // The collector catches up, then ends in order.
    auto quiet = Clock::now();
    size_t lastCount = 0;
    std::vector<std::string> texts;
    while (Clock::now() - quiet < std::chrono::seconds(2)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        texts = storedTexts(dir + "/spol/HISTOR.DB");
        if (texts.size() != lastCount || pty.unreadBytes() > 0) quiet = Clock::now();
        lastCount = texts.size();
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    texts = storedTexts(dir + "/spol/HISTOR.DB");
    long previous = 0, outOfOrder = 0;
    for (const std::string& t : texts) {
        const long n = t.size() > 7 && t[0] == 'L' ? std::atol(t.c_str() + 1) : 0;
        if (n <= previous) ++outOfOrder;
        previous = std::max(previous, n);
    }
    std::printf("collector intake, %d lines/s of 38 bytes (115200 bit/s), %d s:\n", kRate, seconds);
    std::printf(
        "  lines sent %ld in %.1f s, lost on the line (driver queue of %d bytes full) %ld, "
        "fullest queue %d bytes\n",
        total, printSeconds, kQueue, lostOnLine, worstBacklog);
    std::printf("  lines put on the line %ld, stored %zu (%.0f lines/s), not stored %ld, doubled or out of order %ld\n",
                printed, texts.size(), static_cast<double>(texts.size()) / printSeconds,
                printed - static_cast<long>(texts.size()), outOfOrder);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const long directLines = argc > 1 ? std::atol(argv[1]) : 200000;
    const long bufferedLines = argc > 2 ? std::atol(argv[2]) : 20000;
    const int intakeSeconds = argc > 3 ? std::atoi(argv[3]) : 20;
    // The settings file of the working directory is not read: defaults only.
    vrx::setSettingsPath("/nonexistent/serial_bench.ini");
    const std::vector<std::string> sample = vrx::panelsim::sampleLines(Family::Galaxy, 11, 3, 2024);
    const unsigned char cr = 13;

    {
        vrx::panelsim::PseudoTerminal pty;
        if (!pty.open()) return std::fprintf(stderr, "no pseudo-terminal\n"), 1;
        vrx::DIRECT_LINE_READER r;
        r.setEndChar(10);
        r.setIgnored(&cr, 1);
        std::atomic<bool> stop{false};
        vrx::panelsim::PrintOptions options;
        options.count = directLines;
        std::thread printer([&] { vrx::panelsim::printLines(pty.master(), sample, options, &stop, &pty); });
        if (!r.open(pty.slavePath(), 19200, 8, 0, 0, 2048, 1024, false, false)) {
            stop = true;
            printer.join();
            return std::fprintf(stderr, "cannot open %s\n", pty.slavePath().c_str()), 1;
        }
        Figure f = readAll(r, directLines);
        stop = true;
        printer.join();
        report("direct reader, Galaxy lines, CR LF:", f);
    }
    {
        vrx::panelsim::PseudoTerminal pty;
        if (!pty.open()) return std::fprintf(stderr, "no pseudo-terminal\n"), 1;
        std::vector<std::string> lines;
        for (long i = 0; i < bufferedLines; ++i) lines.push_back(sample[static_cast<size_t>(i) % sample.size()]);
        vrx::panelsim::BufferUnit unit(lines, "\r\n");
        std::atomic<bool> stop{false};
        std::thread server([&] { vrx::panelsim::serveBuffer(pty.master(), unit, stop); });
        vrx::BUFFERED_LINE_READER r;
        r.setEndChar(10);
        r.setIgnored(&cr, 1);
        if (!r.open(pty.slavePath(), 19200, 8, 0, 0, 2048, 1024, false, false)) {
            stop = true;
            server.join();
            return std::fprintf(stderr, "cannot open %s\n", pty.slavePath().c_str()), 1;
        }
        r.startContinuousReading();
        Figure f = readAll(r, bufferedLines);
        r.stopReading();
        stop = true;
        server.join();
        report("buffered reader, one record per request:", f);
    }
    std::printf("(a 19200 bit/s line carries at most 1920 bytes/s, about 50 such lines/s)\n");
    return intakeFigure(intakeSeconds);
}
