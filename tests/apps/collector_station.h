/*
 * SetUp gives each test its own station: the spol, priv and media directories, a VORAX.INI in the
 * temporary directory holding their paths, and freshly initialized tables. A test then adds the
 * port section with configurePort, starts the collector with start, polls with waitFor and ends it
 * with stop or killHard. Every started pid stays in running until waitEnd reaps it, so TearDown
 * kills whatever a failed assertion left behind. Results are read back from the journal file and
 * straight from HISTOR.DB through SQLite, never through the table layer.
 */
#pragma once
// A station directory for the headless collector in end-to-end tests: settings, tables, the
// collector started as a process with its journal in a file, and the full operating log read back.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sqlite3.h>

#include "db/tables.h"
#include "service/initialization.h"
#include "settings/inisoubor.h"
#include "testutil.h"

// posix_spawn in start() passes this process's environment on to the collector.
extern char** environ;

namespace vrx::test {

// One HISTOR row as stored() reads it: Cislo, Datum and Retezec, in that order.
struct StoredEvent {
    long number;
    long date;
    std::string text;
};

// Another program holding a table's write lock, past the table layer (see stored()).
class WriteLock {
  public:
    ~WriteLock() { release(); }
    // BEGIN IMMEDIATE takes the write lock at once. It returns false when the file cannot be
    // opened or the lock is not granted within the 5 s busy timeout. The lock is held until
    // release() or destruction.
    bool take(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return false;
        int on = 1;
        // These are the same two settings as in stored(), so closing this connection neither
        // checkpoints nor deletes the write-ahead log.
        sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_file_control(db_, "main", SQLITE_FCNTL_PERSIST_WAL, &on);
        sqlite3_busy_timeout(db_, 5000);
        return sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    // Rolling back discards nothing written, and the null check makes a second call, as from the
    // destructor, do nothing.
    void release() {
        if (!db_) return;
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
        db_ = nullptr;
    }

  private:
    sqlite3* db_ = nullptr;
};

class CollectorStation : public ::testing::Test {
  protected:
    explicit CollectorStation(Storage storage = Storage::Memory) : dir(storage) {}
    // Settings must point at this station's VORAX.INI before anything is written to them;
    // otherwise the directory entries would land in the default file.
    void SetUp() override {
        shared = dir.path() + "/spol";
        priv = dir.path() + "/priv";
        std::filesystem::create_directories(shared);
        std::filesystem::create_directories(priv);
        std::filesystem::create_directories(dir.path() + "/media");
        setSettingsPath(dir.file("VORAX.INI"));
        const INISOUBOR& ini = settings();
        ASSERT_TRUE(ini.writeString("ADRESARE", "SpolTabulky", shared));
        ASSERT_TRUE(ini.writeString("ADRESARE", "PrivTabulky", priv));
        ASSERT_TRUE(ini.writeString("ADRESARE", "Multimedia", dir.path() + "/media"));
        service::initializeTables({service::InitTable::Kody, service::InitTable::Filtry, service::InitTable::Hesla,
                                   service::InitTable::Ctecky, service::InitTable::Histor, service::InitTable::Audit},
                                  nullptr);
    }
    // Only pids not yet reaped by waitEnd are still listed, so no reaped pid gets a signal here.
    void TearDown() override {
        for (pid_t p : running) {
            ::kill(p, SIGKILL);
            ::waitpid(p, nullptr, 0);
        }
        // This restores the default settings file, so later tests do not read this station's
        // temporary one.
        setSettingsFile("VORAX.INI");
    }

    // Section "PORT" for a panel printing directly on `port` (or through the buffer unit).
    void configurePort(const std::string& port, int panelIndex, bool buffer = false) {
        const INISOUBOR& ini = settings();
        ASSERT_TRUE(ini.writeString("PORT", "Jmeno", port));
        ASSERT_TRUE(ini.writeNumber("PORT", "Rychlost", 9600));
        ASSERT_TRUE(ini.writeNumber("PORT", "DataBity", 8));
        ASSERT_TRUE(ini.writeReal("PORT", "StopBity", 1.0));
        ASSERT_TRUE(ini.writeString("PORT", "Parita", "zadna"));
        ASSERT_TRUE(ini.writeNumber("PORT", "Online", 1));
        ASSERT_TRUE(ini.writeNumber("PORT", "Buffer", buffer ? 1 : 0));
        ASSERT_TRUE(ini.writeNumber("PORT", "BufferTimeout", 300));
        ASSERT_TRUE(ini.writeNumber("USTREDNA", "Ustredna", panelIndex));
    }

