#include <algorithm>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "backup/backup.h"
#include "backup_fixture.h"
#include "db/engine.h"
#include "operators/acknowledgement.h"
#include "operators/audit.h"
#include "service/restore.h"
#include "supervision/rules.h"
#include "settings/inisoubor.h"
#include "text/cz.h"
#include "text/strutil.h"

using namespace vrx;
using backup::Outcome;

namespace {

long day(int d, int m, int y) {
    return text::dayFromParts(d, m, y);
}

long long g_now = 0;
// The clock at noon of a date.
void setToday(int d, int m, int y) {
    std::tm t{};
    t.tm_mday = d;
    t.tm_mon = m - 1;
    t.tm_year = y - 1900;
    t.tm_hour = 12;
    g_now = static_cast<long long>(timegm(&t));
    text::setClock([]() -> long long { return g_now; });
}

class Backup : public test::BackupFixture {
  protected:
    void SetUp() override {
        BackupFixture::SetUp();
        ASSERT_TRUE(settings().writeString("ADRESARE", "ZalohaHist", archive));
        ASSERT_TRUE(settings().writeString("ADRESARE", "ZalohaAudit", archive));
    }
    bool archived(const std::string& name) { return std::filesystem::exists(archive + "/" + name + ".DB"); }
};

}  // namespace

TEST(PeriodName, MonthAndDayOfFirstAndLastWithoutYear) {
    struct {
        long first, last;
        const char* name;
    } cases[] = {
        {day(5, 3, 2026), day(2, 4, 2026), "03050402"},
        {day(7, 9, 2026), day(7, 9, 2026), "09070907"},    // one day: both halves equal
        {day(5, 3, 2025), day(2, 4, 2025), "03050402"},    // another year, the same name
        {day(31, 12, 2025), day(1, 1, 2026), "12310101"},  // across the year's end
    };
    for (const auto& c : cases) EXPECT_EQ(backup::periodName(c.first, c.last), c.name);
    EXPECT_EQ(backup::periodNameWithYears(day(5, 3, 2026), day(2, 4, 2026)), "03050402_2026_2026");
    EXPECT_EQ(backup::periodNameWithYears(day(31, 12, 2025), day(1, 1, 2026)), "12310101_2025_2026");
}

TEST_F(Backup, LogBackupMakesThePeriodArchiveAndRefusesASecondOne) {
    makeLog({day(7, 9, 2026), day(7, 9, 2026), day(7, 9, 2026)});
    EXPECT_EQ(backup::backupFullLog(), Outcome::Done);
    EXPECT_EQ(messages.shown.back(), "Informace|Záloha historie úspěšně provedena");
    ASSERT_TRUE(archived("09070907"));
    {
        TABHISTOR copy(TABULKA::InDirectory{archive}, "09070907");
        ASSERT_TRUE(copy.open(0, 0, 0));
        EXPECT_EQ(copy.recordCount(), 3);
        ASSERT_TRUE(copy.last());
        EXPECT_STREQ(copy.rec.Retezec, "udalost 3");
    }
    // The archive is as private as the log.
    EXPECT_EQ(std::filesystem::status(archive + "/09070907.DB").permissions(),
              std::filesystem::status(shared + "/HISTOR.DB").permissions());
    TABHISTOR log;  // the log itself is unchanged
    ASSERT_TRUE(log.open(0, 0, 0));
    EXPECT_EQ(log.recordCount(), 3);
    log.close();

    // The same day again, no new events: refused as done.
    EXPECT_EQ(backup::backupFullLog(), Outcome::Refused);
    EXPECT_EQ(messages.shown.back(), "Informace|Záloha již byla provedena");
    // No temporary copy is left beside the archive: only the archive and its companions (the lock
    // file, and the journal files of the test's own read above).
    for (const auto& e : std::filesystem::directory_iterator(archive)) {
        const std::string name = e.path().filename();
        EXPECT_EQ(name.rfind("09070907.DB", 0), 0u) << name;
        EXPECT_EQ(name.find("tmp"), std::string::npos) << name;
    }
}

