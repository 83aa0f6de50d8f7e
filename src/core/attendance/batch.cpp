#include "attendance/batch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "attendance/exporter.h"
#include "platform/files.h"
#include "text/cz.h"
#include "text/dates.h"
#include "text/strutil.h"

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

std::string systemFailure(const std::string& path, int err) {
    return path + ": " + std::strerror(err);
}

// The records of a file, each with its line end.
bool readRecords(const std::string& path, std::vector<std::string>& records, std::string& failure) {
    const int fd = ::open(platform::fsPath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        failure = systemFailure(path, errno);
        return false;
    }
    std::string data;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            failure = systemFailure(path, errno);
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        data.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    for (size_t at = 0; at < data.size();) {
        const size_t eol = data.find('\n', at);
        const size_t end = eol == std::string::npos ? data.size() : eol + 1;
        records.push_back(data.substr(at, end - at));
        at = end;
    }
    return true;
}

// The file replaced whole by `records`: written beside it, synced, renamed into its place.
bool rewriteFile(const std::string& path, const std::vector<std::string>& records, std::string& failure) {
    const std::string tmp = path + ".new" + std::to_string(::getpid());
    struct stat st {};
    const mode_t mode = ::stat(platform::fsPath(path).c_str(), &st) == 0 ? (st.st_mode & 07777) : 0664;
    const int fd = ::open(platform::fsPath(tmp).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) {
        failure = systemFailure(tmp, errno);
        return false;
    }
    std::string data;
    for (const auto& r : records) data += r;
    size_t done = 0;
    int err = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            err = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (err == 0 && ::fchmod(fd, mode) != 0) err = errno;
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(platform::fsPath(tmp).c_str(), platform::fsPath(path).c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(platform::fsPath(tmp).c_str());
        failure = systemFailure(path, err);
        return false;
    }
    return true;
}

// The files a period of the batch may have written before: by days the file of the day; by months
// every file "YYYYMMDD.DAT" of that month of that year (a monthly file is named after the first day
// written, and a restart within a month starts another).
bool periodFiles(const std::string& directory, bool byMonths, long day, std::vector<std::string>& out,
                 std::string& failure) {
    if (!byMonths) {
        out.push_back(periodFileName(directory, day));
        return true;
    }
    const text::DateParts d = text::dayToParts(day);
    const std::string prefix = text::format("%04d%02d", d.year, d.month);
    DIR* dir = ::opendir(platform::fsPath(directory).c_str());
    if (!dir) {
        // No directory: the exporter's first write names the cause.
        if (errno == ENOENT) return true;
        failure = systemFailure(directory, errno);
        return false;
    }
    errno = 0;
    while (dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name.size() == 12 && name.compare(0, 6, prefix) == 0 && name.compare(8, 4, ".DAT") == 0 &&
            std::isdigit(static_cast<unsigned char>(name[6])) && std::isdigit(static_cast<unsigned char>(name[7])))
            out.push_back(directory + "/" + name);
    }
    const int err = errno;
    ::closedir(dir);
    if (err != 0) {
        failure = systemFailure(directory, err);
        return false;
    }
    std::sort(out.begin(), out.end());
    return true;
}

// A period about to be written anew: the records of the range leave its files, those of other days
// stay (a file left with none is removed). A record whose day cannot be read is no record of the
// export and goes. `reorder` gets the files that keep records after the range, which the batch's
// records, appended, would precede.
bool clearPeriod(const std::string& directory, bool byMonths, long day, long startDay, long endDay,
                 std::vector<std::string>& reorder, std::string& failure) {
    std::vector<std::string> files;
    if (!periodFiles(directory, byMonths, day, files, failure)) return false;
    for (const auto& path : files) {
        struct stat st {};
        if (::stat(platform::fsPath(path).c_str(), &st) != 0) {
            if (errno == ENOENT) continue;
            failure = systemFailure(path, errno);
            return false;
        }
        if (S_ISDIR(st.st_mode)) {
            // Nothing can be written there; said now, before the walk's records.
            if (std::remove(platform::fsPath(path).c_str()) != 0 && errno != ENOENT) {
                failure = systemFailure(path, errno);
                return false;
            }
            continue;
        }
        // A device or a pipe in a file's place is written to, never read.
        if (!S_ISREG(st.st_mode)) continue;
        std::vector<std::string> records, kept;
        if (!readRecords(path, records, failure)) return false;
        bool after = false;
        for (auto& r : records) {
            const long d = attendance::recordDay(r);
            if (d <= 0 || (d >= startDay && d <= endDay)) continue;
            after = after || d > endDay;
            kept.push_back(std::move(r));
        }
        if (kept.size() == records.size()) continue;
        if (kept.empty()) {
            if (::unlink(platform::fsPath(path).c_str()) != 0 && errno != ENOENT) {
                failure = systemFailure(path, errno);
                return false;
            }
            continue;
        }
        if (!rewriteFile(path, kept, failure)) return false;
        if (after) reorder.push_back(path);
    }
    return true;
}

// The records of a file in the order of their days (records of one day keep their order).
bool orderByDays(const std::string& path, std::string& failure) {
    std::vector<std::string> records;
    if (!readRecords(path, records, failure)) return false;
    std::vector<std::pair<long, size_t>> order;
    long last = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        const long d = attendance::recordDay(records[i]);
        if (d > 0) last = d;
        order.emplace_back(last, i);
    }
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> sorted;
    bool moved = false;
    for (size_t i = 0; i < order.size(); ++i) {
        moved = moved || order[i].second != i;
        sorted.push_back(std::move(records[order[i].second]));
    }
    return !moved || rewriteFile(path, sorted, failure);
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
    std::vector<std::string> reorder;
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
            const text::DateParts now = text::dayToParts(day), was = text::dayToParts(period);
            const bool newPeriod = byMonths ? firstOfWalk || now.month != was.month || now.year != was.year
                                            : day != period;
            firstOfWalk = false;
            if (newPeriod) {
                period = day;
                // The period is written anew: the records of the range leave the files it wrote
                // before (whatever day named them), the other days' records stay.
                if (!directory.empty() && !clearPeriod(directory, byMonths, day, startDay, endDay, reorder, failure))
                    break;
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
    // A file that keeps records of days after the range has the range's records appended after them.
    for (const auto& path : reorder) {
        if (!orderByDays(path, cause) && failure.empty()) failure = cause;
    }
    if (!failure.empty()) {
        result.stopped = true;
        result.cause = failure;
    }
    return result;
}

}  // namespace vrx::attendance
