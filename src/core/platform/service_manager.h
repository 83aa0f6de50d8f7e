#pragma once
// The service manager's notifications (systemd's sd_notify): that the service is ready, what it is
// doing, that it is still alive (the watchdog) and that it is stopping. Outside a unit of
// Type=notify (no NOTIFY_SOCKET) every call does nothing and succeeds.
#include <string>

namespace vrx::platform {

class ServiceManager {
  public:
    // Reads NOTIFY_SOCKET and the watchdog's WATCHDOG_USEC (and WATCHDOG_PID) of the environment.
    ServiceManager();

    // A service manager listens.
    bool present() const { return present_; }
    // How often the watchdog wants to hear from the program: half its time-out, in milliseconds;
    // 0 when no watchdog is set for this process.
    long watchdogPeriodMs() const { return watchdogPeriodMs_; }

    // Each sends one notification; false with the cause (UTF-8) when it could not be sent.
    bool ready(const std::string& statusUtf8, std::string& error);
    bool status(const std::string& statusUtf8, std::string& error);
    bool alive(std::string& error);
    bool stopping(const std::string& statusUtf8, std::string& error);

  private:
    bool send(const std::string& state, std::string& error);
    bool present_ = false;
    long watchdogPeriodMs_ = 0;
};

}  // namespace vrx::platform
