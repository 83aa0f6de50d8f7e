#include "app/operation.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "app/strings.h"
#include "db/pg_engine.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "serial/hw_buffer.h"
#include "serial/open_port.h"
#include "settings/inisoubor.h"
#include "text/cz.h"
#include "text/strutil.h"

namespace vrx::app {
Operation::Operation(APLIKACE& app, Timers& timers) : app_(app), timers_(timers) {}

Operation::~Operation() {
    stop();
}

namespace {

long long monotonicMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The cause of a failed open or a lost port, for the operator.
std::string portCause(int error) {
    switch (error) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return "zařízení neexistuje"_cz;
        case EBUSY:
        case EWOULDBLOCK:
            return "port používá jiný program"_cz;
        case EACCES:
        case EPERM:
            return "chybí oprávnění k zařízení"_cz;
        case EIO:
            return "zařízení zmizelo nebo zavěsilo"_cz;
        default:
            return std::strerror(error);
    }
}

}  // namespace

bool Operation::serverUnreachable(const TABULKA& table) {
    return db::isServerLocation(table.filePath()) && table.lastError().code == db::kErrCantOpen;
}

bool Operation::start() {
    startError_ = 0;
    startFailure_.clear();
    waitingForServer_ = false;
    const bool collecting = app_.runMode == RunMode::Collection;
    // Data collection does not wait for the server of the shared tables to start: the port is read
    // into the queue meanwhile, and the tables are opened at each tick until the server answers.
    std::string unreachable;
    login_ = std::make_unique<TABLOGIN>();
    if (!login_->open(0, 1, 1)) {
        if (collecting && serverUnreachable(*login_)) {
            unreachable = login_->errorText();
        } else {
            startFailure_ = login_->errorText();
            login_.reset();
            startError_ = 26;
            return false;
        }
        login_.reset();
    }
    histor_ = std::make_unique<TABHISTOR>();
    // A table that cannot be read is no empty table: nothing is collected into it.
    long count = -1;
    if (unreachable.empty() &&
        (!histor_->open(0, collecting ? 1 : 0, 0) || !histor_->last() || (count = histor_->recordCount()) < 0)) {
        if (collecting && serverUnreachable(*histor_)) {
            unreachable = histor_->errorText();
            histor_->close();
        } else {
            startFailure_ = histor_->errorText();
            histor_.reset();
            login_.reset();
            startError_ = 8;
            return false;
        }
    }
    if (!unreachable.empty()) {
        std::string error;
        if (!spool_.open(app_.privateDirectory, error)) {
            histor_.reset();
            platform::error(error);
            return false;
        }
        if (!spool_.openNote().empty()) platform::notifyError(spool_.openNote());
        waitingForServer_ = true;
        nextServerAttemptMs_ = 0;
        storeFailing_ = true;
        nextNumber_ = 0;
        lastSeen_ = 0;
        platform::notifyError(text::format(
            "Úplný provozní deník nelze otevřít: server není dostupný (%s).\nPort se čte dál, události čekají a "
            "zapíší se, jakmile bude server opět dostupný."_cz,
            unreachable.c_str()));
        return beginRunning();
    }
    if (collecting) {
        // A short wait for another station's write: the tick goes on reading the port instead.
        (void)histor_->setWriteWait(writeWaitMs_);
        std::string error;
        if (!spool_.open(app_.privateDirectory, error) || !settleInFlight(error)) {
            spool_.close();
            histor_->close();
            histor_.reset();
            login_.reset();
            platform::error(error);
            return false;
        }
        if (!spool_.openNote().empty()) platform::notifyError(spool_.openNote());
        // The input the queue holds goes to the reader at its first read; a line it holds in part
        // waits for its end from now on.
        resumedReader_ = nullptr;
        resumedDevice_ = nullptr;
        lastInputMs_ = monotonicMs();
    }
    if (!histor_->last() || (count = histor_->recordCount()) < 0) {
        startFailure_ = histor_->errorText();
        if (collecting) spool_.close();
        histor_.reset();
        login_.reset();
        startError_ = 8;
        return false;
    }
    nextNumber_ = count > 0 ? histor_->rec.Cislo + 1 : 1;
    lastSeen_ = nextNumber_ - 1;
    if (logs_) logs_->rebuild();
    if (!collecting) timers_.startTimer(kTimerRefresh, kRefreshPeriodMs);
    return beginRunning();
}

