// Settings file figures: reads of a few keys (as the start-up and every intake tick make them) from a
// settings file of the given size, first just after it was written (read from the file every time),
// then once it has been still for two seconds (read again only when it changes). Prints reads per
// second and the time of the reads one start-up makes.
//
//   settings_bench [megabytes]   (default 10; the file in a temporary directory)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "settings/inisoubor.h"

using namespace vrx;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// The keys one start of the collector reads, about (settings of the port, panel, directories, printing).
constexpr int kReadsPerStart = 60;

// Reads of three keys, repeated for about a second; reads per second.
double readsPerSecond(const INISOUBOR& ini) {
    const auto t0 = Clock::now();
    long reads = 0, sum = 0;
    do {
        sum += ini.readNumber("PORT", "Online", 0) + ini.readNumber("PORT", "Buffer", 0);
        sum += static_cast<long>(ini.readString("ADRESARE", "SpolTabulky", "").size());
        reads += 3;
    } while (seconds(t0) < 1.0);
    if (sum < 0) std::puts("");
    return static_cast<double>(reads) / seconds(t0);
}

}  // namespace

int main(int argc, char** argv) {
    const long megabytes = argc > 1 ? std::atol(argv[1]) : 10;
    char tmpl[] = "/tmp/vrx-settings-bench-XXXXXX";
    if (!::mkdtemp(tmpl)) return 1;
    const std::string path = std::string(tmpl) + "/VORAX.INI";
    {
        // A large section of its own first (a tool's notes, a pasted log), the program's keys after it.
        std::ofstream f(path, std::ios::binary);
        f << "[POZNAMKY]\r\n";
        std::string line = "Radek=" + std::string(90, 'x') + "\r\n";
        for (long written = 0; written < megabytes * 1024 * 1024; written += static_cast<long>(line.size())) f << line;
        f << "[ADRESARE]\r\nSpolTabulky=/srv/vorax/spol\r\n[PORT]\r\nOnline=1\r\nBuffer=0\r\n";
    }
    const INISOUBOR ini = INISOUBOR::atPath(path);
    const double fresh = readsPerSecond(ini);
    std::printf("%ld MB file, just written: %10.0f reads/s, %8.3f s for the reads of one start\n", megabytes, fresh,
                kReadsPerStart / fresh);
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    const double still = readsPerSecond(ini);
    std::printf("%ld MB file, unchanged:    %10.0f reads/s, %8.3f s for the reads of one start\n", megabytes, still,
                kReadsPerStart / still);
    std::filesystem::remove_all(tmpl);
    return 0;
}