// The archive name carries no year: the first archive of a period keeps it, and the same months
// and days of another year get a name of their own, with the years. Only an archive of this same
// period (years included) refuses the backup; none is ever overwritten. The manual and the
// automatic log backup alike.
TEST_F(Backup, APeriodOfAnotherYearGetsAnArchiveOfItsOwn) {
    struct Step {
        int year;
        Outcome outcome;
        const char* archive;  // made by this step
    };
    const Step steps[] = {
        {2025, Outcome::Done, "03050402"},           {2026, Outcome::Done, "03050402_2026_2026"},
        {2026, Outcome::Refused, nullptr},           {2025, Outcome::Refused, nullptr},
        {2027, Outcome::Done, "03050402_2027_2027"},
    };
    // A log of 5 March to 2 April of a year, with as many records as the year's last digit.
    auto logOf = [this](int year) {
        std::vector<long> days{day(5, 3, year)};
        for (int i = 2; i < year % 10; ++i) days.push_back(day(20, 3, year));
        days.push_back(day(2, 4, year));
        makeLog(days);
    };
    auto records = [this](const std::string& name) {
        TABHISTOR copy(TABULKA::InDirectory{archive}, name);
        return copy.open(0, 0, 0) ? copy.recordCount() : -1;
    };
    for (const bool automatic : {false, true}) {
        SCOPED_TRACE(automatic ? "automatic" : "by hand");
        std::filesystem::remove_all(archive);
        std::filesystem::create_directories(archive);
        ASSERT_TRUE(settings().writeNumber("UPD", "AutoZalohaUPD", 1));
        std::vector<std::pair<std::string, long>> made;
        for (const auto& step : steps) {
            SCOPED_TRACE(step.year);
            logOf(step.year);
            ASSERT_TRUE(settings().writeNumber("UPD", "MesicPosledniZalohy", 0));
            setToday(1, 5, step.year);
            messages.shown.clear();
            EXPECT_EQ(automatic ? backup::automaticBackup() : backup::backupFullLog(), step.outcome);
            if (step.outcome == Outcome::Refused) {
                EXPECT_EQ(messages.shown.back(), "Informace|Záloha již byla provedena");
            }
            if (step.archive) made.emplace_back(step.archive, step.year % 10);
            for (const auto& [name, count] : made) EXPECT_EQ(records(name), count) << name;
        }
    }
}

TEST_F(Backup, AnAuditOfAnotherYearGetsAnArchiveOfItsOwn) {
    auto entries = [this](const std::string& name) {
        TABAUDIT copy(TABULKA::InDirectory{archive}, name);
        return copy.open(0, 0, 0) ? copy.recordCount() : -1;
    };
    setToday(10, 11, 2025);
    writeAuditText("první"_cz);
    EXPECT_EQ(backup::backupAudit(), Outcome::Done);
    setToday(10, 11, 2026);
    writeAuditText("první"_cz);
    writeAuditText("druhá"_cz);
    EXPECT_EQ(backup::backupAudit(), Outcome::Done);
    EXPECT_EQ(messages.shown.back(), "Informace|Záloha auditu úspěšně provedena");
    EXPECT_EQ(entries("11101110"), 2);
    EXPECT_EQ(entries("11101110_2026_2026"), 3);
    EXPECT_TRUE(auditTexts().empty());
    // The same day again: this period is archived already, and the audit keeps its entries.
    writeAuditText("třetí"_cz);
    EXPECT_EQ(backup::backupAudit(), Outcome::Refused);
    EXPECT_EQ(messages.shown.back(), "Informace|Záloha již byla provedena");
    EXPECT_EQ(auditTexts(), (std::vector<std::string>{"třetí", "Zálohování auditu"}));
    EXPECT_EQ(entries("11101110_2026_2026"), 3);
}

