// The backup copy of a table (EngineTable::backupTo) read and written in large blocks: the copy is
// the table at one moment while another process rewrites and checkpoints it, and a copy that
// cannot be written fails with the system's cause and leaves nothing behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/db/dbfixture.h"
#include "db/backup_vfs.h"
#include "db/engine.h"
#include "db/tables.h"

using namespace vrx;

namespace {

class BackupCopy : public test::DbFixture {
  protected:
    void SetUp() override {
        DbFixture::SetUp();
        archive = dir.path() + "/archiv";
        std::filesystem::create_directories(archive);
    }

    // HISTOR with `n` records of about 100 bytes, all with the same text.
    void fillHistor(int n) {
        TABHISTOR h;
        ASSERT_TRUE(h.create());
        ASSERT_TRUE(h.open(0, 1, 0));
        ASSERT_TRUE(h.beginTransaction());
        for (int i = 1; i <= n; ++i) {
            h.clearRecord();
            h.rec.Cislo = i;
            h.rec.Datum = 46000;
            setText(h.rec.Retezec, "gen 0 " + std::string(80, 'x'));
            ASSERT_TRUE(h.save(1));
        }
        ASSERT_TRUE(h.commitTransaction());
    }

    // Adds to the table file of HISTOR a table "ballast" of `megabytes` rows of 1 MB of random bytes.
    void addBallast(int megabytes) {
        const std::string sql =
            "CREATE TABLE ballast(i INTEGER PRIMARY KEY, b BLOB); "
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            std::to_string(megabytes) +
            ") INSERT INTO ballast SELECT i, randomblob(1048576) FROM n; "
            "PRAGMA wal_checkpoint(TRUNCATE);";
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2((shared + "/HISTOR.DB").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }

    // The rows of `sql` on the file `path`, columns joined by '|'; "error: ..." when it fails.
    static std::vector<std::string> query(const std::string& path, const std::string& sql) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            std::vector<std::string> rows{std::string("error: ") + sqlite3_errmsg(db)};
            sqlite3_close(db);
            return rows;
        }
        std::vector<std::string> rows = query(db, sql);
        sqlite3_close(db);
        return rows;
    }
    static std::vector<std::string> query(sqlite3* db, const std::string& sql) {
        std::vector<std::string> rows;
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
        while (rc == SQLITE_OK || rc == SQLITE_ROW) {
            if ((rc = sqlite3_step(st)) != SQLITE_ROW) break;
            std::string row;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                const unsigned char* t = sqlite3_column_text(st, c);
                row += (c ? "|" : "") + std::string(t ? reinterpret_cast<const char*>(t) : "");
            }
            rows.push_back(row);
        }
        if (rc != SQLITE_DONE) rows.push_back(std::string("error: ") + sqlite3_errmsg(db));
        sqlite3_finalize(st);
        return rows;
    }

    std::string archive;
};

// Rewrites every record of HISTOR in one transaction per generation, with texts of changing
// length (so records move between pages), and checkpoints after each, until `stop` exists. Writes
// the number of generations into `done`; exits 0 when every step succeeded.
int rewriter(const std::string& table, const std::string& stop, const std::string& done) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(table.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return 1;
    sqlite3_busy_timeout(db, 5000);
    int generation = 0;
    while (!std::filesystem::exists(stop)) {
        ++generation;
        const std::string sql = "BEGIN IMMEDIATE; UPDATE HISTOR SET Retezec = 'gen " + std::to_string(generation) +
                                " ' || substr('" + std::string(120, 'x') + "', 1, " +
                                std::to_string(40 + generation * 37 % 81) +
                                "); COMMIT; PRAGMA wal_checkpoint(PASSIVE);";
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return 2;
        std::ofstream(done + ".new") << generation;
        std::filesystem::rename(done + ".new", done);
    }
    return sqlite3_close(db) == SQLITE_OK ? 0 : 3;
}

int generations(const std::string& done) {
    int n = 0;
    std::ifstream(done) >> n;
    return n;
}

}  // namespace

