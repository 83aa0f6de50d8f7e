// The full operating log on the server against SQLite, same machine, same program: appends per
// second as the intake stores events (transactions of ten, and single stores) onto a log of one
// million records, and the start-up rebuild of the in-memory logs (the UPD and EPD logs through one
// walk of the table, with a few filters for both) from that log.
//
//   server_bench URI [records] [runs]   URI: "postgresql://…?schema=NAME" of an existing, empty
//                                       schema; records default 1000000, runs 3. The SQLite side
//                                       and the filters are in a temporary directory. Both tables
//                                       are removed afterwards.
//
// The log is loaded in bulk (SQLite in transactions of 10000 appends, the server by a copy of the
// SQLite table); the appends are measured afterwards, onto the full log, in runs that alternate
// between the engines, so both meet the same load. Best and worst of the runs are printed. Run it
// against a server that keeps fsync on, as a real one does.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "db/engine.h"
#include "db/locations.h"
#include "db/tables.h"
#include "logs/deniky.h"
#include "logs/filtermgr.h"
#include "settings/inisoubor.h"

using namespace vrx;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

bool append(TABHISTOR& h, int n) {
    h.clearRecord();
    h.rec.Cislo = n;
    h.rec.Datum = 45000 + n / 5000;
    setText(h.rec.Retezec, "12:34am Poplach ZONA " + std::to_string(n % 97) + " Ustredna 1 skupina " +
                               std::to_string(n % 8) + " c." + std::to_string(n));
    return h.save(1);
}

bool failed(const TABULKA& t, const char* what) {
    std::fprintf(stderr, "%s: %s\n", what, t.errorText().c_str());
    return false;
}

// The figures of one engine over the runs.
struct Range {
    double best = 0, worst = 0;
    bool any = false;
    void add(double v, bool higherIsBetter) {
        if (!any) {
            best = worst = v;
            any = true;
            return;
        }
        if (higherIsBetter ? v > best : v < best) best = v;
        if (higherIsBetter ? v < worst : v > worst) worst = v;
    }
};
struct Figures {
    Range batched, single, rebuild;
    double load = 0;
    long rebuilt = 0;
};

// SQLite's log: `records` appends in transactions of 10000.
bool loadFile(long records, double& took) {
    TABHISTOR h;
    if (!h.create() || !h.open(0, 1, 0)) return failed(h, "HISTOR");
    const auto t0 = Clock::now();
    int n = 0;
    while (n < records) {
        if (!h.beginTransaction()) return failed(h, "begin");
        for (int k = 0; k < 10000 && n < records; ++k) {
            if (!append(h, ++n)) return failed(h, "append");
        }
        if (!h.commitTransaction()) return failed(h, "commit");
    }
    took = seconds(t0);
    return true;
}

// Appends onto the end of the log: transactions of ten, then one per transaction.
bool appends(Figures& f) {
    TABHISTOR h;
    if (!h.open(0, 1, 0) || !h.last()) return failed(h, "HISTOR");
    int n = h.rec.Cislo;
    const int batched = 2000;
    auto t0 = Clock::now();
    for (int done = 0; done < batched; done += 10) {
        if (!h.beginTransaction()) return failed(h, "begin");
        for (int k = 0; k < 10; ++k) {
            if (!append(h, ++n)) return failed(h, "append");
        }
        if (!h.commitTransaction()) return failed(h, "commit");
    }
    f.batched.add(batched / seconds(t0), true);
    const int single = 300;
    t0 = Clock::now();
    for (int k = 0; k < single; ++k) {
        if (!append(h, ++n)) return failed(h, "append");
    }
    f.single.add(single / seconds(t0), true);
    return true;
}

// The start-up rebuild of both logs from the table.
bool rebuild(Figures& f) {
    FILTERMANAGER filters;
    if (!filters.isOpen()) {
        std::fprintf(stderr, "filters not loaded\n");
        return false;
    }
    ALARMLOG upd(filters, kScopeUpd);
    QUIETLOG epd(filters, kScopeEpd);
    epd.SetOptions(true, false, 0, 0);
    const auto t0 = Clock::now();
    rebuildTogether(upd, epd);
    f.rebuild.add(seconds(t0), false);
    if (!upd.passError().empty() || !epd.passError().empty()) {
        std::fprintf(stderr, "rebuild stopped: %s%s\n", upd.passError().c_str(), epd.passError().c_str());
        return false;
    }
    f.rebuilt = upd.Count();
    return true;
}

bool writeFilters() {
    TABFILTRY f;
    if (!f.create() || !f.open(0, 1, 0)) return failed(f, "FILTRY");
    const char* masks[] = {"Poplach ZONA 13 ", "skupina 7", "ZONA 9? "};
    for (const char* m : masks) {
        f.clearRecord();
        setText(f.rec.Maska, m);
        f.rec.TypFiltru = m[std::string(m).size() - 2] == '?' ? kMaskWildcard : kMaskPlain;
        f.rec.Denik = kScopeEpd | kScopeUpd;
        if (!f.save(1)) return failed(f, "FILTRY");
    }
    return true;
}

void row(const char* what, const Range& a, const Range& b, const char* format) {
    char la[64], lb[64];
    std::snprintf(la, sizeof la, format, a.best, a.worst);
    std::snprintf(lb, sizeof lb, format, b.best, b.worst);
    std::printf("%-40s %20s %20s\n", what, la, lb);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: server_bench URI [records] [runs]\n");
        return 2;
    }
    const std::string uri = argv[1];
    const long records = argc > 2 ? std::atol(argv[2]) : 1000000;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
    const std::string dir =
        (std::filesystem::temp_directory_path() / ("vrx-serverbench-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(dir);
    setSettingsPath(dir + "/VORAX.INI");
    setAliasDirectory("VRXPRIV", dir);
    setAliasDirectory("VRXSPOL", dir);
    Figures lite, server;
    bool ok = writeFilters() && loadFile(records, lite.load);
    if (ok) {
        db::DbError err;
        long long copied = 0;
        const auto t0 = Clock::now();
        ok = db::copyTable(dir, "HISTOR", uri, "HISTOR", err, copied);
        server.load = seconds(t0);
        if (!ok) std::fprintf(stderr, "copy to the server: %s\n", err.text().c_str());
    }
    for (int r = 0; ok && r < runs; ++r) {
        for (Figures* f : {&lite, &server}) {
            setAliasDirectory("VRXSPOL", f == &lite ? dir : uri);
            ok = ok && appends(*f) && rebuild(*f);
        }
    }
    {
        setAliasDirectory("VRXSPOL", uri);
        TABHISTOR h;
        if (!h.drop()) failed(h, "drop on the server");
    }
    std::filesystem::remove_all(dir);
    if (!ok) return 1;
    std::printf("%ld records, %d runs; best (worst)\n", records, runs);
    std::printf("%-40s %20s %20s\n", "", "SQLite", "PostgreSQL");
    row("appends/s, transactions of ten", lite.batched, server.batched, "%.0f (%.0f)");
    row("appends/s, one per transaction", lite.single, server.single, "%.0f (%.0f)");
    row("s start-up rebuild of UPD and EPD", lite.rebuild, server.rebuild, "%.2f (%.2f)");
    std::printf("%-40s %20.1f %20.1f\n", "s to load the log in bulk (once)", lite.load, server.load);
    std::printf("UPD entries after the rebuild: %ld / %ld\n", lite.rebuilt, server.rebuilt);
    return 0;
}
