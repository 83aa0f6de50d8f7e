/*
 * Deletes records of the full operating log, HISTOR, either all of them or those dated within a
 * day range. The kept records are renumbered from 1 with no gaps, and the printer's last-printed
 * number moves to match. runFullLogDeletion checks the range, pauses intake during collection,
 * runs the deletion, updates the printer and the audit, and resumes intake. deleteFullLogRecords
 * first walks the table to plan every change, then applies the plan inside one transaction,
 * rolling it all back on any failure.
 */
#include "filters/log_deletion.h"

#include <vector>

#include "app/station_services.h"
#include "app/strings.h"
#include "db/tables.h"
#include "operators/audit.h"
#include "platform/messages.h"
#include "serial/hw_buffer.h"
#include "settings/inisoubor.h"
#include "text/cz.h"
#include "text/dates.h"

namespace vrx::filters {
namespace {

struct Change {
    int number;     // the record's number now
    int newNumber;  // 0: deleted
};

}  // namespace

DeletionOutcome deleteFullLogRecords(bool everything, long fromDay, long toDay, long& lastPrinted,
                                     const DeletionProgress& progress) {
    DeletionOutcome out;
    TABHISTOR t;
    if (!t.open(0, 1, 0)) {
        platform::error(app::stringTable(8));
        return out;
    }
    // Other writers wait from here on, so the walk and the writes see the same records.
    if (!t.beginTransaction()) {
        platform::error("Úplný provozní deník nelze upravit: tabulku HISTOR právě zapisuje jiný program."_cz);
        return out;
    }
    // First the walk: which record goes, which gets which number, where the printing pointer goes.
    std::vector<Change> changes;
    long pointer = lastPrinted;
    bool remembered = false;
    int i = 1;
    bool ok = true;
    if (t.first()) {
        while (!t.eof()) {
            const int number = t.rec.Cislo;
            // The last printed record is recognised as the walk reaches it and resolved in the
            // same step: if kept, the pointer takes its new number; if deleted, the number of the
            // last kept record before it. With records 1 to 5, record 4 last printed and 2 and 4
            // deleted, records 3 and 5 become 2 and 3 and the pointer becomes 2.
            if (number == lastPrinted) remembered = true;
            const bool inside = everything || (t.rec.Datum >= fromDay && t.rec.Datum <= toDay);
            if (!inside) {
                if (remembered) {
                    pointer = i;
                    remembered = false;
                }
                // Records that keep their number need no write.
                if (number != i) changes.push_back({number, i});
                ++i;
                ++out.kept;
            } else {
                if (remembered) {
                    pointer = i - 1;
                    remembered = false;
                }
                changes.push_back({number, 0});
                ++out.deleted;
            }
            if (!t.next()) break;
        }
    }
    // After deleting everything nothing is left to point at, so the pointer is 0.
    if (everything) pointer = 0;
    // Then the writes in number order: every number a record moves to has been freed before.
    const long total = static_cast<long>(changes.size());
    long done = 0;
    for (const Change& c : changes) {
        if (!t.findEntry(c.number)) {
            ok = false;
            break;
        }
        if (c.newNumber == 0) {
            ok = t.deleteCurrent();
        } else {
            t.rec.Cislo = c.newNumber;
            ok = t.save(0);
        }
        if (!ok) break;
        // Progress counts deletions and renumberings alike, out of all planned changes.
        if (progress) progress(++done, total);
    }
    if (!ok || !t.commitTransaction()) {
        t.rollbackTransaction();
        platform::error("Záznamy úplného provozního deníku nelze smazat, deník zůstal beze změny."_cz);
        // A failed run reports no counts, ok stays false and lastPrinted is left as it was.
        out = DeletionOutcome{};
        return out;
    }
    // A failed flush is reported, but the committed deletion still counts as done.
    if (!t.flush()) platform::error("Tabulku HISTOR nelze uložit na disk."_cz);
    lastPrinted = pointer;
    out.ok = true;
    return out;
}

std::string deletionRangeProblem(const std::string& fromText, const std::string& toText, long& fromDay, long& toDay) {
    const long from = text::parseDateField(fromText);
    if (from == text::kInvalidDay) return "Počáteční den není platné datum (den.měsíc.rok)."_cz;
    const long to = text::parseDateField(toText);
    if (to == text::kInvalidDay) return "Konečný den není platné datum (den.měsíc.rok)."_cz;
    // A one-day range, with from equal to to, is allowed; the outputs are set only when both dates
    // are valid.
    if (from > to) return "Počáteční den je pozdější než konečný den."_cz;
    fromDay = from;
    toDay = to;
    return {};
}

std::string deletionQuestion(bool everything, long fromDay, long toDay) {
    std::string q = "Opravdu chcete nenávratně smazat vybrané záznamy úplného provozního deníku ?\n"_cz;
    if (everything) return q + "celý deník"_cz;
    return q + "od " + text::formatDate(fromDay) + " do " + text::formatDate(toDay);
}

DeletionOutcome runFullLogDeletion(app::StationServices& station, bool everything, const std::string& fromText,
                                   const std::string& toText, const DeletionProgress& progress) {
    long fromDay = 0, toDay = 0;
    // A whole-log deletion ignores both date fields.
    if (!everything) {
        if (const std::string problem = deletionRangeProblem(fromText, toText, fromDay, toDay); !problem.empty()) {
            platform::error(problem);
            return {};
        }
    }
    app::APLIKACE& a = station.application();
    const bool collecting = a.runMode == app::RunMode::Collection;
    CONNECTED_LINE_READER* reader = nullptr;
    if (collecting) {
        const INISOUBOR& ini = settings();
        // A reader is considered only when "Online" and "Buffer" of section "PORT" are non-zero
        // and a device exists; a reader of another type casts to null.
        if (ini.readLong("PORT", "Online", 1) != 0 && ini.readLong("PORT", "Buffer", 1) != 0 && a.device)
            reader = dynamic_cast<CONNECTED_LINE_READER*>(a.device->reader());
        // Only a reader that reads on by itself is paused (and resumed afterwards).
        if (reader && (!reader->isHardwareBuffer() || !reader->isContinuous())) reader = nullptr;
        // The reader stops before intake does; they resume in the reverse order below.
        if (reader) reader->stopReading();
        station.stopIntake();
    }

    app::OnlinePrinter* printer = station.operation().printer();
    // Without a printer the pointer starts at 0 and no printer is updated.
    long lastPrinted = printer ? printer->lastRecordNumber() : 0;
    const long before = lastPrinted;
    DeletionOutcome out = deleteFullLogRecords(everything, fromDay, toDay, lastPrinted, progress);
    if (out.ok) {
        if (printer && lastPrinted != before) printer->setLastRecordNumber(lastPrinted);
        // The fields of a whole-log deletion are disabled: the entry says what went.
        const bool audited = everything
                                 ? writeAudit("%s", "Mazání celého ÚPD"_cz)
                                 : writeAudit("Mazání záznamů ÚPD od %s do %s"_cz, fromText.c_str(), toText.c_str());
        // A failed audit entry is reported, but the deletion stands and the outcome stays ok.
        if (!audited) platform::error("Záznam auditu nelze zapsat."_cz);
    }

    // Intake resumes whether or not the deletion succeeded.
    if (collecting) {
        station.restartIntake();
        if (reader) reader->startContinuousReading();
    }
    return out;
}

}  // namespace vrx::filters