// The timers of a running intake and the port's bookkeeping anew.
bool Operation::beginRunning() {
    updateIntakeTimer();
    timers_.startTimer(kTimerStationCheck, kStationCheckPeriodMs);
    timers_.startTimer(kTimerBackup, kBackupPeriodMs);
    app_.running = true;
    portDownReported_ = false;
    nextPortAttemptMs_ = 0;
    return true;
}

bool Operation::completeStart() {
    if (!waitingForServer_) return true;
    // Not at every tick: a server whose host does not answer holds each try for the connection's
    // time-out, and the port waits meanwhile.
    const long long now = monotonicMs();
    if (now < nextServerAttemptMs_) return false;
    nextServerAttemptMs_ = now + portRetryMs_;
    if (!login_) {
        auto login = std::make_unique<TABLOGIN>();
        if (!login->open(0, 1, 1)) return false;
        login_ = std::move(login);
    }
    long count = -1;
    if (!histor_->open(0, 1, 0) || !histor_->last() || (count = histor_->recordCount()) < 0) {
        histor_->close();
        return false;
    }
    (void)histor_->setWriteWait(writeWaitMs_);
    std::string error;
    // A batch a killed process left in flight is settled before anything is stored.
    if (!settleInFlight(error) || !histor_->last() || (count = histor_->recordCount()) < 0) {
        histor_->close();
        return false;
    }
    nextNumber_ = count > 0 ? histor_->rec.Cislo + 1 : 1;
    lastSeen_ = nextNumber_ - 1;
    waitingForServer_ = false;
    if (logs_) {
        if (logs_->ensure())
            logs_->rebuild();
        else
            platform::notifyError("Nelze aktivovat správce filtrů."_cz);
    }
    if (spool_.pending() == 0) reportStoreRecovery(0);
    return true;
}

bool Operation::batchStored(long first, const std::vector<SpooledEvent>& events, bool& stored, std::string& error) {
    // The batch is stored when the table holds each of its events under the number it was to get.
    stored = true;
    for (size_t i = 0; stored && i < events.size(); ++i) {
        const long number = first + static_cast<long>(i);
        if (!histor_->findEntry(static_cast<int>(number))) {
            if (histor_->lastError()) {
                // An unreadable table is no proof that the batch is missing.
                error = text::format("tabulku %s nelze číst; %s"_cz, histor_->filePath().c_str(),
                                     histor_->errorText().c_str());
                return false;
            }
            stored = false;
            break;
        }
        stored = histor_->rec.Cislo == number && histor_->rec.Datum == events[i].date &&
                 std::string(histor_->rec.Retezec, strnlen(histor_->rec.Retezec, sizeof histor_->rec.Retezec)) ==
                     events[i].text.substr(0, sizeof histor_->rec.Retezec - 1);
    }
    return true;
}

bool Operation::settleInFlight(std::string& error) {
    if (!spool_.hasInFlight()) return true;
    bool stored = false;
    if (!batchStored(spool_.inFlightFirstNumber(), spool_.inFlightEvents(), stored, error)) return false;
    return spool_.resolveInFlight(stored, error);
}

bool Operation::settleUnknownCommit(size_t& settled) {
    settled = 0;
    if (unknownCommit_.empty()) return true;
    bool stored = false;
    std::string error;
    if (!batchStored(unknownCommitFirst_, unknownCommit_, stored, error)) {
        reportStoreFailure(error);
        return false;
    }
    const std::vector<SpooledEvent> batch = std::move(unknownCommit_);
    unknownCommit_.clear();
    if (!stored) {
        // Not stored: the events are the head of the queue still and go with the next batch.
        if (!spool_.resolveInFlight(false, error)) {
            if (!queueFailing_) platform::notifyError(error);
            queueFailing_ = true;
        }
        return true;
    }
    nextNumber_ = unknownCommitFirst_ + static_cast<long>(batch.size());
    if (!spool_.markStored(batch.size(), error)) {
        if (!queueFailing_) platform::notifyError(error);
        queueFailing_ = true;
    }
    for (const SpooledEvent& e : batch) {
        if (app_.exporter) app_.exporter->event(e.date, e.text);
    }
    settled = batch.size();
    return true;
}

