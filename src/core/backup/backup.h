#pragma once
// The four backups of the tables and the monthly automatic backup of the full operating log, shared
// by the station and the service tool.
//
// Every copy is a consistent snapshot of the table taken through the engine, also while other
// stations write to it, written under a temporary name and renamed into place. The messages go to
// platform::messages(); the progress lines of the table backups to the caller.
#include <functional>
#include <string>

namespace vrx::backup {

// The archive name of a period: month and day of the first and of the last day, "MMDDMMDD"
// (no year: the same months and days of another year give the same name).
std::string periodName(long firstDay, long lastDay);
// The archive name of a period whose months and days an archive of another year has already:
// "MMDDMMDD_YYYY_YYYY" with the year of the first and of the last day.
std::string periodNameWithYears(long firstDay, long lastDay);

using ProgressLine = std::function<void(const std::string& line)>;

enum class Outcome {
    Done,     // the copy was made
    Refused,  // nothing to do or not allowed: no directory, an empty table, the period already backed up
    Failed,   // a table could not be opened or copied
};

// "Spustit" of the shared tables backup (HESLA, KODY, CTECKY to the directory "SpolZaloha"): the
// audit entry, then one line "%-12s - OK" / "%-12s - nelze kopírovat" per table.
[[nodiscard]] Outcome backupSharedTables(const ProgressLine& progress);
// The same for the private tables (FILTRY to "PrivZaloha").
[[nodiscard]] Outcome backupPrivateTables(const ProgressLine& progress);

// "Vykonat" of the full operating log backup: HISTOR to "<ZalohaHist>/<period>.DB" (the period's
// name with the years when an archive of another year has its name). Refused only when an archive
// of this same period exists. Every outcome is shown; the log is not changed.
[[nodiscard]] Outcome backupFullLog();

// "Vykonat" of the audit backup: AUDIT to "<ZalohaAudit>/<period>.DB", and after a successful copy
// the entries the copy holds are removed from the audit. Every outcome is shown.
[[nodiscard]] Outcome backupAudit();

// Timer 9: once a calendar month, when "AutoZalohaUPD" is 1, the backup of the full operating log,
// with its audit entries and messages (each after a beep). The month is stored before the attempt,
// so a failed attempt is not repeated in that month.
[[nodiscard]] Outcome automaticBackup();

// The settings of the backups.
inline constexpr const char* kSection = "ADRESARE";
inline constexpr const char* kSharedKey = "SpolZaloha";
inline constexpr const char* kPrivateKey = "PrivZaloha";
inline constexpr const char* kLogKey = "ZalohaHist";
inline constexpr const char* kAuditKey = "ZalohaAudit";
inline constexpr const char* kAutoSection = "UPD";
inline constexpr const char* kAutoKey = "AutoZalohaUPD";
inline constexpr const char* kMonthKey = "MesicPosledniZalohy";

}  // namespace vrx::backup