TEST_F(Backup, LogBackupRefusalsAndFailures) {
    struct {
        const char* directory;  // "" empty key, "-" a missing directory, otherwise the archive
        bool log, records;
        Outcome outcome;
        const char* message;
    } cases[] = {
        {"", true, true, Outcome::Refused, "Chyba|Není specifikován záložní adresář"},
        {"-", true, true, Outcome::Refused, "Chyba|Záložní adresář neexistuje"},
        {"a", false, false, Outcome::Failed, "Chyba|Nelze otevřít tabulku HISTOR"},
        {"a", true, false, Outcome::Refused, "Chyba|Tabulka HISTOR je prázdná"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        std::string d = c.directory;
        ASSERT_TRUE(settings().writeString("ADRESARE", "ZalohaHist",
                                           d == "-"  ? archive + "/chybi"
                                           : d == "" ? ""
                                                     : archive));
        std::filesystem::remove(shared + "/HISTOR.DB");
        if (c.log) makeLog(c.records ? std::vector<long>{day(1, 2, 2026)} : std::vector<long>{});
        int beeps = messages.beeps;
        EXPECT_EQ(backup::backupFullLog(), c.outcome);
        // A failure carries its cause, naming the file, on a line of its own.
        const std::string shown = messages.shown.back();
        EXPECT_EQ(shown.substr(0, shown.find('\n')), c.message);
        if (c.outcome == Outcome::Failed)
            EXPECT_NE(shown.find("\n(" + shared + "/HISTOR.DB: "), std::string::npos) << shown;
        else
            EXPECT_EQ(shown, c.message);
        EXPECT_EQ(messages.beeps, beeps + 1);
    }
    EXPECT_TRUE(std::filesystem::is_empty(archive));
    EXPECT_TRUE(auditTexts().empty());  // the log backup writes no audit entry
}

namespace {
// Eight bytes of 0xFF over every third page in the middle third of a table file, as a failing disk
// leaves it: the first and the last record still read. No program has the file open.
void damage(const std::string& path) {
    const auto pages = std::filesystem::file_size(path) / 4096;
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    for (std::uintmax_t page = pages / 3; page < 2 * pages / 3; page += 3) {
        f.seekp(static_cast<std::streamoff>(page * 4096));
        f.write("\xff\xff\xff\xff\xff\xff\xff\xff", 8);
    }
}
}  // namespace

// A copy is checked before the backup says it is done: the copy of a damaged table is removed, the
// damage named, and an earlier sound copy of the same name stays. The period is not taken, so the
// backup of the mended log goes through.
TEST_F(Backup, TheCopyOfADamagedTableIsNotKept) {
    {
        TABHISTOR h;
        ASSERT_TRUE(h.create());
        ASSERT_TRUE(h.open(0, 1, 0));
        ASSERT_TRUE(h.beginTransaction());
        for (int n = 1; n <= 3000; ++n) {
            h.clearRecord();
            h.rec.Cislo = n;
            h.rec.Datum = day(7, 9, 2026);
            std::snprintf(h.rec.Retezec, sizeof h.rec.Retezec, "udalost %d", n);
            ASSERT_TRUE(h.save(1));
        }
        ASSERT_TRUE(h.commitTransaction());
    }
    damage(shared + "/HISTOR.DB");
    EXPECT_EQ(backup::backupFullLog(), Outcome::Failed);
    const std::string shown = messages.shown.back();
    EXPECT_EQ(shown.rfind("Chyba|Soubor HISTOR.DB nelze přenést do archivu\n(", 0), 0u) << shown;
    EXPECT_NE(shown.find(shared + "/HISTOR.DB POŠKOZENA: "), std::string::npos) << shown;
    EXPECT_EQ(backup::automaticBackup(), Outcome::Refused);  // off
    ASSERT_TRUE(settings().writeNumber("UPD", "AutoZalohaUPD", 1));
    setToday(1, 10, 2026);
    EXPECT_EQ(backup::automaticBackup(), Outcome::Failed);
    EXPECT_NE(messages.shown.back().find("POŠKOZENA"), std::string::npos) << messages.shown.back();
    for (const auto& e : std::filesystem::directory_iterator(archive)) {
        const std::string name = e.path().filename();
        EXPECT_EQ(name.find(".DB"), name.find(".DB.lck")) << name;  // no copy, whole or half
    }
    makeLog({day(7, 9, 2026)});
    EXPECT_EQ(backup::backupFullLog(), Outcome::Done);

    // The table backups: a damaged KODY is not copied over its sound backup.
    ASSERT_TRUE(settings().writeString("ADRESARE", "SpolZaloha", archive));
    {
        TABHESLA h;
        ASSERT_TRUE(h.create());
        TABCTECKY c;
        ASSERT_TRUE(c.create());
        TABKODY k;
        ASSERT_TRUE(k.create());
        ASSERT_TRUE(k.open(0, 1, 0));
        ASSERT_TRUE(k.beginTransaction());
        for (int n = 1; n <= 3000; ++n) {
            k.clearRecord();
            k.rec.Kod = n;
            std::snprintf(k.rec.Jmeno, sizeof k.rec.Jmeno, "jmeno %d", n);
            ASSERT_TRUE(k.save(1));
        }
        ASSERT_TRUE(k.commitTransaction());
    }
    ASSERT_EQ(backup::backupSharedTables(nullptr), Outcome::Done);
    const auto sound = std::filesystem::file_size(archive + "/KODY.DB");
    damage(shared + "/KODY.DB");
    std::vector<std::string> lines;
    EXPECT_EQ(backup::backupSharedTables([&](const std::string& l) { lines.push_back(text::cp1250ToUtf8(l)); }),
              Outcome::Failed);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "KODY         - nelze kopírovat");
    EXPECT_NE(lines[2].find(shared + "/KODY.DB POŠKOZENA: "), std::string::npos) << lines[2];
    std::vector<std::string> problems;
    TABKODY kept("VRXZSPOL");  // the shared tables' backup
    ASSERT_TRUE(kept.checkIntegrity(problems));
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(std::filesystem::file_size(archive + "/KODY.DB"), sound);
}