bool Operation::startByCommand() {
    if (app_.running) return false;
    if (!app_.runConditionsHold()) {
        platform::error("Nejsou splněny podmínky pro běh programu"_cz);
        return false;
    }
    if (logs_ && !logs_->ensure()) {
        // The logs are built on the full operating log: when that cannot be read, the message
        // names it rather than the filters. Data collection goes on without them while the server
        // cannot be reached, and builds them once it answers.
        TABHISTOR probe;
        TABFILTRY filters;
        const bool probeFailed = !probe.open(0, 0, 0) || !probe.last();
        const bool waitForServer = probeFailed && app_.runMode == RunMode::Collection && serverUnreachable(probe);
        if (waitForServer) {
            // start() names the server's cause and waits for it.
        } else if (probeFailed) {
            platform::error(text::format("%s\n%s"_cz, stringTable(8), probe.errorText().c_str()));
        } else if (!filters.open(0, 0, 0) || filters.recordCount() < 0) {
            platform::error(
                text::format("%s\n%s"_cz, "Nelze aktivovat správce filtrů."_cz, filters.errorText().c_str()));
        } else {
            platform::error("Nelze aktivovat správce filtrů."_cz);
        }
        if (!waitForServer) return false;
    }
    if (!start()) {
        // The message of the table, with the file and SQLite's cause under it.
        if (startError_ == 8)
            platform::error(text::format("%s\n%s"_cz, stringTable(8),
                                         (startFailure_.empty() ? TABHISTOR().filePath() : startFailure_).c_str()));
        else if (startError_ != 0)
            platform::error(startFailure_.empty() ? std::string(stringTable(startError_))
                                                  : std::string(stringTable(startError_)) + "\n" + startFailure_);
        return false;
    }
    return true;
}

void Operation::stop() {
    timers_.stopTimer(kTimerIntake);
    timers_.stopTimer(kTimerRefresh);
    timers_.stopTimer(kTimerClock);
    timers_.stopTimer(kTimerStationCheck);
    timers_.stopTimer(kTimerBackup);
    if (supervision_) supervision_->stopped();
    if (histor_) histor_->close();
    histor_.reset();
    if (login_) {
        if (app_.loggedIn && login_->findStation(app_.computerName.c_str()) && !login_->deleteCurrent())
            showTableError(*login_, "Nelze zapsat tabulku LOGIN"_cz);
        login_->close();
    }
    login_.reset();
    spool_.close();
    waitingForServer_ = false;
    resumedReader_ = nullptr;
    resumedDevice_ = nullptr;
    app_.running = false;
}

void Operation::tableChanged() {
    if (!histor_) return;
    nextNumber_ = histor_->last() && histor_->recordCount() > 0 ? histor_->rec.Cislo + 1 : 1;
    lastSeen_ = nextNumber_ - 1;
}

void Operation::updateIntakeTimer() {
    // The timer also runs while the port is closed: the tick opens it again.
    const bool canRead = app_.runMode == RunMode::Collection && app_.device && app_.device->reader() && isRunning() &&
                         (app_.device->reader()->isOpen() || app_.portWanted());
    if (canRead)
        timers_.startTimer(kTimerIntake, kIntakePeriodMs);
    else
        timers_.stopTimer(kTimerIntake);
}

