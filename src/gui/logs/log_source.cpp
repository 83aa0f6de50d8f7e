/*
 * Turns history and audit records into the fixed-width text lines of the log windows.
 * InMemoryLogSource walks a LOG entry by entry: it takes each entry's record number and colours
 * from the log, then looks the text up by that number in the history table it owns.
 */
#include "gui/logs/log_source.h"

#include <cstring>

#include "text/dates.h"
#include "text/strutil.h"

namespace vrx::gui {
namespace {

// Copies at most 200 bytes and stops at the first NUL, so a string field that fills its whole
// length still gives a bounded string.
std::string retezec(const TABHISTOR::Record& r) {
    return std::string(r.Retezec, strnlen(r.Retezec, 200));
}

}  // namespace

std::string historLine(const TABHISTOR::Record& r) {
    const text::DateParts d = text::dayToParts(r.Datum);
    // The number is right-aligned in six columns and the year is cut to its last two digits (year
    // % 100).
    return text::format("%6ld %02d.%02d.%02d %s", static_cast<long>(r.Cislo), d.day, d.month, d.year % 100,
                        retezec(r).c_str());
}

std::string auditLine(const TABAUDIT::Record& r) {
    return text::format("%6ld %-10s-%-8s %-20s %s", static_cast<long>(r.Cislo), text::formatDate(r.Datum).c_str(),
                        text::formatTime(r.Cas).c_str(), r.Operator, r.Udalost);
}

// Same as historLine but with a four-digit year and three spaces around the date; the printed form
// below differs only in having one space after the number.
std::string archiveLine(const TABHISTOR::Record& r) {
    const text::DateParts d = text::dayToParts(r.Datum);
    return text::format("%6ld   %02d.%02d.%04d   %s", static_cast<long>(r.Cislo), d.day, d.month, d.year,
                        retezec(r).c_str());
}

std::string archivePrintedLine(const TABHISTOR::Record& r) {
    const text::DateParts d = text::dayToParts(r.Datum);
    return text::format("%6ld %02d.%02d.%04d   %s", static_cast<long>(r.Cislo), d.day, d.month, d.year,
                        retezec(r).c_str());
}

InMemoryLogSource::InMemoryLogSource(const LOG& log, std::unique_ptr<TABHISTOR> table)
    : log_(log), table_(std::move(table)) {}

// Stops at the first index the log cannot give, so `out` can hold fewer than `n` lines. The line
// form is not used, so shown and printed text are the same.
void InMemoryLogSource::lines(int first, int n, LineForm, std::vector<LogLine>& out) {
    out.clear();
    for (int i = first; i < first + n; ++i) {
        int number = 0, fg = 0, bg = 0;
        if (!log_.Get(i, number, fg, bg)) break;
        LogLine line;
        line.foreground = fg;
        line.background = bg;
        // A record that vanished (deleted by another station) shows as an empty line in its colours.
        if (table_ && table_->findEntry(number)) line.text = historLine(table_->rec);
        out.push_back(std::move(line));
    }
}

}  // namespace vrx::gui
