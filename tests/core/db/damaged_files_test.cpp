// The table layer meets a damaged table file or a damaged settings file: it says which file, it
// does not crash, and it writes nothing into the damaged file (nor into the file a link leads to).
// Each case runs in a child process, so that a crash is seen as one; an unreadable file is read by
// user "nobody" when the test runs as root.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/db/damaged_test.h"
#include "core/db/dbfixture.h"
#include "db/tables.h"
#include "text/charset.h"

using namespace vrx;
using test::Damage;

namespace {

constexpr int kNoticed = 0, kUnnoticed = 1, kUnnamed = 3;

class DamagedFiles : public test::DbFixture {
  protected:
    void fillHistor(int n) {
        TABHISTOR h;
        ASSERT_TRUE(h.open(0, 1, 1));
        ASSERT_TRUE(h.beginTransaction());
        for (int i = 1; i <= n; ++i) {
            h.clearRecord();
            h.rec.Cislo = i;
            h.rec.Datum = 45000 + i / 100;
            setText(h.rec.Retezec, "POPLACH ZONA " + std::to_string(i) + std::string(120, '.'));
            ASSERT_TRUE(h.save(1));
        }
        ASSERT_TRUE(h.commitTransaction());
    }

    // Opens HISTOR writable (created when missing) and read-only, and reads every record, in a
    // child process (as "nobody" when asked). The child's exit status says whether each open or
    // read failed with a message naming `expected`; the messages come back in `messages`.
    int readHistor(bool asNobody, const std::string& expected, std::string& messages) {
        int out[2];
        if (::pipe(out) != 0) return -1;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(out[0]);
            if (asNobody && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(90);
            int status = kNoticed;
            for (int writable : {1, 0}) {
                TABHISTOR h;
                bool ok = h.open(0, writable, writable);
                if (ok) ok = h.recordCount() >= 0;
                if (ok) {
                    bool more = h.first();
                    while (more && !h.eof()) more = h.next();
                    ok = !h.lastError();
                }
                const std::string text = text::cp1250ToUtf8(h.errorText()) + "\n";
                if (::write(out[1], text.data(), text.size()) < 0) ::_exit(91);
                if (ok)
                    status = kUnnoticed;
                else if (text.find(expected) == std::string::npos && status == kNoticed)
                    status = kUnnamed;
            }
            ::_exit(status);
        }
        ::close(out[1]);
        char buf[4096];
        ssize_t n;
        while ((n = ::read(out[0], buf, sizeof buf)) > 0) messages.append(buf, static_cast<size_t>(n));
        ::close(out[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return status;
    }
};

}  // namespace

TEST_F(DamagedFiles, TheTableLayerNamesTheDamagedFileAndLeavesItAlone) {
    VRX_FILES_ONLY();
    const bool root = ::geteuid() == 0;
    if (root) {
        // "nobody" must reach the station's folders.
        for (const std::string& d : {dir.path(), shared, priv}) ::chmod(d.c_str(), 0777);
    }
    struct Case {
        const char* file;
        Damage damage;
    };
    std::vector<Case> cases;
    for (const char* file : {"HISTOR.DB", "VORAX.INI"}) {
        for (Damage d :
             {Damage::Truncated, Damage::RandomBytes, Damage::Directory, Damage::LinkToOtherFile, Damage::Unreadable})
            cases.push_back({file, d});
    }
    // Cut in half, the file loses the line of the shared tables.
    const std::string ini = "[ADRESARE]\r\nPrivTabulky=" + priv + "\r\nSpolTabulky=" + shared + "\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ", " + test::damageName(c.damage));
        // A sound station: settings, a log of 3000 records and a table of another kind.
        for (const auto& e : std::filesystem::directory_iterator(shared)) std::filesystem::remove_all(e.path());
        std::filesystem::remove_all(dir.file("VORAX.INI"));
        std::ofstream(dir.file("VORAX.INI"), std::ios::binary) << ini;
        fillHistor(3000);
        {
            TABKODY other;
            ASSERT_TRUE(other.open(0, 1, 1));
        }
        if (root) {
            for (const auto& e : std::filesystem::directory_iterator(shared)) ::chmod(e.path().c_str(), 0666);
            ::chmod(dir.file("VORAX.INI").c_str(), 0666);
        }
        const bool table = std::string(c.file) == "HISTOR.DB";
        const std::string path = table ? shared + "/HISTOR.DB" : dir.file("VORAX.INI");
        test::damage(path, c.damage, table ? shared + "/KODY.DB" : shared + "/HISTOR.DB");
        const test::FileRecord before = test::recordOf(path);

        std::string messages;
        const int status = readHistor(root && c.damage == Damage::Unreadable, c.file, messages);
        ASSERT_TRUE(WIFEXITED(status)) << "crashed: " << status << "\n" << messages;
        EXPECT_EQ(WEXITSTATUS(status), kNoticed) << messages;
        const test::FileRecord after = test::recordOf(path);
        EXPECT_TRUE(after == before) << test::describe(before) << " -> " << test::describe(after);
        if (c.damage == Damage::Unreadable) ::chmod(path.c_str(), 0666);
    }
}
