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

// The range of days that the dialog's two date texts (day.month.year) name. Empty when both are
// dates and the first is not after the second (`fromDay` and `toDay` are then set); otherwise
// the message that says what is wrong.
std::string deletionRangeProblem(const std::string& fromText, const std::string& toText, long& fromDay, long& toDay);

// The confirmation question: the fixed text, then on a line of its own what goes: "celý deník",
// or "od dd.mm.yyyy do dd.mm.yyyy".
std::string deletionQuestion(bool everything, long fromDay, long toDay);

// The whole "OK" of the dialog after the operator confirmed: in the collecting mode the intake
// and (when "Online" and "Buffer" of section "PORT" are both set) the hardware buffer reader are
// paused; the records deleted and renumbered, the online printing pointer with them; the audit
// entry "Mazání záznamů ÚPD od %s do %s" with the date texts as entered, or "Mazání celého ÚPD";
// intake and reader resumed. A range whose dates cannot be used (`deletionRangeProblem`) is
// refused with its message before anything is paused or deleted.
DeletionOutcome runFullLogDeletion(app::StationServices& station, bool everything, const std::string& fromText,
                                   const std::string& toText, const DeletionProgress& progress = {});

}  // namespace vrx::filters