TEST_F(BackupCopy, ACopyWhileAnotherProcessRewritesAndCheckpointsIsOneMoment) {
    const int records = 20000;  // about 2 MB: several blocks read and written at once
    fillHistor(records);
    const std::string stop = dir.file("stop"), done = dir.file("done");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) _exit(rewriter(shared + "/HISTOR.DB", stop, done));

    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (generations(done) < 1 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const int first = generations(done);
    int copies = 0;
    // Copies until the other process has rewritten the table a few times meanwhile; each is checked
    // and removed.
    while ((copies < 5 || generations(done) < first + 4) && std::chrono::steady_clock::now() < until) {
        SCOPED_TRACE(copies);
        std::string error;
        ASSERT_TRUE(db::engine().table(shared, "HISTOR")->backupTo(archive, "K0101", error)) << error;
        ++copies;
        const std::string path = archive + "/K0101.DB";
        EXPECT_EQ(query(path, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
        // Every record from the same generation: no page of another moment.
        EXPECT_EQ(query(path, "SELECT count(*), count(DISTINCT Retezec) FROM \"K0101\""),
                  std::vector<std::string>{std::to_string(records) + "|1"});
        std::filesystem::remove(path);
    }
    const int last = generations(done);
    { std::ofstream(stop) << "x"; }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_GE(last, first + 4) << "the other process did not rewrite the table meanwhile";
}

TEST_F(BackupCopy, ACopyThatCannotBeWrittenFailsWithTheCauseAndLeavesNothing) {
    // The file size limit of the process makes the system refuse writes past it ("File too large").
    // A small copy under the table's own name is gathered whole and fails only when it is closed; a
    // large one fails while it is being written, and one under another name when the table inside
    // is renamed. A copy of 40 MB fails in the middle, after the first syncs along the way.
    struct {
        int records;
        int ballastMegabytes;
        rlim_t limit;
        const char* name;
    } cases[] = {{2000, 0, 64 * 1024, "HISTOR"},
                 {2000, 0, 64 * 1024, "K0101"},
                 {30000, 0, 64 * 1024, "HISTOR"},
                 {2000, 40, 24 * 1024 * 1024, "K0101"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.records) + " " + std::to_string(c.limit) + " " + c.name);
        std::filesystem::remove_all(shared);
        std::filesystem::remove_all(archive);
        std::filesystem::create_directories(shared);
        std::filesystem::create_directories(archive);
        fillHistor(c.records);
        if (c.ballastMegabytes > 0) addBallast(c.ballastMegabytes);
        const std::string errorFile = dir.file("error");
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{c.limit, c.limit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(90);
            std::string error;
            const bool copied = db::engine().table(shared, "HISTOR")->backupTo(archive, c.name, error);
            std::ofstream(errorFile) << error;
            _exit(copied ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        std::stringstream error;
        error << std::ifstream(errorFile).rdbuf();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << " " << error.str();
        EXPECT_NE(error.str().find(std::strerror(EFBIG)), std::string::npos) << error.str();
        // Neither the copy nor a part of it: only the companion lock file.
        for (const auto& e : std::filesystem::directory_iterator(archive)) {
            EXPECT_EQ(e.path().filename().string(), std::string(c.name) + ".DB.lck");
        }
        // The table itself is untouched.
        EXPECT_EQ(query(shared + "/HISTOR.DB", "SELECT count(*) FROM HISTOR"),
                  std::vector<std::string>{std::to_string(c.records)});
    }
}

TEST_F(BackupCopy, ACopyOfManyBlocksAndSyncsHoldsEveryByteOfTheTable) {
    // 40 MB: dozens of blocks written by the layer's thread while the file is synced along the way.
    fillHistor(2000);
    addBallast(40);
    std::string error;
    ASSERT_TRUE(db::engine().table(shared, "HISTOR")->backupTo(archive, "K0101", error)) << error;
    // Only the copy is left: no temporary file, no WAL beside it.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(archive)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"K0101.DB", "K0101.DB.lck"}));
    const std::string path = archive + "/K0101.DB";
    EXPECT_EQ(query(path, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    EXPECT_EQ(query(path, "SELECT count(*), sum(Cislo) FROM \"K0101\""), std::vector<std::string>{"2000|2001000"});
    // Every megabyte the same as in the table.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    EXPECT_EQ(query(db, "ATTACH '" + shared + "/HISTOR.DB' AS t"), std::vector<std::string>{});
    EXPECT_EQ(query(db, "SELECT count(*) FROM ballast c JOIN t.ballast USING (i) WHERE c.b = t.ballast.b"),
              std::vector<std::string>{"40"});
    sqlite3_close(db);
}

TEST_F(BackupCopy, TheReadingLayerServesNoBlockReadBeforeTheTransaction) {
    fillHistor(20000);
    const std::string table = shared + "/HISTOR.DB";
    ASSERT_NE(db::backupReadVfsName(), nullptr);
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open_v2(table.c_str(), &reader, SQLITE_OPEN_READONLY, db::backupReadVfsName()), SQLITE_OK);
    const std::string check = "SELECT count(*), min(substr(Retezec, 1, 5)), max(substr(Retezec, 1, 5)) FROM HISTOR";
    // The reader fetches the first block of the file and ends its transaction with most of it unused.
    EXPECT_EQ(query(reader, "SELECT substr(Retezec, 1, 5) FROM HISTOR WHERE rowid = 1"),
              std::vector<std::string>{"gen 0"});
    // Another connection rewrites every record and folds the WAL into the table file: the pages the
    // reader fetched in blocks are now other pages.
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open_v2(table.c_str(), &writer, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "UPDATE HISTOR SET Retezec = 'gen 1 ' || Cislo; PRAGMA wal_checkpoint(TRUNCATE);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(writer);
    EXPECT_EQ(query(writer, "PRAGMA wal_checkpoint(TRUNCATE)"), std::vector<std::string>{"0|0|0"});
    EXPECT_EQ(query(reader, check), std::vector<std::string>{"20000|gen 1|gen 1"});
    EXPECT_EQ(query(reader, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    sqlite3_close(writer);
    sqlite3_close(reader);
}
