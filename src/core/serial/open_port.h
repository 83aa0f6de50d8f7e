#pragma once
// Opening the serial port with the parameters of section "PORT" of the settings file.
#include <functional>
#include <string>

#include "serial/line_reader.h"

namespace vrx {

// The longest port names "Jmeno" of section "PORT" that the port is opened by: a device path
// (starting with '/') of up to 259 characters, any other name ("COM%d", a name in /dev) of up to 8.
constexpr size_t kPortPathChars = 259;
constexpr size_t kPortNameChars = 8;

// The parameters of section "PORT" as the open operation takes them.
struct PortSettings {
    std::string name;
    int speed = 0;
    int dataBits = 0;
    int stopBitsCode = 0;
    int parityCode = 0;
    int receiveQueue = 2048;
    int transmitQueue = 1024;
    bool flowControl = false;
    bool debug = false;
    bool online = true;
};

// Reads section "PORT" of the program's settings file. False when the speed or the data bits are
// missing or the stop bits or the parity are not among the known values; `badKey`, when given, then
// names the first such key ("Rychlost", "DataBity", "StopBity", "Parita").
bool readPortSettings(PortSettings& out, std::string* badKey = nullptr);

// The key of settings that read well but can never open a port: a name that stands for no device
// ("Jmeno"), a speed the line cannot run at ("Rychlost"), data bits outside 5 to 8 ("DataBity").
// Empty when nothing is wrong with them.
std::string unusablePortKey(const PortSettings& p);

// The outcome of an open without messages, for callers that report (and retry) themselves.
struct PortOpenResult {
    enum Kind { Opened, BadSettings, CannotOpen };
    Kind kind = CannotOpen;
    std::string key;   // BadSettings: the key at fault
    int error = 0;     // CannotOpen: errno of the failed open
    std::string name;  // the port name from the settings
};
PortOpenResult openPortQuietly(LINE_READER& reader, const std::function<bool(const PortSettings&)>& open);

// Opens the reader's port from the settings. Shows "Nejsou zadány parametry sériového portu." or
// "Nelze otevřít sériový port" (beep, caption "Chyba") and returns false when that fails. With
// "Online" set, a hardware buffer reader starts reading continuously.
bool openPortFromSettings(LINE_READER& reader);
// The same, with the port opened by `open` (the decoder forwards the open to its reader and may
// talk to the panel on the fresh port).
bool openPortFromSettings(LINE_READER& reader, const std::function<bool(const PortSettings&)>& open);

}  // namespace vrx
