// The disk of the tables fills up while the panel prints: the collector keeps the events, stores
// them in order once there is room again, reports the outage once and the recovery once, and the
// settings file beside the tables stays as it was. The small disk is a size-limited tmpfs where
// the test may mount one (root, in a mount namespace of its own); everywhere the collector also
// runs under a file size limit, which fails its writes the same way.
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "collector_station.h"
#include "panelsim.h"
#include "text/strutil.h"

using namespace vrx;

namespace {

constexpr int kUnspecified = 19;  // "MHU 109": lines stored as printed

std::string fileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// A tmpfs of `bytes` at `where`, in a mount namespace of this process (and its children) only, so
// nothing is left mounted when the test ends however it ends. False where mounting is not allowed.
bool mountSmallDisk(const std::string& where, size_t bytes) {
    static const bool ownNamespace = ::unshare(CLONE_NEWNS) == 0 &&
                                     ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    if (!ownNamespace) return false;
    return ::mount("tmpfs", where.c_str(), "tmpfs", 0, text::format("size=%zu", bytes).c_str()) == 0;
}

// Writes zeros into `path` until the disk takes no more; the bytes written.
size_t fillDisk(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return 0;
    const std::string chunk(4096, '\0');
    size_t total = 0;
    for (;;) {
        const ssize_t n = ::write(fd, chunk.data(), chunk.size());
        if (n <= 0) break;
        total += static_cast<size_t>(n);
    }
    ::close(fd);
    return total;
}

bool setFileSizeLimit(pid_t pid, rlim_t bytes) {
    const struct rlimit limit = {bytes, RLIM_INFINITY};
    return ::prlimit(pid, RLIMIT_FSIZE, &limit, nullptr) == 0;
}

enum class Disk { Tmpfs, FileSizeLimit };

class FullDisk : public test::CollectorStation, public ::testing::WithParamInterface<Disk> {
  protected:
    void TearDown() override {
        test::CollectorStation::TearDown();
        if (mounted_) ::umount2(small_.c_str(), MNT_DETACH);
    }

    // The station's settings and tables on the small disk.
    void prepareSmallDisk(const std::string& port) {
        small_ = dir.path() + "/maly";
        std::filesystem::create_directories(small_);
        if (GetParam() == Disk::Tmpfs) {
            mounted_ = mountSmallDisk(small_, 4u << 20);
            if (!mounted_) GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(errno);
        }
        for (const char* d : {"/spol", "/priv", "/media"}) std::filesystem::create_directories(small_ + d);
        shared = small_ + "/spol";
        priv = small_ + "/priv";
        setSettingsPath(small_ + "/VORAX.INI");
        const INISOUBOR& ini = settings();
        ASSERT_TRUE(ini.writeString("ADRESARE", "SpolTabulky", shared));
        ASSERT_TRUE(ini.writeString("ADRESARE", "PrivTabulky", priv));
        ASSERT_TRUE(ini.writeString("ADRESARE", "Multimedia", small_ + "/media"));
        ASSERT_TRUE(service::initializeTables({service::InitTable::Filtry, service::InitTable::Histor,
                                               service::InitTable::Audit},
                                              nullptr));
        configurePort(port, kUnspecified);
    }

    std::string small_;
    bool mounted_ = false;
};

}  // namespace

