#pragma once
// The start of the station's window: the splash, the application's checks, the start of operation
// when the run conditions hold, and the splash removed again.
#include <functional>

#include "app/aplikace.h"

namespace vrx::gui {

class HLAVNIOKNO;

struct StartSteps {
    // After the checks, before operation starts (the program takes its end signals there).
    std::function<void()> beforeOperation;
    // After the start of operation (whether it runs), before the splash goes (online printing).
    std::function<void(bool running)> afterOperation;
    // SIGTERM or SIGINT (their number) while the box of the start's messages is open: the box is
    // closed and the program is to end without entering its event loop.
    std::function<void(int signal)> endedAtStart;
};

// Shows the window maximized with its workplace and program buttons, the splash over it, runs the
// application's initialization (directories, panel, port) and starts operation when the run
// conditions hold. True when operation runs.
bool startStation(HLAVNIOKNO& window, app::APLIKACE& application, const StartSteps& steps = {});

}  // namespace vrx::gui
