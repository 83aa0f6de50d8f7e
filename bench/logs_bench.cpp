// The in-memory logs at start-up: a full operating log of one million panel lines and twenty filters
// (plain, wildcard, regular expressions and one of three lines), all applying to both logs. Prints
// the time to rebuild the UPD and EPD logs from the table, the time of the pipeline a user would
// otherwise run over the same table with the same patterns,
//
//   sqlite3 HISTOR.DB "select Retezec from HISTOR order by Cislo" | LC_ALL=C grep -c -E -e P1 -e P2 ...
//
// and their ratio (the goal is 1.0 or less), and the memory the logs take. (grep in a UTF-8 locale
// is many times slower than in the C locale; the faster one is the one to beat.) The two are timed in
// turns, five times each, and the best and the spread are printed (the machine may be busy).
//
// The rebuild runs on two threads where the machine has more than one core; it is also timed on one
// thread, and both must give the very same entries. For comparison it also rebuilds the logs as the
// table cursor does it, each log in its own pass with a keyed step per record, and checks that this
// way gives the very same entries too.
//
//   logs_bench [records] [directory]   (default 1000000 records in a temporary directory, removed
//                                       afterwards; a directory given is kept and its table reused
//                                       when it holds the same number of records)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "db/histor_place.h"
#include "db/tables.h"
#include "db/tabulka.h"
#include "logs/deniky.h"
#include "logs/filtermgr.h"
#include "logs/maska.h"
#include "settings/inisoubor.h"
#include "text/charset.h"
#include "text/cz.h"
#include "text/strutil.h"

using namespace vrx;
using Clock = std::chrono::steady_clock;

namespace {

// The panel lines of the bench table fall on days of this many records each.
constexpr int kRecordsPerDay = 3000;

double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Processor time used by this process, and by its finished children, in seconds: what a busy
// machine does not change.
double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}
double childrenCpuSeconds() {
    rusage ru{};
    getrusage(RUSAGE_CHILDREN, &ru);
    auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return s(ru.ru_utime) + s(ru.ru_stime);
}

// ---- the table ----

struct Zone {
    int number;
    const char* name;
};

// Panel lines as the decoders store them: time, date, event, details; a few Czech names.
class LineMaker {
  public:
    std::string line(long n) {
        int sec = static_cast<int>(n * 7 % 86400);
        std::string stamp = text::format("%02d:%02d:%02d %02ld.%02ld.2024  ", sec / 3600, sec / 60 % 60, sec % 60,
                                         n / 3000 % 28 + 1, n / 84000 % 12 + 1);
        auto r = static_cast<unsigned>(rng_() % 1000);
        const Zone& z = kZones[rng_() % std::size(kZones)];
        int user = static_cast<int>(rng_() % 120);
        const char* person = kPeople[rng_() % std::size(kPeople)];
        int group = static_cast<int>(rng_() % 8) + 1;
        int card = static_cast<int>(rng_() % 900000) + 100000;
        int reader = static_cast<int>(rng_() % 10);
        if (r < 380) return stamp + text::format("KARTA %06d  PRISTUP POVOLEN  CTECKA %d", card, reader);
        if (r < 420) return stamp + text::format("KARTA %06d  PRISTUP ODEPREN  CTECKA %d", card, reader);
        if (r < 520) return stamp + text::format("ZAPNUTI      SKUPINA %d  UZIVATEL %03d %s", group, user, person);
        if (r < 620) return stamp + text::format("VYPNUTI      SKUPINA %d  UZIVATEL %03d %s", group, user, person);
        if (r < 700) return stamp + text::format("VSTUP   %s", person);
        if (r < 780) return stamp + text::format("ODCHOD  %s", person);
        if (r < 810) return stamp + text::format("POPLACH      ZONA %04d  %s", z.number, z.name);
        if (r < 830) return stamp + text::format("OBNOVA       ZONA %04d  %s", z.number, z.name);
        if (r < 845) return stamp + text::format("SABOTAZ      ZONA %04d  %s", z.number, z.name);
        if (r < 860) return stamp + "PORUCHA      SIT 230V";
        if (r < 875) return stamp + "OBNOVA       SIT 230V";
        if (r < 885) return stamp + text::format("NIZKE NAPETI AKU  ZONA %04d", z.number);
        if (r < 990) return stamp + "TEST KOMUNIKACE OK";
        return stamp + text::format("TISK   %s", "Denn\xED p\xF8\xEDhled ud\xE1lost\xED");
    }

