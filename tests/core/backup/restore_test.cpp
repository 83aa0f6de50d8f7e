#include <algorithm>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "backup/backup.h"
#include "backup_fixture.h"
#include "db/engine.h"
#include "operators/audit.h"
#include "service/restore.h"
#include "settings/inisoubor.h"
#include "text/cz.h"

using namespace vrx;
using service::RestoreKind;

namespace {

class Restore : public test::BackupFixture {
  protected:
    void SetUp() override {
        BackupFixture::SetUp();
        ASSERT_TRUE(settings().writeString("ADRESARE", "SpolZaloha", archive));
        ASSERT_TRUE(settings().writeString("ADRESARE", "PrivZaloha", archive));
    }
    // A KODY table with one card user, backed up to the archive directory.
    void backUpKody(int code) {
        TABKODY k;
        ASSERT_TRUE(k.create());
        ASSERT_TRUE(k.open(0, 1, 0));
        k.clearRecord();
        k.rec.Kod = code;
        ASSERT_TRUE(k.save(1));
        k.close();
        std::string error;
        ASSERT_TRUE(db::engine().table(shared, "KODY")->backupTo(archive, "KODY", error)) << error;
    }
    int firstCode() {
        TABKODY k;
        if (!k.open(0, 0, 0) || !k.first() || k.eof()) return -1;
        return k.rec.Kod;
    }
    std::vector<std::string> run(RestoreKind kind, bool expectOk) {
        std::vector<std::string> lines;
        EXPECT_EQ(service::restoreTables(kind, kind == RestoreKind::Shared ? shared : priv,
                                         [&](const std::string& l) { lines.push_back(text::cp1250ToUtf8(l)); }),
                  expectOk);
        return lines;
    }
};

}  // namespace

TEST_F(Restore, OnlyKodyInTheBackupIsRestoredThenEveryTableIndexed) {
    backUpKody(77);
    {
        TABKODY k;  // the table changed since the backup
        ASSERT_TRUE(k.create());
    }
    auto lines = run(RestoreKind::Shared, true);
    // HISTOR is missing: its line says so, with the cause on an indented line below, and indexing
    // goes on with FILTRY.
    std::vector<std::string> causes;
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [&](const std::string& l) {
                                   if (l.rfind("    ", 0) != 0) return false;
                                   causes.push_back(l);
                                   return true;
                               }),
                lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"KODY.DB      - OK", "KODY.DB      - index OK.",
                                               "HISTOR.DB    - nelze otevřít.", "FILTRY.DB    - nelze otevřít.",
                                               "CTECKY.DB    - nelze otevřít.", "AUDIT.DB     - index OK."}));
    ASSERT_EQ(causes.size(), 3u);
    for (const auto& c : causes) EXPECT_NE(c.find("SQLite"), std::string::npos) << c;
    EXPECT_EQ(firstCode(), 77);
    EXPECT_FALSE(std::filesystem::exists(shared + "/HESLA.DB"));
    EXPECT_EQ(auditTexts(), (std::vector<std::string>{"Indexování tabulek", "Obnova společných tabulek"}));
}

TEST_F(Restore, NamesAreComparedExactly) {
    backUpKody(5);
    std::filesystem::rename(archive + "/KODY.DB", archive + "/kody.DB");
    std::filesystem::copy_file(archive + "/kody.DB", archive + "/Kody.DB");
    {
        TABKODY k;
        ASSERT_TRUE(k.create());
    }
    auto lines = run(RestoreKind::Shared, false);
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const std::string& l) { return l.rfind("    ", 0) == 0; }),
                lines.end());
    ASSERT_EQ(lines.size(), 5u);  // only the indexing lines (their causes aside)
    EXPECT_EQ(lines[0], "KODY.DB      - index OK.");
    EXPECT_EQ(firstCode(), -1);  // the empty table stays
}

TEST_F(Restore, RefusalsWriteNoAuditEntry) {
    ASSERT_TRUE(settings().writeString("ADRESARE", "SpolZaloha", ""));
    EXPECT_TRUE(run(RestoreKind::Shared, false).empty());
    EXPECT_EQ(messages.shown.back(), "Chyba|Není specifikován záložní adresář");
    // A backup directory without any ".DB" file.
    ASSERT_TRUE(settings().writeString("ADRESARE", "SpolZaloha", archive));
    std::filesystem::create_directories(archive + "/PODADRESAR.DB");
    EXPECT_TRUE(run(RestoreKind::Shared, false).empty());
    EXPECT_EQ(messages.shown.back(), "Chyba|Není nalezen žádný soubor k zálohování");
    EXPECT_TRUE(run(RestoreKind::Private, false).empty());
    EXPECT_EQ(messages.shown.back(), "Chyba|Není nalezen žádný záložní soubor");
    EXPECT_TRUE(auditTexts().empty());
}

TEST_F(Restore, ATableInUseIsNotReplaced) {
    {
        TABFILTRY f;
        ASSERT_TRUE(f.create());
    }
    ASSERT_EQ(backup::backupPrivateTables(nullptr), backup::Outcome::Done);
    // Another station holds the table open.
    std::string ready = dir.file("ready"), stop = dir.file("stop");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        TABFILTRY inUse;
        if (!inUse.open(0, 0, 0)) _exit(1);
        { std::ofstream(ready) << "x"; }
        for (int i = 0; i < 10000 && !std::filesystem::exists(stop); ++i) usleep(1000);
        _exit(0);
    }
    for (int i = 0; i < 10000 && !std::filesystem::exists(ready); ++i) usleep(1000);
    ASSERT_TRUE(std::filesystem::exists(ready));
    auto lines = run(RestoreKind::Private, false);
    { std::ofstream(stop) << "x"; }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "FILTRY.DB    - nelze kopírovat");
    EXPECT_NE(lines[1].find("FILTRY.DB"), std::string::npos) << lines[1];
    lines = run(RestoreKind::Private, true);
    EXPECT_EQ(lines[0], "FILTRY.DB    - OK");
}
