#pragma once
// Screenshots of the windows and dialogs for docs/screenshots/.
//
// Each shots_<subsystem>.cpp registers its pictures with VRX_SHOT; the program runs every
// registered picture (or those named on the command line) on a fresh demo station: its own
// settings file, shared and private tables, the service login, and recorded messages.
#include <QString>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "gui/operators/station_fixture.h"

namespace vrx::shots {

struct ShotContext {
    test::StationEnvironment& env;
    test::TestStation& station;
    // Saves the widget (shown and laid out first) as <output>/<name>.png.
    void save(QWidget* widget, const QString& name);
    std::string outputDir;
};

// A set-up step of a picture that failed ends the program: a picture of a half-made station would
// mislead.
inline void must(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "vorax-screenshots: %s failed\n", what);
        std::exit(1);
    }
}

using ShotFunction = std::function<void(ShotContext&)>;

struct ShotRegistrar {
    ShotRegistrar(const char* name, ShotFunction fn);
};

}  // namespace vrx::shots

#define VRX_SHOT_CAT2(a, b) a##b
#define VRX_SHOT_CAT(a, b) VRX_SHOT_CAT2(a, b)
// VRX_SHOT("name") { ...; ctx.save(&dialog, "name"); }
#define VRX_SHOT(name)                                                                                      \
    static void VRX_SHOT_CAT(shot_, __LINE__)(vrx::shots::ShotContext & ctx);                               \
    static vrx::shots::ShotRegistrar VRX_SHOT_CAT(shotReg_, __LINE__)(name, VRX_SHOT_CAT(shot_, __LINE__)); \
    static void VRX_SHOT_CAT(shot_, __LINE__)([[maybe_unused]] vrx::shots::ShotContext & ctx)