  private:
    static constexpr Zone kZones[] = {{1, "Vstupni dvere"}, {2, "Chodba 1.NP"},   {17, "Sklad"},     {33, "Kancelar"},
                                      {101, "Serverovna"},  {102, "Chodba 2.NP"}, {245, "Pokladna"}, {512, "Garaz"},
                                      {1003, "Sklad 2"},    {1004, "Kuchy\xF2ka"}};
    static constexpr const char* kPeople[] = {"Novak",  "Svoboda",  "Dvo\xF8\xE1k", "Cerny",   "Prochazka",
                                              "Kucera", "Vesely",   "Horak",        "Nemec",   "Pokorny",
                                              "Marek",  "Pospisil", "H\xE1jek",     "Jelinek", "Kral"};
    std::mt19937 rng_{1998};
};

bool buildTable(long records) {
    TABHISTOR h;
    if (!h.create() || !h.open(0, 1, 0)) return false;
    LineMaker maker;
    for (long n = 1; n <= records;) {
        if (!h.beginTransaction()) return false;
        for (int k = 0; k < 50000 && n <= records; ++k, ++n) {
            h.clearRecord();
            h.rec.Cislo = static_cast<int>(n);
            h.rec.Datum = 45292 + n / kRecordsPerDay;
            setText(h.rec.Retezec, maker.line(n));
            if (!h.save(1)) return false;
        }
        if (!h.commitTransaction()) return false;
    }
    return true;
}

// ---- the filters ----

struct BenchFilter {
    const char* mask;
    int type;
};

// Every element these masks use means the same in the filter dialect and in POSIX extended
// regular expressions, so the converted masks serve grep as they are.
const BenchFilter kFilters[] = {
    {"POPLACH", kMaskPlain},
    {"SABOTAZ", kMaskPlain},
    {"PORUCHA", kMaskPlain},
    {"PRISTUP ODEPREN", kMaskPlain},
    {"NIZKE NAPETI", kMaskPlain},
    {"TEST KOMUNIKACE CHYBA", kMaskPlain},
    {"Serverovna", kMaskPlain},
    {"ZONA 00?? ", kMaskWildcard},
    {"UZIVATEL 00? Nov*", kMaskWildcard},
    {"KARTA 1????? *ODEPREN", kMaskWildcard},
    {"SKUPINA 3 *UZIVATEL 11", kMaskWildcard},
    {"*CTECKA 7", kMaskWildcard},
    {"VYPNUTI*UZIVATEL 09?", kMaskWildcard},
    {"^[0-9:]+ [0-9.]+  POPLACH", kMaskRegex},
    {"ZONA 0[0-4][0-9][0-9]  Chodba", kMaskRegex},
    {"KARTA [0-9]+  PRISTUP POVOLEN  CTECKA [89]$", kMaskRegex},
    {"OBNOVA +SIT", kMaskRegex},
    {"SKUPINA [5-8]  UZIVATEL 1[01][0-9]", kMaskRegex},
    {"[^A-Z]KARTA 99[0-9]+ ", kMaskRegex},
    {"VSTUP   Novak\\nODCHOD\\nVSTUP", kMaskPlain},
};

