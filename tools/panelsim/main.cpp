// vorax-panelsim: a panel (or a hardware buffer unit) on a serial line, for trying the station
// without the hardware.
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "panelsim.h"
#include "text/dates.h"

using namespace vrx::panelsim;

namespace {

// Set only by onSignal; the print loop, the buffer unit's serve loop and the closing wait loops in
// main all poll it, so SIGINT or SIGTERM ends whichever of them is running.
std::atomic<bool> g_stop{false};

// Installed for SIGINT and SIGTERM. It only stores to the atomic flag; the loops that poll it do
// the winding down.
void onSignal(int) {
    g_stop = true;
}

// Printed to standard output by -h or --help, after which main returns 0 without opening any line.
const char kHelp[] =
    "Usage: vorax-panelsim [options] [FILE]\n"
    "\n"
    "Prints panel lines on a serial line as a panel's printer port does, or plays the hardware\n"
    "buffer unit that stores the lines and hands them out in checksummed packets.\n"
    "Without --device it opens a pseudo-terminal and prints the path of its slave side on\n"
    "standard output; set that path as the port name (\"Jmeno\" in section PORT) of the station.\n"
    "The lines come from FILE (one panel line per line of the file, bytes as they are) or from a\n"
    "built-in sample.\n"
    "\n"
    "Options:\n"
    "  -d, --device PATH     use this serial device instead of a new pseudo-terminal\n"
    "  -s, --speed BPS       line speed for --device (default 9600; 8 data bits, no parity, 1 stop)\n"
    "  -f, --family NAME     built-in sample when no FILE is given: galaxy (default), pc4020 or\n"
    "                        general (lines for the general device and panels without a decoder)\n"
    "      --date D.M.YYYY   first day of the built-in sample (default: today)\n"
    "  -r, --rate N          lines per second; 0 prints as fast as possible (default 1)\n"
    "  -e, --line-end END    crlf (default), lf, cr, lfcr or none\n"
    "  -n, --count N         print N lines, repeating the list (default: each line once)\n"
    "      --loop            repeat the lines until interrupted\n"
    "      --no-wait         print at once; by default printing on a pseudo-terminal waits (and\n"
    "                        pauses) while no station holds the port open\n"
    "      --exit            end after the last line instead of waiting to be interrupted; on a\n"
    "                        pseudo-terminal once the station has closed the port again\n"
    "\n"
    "Hardware buffer unit:\n"
    "  -b, --buffer          play the unit: each line (with its line end) is one stored record;\n"
    "                        the unit answers the station's commands until interrupted\n"
    "      --noise N         put noise bytes before the head byte of every N-th reply\n"
    "      --bad-checksum N  send every N-th reply to a record request with a wrong checksum\n"
    "      --expire N        answer every N-th record request with \"connection expired\"\n"
    "      --silence N       lose every N-th record request: the unit never sees it and the\n"
    "                        station waits for its time-out, \"BufferTimeout\"\n"
    "      --late N          answer every N-th record request late, by --late-ms (the answers\n"
    "                        behind a late one wait and then follow it one by one)\n"
    "      --late-ms MS      how late (default 1000 ms; set it above \"BufferTimeout\")\n"
    "      --late-open N     answer every N-th open-connection command late, by --late-ms: the\n"
    "                        station opens the connection again and meets the late acceptance\n"
    "                        (byte 6) while it waits for a record\n"
    "      --truncate N      stop every N-th answer to a record request half-way\n"
    "      --model M         when the unit moves past a record: handout (when it sends it, the\n"
    "                        default) or confirm (at the next request; a new connection sends an\n"
    "                        unconfirmed record again)\n"
    "                        (N counts from 1; 0 switches the fault off; with N of 1 the station\n"
    "                        can make no progress for --expire and --silence)\n"
    "\n"
    "  -h, --help            show this text\n"
    "\n"
    "Interrupt with Ctrl+C; the buffer unit then reports what it did on standard error.\n";

// Takes only a whole, non-negative decimal number: "9600" gives 9600, while "", "12x", "-1" and
// values that overflow long (ERANGE) are refused and leave out unchanged.
bool number(const char* s, long& out) {
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(s, &end, 10);
    if (errno != 0 || end == s || *end != '\0' || v < 0) return false;
    out = v;
    return true;
}

// Accepts fractions, so "0.5" means one line every two seconds. 0 passes here and makes printLines
// print without pacing. Negative numbers and trailing characters are refused.
bool rate(const char* s, double& out) {
    char* end = nullptr;
    double v = std::strtod(s, &end);
    if (end == s || *end != '\0' || v < 0) return false;
    out = v;
    return true;
}

// The 2 it returns is the exit status for a bad command line; main returns it directly.
int usage(const char* why) {
    std::fprintf(stderr, "vorax-panelsim: %s\nTry 'vorax-panelsim --help'.\n", why);
    return 2;
}

}  // namespace