    // The collector in `directory` (this station's by default), its standard error appended to
    // the journal file.
    pid_t start(const std::string& directory = {}, const std::string& journalFile = {}) {
        // Empty arguments select this station's directory and its collector.log.
        const std::string where = directory.empty() ? dir.path() : directory;
        const std::string journalPath = journalFile.empty() ? journal() : journalFile;
        std::string exe = VRX_COLLECTOR;
        std::vector<std::string> args = {exe, "--directory", where};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        // argv points into the strings of args, which outlive posix_spawn as locals of this call.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // The child opens descriptor 2 in append mode, so a second start() adds to the same
        // journal and earlier lines remain for journalText().
        posix_spawn_file_actions_addopen(&fa, 2, journalPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        pid_t pid = -1;
        const int r = posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        // On failure the result is -1 and nothing is added to running.
        if (r != 0) return -1;
        running.push_back(pid);
        return pid;
    }
    std::string journal() const { return dir.path() + "/collector.log"; }
    std::string journalText(const std::string& path = {}) const {
        std::ifstream f(path.empty() ? journal() : path);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    static size_t count(const std::string& haystack, const std::string& needle) {
        size_t n = 0;
        // The search restarts at p + 1, so overlapping matches count: "aa" occurs twice in "aaa".
        for (size_t p = haystack.find(needle); p != std::string::npos; p = haystack.find(needle, p + 1)) ++n;
        return n;
    }

    // The raw wait status once the process has ended; -1 when it did not end in time.
    int waitEnd(pid_t pid, int timeoutMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                std::erase(running, pid);
                return status;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }
    // An ended process is reaped by this call but stays in running. An error from waitpid also
    // gives false.
    bool alive(pid_t pid) {
        int status = 0;
        return ::waitpid(pid, &status, WNOHANG) == 0;
    }
    // SIGTERM and the exit status; -1 when it did not end normally.
    int stop(pid_t pid, int timeoutMs = 20000) {
        ::kill(pid, SIGTERM);
        const int status = waitEnd(pid, timeoutMs);
        // A timeout or a death by signal gives -1; exit(3) gives 3.
        return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void killHard(pid_t pid) {
        ::kill(pid, SIGKILL);
        waitEnd(pid, 10000);
    }

    // Done is asked before the deadline is checked, so a condition already true returns true even
    // with a timeout of 0.
    static bool waitFor(const std::function<bool()>& done, int timeoutMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // The full operating log, read past the table layer: a read-only connection that neither
    // checkpoints nor removes the write-ahead log when it closes, so that looking does not disturb
    // the collectors writing meanwhile.
    std::vector<StoredEvent> stored(const std::string& sharedDir = {}) {
        std::vector<StoredEvent> out;
        const std::string path = (sharedDir.empty() ? shared : sharedDir) + "/HISTOR.DB";
        sqlite3* db = nullptr;
        // A missing or unopenable file gives an empty result, so storedCount() reads 0 rather than
        // failing. The handle is closed even on failure.
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return out;
        }
        int on = 1;
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &on);
        // This waits up to 5 s on locks held by a collector writing at the same moment.
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* st = nullptr;
        // A failed prepare, such as when the HISTOR table is missing, also yields an empty result.
        if (sqlite3_prepare_v2(db, "SELECT Cislo, Datum, Retezec FROM HISTOR ORDER BY Cislo", -1, &st, nullptr) ==
            SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW) {
                // A NULL Retezec becomes an empty string.
                const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
                out.push_back(
                    {sqlite3_column_int64(st, 0), static_cast<long>(sqlite3_column_int64(st, 1)), t ? t : ""});
            }
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        return out;
    }
    std::vector<std::string> texts(const std::string& sharedDir = {}) {
        std::vector<std::string> out;
        for (const auto& e : stored(sharedDir)) out.push_back(e.text);
        return out;
    }
    // This opens and reads the whole table on every call, which happens every 20 ms when used
    // inside waitFor.
    long storedCount(const std::string& sharedDir = {}) { return static_cast<long>(stored(sharedDir).size()); }

    TempDir dir;
    std::string shared, priv;
    // Holds the pids started and not yet reaped by waitEnd.
    std::vector<pid_t> running;
    // Further options of every collector start() starts (e.g. a shorter port retry).
    std::vector<std::string> options;
};

}  // namespace vrx::test