// The answers to alarms are a shared table too: backed up with the others once a station has kept
// one; before that there is nothing to copy and the backup is not said to have failed.
TEST_F(Backup, SharedBackupTakesTheAlarmAnswersWhenThereAreAny) {
    {
        TABHESLA h;
        ASSERT_TRUE(h.create());
        TABKODY k;
        ASSERT_TRUE(k.create());
        TABCTECKY c;
        ASSERT_TRUE(c.create());
    }
    ASSERT_TRUE(settings().writeString("ADRESARE", "SpolZaloha", archive));
    std::vector<std::string> lines;
    auto progress = [&](const std::string& l) { lines.push_back(text::cp1250ToUtf8(l)); };
    EXPECT_EQ(backup::backupSharedTables(progress), Outcome::Done);
    EXPECT_EQ(lines.size(), 3u);
    EXPECT_FALSE(std::filesystem::exists(archive + "/POTVRZ.DB"));

    ASSERT_TRUE(operators::writeAcknowledgement({7, "POPLACH"}, TABPOTVRZ::kConfirmed, 12));
    lines.clear();
    EXPECT_EQ(backup::backupSharedTables(progress), Outcome::Done);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3], "POTVRZ       - OK");
    TABPOTVRZ copy("VRXZSPOL");
    ASSERT_TRUE(copy.open(0, 0, 0));
    ASSERT_TRUE(copy.first());
    EXPECT_EQ(copy.rec.Zaznam, 7);
}

