/*
 * Tests that service::restoreTables copies table backups from the configured backup location back
 * over the shared or private tables. It reports one line per file through a callback, indexes the
 * tables afterwards and writes the restore to the audit. The Restore fixture points both backup
 * settings at the archive directory. It offers helpers that back up KODY, read KODY's first code,
 * and restore while a forked process holds FILTRY open. RestoreFromServer points the backup
 * settings at a temporary server schema instead, and is skipped when no server is available.
 * Report lines are converted from cp1250 to UTF-8 before they are compared.
 */
#include <algorithm>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "backup/backup.h"
#include "backup_fixture.h"
#include "db/engine.h"
#include "db/locations.h"
#include "operators/acknowledgement.h"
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
        // Shared and private restores both read the same archive directory; tests that need a
        // refusal or a missing location rewrite one of these keys.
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
        // The copy is written under the name KODY, so the archive holds KODY.DB, which later tests
        // rename or copy.
        ASSERT_TRUE(db::engine().table(shared, "KODY")->backupTo(archive, "KODY", error)) << error;
    }
    int firstCode() {
        TABKODY k;
        // Returns -1 when KODY cannot be opened or has no record; tests use -1 to mean the empty
        // table was left in place.
        if (!k.open(0, 0, 0) || !k.first() || k.eof()) return -1;
        return k.rec.Kod;
    }
    // The private tables backed up, then restored while another station holds FILTRY open.
    void restorePrivateInUse(std::vector<std::string>& lines) {
        {
            // Scoped so the FILTRY object ends before the backup runs.
            TABFILTRY f;
            ASSERT_TRUE(f.create());
        }
        ASSERT_EQ(backup::backupPrivateTables(nullptr), backup::Outcome::Done);
        std::string ready = dir.file("ready"), stop = dir.file("stop");
        // The child opens FILTRY, signals through the ready file, then keeps the table open until
        // the stop file appears or about 10 s (10000 × 1 ms) pass; _exit skips the parent's atexit
        // handlers and static destructors.
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            TABFILTRY inUse;
            if (!inUse.open(0, 0, 0)) _exit(1);
            { std::ofstream(ready) << "x"; }
            for (int i = 0; i < 10000 && !std::filesystem::exists(stop); ++i) usleep(1000);
            _exit(0);
        }
        // Waits up to about 10 s, so the restore runs only while the child holds FILTRY; if the
        // child's open failed it exits 1 and the assertion below fails.
        for (int i = 0; i < 10000 && !std::filesystem::exists(ready); ++i) usleep(1000);
        ASSERT_TRUE(std::filesystem::exists(ready));
        lines = run(RestoreKind::Private, false);
        { std::ofstream(stop) << "x"; }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
    }
    std::vector<std::string> run(RestoreKind kind, bool expectOk) {
        std::vector<std::string> lines;
        // EXPECT rather than ASSERT, so the collected lines are returned for checking even when
        // the result is wrong.
        EXPECT_EQ(service::restoreTables(kind, kind == RestoreKind::Shared ? shared : priv,
                                         [&](const std::string& l) { lines.push_back(text::cp1250ToUtf8(l)); }),
                  expectOk);
        return lines;
    }
};

}  // namespace

TEST_F(Restore, OnlyKodyInTheBackupIsRestoredThenEveryTableIndexed) {
    // KODY is backed up holding code 77, then recreated empty; the restore must bring 77 back.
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
                                   // A line starting with four spaces is the cause of the line
                                   // above; it is moved into causes.
                                   if (l.rfind("    ", 0) != 0) return false;
                                   causes.push_back(l);
                                   return true;
                               }),
                lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"KODY.DB      - OK", "KODY.DB      - index OK.",
                                               "HISTOR.DB    - nelze otevřít.", "FILTRY.DB    - nelze otevřít.",
                                               "CTECKY.DB    - nelze otevřít.", "AUDIT.DB     - index OK."}));
    // Three causes, one for each table reported as unopenable.
    ASSERT_EQ(causes.size(), 3u);
    for (const auto& c : causes) EXPECT_NE(c.find("SQLite"), std::string::npos) << c;
    EXPECT_EQ(firstCode(), 77);
    // Only copies found in the archive are restored; HESLA, which was never backed up, is not
    // created.
    EXPECT_FALSE(std::filesystem::exists(shared + "/HESLA.DB"));
    EXPECT_EQ(auditTexts(), (std::vector<std::string>{"Indexování tabulek", "Obnova společných tabulek"}));
}

