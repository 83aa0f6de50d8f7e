// The backup of a full operating log of one million records (SQLite's online backup into a
// temporary name, then renamed) against a plain `cp` of the table file, which is what a copy costs
// at the least, and against `cp` followed by fsync (a copy as durable as the backup). Prints the
// times and the ratios (goal: at most 1.5 against `cp`): the best of several rounds, and the spread
// of the ratio taken round by round (each backup against the `cp` right after it, which shares its
// moment of the machine's load), and the processor time each takes, which the load hardly changes.
//
// The backup's time includes SQLite's integrity check of the finished copy before it takes its name
// (a copy of a damaged table is never kept): on a million records that check is most of it. `cp`
// checks nothing, so the bench also times the same promise made by hand: `cp`, then the sqlite3
// shell's `PRAGMA integrity_check` of the copy, and prints the backup's ratio to that.
//
// A copy that must be on the disk before it counts cannot be faster than the disk: `cp` alone only
// fills the page cache. So the bench also makes the best durable copy it can without SQLite (the same
// bytes read and written in large blocks, the writeback started after each block and the file synced
// alongside, then synced once more) and prints its ratio to `cp`: the floor of the backup's ratio on
// this disk.
//
//   backup_bench [records [rounds]]   (default 1000000 and 7; the table is built in a temporary
//                                     directory)
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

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