void Operation::keepPort() {
    if (!app_.device || !app_.device->reader()) return;
    LINE_READER& reader = *app_.device->reader();
    if (reader.isOpen()) return;
    if (!app_.portWanted()) return;
    const std::string name = settings().readString("PORT", "Jmeno", "", 259);
    if (reader.lost() && !portDownReported_) {
        portDownReported_ = true;
        portReportedError_ = reader.lastError();
        platform::notifyError(text::format(
            "Spojení s ústřednou přerušeno: sériový port %s byl uzavřen (%s).\nPort se znovu otevírá každé %d s."_cz,
            name.c_str(), portCause(reader.lastError()).c_str(), std::max(1, portRetryMs_ / 1000)));
        nextPortAttemptMs_ = monotonicMs() + portRetryMs_;
        return;
    }
    const long long now = monotonicMs();
    if (now < nextPortAttemptMs_) return;
    nextPortAttemptMs_ = now + portRetryMs_;
    const PortOpenResult r = app_.openPortQuietly();
    if (r.kind == PortOpenResult::Opened) {
        if (portDownReported_)
            platform::notifyInformation(
                text::format("Sériový port %s je opět otevřen, sběr dat pokračuje."_cz, name.c_str()));
        portDownReported_ = false;
        portReportedError_ = 0;
        return;
    }
    // Once per cause: a device that appears but is held by another program is told again.
    const int cause = r.kind == PortOpenResult::BadSettings ? -1 : r.error;
    if (portDownReported_ && cause == portReportedError_) return;
    portDownReported_ = true;
    portReportedError_ = cause;
    if (r.kind == PortOpenResult::BadSettings)
        platform::notifyError(
            text::format("Nejsou zadány parametry sériového portu: chybná hodnota %s v sekci PORT."_cz, r.key.c_str()));
    else
        platform::notifyError(text::format("Nelze otevřít sériový port %s (%s).\nPort se znovu otevírá každé %d s."_cz,
                                           name.c_str(), portCause(r.error).c_str(), std::max(1, portRetryMs_ / 1000)));
}

void Operation::resumeInput(LINE_READER& reader) {
    // What the last process (or the last decoder) left: the line received in part and what came
    // behind it, cut again by this reader. A reader that holds it already keeps it.
    if (!reader.isHardwareBuffer()) {
        // A panel connected directly is read through the queue only, so the reader holds what the
        // queue holds; a reader that does not is a new one (a start, the port or panel dialog).
        reader.setReceivedOnly(true);
        if (reader.unfinishedInput() != spool_.unfinished()) {
            reader.resumeInput(spool_.unfinished());
            lastInputMs_ = monotonicMs();
        }
        return;
    }
    // The buffer unit's dialogs read its reader as well: it is given the queue's input once.
    if (&reader == resumedReader_ && app_.device.get() == resumedDevice_) return;
    resumedReader_ = &reader;
    resumedDevice_ = app_.device.get();
    if (reader.unfinishedInput() != spool_.unfinished()) reader.resumeInput(spool_.unfinished());
    lastInputMs_ = monotonicMs();
}

int Operation::readPort(int max, bool atEnd) {
    if (!app_.device || !app_.device->reader() || !spool_.isOpen()) return 0;
    LINE_READER& reader = *app_.device->reader();
    resumeInput(reader);
    return reader.isHardwareBuffer() ? readRecords(reader, max, atEnd) : readLines(reader);
}

int Operation::cutLines(LINE_READER& reader, std::vector<SpooledEvent>& events) {
    int lines = 0;
    for (;;) {
        long date = 0;
        std::string text;
        const DEVICE::Line r = app_.device->readEvent(date, text);
        if (r == DEVICE::Line::None) break;
        ++lines;
        if (r == DEVICE::Line::Event) {
            events.push_back({date, std::move(text)});
        } else if (reader.lineLength() >= LINE_READER::kMaxLine) {
            // Handed out again as it is, it would never let the next bytes in.
            if (app_.device->takePartialLine(date, text)) events.push_back({date, std::move(text)});
        }
    }
    return lines;
}

void Operation::queueInput(const std::vector<SpooledEvent>& events, const std::string& unfinished) {
    std::string error;
    if (!spool_.append(events, unfinished, error)) {
        // The events wait in memory, in order, and are written with the next append.
        if (!queueFailing_) platform::notifyError(error);
        queueFailing_ = true;
    } else {
        queueFailing_ = false;
    }
}