// The answers to alarms come back with the other shared tables.
TEST_F(Restore, AlarmAnswersAreRestoredWithTheSharedTables) {
    // Record 7 is in the backup and record 8 is written after it, so the restore must leave only
    // 7.
    ASSERT_TRUE(operators::writeAcknowledgement({7, "POPLACH"}, TABPOTVRZ::kConfirmed, 12));
    std::string error;
    ASSERT_TRUE(db::engine().table(shared, "POTVRZ")->backupTo(archive, "POTVRZ", error)) << error;
    ASSERT_TRUE(operators::writeAcknowledgement({8, "DVERE"}, TABPOTVRZ::kSilenced, 3));
    const auto lines = run(RestoreKind::Shared, true);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "POTVRZ.DB    - OK");
    std::vector<TABPOTVRZ::Record> entries;
    ASSERT_TRUE(operators::readAcknowledgements(entries, error)) << error;
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Zaznam, 7);
}

TEST_F(Restore, NamesAreComparedExactly) {
    backUpKody(5);
    // The archive ends up with kody.DB and Kody.DB but no KODY.DB, so neither copy matches exactly
    // and run expects failure.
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
    // Seven lines: the two copies plus five indexing lines, for KODY, HISTOR, FILTRY, CTECKY and
    // AUDIT.
    ASSERT_EQ(lines.size(), 7u);  // the two copies listed, not restored, then the indexing lines
    EXPECT_EQ(lines[0], "Kody.DB      - nelze obnovit, jméno neodpovídá tabulce KODY.DB");
    EXPECT_EQ(lines[1], "kody.DB      - nelze obnovit, jméno neodpovídá tabulce KODY.DB");
    EXPECT_EQ(lines[2], "KODY.DB      - index OK.");
    EXPECT_EQ(firstCode(), -1);  // the empty table stays
}

// A backup directory whose copies carry other names (a lower-case "kody.db" from another system)
// is no empty one: what it holds is listed, what matches is restored, and the tables are indexed
// and the restore written to the audit.
TEST_F(Restore, CopiesUnderOtherNamesAreListedAndTheRestoreGoesOn) {
    struct {
        std::vector<std::string> names;  // the copies of KODY in the backup directory
        std::vector<std::string> listed;
        int code;  // KODY's first code afterwards
        bool restored;
    } cases[] = {
        {{"kody.db"}, {"kody.db      - nelze obnovit, jméno neodpovídá tabulce KODY.DB"}, -1, false},
        {{"kody.db", "KODY.DB"},
         {"KODY.DB      - OK", "kody.db      - nelze obnovit, jméno neodpovídá tabulce KODY.DB"},
         5,
         true},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(archive);
        std::filesystem::create_directories(archive);
        backUpKody(5);
        // Copies go through a .tmp name, and KODY.DB is removed before the renames, so the
        // directory ends with exactly the case's names; KODY.DB is present only when the case
        // lists it.
        for (const auto& n : c.names) std::filesystem::copy_file(archive + "/KODY.DB", archive + "/" + n + ".tmp");
        std::filesystem::remove(archive + "/KODY.DB");
        for (const auto& n : c.names) std::filesystem::rename(archive + "/" + n + ".tmp", archive + "/" + n);
        {
            TABKODY k;
            ASSERT_TRUE(k.create());
        }
        // AUDIT is created anew each round; the check at the end expects only this round's two
        // entries.
        TABAUDIT a;
        ASSERT_TRUE(a.create());
        // Cleared so the next check proves the restore showed no message.
        messages.shown.clear();
        auto lines = run(RestoreKind::Shared, c.restored);
        EXPECT_TRUE(messages.shown.empty()) << messages.shown.front();
        // At least the listed lines plus the KODY index line that follows them.
        ASSERT_GE(lines.size(), c.listed.size() + 1);
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(c.listed.size())),
                  c.listed);
        EXPECT_EQ(lines[c.listed.size()], "KODY.DB      - index OK.");
        EXPECT_EQ(firstCode(), c.code);
        EXPECT_EQ(auditTexts(), (std::vector<std::string>{"Indexování tabulek", "Obnova společných tabulek"}));
    }
}

