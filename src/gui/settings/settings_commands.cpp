/*
 * Entry points for the hardware buffer, serial port, panel type and run mode settings commands.
 * Each runs its own checks, then shows the dialog modally on the stack with exec. The two hardware
 * buffer commands share one check-and-reader lookup that mirrors the command dispatcher's
 * refusals.
 */
#include "gui/settings/settings_commands.h"

#include "app/commands.h"
#include "app/station_services.h"
#include "gui/settings/hw_buffer_dialogs.h"
#include "gui/settings/settings_dialogs.h"
#include "platform/messages.h"
#include "serial/hw_buffer.h"
#include "text/cz.h"

namespace vrx::gui {

CONNECTED_LINE_READER* hwBufferReaderForCommand(app::StationServices& services) {
    // The dispatcher's own refusals, so that a command reached any other way meets the same ones.
    app::APLIKACE& a = services.application();
    app::CommandState state;
    app::fillApplicationState(state, a);
    // Both the read and the erase command are checked as command 20125. A refusal is shown to the
    // operator here, so callers only need to test for null.
    if (const app::Refusal r = app::checkCommand(20125, state)) {
        app::presentRefusal(r);
        return nullptr;
    }
    // Null when the device's reader is not a CONNECTED_LINE_READER; the callers then return
    // without any message.
    return dynamic_cast<CONNECTED_LINE_READER*>(a.device->reader());
}

void runHwBufferReadCommand(QWidget* parent, app::StationServices& services) {
    CONNECTED_LINE_READER* reader = hwBufferReaderForCommand(services);
    if (!reader) return;
    HwBufferReadDialog dialog(services, *reader, parent);
    dialog.exec();
}

void runHwBufferEraseCommand(QWidget* parent, app::StationServices& services) {
    CONNECTED_LINE_READER* reader = hwBufferReaderForCommand(services);
    if (!reader) return;
    HwBufferEraseDialog dialog(services, *reader, parent);
    dialog.exec();
}

void runSerialPortCommand(QWidget* parent, app::StationServices& services) {
    // A panel type must be chosen first, because the port dialog's "Zapsat" sets up the panel and
    // may open its port.
    if (refusedInViewingMode(services)) return;
    if (!services.application().device) {
        platform::error("Není zvolen typ ústředny."_cz);
        return;
    }
    SerialPortDialog dialog(services, parent);
    dialog.exec();
}

void runPanelTypeCommand(QWidget* parent, app::StationServices& services) {
    if (refusedInViewingMode(services)) return;
    PanelTypeDialog dialog(services, parent);
    dialog.exec();
}

void runRunModeCommand(QWidget* parent, app::StationServices& services) {
    // There is no viewing-mode refusal here: this dialog is the way to switch from viewing back to
    // collection.
    RunModeDialog dialog(services, parent);
    dialog.exec();
}

}  // namespace vrx::gui