TEST_F(Backup, AuditBackupCopiesThenEmptiesTheAudit) {
    setToday(10, 11, 2026);
    writeAuditText("první"_cz);
    writeAuditText("druhá"_cz);
    EXPECT_EQ(backup::backupAudit(), Outcome::Done);
    EXPECT_EQ(messages.shown.back(), "Informace|Záloha auditu úspěšně provedena");
    TABAUDIT copy(TABULKA::InDirectory{archive}, "11101110");
    ASSERT_TRUE(copy.open(0, 0, 0));
    ASSERT_EQ(copy.recordCount(), 3);
    ASSERT_TRUE(copy.last());
    EXPECT_EQ(text::cp1250ToUtf8(copy.rec.Udalost), "Zálohování auditu");  // the copy ends with its own entry
    EXPECT_TRUE(auditTexts().empty());
    // The next entry starts the audit anew.
    writeAuditText("po záloze"_cz);
    TABAUDIT a;
    ASSERT_TRUE(a.open(0, 0, 0));
    ASSERT_TRUE(a.first());
    EXPECT_EQ(a.rec.Cislo, 1);
}

TEST_F(Backup, AFailingAuditCopyLeavesTheAuditApartFromItsOwnEntry) {
    setToday(10, 11, 2026);
    writeAuditText("první"_cz);
    writeAuditText("druhá"_cz);
    // The archive directory is not checked beforehand; the copy into it fails.
    ASSERT_TRUE(settings().writeString("ADRESARE", "ZalohaAudit", archive + "/chybi"));
    EXPECT_EQ(backup::backupAudit(), Outcome::Failed);
    ASSERT_FALSE(messages.shown.empty());
    EXPECT_EQ(messages.shown.back().rfind("Chyba|Tabulku AUDIT nelze přenést do archivu\n(", 0), 0u)
        << messages.shown.back();
    EXPECT_EQ(auditTexts(), (std::vector<std::string>{"první", "druhá", "Zálohování auditu"}));

    // An existing archive of the period: refused, nothing removed.
    ASSERT_TRUE(settings().writeString("ADRESARE", "ZalohaAudit", archive));
    std::string error;
    ASSERT_TRUE(db::engine().table(shared, "AUDIT")->backupTo(archive, "11101110", error)) << error;
    EXPECT_EQ(backup::backupAudit(), Outcome::Refused);
    EXPECT_EQ(messages.shown.back(), "Informace|Záloha již byla provedena");
    EXPECT_EQ(auditTexts().size(), 4u);
    // No directory set.
    ASSERT_TRUE(settings().writeString("ADRESARE", "ZalohaAudit", ""));
    EXPECT_EQ(backup::backupAudit(), Outcome::Refused);
    EXPECT_EQ(messages.shown.back(), "Chyba|Není zadán záložní adresář");
    EXPECT_EQ(auditTexts().size(), 5u);
}

TEST_F(Backup, SharedAndPrivateBackupsReportEachTable) {
    {
        TABHESLA h;
        ASSERT_TRUE(h.create());
        TABKODY k;
        ASSERT_TRUE(k.create());
        TABFILTRY f;
        ASSERT_TRUE(f.create());
    }  // CTECKY is missing
    std::vector<std::string> lines;
    auto progress = [&](const std::string& l) { lines.push_back(text::cp1250ToUtf8(l)); };
    EXPECT_EQ(backup::backupSharedTables(progress), Outcome::Refused);
    EXPECT_EQ(messages.shown.back(), "Chyba|Není specifikován záložní adresář");
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(auditTexts().empty());

    ASSERT_TRUE(settings().writeString("ADRESARE", "SpolZaloha", archive));
    ASSERT_TRUE(settings().writeString("ADRESARE", "PrivZaloha", archive));
    EXPECT_EQ(backup::backupSharedTables(progress), Outcome::Failed);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "HESLA        - OK");
    EXPECT_EQ(lines[1], "KODY         - OK");
    EXPECT_EQ(lines[2], "CTECKY       - nelze kopírovat");
    EXPECT_NE(lines[3].find("CTECKY.DB"), std::string::npos) << lines[3];  // the cause
    EXPECT_TRUE(std::filesystem::exists(archive + "/HESLA.DB"));
    EXPECT_TRUE(std::filesystem::exists(archive + "/KODY.DB"));
    lines.clear();
    EXPECT_EQ(backup::backupPrivateTables(progress), Outcome::Done);
    EXPECT_EQ(lines, (std::vector<std::string>{"FILTRY       - OK"}));
    TABFILTRY copy("VRXZPRIV");  // the private backup's alias: "PrivZaloha"
    EXPECT_TRUE(copy.open(0, 0, 0));
    EXPECT_EQ(auditTexts(),
              (std::vector<std::string>{"Zálohování společných tabulek", "Zálohování privátních tabulek"}));
}

