/*
 * Runs each attendance menu command as a modal dialog over the station services. When the dialog's
 * table did not open, the command raises AppError with a string-table number instead. Each dialog
 * is built, checked with tableOpen and only then shown with exec. The export command first checks
 * that the configured export directory is set and exists.
 */
#include "gui/attendance/attendance_commands.h"

#include <sys/stat.h>

#include "app/station_services.h"
#include "gui/attendance/attendance_dialogs.h"
#include "platform/app_error.h"
#include "platform/files.h"
#include "settings/inisoubor.h"

namespace vrx::gui {

void runCodesCommand(QWidget* parent, app::StationServices& services) {
    DLGKODY dialog(services, parent);
    if (!dialog.tableOpen()) throw AppError{6};
    dialog.exec();
}

void runReadersCommand(QWidget* parent, app::StationServices& services) {
    DLGCTECKY dialog(services, parent);
    if (!dialog.tableOpen()) throw AppError{28};
    dialog.exec();
}

void runPresenceCommand(QWidget* parent, app::StationServices& services) {
    DLGEVID dialog(services, parent);
    if (!dialog.tableOpen()) throw AppError{6};
    dialog.exec();
}

void runBatchExportCommand(QWidget* parent, app::StationServices& services) {
    std::string dir = settings().readString("ADRESARE", "Export", "", 259);
    // Backslashes become slashes before the check, so a setting such as C:\EXPORT is tested as
    // C:/EXPORT.
    for (auto& c : dir) {
        if (c == '\\') c = '/';
    }
    if (dir.empty()) throw AppError{17};
    struct stat st {};
    // A path that exists but is not a directory fails the same way as a missing one.
    if (::stat(platform::fsPath(dir).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) throw AppError{18};
    DLGEXPORT dialog(services, parent);
    if (!dialog.tableOpen()) throw AppError{8};
    dialog.exec();
}

void runExportSettingsCommand(QWidget* parent, app::StationServices& services) {
    DLGNASTEXPORT dialog(services, parent);
    dialog.exec();
}

}  // namespace vrx::gui