bool writeFilters() {
    TABFILTRY f;
    if (!f.create() || !f.open(0, 1, 0)) return false;
    int colour = 0x203040;
    for (const auto& bf : kFilters) {
        f.clearRecord();
        setText(f.rec.Maska, bf.mask);
        f.rec.TypFiltru = bf.type;
        f.rec.Denik = kScopeEpd | kScopeUpd;
        f.rec.Popredi = colour;
        colour += 0x010101;
        if (!f.save(1)) return false;
    }
    return true;
}

// The first line of a filter's mask as an extended regular expression for grep.
std::string grepPattern(const BenchFilter& bf) {
    std::string mask = bf.mask;
    mask = mask.substr(0, mask.find("\\n"));
    if (bf.type == kMaskWildcard) return logs::wildcardToRegex(mask);
    if (bf.type == kMaskRegex) return mask;
    std::string out;
    for (char c : mask) {
        if (std::strchr(".[]()*+?{}|^$\\", c)) out += '\\';
        out += c;
    }
    return out;
}

std::string shellQuoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

// ---- the logs through the table cursor (comparison only) ----

// Every record through TABHISTOR's cursor: a keyed step per record, the whole record converted.
class CursorSource : public HistorSource {
  public:
    CursorSource() {
        if (!table_.open(0, 0, 0)) std::fprintf(stderr, "%s\n", table_.errorText().c_str());
    }
    bool isOpen() const override { return table_.isOpen(); }
    bool locate(int recordNumber) override { return recordNumber != 0 && table_.findEntry(recordNumber); }
    bool next() override { return table_.next(); }
    int number() const override { return table_.rec.Cislo; }
    long date() const override { return table_.rec.Datum; }
    std::string_view text() const override { return table_.rec.Retezec; }

  private:
    TABHISTOR table_;
};

// ---- memory ----

long statusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
    }
    return -1;
}

bool resetPeakRss() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    return static_cast<bool>(out.flush());
}

struct Rebuilt {
    double seconds = 0, cpu = 0;
    long peakKb = -1;  // resident memory at its peak right after the rebuild
    int upd = 0, epd = 0;
    size_t memory = 0;
    std::vector<std::array<int, 3>> entries;  // UPD entries, then EPD entries
};

void takeEntries(const LOG& log, std::vector<std::array<int, 3>>& out) {
    for (int i = 0; i < log.Count(); ++i) {
        std::array<int, 3> e{};
        if (log.Get(i, e[0], e[1], e[2])) out.push_back(e);
    }
}

// The start-up rebuild: both logs through one walk of the table. `keep` takes the entries.
Rebuilt rebuildAtStart(FILTERMANAGER& filters, bool keep, RebuildPlan plan = {}) {
    Rebuilt r;
    ALARMLOG upd(filters, kScopeUpd);
    QUIETLOG epd(filters, kScopeEpd);
    epd.SetOptions(true, false, 0, 0);  // the extract's start-up default: matching records only
    auto t0 = Clock::now();
    const double cpu0 = cpuSeconds();
    rebuildTogether(upd, epd, plan);
    r.seconds = seconds(t0);
    r.cpu = cpuSeconds() - cpu0;
    r.peakKb = statusKb("VmHWM:");
    if (!upd.passError().empty() || !epd.passError().empty())
        std::fprintf(stderr, "rebuild stopped: %s%s\n", upd.passError().c_str(), epd.passError().c_str());
    r.upd = upd.Count();
    r.epd = epd.Count();
    r.memory = upd.memoryBytes() + epd.memoryBytes();
    if (keep) {
        takeEntries(upd, r.entries);
        takeEntries(epd, r.entries);
    }
    return r;
}

// The same logs through the table cursor, one pass per log.
Rebuilt rebuildByCursor(FILTERMANAGER& filters) {
    Rebuilt r;
    ALARMLOG upd(filters, kScopeUpd, std::make_unique<CursorSource>());
    QUIETLOG epd(filters, kScopeEpd, std::make_unique<CursorSource>());
    epd.SetOptions(true, false, 0, 0);
    auto t0 = Clock::now();
    upd.Reset();
    upd.Update(false);
    epd.Reset();
    epd.Update();
    r.seconds = seconds(t0);
    r.upd = upd.Count();
    r.epd = epd.Count();
    takeEntries(upd, r.entries);
    takeEntries(epd, r.entries);
    return r;
}