int Operation::readLines(LINE_READER& reader) {
    int lines = 0;
    for (int i = 0; i < kReceivesPerTick; ++i) {
        const size_t got = reader.isOpen() ? reader.receive(kReceiveBytes) : 0;
        if (got > 0) {
            // What the port gave is in the queue before anything is made of it: a kill from here on
            // loses none of it, the next start cuts it again. A read takes the bytes out of the
            // driver, so nothing else runs between the two.
            queueInput({}, reader.unfinishedInput());
            lastInputMs_ = monotonicMs();
        }
        std::vector<SpooledEvent> events;
        lines += cutLines(reader, events);
        queueInput(events, reader.unfinishedInput());
        if (got < kReceiveBytes) break;
    }
    // A line without its end, and nothing more for a while: the panel fell silent in the middle of
    // it. It is stored as it stands rather than kept waiting for ever.
    if (reader.hasPartialLine() && !reader.hasReceived() && monotonicMs() - lastInputMs_ >= partialLineWaitMs_) {
        long date = 0;
        std::string text;
        std::vector<SpooledEvent> events;
        if (app_.device->takePartialLine(date, text)) events.push_back({date, std::move(text)});
        queueInput(events, reader.unfinishedInput());
    }
    return lines;
}

int Operation::readRecords(LINE_READER& reader, int max, bool atEnd) {
    std::vector<SpooledEvent> read;
    int lines = 0;
    // Refused lines do not count towards the events, but a tick does not read for ever either.
    for (; static_cast<int>(read.size()) < max && lines < max * 10; ++lines) {
        long date = 0;
        std::string text;
        const DEVICE::Line r = app_.device->readEvent(date, text);
        if (r == DEVICE::Line::None) break;
        if (r == DEVICE::Line::Event) read.push_back({date, std::move(text)});
        // At the end a full line the decoder keeps refusing is taken as it stands rather than
        // handed out again for ever.
        if (r == DEVICE::Line::Rejected && atEnd && reader.lineLength() >= LINE_READER::kMaxLine &&
            app_.device->takePartialLine(date, text))
            read.push_back({date, std::move(text)});
    }
    if (atEnd) {
        long date = 0;
        std::string text;
        if (app_.device->takePartialLine(date, text)) read.push_back({date, std::move(text)});
    }
    queueInput(read, reader.unfinishedInput());
    return lines;
}

int Operation::intake(bool actions) {
    keepPort();
    if (app_.device && app_.device->reader() && app_.device->reader()->isOpen()) {
        if (readPort(kEventsPerTick, false) > 0 && supervision_) supervision_->linesReceived();
    }
    const int stored = storeQueued(kStorePerTick);
    if (stored > 0)
        refresh(actions);
    else
        exporterTick();
    if (supervision_ && isRunning()) supervision_->tick();
    return stored;
}

void Operation::exporterTick() {
    // At every intake tick, also without new events: records the exporter kept from an outage of
    // its files and the hand-over of its buffer file.
    if (app_.exporter && app_.exporter->dataReady()) app_.exporter->writeOutput();
}

