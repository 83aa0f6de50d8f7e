/*
 * Parses lines of the full operating log and turns card events at attendance readers into
 * attendance records. Each variant's process looks up the card's code and reader, marks presence
 * with presenceMark, writes the record with write and finishes with presenceResult. PC panels give
 * the whole event in one line at fixed columns. Galaxy lines give the reader either in the user
 * line's tail or in a separate reader line before it. The one-reader variants pair a person's card
 * with a later event-code card on the same reader.
 */
#include "attendance/variants.h"

#include <cstdlib>

#include "text/cz.h"

namespace vrx::attendance {

namespace {

// Substring search starting at `from`.
bool containsFrom(const std::string& line, size_t from, std::string_view what) {
    return from <= line.size() && line.find(what, from) != std::string::npos;
}

bool exactlyAt(const std::string& line, size_t pos, std::string_view what) {
    // The text must start exactly at pos; finding it further on is not enough.
    return pos <= line.size() && line.compare(pos, what.size(), what) == 0 && line.size() - pos >= what.size();
}

char charAt(const std::string& line, size_t pos) {
    return pos < line.size() ? line[pos] : '\0';
}

// The run of digits at `pos` (none gives 0).
int digitsAt(const std::string& line, size_t pos) {
    int n = 0;
    // Reading stops once the value reaches 100000000, so the largest value formed is 99999999·10+9
    // = 999999999 and the int cannot overflow.
    for (size_t i = pos; i < line.size() && line[i] >= '0' && line[i] <= '9' && n < 100000000; ++i)
        n = n * 10 + (line[i] - '0');
    return n;
}

// A decimal number after optional blanks and sign at `pos`.
int numberAt(const std::string& line, size_t pos) {
    return pos < line.size() ? std::atoi(line.c_str() + pos) : 0;
}

std::string firstFive(const std::string& line) {
    return line.substr(0, 5);
}

// The time a PC panel prints first in the stored line, in 24 hours: "04:30pm" (hours, colon,
// minutes and "am" or "pm") becomes "16:30", "12:05am" "00:05" and "12:05pm" "12:05"; a time
// without "am" or "pm" is taken as the panel prints it (its first five characters).
std::string pcPanelTime(const std::string& line) {
    std::string time = firstFive(line);
    if (line.size() < 7 || time.size() != 5 || time[2] != ':') return time;
    const char half = line[5];
    if ((half != 'a' && half != 'p' && half != 'A' && half != 'P') || (line[6] != 'm' && line[6] != 'M')) return time;
    if (time[0] < '0' || time[0] > '9' || time[1] < '0' || time[1] > '9') return time;
    int hours = (time[0] - '0') * 10 + (time[1] - '0');
    if (hours < 1 || hours > 12) return time;
    // 12 becomes 0 here, so 12am gives 00 and 12pm gives 12. Hours outside 1..12 have already
    // returned the time as printed.
    hours %= 12;
    if (half == 'p' || half == 'P') hours += 12;
    time[0] = static_cast<char>('0' + hours / 10);
    time[1] = static_cast<char>('0' + hours % 10);
    return time;
}

const char* directionText(bool arrival) {
    return arrival ? "Příchod"_cz : "Odchod";
}

// "Plat. " and " UZ. " with "M", two reader characters, a blank and "-" before the last character.
bool galaxyGt125Line(const std::string& line) {
    const size_t n = line.size();
    // The && order checks n >= 6 before the tail is indexed. The two characters after 'M', at n−5
    // and n−4, are the reader characters that process decodes.
    return containsFrom(line, 0, "Plat. ") && containsFrom(line, 6, " UZ. ") && n >= 6 && line[n - 6] == 'M' &&
           line[n - 3] == ' ' && line[n - 2] == '-';
}

bool galaxyReaderLine(const std::string& line) {
    return containsFrom(line, 0, " CTECKA MAX ");
}
bool galaxyUserLine(const std::string& line) {
    return containsFrom(line, 0, "UZ. ") && containsFrom(line, 0, "Plat.");
}

}  // namespace

// ---- PC 4020 V3.0, PC 4020 V3.3, PC 6010 ----

PC4020V30_EXPORTER::PC4020V30_EXPORTER(ExportSettings s)
    : PC_EXPORTER(std::move(s), {"Dvere", true, 32, 55, 55, 29, 30, 38, 40}) {}
PC4020V33_EXPORTER::PC4020V33_EXPORTER(ExportSettings s)
    : PC_EXPORTER(std::move(s), {"CTECKA", true, 32, 55, 56, 29, 30, 39, 41}) {}
PC_6010_EXPORTER::PC_6010_EXPORTER(ExportSettings s)
    : PC_EXPORTER(std::move(s), {" DVERE ", false, 32, 80, 76, 30, 31, 39, 52}) {}

// Only PRISTUP POVOLEN lines at the panel's door marker are taken. Presence is marked for every
// known card on a found reader. A record is written only at an attendance reader and only when the
// line says PRICHOD (event number 1) or ODCHOD (2). The direction comes from the reader's Ucel,
// not from that word.
void PC_EXPORTER::process(long day, const std::string& line) {
    const PcColumns& c = columns_;
    const bool door = c.doorExact ? exactlyAt(line, c.doorColumn, c.doorMarker)
                                  : containsFrom(line, c.doorColumn, c.doorMarker);
    if (!door || !containsFrom(line, c.accessColumn, "PRISTUP POVOLEN")) return;
    if (!findCode(digitsAt(line, c.userColumn))) return;
    const std::string first = codes_.rec.Jmeno, surname = codes_.rec.Prijmeni, unique = codes_.rec.UniCislo;
    // Three digit characters give the reader number: '0', '1', '2' give 12.
    const int reader = 100 * (charAt(line, c.readerHundreds) - '0') + 10 * (charAt(line, c.readerTens) - '0') +
                       (charAt(line, c.readerUnits) - '0');
    const bool readerFound = findReader(reader);
    const std::string time = pcPanelTime(line);
    presenceMark(day, time, reader, readerFound);
    if (!readerFound || !readers_.rec.Dochazka) return;
    int word;
    if (exactlyAt(line, c.wordColumn, "ODCHOD"))
        word = 2;
    else if (exactlyAt(line, c.wordColumn, "PRICHOD"))
        word = 1;
    else
        return;
    // A line that repeats the last written event (same day, time, unique number, reader and word)
    // is skipped; only the latest record is compared.
    if (last_.day == day && last_.time == time && last_.uniqueNumber == unique && last_.reader == reader &&
        last_.word == word)
        return;
    last_ = {day, time, unique, reader, word};
    const bool arrival = readers_.rec.Ucel == 1;
    write({day, time, reader, first, surname, arrival, directionText(arrival), unique, std::to_string(word)});
    presenceResult(day, time, arrival);
}

// ---- Galaxy, two readers ----

int galaxyReaderIndex(char c1, char c2) {
    // The characters '2', '3' give index (2−1)·8+3 = 11; anything outside 0..31 gives −1.
    const int index = (c1 - '1') * 8 + (c2 - '0');
    return index >= 0 && index <= 31 ? index : -1;
}

int galaxyReaderNumber(int index) {
    // Index 11 gives (1+1)·10+3 = 23, so indexes 0..31 map to reader numbers 10..47.
    return (index / 8 + 1) * 10 + index % 8;
}

void GALAXY_TWO_READERS_GT125_EXPORTER::process(long day, const std::string& line) {
    if (!galaxyGt125Line(line)) return;
    if (!findCode(numberAt(line, 22))) return;
    const size_t n = line.size();
    const int index = galaxyReaderIndex(line[n - 5], line[n - 4]);
    if (index < 0) return;
    const int reader = galaxyReaderNumber(index);
    const bool readerFound = findReader(reader);
    const std::string time = firstFive(line);
    const std::string first = codes_.rec.Jmeno, surname = codes_.rec.Prijmeni, unique = codes_.rec.UniCislo;
    presenceMark(day, time, reader, readerFound);
    // A reader with Ucel 0 gets presence marked but no record. The record's event number is the
    // reader's Ucel.
    if (!readerFound || !readers_.rec.Dochazka || readers_.rec.Ucel == 0) return;
    const bool arrival = readers_.rec.Ucel == 1;
    write({day, time, reader, first, surname, arrival, directionText(arrival), unique,
           std::to_string(readers_.rec.Ucel)});
    presenceResult(day, time, arrival);
}

void GALAXY_TWO_READERS_LT125_EXPORTER::process(long day, const std::string& line) {
    if (galaxyReaderLine(line)) {
        // The index is kept as the characters give it; only a valid one arms the next user line.
        index_ = (charAt(line, 17) - '1') * 8 + (charAt(line, 18) - '0');
        if (index_ >= 0 && index_ <= 31) {
            pendingTime_ = firstFive(line);
            pending_ = true;
        }
        return;
    }
    if (!galaxyUserLine(line)) return;
    // A user line counts only after a valid reader line has armed it. The arm is cleared before
    // the lookup, so one reader line yields at most one record.
    if (!pending_) return;
    pending_ = false;
    if (!findCode(numberAt(line, 6))) return;
    const int reader = galaxyReaderNumber(index_);
    const bool readerFound = findReader(reader);
    // The record takes the reader line's time, not the user line's.
    const std::string time = pendingTime_;
    const std::string first = codes_.rec.Jmeno, surname = codes_.rec.Prijmeni, unique = codes_.rec.UniCislo;
    presenceMark(day, time, reader, readerFound);
    if (!readerFound || !readers_.rec.Dochazka || readers_.rec.Ucel == 0) return;
    const bool arrival = readers_.rec.Ucel == 1;
    write({day, time, reader, first, surname, arrival, directionText(arrival), unique,
           std::to_string(readers_.rec.Ucel)});
    presenceResult(day, time, arrival);
}

// ---- Galaxy, one reader with event codes ----

void GALAXY_ONE_READER_EXPORTER::storePerson(CTECKA& r) {
    r.code = codes_.rec.Kod;
    r.uniqueNumber = codes_.rec.UniCislo;
    r.firstName = codes_.rec.Jmeno;
    r.surname = codes_.rec.Prijmeni;
}

void GALAXY_ONE_READER_EXPORTER::writeWithEventCode(const CTECKA& r, int readerNumber) {
    // The current row is the event-code card here: its Pritomen gives the direction, its Jmeno the
    // description and its UniCislo the event number. They are copied before findCode moves the
    // table to the stored person's row, whose reason then takes the description.
    const bool arrival = codes_.rec.Pritomen;
    const std::string description = codes_.rec.Jmeno;
    const std::string eventNumber = codes_.rec.UniCislo;
    const long day = static_cast<long>(r.day);
    write({day, r.time, readerNumber, r.firstName, r.surname, arrival, description, r.uniqueNumber, eventNumber});
    if (!settings().online || !findCode(r.code)) return;
    setText(codes_.rec.DuvodOdchodu, description);
    presenceResult(day, r.time, arrival);
}

void GALAXY_ONE_READER_GT125_EXPORTER::process(long day, const std::string& line) {
    if (!galaxyGt125Line(line)) return;
    const size_t n = line.size();
    const int index = galaxyReaderIndex(line[n - 5], line[n - 4]);
    if (index < 0) return;
    const int reader = galaxyReaderNumber(index);
    const bool readerFound = findReader(reader);
    const bool attendanceReader = readerFound && readers_.rec.Dochazka;
    // Each reader index keeps its own slot. State 0 waits for a card user, and state 1 holds a
    // person seen at an attendance reader. In state 1 an event-code card (Typ 1) writes the record
    // and returns the slot to 0. An unknown code resets the slot.
    CTECKA& r = pending_[static_cast<size_t>(index)];
    if (!findCode(numberAt(line, 22))) {
        r.state = 0;
        return;
    }
    // Day and time follow every line, so a written record carries the event-code line's time.
    r.day = static_cast<double>(day);
    r.time = firstFive(line);
    if (r.state == 0) {
        if (codes_.rec.Typ != 0) return;
        presenceMark(day, r.time, reader, readerFound);
        if (attendanceReader) {
            storePerson(r);
            r.state = 1;
        }
    } else if (r.state == 1) {
        if (codes_.rec.Typ == 1) {
            r.state = 0;
            writeWithEventCode(r, reader);
        } else {
            presenceMark(day, r.time, reader, readerFound);
            if (attendanceReader) storePerson(r);
        }
    }
}

void GALAXY_ONE_READER_LT125_EXPORTER::process(long day, const std::string& line) {
    if (galaxyReaderLine(line)) {
        index_ = (charAt(line, 17) - '1') * 8 + (charAt(line, 18) - '0');
        if (index_ < 0 || index_ > 31) return;
        CTECKA& r = pending_[static_cast<size_t>(index_)];
        r.day = static_cast<double>(day);
        r.time = firstFive(line);
        r.state = r.state == 2 ? 3 : 1;
        return;
    }
    if (!galaxyUserLine(line)) return;
    if (index_ < 0 || index_ > 31) return;
    const int reader = galaxyReaderNumber(index_);
    CTECKA& r = pending_[static_cast<size_t>(index_)];
    if (r.state != 1 && r.state != 3) return;
    const int was = r.state;
    // The slot is cleared first, so an unknown or unfitting user line leaves it at 0.
    r.state = 0;
    if (!findCode(numberAt(line, 6))) return;
    const long readerDay = static_cast<long>(r.day);
    if (was == 3 && codes_.rec.Typ == 1) {
        writeWithEventCode(r, reader);
        return;
    }
    // After a fresh reader line only a card user is taken. After a held person, any card but an
    // event code becomes the new person.
    if (was == 1 && codes_.rec.Typ != 0) return;
    storePerson(r);
    const bool readerFound = findReader(reader);
    presenceMark(readerDay, r.time, reader, readerFound);
    if (readerFound && readers_.rec.Dochazka) r.state = 2;
}

// ---- Creation ----

std::unique_ptr<EXPORTER> makeExporter(int panelType, const ExportSettings& s) {
    // galaxy125 with detection 1 or 2 gives the LT125 one- or two-reader variant. No galaxy125
    // with detection 1 gives the GT125 one-reader variant. Every other combination gives the GT125
    // two-reader variant.
    switch (panelType) {
        case 1:
            if (s.galaxy125 && s.detection == 1) return std::make_unique<GALAXY_ONE_READER_LT125_EXPORTER>(s);
            if (s.galaxy125 && s.detection == 2) return std::make_unique<GALAXY_TWO_READERS_LT125_EXPORTER>(s);
            if (!s.galaxy125 && s.detection == 1) return std::make_unique<GALAXY_ONE_READER_GT125_EXPORTER>(s);
            return std::make_unique<GALAXY_TWO_READERS_GT125_EXPORTER>(s);
        case 4:
            return std::make_unique<PC4020V30_EXPORTER>(s);
        case 5:
            return std::make_unique<PC4020V33_EXPORTER>(s);
        case 9:
            return std::make_unique<PC_6010_EXPORTER>(s);
        default:
            return nullptr;
    }
}

std::unique_ptr<EXPORTER> createExporter(int panelType, const ExportSettings& s, bool& failed, std::string& cause) {
    failed = false;
    auto e = makeExporter(panelType, s);
    // An exporter whose tables do not open is dropped, so a non-empty result always has them open.
    if (e && !e->open(cause)) {
        failed = true;
        e.reset();
    }
    return e;
}

std::unique_ptr<app::EventExporter> onlineExporterFactory(int panelType, bool& failed, std::string& cause) {
    // The stored settings are read anew on each call.
    return createExporter(panelType, ExportSettings::read(), failed, cause);
}

}  // namespace vrx::attendance