TEST_F(Restore, RefusalsWriteNoAuditEntry) {
    // An empty backup setting is refused before anything is listed.
    ASSERT_TRUE(settings().writeString("ADRESARE", "SpolZaloha", ""));
    EXPECT_TRUE(run(RestoreKind::Shared, false).empty());
    EXPECT_EQ(messages.shown.back(), "Chyba|Není specifikován záložní adresář");
    // A backup directory without any ".DB" file.
    ASSERT_TRUE(settings().writeString("ADRESARE", "SpolZaloha", archive));
    // The only ".DB" entry is a directory, which does not count as a backup file.
    std::filesystem::create_directories(archive + "/PODADRESAR.DB");
    EXPECT_TRUE(run(RestoreKind::Shared, false).empty());
    EXPECT_EQ(messages.shown.back(), "Chyba|Není nalezen žádný soubor k zálohování");
    EXPECT_TRUE(run(RestoreKind::Private, false).empty());
    // The private restore uses its own refusal text.
    EXPECT_EQ(messages.shown.back(), "Chyba|Není nalezen žádný záložní soubor");
    EXPECT_TRUE(auditTexts().empty());
}

TEST_F(Restore, ATableInUseIsNotReplaced) {
    std::vector<std::string> lines;
    ASSERT_NO_FATAL_FAILURE(restorePrivateInUse(lines));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "FILTRY.DB    - nelze kopírovat");
    EXPECT_NE(lines[1].find("FILTRY.DB"), std::string::npos) << lines[1];
    // The child has been reaped by now, so FILTRY is free and the same restore succeeds.
    lines = run(RestoreKind::Private, true);
    EXPECT_EQ(lines[0], "FILTRY.DB    - OK");
}

namespace {

// The backup aliases on the server: the copies are tables of a schema there, beside the
// period-named archives. The tables themselves are wherever this run keeps them (files, or the
// server with VRX_TEST_ENGINE=postgresql).
class RestoreFromServer : public Restore {
  protected:
    void SetUp() override {
        Restore::SetUp();
        // The base SetUp may already have skipped the test.
        if (IsSkipped()) return;
        std::string why;
        const std::string uri = test::serverUri(why);
        if (uri.empty()) GTEST_SKIP() << why;
        backups = std::make_unique<test::TempSchema>(uri, "zal");
        ASSERT_TRUE(backups->ok()) << backups->error();
        // ZalohaHist is set too, so backupFullLog writes its period-named archive into the same
        // schema.
        for (const char* key : {"SpolZaloha", "PrivZaloha", "ZalohaHist"})
            ASSERT_TRUE(settings().writeString("ADRESARE", key, backups->location()));
    }
    // Owns the temporary schema for the duration of the test.
    std::unique_ptr<test::TempSchema> backups;
};

std::vector<std::string> withoutCauses(std::vector<std::string> lines) {
    // Drops any line starting with two spaces, which is wider than the four-space filter above.
    lines.erase(std::remove_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("  ", 0) == 0; }),
                lines.end());
    return lines;
}

}  // namespace