size_t Operation::finish(bool actions, int waitMs) {
    if (app_.device && app_.device->reader()) {
        LINE_READER& reader = *app_.device->reader();
        // A buffer unit is read until it says it has no more data: every record it sent is then
        // in, and the last one confirmed. Past the deadline nothing more is requested and only the
        // reply still owed is waited for.
        auto* buffered = reader.isOpen() ? dynamic_cast<BUFFERED_LINE_READER*>(&reader) : nullptr;
        if (buffered && buffered->isContinuous())
            buffered->finishReading();
        else
            buffered = nullptr;
        long long deadline = monotonicMs() + waitMs;
        bool lastReply = false;
        for (;;) {
            // Everything the port holds; a refused line does not end the reading.
            const int read = reader.isOpen() ? readPort(kEventsAtTheEnd, true) : 0;
            if (read > 0) continue;
            if (!buffered || !buffered->isOpen() || buffered->finished()) break;
            if (monotonicMs() >= deadline) {
                if (lastReply || !buffered->timeoutRunning()) break;
                lastReply = true;
                buffered->setRequesting(false);
                deadline = monotonicMs() + buffered->replyTimeoutMs();
            }
            reader.waitForInput(10);
        }
        if (buffered && !buffered->finished()) {
            platform::notifyError(
                "HW-buffer nepotvrdil konec dat před ukončením sběru; poslední převzatý záznam může při "
                "příštím spuštění poslat znovu."_cz);
        }
        // The buffer unit's line received in part is taken as it stands; a panel connected
        // directly completes its line after the next start.
        if (reader.isHardwareBuffer() && reader.hasPartialLine()) readPort(0, true);
    }
    while (spool_.pending() > 0) {
        if (storeQueued(kStorePerTick) == 0) break;
    }
    if (histor_) refresh(actions);
    return spool_.pending();
}

bool Operation::addRecord(long date, const std::string& text, bool actions) {
    // Only a collecting station writes the log; it has its queue open.
    if (!isRunning() || !spool_.isOpen()) return false;
    std::string error;
    if (!spool_.append({{date, text}}, error)) platform::notifyError(error);
    if (storeQueued(kStorePerTick) == 0) return false;
    refresh(actions);
    return true;
}

int Operation::storeQueued(size_t max) {
    // Started while the server could not be reached: the tables first.
    if (histor_ && waitingForServer_ && !completeStart()) return 0;
    if (!histor_ || spool_.pending() == 0) return 0;
    // The table file was deleted or replaced: store into whatever file is there now, once there is one.
    if (reopenHistor_) {
        if (!histor_->open(0, 1, 0)) {
            reportStoreFailure(histor_->errorText());
            return 0;
        }
        reopenHistor_ = false;
    }
    // A batch whose commit may or may not have gone through is looked up before anything else.
    const size_t delayedBefore = spool_.pending();
    size_t settled = 0;
    if (!settleUnknownCommit(settled)) return 0;
    if (settled > 0 && spool_.pending() == 0) {
        if (storeFailing_) reportStoreRecovery(delayedBefore);
        exporterTick();
        return static_cast<int>(settled);
    }
    std::string error;
    const std::vector<SpooledEvent> batch = spool_.head(max, error);
    if (batch.empty()) {
        if (!error.empty()) reportStoreFailure(error);
        return static_cast<int>(settled);
    }
    const size_t delayed = settled > 0 ? delayedBefore : spool_.pending();
    const std::string table = histor_->filePath();
    long first = 0;
    bool committing = false;
    auto fail = [&](const std::string& cause) {
        // SQLite's cause goes with the message; a file that went away is let go, to be opened again.
        const std::string why = histor_->errorText();
        reopenHistor_ = histor_->lastError().code == db::kErrCantOpen;
        histor_->rollbackTransaction();
        if (committing) {
            // The commit failed, but the server may have taken it before the connection went: the
            // batch stays in flight and is looked up in the table before it is stored again.
            unknownCommit_ = batch;
            unknownCommitFirst_ = first;
        } else {
            spool_.clearInFlight();
        }
        if (reopenHistor_) histor_->close();
        reportStoreFailure(why.empty() ? cause : cause + "; " + why);
        return static_cast<int>(settled);
    };
    if (!histor_->beginTransaction())
        return fail(text::format("tabulka %s je zamčená nebo nedostupná"_cz, table.c_str()));
    // The next number is taken inside the write transaction: no other station can take it
    // between the look and the write.
    if (!histor_->last()) return fail(text::format("tabulku %s nelze číst"_cz, table.c_str()));
    first = !histor_->bof() && histor_->recordCount() > 0 ? histor_->rec.Cislo + 1 : 1;
    for (size_t i = 0; i < batch.size(); ++i) {
        histor_->clearRecord();
        histor_->rec.Cislo = static_cast<int>(first + static_cast<long>(i));
        histor_->rec.Datum = batch[i].date;
        setText(histor_->rec.Retezec, batch[i].text);
        if (!histor_->save(1)) return fail(text::format("do tabulky %s nelze zapsat"_cz, table.c_str()));
    }
    if (!spool_.markInFlight(batch.size(), first, error)) return fail(error);
    committing = true;
    if (!histor_->commitTransaction()) return fail(text::format("do tabulky %s nelze zapsat"_cz, table.c_str()));
    committing = false;
    nextNumber_ = first + static_cast<long>(batch.size());
    if (!spool_.markStored(batch.size(), error)) {
        // Stored; only the queue's note of it failed. The batch is settled at the next start.
        if (!queueFailing_) platform::notifyError(error);
        queueFailing_ = true;
    }
    if (storeFailing_) reportStoreRecovery(delayed);
    for (const SpooledEvent& e : batch) {
        if (app_.exporter) app_.exporter->event(e.date, e.text);
    }
    exporterTick();
    return static_cast<int>(settled + batch.size());
}