TEST_F(Backup, MonthlyBackupRunsOnceAMonthAfterTheMonthChanges) {
    makeLog({day(3, 10, 2026), day(30, 10, 2026)});
    setToday(31, 10, 2026);
    // Off: nothing at all.
    EXPECT_EQ(backup::automaticBackup(), Outcome::Refused);
    EXPECT_EQ(settings().readNumber("UPD", "MesicPosledniZalohy", 0), 0);
    ASSERT_TRUE(settings().writeNumber("UPD", "AutoZalohaUPD", 1));
    ASSERT_TRUE(settings().writeNumber("UPD", "MesicPosledniZalohy", 10));
    // The month of the last backup: nothing.
    EXPECT_EQ(backup::automaticBackup(), Outcome::Refused);
    EXPECT_TRUE(std::filesystem::is_empty(archive));
    // The month changes: one backup, silently, with its audit entry.
    setToday(1, 11, 2026);
    EXPECT_EQ(backup::automaticBackup(), Outcome::Done);
    EXPECT_TRUE(archived("10031030"));
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(settings().readNumber("UPD", "MesicPosledniZalohy", 0), 11);
    EXPECT_EQ(auditTexts(), (std::vector<std::string>{"Automatická záloha historie úspěšně provedena."}));
    // Later ticks of the same month do nothing.
    std::filesystem::remove(archive + "/10031030.DB");
    EXPECT_EQ(backup::automaticBackup(), Outcome::Refused);
    EXPECT_FALSE(archived("10031030"));
    EXPECT_EQ(auditTexts().size(), 1u);
}

TEST_F(Backup, AFailedMonthlyBackupIsReportedAndNotRetriedThatMonth) {
    makeLog({day(3, 10, 2026)});
    ASSERT_TRUE(settings().writeNumber("UPD", "AutoZalohaUPD", 1));
    ASSERT_TRUE(settings().writeNumber("UPD", "MesicPosledniZalohy", 10));
    struct {
        const char* directory;  // "" empty key, "-" missing directory, "a" the archive
        bool archiveExists;
        int month;
        Outcome outcome;
        const char* message;
    } cases[] = {
        {"", false, 11, Outcome::Failed, "Chyba|Není specifikován záložní adresář.\nProveďte zálohu ručně."},
        {"-", false, 12, Outcome::Failed, "Chyba|Záložní adresář neexistuje.\nProveďte zálohu ručně."},
        {"a", true, 1, Outcome::Refused, "Informace|Záloha již byla provedena"},
    };
    size_t entries = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        std::string d = c.directory;
        ASSERT_TRUE(settings().writeString("ADRESARE", "ZalohaHist",
                                           d == "-"  ? archive + "/chybi"
                                           : d == "" ? ""
                                                     : archive));
        std::string error;
        if (c.archiveExists) {
            ASSERT_TRUE(db::engine().table(shared, "HISTOR")->backupTo(archive, "10031003", error)) << error;
        }
        setToday(2, c.month, c.month == 1 ? 2027 : 2026);
        int beeps = messages.beeps;
        EXPECT_EQ(backup::automaticBackup(), c.outcome);
        EXPECT_EQ(messages.shown.back(), c.message);
        EXPECT_EQ(messages.beeps, beeps + 1);
        EXPECT_EQ(auditTexts().size(), ++entries);
        EXPECT_EQ(auditTexts().back(), "Automatická záloha historie selhala.");
        EXPECT_EQ(settings().readNumber("UPD", "MesicPosledniZalohy", 0), c.month);
        // Not retried in the same month, even once the cause is gone.
        ASSERT_TRUE(settings().writeString("ADRESARE", "ZalohaHist", archive));
        size_t shown = messages.shown.size();
        EXPECT_EQ(backup::automaticBackup(), Outcome::Refused);
        EXPECT_EQ(messages.shown.size(), shown);
        EXPECT_EQ(auditTexts().size(), entries);
    }
}

