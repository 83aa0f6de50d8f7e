#include "attendance/batch.h"

#include <cstdio>

#include "attendance/exporter.h"
#include "text/dates.h"

namespace vrx::attendance {

bool historyDayRange(TABHISTOR& history, long& first, long& last) {
    if (!history.selectIndex(1) || !history.first()) return false;
    first = history.rec.Datum;
    if (!history.last()) return false;
    last = history.rec.Datum;
    return true;
}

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
    if (!history.selectIndex(1) || !history.first()) return result;
    do {
        const long day = history.rec.Datum;
        if (day < startDay) continue;
        if (day > endDay) break;
        const bool newPeriod =
            byMonths ? firstOfWalk || text::dayToParts(day).month != text::dayToParts(period).month
                     : day != period;
        firstOfWalk = false;
        if (newPeriod) {
            period = day;
            // The period is written anew; a missing file is no failure.
            if (!directory.empty()) std::remove(periodFileName(directory, day).c_str());
        }
        ++result.walked;
        if (exporter) exporter->process(day, history.rec.Retezec);
    } while (history.next());
    return result;
}

}  // namespace vrx::attendance
