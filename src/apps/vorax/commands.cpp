/*
 * Connects the numbered commands of the main window to the functions that run their dialogs.
 * Commands that need only a parent widget and the station services come from one constant table
 * and are registered in a loop. Those that need parts of the window (log windows, alarms, station
 * logs) get their own lambdas, which reach those parts through the window passed at call time. The
 * same call also sets the automatic backup check, the minimize prompt and the supervision menu
 * item. Those last two capture `window` by reference.
 */
#include "commands.h"

#include "backup/backup.h"
#include "gui/acknowledgements/acknowledgement_dialogs.h"
#include "gui/alarms/alarms.h"
#include "gui/attendance/attendance_commands.h"
#include "gui/backup/backup_commands.h"
#include "gui/filters/filter_commands.h"
#include "gui/supervision/supervision_dialog.h"
#include "text/cz.h"
#include "gui/frame/hlavniokno.h"
#include "gui/frame/log_windows.h"
#include "gui/frame/station.h"
#include "gui/logs/logokno.h"
#include "gui/operators/operator_commands.h"
#include "gui/printing/print_dialogs.h"
#include "gui/settings/settings_commands.h"
#include "gui/stations/stations_dialog.h"

namespace vrx::gui {
namespace {

// A plain function pointer with no captures lets the table below be constexpr.
struct DialogCommand {
    int number;
    void (*run)(QWidget* parent, app::StationServices& services);
};

// Each function checks what its command needs, opens the dialog and does what follows it.
constexpr DialogCommand kDialogCommands[] = {
    {20101, runLoginCommand},
    {20102, runLogoutCommand},
    {20103, runPasswordCommand},
    {20104, runOperatorsCommand},
    {20105, runExitCommand},
    {20125, runHwBufferReadCommand},
    {20126, runHwBufferEraseCommand},
    {20130, runSerialPortCommand},
    {20131, runPanelTypeCommand},
    {20132, runRunModeCommand},
    {20144, runStationsCommand},
    {20106, runCodesCommand},
    {20107, runReadersCommand},
    {20108, runPresenceCommand},
    {20109, runBatchExportCommand},
    {20110, runExportSettingsCommand},
    {20123, runPrintTablesCommand},
    {20124, runPrintSettingsCommand},
    {app::kAcknowledgementsCommand, runAcknowledgementsCommand},
};

}  // namespace

void installDialogCommands(HLAVNIOKNO& window) {
    for (const auto& c : kDialogCommands) {
        // The window serves both as the dialog's parent and as its station services.
        window.setDialog(c.number, [run = c.run](HLAVNIOKNO& w) { run(&w, w); });
    }
    // "Tisk deníků" prints from the open log windows.
    window.setDialog(20122, [](HLAVNIOKNO& w) {
        // Gets two callbacks: one gathers the log windows as they are now, the other opens the
        // full log window on demand and returns it.
        runPrintLogsCommand(
            &w, w,
            [&w] {
                LogWindows& l = w.logWindows();
                return LogWindowSet{l.fullLog(), l.extract(), l.audit(), l.fullLogArchive(), l.auditArchive()};
            },
            [&w]() -> LOGOKNO* {
                w.openFullLogWindow();
                return w.logWindows().fullLog();
            });
    });
    // The backups, their directories and the monthly backup of the full operating log (timer 9).
    window.setDialog(20117, [](HLAVNIOKNO& w) { runLogBackupCommand(&w, w); });
    window.setDialog(20119, [](HLAVNIOKNO& w) { runSharedBackupCommand(&w, w); });
    window.setDialog(20120, [](HLAVNIOKNO& w) { runPrivateBackupCommand(&w, w); });
    window.setDialog(20121, [](HLAVNIOKNO& w) {
        // After an audit backup, the open audit window, if there is one, is refreshed to show the
        // change.
        runAuditBackupCommand(&w, w, [&w] {
            if (AUDITOKNO* audit = w.logWindows().audit()) audit->command(kCommandRefresh);
        });
    });
    // Six directory commands, 20133 to 20138, share one function; the number tells it which
    // directory to set.
    for (int number = 20133; number <= 20138; ++number) {
        window.setDialog(number, [number](HLAVNIOKNO& w) { runDirectoryCommand(number, &w, w); });
    }
    // The result of the automatic backup is discarded here.
    window.setBackupCheck([] { (void)backup::automaticBackup(); });
    window.setMinimizePrompt([&window] { return runMinimizePrompt(&window, window); });

    // The filter, search, deletion and presentation settings dialogs need parts of the window.
    window.setDialog(20111, [](HLAVNIOKNO& w) { runFilterTableCommand(&w, w, &w.alarms().soundPlayer()); });
    window.setDialog(20112, [](HLAVNIOKNO& w) { runUpdFiltersCommand(&w, w); });
    window.setDialog(20113, [](HLAVNIOKNO& w) {
        OperatingLogSet* logs = w.station().logs();
        // A station without operating logs passes no settings target rather than failing.
        runEpdSettingsCommand(&w, w, logs ? &logs->epd() : nullptr);
    });
    window.setDialog(20116, [](HLAVNIOKNO& w) {
        LogWindows& l = w.logWindows();
        runSearchCommand(&w, w, {l.fullLog(), l.extract(), l.audit(), l.fullLogArchive(), l.auditArchive()});
    });
    window.setDialog(20118, [](HLAVNIOKNO& w) { runDeleteFullLogCommand(&w, w); });
    window.setDialog(20139, [](HLAVNIOKNO& w) { runMediaSettingsCommand(&w, w); });
    window.setDialog(20140, [](HLAVNIOKNO& w) { runToolsCommand(&w, w); });
    // The supervision rules: shared by the site, at the end of the menu "Tabulky".
    window.addMenuItem(app::MenuGroup::Tables, "Pravidla &dozoru ..."_cz, QStringLiteral("49000"),
                       [&window] { runSupervisionCommand(&window, window); });
}

}  // namespace vrx::gui
