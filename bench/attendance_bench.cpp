// The batch attendance export of a full operating log of one million PC 4020 lines (about a third of
// them granted accesses, some printed twice, some at readers that are undefined or not for
// attendance) into daily Resort files, against the pipeline a user would otherwise run:
//
//   sqlite3 HISTOR.DB "select Datum, Retezec from HISTOR order by Datum, Cislo" | awk -f resort.awk
//
// where the awk program applies the same column rules with the codes and readers read from their
// tables. Both outputs are compared line for line; prints both times and their ratio (the goal is
// 1.0 or less).
//
//   attendance_bench [records] [directory]   (default 1000000 records in a temporary directory,
//                                              removed afterwards; a directory given is kept and its
//                                              log reused when it holds the same number of records)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "attendance/batch.h"
#include "db/tables.h"
#include "settings/inisoubor.h"
#include "text/charset.h"
#include "text/dates.h"
#include "text/strutil.h"

using namespace vrx;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

// Processor time (user and system) of this process or of its waited-for children: on a machine
// shared with others it varies far less than the elapsed time.
double cpuSeconds(int who) {
    rusage u{};
    ::getrusage(who, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

constexpr long kFirstDay = 45292;  // 1 January 2024
constexpr int kPersons = 300;

// A stored PC 4020 V3.0 line: time, label, module at 29, "Dvere" at 32, door at 38, word at 40,
// card code at 55, then the access text.
std::string accessLine(int minuteOfDay, int module, int door, const char* word, int code, bool granted) {
    std::string s = text::format("%02d:%02dam", minuteOfDay / 60 % 24, minuteOfDay % 60) + "Pristup povolen";
    s.resize(29, ' ');
    s += text::format("%02d Dvere %d %s", module, door, word);
    s.resize(55, ' ');
    s += text::format("%05d %s", code, granted ? "PRISTUP POVOLEN Hlavni vchod" : "PRISTUP ODEPREN Neplatna karta");
    return s;
}

bool buildTables(long records) {
    TABKODY k;
    if (!k.create() || !k.open(0, 1, 0) || !k.beginTransaction()) return false;
    for (int code = 1; code <= kPersons; ++code) {
        k.clearRecord();
        k.rec.Kod = code;
        setText(k.rec.Jmeno, text::format("Jmeno%d", code));
        setText(k.rec.Prijmeni, text::format("Prijmeni%d", code));
        setText(k.rec.UniCislo, text::format("%04d", code));
        if (!k.save(1)) return false;
    }
    if (!k.commitTransaction()) return false;
    TABCTECKY c;
    if (!c.create() || !c.open(0, 1, 0)) return false;
    for (int module = 1; module <= 16; ++module) {
        if (module == 15) continue;  // undefined readers
        for (int door = 1; door <= 2; ++door) {
            c.clearRecord();
            c.rec.Cislo = module * 10 + door;
            setText(c.rec.Popis, text::format("Ctecka %d/%d", module, door));
            c.rec.Dochazka = module != 16;
            c.rec.Ucel = door;
            if (!c.save(1)) return false;
        }
    }
    TABHISTOR h;
    if (!h.create() || !h.open(0, 1, 0)) return false;
    std::mt19937 rng(1998);
    std::string previous;
    for (long n = 1; n <= records;) {
        if (!h.beginTransaction()) return false;
        for (int i = 0; i < 50000 && n <= records; ++i, ++n) {
            const auto r = static_cast<unsigned>(rng() % 100);
            const int minute = static_cast<int>(n % 3000 * 1440 / 3000);
            std::string line;
            if (r < 3 && !previous.empty()) {
                line = previous;  // the same access printed twice
            } else if (r < 35) {
                const auto w = static_cast<unsigned>(rng() % 10);
                line = accessLine(minute, static_cast<int>(rng() % 16) + 1, static_cast<int>(rng() % 2) + 1,
                                  w < 5   ? "PRICHOD"
                                  : w < 9 ? "ODCHOD "
                                          : "VSTUP  ",
                                  static_cast<int>(rng() % (kPersons + 20)) + 1, rng() % 20 != 0);
            } else {
                line = text::format("%02d:%02dam", minute / 60 % 24, minute % 60) +
                       text::format("Alarm          Zona %03d Chodba", static_cast<int>(rng() % 200));
            }
            previous = line;
            h.clearRecord();
            h.rec.Cislo = static_cast<int>(n);
            h.rec.Datum = kFirstDay + n / 3000;
            setText(h.rec.Retezec, line);
            if (!h.save(1)) return false;
        }
        if (!h.commitTransaction()) return false;
    }
    return true;
}

const char* kAwk = R"AWK(
BEGIN {
    while ((getline l < codes) > 0) { split(l, f, "|"); fn[f[1]] = f[2]; sn[f[1]] = f[3]; un[f[1]] = f[4] }
    while ((getline l < readers) > 0) { split(l, f, "|"); att[f[1]] = f[2]; use[f[1]] = f[3] }
    last = ""
}
{
    p = index($0, "|"); day = substr($0, 1, p - 1) + 0; s = substr($0, p + 1)
    if (substr(s, 33, 5) != "Dvere" || index(substr(s, 56), "PRISTUP POVOLEN") == 0) next
    code = 0
    if (match(substr(s, 56), /^[0-9]+/)) code = substr(s, 56, RLENGTH) + 0
    if (code <= 0 || !(code in fn)) next
    reader = 100 * substr(s, 30, 1) + 10 * substr(s, 31, 1) + substr(s, 39, 1)
    if (!(reader in att) || att[reader] != 1) next
    if (substr(s, 41, 6) == "ODCHOD") w = 2; else if (substr(s, 41, 7) == "PRICHOD") w = 1; else next
    t = substr(s, 1, 5)
    key = day "," t "," un[code] "," reader "," w
    if (key == last) next
    last = key
    z = day - 25569 + 719468; era = int(z / 146097); doe = z - era * 146097
    yoe = int((doe - int(doe / 1460) + int(doe / 36524) - int(doe / 146096)) / 365)
    y = yoe + era * 400; doy = doe - (365 * yoe + int(yoe / 4) - int(yoe / 100))
    mp = int((5 * doy + 2) / 153); d = doy - int((153 * mp + 2) / 5) + 1
    m = mp < 10 ? mp + 3 : mp - 9; if (m <= 2) y++
    if (use[reader] == 1) printf "%02d.%02d.%4d, %s, %03d, %s %s, Príchod, \r\n", d, m, y, t, reader, fn[code], sn[code]
    else printf "%02d.%02d.%4d, %s, %03d, %s %s, Odchod, Odchod\r\n", d, m, y, t, reader, fn[code], sn[code]
}
)AWK";

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

int main(int argc, char** argv) {
    const long records = argc > 1 ? std::atol(argv[1]) : 1000000;
    const bool keep = argc > 2;
    const std::string dir = keep ? argv[2] : (fs::temp_directory_path() / "vrx_attendance_bench").string();
    fs::create_directories(dir);
    const std::string exportDir = dir + "/export";
    setSettingsPath(dir + "/VORAX.INI");
    const INISOUBOR& ini = settings();
    if (!ini.writeString("ADRESARE", "SpolTabulky", dir) || !ini.writeString("ADRESARE", "Export", exportDir) ||
        !ini.writeString("EXPORT", "Format", "RESORT") || !ini.writeNumber("EXPORT", "Kod", 1250)) {
        std::fprintf(stderr, "attendance_bench: cannot write %s/VORAX.INI\n", dir.c_str());
        return 1;
    }
    {
        bool reuse = false;
        if (keep) {
            TABHISTOR h;
            reuse = h.open(0, 0, 0) && h.recordCount() == records;
        }
        if (!reuse) {
            std::printf("building a log of %ld records in %s ...\n", records, dir.c_str());
            std::fflush(stdout);
            if (!buildTables(records)) {
                std::fprintf(stderr, "attendance_bench: cannot build the tables\n");
                return 1;
            }
        }
    }

    // The walk alone: the log in date order through the table cursor, nothing exported.
    double walk = 0;
    {
        TABHISTOR h;
        if (!h.open(0, 0, 0) || !h.selectIndex(1)) return 1;
        long n = 0;
        const auto t = Clock::now();
        for (bool more = h.first(); more; more = h.next()) ++n;
        walk = seconds(t);
        if (n != records) std::fprintf(stderr, "attendance_bench: walked %ld of %ld records\n", n, records);
    }

    // The station's batch export.
    fs::remove_all(exportDir);
    fs::create_directories(exportDir);
    TABHISTOR history;
    if (!history.open(0, 1, 0)) return 1;
    auto t0 = Clock::now();
    double cpu0 = cpuSeconds(RUSAGE_SELF);
    const attendance::BatchResult r = attendance::batchExport(history, 4, -1, text::kLastDay);
    const double ours = seconds(t0);
    const double oursCpu = cpuSeconds(RUSAGE_SELF) - cpu0;
    if (r.failed || r.stopped) {
        std::fprintf(stderr, "attendance_bench: %s\n", text::cp1250ToUtf8(r.cause).c_str());
        return 1;
    }
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(exportDir)) files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    std::string exported;
    for (const auto& f : files) exported += readFile(f);
    exported = text::cp1250ToUtf8(exported);

    // The pipeline.
    const std::string awkFile = dir + "/resort.awk", out = dir + "/awk.out";
    std::ofstream(awkFile) << kAwk;
    const std::string prepare = "sqlite3 -separator '|' " + dir +
                                "/KODY.DB 'select Kod, Jmeno, Prijmeni, UniCislo from KODY' > " + dir +
                                "/codes.txt && sqlite3 -separator '|' " + dir +
                                "/CTECKY.DB 'select Cislo, Dochazka, Ucel from CTECKY' > " + dir + "/readers.txt";
    const std::string pipeline =
        "sqlite3 -separator '|' " + dir +
        "/HISTOR.DB 'select Datum, Retezec from HISTOR order by Datum, Cislo' | LC_ALL=C awk -v codes=" + dir +
        "/codes.txt -v readers=" + dir + "/readers.txt -f " + awkFile + " > " + out;
    t0 = Clock::now();
    cpu0 = cpuSeconds(RUSAGE_CHILDREN);
    const int rc1 = std::system(prepare.c_str());
    const int rc2 = std::system(pipeline.c_str());
    const double theirs = seconds(t0);
    const double theirsCpu = cpuSeconds(RUSAGE_CHILDREN) - cpu0;
    if (rc1 != 0 || rc2 != 0) {
        std::fprintf(stderr, "attendance_bench: the pipeline failed\n");
        return 1;
    }
    const std::string expected = readFile(out);
    long lines = 0;
    for (char c : expected) lines += c == '\n';

    // What one open, append and close per record costs alone on this machine: the same records
    // appended to files of the same names in a scratch directory.
    double fileOps = 0;
    {
        const std::string scratch = dir + "/scratch";
        fs::remove_all(scratch);
        fs::create_directories(scratch);
        std::vector<std::pair<std::string, std::string>> writes;
        for (const auto& f : files) {
            const std::string content = readFile(f);
            const std::string name = scratch + "/" + fs::path(f).filename().string();
            for (size_t at = 0; at < content.size();) {
                const size_t end = content.find('\n', at);
                const size_t stop = end == std::string::npos ? content.size() : end + 1;
                writes.emplace_back(name, content.substr(at, stop - at));
                at = stop;
            }
        }
        const auto t = Clock::now();
        for (const auto& [name, bytes] : writes) {
            const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0664);
            if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return 1;
            ::close(fd);
        }
        fileOps = seconds(t);
        fs::remove_all(scratch);
    }

    std::printf("records walked:            %ld\n", r.walked);
    std::printf("Resort records:            %ld in %zu daily files\n", lines, files.size());
    std::printf("same lines as the pipeline: %s\n", exported == expected ? "yes" : "NO");
    std::printf("batch export:              %.2f s\n", ours);
    std::printf("  of which the walk alone: %.2f s\n", walk);
    std::printf("  open, append, close per record alone: %.2f s (each file is now kept open and synced once)\n",
                fileOps);
    std::printf("sqlite3 | awk:             %.2f s\n", theirs);
    std::printf("ratio (goal <= 1.0):       %.2f\n", ours / theirs);
    std::printf("processor time, ours / pipeline: %.2f s / %.2f s = %.2f\n", oursCpu, theirsCpu, oursCpu / theirsCpu);
    if (!keep) fs::remove_all(dir);
    return exported == expected ? 0 : 1;
}
