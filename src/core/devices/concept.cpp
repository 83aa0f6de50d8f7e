/*
 * Decodes CONCEPT lines: a month word at column 5 and a two-digit day at column 8 move the event
 * date forward, with the year taken from the current event date. The event text is columns 11–15,
 * a space, then everything from column 22 on, so columns 16–21 are dropped. A line of 15
 * characters or fewer becomes an empty event.
 */
#include "devices/decode_util.h"
#include "devices/panels.h"

namespace vrx {
namespace {

using devices::charAt;

// The month of the panel's month word: its first letter and, where two months share it, one more.
int monthWord(std::string_view s, size_t c) {
    // An unknown first letter gives 0, which decode treats as no date; for 'L' the second
    // character and for 'V' the third decide between two months.
    switch (charAt(s, c)) {
        case 'B':
            return 3;
        case 'D':
            return 4;
        case 'K':
            return 5;
        case 'L':
            return charAt(s, c + 1) == 'e' ? 1 : 11;
        case 'P':
            return 12;
        case 'R':
            return 10;
        case 'S':
            return 8;
        case 'U':
            return 2;
        case 'V':
            return charAt(s, c + 2) == 'I' ? 7 : 6;
        case 'Z':
            return 9;
        default:
            return 0;
    }
}

}  // namespace

CONCEPT::CONCEPT(long date, long reserved, std::unique_ptr<LINE_READER> reader)
    : DEVICE(date, reserved, std::move(reader)) {
    configureReader(13, {10});
    // Run once at construction, so a stored date more than 20 days from today is replaced before
    // the first line is read.
    applyTwentyDayRule();
}

bool CONCEPT::decode(char* line, int length) {
    std::string_view s(line, static_cast<size_t>(length));
    if (s.size() <= 15) {
        store(line, {});
        return true;
    }
    int month = monthWord(s, 5);
    int day = devices::twoDigits(s, 8);
    // advanceDate ignores a day that is not later than the current one, so a repeated date line
    // changes nothing.
    if (month != 0 && day >= 1 && day <= 31) advanceDate(day, month, devices::yearFromContext(month, date_));
    std::string out(devices::textAt(s, 11, 5));
    out += ' ';
    out += devices::textFrom(s, 22);
    store(line, out);
    return true;
}

}  // namespace vrx