struct Pipeline {
    std::string label, command;
    double best = 1e9, worst = 0, cpu = 1e9;
    long count = -1;
};

bool runPipeline(Pipeline& pl) {
    auto t0 = Clock::now();
    const double cpu0 = childrenCpuSeconds();
    FILE* p = ::popen(pl.command.c_str(), "r");
    if (!p) return false;
    char buf[64] = {};
    if (!std::fgets(buf, sizeof buf, p)) buf[0] = 0;
    int status = ::pclose(p);
    double s = seconds(t0);
    if (status == -1 || !WIFEXITED(status) || buf[0] == 0) {
        std::fprintf(stderr, "pipeline failed: %s\n", pl.command.c_str());
        return false;
    }
    pl.count = std::atol(buf);
    pl.cpu = std::min(pl.cpu, childrenCpuSeconds() - cpu0);
    pl.best = std::min(pl.best, s);
    pl.worst = std::max(pl.worst, s);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const long records = argc > 1 ? std::atol(argv[1]) : 1000000;
    const bool keep = argc > 2;
    std::string dir =
        keep ? std::string(argv[2])
             : (std::filesystem::temp_directory_path() / ("vrx-logsbench-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(dir);
    dir = std::filesystem::canonical(dir).string();
    setSettingsPath(dir + "/VORAX.INI");
    setAliasDirectory("VRXSPOL", dir);
    setAliasDirectory("VRXPRIV", dir);

    bool reuse = false;
    {
        TABHISTOR h;
        reuse = keep && h.open(0, 0, 0) && h.recordCount() == records;
    }
    std::printf("HISTOR: %ld panel lines in %s\n", records, dir.c_str());
    if (!reuse) {
        auto t0 = Clock::now();
        if (!buildTable(records)) {
            std::fprintf(stderr, "cannot build HISTOR in %s\n", dir.c_str());
            return 1;
        }
        std::printf("  built in %.2f s\n", seconds(t0));
    } else {
        std::printf("  reused\n");
    }
    if (!writeFilters()) {
        std::fprintf(stderr, "cannot write FILTRY in %s\n", dir.c_str());
        return 1;
    }
    std::printf(
        "FILTRY: 20 filters (7 plain, 6 wildcard, 6 regular expressions, 1 of three lines), all for both "
        "logs\n\n");

    FILTERMANAGER filters;
    if (!filters.isOpen() || filters.Count() != 20) {
        std::fprintf(stderr, "filters not loaded\n");
        return 1;
    }

    // The logs as start-up rebuilds them, once for the memory (the tables' caches warm up too).
    long rssBefore = statusKb("VmRSS:");
    bool peakReset = resetPeakRss();
    Rebuilt first = rebuildAtStart(filters, true);
    const long peak = first.peakKb;

    std::string query = "sqlite3 " + shellQuoted(dir + "/HISTOR.DB") + " \"select Retezec from HISTOR order by Cislo\"";
    std::string patterns;
    for (const auto& bf : kFilters) patterns += " -e " + shellQuoted(grepPattern(bf));
    Pipeline peer{"LC_ALL=C", query + " | LC_ALL=C grep -c -E" + patterns};

    // The rebuild and the pipeline in turns, so that both meet the same load.
    constexpr int kRuns = 5;
    double best = 1e9, worst = 0, cpu = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        Rebuilt r = rebuildAtStart(filters, false);
        if (r.upd != first.upd || r.epd != first.epd) {
            std::fprintf(stderr, "the rebuilds differ (%d, %d)\n", r.upd, r.epd);
            return 1;
        }
        if (!runPipeline(peer)) return 1;
        best = std::min(best, r.seconds);
        cpu = std::min(cpu, r.cpu);
        worst = std::max(worst, r.seconds);
    }

    std::printf("start-up rebuild of the UPD and EPD logs    %7.3f s  (best of %d; worst %.3f s)\n", best, kRuns,
                worst);
    std::printf("  UPD log %d entries, EPD log %d entries\n", first.upd, first.epd);
    std::printf("pipeline sqlite3 | LC_ALL=C grep -c -E      %7.3f s  (best of %d; worst %.3f s; %ld lines counted)\n",
                peer.best, kRuns, peer.worst, peer.count);
    std::printf("  (grep also counts the lines that match only the first line of the three-line mask)\n");
    std::printf("ratio rebuild / pipeline                    %7.2f  (goal: 1.0 or less; worst against worst %.2f)\n",
                best / peer.best, worst / peer.worst);
    std::printf(
        "processor time (what load does not change): rebuild %.3f s, pipeline %.3f s (sqlite3 and grep\n"
        "  together; on two free cores they run side by side)\n\n",
        cpu, peer.cpu);

    std::printf("memory of the two logs                      %7.2f MiB  (%.2f bytes per entry)\n",
                static_cast<double>(first.memory) / 1048576.0,
                static_cast<double>(first.memory) / static_cast<double>(first.upd + first.epd));
    if (peakReset && peak > 0 && rssBefore > 0)
        std::printf(
            "peak resident memory during the rebuild     %7.2f MiB above the start (tables' caches "
            "included)\n",
            static_cast<double>(peak - rssBefore) / 1024.0);

    // What a station's start adds to the rebuild: the place of the last record, from which the logs
    // follow a deletion made at another station (a walk through the records of the latest days).
    {
        TABHISTOR byNumber, byDay;
        if (!byNumber.open(0, 0, 0) || !byDay.open(0, 0, 0) || !byDay.selectIndex(1) || !byNumber.last()) {
            std::fprintf(stderr, "cannot open HISTOR for the place\n");
            return 1;
        }
        HistorPlace place(byNumber, byDay);
        double placeBest = 1e9;
        for (int run = 0; run < 3; ++run) {
            const auto t0 = std::chrono::steady_clock::now();
            place.set(byNumber.rec.Cislo);
            placeBest = std::min(placeBest, seconds(t0));
            if (!byNumber.last()) return 1;
        }
        std::printf("place of the last record for following      %7.3f s  (best of 3; %d records a day)\n\n", placeBest,
                    kRecordsPerDay);
    }

    // The same rebuild on one thread: the very same entries.
    double oneBest = 1e9, oneCpu = 1e9;
    for (int run = 0; run < 3; ++run) {
        Rebuilt one = rebuildAtStart(filters, run == 0, {RebuildPlan::One});
        if (run == 0 && one.entries != first.entries) {
            std::fprintf(stderr, "the rebuild on one thread built other logs (%d, %d entries)\n", one.upd, one.epd);
            return 1;
        }
        oneBest = std::min(oneBest, one.seconds);
        oneCpu = std::min(oneCpu, one.cpu);
    }
    std::printf("the same rebuild on one thread               %7.3f s  (best of 3; processor time %.3f s; %u cores)\n",
                oneBest, oneCpu, std::thread::hardware_concurrency());
    std::printf("  the same entries\n");

    // The same logs through the table cursor, one pass per log: the very same entries.
    Rebuilt cursor = rebuildByCursor(filters);
    std::printf("\nfor comparison, the logs through the table cursor, one pass per log:\n");
    std::printf("rebuild of the UPD and EPD logs             %7.3f s  (once)\n", cursor.seconds);
    if (cursor.entries != first.entries) {
        std::fprintf(stderr, "the cursor built other logs (%d, %d entries)\n", cursor.upd, cursor.epd);
        return 1;
    }
    std::printf("  the same %zu entries, colours included\n", cursor.entries.size());

    if (!keep) {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    return 0;
}
