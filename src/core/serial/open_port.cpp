/*
 * Reads section PORT of the settings into a PortSettings, rejects values that cannot describe a
 * line, and opens the reader's port with them. readPortSettings() checks the keys in the order
 * speed, data bits, stop bits, parity and reports the first bad one. unusablePortKey() then tests
 * the name, speed and data bits against what the device layer accepts. openPortQuietly() returns
 * the outcome for the caller to report, while openPortFromSettings() shows an error message
 * itself. After a successful open, both start continuous reading when the port is online and the
 * reader is a CONNECTED_LINE_READER with a hardware buffer.
 */
#include "serial/open_port.h"

#include <cmath>

#include "platform/messages.h"
#include "serial/hw_buffer.h"
#include "serial/line_settings.h"
#include "settings/inisoubor.h"
#include "text/cz.h"
#include "text/strutil.h"

namespace vrx {

bool readPortSettings(PortSettings& out, std::string* badKey) {
    auto bad = [badKey](const char* key) {
        if (badKey) *badKey = key;
        return false;
    };
    const INISOUBOR& ini = settings();
    // A name is read into nine characters, except a device path, which is taken whole.
    std::string name = ini.readString("PORT", "Jmeno", "", kPortPathChars);
    // Paths starting with '/' keep up to 259 characters; other names are cut to 8, so a
    // 12-character name keeps only its first 8.
    if (name.empty() || name[0] != '/') name = text::cut(name, kPortNameChars);
    std::string parity = ini.readString("PORT", "Parita", "zadna", 8);
    double stopBits = ini.readReal("PORT", "StopBity", 1.0);
    out.name = name;
    out.debug = ini.readNumber("PORT", "DebugPort", 0) != 0;
    out.flowControl = ini.readNumber("PORT", "RizeniToku", 0) != 0;
    out.receiveQueue = ini.readNumber("PORT", "DelkaPrijimaciFronty", 2048);
    out.transmitQueue = ini.readNumber("PORT", "DelkaVysilaciFronty", 1024);
    out.speed = ini.readNumber("PORT", "Rychlost", 0);
    out.online = ini.readNumber("PORT", "Online", 1) != 0;
    out.dataBits = ini.readNumber("PORT", "DataBity", 0);
    // 0 is the default for both keys, so it stands for a missing value.
    if (out.speed == 0) return bad("Rychlost");
    if (out.dataBits == 0) return bad("DataBity");

    // The real is compared with a small tolerance against 1, 1.5 and 2; any other value, such as
    // 3, is rejected.
    if (std::fabs(stopBits - 1.0) < 1e-9)
        out.stopBitsCode = 0;
    else if (std::fabs(stopBits - 1.5) < 1e-9)
        out.stopBitsCode = 1;
    else if (std::fabs(stopBits - 2.0) < 1e-9)
        out.stopBitsCode = 2;
    else
        return bad("StopBity");

    // The index of the matched name, compared without regard to case, is the parity code that
    // makeLineSettings() takes.
    static constexpr const char* kParities[] = {"zadna", "licha", "suda", "znacka"};
    for (int code = 0; code < 4; ++code) {
        if (text::equalsNoCase(parity, kParities[code])) {
            out.parityCode = code;
            return true;
        }
    }
    return bad("Parita");
}

std::string unusablePortKey(const PortSettings& p) {
    if (COMIO::devicePath(p.name).empty()) return "Jmeno";
    speed_t constant;
    if (!serial::speedConstant(p.speed, constant)) return "Rychlost";
    if (p.dataBits < 5 || p.dataBits > 8) return "DataBity";
    return {};
}

PortOpenResult openPortQuietly(LINE_READER& reader, const std::function<bool(const PortSettings&)>& open) {
    PortOpenResult result;
    PortSettings p;
    if (!readPortSettings(p, &result.key)) {
        result.kind = PortOpenResult::BadSettings;
        return result;
    }
    result.name = p.name;
    // This overwrites the key left by readPortSettings(), which succeeded here; an empty key means
    // the settings are usable.
    result.key = unusablePortKey(p);
    if (!result.key.empty()) {
        result.kind = PortOpenResult::BadSettings;
        return result;
    }
    if (!open(p)) {
        result.kind = PortOpenResult::CannotOpen;
        // The reader's lastError() is reported as the cause of the failed open.
        result.error = reader.lastError();
        return result;
    }
    if (p.online && reader.isHardwareBuffer()) {
        // Only a CONNECTED_LINE_READER can start reading; any other reader reporting a hardware
        // buffer is opened but not started.
        if (auto* buffered = dynamic_cast<CONNECTED_LINE_READER*>(&reader)) buffered->startContinuousReading();
    }
    result.kind = PortOpenResult::Opened;
    return result;
}

bool openPortFromSettings(LINE_READER& reader) {
    return openPortFromSettings(reader, [&reader](const PortSettings& p) {
        return reader.open(p.name, p.speed, p.dataBits, p.stopBitsCode, p.parityCode, p.receiveQueue, p.transmitQueue,
                           p.flowControl, p.debug);
    });
}

bool openPortFromSettings(LINE_READER& reader, const std::function<bool(const PortSettings&)>& open) {
    PortSettings p;
    // Only readPortSettings() is checked here, not unusablePortKey(). A name with no device
    // therefore reaches open and fails with the second message.
    if (!readPortSettings(p)) {
        platform::error("Nejsou zadány parametry sériového portu."_cz);
        return false;
    }
    if (!open(p)) {
        platform::error("Nelze otevřít sériový port"_cz);
        return false;
    }
    if (p.online && reader.isHardwareBuffer()) {
        if (auto* buffered = dynamic_cast<CONNECTED_LINE_READER*>(&reader)) buffered->startContinuousReading();
    }
    return true;
}

}  // namespace vrx
