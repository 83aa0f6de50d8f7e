// Login and operator dialogs.
#include "gui/operators/login_dialogs.h"
#include "shots.h"

// The login dialog needs only the fresh station.
VRX_SHOT("401_prihlaseni") {
    vrx::gui::LoginDialog d(ctx.station, vrx::gui::LoginDialog::Mode::Login);
    ctx.save(&d, "401_prihlaseni");
}
