// The full operating log on the server against SQLite, same machine, same program: appends per
// second as the intake stores events (transactions of ten, and single stores), and the start-up
// read of a log of one million records through the table cursor (first, then next to the end, every
// record loaded), which is the table side of rebuilding the logs at start-up.
//
//   server_bench URI [records]   URI: "postgresql://…?schema=NAME" of an existing, empty schema;
//                                records default 1000000. The SQLite side runs in a temporary
//                                directory. Both tables are removed afterwards.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "db/engine.h"
#include "db/tables.h"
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

struct Figures {
    double batched = 0, single = 0, load = 0, walk = 0;
};

bool run(const std::string& location, long records, Figures& f) {
    setAliasDirectory("VRXSPOL", location);
    TABHISTOR h;
    if (!h.open(0, 1, 1) || !h.empty()) {
        std::fprintf(stderr, "%s\n", h.errorText().c_str());
        return false;
    }
    int n = 0;
    // Transactions of ten, as the intake stores a tick's events.
    const int batched = 20000;
    auto t0 = Clock::now();
    while (n < batched) {
        if (!h.beginTransaction()) return false;
        for (int k = 0; k < 10; ++k) {
            if (!append(h, ++n)) return false;
        }
        if (!h.commitTransaction()) return false;
    }
    f.batched = batched / seconds(t0);
    const int single = 2000;
    t0 = Clock::now();
    for (int k = 0; k < single; ++k) {
        if (!append(h, ++n)) return false;
    }
    f.single = single / seconds(t0);
    t0 = Clock::now();
    while (n < records) {
        if (!h.beginTransaction()) return false;
        for (int k = 0; k < 10000 && n < records; ++k) {
            if (!append(h, ++n)) return false;
        }
        if (!h.commitTransaction()) return false;
    }
    f.load = seconds(t0);
    h.close();

    TABHISTOR r;
    if (!r.open(0, 0, 0)) return false;
    t0 = Clock::now();
    long seen = 0;
    long long sum = 0;
    if (!r.first()) return false;
    do {
        ++seen;
        sum += r.rec.Cislo;
    } while (r.next());
    f.walk = seconds(t0);
    if (r.lastError() || seen != records || sum != static_cast<long long>(records) * (records + 1) / 2) {
        std::fprintf(stderr, "walk read %ld records: %s\n", seen, r.errorText().c_str());
        return false;
    }
    r.close();
    return h.drop();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: server_bench URI [records]\n");
        return 2;
    }
    const std::string uri = argv[1];
    const long records = argc > 2 ? std::atol(argv[2]) : 1000000;
    const std::string dir =
        (std::filesystem::temp_directory_path() / ("vrx-serverbench-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(dir);
    setSettingsPath(dir + "/VORAX.INI");
    Figures lite, server;
    const bool ok = run(dir, records, lite) && run(uri, records, server);
    std::filesystem::remove_all(dir);
    if (!ok) return 1;
    std::printf("%-44s %12s %12s\n", "", "SQLite", "PostgreSQL");
    std::printf("%-44s %12.0f %12.0f\n", "appends/s, transactions of ten", lite.batched, server.batched);
    std::printf("%-44s %12.0f %12.0f\n", "appends/s, one per transaction", lite.single, server.single);
    std::printf("%-44s %12.2f %12.2f\n", "s to load the rest up to the records", lite.load, server.load);
    std::printf("%-44s %12.2f %12.2f\n", ("s start-up read of " + std::to_string(records) + " records").c_str(),
                lite.walk, server.walk);
    return 0;
}
