#pragma once
// The batch export: the full operating log of a range of days walked in date order through a
// freshly created exporter, each period file of the range deleted before its first record.
#include <functional>
#include <string>

#include "db/tables.h"

namespace vrx::attendance {

struct BatchResult {
    long walked = 0;       // records of the range passed on
    bool failed = false;   // the exporter could not be created (`cause` says why)
    bool stopped = false;  // the log could not be read or a record not written (`cause` says why)
    std::string cause;
};

// Exports the records of `history` (open; its index is switched to date order) from `startDay` to
// `endDay` (−1 as start: from the first record; −1 as end: nothing). The exporter follows the
// panel type and the stored settings, never online: daily or monthly files, no presence updates.
// Each file is on disk when the call returns without `failed` or `stopped`.
BatchResult batchExport(TABHISTOR& history, int panelType, long startDay, long endDay);

// The dates the batch dialog offers: the first and the last record's day in date order; false
// when the log is empty.
bool historyDayRange(TABHISTOR& history, long& first, long& last);

}  // namespace vrx::attendance
