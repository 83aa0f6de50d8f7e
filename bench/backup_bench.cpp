// The backup of a full operating log of one million records (SQLite's online backup into a
// temporary name, then renamed) against a plain `cp` of the table file, which is what a copy costs
// at the least, and against `cp` followed by fsync (a copy as durable as the backup). Prints the
// times and the ratios (goal: at most 1.5 against `cp`).
//
//   backup_bench [records]   (default 1000000; the table is built in a temporary directory)
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "db/engine.h"
#include "db/tables.h"
#include "settings/inisoubor.h"
#include "text/strutil.h"

using namespace vrx;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

std::string lineOf(long n) {
    static const char* kinds[] = {"POPLACH ZONA", "ZAPNUTO UZ.", "VYPNUTO UZ.", "PORUCHA SIT", "TAMPER"};
    return text::format("%02ld:%02ld  %s %03ld  SKUPINA %ld  C.%ld", (n / 60) % 24, n % 60, kinds[n % 5],
                        n % 512, n % 8 + 1, n);
}

}  // namespace

int main(int argc, char** argv) {
    const long count = argc > 1 ? std::atol(argv[1]) : 1000000;
    namespace fs = std::filesystem;
    std::string dir =
        (fs::temp_directory_path() / ("vrx-backupbench-" + std::to_string(::getpid()))).string();
    std::string out = dir + "/zaloha";
    fs::create_directories(out);
    setSettingsPath(dir + "/VORAX.INI");
    if (!settings().writeString("ADRESARE", "SpolTabulky", dir)) return 1;

    {
        TABHISTOR h;
        if (!h.create() || !h.open(0, 1, 0)) {
            std::fprintf(stderr, "cannot create HISTOR in %s\n", dir.c_str());
            return 1;
        }
        for (long n = 1; n <= count;) {
            if (!h.beginTransaction()) return 1;
            for (int k = 0; k < 20000 && n <= count; ++k, ++n) {
                h.clearRecord();
                h.rec.Cislo = static_cast<int>(n);
                h.rec.Datum = 45000 + n / 5000;
                setText(h.rec.Retezec, lineOf(n));
                if (!h.save(1)) return 1;
            }
            if (!h.commitTransaction()) return 1;
        }
    }
    const std::string file = dir + "/HISTOR.DB";
    // A reader checkpoints nothing by itself: fold the WAL into the file so that `cp` copies the
    // whole table too.
    {
        TABHISTOR h;
        if (!h.open(1, 1, 0)) return 1;
    }
    std::printf("HISTOR.DB: %ld records, %.1f MB\n", count, static_cast<double>(fs::file_size(file)) / 1e6);

    double bestBackup = 1e9, bestCp = 1e9, bestCpSync = 1e9;
    for (int round = 0; round < 3; ++round) {
        fs::remove(out + "/01010101.DB");
        auto t0 = Clock::now();
        std::string error;
        if (!db::engine().table(dir, "HISTOR")->backupTo(out, "01010101", error)) {
            std::fprintf(stderr, "backup failed: %s\n", error.c_str());
            return 1;
        }
        bestBackup = std::min(bestBackup, seconds(t0));

        fs::remove(out + "/kopie.DB");
        t0 = Clock::now();
        std::string cmd = "cp '" + file + "' '" + out + "/kopie.DB'";
        if (std::system(cmd.c_str()) != 0) return 1;
        bestCp = std::min(bestCp, seconds(t0));

        // The same made durable, as the backup is before it takes its name.
        fs::remove(out + "/kopie.DB");
        t0 = Clock::now();
        if (std::system(cmd.c_str()) != 0) return 1;
        int fd = ::open((out + "/kopie.DB").c_str(), O_RDONLY);
        if (fd < 0 || ::fsync(fd) != 0) return 1;
        ::close(fd);
        bestCpSync = std::min(bestCpSync, seconds(t0));
    }
    std::printf("backup (online backup, durable, renamed)  %7.3f s\n", bestBackup);
    std::printf("cp of the file                            %7.3f s\n", bestCp);
    std::printf("cp of the file, then fsync                %7.3f s\n", bestCpSync);
    std::printf("ratio backup / cp                         %7.2f  (goal <= 1.5)\n", bestBackup / bestCp);
    std::printf("ratio backup / (cp + fsync)               %7.2f\n", bestBackup / bestCpSync);
    fs::remove_all(dir);
    return 0;
}
