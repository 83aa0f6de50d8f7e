#include "backup/backup.h"

#include <sys/stat.h>

#include <memory>
#include <vector>

#include "db/engine.h"
#include "db/locations.h"
#include "db/tables.h"
#include "operators/acknowledgement.h"
#include "operators/audit.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "settings/inisoubor.h"
#include "text/cz.h"
#include "text/dates.h"
#include "text/strutil.h"

namespace vrx::backup {
namespace {

using platform::Icon;

// A backup directory, or a schema on the server for period-named tables there.
bool isDirectory(const std::string& path) {
    return db::locationPresent(path);
}

std::string archivePath(const std::string& directory, const std::string& name) {
    return directory + "/" + name + ".DB";
}

// The copy of table `table` of the shared or private directory into `directory` under `name`.
bool copyTable(const char* alias, const char* table, const std::string& directory, const std::string& name,
               std::string& error) {
    std::string source = aliasDirectory(alias);
    if (source.empty()) {
        error = "není nastaven adresář tabulek"_cz;
        return false;
    }
    return db::engine().table(source, table)->backupTo(directory, name, error);
}

void information(std::string_view text, Icon icon = Icon::Information) {
    platform::messages().show("Informace", text, icon);
}

// A message with the cause of the failure on a line of its own.
std::string withCause(std::string_view text, const std::string& cause) {
    std::string t(text);
    if (!cause.empty()) t += "\n(" + cause + ")";
    return t;
}

Outcome backupTables(const char* key, const char* auditText, const char* sourceAlias,
                     const std::vector<const char*>& tables, const ProgressLine& progress) {
    std::string directory = settings().readString(kSection, key, "");
    if (directory.empty()) {
        platform::error("Není specifikován záložní adresář"_cz);
        return Outcome::Refused;
    }
    writeAuditText(auditText);
    bool all = true;
    for (const char* table : tables) {
        std::string error;
        bool ok = copyTable(sourceAlias, table, directory, table, error);
        all = all && ok;
        if (progress) {
            progress(text::format("%-12s - %s", table, ok ? "OK" : "nelze kopírovat"_cz));
            if (!ok) progress("  " + error);
        }
    }
    return all ? Outcome::Done : Outcome::Failed;
}

struct Period {
    long first = 0, last = 0;
};

// First and last record's day of a table in its primary order; false when it cannot be opened or
// read (the table's own message is then due, its cause in `cause`), `empty` when it holds nothing.
template <class Table>
bool periodOf(Table& table, bool writable, Period& period, bool& empty, std::string& cause) {
    if (!table.open(0, writable ? 1 : 0, 0)) {
        cause = table.errorText();
        return false;
    }
    const bool found = table.first();
    // A table that cannot be read is no empty table.
    if (!found && table.lastError()) {
        cause = table.errorText();
        table.close();
        return false;
    }
    empty = !found || table.eof();
    if (!empty) {
        period.first = table.rec.Datum;
        if (!table.last()) {
            cause = table.errorText();
            table.close();
            return false;
        }
        period.last = table.rec.Datum;
    }
    table.close();
    return true;
}

// The archive of a period in `directory`: the name without the year for the first archive of its
// months and days, the name with the years when that one holds another year's period. False when
// an archive of this same period exists (the backup is done already).
template <class Table>
bool archiveName(const std::string& directory, const Period& period, std::string& name) {
    const std::string withYears = periodNameWithYears(period.first, period.last);
    if (db::tablePresent(directory, withYears)) return false;
    name = periodName(period.first, period.last);
    if (!db::tablePresent(directory, name)) return true;
    // An archive that cannot be read is not known to hold this period: the period gets the name
    // with the years, and the unreadable one stays as it is.
    Table archived(TABULKA::InDirectory{directory}, name);
    Period held;
    bool empty = true;
    std::string cause;
    if (periodOf(archived, false, held, empty, cause) && !empty && held.first == period.first &&
        held.last == period.last)
        return false;
    name = withYears;
    return true;
}

// Removes the audit entries up to number `upTo` (those the archive holds), in one transaction; the
// entries written after the copy was taken stay.
bool removeArchivedEntries(int upTo, std::string& error) {
    TABAUDIT audit;
    if (!audit.open(0, 1, 0)) {
        error = "tabulku AUDIT nelze otevřít"_cz;
        return false;
    }
    if (!audit.beginTransaction()) {
        error = "tabulka AUDIT je zamčena jinou stanicí"_cz;
        return false;
    }
    for (;;) {
        if (!audit.first()) break;
        if (audit.eof() || audit.rec.Cislo > upTo) {
            if (audit.commitTransaction()) return true;
            break;
        }
        if (!audit.deleteCurrent()) break;
    }
    audit.rollbackTransaction();
    error = "záznamy auditu nelze smazat"_cz;
    return false;
}

// The number of the last entry an audit archive holds; 0 when it cannot be read.
int lastArchivedEntry(const std::string& directory, const std::string& name) {
    TABAUDIT archive(TABULKA::InDirectory{directory}, name);
    if (!archive.open(0, 0, 0)) return 0;
    int last = archive.recordCount() > 0 && archive.last() ? archive.rec.Cislo : 0;
    archive.close();
    return last;
}

}  // namespace

std::string periodName(long firstDay, long lastDay) {
    text::DateParts a = text::dayToParts(firstDay), b = text::dayToParts(lastDay);
    return text::format("%02d%02d%02d%02d", a.month, a.day, b.month, b.day);
}

std::string periodNameWithYears(long firstDay, long lastDay) {
    text::DateParts a = text::dayToParts(firstDay), b = text::dayToParts(lastDay);
    return periodName(firstDay, lastDay) + text::format("_%04d_%04d", a.year, b.year);
}

Outcome backupSharedTables(const ProgressLine& progress) {
    std::vector<const char*> tables = {"HESLA", "KODY", "CTECKY"};
    // The supervision rules and the answers to alarms are shared as well; a site that never stored
    // one has no table of them. A location that cannot say whether it has one is tried, so that its
    // cause is told.
    for (const char* optional : {"DOZOR", "POTVRZ"}) {
        db::DbError unknown;
        if (db::tablePresent(aliasDirectory("VRXSPOL"), optional, unknown) || unknown) tables.push_back(optional);
    }
    return backupTables(kSharedKey, "Zálohování společných tabulek"_cz, "VRXSPOL", tables, progress);
}

Outcome backupPrivateTables(const ProgressLine& progress) {
    return backupTables(kPrivateKey, "Zálohování privátních tabulek"_cz, "VRXPRIV", {"FILTRY"}, progress);
}

Outcome backupFullLog() {
    std::string directory = settings().readString(kSection, kLogKey, "");
    if (directory.empty()) {
        platform::error("Není specifikován záložní adresář"_cz);
        return Outcome::Refused;
    }
    if (!isDirectory(directory)) {
        platform::error("Záložní adresář neexistuje"_cz);
        return Outcome::Refused;
    }
    TABHISTOR histor;
    Period period;
    std::string name, cause;
    bool empty = false;
    if (!periodOf(histor, false, period, empty, cause)) {
        platform::error(withCause("Nelze otevřít tabulku HISTOR"_cz, cause));
        return Outcome::Failed;
    }
    if (empty) {
        platform::error("Tabulka HISTOR je prázdná"_cz);
        return Outcome::Refused;
    }
    if (!archiveName<TABHISTOR>(directory, period, name)) {
        information("Záloha již byla provedena"_cz);
        return Outcome::Refused;
    }
    std::string error;
    if (!copyTable("VRXSPOL", "HISTOR", directory, name, error)) {
        platform::error(withCause("Soubor HISTOR.DB nelze přenést do archivu"_cz, error));
        return Outcome::Failed;
    }
    information("Záloha historie úspěšně provedena"_cz, Icon::Warning);
    return Outcome::Done;
}

Outcome backupAudit() {
    // First, so that the copy ends with it.
    writeAuditText("Zálohování auditu"_cz);
    TABAUDIT audit;
    Period period;
    std::string name, cause;
    bool empty = false;
    if (!periodOf(audit, true, period, empty, cause)) {
        platform::error(withCause("Nelze otevřít tabulku AUDIT"_cz, cause));
        return Outcome::Failed;
    }
    if (empty) {
        platform::error("Tabulka AUDIT je prázdná"_cz);
        return Outcome::Refused;
    }
    std::string directory = settings().readString(kSection, kAuditKey, "");
    if (directory.empty()) {
        platform::error("Není zadán záložní adresář"_cz);
        return Outcome::Refused;
    }
    if (!archiveName<TABAUDIT>(directory, period, name)) {
        information("Záloha již byla provedena"_cz);
        return Outcome::Refused;
    }
    std::string error;
    if (!copyTable("VRXSPOL", "AUDIT", directory, name, error)) {
        platform::error(withCause("Tabulku AUDIT nelze přenést do archivu"_cz, error));
        return Outcome::Failed;
    }
    int upTo = lastArchivedEntry(directory, name);
    if (upTo <= 0) error = "archiv " + archivePath(directory, name) + " nelze přečíst"_cz;
    if (upTo <= 0 || !removeArchivedEntries(upTo, error)) {
        platform::error(withCause("Záloha auditu byla provedena, audit však nelze vyprázdnit"_cz, error));
        return Outcome::Failed;
    }
    information("Záloha auditu úspěšně provedena"_cz);
    return Outcome::Done;
}

Outcome automaticBackup() {
    if (settings().readNumber(kAutoSection, kAutoKey, 0) == 0) return Outcome::Refused;
    int month = text::dayToParts(text::today()).month;
    // A month that the settings file would not take is kept here, so that the attempt is not
    // repeated every ten minutes.
    static int unstoredMonth = 0;
    if (month == settings().readNumber(kAutoSection, kMonthKey, 0) || month == unstoredMonth) {
        return Outcome::Refused;
    }
    if (!settings().writeNumber(kAutoSection, kMonthKey, month)) {
        unstoredMonth = month;
        platform::error(text::format("Nelze zapsat do souboru %s"_cz, settings().path().c_str()));
    }

    auto failed = [](std::string_view text, Icon icon = Icon::Warning) {
        writeAuditText("Automatická záloha historie selhala."_cz);
        platform::messages().beep();
        platform::messages().show(icon == Icon::Information ? "Informace" : "Chyba", text, icon);
        return icon == Icon::Information ? Outcome::Refused : Outcome::Failed;
    };
    std::string directory = settings().readString(kSection, kLogKey, "", 249);
    if (directory.empty()) return failed("Není specifikován záložní adresář.\nProveďte zálohu ručně."_cz);
    if (!isDirectory(directory)) return failed("Záložní adresář neexistuje.\nProveďte zálohu ručně."_cz);
    TABHISTOR histor;
    Period period;
    std::string name, cause;
    bool empty = false;
    if (!periodOf(histor, false, period, empty, cause))
        return failed(withCause("Nelze otevřít tabulku HISTOR.\nProveďte zálohu ručně."_cz, cause));
    if (empty) return Outcome::Refused;
    if (!archiveName<TABHISTOR>(directory, period, name)) {
        return failed("Záloha již byla provedena"_cz, Icon::Information);
    }
    std::string error;
    if (!copyTable("VRXSPOL", "HISTOR", directory, name, error)) {
        return failed(withCause("Soubor HISTOR.DB nelze přenést do archivu.\nProveďte zálohu ručně."_cz, error));
    }
    writeAuditText("Automatická záloha historie úspěšně provedena."_cz);
    return Outcome::Done;
}

}  // namespace vrx::backup