TEST_F(RestoreFromServer, TheCopiesInTheSchemaComeBackAndTheArchivesStay) {
    {
        TABKODY k;
        ASSERT_TRUE(k.create());
        ASSERT_TRUE(k.open(0, 1, 0));
        k.clearRecord();
        k.rec.Kod = 77;
        ASSERT_TRUE(k.save(1));
    }
    {
        TABFILTRY f;
        ASSERT_TRUE(f.create());
        ASSERT_TRUE(f.open(0, 1, 0));
        f.clearRecord();
        setText(f.rec.Maska, "*POPLACH*");
        ASSERT_TRUE(f.save(1));
    }
    makeLog({45000, 45001});
    // Failed as a whole, yet KODY is still copied into the schema, as the check below shows.
    ASSERT_EQ(backup::backupSharedTables(nullptr), backup::Outcome::Failed);  // HESLA and CTECKY are missing
    ASSERT_EQ(backup::backupPrivateTables(nullptr), backup::Outcome::Done);
    ASSERT_EQ(backup::backupFullLog(), backup::Outcome::Done);  // a period-named table in the same schema
    ASSERT_TRUE(db::tablePresent(backups->location(), "KODY"));
    {
        TABKODY k;  // the tables changed since the backup
        ASSERT_TRUE(k.create());
        TABFILTRY f;
        ASSERT_TRUE(f.create());
    }
    // Confirms the recreated table is empty before the restore.
    ASSERT_EQ(firstCode(), -1);

    auto lines = withoutCauses(run(RestoreKind::Shared, true));
    ASSERT_FALSE(lines.empty());
    // Copies in a schema are reported by table name, without the ".DB" suffix.
    EXPECT_EQ(lines[0], "KODY         - OK");
    EXPECT_EQ(lines[1], "KODY.DB      - index OK.");
    EXPECT_EQ(firstCode(), 77);
    EXPECT_FALSE(db::tablePresent(shared, "HESLA"));
    // The name of the archive that backupFullLog made for the period 45000–45001; it must stay in
    // the schema and must not be restored into shared.
    const std::string archiveName = backup::periodName(45000, 45001);
    EXPECT_TRUE(db::tablePresent(backups->location(), archiveName));
    EXPECT_FALSE(db::tablePresent(shared, archiveName));

    lines = withoutCauses(run(RestoreKind::Private, true));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "FILTRY       - OK");
    TABFILTRY f;
    ASSERT_TRUE(f.open(0, 0, 0));
    ASSERT_TRUE(f.first());
    EXPECT_STREQ(f.rec.Maska, "*POPLACH*");
    // Each restore writes an indexing entry before its restore entry, after the two backup
    // entries.
    EXPECT_EQ(auditTexts(), (std::vector<std::string>{"Zálohování společných tabulek", "Zálohování privátních tabulek",
                                                      "Indexování tabulek", "Obnova společných tabulek",
                                                      "Indexování tabulek", "Obnova privátních tabulek"}));
}

TEST_F(RestoreFromServer, NothingToRestoreIsRefusedWithoutAnAuditEntry) {
    // An empty schema, and one that is not there: the cause of the second goes with the message.
    EXPECT_TRUE(run(RestoreKind::Shared, false).empty());
    EXPECT_EQ(messages.shown.back(), "Chyba|Není nalezen žádný soubor k zálohování");
    // A schema name that does not exist; the message only has to start with the refusal text,
    // because the cause follows it.
    ASSERT_TRUE(settings().writeString("ADRESARE", "PrivZaloha", backups->location() + "_chybi"));
    EXPECT_TRUE(run(RestoreKind::Private, false).empty());
    EXPECT_EQ(messages.shown.back().rfind("Chyba|Není nalezen žádný záložní soubor", 0), 0u) << messages.shown.back();
    EXPECT_TRUE(auditTexts().empty());
}

TEST_F(RestoreFromServer, ATableFileInUseIsNotReplaced) {
    VRX_FILES_ONLY();
    std::vector<std::string> lines;
    ASSERT_NO_FATAL_FAILURE(restorePrivateInUse(lines));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "FILTRY       - nelze kopírovat");
    // The cause says another program has the table open.
    EXPECT_NE(lines[1].find("má otevřený jiný program"), std::string::npos) << lines[1];
    lines = run(RestoreKind::Private, true);
    EXPECT_EQ(lines[0], "FILTRY       - OK");
}
