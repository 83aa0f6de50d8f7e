#pragma once
// The clocks supervision judges by: a monotonic one for the waits, the wall clock (UTC) only to
// bridge the time a station was not running.
namespace vrx::supervision {

class Clock {
  public:
    virtual ~Clock() = default;
    // Milliseconds of a clock that only moves forward (not set, not shifted by daylight-saving time).
    virtual long long monotonicMs() const = 0;
    // Seconds since 1 January 1970, UTC.
    virtual long long utcSeconds() const = 0;
};

Clock& systemClock();

}  // namespace vrx::supervision
