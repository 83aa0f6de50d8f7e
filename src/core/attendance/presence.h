#pragma once
// The presence view over the codes table: one line per card user, the counts, the refresh of the
// lines in place, and the correction of one person's presence by hand.
#include <string>
#include <vector>

#include "db/tables.h"

namespace vrx::attendance {

// The orders of the presence list ("Jméno", "Příjmení", "Kód", "Ctečka", "Důvod odchodu") and the
// codes table index each selects.
constexpr int kPresenceOrders[] = {1, 2, 0, 7, 6};
constexpr int kPresenceInitialOrder = 1;  // "Příjmení"

// "%03d %-15s %-15s %c %-12s %-18s %s": code, names, "P"/"N", "DD.MM-HH:MM" of the last event
// (empty without one), reader, reason.
std::string presenceLine(const TABKODY::Record& r);

class PresenceList {
  public:
    bool open();
    // Index of kPresenceOrders.
    bool selectOrder(int entry);
    // Every card user in the chosen order; false (lines untouched) when the table cannot be read.
    bool fill(std::vector<std::string>& lines, long& persons, long& present);
    // The lines rewritten from their rows, matched by the code at the start of each line, in one walk
    // through the table; lines whose row is not met keep their text. `present` counts the updated
    // lines whose person is in.
    bool refreshInPlace(std::vector<std::string>& lines, long& present);
    // The 1-based position in the chosen order of the first row with this code; 0 when there is none
    // or it is not a card user.
    long personPosition(int code);
    int orderIndex() const { return kPresenceOrders[entry_]; }

  private:
    TABKODY table_;
    int entry_ = kPresenceInitialOrder;
};

// "Úprava evidence přítomnosti": one person's presence, reason and reader by hand.
class PresenceCorrection {
  public:
    // The person at the 1-based position in the order `orderIndex` of the codes table.
    bool open(int orderIndex, long position, std::string& failedTable);
    const TABKODY::Record& person() const { return person_; }
    // An empty entry, then the event codes' descriptions in first-name order.
    const std::vector<std::string>& reasons() const { return reasons_; }
    // An empty entry, then the readers' descriptions in description order.
    const std::vector<std::string>& readers() const { return readers_; }
    // Writes presence, reason and reader (the event time stays); then "%s %s %s ručně". False when
    // the row cannot be written.
    bool save(bool present, const std::string& reason, const std::string& reader);

  private:
    TABKODY codes_;
    TABCTECKY readerTable_;
    int order_ = 0;
    long position_ = 0;
    TABKODY::Record person_;
    std::vector<std::string> reasons_, readers_;
};

}  // namespace vrx::attendance
