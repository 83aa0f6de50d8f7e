#pragma once
// Message boxes for the windowed programs (each also a line on standard error): every box is preceded by a beep where
// the core asks for one, carries the core's caption and icon, and is modal to the program's active window, except the
// notices of unattended work.
#include "platform/messages.h"

namespace vrx::gui {

class QtMessages : public platform::Messages {
  public:
    void show(std::string_view caption, std::string_view text, platform::Icon icon) override;
    bool ask(std::string_view caption, std::string_view text) override;
    void beep() override;
    // A box that does not block: the caller returns at once and the station's timers keep running
    // while it is open. The same text is not stacked: while its box is open a repeat only raises it.
    void notify(std::string_view caption, std::string_view text, platform::Icon icon) override;
};

}  // namespace vrx::gui
