// Deletion of a range of days from the full operating log with the renumbering of the rest, in
// its one transaction. Prints the records deleted and renumbered per second.
//
//   deletion_bench [records]   (default 200000 over 40 days; the middle ten days are deleted)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "db/tables.h"
#include "filters/log_deletion.h"
#include "settings/inisoubor.h"

using namespace vrx;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
    const long n = argc > 1 ? std::atol(argv[1]) : 200000;
    const std::string dir =
        (std::filesystem::temp_directory_path() / ("vrx-delbench-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(dir);
    setSettingsPath(dir + "/VORAX.INI");
    if (!settings().writeString("ADRESARE", "SpolTabulky", dir)) return 1;
    const long perDay = n / 40 > 0 ? n / 40 : 1;
    {
        TABHISTOR h;
        if (!h.create() || !h.open(0, 1, 0) || !h.beginTransaction()) {
            std::fprintf(stderr, "cannot create HISTOR in %s\n", dir.c_str());
            return 1;
        }
        for (long i = 1; i <= n; ++i) {
            h.clearRecord();
            h.rec.Cislo = static_cast<int>(i);
            h.rec.Datum = 45000 + (i - 1) / perDay;
            setText(h.rec.Retezec, "POPLACH ZONA " + std::to_string(i % 512) + " C." + std::to_string(i));
            if (!h.save(1)) return 1;
        }
        if (!h.commitTransaction()) return 1;
    }
    long pointer = n;
    const auto t0 = Clock::now();
    const filters::DeletionOutcome out = filters::deleteFullLogRecords(false, 45015, 45024, pointer);
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    std::printf("%-40s %10ld records in %7.3f s  %10.0f /s  (%ld deleted, %ld kept, pointer %ld)\n",
                "delete 10 of 40 days and renumber", n, secs, static_cast<double>(n) / secs, out.deleted, out.kept,
                pointer);
    std::filesystem::remove_all(dir);
    return out.ok ? 0 : 1;
}