namespace {
// Appends records (all dated one day) until the file `stop` exists; the exit status is 0 when every
// append succeeded.
int appender(const std::string& stop, int from) {
    TABHISTOR h;
    if (!h.open(0, 1, 0)) return 1;
    for (int n = from;; ++n) {
        if (std::filesystem::exists(stop)) return 0;
        h.clearRecord();
        h.rec.Cislo = n;
        h.rec.Datum = 46000;
        std::snprintf(h.rec.Retezec, sizeof h.rec.Retezec, "soubezny zapis %d", n);
        if (!h.save(1)) return 2;
    }
}
}  // namespace

TEST_F(Backup, ALogBackupWhileAnotherProcessAppendsIsWholeAndConsistent) {
    const int initial = 20000;
    {
        TABHISTOR h;
        ASSERT_TRUE(h.create());
        ASSERT_TRUE(h.open(0, 1, 0));
        ASSERT_TRUE(h.beginTransaction());
        for (int n = 1; n <= initial; ++n) {
            h.clearRecord();
            h.rec.Cislo = n;
            h.rec.Datum = 46000;
            std::snprintf(h.rec.Retezec, sizeof h.rec.Retezec, "zaznam %d s nejakym delsim textem udalosti", n);
            ASSERT_TRUE(h.save(1));
        }
        ASSERT_TRUE(h.commitTransaction());
    }
    std::string stop = dir.file("stop");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) _exit(appender(stop, initial + 1));

    // Wait until the other process is writing, then note what is committed and back up.
    long committed = 0;
    for (int i = 0; i < 2000 && committed <= initial + 50; ++i) {
        TABHISTOR r;
        if (r.open(0, 0, 0)) committed = r.recordCount();
        if (committed <= initial + 50) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_GT(committed, initial + 50) << "the writer did not start";
    Outcome outcome = backup::backupFullLog();
    long afterBackup = 0;
    {
        TABHISTOR r;
        ASSERT_TRUE(r.open(0, 0, 0));
        afterBackup = r.recordCount();
    }
    { std::ofstream(stop) << "x"; }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_EQ(outcome, Outcome::Done) << (messages.shown.empty() ? "" : messages.shown.back());

    std::string path = archive + "/" + backup::periodName(46000, 46000) + ".DB";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok");
    sqlite3_finalize(st);
    std::string table = backup::periodName(46000, 46000);
    std::string sql = "SELECT count(*), min(Cislo), max(Cislo) FROM \"" + table + "\"";
    ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    long count = sqlite3_column_int64(st, 0);
    EXPECT_EQ(sqlite3_column_int64(st, 1), 1);
    EXPECT_EQ(sqlite3_column_int64(st, 2), count);  // contiguous: no record in part, none missing
    sqlite3_finalize(st);
    sqlite3_close(db);
    EXPECT_GE(count, committed);    // every record committed before the backup began
    EXPECT_LE(count, afterBackup);  // and nothing that was not committed
}

