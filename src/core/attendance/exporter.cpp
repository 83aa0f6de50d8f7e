#include "attendance/exporter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "db/tabulka.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "settings/inisoubor.h"
#include "text/charset.h"
#include "text/cz.h"
#include "text/dates.h"
#include "text/strutil.h"

namespace vrx::attendance {

namespace {

constexpr size_t kRecordBuffer = 256;

std::string normalizeDirectory(std::string dir) {
    for (auto& c : dir) {
        if (c == '\\') c = '/';
    }
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

}  // namespace

ExportSettings ExportSettings::read() {
    const INISOUBOR& ini = settings();
    ExportSettings s;
    s.layout = text::equalsNoCase(ini.readString("EXPORT", "Format", "", 30), "RESORT") ? Layout::Resort
                                                                                        : Layout::Powerkey;
    s.codePage = ini.readNumber("EXPORT", "Kod", 852);
    s.directory = normalizeDirectory(ini.readString("ADRESARE", "Export", "", 259));
    s.online = ini.readNumber("EXPORT", "Online", 0) != 0;
    s.scramble = ini.readNumber("EXPORT", "Sifrovat", 0) != 0;
    s.buffer = ini.readNumber("EXPORT", "Buffer", 0) != 0;
    s.fragmentation = ini.readNumber("EXPORT", "Fragmentace", 0);
    s.detection = ini.readNumber("EXPORT", "Detekce", 1);
    s.galaxy125 = ini.readNumber("USTREDNA", "Galaxy125", 0) != 0;
    const std::string privateDirectory = aliasDirectory("VRXPRIV");
    if (!privateDirectory.empty()) s.keptFile = privateDirectory + "/" + EXPORTER::kKeptFileName;
    return s;
}

namespace {

// printf's "%d" (width 0), "%0<width>d" (pad '0') and "%<width>d" (pad ' ') of one number,
// appended without a format pass: records are written by the hundred thousand in a batch.
void appendNumber(std::string& out, long v, int width, char pad) {
    char digits[24];
    size_t n = 0;
    unsigned long u = v < 0 ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
    do {
        digits[n++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    const size_t length = n + (v < 0 ? 1 : 0);
    const size_t fill = static_cast<size_t>(width) > length ? static_cast<size_t>(width) - length : 0;
    if (pad != '0') out.append(fill, ' ');
    if (v < 0) out += '-';
    if (pad == '0') out.append(fill, '0');
    while (n > 0) out += digits[--n];
}

// "%s" of a text: up to its first zero byte.
void appendText(std::string& out, const std::string& s) {
    out.append(s.c_str());
}

void cutRecordInPlace(std::string& s) {
    if (s.size() > kRecordBuffer - 1) s.resize(kRecordBuffer - 1);
}

}  // namespace

std::string formatResort(const RecordValues& v) {
    // "%02d.%02d.%4d, %s, %03d, %s %s, %s, %s\r\n"
    const text::DateParts d = text::dayToParts(v.day);
    std::string out;
    out.reserve(kRecordBuffer);
    appendNumber(out, d.day, 2, '0');
    out += '.';
    appendNumber(out, d.month, 2, '0');
    out += '.';
    appendNumber(out, d.year, 4, ' ');
    out += ", ";
    appendText(out, v.time);
    out += ", ";
    appendNumber(out, v.reader, 3, '0');
    out += ", ";
    appendText(out, v.firstName);
    out += ' ';
    appendText(out, v.surname);
    out += ", ";
    out += v.arrival ? "Príchod"_cz : "Odchod";
    out += ", ";
    if (!v.arrival) appendText(out, v.direction);
    out += "\r\n";
    cutRecordInPlace(out);
    return out;
}

std::string formatPowerkey(const RecordValues& v) {
    // "%d;%d;%d;%d;%d;%d;%s;%s;%s;%s;%s\r\n"
    const text::DateParts d = text::dayToParts(v.day);
    const int hour = std::atoi(v.time.c_str());
    const int minute = v.time.size() > 3 ? std::atoi(v.time.c_str() + 3) : 0;
    std::string out;
    out.reserve(kRecordBuffer);
    for (const int n : {d.day, d.month, d.year, hour, minute, v.reader}) {
        appendNumber(out, n, 0, ' ');
        out += ';';
    }
    for (const std::string* t : {&v.uniqueNumber, &v.eventNumber, &v.direction, &v.firstName}) {
        appendText(out, *t);
        out += ';';
    }
    appendText(out, v.surname);
    out += "\r\n";
    cutRecordInPlace(out);
    return out;
}

void scrambleRecord(std::string& record) {
    if (record.size() < 2) return;
    for (size_t i = 0; i + 2 < record.size(); ++i) {
        const auto b = static_cast<unsigned char>(record[i]);
        const auto mixed = static_cast<unsigned char>(b ^ static_cast<unsigned char>(i + 5));
        record[i] = static_cast<char>((b & 0xF0) | (mixed & 0x0F));
    }
}

long timeToMs(std::string_view time) {
    const std::string t(time);
    const int hours = std::atoi(t.c_str());
    const size_t colon = t.find(':');
    const int minutes = colon == std::string::npos ? 0 : std::atoi(t.c_str() + colon + 1);
    return (hours * 3600L + minutes * 60L) * 1000L;
}

namespace {

// The digits at `at` up to the first other character, at least `least` and at most `most` of them;
// −1 when there are not enough.
int readDigits(std::string_view s, size_t& at, size_t least, size_t most) {
    int n = 0;
    size_t count = 0;
    while (at < s.size() && count < most && s[at] >= '0' && s[at] <= '9') {
        n = n * 10 + (s[at++] - '0');
        ++count;
    }
    return count >= least ? n : -1;
}

bool takeChar(std::string_view s, size_t& at, char c) {
    if (at >= s.size() || s[at] != c) return false;
    ++at;
    return true;
}

// "DD.MM.YYYY, " (Resort) or "D;M;YYYY;" (Powerkey) at the start of a plain record.
long plainRecordDay(std::string_view r) {
    size_t at = 0;
    int day = readDigits(r, at, 2, 2);
    if (day >= 0 && takeChar(r, at, '.')) {
        const int month = readDigits(r, at, 2, 2);
        if (month < 0 || !takeChar(r, at, '.')) return -1;
        const int year = readDigits(r, at, 4, 4);
        if (year < 0 || !takeChar(r, at, ',')) return -1;
        return text::dayFromParts(day, month, year);
    }
    at = 0;
    day = readDigits(r, at, 1, 2);
    if (day < 0 || !takeChar(r, at, ';')) return -1;
    const int month = readDigits(r, at, 1, 2);
    if (month < 0 || !takeChar(r, at, ';')) return -1;
    const int year = readDigits(r, at, 1, 4);
    if (year < 0 || !takeChar(r, at, ';')) return -1;
    return text::dayFromParts(day, month, year);
}

}  // namespace

long recordDay(std::string_view record) {
    // Code page 852 leaves the digits and separators alone. Scrambling changes the low four bits
    // of the separators at the positions where they stand, so a scrambled record never reads as a
    // plain one and the other way round.
    const long plain = plainRecordDay(record);
    if (plain > 0) return plain;
    std::string unscrambled(record);
    while (!unscrambled.empty() && (unscrambled.back() == '\n' || unscrambled.back() == '\r')) unscrambled.pop_back();
    unscrambled += "\r\n";
    scrambleRecord(unscrambled);
    const long day = plainRecordDay(unscrambled);
    return day > 0 ? day : -1;
}

std::string periodFileName(const std::string& directory, long day) {
    const text::DateParts d = text::dayToParts(day);
    return directory + "/" + text::format("%04d%02d%02d.DAT", d.year, d.month, d.day);
}

std::string bufferFileName(const std::string& directory) {
    return directory + "/_EXPORT_BUFFER.TMP";
}

std::string handOverFileName(const std::string& directory, long day) {
    const text::DateParts d = text::dayToParts(day);
    return directory + "/_" + text::format("%02d%02d%02d.DAT", d.year % 100, d.month, d.day);
}

uint32_t monotonicTicks() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    const auto ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

// ------------------------------------------------------------------------------------------------

EXPORTER::EXPORTER(ExportSettings settings) : settings_(std::move(settings)) {
    settings_.directory = normalizeDirectory(settings_.directory);
}

EXPORTER::~EXPORTER() {
    std::string cause;
    if ((batch_.fd >= 0 || batch_.syncer) && !finishBatch(cause))
        platform::error("Nelze zapsat soubor pro export"_cz + std::string("\n") + cause);
    // A last attempt; what is still kept then cannot be written any more: say how many.
    if (!kept_.empty()) retryKept();
    if (!kept_.empty() && keptSaved_ && settings_.online && !settings_.keptFile.empty()) {
        platform::error(
            text::format("Export docházkových údajů končí; %zu záznamů nebylo možné zapsat do souboru "
                         "pro export. Zůstávají v souboru %s a zapíší se po příštím spuštění."_cz,
                         kept_.size(), settings_.keptFile.c_str()));
    } else if (!kept_.empty()) {
        platform::error(
            text::format("Export docházkových údajů končí; %zu záznamů nebylo možné zapsat do souboru pro export."_cz,
                         kept_.size()));
    }
}

bool EXPORTER::open(std::string& cause) {
    if (!codes_.open(0, 1, 0) || !codes_.selectIndex(0)) {
        cause = "Nelze otevřít tabulku KODY"_cz;
        return false;
    }
    if (!readers_.open(0, 0, 0) || !readers_.selectIndex(0)) {
        cause = "Nelze otevřít tabulku CTECKY"_cz;
        return false;
    }
    if (settings_.online) return loadKept(cause);
    return loadSnapshot(cause);
}

// ---- Records kept across a restart ----
// One entry per record: "<path length> <record length>\n", the path, the record's bytes.

bool EXPORTER::loadKept(std::string& cause) {
    const std::string& file = settings_.keptFile;
    if (file.empty()) return true;
    const int fd = ::open(platform::fsPath(file).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return true;
        cause = file + ": " + std::strerror(errno);
        return false;
    }
    std::string data;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) != 0) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            cause = file + ": " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        data.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    size_t at = 0;
    while (at < data.size()) {
        const size_t eol = data.find('\n', at);
        unsigned long pathLength = 0, length = 0;
        char* end = nullptr;
        if (eol != std::string::npos) {
            pathLength = std::strtoul(data.c_str() + at, &end, 10);
            length = end && *end == ' ' ? std::strtoul(end + 1, &end, 10) : 0;
        }
        if (eol == std::string::npos || end != data.c_str() + eol || data.size() - eol - 1 < pathLength + length) {
            // A program stopped in the middle of keeping a record: that record never got here.
            platform::error(text::format("Soubor %s je na konci poškozen; načteno %zu uchovaných záznamů."_cz,
                                         file.c_str(), kept_.size()));
            break;
        }
        Kept k{data.substr(eol + 1, pathLength), data.substr(eol + 1 + pathLength, length)};
        kept_.push_back(std::move(k));
        at = eol + 1 + pathLength + length;
    }
    // Written at the next tick or before the next record; an outage still going on is reported
    // then, and the records written once they are.
    if (!kept_.empty()) keptFromBefore_ = true;
    return true;
}

bool EXPORTER::saveKeptAppend(const std::string& file, const Kept& k, std::string& cause) {
    const std::string entry =
        std::to_string(k.path.size()) + " " + std::to_string(k.bytes.size()) + "\n" + k.path + k.bytes;
    const int fd = ::open(platform::fsPath(file).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0660);
    if (fd < 0) {
        cause = std::strerror(errno);
        return false;
    }
    bool ok = writeAll(fd, entry, cause);
    if (ok && ::fsync(fd) != 0) {
        cause = std::strerror(errno);
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        cause = std::strerror(errno);
        ok = false;
    }
    return ok;
}

bool EXPORTER::saveKeptAll(std::string& cause) {
    const std::string& file = settings_.keptFile;
    if (kept_.empty()) {
        if (::unlink(platform::fsPath(file).c_str()) == 0 || errno == ENOENT) return true;
        cause = std::strerror(errno);
        return false;
    }
    // Whole or not at all: the rest is written beside the file and put in its place.
    const std::string tmp = file + ".new";
    ::unlink(platform::fsPath(tmp).c_str());
    bool ok = true;
    for (const Kept& k : kept_) {
        if (!(ok = saveKeptAppend(tmp, k, cause))) break;
    }
    if (ok && ::rename(platform::fsPath(tmp).c_str(), platform::fsPath(file).c_str()) != 0) {
        cause = std::strerror(errno);
        ok = false;
    }
    if (!ok) ::unlink(platform::fsPath(tmp).c_str());
    return ok;
}

void EXPORTER::reportKeptFileFailure(const std::string& cause) {
    if (!keptSaved_) return;
    keptSaved_ = false;
    platform::error(
        text::format("Uchované záznamy exportu nelze uložit do souboru %s (%s); při ukončení programu "
                     "se ztratí, nebudou-li do té doby zapsány."_cz,
                     settings_.keptFile.c_str(), cause.c_str()));
}

void EXPORTER::keep(std::string path, std::string record) {
    kept_.push_back({std::move(path), std::move(record)});
    if (!settings_.online || settings_.keptFile.empty() || !keptSaved_) return;
    std::string cause;
    if (!saveKeptAppend(settings_.keptFile, kept_.back(), cause)) reportKeptFileFailure(cause);
}

bool EXPORTER::loadSnapshot(std::string& cause) {
    // A walk that ends early (a read error) is no complete snapshot: no export from half a table.
    long rows = 0;
    for (bool more = codes_.first() && !codes_.eof(); more; more = codes_.next(), ++rows)
        codeRows_[codes_.rec.Kod] = codes_.rec;
    if (rows != codes_.recordCount()) {
        cause = "Nelze číst tabulku KODY"_cz;
        return false;
    }
    rows = 0;
    for (bool more = readers_.first() && !readers_.eof(); more; more = readers_.next(), ++rows)
        readerRows_[readers_.rec.Cislo] = readers_.rec;
    if (rows != readers_.recordCount()) {
        cause = "Nelze číst tabulku CTECKY"_cz;
        return false;
    }
    snapshot_ = true;
    return true;
}

bool EXPORTER::findCode(int code) {
    if (code <= 0) return false;
    if (!snapshot_) return codes_.findCode(code);
    const auto it = codeRows_.find(code);
    if (it == codeRows_.end()) return false;
    codes_.rec = it->second;
    return true;
}

bool EXPORTER::findReader(int number) {
    if (number <= 0) return false;
    if (!snapshot_) return readers_.findReader(number);
    const auto it = readerRows_.find(number);
    if (it == readerRows_.end()) return false;
    readers_.rec = it->second;
    return true;
}

void EXPORTER::presenceMark(long day, std::string_view time, int reader, bool readerFound) {
    if (!settings_.online || codes_.rec.Typ != 0) return;
    setText(codes_.rec.Ctecka, readerFound ? std::string(readers_.rec.Popis) : std::to_string(reader));
    codes_.rec.DatumUdalosti = day;
    codes_.rec.CasUdalosti = static_cast<int>(timeToMs(time));
    codes_.rec.Pritomen = true;
    reportPresenceFailure(!(codes_.save(0) && codes_.flush()));
}

void EXPORTER::presenceResult(long day, std::string_view time, bool arrival) {
    if (!settings_.online || codes_.rec.Typ != 0) return;
    codes_.rec.DatumUdalosti = day;
    codes_.rec.CasUdalosti = static_cast<int>(timeToMs(time));
    codes_.rec.Pritomen = arrival;
    reportPresenceFailure(!(codes_.save(0) && codes_.flush()));
}

void EXPORTER::reportPresenceFailure(bool failed) {
    if (!failed) {
        presenceFailureShown_ = false;
        return;
    }
    // The record itself is written regardless; the presence of the person stays behind.
    if (presenceFailureShown_) return;
    presenceFailureShown_ = true;
    platform::error("Nelze zapsat přítomnost osoby do tabulky KODY."_cz);
}

std::string EXPORTER::chooseTarget(long day) {
    if (settings_.buffer && settings_.online) {
        lastDay_ = day;
        return bufferFileName(settings_.directory);
    }
    if (settings_.fragmentation == 0) {
        if (lastDay_ == 0 || lastDay_ != day) {
            lastDay_ = day;
            currentPath_ = periodFileName(settings_.directory, day);
        }
    } else {
        const text::DateParts now = text::dayToParts(day);
        const text::DateParts last = text::dayToParts(lastDay_);
        // The month of one year: the same month of another year is a file of its own.
        if (lastDay_ == 0 || now.month != last.month || now.year != last.year) {
            lastDay_ = day;
            currentPath_ = periodFileName(settings_.directory, day);
        }
    }
    return currentPath_;
}

int EXPORTER::openForAppend(const std::string& path, std::string& cause) {
    // Without an export directory a file name would point at the root directory.
    if (path.empty() || (path.front() == '/' && path.find('/', 1) == std::string::npos)) {
        cause = "Adresář pro export není nastaven."_cz;
        return -1;
    }
    const int fd = ::open(platform::fsPath(path).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0664);
    if (fd < 0) cause = std::strerror(errno);
    return fd;
}

bool EXPORTER::writeAll(int fd, const std::string& bytes, std::string& cause) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            cause = std::strerror(n < 0 ? errno : EIO);
            // No half record stays behind. Appending, the file grew by exactly the part written.
            struct stat st {};
            if (done > 0 && (::fstat(fd, &st) != 0 || ::ftruncate(fd, st.st_size - static_cast<off_t>(done)) != 0))
                cause += " (částečný záznam zůstal v souboru)"_cz;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool EXPORTER::appendToFile(const std::string& path, const std::string& bytes, std::string& cause) {
    const int fd = openForAppend(path, cause);
    if (fd < 0) return false;
    // A record not written whole is written again later.
    if (!writeAll(fd, bytes, cause)) {
        ::close(fd);
        return false;
    }
    if (::close(fd) != 0) {
        cause = std::strerror(errno);
        return false;
    }
    return true;
}

// ---- The batch's files ----

namespace {
// Records gathered before one write to the open file.
constexpr size_t kBatchChunk = 64 * 1024;
}  // namespace

// Every sync waits for the disk to confirm; the files of a batch are synced and closed on a thread
// of their own while the walk goes on with the next ones.
class EXPORTER::FileSyncer {
  public:
    ~FileSyncer() { finish(); }
    void add(int fd, std::string path) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            queue_.emplace_back(fd, std::move(path));
        }
        if (!thread_.joinable()) {
            try {
                thread_ = std::thread([this] { run(); });
            } catch (const std::system_error&) {
                // No thread to be had: the file is synced here and now.
                const std::lock_guard<std::mutex> lock(mutex_);
                while (!queue_.empty()) {
                    syncAndClose(queue_.front().first, queue_.front().second);
                    queue_.pop_front();
                }
                return;
            }
        }
        wake_.notify_one();
    }
    bool failed() const { return failed_.load(); }
    // Waits until every file handed over is synced and closed; the first failure ("file: reason"),
    // empty when there was none.
    std::string finish() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable()) thread_.join();
        done_ = false;
        return failure_;
    }

  private:
    void run() {
        for (;;) {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return !queue_.empty() || done_; });
            if (queue_.empty()) return;
            const std::pair<int, std::string> file = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            syncAndClose(file.first, file.second);
        }
    }
    // Every file is closed whatever happened before; false with the first failure noted.
    bool syncAndClose(int fd, const std::string& path) {
        std::string cause;
        if (::fsync(fd) != 0) cause = std::strerror(errno);
        if (::close(fd) != 0 && cause.empty()) cause = std::strerror(errno);
        if (cause.empty()) return true;
        const std::lock_guard<std::mutex> lock(failureMutex_);
        if (failure_.empty()) failure_ = path + ": " + cause;
        failed_ = true;
        return false;
    }

    std::mutex mutex_, failureMutex_;
    std::condition_variable wake_;
    std::deque<std::pair<int, std::string>> queue_;
    bool done_ = false;
    std::string failure_;
    std::atomic<bool> failed_{false};
    std::thread thread_;
};

