/*
 * Column readers for the decoders, each returning 0, an empty view or '\0' for a column past the
 * end of the line, plus year inference for panels that print no year and name insertion into user
 * lines. Returned views point into the caller's line, so they live only as long as that buffer.
 */
#include "devices/decode_util.h"

#include <cstdint>

#include "text/dates.h"
#include "text/strutil.h"

namespace vrx::devices {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\r' || c == '\n';
}

}  // namespace

std::string_view trimEnd(std::string_view s) {
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

std::string_view trimStart(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    return s;
}

int twoDigits(std::string_view s, size_t c) {
    // Both characters must lie inside s. For "12.05" at column 3: (0)×10 + 5 = 5; a space gives a
    // negative value, which callers' range checks reject.
    if (c + 1 >= s.size()) return 0;
    return (static_cast<unsigned char>(s[c]) - '0') * 10 + (static_cast<unsigned char>(s[c + 1]) - '0');
}

long numberAt(std::string_view s, size_t c) {
    if (c >= s.size()) return 0;
    long v = text::readLong(s.substr(c));
    // Clamped so the value fits 32 bits even where long is wider, because callers cast the result
    // to int.
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v;
}

std::string_view textFrom(std::string_view s, size_t c) {
    return c >= s.size() ? std::string_view() : s.substr(c);
}

std::string_view textAt(std::string_view s, size_t c, size_t n) {
    return c >= s.size() ? std::string_view() : s.substr(c, n);
}

char charAt(std::string_view s, size_t c) {
    return c < s.size() ? s[c] : '\0';
}

int yearFromContext(int month, long currentDate) {
    text::DateParts now = text::dayToParts(currentDate);
    // A January line read in December belongs to the next year: with the current date in December
    // of year Y, month 1 gives Y+1.
    if (month == 1 && now.month == 12) return now.year + 1;
    // A December line read in January belongs to the old year; read as this year's December it
    // would move the date almost a year ahead, and the date never moves back.
    if (month == 12 && now.month == 1) return now.year - 1;
    return now.year;
}

std::string insertName(std::string_view line, size_t at, const std::string& firstName, const std::string& surname,
                       std::string_view rest) {
    std::string out(line.substr(0, at));
    // substr keeps the columns before `at` and resize pads a shorter line with spaces; for "ab"
    // with at = 4 the name starts after "ab  ".
    out.resize(at, ' ');
    out += firstName;
    out += ' ';
    out += surname;
    out += ' ';
    out += rest;
    return out;
}

}  // namespace vrx::devices
