// What the table layer must never do: hide a failure, hit another station's record, serve stale
// rows, take a table of another layout, write into a file that is gone, or refuse a read-only place.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/db/dbfixture.h"
#include "db/tables.h"
#include "platform/files.h"
#include "text/cz.h"

using namespace vrx;

namespace {

class Faults : public test::DbFixture {
  protected:
    void fillHistor(int n) {
        TABHISTOR h;
        ASSERT_TRUE(h.open(0, 1, 1));
        ASSERT_TRUE(h.beginTransaction());
        for (int i = 1; i <= n; ++i) {
            h.clearRecord();
            h.rec.Cislo = i;
            h.rec.Datum = 45000 + i / 100;
            setText(h.rec.Retezec, "POPLACH ZONA " + std::to_string(i));
            ASSERT_TRUE(h.save(1));
        }
        ASSERT_TRUE(h.commitTransaction());
    }
};

// Runs `body` in a child process with the identity of user "nobody"; its exit status.
template <class F>
int asNobody(F body) {
    pid_t pid = fork();
    if (pid == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(90);
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

}  // namespace

// A station's cursor still stands on a record another station removed, and a new record took its
// rowid: the change or removal must fail, and the new record stays as it was.
TEST_F(Faults, AStalePositionNeverHitsAnotherRecord) {
    enum class Op { UpdateHesla, DeleteHesla, UpdateKody, DeleteKody };
    for (Op op : {Op::UpdateHesla, Op::DeleteHesla, Op::UpdateKody, Op::DeleteKody}) {
        const bool kody = op == Op::UpdateKody || op == Op::DeleteKody;
        const bool update = op == Op::UpdateHesla || op == Op::UpdateKody;
        SCOPED_TRACE(static_cast<int>(op));
        TABHESLA ha, hb;
        TABKODY ka, kb;
        TABULKA& a = kody ? static_cast<TABULKA&>(ka) : ha;
        TABULKA& b = kody ? static_cast<TABULKA&>(kb) : hb;
        auto put = [&](TABULKA& t, int n, const std::string& name) {
            t.clearRecord();
            if (kody) {
                kb.rec.Kod = n;
                setText(kb.rec.Jmeno, name);
            } else {
                setText(hb.rec.Jmeno, name);
            }
            return t.save(1);
        };
        ASSERT_TRUE(kody ? kb.create() : hb.create());
        ASSERT_TRUE(b.open(0, 1, 0));
        for (int i = 1; i <= 3; ++i) ASSERT_TRUE(put(b, i, "op" + std::to_string(i)));
        ASSERT_TRUE(a.open(0, 1, 0));
        ASSERT_TRUE(a.last());  // station A reads "op3"
        ASSERT_TRUE(b.last());
        ASSERT_TRUE(b.deleteCurrent());  // station B removes it and adds "new"
        ASSERT_TRUE(put(b, 3, "new"));

        if (update) {
            EXPECT_FALSE(a.save(0));
        } else {
            EXPECT_FALSE(a.deleteCurrent());
        }
        EXPECT_EQ(a.lastError().code, db::kErrNotFound) << a.errorText();
        ASSERT_EQ(b.recordCount(), 3);
        ASSERT_TRUE(b.last());
        EXPECT_EQ(std::string(kody ? kb.rec.Jmeno : hb.rec.Jmeno), "new");
        a.close();
        b.close();
    }
}

// A table with damaged pages is an error with SQLite's cause, never an empty or shorter table.
TEST_F(Faults, ADamagedTableIsAnErrorNotAnEmptyTable) {
    VRX_FILES_ONLY();
    fillHistor(3000);
    const std::string path = shared + "/HISTOR.DB";
    const auto size = std::filesystem::file_size(path);
    ASSERT_GT(size, 20u * 4096);
    {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        const std::string junk(64, '\xff');
        for (std::uintmax_t page = 4; page * 4096 < size; page += 3) {
            f.seekp(static_cast<std::streamoff>(page * 4096));
            f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
        }
    }
    TABHISTOR h;
    bool failed = !h.open(0, 0, 0);
    long count = failed ? -1 : h.recordCount();
    failed = failed || count < 0;
    int seen = 0;
    for (bool ok = !failed && h.first(); ok && !h.eof(); ok = h.next()) ++seen;
    failed = failed || h.lastError();
    ASSERT_TRUE(failed) << "read " << seen << " records, count " << count;
    EXPECT_NE(count, 0);
    EXPECT_EQ(h.lastError().code & 0xff, 11) << h.errorText();  // SQLITE_CORRUPT
    EXPECT_NE(h.errorText().find("malformed"), std::string::npos) << h.errorText();
    std::vector<std::string> problems;
    ASSERT_TRUE(h.checkIntegrity(problems)) << h.errorText();
    EXPECT_FALSE(problems.empty());
}

// Another station changes and removes records ahead of a cursor that has read ahead: the cursor
// shows the new contents and passes the removed record.
TEST_F(Faults, ReadAheadSeesOtherStationsChangesAtTheNextStep) {
    fillHistor(300);
    TABHISTOR a, b;
    ASSERT_TRUE(a.open(0, 0, 0));
    ASSERT_TRUE(b.open(0, 1, 0));
    ASSERT_TRUE(a.first());
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(a.next());  // batches of 4, 16, 64 are read ahead
    ASSERT_TRUE(b.findEntry(50));
    setText(b.rec.Retezec, "ZMENENO");
    ASSERT_TRUE(b.save(0));
    ASSERT_TRUE(b.findEntry(60));
    ASSERT_TRUE(b.deleteCurrent());
    // The operator looks at the screen a moment before stepping on.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::vector<int> seen;
    while (a.rec.Cislo < 70 && a.next()) {
        seen.push_back(a.rec.Cislo);
        if (a.rec.Cislo == 50) {
            EXPECT_EQ(std::string(a.rec.Retezec), "ZMENENO");
        }
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 60), 0);
    EXPECT_EQ(seen.size(), 69u - 31u);
}

// A table file whose fields differ from the table's layout is refused with the cause.
TEST_F(Faults, ATableOfAnotherLayoutIsRefused) {
    struct Case {
        const char* what;
        db::TableSchema schema;
    };
    const Case cases[] = {
        {"one column", {{intField("Cislo")}, {}}},
        {"text too short", {{intField("Cislo"), dateField("Datum"), stringField("Retezec", 20)}, {}}},
        {"other name", {{intField("Cislo"), dateField("Datum"), stringField("Text", 200)}, {}}},
        {"a column more",
         {{intField("Cislo"), dateField("Datum"), stringField("Retezec", 200), intField("Navic")}, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto raw = db::engine().table(shared, "HISTOR");
        ASSERT_TRUE(raw->create(c.schema));
        TABHISTOR h;
        EXPECT_FALSE(h.open(0, 1, 1));
        EXPECT_EQ(h.lastError().code, db::kErrSchema);
        EXPECT_NE(h.errorText().find("HISTOR"), std::string::npos);
    }
    ASSERT_TRUE(db::engine().table(shared, "HISTOR")->create(TABHISTOR::schema()));
    TABHISTOR h;
    EXPECT_TRUE(h.open(0, 1, 0)) << h.errorText();
}

// The table file is deleted or replaced while the table is open: the next store fails with the
// cause instead of vanishing into the old file, and after opening again the store succeeds.
TEST_F(Faults, AFileDeletedOrReplacedUnderAnOpenTableIsNoticedAtTheNextStore) {
    VRX_FILES_ONLY();
    for (bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "replaced" : "deleted");
        fillHistor(3);
        TABHISTOR h;
        ASSERT_TRUE(h.open(0, 1, 0));
        const std::string path = shared + "/HISTOR.DB";
        if (replaced) {
            std::filesystem::create_directories(dir.path() + "/jinde");
            TABHISTOR other(TABULKA::InDirectory{dir.path() + "/jinde"});
            ASSERT_TRUE(other.create());
            std::filesystem::rename(dir.path() + "/jinde/HISTOR.DB", path);
        } else {
            std::filesystem::remove(path);
        }
        h.clearRecord();
        h.rec.Cislo = 4;
        EXPECT_FALSE(h.beginTransaction() && h.save(1) && h.commitTransaction());
        EXPECT_EQ(h.lastError().code, db::kErrCantOpen) << h.errorText();
        h.rollbackTransaction();
        if (!replaced) {
            ASSERT_TRUE(h.create());
        }
        ASSERT_TRUE(h.open(0, 1, 0)) << h.errorText();
        h.clearRecord();
        h.rec.Cislo = 4;
        EXPECT_TRUE(h.save(1)) << h.errorText();
        EXPECT_EQ(h.recordCount(), 1);
        h.close();
        std::filesystem::remove(path);
    }
}

// Stations start at the same moment on a fresh directory: all open the table one creates, also a
// third that finds it made while a second still looks whether it has to make it.
TEST_F(Faults, ProgramsCreatingTheSameTableAtOnceAllSucceed) {
    for (int round = 0; round < 15; ++round) {
        int go[2];
        ASSERT_EQ(pipe(go), 0);
        pid_t kids[3];
        for (pid_t& k : kids) {
            k = fork();
            if (k == 0) {
                char c;
                close(go[1]);
                if (read(go[0], &c, 1) != 1) _exit(3);
                TABLOGIN l;
                if (l.open(0, 1, 1)) _exit(0);
                std::fprintf(stderr, "%s\n", l.errorText().c_str());
                _exit(1);
            }
        }
        close(go[0]);
        ASSERT_EQ(write(go[1], "xxx", 3), 3);
        close(go[1]);
        for (pid_t k : kids) {
            int status = 0;
            waitpid(k, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
        }
        test::removeTable(shared, "LOGIN");
    }
}

// A table in a folder the user cannot write (as on read-only media) opens read-only and reads,
// and the file stays byte for byte what it was.
TEST_F(Faults, AReadOnlyOpenWorksWhereNothingCanBeWritten) {
    VRX_FILES_ONLY();
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as another user";
    }
    fillHistor(40);
    const std::string path = shared + "/HISTOR.DB";
    std::ifstream in(path, std::ios::binary);
    const std::string before((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(before.empty());
    ::chmod(dir.path().c_str(), 0755);
    ::chmod(shared.c_str(), 0755);
    ::chmod(path.c_str(), 0644);
    std::filesystem::remove(path + ".lck");
    const std::string folder = shared;
    EXPECT_EQ(asNobody([&] {
                  TABHISTOR h(TABULKA::InDirectory{folder});
                  if (!h.open(0, 0, 0)) {
                      std::fprintf(stderr, "%s\n", h.errorText().c_str());
                      return 1;
                  }
                  if (h.recordCount() != 40 || !h.last() || h.rec.Cislo != 40) return 2;
                  return 0;
              }),
              0);
    std::ifstream again(path, std::ios::binary);
    const std::string after((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(after == before) << "the file was changed";
}

// A settings file (Windows-1250) naming a folder with Czech letters reaches that folder.
TEST_F(Faults, AFolderWithCzechLettersIsReached) {
    VRX_FILES_ONLY();
    const std::string onDisk = dir.path() + "/společné";  // the file system's UTF-8 name
    std::filesystem::create_directories(onDisk);
    ASSERT_TRUE(settings().writeString("ADRESARE", "SpolTabulky", dir.path() + "/" + "společné"_cz));
    TABHISTOR h;
    ASSERT_TRUE(h.open(0, 1, 1)) << h.errorText();
    EXPECT_TRUE(std::filesystem::exists(onDisk + "/HISTOR.DB"));
    EXPECT_TRUE(platform::fileExists(h.filePath()));
    h.clearRecord();
    h.rec.Cislo = 1;
    EXPECT_TRUE(h.save(1)) << h.errorText();
}
