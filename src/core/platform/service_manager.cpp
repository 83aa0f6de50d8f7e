/*
 * Sends systemd state notifications with sd_notify when the environment names a notify socket, and
 * otherwise reports every call as sent. The constructor reads the socket and the watchdog interval
 * once. ready, status, alive and stopping each build one state text and pass it to send.
 */
#include "platform/service_manager.h"

#include <systemd/sd-daemon.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace vrx::platform {

namespace {

// A status is one line of the notification; what would break it is replaced.
std::string statusLine(const std::string& text) {
    // Example: "a\nb" becomes "STATUS=a b", so a line break cannot start a new assignment.
    std::string out = text;
    for (char& c : out) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return "STATUS=" + out;
}

}  // namespace

ServiceManager::ServiceManager() {
    const char* socket = std::getenv("NOTIFY_SOCKET");
    present_ = socket && *socket;
    uint64_t usec = 0;
    // Kept in the environment: each notification reads it again.
    if (sd_watchdog_enabled(0, &usec) > 0 && usec > 0) {
        // Half the time-out in milliseconds: 30,000,000 µs gives 15000 ms. Below 2000 µs the
        // result would be 0, which is raised to 1.
        const uint64_t half = usec / 2000;
        watchdogPeriodMs_ = half < 1 ? 1 : static_cast<long>(half);
    }
}

bool ServiceManager::send(const std::string& state, std::string& error) {
    if (!present_) return true;
    const int r = sd_notify(0, state.c_str());
    // sd_notify returns 0 when it finds no socket, and that counts as a failure because the
    // constructor saw one.
    if (r > 0) return true;
    error = r < 0 ? std::string("sd_notify: ") + std::strerror(-r) : std::string("sd_notify: NOTIFY_SOCKET zmizel");
    return false;
}

bool ServiceManager::ready(const std::string& statusUtf8, std::string& error) {
    return send("READY=1\n" + statusLine(statusUtf8), error);
}

bool ServiceManager::status(const std::string& statusUtf8, std::string& error) {
    return send(statusLine(statusUtf8), error);
}

bool ServiceManager::alive(std::string& error) {
    return send("WATCHDOG=1", error);
}

bool ServiceManager::stopping(const std::string& statusUtf8, std::string& error) {
    return send("STOPPING=1\n" + statusLine(statusUtf8), error);
}

}  // namespace vrx::platform
