/*
 * Owns one log set and forwards rebuild, update, clear and the last processed number to it,
 * answering 0 or false when none exists; ensureLogs replaces an invalid set with a new one built
 * with the stored actions.
 */
#include "app/station_logs.h"

namespace vrx::app {

StationLogs::StationLogs(logs::AlarmActions* actions)
    : logs_(std::make_unique<OperatingLogSet>(actions)), actions_(actions) {}

StationLogs::~StationLogs() = default;

bool StationLogs::ensureLogs() {
    if (logsValid()) return true;
    // The old set is destroyed before the new one is constructed, so the two never exist at once.
    logs_.reset();
    logs_ = std::make_unique<OperatingLogSet>(actions_);
    return logs_->valid();
}

void StationLogs::setActions(logs::AlarmActions* actions) {
    // Stored so that a set ensureLogs makes anew receives the same actions.
    actions_ = actions;
    if (logs_) logs_->setActions(actions);
}

void StationLogs::rebuild() {
    if (logs_) logs_->rebuild();
}

long StationLogs::lastProcessed() const {
    return logs_ ? logs_->lastProcessed() : 0;
}

bool StationLogs::update(bool actions) {
    return logs_ ? logs_->update(actions) : false;
}

void StationLogs::clear() {
    if (logs_) logs_->clear();
}

}  // namespace vrx::app
