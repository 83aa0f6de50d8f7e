/*
 * Runs the station's filter, search, log deletion, media and tools dialogs, each modal and on the
 * stack. The three filter dialogs work on a copy of the operation's two log change flags, which is
 * written back to the operation after the dialog closes normally.
 */
#include "gui/filters/filter_commands.h"

#include "app/station_services.h"
#include "gui/filters/filter_dialogs.h"
#include "logs/filtermgr.h"
#include "platform/app_error.h"

namespace vrx::gui {
namespace {

// The dialog works on the operation's two flags through LogChanges.
template <typename Run>
void withChanges(app::StationServices& services, Run run) {
    // When run throws, the copied flags are not written back, so the operation keeps the values it
    // had before.
    app::Operation& op = services.operation();
    filters::LogChanges changes{op.updChanged, op.epdChanged};
    run(changes);
    op.updChanged = changes.upd;
    op.epdChanged = changes.epd;
}

}  // namespace

void runFilterTableCommand(QWidget* parent, app::StationServices& services, SoundPlayer* sound) {
    withChanges(services, [&](filters::LogChanges& changes) {
        DLGFILTRY dialog(services, changes, parent);
        // The dialog is checked before it is shown: if its table did not open, AppError 7 goes to
        // the caller and no dialog appears.
        if (!dialog.tableOpen()) throw AppError{7};
        dialog.sound = sound;
        dialog.exec();
    });
}

void runUpdFiltersCommand(QWidget* parent, app::StationServices& services) {
    withChanges(services, [&](filters::LogChanges& changes) {
        // The full log scope has no separate log object, so null is passed where the EPD command
        // passes its own.
        DLGNASTFILTRY dialog(services, kScopeUpd, changes, nullptr, parent);
        dialog.exec();
    });
}

void runEpdSettingsCommand(QWidget* parent, app::StationServices& services, QUIETLOG* epd) {
    withChanges(services, [&](filters::LogChanges& changes) {
        DLGNASTFILTRY dialog(services, kScopeEpd, changes, epd, parent);
        dialog.exec();
    });
}

void runSearchCommand(QWidget* parent, app::StationServices& services, const SearchTargets& targets) {
    DLGHLEDANI dialog(services, targets, parent);
    dialog.exec();
}

void runDeleteFullLogCommand(QWidget* parent, app::StationServices& services) {
    DLGSMAZUPD dialog(services, parent);
    dialog.exec();
}

void runMediaSettingsCommand(QWidget* parent, app::StationServices& services) {
    DLGNASTZVUKADR dialog(services, parent);
    dialog.exec();
}

void runToolsCommand(QWidget* parent, app::StationServices& services) {
    DLGNASTROJE dialog(services, parent);
    dialog.exec();
}

}  // namespace vrx::gui
