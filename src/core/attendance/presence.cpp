/*
 * Builds the presence view's lines from the codes table and sets one person's presence by hand.
 * PresenceList walks the table in the index chosen through kPresenceOrders and turns each
 * card-user row (Typ 0) into a line with presenceLine. personPosition gives the 1-based position
 * that PresenceCorrection::open reads in the same order. save reads that row again and writes only
 * if it still holds the same code.
 */
#include "attendance/presence.h"

#include <cstdlib>

#include "operators/audit.h"
#include "platform/messages.h"
#include "text/cz.h"
#include "text/dates.h"
#include "text/strutil.h"

namespace vrx::attendance {

std::string presenceLine(const TABKODY::Record& r) {
    std::string when;
    // Without an event day the time column stays empty. CasUdalosti is milliseconds since
    // midnight: 34200000 ms is 570 minutes and prints as 09:30.
    if (r.DatumUdalosti != 0) {
        const text::DateParts d = text::dayToParts(r.DatumUdalosti);
        const long minutes = r.CasUdalosti / 60000;
        when = text::format("%02d.%02d-%02ld:%02ld", d.day, d.month, minutes / 60, minutes % 60);
    }
    return text::format("%03d %-15s %-15s %c %-12s %-18s %s", r.Kod, r.Jmeno, r.Prijmeni, r.Pritomen ? 'P' : 'N',
                        when.c_str(), r.Ctecka, r.DuvodOdchodu);
}

bool PresenceList::open() {
    return table_.open(0, 1, 0) && selectOrder(entry_);
}

bool PresenceList::selectOrder(int entry) {
    // An entry outside 0..4 falls back to the initial order: entry 7 selects entry 1, the surname
    // order on index 2.
    entry_ = entry >= 0 && entry < 5 ? entry : kPresenceInitialOrder;
    return table_.selectIndex(kPresenceOrders[entry_]);
}

bool PresenceList::fill(std::vector<std::string>& lines, long& persons, long& present) {
    // The lines are collected locally and moved into place only at the end.
    std::vector<std::string> out;
    long in = 0;
    if (!table_.isOpen()) return false;
    for (bool more = table_.first() && !table_.eof(); more; more = table_.next()) {
        if (table_.rec.Typ != 0) continue;
        out.push_back(presenceLine(table_.rec));
        in += table_.rec.Pritomen ? 1 : 0;
    }
    lines = std::move(out);
    persons = static_cast<long>(lines.size());
    present = in;
    return true;
}

bool PresenceList::refreshInPlace(std::vector<std::string>& lines, long& present) {
    if (!table_.isOpen() || !table_.first()) return false;
    long in = 0;
    bool atEnd = table_.eof();  // an empty table: no line finds its row
    for (auto& line : lines) {
        // The line starts with the code printed by %03d, so atoi reads it back. The walk only
        // moves forward, so the lines must be in the table's current order. A code not met before
        // the table's end stops the refresh, and that line and all after it keep their text.
        const int code = std::atoi(line.c_str());
        while (!atEnd && table_.rec.Kod != code) atEnd = !table_.next();
        if (atEnd) break;
        line = presenceLine(table_.rec);
        in += table_.rec.Pritomen ? 1 : 0;
    }
    present = in;
    return true;
}

long PresenceList::personPosition(int code) {
    long position = 0;
    for (bool more = table_.first() && !table_.eof(); more; more = table_.next()) {
        // Rows of every type count towards the position, not only card users.
        ++position;
        if (table_.rec.Kod == code) return table_.rec.Typ == 0 ? position : 0;
    }
    return 0;
}

bool PresenceCorrection::open(int orderIndex, long position, std::string& failedTable) {
    order_ = orderIndex;
    position_ = position;
    if (!codes_.open(0, 1, 0)) {
        failedTable = "KODY";
        return false;
    }
    if (!readerTable_.open(0, 0, 0)) {
        failedTable = "CTECKY";
        return false;
    }
    reasons_ = {""};
    if (codes_.selectIndex(1)) {
        for (bool more = codes_.first() && !codes_.eof(); more; more = codes_.next()) {
            if (codes_.rec.Typ == 1) reasons_.push_back(codes_.rec.Jmeno);
        }
    }
    readers_ = {""};
    if (readerTable_.selectIndex(1)) {
        for (bool more = readerTable_.first() && !readerTable_.eof(); more; more = readerTable_.next())
            readers_.push_back(readerTable_.rec.Popis);
    }
    // The lists are read in index 1, so the chosen order is selected again before the person's row
    // is read.
    if (!codes_.selectIndex(order_) || !codes_.readAt(position_)) {
        failedTable = "KODY";
        return false;
    }
    person_ = codes_.rec;
    return true;
}

bool PresenceCorrection::save(bool present, const std::string& reason, const std::string& reader) {
    if (!codes_.selectIndex(order_) || !codes_.readAt(position_)) return false;
    // Still the person the dialog shows: another station may have changed the table meanwhile.
    if (codes_.rec.Kod != person_.Kod) return false;
    codes_.rec.Pritomen = present;
    setText(codes_.rec.DuvodOdchodu, reason);
    setText(codes_.rec.Ctecka, reader);
    // person_ is replaced only after the row is written and flushed, so a failed save leaves the
    // dialog's copy as it was.
    if (!codes_.save(0) || !codes_.flush()) return false;
    person_ = codes_.rec;
    // An entry that cannot be written is reported by the audit itself, with its cause.
    writeAudit("%s %s %s ručně"_cz, codes_.rec.Jmeno, codes_.rec.Prijmeni, present ? "příchod"_cz : "odchod");
    return true;
}

}  // namespace vrx::attendance