// Processor time (user and system) of this process or of its finished children.
double cpuSeconds(int who) {
    rusage r{};
    getrusage(who, &r);
    return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// "best  median  worst" of `v`.
std::string spread(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return text::format("%7.3f %7.3f %7.3f", v.front(), v[v.size() / 2], v.back());
}

// The best durable copy of `from` into `to` without SQLite: 1 MB blocks, the kernel started on each
// block's writeback at once, a second thread syncing the file every 16 MB written, a last sync. False
// when anything fails.
bool durableCopy(const std::string& from, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool ok = in >= 0 && out >= 0;
    std::vector<char> block(size_t{1} << 20);
    std::atomic<long long> written{0};
    std::atomic<bool> done{false}, syncFailed{false};
    std::thread syncer;
    if (ok) {
        syncer = std::thread([&] {
            long long synced = 0;
            while (!done) {
                if (written - synced >= (16LL << 20)) {
                    synced = written;
                    if (::fdatasync(out) != 0) syncFailed = true;
                } else {
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
            }
        });
    }
    for (off_t at = 0; ok;) {
        const ssize_t n = ::pread(in, block.data(), block.size(), at);
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = ::pwrite(out, block.data(), static_cast<size_t>(n), at) == n &&
             ::sync_file_range(out, at, n, SYNC_FILE_RANGE_WRITE) == 0;
        at += n;
        written = at;
    }
    done = true;
    if (syncer.joinable()) syncer.join();
    ok = ok && !syncFailed && ::fsync(out) == 0;
    if (in >= 0) ::close(in);
    if (out >= 0 && ::close(out) != 0) ok = false;
    return ok;
}

std::string lineOf(long n) {
    static const char* kinds[] = {"POPLACH ZONA", "ZAPNUTO UZ.", "VYPNUTO UZ.", "PORUCHA SIT", "TAMPER"};
    return text::format("%02ld:%02ld  %s %03ld  SKUPINA %ld  C.%ld", (n / 60) % 24, n % 60, kinds[n % 5], n % 512,
                        n % 8 + 1, n);
}

}  // namespace

int main(int argc, char** argv) {
    const long count = argc > 1 ? std::atol(argv[1]) : 1000000;
    namespace fs = std::filesystem;
    std::string dir = (fs::temp_directory_path() / ("vrx-backupbench-" + std::to_string(::getpid()))).string();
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

    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    std::vector<double> backup, cp, cpSync, cpCheck, durable, ratio, ratioSync, ratioCheck, ratioDurable, backupCpu,
        cpCpu;
    for (int round = 0; round < rounds; ++round) {
        fs::remove(out + "/01010101.DB");
        auto t0 = Clock::now();
        double c0 = cpuSeconds(RUSAGE_SELF);
        std::string error;
        if (!db::engine().table(dir, "HISTOR")->backupTo(out, "01010101", error)) {
            std::fprintf(stderr, "backup failed: %s\n", error.c_str());
            return 1;
        }
        backup.push_back(seconds(t0));
        backupCpu.push_back(cpuSeconds(RUSAGE_SELF) - c0);

        fs::remove(out + "/kopie.DB");
        t0 = Clock::now();
        c0 = cpuSeconds(RUSAGE_CHILDREN);
        std::string cmd = "cp '" + file + "' '" + out + "/kopie.DB'";
        if (std::system(cmd.c_str()) != 0) return 1;
        cp.push_back(seconds(t0));
        cpCpu.push_back(cpuSeconds(RUSAGE_CHILDREN) - c0);

        // The copy checked as the backup checks its own: the sqlite3 shell's integrity check.
        fs::remove(out + "/kopie.DB");
        t0 = Clock::now();
        std::string check = cmd + " && sqlite3 '" + out + "/kopie.DB' 'PRAGMA integrity_check' | grep -qx ok";
        if (std::system(check.c_str()) != 0) return 1;
        cpCheck.push_back(seconds(t0));

        // The same made durable, as the backup is before it takes its name.
        fs::remove(out + "/kopie.DB");
        t0 = Clock::now();
        if (std::system(cmd.c_str()) != 0) return 1;
        int fd = ::open((out + "/kopie.DB").c_str(), O_RDONLY);
        if (fd < 0 || ::fsync(fd) != 0) return 1;
        ::close(fd);
        cpSync.push_back(seconds(t0));

        // The durable copy without SQLite, of the copy `cp` made (the same bytes, in the page cache
        // as the table is).
        fs::remove(out + "/trvala.DB");
        t0 = Clock::now();
        if (!durableCopy(out + "/kopie.DB", out + "/trvala.DB")) return 1;
        durable.push_back(seconds(t0));
        ratio.push_back(backup.back() / cp.back());
        ratioSync.push_back(backup.back() / cpSync.back());
        ratioCheck.push_back(backup.back() / cpCheck.back());
        ratioDurable.push_back(durable.back() / cp.back());
    }
    const double best = *std::min_element(backup.begin(), backup.end());
    const double bestCp = *std::min_element(cp.begin(), cp.end());
    const double bestCpSync = *std::min_element(cpSync.begin(), cpSync.end());
    const double bestCpCheck = *std::min_element(cpCheck.begin(), cpCheck.end());
    const double bestDurable = *std::min_element(durable.begin(), durable.end());
    std::printf("%d rounds                                     best  median   worst\n", rounds);
    std::printf("backup (online backup, durable, renamed)  %s s\n", spread(backup).c_str());
    std::printf("cp of the file                            %s s\n", spread(cp).c_str());
    std::printf("cp of the file, then fsync                %s s\n", spread(cpSync).c_str());
    std::printf("cp, then sqlite3 integrity_check          %s s\n", spread(cpCheck).c_str());
    std::printf("durable copy without SQLite (synced along) %s s\n", spread(durable).c_str());
    std::printf("processor time of the backup              %s s\n", spread(backupCpu).c_str());
    std::printf("processor time of cp (with its shell)     %s s\n", spread(cpCpu).c_str());
    std::printf("ratio backup / cp, round by round         %s\n", spread(ratio).c_str());
    std::printf("ratio backup / (cp + fsync), by round     %s\n", spread(ratioSync).c_str());
    std::printf("ratio backup / (cp + check), by round     %s\n", spread(ratioCheck).c_str());
    std::printf("ratio of the best times, backup / cp      %7.2f  (goal <= 1.5)\n", best / bestCp);
    std::printf("ratio of the best times, / (cp + check)   %7.2f  (the same promise: a checked copy)\n",
                best / bestCpCheck);
    std::printf("ratio of the best times, / (cp + fsync)   %7.2f\n", best / bestCpSync);
    std::printf("ratio of the best times, / durable copy   %7.2f\n", best / bestDurable);
    std::printf("floor: durable copy / cp, round by round  %s\n", spread(ratioDurable).c_str());
    std::printf("floor: best durable copy / best cp        %7.2f  (no durable copy, backup or not, beats this)\n",
                bestDurable / bestCp);
    fs::remove_all(dir);
    return 0;
}
