#pragma once
// Deletion of records of the full operating log ("Smazání úplného provozního deníku"): a range of
// days, or the whole log, with the remaining records numbered 1, 2, 3 ... without gaps.
//
// The deletion and the renumbering are one transaction: an interruption (a kill, a power loss)
// leaves the table in its old numbering or in its new one, never in a mix. The number of the last
// record printed online is carried along: it names the same record afterwards, or the last kept
// record before it when that record was deleted (0 when none is left before it).
#include <functional>
#include <string>

namespace vrx::app {
class StationServices;
}

namespace vrx::filters {

struct DeletionOutcome {
    bool ok = false;
    long deleted = 0;
    long kept = 0;
};

// Called after each record the deletion has written or deleted, with the count done and the
// count of writes in all (tests interrupt the process through it).
using DeletionProgress = std::function<void(long done, long total)>;

// Deletes the records of HISTOR (alias "VRXSPOL") whose "Datum" lies in [fromDay, toDay] and
// renumbers the others from 1 in their order; `lastPrinted` is renumbered with them. With
// `everything` every record goes and `lastPrinted` becomes 0. On failure nothing is changed
// (`lastPrinted` included) and the cause is shown.
DeletionOutcome deleteFullLogRecords(bool everything, long fromDay, long toDay, long& lastPrinted,
                                     const DeletionProgress& progress = {});

// The whole "OK" of the dialog after the operator confirmed: in the collecting mode the intake
// and (when "Online" and "Buffer" of section "PORT" are both set) the hardware buffer reader are
// paused; the records deleted and renumbered, the online printing pointer with them; the audit
// entry "Mazání záznamů ÚPD od %s do %s" with the date texts as entered; intake and reader resumed.
// The dates are read as day.month.year (an unreadable date is the error value -1).
DeletionOutcome runFullLogDeletion(app::StationServices& station, bool everything, const std::string& fromText,
                                   const std::string& toText, const DeletionProgress& progress = {});

}  // namespace vrx::filters
