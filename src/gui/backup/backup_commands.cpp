/*
 * Turns each backup command into a modal dialog that is run and then deleted before the command
 * returns. Each dialog gets a help function that forwards to the station's services. The backup
 * commands pass their help contexts to the dialog factories. The directory commands first map the
 * command number to a directory setting, and the two table directories also get a required table
 * and the warning shown when it is missing.
 */
#include "gui/backup/backup_commands.h"

#include <memory>

#include "app/station_services.h"
#include "gui/backup/backup_dialogs.h"
#include "text/cz.h"

namespace vrx::gui {
namespace {

HelpFn helpOf(app::StationServices& services) {
    // The lambda holds a reference to services, and it lives only as long as the dialog, which
    // runModal deletes before the command returns.
    return [&services](int context) { services.help(context); };
}

template <class Dialog>
void runModal(Dialog* dialog) {
    // Taking ownership here deletes the dialog when exec returns, whether it was accepted or
    // rejected.
    std::unique_ptr<Dialog> owner(dialog);
    dialog->exec();
}

}  // namespace

void runLogBackupCommand(QWidget* parent, app::StationServices& services) {
    runModal(makeLogBackupDialog(30, helpOf(services), parent));
}

void runSharedBackupCommand(QWidget* parent, app::StationServices& services) {
    runModal(makeTablesBackupDialog(true, 26, helpOf(services), parent));
}

void runPrivateBackupCommand(QWidget* parent, app::StationServices& services) {
    runModal(makeTablesBackupDialog(false, 25, helpOf(services), parent));
}

void runAuditBackupCommand(QWidget* parent, app::StationServices& services, const std::function<void()>& emptied) {
    runModal(makeAuditBackupDialog(24, helpOf(services), emptied, parent));
}

void runDirectoryCommand(int number, QWidget* parent, app::StationServices& services) {
    DirectorySetting s;
    switch (number) {
        case 20133:
            s = sharedTablesDirectory(31);
            // Storing the shared tables directory only warns, with the message below, when this
            // table is not in it.
            s.requiredFile = "HISTOR.DB";
            s.missingWarning = "Ve společném adresáři chybí tabulka HISTOR."_cz;
            break;
        case 20134:
            s = privateTablesDirectory(32);
            s.requiredFile = "FILTRY.DB";
            s.missingWarning = "V privátním adresáři chybí tabulka FILTRY."_cz;
            break;
        case 20135:
            s = logArchiveDirectory(29);
            break;
        case 20136:
            s = sharedBackupDirectory(27);
            break;
        case 20137:
            s = privateBackupDirectory(28);
            break;
        case 20138:
            s = auditArchiveDirectory(23);
            break;
        default:
            // Any other number opens no dialog.
            return;
    }
    runModal(new DirectoryDialog(std::move(s), helpOf(services), parent));
}

}  // namespace vrx::gui
