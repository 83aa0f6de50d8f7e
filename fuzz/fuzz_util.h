#pragma once
// Shared pieces of the fuzz targets: taking the input apart, a scratch directory, silent messages
// and a check that stops the run with a reason when an invariant breaks.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/messages.h"

namespace vrx::fuzz {

// Reads the input front to back; past its end every read gives zeros and empty strings.
class Input {
  public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    bool flag() { return (byte() & 1) != 0; }
    // Bytes up to (not including) the next zero byte, or the rest.
    std::string_view untilZero() {
        const size_t start = pos_;
        while (pos_ < size_ && data_[pos_] != 0) ++pos_;
        std::string_view s(reinterpret_cast<const char*>(data_) + start, pos_ - start);
        if (pos_ < size_) ++pos_;
        return s;
    }
    std::string_view take(size_t n) {
        n = std::min(n, size_ - pos_);
        std::string_view s(reinterpret_cast<const char*>(data_) + pos_, n);
        pos_ += n;
        return s;
    }
    std::string_view rest() { return take(size_ - pos_); }
    bool empty() const { return pos_ >= size_; }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// A directory of its own for the whole run, removed at exit.
inline const std::string& scratchDir() {
    static const std::string dir = [] {
        // Memory-backed when the machine has /dev/shm: the settings file and the tables sync every write.
        std::error_code ec;
        const std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : std::filesystem::temp_directory_path();
        std::string tmpl = (base / "vrxfuzzXXXXXX").string();
        if (!::mkdtemp(tmpl.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        static std::string removeAtExit;
        removeAtExit = tmpl;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(removeAtExit, ec);
        });
        return tmpl;
    }();
    return dir;
}

// Messages go nowhere; only their number is kept.
class SilentMessages : public platform::Messages {
  public:
    void show(std::string_view, std::string_view, platform::Icon) override { ++shown; }
    bool ask(std::string_view, std::string_view) override { return false; }
    void beep() override {}
    long shown = 0;
};

// A broken invariant: the reason on standard error, then abort, which libFuzzer reports as a crash
// and saves the input.
[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}
#define VRX_FUZZ_CHECK(cond)                   \
    do {                                       \
        if (!(cond)) ::vrx::fuzz::fail(#cond); \
    } while (0)

}  // namespace vrx::fuzz