// Parses the options into print, fault and unit settings and gets the lines from FILE or a sample.
// It then opens a pseudo-terminal or a device and either plays the buffer unit or prints the
// lines, until done or interrupted.
int main(int argc, char** argv) {
    std::string device, file;
    long speed = 9600;
    Family family = Family::Galaxy;
    PrintOptions print;
    print.linesPerSecond = 1;
    bool buffer = false, wait = true, exitAtEnd = false;
    FaultPlan faults;
    faults.lateMs = 1000;
    UnitModel model = UnitModel::AdvanceOnHandOut;
    // The sample's first day defaults to today; --date replaces it.
    vrx::text::DateParts first = vrx::text::dayToParts(vrx::text::today());

    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the argument that follows an option and moves i past it. It returns false when the
        // option is the last argument, so "--speed" alone is reported as a usage error.
        auto value = [&](const char*& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        const char* v = nullptr;
        long n = 0;
        if (a == "-h" || a == "--help") {
            std::fputs(kHelp, stdout);
            return 0;
        } else if (a == "-d" || a == "--device") {
            if (!value(v)) return usage("--device needs a path");
            device = v;
        } else if (a == "-s" || a == "--speed") {
            // Only the form is checked here; whether the device accepts the speed shows when
            // openDevice applies the line settings.
            if (!value(v) || !number(v, speed)) return usage("--speed needs a number");
        } else if (a == "-f" || a == "--family") {
            if (!value(v) || !parseFamily(v, family)) return usage("--family is galaxy, pc4020 or general");
        } else if (a == "--date") {
            if (!value(v)) return usage("--date needs D.M.YYYY");
            long day = vrx::text::parseDate(v);
            // parseDate signals a malformed date with kInvalidDay rather than failing.
            if (day == vrx::text::kInvalidDay) return usage("--date needs D.M.YYYY");
            first = vrx::text::dayToParts(day);
        } else if (a == "-r" || a == "--rate") {
            if (!value(v) || !rate(v, print.linesPerSecond)) return usage("--rate needs a number");
        } else if (a == "-e" || a == "--line-end") {
            if (!value(v) || !parseLineEnd(v, print.lineEnd)) return usage("--line-end is crlf, lf, cr, lfcr or none");
        } else if (a == "-n" || a == "--count") {
            if (!value(v) || !number(v, print.count)) return usage("--count needs a number");
        } else if (a == "--loop") {
            print.loop = true;
        } else if (a == "--no-wait") {
            wait = false;
        } else if (a == "--exit") {
            exitAtEnd = true;
        } else if (a == "-b" || a == "--buffer") {
            buffer = true;
        } else if (a == "--model") {
            if (!value(v) || !parseUnitModel(v, model)) return usage("--model is handout or confirm");
        } else if (a == "--noise" || a == "--bad-checksum" || a == "--expire" || a == "--silence" || a == "--late" ||
                   a == "--late-ms" || a == "--truncate" || a == "--late-open") {
            // The cap of 1000000 keeps the later cast to the int fields of FaultPlan in range; for
            // example, "--late 3000000" is refused.
            if (!value(v) || !number(v, n) || n > 1000000) return usage((a + " needs a number").c_str());
            // Picks the FaultPlan field by reference. The last branch needs no test, because the
            // enclosing condition leaves only --silence.
            int& target = a == "--noise"          ? faults.noiseEvery
                          : a == "--bad-checksum" ? faults.badChecksumEvery
                          : a == "--expire"       ? faults.expireEvery
                          : a == "--late"         ? faults.lateEvery
                          : a == "--late-ms"      ? faults.lateMs
                          : a == "--truncate"     ? faults.truncateEvery
                          : a == "--late-open"    ? faults.lateOpenEvery
                                                  : faults.silenceEvery;
            // 0 switches the fault off.
            target = static_cast<int>(n);
        } else if (!a.empty() && a[0] == '-') {
            return usage(("unknown option " + a).c_str());
        } else if (file.empty()) {
            file = a;
        } else {
            return usage("only one file of lines");
        }
    }

    std::vector<std::string> lines;
    if (!file.empty()) {
        // readLinesFile splits on '\n', drops one trailing '\r' from each line and keeps the other
        // bytes as they are. On failure the message reports the errno left by the failed open.
        if (!readLinesFile(file, lines)) {
            std::fprintf(stderr, "vorax-panelsim: cannot read %s: %s\n", file.c_str(), std::strerror(errno));
            return 1;
        }
    } else {
        // sampleLines falls back to today when the given date is invalid.
        lines = sampleLines(family, first.day, first.month, first.year);
    }

    // The flags stay zero, so SA_RESTART is off and a blocking call interrupted by the signal
    // returns EINTR. writeAll retries on EINTR and then sees the stop flag at the top of its loop.
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // With SIGPIPE ignored, a write to a line nobody reads comes back as an error instead of
    // ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    // Declared outside the branch so its descriptors stay open until main returns; its destructor
    // closes both sides.
    PseudoTerminal pty;
    int fd;
    if (device.empty()) {
        if (!pty.open()) {
            std::fprintf(stderr, "vorax-panelsim: cannot open a pseudo-terminal: %s\n", std::strerror(errno));
            return 1;
        }
        // The simulator reads and writes on the master side; the station opens the slave path
        // printed below.
        fd = pty.master();
        std::printf("%s\n", pty.slavePath().c_str());
        // Flushed at once, so a script reading standard output gets the path before any line is
        // printed.
        std::fflush(stdout);
    } else {
        // Opened non-blocking with 8 data bits, no parity and 1 stop bit.
        fd = openDevice(device, static_cast<int>(speed));
        if (fd < 0) {
            std::fprintf(stderr, "vorax-panelsim: cannot open %s at %ld bit/s\n", device.c_str(), speed);
            return 1;
        }
    }

    if (buffer) {
        // Each line plus its line end becomes one record, cut into pieces of at most 255 bytes. A
        // 300-byte line with crlf is 302 bytes, which gives records of 255 and 47 bytes.
        BufferUnit unit(lines, print.lineEnd, faults, model);
        std::fprintf(stderr, "vorax-panelsim: buffer unit holding %zu records\n", unit.recordCount());
        // Returns only once g_stop is set, so the statistics below are printed after an interrupt.
        serveBuffer(fd, unit, g_stop);
        const UnitStats& s = unit.stats();
        std::fprintf(
            stderr,
            "vorax-panelsim: %ld commands, %ld records sent, %ld no-more-data, %ld noise, "
            "%ld bad checksums, %ld expired, %ld silent, %ld late, %ld truncated, %ld late opens, %ld erased\n",
            s.commands, s.records, s.noMoreData, s.noise, s.badChecksums, s.expiries, s.silences, s.late, s.truncated,
            s.lateOpens, s.erased);
    } else {
        // The pseudo-terminal is passed only when no device is used and waiting is on; printLines
        // then pauses while no station holds the port's lock.
        long printed = printLines(fd, lines, print, &g_stop, device.empty() && wait ? &pty : nullptr);
        std::fprintf(stderr, "vorax-panelsim: %ld lines printed\n", printed);
        // Waits until the device has sent out everything written, before the wait for an
        // interrupt.
        if (!device.empty()) tcdrain(fd);
        // The other side may still be reading what is in the line; keep it until told to go.
        while (!exitAtEnd && !g_stop.load()) usleep(100000);
        // The pseudo-terminal goes away with the program: first let the station take the last
        // bytes, that is, wait until it closes the port (or, not waiting for a station, until
        // the line is read empty).
        while (device.empty() && !g_stop.load() && (wait ? pty.readerAttached() : pty.unreadBytes() > 0)) usleep(20000);
    }
    // A device is closed here; the pseudo-terminal is closed by its destructor when main returns.
    if (!device.empty()) close(fd);
    return 0;
}
