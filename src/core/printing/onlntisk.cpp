/*
 * Copies new records of the HISTOR log into the ONLINE queue table and prints the queue to a file,
 * to a line printer or, a page at a time, through a PagePrinter. start() opens the tables and sets
 * a HistorPlace mark at the log's last record. Each print() then first queues the records after
 * that mark in one transaction, writes queued rows and removes only the rows written, carrying the
 * page and line counters across prints. A failure is shown once per outage, and the rows stay
 * queued for the next print. LinePrinterOutput either writes to a device file or, when isQueue()
 * holds, gathers one job and hands it to lp at close.
 */
#include "printing/onlntisk.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files.h"
#include "platform/messages.h"
#include "settings/inisoubor.h"
#include "text/charset.h"
#include "text/cz.h"
#include "text/dates.h"
#include "text/strutil.h"

extern char** environ;

namespace vrx::printing {
namespace {

// The process's online printer, set by setOnlineTisk and not owned here.
ONLINETISK* g_online = nullptr;

// How long a printer may hold back the bytes of one row before the output counts as failed.
constexpr int kWriteTimeoutMs = 5000;

// Reads errno when called, so it must follow the failing call directly; close() stores the spawn
// result in errno before calling it.
std::string sysError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

void showError(const std::string& text) {
    platform::error(text);
}

}  // namespace

ONLINETISK* onlineTisk() {
    return g_online;
}
void setOnlineTisk(ONLINETISK* p) {
    g_online = p;
}

// Each setting is decided by one letter, with case ignored through upperCp1250. A target starting
// with T means the printer, and a mode whose second letter is N is online. An output not starting
// with R, or an empty one, means page mode. Example: "offline" has F as its second letter, so it
// is not online.
OnlineSettings OnlineSettings::read() {
    const INISOUBOR& ini = settings();
    OnlineSettings s;
    const std::string target = ini.readString("TISK", "CiloveZarizeni", "TISKARNA", 49);
    s.toPrinter = !target.empty() && text::upperCp1250(static_cast<unsigned char>(target[0])) == 'T';
    const std::string mode = ini.readString("TISK", "RezimTisku", "OFFLINE", 49);
    s.online = mode.size() > 1 && text::upperCp1250(static_cast<unsigned char>(mode[1])) == 'N';
    const std::string output = ini.readString("TISK", "RezimVystupu", "RADKOVY", 49);
    s.pageMode = output.empty() || text::upperCp1250(static_cast<unsigned char>(output[0])) != 'R';
    s.filePath = ini.readString("ADRESARE", "Tisk", "", 258);
    for (auto& c : s.filePath) {
        // Backslashes of the configured path become slashes.
        if (c == '\\') c = '/';
    }
    s.printerName = ini.readString("TISK", "Tiskarna", "", 149);
    s.port = ini.readString("TISK", "Port", "???", 49);
    // A page needs the two header lines and at least one row; a count that cannot give one (also 0,
    // which would divide by zero) takes the default.
    s.linesPerPage = ini.readNumber("TISK", "PocetRadku", 65);
    if (s.linesPerPage < 3) s.linesPerPage = 65;
    s.linePrinter = ini.readString("TISK", "RadkovaTiskarna", kDefaultLinePrinter, 259);
    if (s.linePrinter.empty()) s.linePrinter = kDefaultLinePrinter;
    return s;
}

// The number is right-aligned in six columns, followed by a two-digit day and month and the year
// modulo 100. Example: 42 becomes "    42".
std::string queueLine(long number, long day, const std::string& text) {
    const text::DateParts d = text::dayToParts(day);
    return text::format("%6ld %02d.%02d.%02d %s", number, d.day, d.month, d.year % 100, text.c_str());
}

// The form feed (character 12) starts a new sheet, and the dash line ends the header. Being two
// lines, the header is why a page's row counter starts at 2.
std::string pageHeader(int page) {
    return text::format("%cOnline tisk historie      Strana: %d\r\n", 12, page) + std::string(kHeaderDashes, '-') +
           "\r\n";
}

// ---- line printer ----

LinePrinterOutput::~LinePrinterOutput() {
    if (fd_ >= 0) ::close(fd_);
}

// A queue only clears its job. A device is opened non-blocking, so a stalled printer shows up as
// EAGAIN rather than a hang.
bool LinePrinterOutput::open(std::string& error) {
    job_.clear();
    if (isQueue()) return true;
    fd_ = platform::openDataFile(name_, O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) {
        error = sysError(name_);
        return false;
    }
    return true;
}

bool LinePrinterOutput::write(const std::string& bytes, std::string& error) {
    if (isQueue()) {
        job_ += bytes;
        return true;
    }
    size_t done = 0;
    // Partial writes continue from where they stopped. Each stall waits up to kWriteTimeoutMs
    // again, so a printer that is slow but still taking data does not fail.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            error = sysError(name_);
            return false;
        }
        // The printer does not take more now (out of paper, offline): wait a little for it.
        pollfd p{fd_, POLLOUT, 0};
        const int r = ::poll(&p, 1, kWriteTimeoutMs);
        if (r == 0) {
            error = name_ + ": " + "tiskárna nepřijímá data"_cz;
            return false;
        }
        if (r < 0 && errno != EINTR) {
            error = sysError(name_);
            return false;
        }
    }
    return true;
}

