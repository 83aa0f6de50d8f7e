#include "logs/alarm_actions.h"

#include "platform/messages.h"
#include "platform/program_start.h"

namespace vrx::logs {

void HeadlessAlarmActions::startProgram(const std::string& program, const std::string& parameters,
                                        std::string_view text) {
    // A program that cannot be started is reported with its name and the reason (the collector's
    // messages go to its output).
    std::string failure;
    if (!platform::startProgram(program, parameters, text, &failure) && !failure.empty()) platform::error(failure);
}

}  // namespace vrx::logs
