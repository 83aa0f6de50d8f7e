/*
 * Decodes ESSER lines: a two-digit day at column 34 and month at 37 move the event date forward,
 * the year inferred from the current event date; the whole line is kept as the event.
 */
#include "devices/decode_util.h"
#include "devices/panels.h"

namespace vrx {

ESSER::ESSER(long date, long reserved, std::unique_ptr<LINE_READER> reader)
    : DEVICE(date, reserved, std::move(reader)) {
    configureReader(10, {12, 13, 0});
    applyTwentyDayRule();
}

bool ESSER::decode(char* line, int length) {
    std::string_view s(line, static_cast<size_t>(length));
    if (s.size() > 37) {
        int day = devices::twoDigits(s, 34);
        int month = devices::twoDigits(s, 37);
        advanceDate(day, month, devices::yearFromContext(month, date_));
    }
    for (int i = 0; i < length; ++i) {
        // s views the same buffer, so this in-place replacement is what store then writes out.
        if (static_cast<unsigned char>(line[i]) == 0x84) line[i] = 'a';
    }
    store(line, s);
    return true;
}

}  // namespace vrx
