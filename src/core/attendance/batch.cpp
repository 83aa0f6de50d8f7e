#include "attendance/batch.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "attendance/exporter.h"
#include "platform/files.h"
#include "text/cz.h"
#include "text/dates.h"

namespace vrx::attendance {

bool historyDayRange(TABHISTOR& history, long& first, long& last) {
    if (!history.selectIndex(1) || !history.first()) return false;
    first = history.rec.Datum;
    if (!history.last()) return false;
    last = history.rec.Datum;
    return true;
}

namespace {
std::string readFailure(const TABHISTOR& history) {
    const std::string why = history.errorText();
    return why.empty() ? "Tabulku "_cz + history.tableName() + " nelze číst."_cz : why;
}
}  // namespace

BatchResult batchExport(TABHISTOR& history, int panelType, long startDay, long endDay) {
    BatchResult result;
    ExportSettings s = ExportSettings::read();
    // A batch never writes the buffer file nor touches presence, whatever "Online" says.
    s.online = false;
    auto exporter = createExporter(panelType, s, result.failed, result.cause);
    if (result.failed) return result;
    const bool byMonths = s.fragmentation != 0;
    const std::string directory = exporter ? exporter->settings().directory : s.directory;
    long period = 0;
    bool firstOfWalk = true;
    std::string failure, line;
    if (!history.selectIndex(1)) {
        failure = readFailure(history);
    } else if (!history.first()) {
        // An empty log exports nothing; one that cannot be read is no export.
        if (history.lastError()) failure = readFailure(history);
    } else {
        if (exporter) exporter->startBatch();
        do {
            const long day = history.rec.Datum;
            if (day < startDay) continue;
            if (day > endDay) break;
            const bool newPeriod =
                byMonths ? firstOfWalk || text::dayToParts(day).month != text::dayToParts(period).month : day != period;
            firstOfWalk = false;
            if (newPeriod) {
                period = day;
                // The period is written anew; a missing file is no failure, but one that stays
                // would take the records after its old ones.
                if (!directory.empty()) {
                    const std::string path = periodFileName(directory, day);
                    if (std::remove(platform::fsPath(path).c_str()) != 0 && errno != ENOENT) {
                        failure = path + ": " + std::strerror(errno);
                        break;
                    }
                }
            }
            ++result.walked;
            if (exporter) {
                line.assign(history.rec.Retezec);  // reuses the room of the line before
                exporter->process(day, line);
                if (exporter->batchFailed()) break;
            }
        } while (history.next());
        // A walk that ended at a read error has not exported the rest of the range.
        if (failure.empty() && history.lastError()) failure = readFailure(history);
    }
    std::string cause;
    if (exporter && !exporter->finishBatch(cause) && failure.empty()) failure = cause;
    if (!failure.empty()) {
        result.stopped = true;
        result.cause = failure;
    }
    return result;
}

}  // namespace vrx::attendance
