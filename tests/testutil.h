#pragma once
// A fresh, empty directory per test, removed afterwards.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace vrx::test {

// Where a test's files live. Throwaway tables go to memory-backed storage, where SQLite's syncs
// cost nothing; a test about what survives a killed process or a crash asks for a real disk.
enum class Storage { Memory, Disk };

class TempDir {
  public:
    explicit TempDir(Storage storage = Storage::Memory) {
        namespace fs = std::filesystem;
        const fs::path root = rootFor(storage);
        fs::create_directories(root);
        std::string tmpl = (root / "vrx-test-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp " + tmpl);
        path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

    // VRX_TEST_TMP (memory) and VRX_TEST_DISK_TMP (disk) choose the parent directory; without
    // them memory means /dev/shm where it is a writable directory, and the disk is the temp directory.
    static std::filesystem::path rootFor(Storage storage) {
        namespace fs = std::filesystem;
        const char* chosen = std::getenv(storage == Storage::Memory ? "VRX_TEST_TMP" : "VRX_TEST_DISK_TMP");
        if (chosen && *chosen) return chosen;
        if (storage == Storage::Memory) {
            std::error_code ec;
            if (fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK | X_OK) == 0) return "/dev/shm";
        }
        return fs::temp_directory_path();
    }

  private:
    std::string path_;
};

// Runs the test body with the working directory changed, and changes it back.
class ChangeDir {
  public:
    explicit ChangeDir(const std::string& dir) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~ChangeDir() { std::filesystem::current_path(old_); }

  private:
    std::filesystem::path old_;
};

}  // namespace vrx::test