TEST_P(FullDisk, EventsWaitAndAreStoredInOrderAndTheSettingsFileStaysWhole) {
    const int before = 20, total = 400;
    panelsim::PseudoTerminal pty;
    ASSERT_TRUE(pty.open());
    prepareSmallDisk(pty.slavePath());
    if (IsSkipped() || HasFatalFailure()) return;
    const pid_t pid = start(small_, journal());
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waitFor([&] { return journalText().find("sběr dat běží") != std::string::npos; }, 10000))
        << journalText();
    std::vector<std::string> lines;
    for (int i = 1; i <= total; ++i) lines.push_back(text::format("PLNY DISK %06d", i));
    std::string first;
    for (int i = 0; i < before; ++i) first += lines[static_cast<size_t>(i)] + "\r\n";
    ASSERT_TRUE(panelsim::writeAll(pty.master(), first.data(), first.size(), nullptr));
    ASSERT_TRUE(waitFor([&] { return storedCount() == before; }, 10000)) << journalText();

    const std::string iniPath = small_ + "/VORAX.INI";
    const std::string iniBefore = fileBytes(iniPath);
    if (GetParam() == Disk::Tmpfs) {
        ASSERT_GT(fillDisk(small_ + "/vypln"), 0u);
    } else {
        // Every file the collector writes is small so far but for the write-ahead log of the table.
        ASSERT_TRUE(setFileSizeLimit(pid, 64 * 1024)) << std::strerror(errno);
    }
    std::atomic<bool> stopPrinting{false};
    long printed = 0;
    std::thread panel([&] {
        const std::vector<std::string> rest(lines.begin() + before, lines.end());
        printed = panelsim::printLines(pty.master(), rest, panelsim::PrintOptions{}, &stopPrinting, &pty);
    });
    const bool failed =
        waitFor([&] { return journalText().find("nelze zapsat do úplného provozního deníku") != std::string::npos; },
                20000);
    // The panel goes on printing into the outage; the collector reads everything.
    const bool allRead = failed && waitFor([&] { return printed == total - before && pty.unreadBytes() == 0; }, 20000);
    stopPrinting = !allRead;
    panel.join();
    ASSERT_TRUE(failed) << journalText();
    ASSERT_TRUE(allRead) << printed << "\n" << journalText();
    EXPECT_TRUE(alive(pid));
    const long storedMeanwhile = storedCount();
    EXPECT_LT(storedMeanwhile, total) << journalText();

    // A settings write on the full disk fails and leaves the file as it was.
    if (GetParam() == Disk::Tmpfs) {
        EXPECT_FALSE(settings().writeString("SYSTEM", "Poznamka", std::string(8192, 'x')));
    } else {
        const pid_t child = ::fork();
        if (child == 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            const struct rlimit limit = {static_cast<rlim_t>(iniBefore.size()), RLIM_INFINITY};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
            ::_exit(settings().writeString("SYSTEM", "Poznamka", std::string(8192, 'x')) ? 1 : 0);
        }
        int status = -1;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_EQ(fileBytes(iniPath), iniBefore);

    // Room again: the waiting events are stored in order.
    if (GetParam() == Disk::Tmpfs)
        ASSERT_TRUE(std::filesystem::remove(small_ + "/vypln"));
    else
        ASSERT_TRUE(setFileSizeLimit(pid, RLIM_INFINITY));
    ASSERT_TRUE(waitFor([&] { return storedCount() == total; }, 30000)) << storedCount() << "\n" << journalText();
    EXPECT_EQ(stop(pid), 0) << journalText();
    const auto got = stored();
    ASSERT_EQ(got.size(), static_cast<size_t>(total));
    for (int i = 0; i < total; ++i) {
        ASSERT_EQ(got[static_cast<size_t>(i)].number, i + 1);
        ASSERT_EQ(got[static_cast<size_t>(i)].text, lines[static_cast<size_t>(i)]);
    }
    const std::string j = journalText();
    EXPECT_EQ(count(j, "nelze zapsat do úplného provozního deníku"), 1u) << j;
    EXPECT_EQ(count(j, "opět funguje"), 1u) << j;
    // The queue file beside the private tables, on the same disk here, says so once too.
    EXPECT_LE(count(j, "Nelze zapsat do fronty událostí"), 1u) << j;
    EXPECT_EQ(fileBytes(iniPath), iniBefore);
}

INSTANTIATE_TEST_SUITE_P(Disks, FullDisk, ::testing::Values(Disk::Tmpfs, Disk::FileSizeLimit),
                         [](const auto& p) { return p.param == Disk::Tmpfs ? "Tmpfs" : "FileSizeLimit"; });