void Operation::reportStoreFailure(const std::string& cause) {
    // Once per outage, not at every tick: the events wait in the queue and are stored when the
    // table takes them.
    if (storeFailing_) return;
    storeFailing_ = true;
    platform::notifyError(text::format(
        "Událost nelze zapsat do úplného provozního deníku (%s).\nUdálosti čekají a zapíší se, jakmile to bude možné."_cz,
        cause.c_str()));
}

void Operation::reportStoreRecovery(size_t delayed) {
    storeFailing_ = false;
    platform::notifyInformation(
        text::format("Zápis do úplného provozního deníku opět funguje; zpožděných událostí: %zu."_cz, delayed));
}

void Operation::refresh(bool actions) {
    timers_.stopTimer(kTimerRefresh);
    if (!histor_) return;
    const long processed = logs_ ? logs_->lastProcessed() : lastSeen_;
    // Supervision watches the time as well as the records: it is asked at every refresh.
    auto rearm = [this] {
        if (supervision_) supervision_->tick();
        timers_.startTimer(kTimerRefresh, kRefreshPeriodMs);
    };
    if (!histor_->last()) {
        rearm();
        return;
    }
    const long lastNumber = histor_->recordCount() > 0 ? histor_->rec.Cislo : 0;
    // The same last number may also be a renumbering at another station with as many new records
    // after it as it deleted: the logs tell.
    if (lastNumber == processed && (!logs_ || logs_->inPlace())) {
        rearm();
        return;
    }
    bool extractTookNew = false;
    if (logs_) extractTookNew = logs_->update(actions);
    lastSeen_ = lastNumber;
    if (printer_ && printer_->active()) printer_->print();
    if (observer_) observer_->logsUpdated(extractTookNew);
    rearm();
}

void Operation::stationCheck() {
    if (!app_.loggedIn || !login_) return;
    const char* message = nullptr;
    // A table file that vanished (a share that went away); on the server the read itself tells.
    const std::string path = login_->filePath();
    if ((!db::isServerLocation(path) && !platform::fileExists(path)) || !login_->first())
        message = "Výpadek spojení se serverem"_cz;
    else if (!login_->findStation(app_.computerName.c_str()))
        message = "Stanice odpojena správcem systému"_cz;
    if (!message) return;
    timers_.stopTimer(app_.runMode == RunMode::Collection ? kTimerIntake : kTimerRefresh);
    timers_.stopTimer(kTimerStationCheck);
    platform::messages().beep();
    platform::messages().show("Informace", message, platform::Icon::Error);
    if (observer_) observer_->endRequested();
}

void Operation::onTimer(int id) {
    switch (id) {
        case kTimerClock:
            if (observer_) observer_->clockTick();
            break;
        case kTimerIntake:
            intake(true);
            break;
        case kTimerRefresh:
            refresh(true);
            break;
        case kTimerStationCheck:
            stationCheck();
            if (printer_ && printer_->active() && printer_->waiting()) printer_->print();
            break;
        case kTimerBackup:
            if (observer_) observer_->backupTick();
            break;
        default:
            break;
    }
}

}  // namespace vrx::app
