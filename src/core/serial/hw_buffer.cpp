#include "serial/hw_buffer.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/messages.h"
#include "settings/inisoubor.h"
#include "text/cz.h"

namespace vrx {
namespace {

class SteadyClock : public ProtocolClock {
  public:
    long long nowMs() override {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
    void waitMs(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

// The manual operations look for the unit's reply this often while they wait.
constexpr int kReplyPollMs = 10;

const unsigned char kOpenConnectionCommand[] = {9, 6, 'B', 'U', 'F', 'F', 'E', 'R', 201};

}  // namespace

ProtocolClock& steadyProtocolClock() {
    static SteadyClock clock;
    return clock;
}

namespace hwbuf {

unsigned char checksum(const unsigned char* bytes, size_t count) {
    unsigned sum = 0;
    for (size_t i = 0; i < count; ++i) sum += bytes[i];
    return static_cast<unsigned char>(sum & 0xFF);
}

std::vector<unsigned char> packet(unsigned char first, const unsigned char* data, size_t length) {
    std::vector<unsigned char> p;
    p.reserve(length + 3);
    p.push_back(first);
    p.push_back(static_cast<unsigned char>(length));
    p.insert(p.end(), data, data + length);
    p.push_back(checksum(p.data(), p.size()));
    return p;
}

}  // namespace hwbuf

// ---------------------------------------------------------------------------------------------
// PACKETIZED_LINE_READER

PACKETIZED_LINE_READER::PACKETIZED_LINE_READER() {
    trace_ = settings().readNumber("PORT", "DebugBuffer", 0) != 0;
}

void PACKETIZED_LINE_READER::traceLine(const char* fmt, ...) {
    if (!trace_ || !isOpen()) return;
    char buf[256];
    va_list args;
    va_start(args, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    if (n <= 0) return;
    // The length, not the terminating zero: a received zero byte is written as it came.
    size_t len = std::min(static_cast<size_t>(n), sizeof buf - 1);
    appendTraceFile(hwbuf::kTraceFile, buf, len);
}

void PACKETIZED_LINE_READER::clearPacket() {
    dataLength_ = 0;
    readPosition_ = 0;
    packetComplete_ = false;
    handedOut_ = false;
}

bool PACKETIZED_LINE_READER::readByte(unsigned char& byte) {
    if (!packetComplete_) return false;
    if (readPosition_ >= dataLength_) {  // a packet without data
        clearPacket();
        return false;
    }
    byte = data_[readPosition_++];
    if (readPosition_ >= dataLength_) clearPacket();
    return true;
}

void PACKETIZED_LINE_READER::reset() {
    resetReceiver();
    rescan_.clear();
    clearPacket();
    purgeReceive();
    purgeTransmit();
}

void PACKETIZED_LINE_READER::resetReceiver() {
    receiveState_ = kHeadState;
    expectedLength_ = 0;
    received_ = 0;
    sum_ = 0;
    candidate_.clear();
}

void PACKETIZED_LINE_READER::rescanCandidate() {
    if (candidate_.size() > 1) rescan_.insert(rescan_.begin(), candidate_.begin() + 1, candidate_.end());
    candidate_.clear();
}

bool PACKETIZED_LINE_READER::abandonPartial() {
    if (receiveState_ == kHeadState) return false;
    receiveState_ = kHeadState;
    dataLength_ = 0;
    rescanCandidate();
    return true;
}

void PACKETIZED_LINE_READER::handOut(const std::vector<unsigned char>& bytes) {
    const size_t n = std::min(bytes.size(), sizeof data_);
    std::copy(bytes.begin(), bytes.begin() + static_cast<long>(n), data_);
    dataLength_ = static_cast<int>(n);
    readPosition_ = 0;
    packetComplete_ = true;
    handedOut_ = true;
}

bool PACKETIZED_LINE_READER::nextByte(unsigned char& b) {
    if (!rescan_.empty()) {
        b = rescan_.front();
        rescan_.pop_front();
        return true;
    }
    if (!COMIO::readByte(b)) return false;
    traceLine("Cekam:%-4s prislo:%02X = %c\r\n", kStateNames[receiveState_], b, b);
    return true;
}

int PACKETIZED_LINE_READER::receiveStep() {
    if (packetComplete_) return kPacket;
    unsigned char b;
    while (nextByte(b)) {
        switch (receiveState_) {
            case kHeadState:
                if (b == hwbuf::kHead) {
                    sum_ = hwbuf::kHead;
                    dataLength_ = 0;
                    readPosition_ = 0;
                    candidate_.assign(1, b);
                    receiveState_ = kLengthState;
                }
                break;
            case kLengthState:
                candidate_.push_back(b);
                expectedLength_ = b;
                sum_ += b;
                received_ = 0;
                receiveState_ = b == 0 ? kChecksumState : kDataState;
                break;
            case kDataState:
                candidate_.push_back(b);
                data_[dataLength_++] = b;
                sum_ += b;
                if (++received_ >= expectedLength_) receiveState_ = kChecksumState;
                break;
            case kChecksumState:
                candidate_.push_back(b);
                receiveState_ = kHeadState;
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
                // Fuzz builds take every checksum (its low bit still picks a damaged packet now
                // and then), so that random input reaches what lies behind the check.
                if ((b & 1) == 0 || b == (sum_ & 0xFF)) {
#else
                if (b == (sum_ & 0xFF)) {
#endif
                    packetComplete_ = true;
                    readPosition_ = 0;
                    candidate_.clear();
                    return kPacket;
                }
                traceLine("Chyba - CRC ocekavano:%02X \r\n", sum_ & 0xFF);
                dataLength_ = 0;
                rescanCandidate();
                return kBadChecksum;
        }
    }
    return kNothing;
}

// ---------------------------------------------------------------------------------------------
// CONNECTED_LINE_READER

CONNECTED_LINE_READER::CONNECTED_LINE_READER() : clock_(&steadyProtocolClock()) {
    timeoutMs_ = settings().readNumber("PORT", "BufferTimeout", hwbuf::kDefaultTimeoutMs);
}

void CONNECTED_LINE_READER::setClock(ProtocolClock* clock) {
    clock_ = clock ? clock : &steadyProtocolClock();
}

bool CONNECTED_LINE_READER::open(const std::string& portName, int speed, int dataBits, int stopBitsCode, int parityCode,
                                 int receiveQueue, int transmitQueue, bool flowControl, bool debug) {
    if (!PACKETIZED_LINE_READER::open(portName, speed, dataBits, stopBitsCode, parityCode, receiveQueue, transmitQueue,
                                      flowControl, debug))
        return false;
    trace_ = debug;
    return true;
}

bool CONNECTED_LINE_READER::close() {
    stopTimeout();
    return PACKETIZED_LINE_READER::close();
}

void CONNECTED_LINE_READER::reset() {
    PACKETIZED_LINE_READER::reset();
    damagedReply_ = false;
    bufferEmpty_ = false;
    phase_ = kCommandPhase;
    requestDue_ = false;
    recovery_ = {};
    afterReconnect_ = false;
    openOwed_ = 0;
    strayAcceptances_ = 0;
}

void CONNECTED_LINE_READER::startTimeout() {
    // A window timer cannot run faster than every 10 ms; neither does this one.
    deadline_ = clock_->nowMs() + std::max(timeoutMs_, 10);
    timeoutRunning_ = true;
}

void CONNECTED_LINE_READER::stopTimeout() {
    timeoutRunning_ = false;
}

namespace {
bool isRecordAnswer(const std::vector<unsigned char>& a) {
    return !a.empty() && a[0] != hwbuf::kReplyNoMoreData && a[0] != hwbuf::kReplyExpired;
}
}  // namespace

void CONNECTED_LINE_READER::noteLoss(const char* text) {
    ++possibleLosses_;
    traceLine("Chyba - zaznam mohl byt ztracen\r\n");
    platform::notifyError(text);
}

void CONNECTED_LINE_READER::noteRepeat() {
    ++droppedRepeats_;
    ++possibleLosses_;
    traceLine("Chyba - po obnoveni spojeni prisel znovu posledni zaznam, vynechan\r\n");
    platform::messages().notify("Informace",
                                "HW-buffer poslal po obnovení spojení znovu poslední převzatý záznam; nebyl zapsán "
                                "podruhé. Byl-li to nový záznam se stejným textem, mohl být ztracen."_cz,
                                platform::Icon::Warning);
}

bool CONNECTED_LINE_READER::checkTimeout() {
    if (!timeoutRunning_ || clock_->nowMs() < deadline_) return false;
    stopTimeout();
    // The unit sends no more of an answer it began: the step takes it as damaged.
    if (abandonPartial()) {
        platform::messages().beep();
        traceLine("Chyba - neuplna odpoved\r\n");
        damagedReply_ = true;
        return true;
    }
    if (phase_ == kDataPhase && recovery_.active && recovery_.answers > 0) {
        // The answers to an overdue request have stopped coming: nothing is overdue now.
        judgeRecovery(false);
        return true;
    }
    platform::messages().beep();
    if (phase_ == kCommandPhase) {
        // The open command or its answer was lost, or the answer is late: opened once more, a
        // late acceptance then comes as well.
        traceLine("Chyba - odpoved neprisla, opakuji povel\r\n");
        if (lastCommandLength_ > 0 && lastCommand_[0] == hwbuf::kOpenConnection)
            sendOpenConnection();
        else
            reconnect();
        return true;
    }
    if (!recovery_.active) {
        recovery_ = {};
        recovery_.active = true;
        // Asking with 3 needs the last answer to tell a copy of it from the overdue one.
        recovery_.askedWithRepeat = lastAnswerKnown_;
    }
    if (recovery_.asks >= kMaxAsks) {
        // No answer at all: the connection is opened anew; answers still on the way come before
        // its acceptance and are judged as before.
        traceLine("Chyba - buffer neodpovida, obnovuji spojeni\r\n");
        reconnect();
        return true;
    }
    ++recovery_.asks;
    if (recovery_.askedWithRepeat) {
        traceLine("Chyba - odpoved neprisla, zadam zaznam znovu\r\n");
        sendShortCommand(hwbuf::kRepeatRecord, 0);
    } else {
        traceLine("Chyba - odpoved neprisla, opakuji zadost\r\n");
        sendShortCommand(hwbuf::kNextRecord, 0);
    }
    return true;
}

void CONNECTED_LINE_READER::reconnect() {
    sendOpenConnection();
}

void CONNECTED_LINE_READER::sendCommand(const unsigned char* bytes, size_t count) {
    count = std::min(count, sizeof lastCommand_);
    if (count == 0) return;
    if (bytes != lastCommand_) std::memmove(lastCommand_, bytes, count);
    lastCommandLength_ = static_cast<int>(count);
    unsigned char command = lastCommand_[0];
    phase_ = (command == hwbuf::kNextRecord || command == hwbuf::kRepeatRecord) ? kDataPhase : kCommandPhase;
    if (command == hwbuf::kOpenConnection) {
        ++openOwed_;
        afterReconnect_ = false;  // decided at the acceptance
    }
    requestDue_ = false;
    write(lastCommand_, count);
    startTimeout();
}

void CONNECTED_LINE_READER::sendOpenConnection() {
    sendCommand(kOpenConnectionCommand, sizeof kOpenConnectionCommand);
}

void CONNECTED_LINE_READER::sendShortCommand(unsigned char command, unsigned char data) {
    std::vector<unsigned char> p = hwbuf::packet(command, &data, 1);
    sendCommand(p.data(), p.size());
}

int CONNECTED_LINE_READER::phaseReceive() {
    if (damagedReply_) {
        damagedReply_ = false;
        return kBadChecksum;
    }
    return receiveStep();
}

int CONNECTED_LINE_READER::commandStep() {
    if (handedOut()) return kRecord;  // an overdue record taken before the acceptance
    int r = phaseReceive();
    if (r == kBadChecksum) {
        // An answer to a record request may still be on its way before the acceptance.
        if (answersOwed() && !manual_) return damagedDataReply(true);
        openOwed_ = std::max(openOwed_ - 1, 0);
        stopTimeout();
        resetReceiver();
        sendCommand(lastCommand_, static_cast<size_t>(lastCommandLength_));
        return kNothing;
    }
    if (r != kPacket) return kNothing;
    const std::vector<unsigned char> reply(data_, data_ + dataLength_);
    clearPacket();
    const int first = reply.empty() ? -1 : reply[0];
    const bool lone = reply.size() == 1;
    // Anything but a one-byte answer (and "no more data") answers a record request sent before
    // the open command: the unit answers in order.
    if (!manual_ && ((!lone && !reply.empty()) || first == hwbuf::kReplyNoMoreData ||
                     (answersOwed() && first == hwbuf::kReplyExpired)))
        return dataReply(reply, true);
    stopTimeout();
    openOwed_ = std::max(openOwed_ - 1, 0);
    if (first == hwbuf::kReplyExpired) {
        traceLine("Chyba - vyprsela platnost spojeni\r\n");
        reconnect();
        return kExpired;
    }
    if (first == hwbuf::kReplyAccepted) {
        if (lastCommandLength_ > 0 && lastCommand_[0] == hwbuf::kOpenConnection) {
            // Open commands sent again are accepted again: those acceptances come later, in the
            // data phase, and are no records.
            strayAcceptances_ += openOwed_;
            openOwed_ = 0;
            // Everything sent before the open command has been answered or is lost.
            if (recovery_.active) judgeRecovery(true);
            // A unit that moves on only at the next request sends an unconfirmed record again.
            afterReconnect_ = lastAnswerKnown_ && isRecordAnswer(lastAnswer_);
        }
        requestDue_ = true;
        return kAccepted;
    }
    traceLine("Chyba - buffer nerozumel povelu\r\n");
    sendCommand(lastCommand_, static_cast<size_t>(lastCommandLength_));
    return kNothing;
}

int CONNECTED_LINE_READER::dataStep() {
    if (handedOut()) return kRecord;  // a record taken, still being read
    int r = phaseReceive();
    if (r == kBadChecksum) return damagedDataReply(false);
    if (r != kPacket) return kNothing;
    const std::vector<unsigned char> reply(data_, data_ + dataLength_);
    clearPacket();
    // The late acceptance of an open command sent twice (or its late refusal) is no record.
    if (reply.size() == 1 &&
        (reply[0] == hwbuf::kReplyAccepted ||
         (strayAcceptances_ > 0 && reply[0] != hwbuf::kReplyNoMoreData && reply[0] != hwbuf::kReplyExpired))) {
        if (strayAcceptances_ > 0) --strayAcceptances_;
        traceLine("Chyba - opozdena odpoved na otevreni spojeni, vynechana\r\n");
        return kNothing;
    }
    return dataReply(reply, false);
}

int CONNECTED_LINE_READER::damagedDataReply(bool commandPhase) {
    if (recovery_.active) {
        Recovery& rc = recovery_;
        ++rc.answers;
        ++rc.damaged;
        rc.lastDamaged = true;
        if (rc.answers == 1) rc.firstDamaged = true;
        if (rc.answers >= rc.asks + 1) return judgeRecovery(commandPhase);
        if (!commandPhase) startTimeout();
        return kNothing;
    }
    // The unit still holds what it sent: asked for again.
    stopTimeout();
    resetReceiver();
    sendShortCommand(hwbuf::kRepeatRecord, 0);
    bufferEmpty_ = false;
    return kNothing;
}

int CONNECTED_LINE_READER::dataReply(const std::vector<unsigned char>& reply, bool commandPhase) {
    if (recovery_.active) return recoveryAnswer(reply, commandPhase);
    if (commandPhase) {
        // Nobody waits for it: a record answer that came later than judged. A new record is taken;
        // the last one again is not.
        if (!isRecordAnswer(reply) || (lastAnswerKnown_ && reply == lastAnswer_)) return kNothing;
        traceLine("Zpozdeny zaznam prijat\r\n");
        lastAnswer_ = reply;
        lastAnswerKnown_ = true;
        handOut(reply);
        return kRecord;
    }
    stopTimeout();
    if (!reply.empty() && reply[0] == hwbuf::kReplyExpired) {
        // A record asked for again (its first answer came damaged or in part) that the unit no
        // longer hands out: a unit that moved past it when it sent it has lost it.
        const bool repeatRefused = lastCommandLength_ > 0 && lastCommand_[0] == hwbuf::kRepeatRecord;
        traceLine("Chyba - vyprsela platnost spojeni\r\n");
        if (repeatRefused)
            noteLoss("HW-buffer nevydal znovu poškozený záznam (spojení vypršelo); jeden záznam mohl být ztracen."_cz);
        reconnect();
        bufferEmpty_ = false;
        return kExpired;
    }
    return takeAnswer(reply, true);
}

int CONNECTED_LINE_READER::takeAnswer(const std::vector<unsigned char>& reply, bool requestNext) {
    if (requestNext) requestDue_ = true;
    if (!reply.empty() && reply[0] == hwbuf::kReplyNoMoreData) {
        traceLine("\r\nBuffer nema data\r\n\r\n");
        lastAnswer_ = reply;
        lastAnswerKnown_ = true;
        afterReconnect_ = false;
        bufferEmpty_ = true;
        return kNoMoreData;
    }
    bufferEmpty_ = false;
    if (afterReconnect_ && !reply.empty()) {
        afterReconnect_ = false;
        if (reply == lastAnswer_) {
            noteRepeat();
            return kRepeatedRecord;
        }
    }
    if (!reply.empty()) {
        lastAnswer_ = reply;
        lastAnswerKnown_ = true;
    }
    handOut(reply);
    return kRecord;
}

int CONNECTED_LINE_READER::recoveryAnswer(const std::vector<unsigned char>& reply, bool commandPhase) {
    Recovery& rc = recovery_;
    ++rc.answers;
    rc.lastDamaged = false;
    if (!reply.empty() && reply[0] == hwbuf::kReplyExpired) {
        // The connection expired meanwhile: a record whose answers all came damaged is gone with it.
        const bool lost = rc.damaged > 0 && !rc.newTaken;
        recovery_ = {};
        if (lost) noteLoss("HW-buffer poslal záznam poškozený a znovu ho už nevydá; jeden záznam mohl být ztracen."_cz);
        if (commandPhase) return kNothing;  // the open command's acceptance still comes
        stopTimeout();
        traceLine("Chyba - vyprsela platnost spojeni\r\n");
        reconnect();
        bufferEmpty_ = false;
        return kExpired;
    }
    int result = kNothing;
    if (!rc.askedWithRepeat) {
        // The request itself was repeated: every answer is a new one.
        result = takeAnswer(reply, false);
        rc.newTaken = true;
    } else if (rc.newTaken) {
        // Copies of the new answer, the answers to the asks; anything else is taken as new.
        if (reply != rc.taken) {
            rc.taken = reply;
            result = takeAnswer(reply, false);
        }
    } else if (lastAnswerKnown_ && reply == lastAnswer_) {
        // The last answer again: the request was lost, or the new record is the same.
        if (rc.sameAsLast++ == 0 && rc.answers == 1) rc.first = reply;
    } else {
        rc.newTaken = true;
        rc.taken = reply;
        result = takeAnswer(reply, false);
    }
    if (result == kRepeatedRecord) result = kNothing;
    if (rc.answers >= rc.asks + 1) {
        const int judged = judgeRecovery(commandPhase);
        if (result == kNothing) result = judged;
    } else if (!commandPhase) {
        startTimeout();  // the time the rest of the answers may take
    }
    return result;
}

int CONNECTED_LINE_READER::judgeRecovery(bool commandPhase) {
    Recovery rc = recovery_;
    recovery_ = {};
    if (!commandPhase) stopTimeout();
    const auto next = [&](int result) {
        if (!commandPhase) requestDue_ = true;
        return result;
    };
    const bool allAnswered = rc.answers >= rc.asks + 1;
    if (!rc.askedWithRepeat) {
        // Only the last answer can be asked for again; a damaged one before it is gone.
        for (int i = rc.damaged - (rc.lastDamaged ? 1 : 0); i > 0; --i)
            noteLoss("HW-buffer poslal záznam poškozený a znovu ho už nevydá; jeden záznam mohl být ztracen."_cz);
        if (rc.lastDamaged) {
            if (!commandPhase) {
                sendShortCommand(hwbuf::kRepeatRecord, 0);
                return kNothing;
            }
            noteLoss("HW-buffer poslal záznam poškozený a znovu ho už nevydá; jeden záznam mohl být ztracen."_cz);
        }
        return next(kNothing);
    }
    if (rc.newTaken) return next(kNothing);
    if (allAnswered) {
        // The request was answered (its answer came first), and so was every ask.
        if (!rc.firstDamaged) {
            // The new record is byte for byte the last one; after a new connection it is the
            // unconfirmed last record handed out again.
            if (afterReconnect_) {
                afterReconnect_ = false;
                noteRepeat();
                return next(kNothing);
            }
            traceLine("Zaznam shodny s predchozim prijat\r\n");
            return next(takeAnswer(rc.first, false));
        }
        // Its answer came damaged; the unit still holds it.
        if (!commandPhase) {
            sendShortCommand(hwbuf::kRepeatRecord, 0);
            return kNothing;
        }
        noteLoss("HW-buffer poslal záznam poškozený a znovu ho už nevydá; jeden záznam mohl být ztracen."_cz);
        return next(kNothing);
    }
    if (rc.sameAsLast == 0) {
        // Only damaged answers: whether the request was answered is not known yet. Asked once more,
        // the unit sends the last answer again, which tells.
        if (!commandPhase && rc.damaged > 0) {
            recovery_ = rc;
            ++recovery_.asks;
            sendShortCommand(hwbuf::kRepeatRecord, 0);
            return kNothing;
        }
        if (rc.damaged > 0)
            noteLoss("HW-buffer poslal záznam poškozený a znovu ho už nevydá; jeden záznam mohl být ztracen."_cz);
        return next(kNothing);
    }
    // Fewer answers than commands, all the last answer again: the request was lost. Unless some asks
    // went unanswered as well, which leaves room for a new record with the same bytes.
    if (rc.answers < rc.asks && isRecordAnswer(lastAnswer_))
        noteLoss("Odpovědi HW-bufferu se ztratily; záznam se stejným textem jako předchozí mohl být ztracen."_cz);
    return next(kNothing);
}

void CONNECTED_LINE_READER::startContinuousReading() {
    reset();
    sendOpenConnection();
    continuous_ = true;
}

void CONNECTED_LINE_READER::stopReading() {
    reset();
    stopTimeout();
    continuous_ = false;
}

void CONNECTED_LINE_READER::awaitReply(int ms) {
    const long long deadline = clock_->nowMs() + ms;
    for (;;) {
        if (packetComplete_) return;
        int r = receiveStep();
        if (r == kPacket) return;
        if (r == kBadChecksum) {
            damagedReply_ = true;
            return;
        }
        long long left = deadline - clock_->nowMs();
        if (left <= 0) return;
        clock_->waitMs(static_cast<int>(std::min<long long>(left, kReplyPollMs)));
    }
}

bool CONNECTED_LINE_READER::manualStep(const unsigned char* bytes, size_t count) {
    sendCommand(bytes, count);
    stopTimeout();
    awaitReply(hwbuf::kManualWaitMs);
    manual_ = true;
    const bool accepted = commandStep() == kAccepted;
    manual_ = false;
    return accepted;
}

bool CONNECTED_LINE_READER::startFromBeginning() {
    stopTimeout();
    reset();  // an answer left over from earlier reading is not the answer to this command
    if (!manualStep(kOpenConnectionCommand, sizeof kOpenConnectionCommand)) return false;
    const unsigned char first[] = {hwbuf::kFirstRecord, 1, 0, 5};
    if (!manualStep(first, sizeof first)) return false;
    // What the unit would send again is no longer known.
    lastAnswer_.clear();
    lastAnswerKnown_ = false;
    afterReconnect_ = false;
    sendShortCommand(hwbuf::kNextRecord, 0);
    return true;
}

bool CONNECTED_LINE_READER::erase() {
    stopTimeout();
    reset();
    lastAnswer_.clear();
    lastAnswerKnown_ = false;
    if (!manualStep(kOpenConnectionCommand, sizeof kOpenConnectionCommand)) return false;
    const unsigned char step1[] = {hwbuf::kErase, 1, 0, 6};
    if (!manualStep(step1, sizeof step1)) return false;
    const unsigned char step2[] = {hwbuf::kErase, 1, 1, 7};
    return manualStep(step2, sizeof step2);
}

// ---------------------------------------------------------------------------------------------
// BUFFERED_LINE_READER

BUFFERED_LINE_READER::BUFFERED_LINE_READER() {
    hardwareBuffer_ = true;
    continuous_ = false;
}

BUFFERED_LINE_READER::~BUFFERED_LINE_READER() {
    stopReading();
    close();
}

int BUFFERED_LINE_READER::readLine() {
    int step = phase_ == kCommandPhase ? commandStep() : dataStep();
    // The time-out is judged only after what has arrived is taken: a reply that came in time is
    // not taken for lost because the reader looked late (a slow tick on a loaded machine). What
    // the time-out sends or decides is taken up by the next step.
    if (step == kNothing && checkTimeout()) step = phase_ == kCommandPhase ? commandStep() : dataStep();
    int result = 0;
    if (step == kRecord) result = LINE_READER::readLine();
    if (step == kNoMoreData && finishing_) finished_ = true;
    // A record is requested only once the last exchange is done and its record used up, so that
    // at most one request is outstanding: a damaged reply then discards nothing but itself.
    if (requestDue_ && !packetComplete_ && requesting_ && !finished_) sendShortCommand(hwbuf::kNextRecord, 0);
    return result;
}

}  // namespace vrx