bool EXPORTER::batchFailed() const {
    return batch_.failed || (batch_.syncer && batch_.syncer->failed());
}

bool EXPORTER::batchFail(const std::string& path, const std::string& cause) {
    if (!batch_.failed) {
        batch_.failed = true;
        batch_.cause = path + ": " + cause;
    }
    return false;
}

bool EXPORTER::batchFlush() {
    if (batch_.pending.empty()) return true;
    std::string cause;
    const bool ok = writeAll(batch_.fd, batch_.pending, cause);
    batch_.pending.clear();
    return ok || batchFail(batch_.path, cause);
}

bool EXPORTER::batchClose() {
    if (batch_.fd < 0) return true;
    const bool ok = batchFlush();
    // The records are on disk before the batch says it is done: a write the disk or a network
    // share refuses may show only at the sync.
    if (!batch_.syncer) batch_.syncer = std::make_unique<FileSyncer>();
    batch_.syncer->add(batch_.fd, batch_.path);
    batch_.fd = -1;
    return ok;
}

void EXPORTER::batchWrite(const std::string& path, const std::string& record) {
    if (batchFailed()) return;
    if (batch_.fd < 0 || path != batch_.path) {
        if (!batchClose()) return;
        std::string cause;
        batch_.fd = openForAppend(path, cause);
        batch_.path = path;
        if (batch_.fd < 0) {
            batchFail(path, cause);
            return;
        }
        batch_.pending.reserve(kBatchChunk + kRecordBuffer);
    }
    batch_.pending += record;
    if (batch_.pending.size() >= kBatchChunk) batchFlush();
}