bool LinePrinterOutput::close(std::string& error) {
    if (!isQueue()) {
        // fd_ is cleared before the close, so the destructor never closes the descriptor again,
        // even when close fails.
        const int fd = fd_;
        fd_ = -1;
        if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) {
            error = sysError(name_);
            return false;
        }
        return true;
    }
    // An empty job starts no lp and succeeds.
    if (job_.empty()) return true;
    // A raw job on the queue: "lp -d NAME -o raw" reads it from standard input.
    int in[2], err[2];
    // Both pipes are close-on-exec, so lp gets only the ends duplicated onto descriptors 0, 1 and
    // 2.
    if (::pipe2(in, O_CLOEXEC) != 0) {
        error = sysError("pipe");
        return false;
    }
    if (::pipe2(err, O_CLOEXEC) != 0) {
        error = sysError("pipe");
        ::close(in[0]);
        ::close(in[1]);
        return false;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, err[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    std::string dest = name_;
    const char* argv[] = {"lp", "-d", dest.c_str(), "-o", "raw", nullptr};
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, "lp", &fa, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(err[1]);
    if (rc != 0) {
        errno = rc;
        error = sysError("lp");
        ::close(in[1]);
        ::close(err[0]);
        return false;
    }
    // A reader that went away must not end this program.
    struct sigaction ignore {
    }, old{};
    // SIGPIPE is ignored only while writing. A vanished reader then makes the write fail, and
    // written becomes false.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &old);
    size_t done = 0;
    bool written = true;
    while (done < job_.size()) {
        const ssize_t n = ::write(in[1], job_.data() + done, job_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            written = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    ::close(in[1]);
    ::sigaction(SIGPIPE, &old, nullptr);
    std::string output;
    char buf[512];
    for (;;) {
        const ssize_t n = ::read(err[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // At most 400 bytes, plus one last read, are kept for the message. The pipe is still read
        // to its end, so lp never blocks on a full pipe.
        if (output.size() < 400) output.append(buf, static_cast<size_t>(n));
    }
    ::close(err[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Success needs the whole job written and lp exiting with 0.
    const bool ok = written && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!ok) {
        while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
        error = "lp -d " + name_ + ": " +
                (output.empty() ? text::format("exit %d", WIFEXITED(status) ? WEXITSTATUS(status) : -1)
                                : text::utf8ToCp1250(output));
        return false;
    }
    // On failure the job is kept, but the next open() clears it.
    job_.clear();
    return true;
}

// ---- online printing ----

ONLINETISK::ONLINETISK(PagePrinter* pages) : pages_(pages) {}

ONLINETISK::~ONLINETISK() {
    stop();
}

bool ONLINETISK::start() {
    // Reset on every start, so each run reports its first failure again.
    started_ = false;
    outputFailing_ = false;
    enqueueFailing_ = false;
    const INISOUBOR& ini = settings();
    // Online printing that is not switched on has nothing to switch off and nobody to tell.
    auto switchOff = [&](const char* message) {
        // Reads the settings anew, so only a station set to online is told and switched to
        // OFFLINE.
        if (!OnlineSettings::read().online) return;
        platform::error(message);
        if (!ini.writeString("TISK", "RezimTisku", "OFFLINE"))
            platform::error(text::format("Nastavení nelze zapsat do souboru %s."_cz, ini.path().c_str()));
    };
    queue_ = std::make_unique<TABONLTISK>();
    if (!queue_->open(0, 1, 1)) {
        queue_.reset();
        switchOff("Nelze spustit online tisk, chybí tabulka ONLINE\nPřepínám na offline."_cz);
        return false;
    }
    log_ = std::make_unique<TABHISTOR>();
    days_ = std::make_unique<TABHISTOR>();
    // log_ walks the records, and days_ is a second cursor on the same table with index 1. Every
    // table is closed and dropped when any open fails.
    if (!log_->open(0, 0, 0) || !days_->open(0, 0, 0) || !days_->selectIndex(1)) {
        queue_->close();
        queue_.reset();
        log_->close();
        log_.reset();
        days_->close();
        days_.reset();
        switchOff("Nelze spustit online tisk, chyba při otevření tabulky HISTOR\nPřepínám na offline."_cz);
        return false;
    }
    const OnlineSettings s = OnlineSettings::read();
    // Page mode on a printer needs a PagePrinter. Without one, the whole start is undone.
    if (s.online && s.toPrinter && s.pageMode && !pages_) {
        // Without print support (the headless collector) there is nobody to print pages.
        stop();
        platform::error(
            "Stránkový online tisk není v tomto programu k dispozici, online tisk neběží.\n"
            "Nastavte řádkový tisk nebo tisk do souboru."_cz);
        return false;
    }
    page_ = 0;
    line_ = 0;
    // Records already in the log are not printed.
    place_ = std::make_unique<HistorPlace>(*log_, *days_);
    // The mark is the log's last record number, or 0 for an empty log, so only records logged
    // after the start are printed.
    place_->set(log_->last() && log_->recordCount() > 0 ? log_->rec.Cislo : 0);
    started_ = true;
    return true;
}

bool ONLINETISK::restart() {
    stop();
    // Started again only when the settings say online.
    if (!OnlineSettings::read().online) return false;
    return start();
}

void ONLINETISK::stop() {
    // The mark is saved in last_ so it outlives the closed tables.
    if (place_) last_ = place_->last();
    place_.reset();
    if (queue_) queue_->close();
    if (log_) log_->close();
    if (days_) days_->close();
    queue_.reset();
    log_.reset();
    days_.reset();
    started_ = false;
}

void ONLINETISK::setLastRecordNumber(long n) {
    last_ = n;
    if (place_) place_->set(n);
}

// Reads the settings on each call, so switching to OFFLINE stops output without stop().
bool ONLINETISK::active() {
    return started_ && OnlineSettings::read().online;
}

long ONLINETISK::queuedRows() {
    // -1 tells a missing queue table from an empty queue.
    return queue_ ? queue_->recordCount() : -1;
}

void ONLINETISK::print() {
    if (!started_) return;
    (void)enqueue();  // a failure is reported there; the records are taken at the next print
    // The settings are read anew on each print, so the output path can change between prints.
    const OnlineSettings s = OnlineSettings::read();
    if (!s.toPrinter)
        toFile(s);
    else if (!s.pageMode)
        toLinePrinter(s);
    else
        onePage(s);
}

// Works on a copy of the mark and adopts it only after the commit. A rolled-back transaction
// therefore leaves the records to be taken again, and none is queued twice. Example: with the mark
// at 100 and records 101 to 103 in the log, three rows are saved and committed, and the mark
// becomes 103.
bool ONLINETISK::enqueue() {
    // A renumbering that cannot be followed now is looked at again at the next print.
    bool moved = false;
    if (!place_->follow(moved)) {
        if (!enqueueFailing_)
            showError("Online tisk nemůže číst tabulku HISTOR, záznamy se vytisknou později.\n"_cz + log_->errorText());
        enqueueFailing_ = true;
        return false;
    }
    // When findEntry finds nothing from the number after the mark, there is nothing new to queue,
    // and that is a success.
    if (!log_->findEntry(static_cast<int>(place_->last() + 1))) return true;
    HistorPlace taken = *place_;
    bool ok = queue_->beginTransaction();
    while (ok && !log_->eof()) {
        queue_->clearRecord();
        setText(queue_->rec.Radek, queueLine(log_->rec.Cislo, log_->rec.Datum, log_->rec.Retezec));
        ok = queue_->save(1);
        if (!ok) break;
        const int number = log_->rec.Cislo;
        const long day = log_->rec.Datum;
        const std::string text = log_->rec.Retezec;
        taken.take(number, day, text);
        // A mark read anew from the table walked this cursor back: on from the record taken.
        if (log_->rec.Cislo != number && !log_->findEntry(number)) break;
        if (!log_->next()) break;
    }
    ok = ok && queue_->commitTransaction();
    if (!ok) {
        queue_->rollbackTransaction();
        // The records stay unqueued and are taken at the next print.
        if (!enqueueFailing_)
            showError(
                "Záznamy nelze zařadit do fronty online tisku (tabulka ONLINE).\n"
                "Zařadí se při dalším tisku."_cz);
        enqueueFailing_ = true;
        return false;
    }
    // Success ends the outage, so the next failure is shown again.
    enqueueFailing_ = false;
    *place_ = std::move(taken);
    return true;
}

// Deletes the first row n times in one transaction, so either all n rows go or none.
bool ONLINETISK::removeFirstRows(long n, std::string& error) {
    if (n <= 0) return true;
    bool ok = queue_->beginTransaction();
    for (long i = 0; ok && i < n; ++i) ok = queue_->goFirst() && queue_->deleteCurrent();
    ok = ok && queue_->commitTransaction();
    if (!ok) {
        queue_->rollbackTransaction();
        error = "tabulka ONLINE: řádky nelze odebrat z fronty"_cz;
    }
    return ok;
}

bool ONLINETISK::writeQueue(bool convert852, int linesPerPage, void* ctx, RowWriter writeRow, Written& out,
                            std::string& error) {
    // Rows in queue order, each with the page header when one is due; the counters of `out` move
    // only with rows that were written.
    out = Written{0, page_, line_};
    // An empty queue writes nothing and leaves the counters as they were.
    if (!queue_->first()) return true;
    while (!queue_->eof()) {
        std::string bytes;
        int page = out.page, line = out.line;
        if (line == 0) {
            ++page;
            line = 2;
            bytes = pageHeader(page);
        }
        bytes += convert852 ? text::cp1250ToCp852(queue_->rec.Radek) : std::string(queue_->rec.Radek);
        bytes += "\r\n";
        // A failed row stops the run. The rows before it stay counted in `out`, so the caller can
        // still remove them.
        if (!writeRow(ctx, bytes, error)) return false;
        out.page = page;
        out.line = (line + 1) % linesPerPage;
        ++out.rows;
        if (!queue_->next()) break;
    }
    return true;
}

bool ONLINETISK::commitWritten(const Written& w, std::string& error) {
    // The counters are adopted before the rows are removed.
    page_ = w.page;
    line_ = w.line;
    return removeFirstRows(w.rows, error);
}

namespace {

// Blocking writes: a zero or failing write ends with the path's error.
bool writeAll(int fd, const std::string& path, const std::string& bytes, std::string& error) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = sysError(path);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// The context passed as void* to the row writer. path refers to the settings, which must outlive
// it.
struct FileOutput {
    int fd;
    const std::string& path;
};

}  // namespace

void ONLINETISK::toFile(const OnlineSettings& s) {
    // The event stream is the tables' to read: the file is made with their mode.
    const int fd = platform::openDataFile(s.filePath, O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC);
    if (fd < 0) {
        outputFailed("Nelze otevřít soubor pro online tisk"_cz + std::string("\n") + sysError(s.filePath));
        return;
    }
    FileOutput file{fd, s.filePath};
    auto writeRow = [](void* c, const std::string& bytes, std::string& e) {
        auto* f = static_cast<FileOutput*>(c);
        return writeAll(f->fd, f->path, bytes, e);
    };
    std::string error;
    Written w;
    // The file gets the rows converted to code page 852, while the line printer gets them as
    // stored.
    bool ok = writeQueue(true, s.linesPerPage, &file, writeRow, w, error);
    // The rows must be on the disk before they leave the queue.
    if (w.rows > 0 && ::fdatasync(fd) != 0) {
        if (ok) error = sysError(s.filePath);
        ok = false;
        w.rows = 0;
    }
    if (::close(fd) != 0 && errno != EINTR) {
        if (ok) error = sysError(s.filePath);
        ok = false;
        w.rows = 0;
    }
    std::string removeError;
    if (w.rows > 0 && !commitWritten(w, removeError)) {
        // Without an earlier error the removal error stands alone; otherwise it is appended to
        // that error.
        error = ok ? removeError : error + "\n" + removeError;
        ok = false;
    }
    if (ok)
        outputSucceeded();
    else
        outputFailed("Nelze zapsat soubor pro online tisk"_cz + std::string("\n") + error);
}

void ONLINETISK::toLinePrinter(const OnlineSettings& s) {
    LinePrinterOutput out(s.linePrinter);
    std::string error;
    if (!out.open(error)) {
        outputFailed("Nelze otevřít tiskarnu pro online řádkový tisk"_cz + std::string("\n") + error);
        return;
    }
    auto writeRow = [](void* c, const std::string& bytes, std::string& e) {
        return static_cast<LinePrinterOutput*>(c)->write(bytes, e);
    };
    Written w;
    bool ok = writeQueue(false, s.linesPerPage, &out, writeRow, w, error);
    std::string closeError;
    if (!out.close(closeError)) {
        if (ok) error = closeError;
        ok = false;
        // A queue's job was refused as a whole: none of its rows was printed.
        if (out.isQueue()) w.rows = 0;
    }
    std::string removeError;
    if (w.rows > 0 && !commitWritten(w, removeError)) {
        error = ok ? removeError : error + "\n" + removeError;
        ok = false;
    }
    if (ok)
        outputSucceeded();
    else
        outputFailed("Nelze vytisknout na tiskárně pro online řádkový tisk"_cz + std::string("\n") + error);
}

void ONLINETISK::onePage(const OnlineSettings& s) {
    if (!pages_) {
        // Switched to page mode while running without print support: the rows wait.
        outputFailed("Stránkový online tisk není v tomto programu k dispozici, záznamy čekají ve frontě."_cz);
        return;
    }
    // Only full pages are printed: each page takes linesPerPage rows, and the header is passed
    // separately.
    if (queue_->recordCount() < s.linesPerPage) return;  // the rows wait for a full page
    std::vector<std::string> rows;
    if (queue_->first()) {
        while (!queue_->eof() && static_cast<int>(rows.size()) < s.linesPerPage) {
            rows.emplace_back(queue_->rec.Radek);
            if (!queue_->next()) break;
        }
    }
    // Checked again because fewer rows than counted may be read.
    if (static_cast<int>(rows.size()) < s.linesPerPage) return;
    std::string error;
    const std::string header = text::format("Online tisk historie      Strana: %d", page_ + 1);
    if (!pages_->printPage(s.printerName, header, rows, s.linesPerPage, error)) {
        outputFailed("Nelze inicializovat tiskárnu pro online stránkový tisk"_cz +
                     (error.empty() ? std::string() : "\n" + error));
        return;
    }
    // The page counter moves on once the page is printed, before the rows are removed.
    ++page_;
    if (!removeFirstRows(static_cast<long>(rows.size()), error)) {
        outputFailed(error);
        return;
    }
    outputSucceeded();
}

void ONLINETISK::outputFailed(const std::string& message) {
    // Once per outage: the rows stay queued and every later print tries again.
    if (!outputFailing_) showError(message);
    outputFailing_ = true;
}

}  // namespace vrx::printing