TEST_F(Backup, AuditEntriesWrittenDuringTheBackupAreKept) {
    setToday(10, 11, 2026);
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(writeAuditText("pred zalohou"));
    std::string stop = dir.file("stop"), written = dir.file("written");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Another station writes its entries meanwhile.
        int n = 0;
        while (!std::filesystem::exists(stop) && n < 100000) {
            if (!writeAuditText(text::format("stanice B %d", n + 1))) _exit(1);
            ++n;
        }
        std::ofstream(written) << n;
        _exit(0);
    }
    auto count = [] {
        TABAUDIT a;
        return a.open(0, 0, 0) ? a.recordCount() : 0L;
    };
    // The other station is writing before the backup begins ...
    for (int i = 0; i < 5000 && count() < 23; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Outcome outcome = backup::backupAudit();
    // ... and goes on after it.
    long after = count();
    for (int i = 0; i < 5000 && count() < after + 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    { std::ofstream(stop) << "x"; }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(outcome, Outcome::Done) << (messages.shown.empty() ? "" : messages.shown.back());
    int n = 0;
    std::ifstream(written) >> n;
    ASSERT_GE(n, 6);

    // Every entry is in the archive or still in the audit, exactly once.
    std::vector<std::string> all;
    {
        TABAUDIT copy(TABULKA::InDirectory{archive}, "11101110");
        ASSERT_TRUE(copy.open(0, 0, 0));
        ASSERT_TRUE(copy.first());
        while (!copy.eof()) {
            all.push_back(copy.rec.Udalost);
            if (!copy.next()) break;
        }
    }
    for (const auto& t : auditTexts()) all.push_back(text::utf8ToCp1250(t));
    std::map<std::string, int> seen;
    for (const auto& t : all) ++seen[t];
    EXPECT_EQ(seen["pred zalohou"], 20);
    EXPECT_EQ(seen["Zálohování auditu"_cz], 1);
    for (int k = 1; k <= n; ++k) EXPECT_EQ(seen[text::format("stanice B %d", k)], 1) << k;
}

// The supervision rules (the shared table DOZOR) go with the shared tables' backup once there are
// any, and the restore brings them back.
TEST_F(Backup, SupervisionRulesGoWithTheSharedTables) {
    {
        TABHESLA h;
        ASSERT_TRUE(h.create());
        TABKODY k;
        ASSERT_TRUE(k.create());
        TABCTECKY c;
        ASSERT_TRUE(c.create());
    }
    ASSERT_TRUE(settings().writeString("ADRESARE", "SpolZaloha", archive));
    std::vector<std::string> lines;
    auto progress = [&](const std::string& l) { lines.push_back(text::cp1250ToUtf8(l)); };
    EXPECT_EQ(backup::backupSharedTables(progress), Outcome::Done);
    EXPECT_EQ(lines.size(), 3u);  // a site without rules backs up what it always did

    supervision::Rule rule;
    rule.kind = supervision::RuleKind::MissingRestore;
    rule.name = "Síť"_cz;
    rule.limitSeconds = 300;
    rule.maskA = "VYPADEK SITE";
    rule.maskB = "OBNOVA SITE";
    rule.actionFilter = "POPLACH";
    std::string error;
    ASSERT_TRUE(supervision::storeRule(rule, error)) << error;
    lines.clear();
    EXPECT_EQ(backup::backupSharedTables(progress), Outcome::Done);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3], "DOZOR        - OK");

    ASSERT_TRUE(supervision::deleteRule(rule.number, error)) << error;
    lines.clear();
    EXPECT_TRUE(service::restoreTables(service::RestoreKind::Shared, shared, progress))
        << ::testing::PrintToString(lines);
    std::vector<supervision::Rule> rules;
    ASSERT_TRUE(supervision::loadRules(rules, error)) << error;
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0], rule);
}