bool EXPORTER::finishBatch(std::string& cause) {
    batchClose();
    const std::string syncFailure = batch_.syncer ? batch_.syncer->finish() : std::string();
    batch_.syncer.reset();
    batch_.on = false;
    // The failure met first in the walk; a sync failure otherwise.
    if (!batch_.failed && !syncFailure.empty()) {
        batch_.failed = true;
        batch_.cause = syncFailure;
    }
    if (!batch_.failed) return true;
    cause = batch_.cause;
    return false;
}

void EXPORTER::reportOutage(const std::string& path, const std::string& cause) {
    if (outageShown_) return;
    outageShown_ = true;
    writtenAfterOutage_ = 0;
    platform::error("Nelze otevrít soubor pro export"_cz + std::string("\n") + path + ": " + cause +
                    "\nZáznamy se uchovají a zapíší se, jakmile to bude možné."_cz);
}

void EXPORTER::retryKept() {
    std::string cause;
    size_t written = 0;
    bool stopped = false;
    while (!kept_.empty()) {
        if (!appendToFile(kept_.front().path, kept_.front().bytes, cause)) {
            reportOutage(kept_.front().path, cause);
            stopped = true;
            break;
        }
        kept_.pop_front();
        ++written;
        ++writtenAfterOutage_;
    }
    // The file must not bring back what is written now; a file that cannot be set right is said.
    if (written > 0 && settings_.online && !settings_.keptFile.empty()) {
        std::string why;
        if (!saveKeptAll(why)) {
            platform::error(
                text::format("Soubor %s nelze přepsat (%s); záznamy v něm již zapsané se po příštím "
                             "spuštění zapíší znovu."_cz,
                             settings_.keptFile.c_str(), why.c_str()));
        }
    }
    if (stopped) return;
    if (outageShown_ || keptFromBefore_) {
        outageShown_ = keptFromBefore_ = false;
        platform::information(text::format("Soubor pro export je opět dostupný; zapsáno %zu uchovaných záznamů."_cz,
                                           writtenAfterOutage_));
    }
}

void EXPORTER::write(const RecordValues& values) {
    const std::string path = chooseTarget(values.day);
    std::string record = settings_.layout == Layout::Resort ? formatResort(values) : formatPowerkey(values);
    if (settings_.codePage == 852) record = text::cp1250ToCp852(record);
    if (settings_.scramble) scrambleRecord(record);
    if (batch_.on) {
        batchWrite(path, record);
        return;
    }
    // Records kept from an outage go first, so the file keeps the order of the events.
    if (!kept_.empty()) retryKept();
    if (!kept_.empty()) {
        keep(path, std::move(record));
        return;
    }
    std::string cause;
    if (!appendToFile(path, record, cause)) {
        reportOutage(path, cause);
        keep(path, std::move(record));
    }
}

long EXPORTER::lastRecordDay(const std::string& path, std::string& cause) {
    const int fd = ::open(platform::fsPath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        cause = std::strerror(errno);
        return -1;
    }
    // The last records are enough: one is at most 255 bytes.
    struct stat st {};
    std::string tail;
    int err = 0;
    if (::fstat(fd, &st) != 0) {
        err = errno;
    } else {
        const off_t from = st.st_size > 4096 ? st.st_size - 4096 : 0;
        tail.resize(static_cast<size_t>(st.st_size - from));
        size_t done = 0;
        while (done < tail.size()) {
            const ssize_t n = ::pread(fd, tail.data() + done, tail.size() - done, from + static_cast<off_t>(done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) err = errno;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        tail.resize(done);
    }
    ::close(fd);
    if (err != 0) {
        cause = std::strerror(err);
        return -1;
    }
    if (tail.empty()) return 0;
    // From the last whole record back.
    size_t end = tail.rfind('\n');
    while (end != std::string::npos) {
        const size_t start = end == 0 ? std::string::npos : tail.rfind('\n', end - 1);
        const size_t from = start == std::string::npos ? 0 : start + 1;
        const long day = recordDay(std::string_view(tail).substr(from, end + 1 - from));
        if (day > 0) return day;
        if (start == std::string::npos) break;
        end = start;
    }
    cause = "den jeho záznamů nelze určit"_cz;
    return -1;
}

void EXPORTER::handOverCheck() {
    if (settings_.directory.empty()) return;
    const uint32_t now = ticks_();
    // Unsigned difference: correct across the wrap of the 32-bit counter.
    if (handedOverOnce_ && static_cast<uint32_t>(now - lastHandOver_) < 60000u) return;
    handedOverOnce_ = true;
    lastHandOver_ = now;
    const std::string buffer = bufferFileName(settings_.directory);
    // No buffer file yet: nothing to hand over.
    if (!platform::fileExists(buffer)) return;
    long day = lastDay_;
    // A buffer left by an earlier run, before this one has written a record: its own records
    // say their day.
    if (day == 0) {
        std::string cause;
        day = lastRecordDay(buffer, cause);
        if (day == 0) return;  // empty: nothing to hand over
        if (day < 0) {
            if (!handOverFailureShown_) {
                handOverFailureShown_ = true;
                platform::notifyError(
                    text::format("Vyrovnávací soubor %s nelze předat: %s"_cz, buffer.c_str(), cause.c_str()));
            }
            return;
        }
    }
    const std::string target = handOverFileName(settings_.directory, day);
    // The evaluation program removes each hand-over file it has taken; until then the buffer keeps
    // growing.
    if (platform::fileExists(target)) {
        handOverFailureShown_ = false;
        return;
    }
    int err = 0;
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, platform::fsPath(buffer).c_str(), AT_FDCWD, platform::fsPath(target).c_str(),
                    RENAME_NOREPLACE) == 0) {
        handOverFailureShown_ = false;
        return;
    }
    err = errno;
#endif
    if (err == EINVAL || err == ENOSYS || err == 0)
        err = std::rename(platform::fsPath(buffer).c_str(), platform::fsPath(target).c_str()) == 0 ? 0 : errno;
    // A hand-over file that appeared meanwhile waits for the evaluation program; any other failure
    // keeps the buffer for the next tick and is said once, until a hand-over works again.
    if (err == 0 || err == EEXIST) {
        handOverFailureShown_ = false;
    } else if (!handOverFailureShown_) {
        handOverFailureShown_ = true;
        platform::notifyError(
            text::format("Vyrovnávací soubor %s nelze předat: %s"_cz, buffer.c_str(), std::strerror(err)));
    }
}

void EXPORTER::writeOutput() {
    if (!kept_.empty()) retryKept();
    if (settings_.buffer && settings_.online) handOverCheck();
}

}  // namespace vrx::attendance
