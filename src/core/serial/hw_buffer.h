#pragma once
// The hardware buffer unit: a box between the panel's printer port and the computer that stores
// the printed lines and hands them out on request in checksummed packets.
//
// Every packet, in either direction: a command byte (host to unit) or the head byte 17 (unit to
// host), the data length L (1 to 255), L data bytes, and the sum of all preceding bytes modulo
// 256. The host's commands: 9 "BUFFER" opens the connection, 2 requests the next record, 3 the
// same record again, 4 moves the unit's read position to its first record, 5 with data 0 and then
// 5 with data 1 erase the unit's memory. The first data byte of a reply means: to a command, 6
// accepted and 1 connection expired; to a request, 0 no more data, 1 connection expired, anything
// else a record whose bytes are all text of the panel's print-out.
#include <cstddef>
#include <deque>
#include <vector>

#include "serial/line_reader.h"

namespace vrx {

// Time for the protocol: a monotonic millisecond clock and a wait. The program uses the steady
// clock; tests put a clock of their own in its place.
class ProtocolClock {
  public:
    virtual ~ProtocolClock() = default;
    virtual long long nowMs() = 0;
    virtual void waitMs(int ms) = 0;
};
ProtocolClock& steadyProtocolClock();

namespace hwbuf {
constexpr unsigned char kHead = 17;
constexpr unsigned char kOpenConnection = 9;
constexpr unsigned char kNextRecord = 2;
constexpr unsigned char kRepeatRecord = 3;
constexpr unsigned char kFirstRecord = 4;
constexpr unsigned char kErase = 5;
constexpr unsigned char kReplyNoMoreData = 0;
constexpr unsigned char kReplyExpired = 1;
constexpr unsigned char kReplyAccepted = 6;
constexpr char kTraceFile[] = "ladici.$";
constexpr int kDefaultTimeoutMs = 15000;
constexpr int kManualWaitMs = 2000;

// A whole packet: first byte, length, data, checksum.
std::vector<unsigned char> packet(unsigned char first, const unsigned char* data, size_t length);
// The sum of the bytes modulo 256.
unsigned char checksum(const unsigned char* bytes, size_t count);
}  // namespace hwbuf

// Cuts the bytes of the line into packets and hands the data of a complete packet to the line
// assembly.
class PACKETIZED_LINE_READER : public LINE_READER {
  public:
    // Receive states, also the index of their names in the trace.
    enum ReceiveState { kHeadState = 0, kLengthState = 1, kDataState = 2, kChecksumState = 3 };
    // Results of the receive step.
    static constexpr int kNothing = 0;
    static constexpr int kBadChecksum = 1;
    static constexpr int kPacket = 2;

    PACKETIZED_LINE_READER();

    // A data byte of the complete packet; none without one.
    bool readByte(unsigned char& byte) override;
    // Back to waiting for a head byte with nothing received; discards the port's queues.
    virtual void reset();
    // Reads what the port has: kPacket (also while a complete packet still waits), kBadChecksum
    // once for a damaged packet, kNothing when the bytes so far complete nothing. The bytes behind
    // the head byte of a damaged packet are looked through again: a packet cut short is followed
    // by the next one, which is found there.
    virtual int receiveStep();

    bool packetComplete() const { return packetComplete_; }
    // The first data byte of the complete packet, -1 for a packet without data.
    int firstDataByte() const { return dataLength_ > 0 ? data_[0] : -1; }
    bool trace() const { return trace_; }
    void setTrace(bool on) { trace_ = on; }

  protected:
    // Appends a formatted line to the trace file when the trace is on and the port open.
    void traceLine(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void clearPacket();
    // Back to waiting for a head byte, keeping what the port holds and what is to be looked through.
    void resetReceiver();
    // A packet begun and not finished is given up as damaged (the unit will send no more of it)
    // and the bytes behind its head byte are looked through again; false when none was begun.
    bool abandonPartial();
    // Makes these bytes the complete packet that the line assembly reads.
    void handOut(const std::vector<unsigned char>& bytes);
    // The complete packet is one handed out, not one received and not judged yet.
    bool handedOut() const { return packetComplete_ && handedOut_; }

    int receiveState_ = kHeadState;
    int expectedLength_ = 0;
    int received_ = 0;
    int readPosition_ = 0;
    int sum_ = 0;
    static constexpr const char* kStateNames[4] = {"HEAD", "LNG ", "DATA", "CRC "};
    unsigned char data_[2048] = {};
    int dataLength_ = 0;
    bool packetComplete_ = false;
    bool handedOut_ = false;
    bool trace_ = false;

  private:
    // The next byte: one to be looked through again, else one from the port (traced).
    bool nextByte(unsigned char& byte);
    void rescanCandidate();
    std::vector<unsigned char> candidate_;  // the bytes of the packet being received, head byte first
    std::deque<unsigned char> rescan_;      // bytes to be looked through again before the port's
};

// Adds the commands, the two phases of the exchange and the reply time-out.
//
// The unit answers every command it receives once, in order; a command can be lost on the way, and
// an answer can come late, cut short, damaged or behind noise. Answers carry no number, so the
// reader keeps count: the unit's answer to 3 is its last record answer again, whichever kind of
// unit it is (one that moves past a record when it sends it, or one that moves on at the next
// request and sends an unconfirmed record again after a new connection). A record request whose
// answer is overdue is asked again with 3, and the answers that then come are told apart by
// their count and by comparing them with the last record answer: the overdue answer itself, copies
// of it, or copies of the last answer when the request was lost. Only while nothing has been
// answered yet is the request itself repeated. A late acceptance of an open command is no record.
// Where the answers cannot tell whether a record was lost, the messages say so.
class CONNECTED_LINE_READER : public PACKETIZED_LINE_READER {
  public:
    enum Phase { kCommandPhase = 0, kDataPhase = 1 };
    // Results of the phase steps (kNothing and kPacket as above; kPacket is a record).
    static constexpr int kRecord = 2;
    static constexpr int kAccepted = 3;
    static constexpr int kExpired = 4;
    static constexpr int kNoMoreData = 5;
    // A record the unit handed out again after the connection was opened anew (one it had sent
    // just before, byte for byte): dropped, not taken twice.
    static constexpr int kRepeatedRecord = 6;
    // An overdue record request is asked again this many times before the connection is opened anew.
    static constexpr int kMaxAsks = 2;

    CONNECTED_LINE_READER();

    // Opening makes the port's debug flag the trace flag; closing stops the time-out.
    bool open(const std::string& portName, int speed, int dataBits, int stopBitsCode, int parityCode, int receiveQueue,
              int transmitQueue, bool flowControl, bool debug) override;
    bool close() override;
    void reset() override;

    // One step while a command waits for its reply: kNothing, kAccepted or kExpired (or kRecord
    // for an overdue record that arrives before the reply).
    virtual int commandStep();
    // One step while a request waits for its record: kNothing, kRecord, kExpired, kNoMoreData or
    // kRepeatedRecord.
    virtual int dataStep();

    // Sends a command (at most 20 bytes) and starts the reply time-out; commands 2 and 3 switch to
    // the data phase, all others to the command phase.
    void sendCommand(const unsigned char* bytes, size_t count);
    void sendOpenConnection();
    void sendShortCommand(unsigned char command, unsigned char data);

    // Continuous reading: open the connection, then record after record as long as it is polled.
    void startContinuousReading();
    void stopReading();
    // Moves the unit's read position to its first record and requests it. Each step waits up to
    // two seconds for the unit's acceptance.
    bool startFromBeginning();
    // Erases the unit's memory in its two steps; true when the unit accepted all of them.
    bool erase();

    // When a reply is overdue: stop the time-out and beep. A reply begun and not finished is taken
    // as damaged. An open command is sent again. A record request is asked again (see the class),
    // and once the answers have stopped coming for a time-out they are judged; after kMaxAsks
    // unanswered asks the connection is opened anew. Called at every poll that took nothing; true
    // when the time-out fired.
    bool checkTimeout();

    int phase() const { return phase_; }
    bool bufferEmpty() const { return bufferEmpty_; }
    bool timeoutRunning() const { return timeoutRunning_; }
    int replyTimeoutMs() const { return timeoutMs_; }
    const unsigned char* lastCommand() const { return lastCommand_; }
    int lastCommandLength() const { return lastCommandLength_; }
    // Records the unit sent again after a new connection and that were dropped as repeats.
    long droppedRepeats() const { return droppedRepeats_; }
    // Times the messages said that a record may have been lost.
    long possibleLosses() const { return possibleLosses_; }
    // nullptr: the steady clock.
    void setClock(ProtocolClock* clock);

  protected:
    void startTimeout();
    void stopTimeout();
    // Waits up to ms for a complete (or damaged) reply, which the next step then takes.
    void awaitReply(int ms);
    // The receive step, giving first a damaged reply that awaitReply has met.
    int phaseReceive();
    // The manual operations' step: send, wait for the reply, true when the unit accepted.
    bool manualStep(const unsigned char* bytes, size_t count);

    int phase_ = kCommandPhase;
    bool timeoutRunning_ = false;
    long long deadline_ = 0;
    int timeoutMs_ = hwbuf::kDefaultTimeoutMs;
    unsigned char lastCommand_[20] = {};
    int lastCommandLength_ = 0;
    bool bufferEmpty_ = false;
    bool damagedReply_ = false;
    ProtocolClock* clock_;
    // The exchange is done and the next record may be requested.
    bool requestDue_ = false;

  private:
    // An overdue record request asked again: what has come since.
    struct Recovery {
        bool active = false;
        bool askedWithRepeat = false;  // asked with 3; else the request itself was repeated
        int asks = 0;                  // commands sent since the overdue request
        int answers = 0;               // answers come since, damaged ones included
        int damaged = 0;
        int sameAsLast = 0;  // answers equal to the last record answer before the request
        bool firstDamaged = false;
        bool lastDamaged = false;
        bool newTaken = false;             // an answer that is not the last one again was taken
        std::vector<unsigned char> first;  // the first undamaged answer
        std::vector<unsigned char> taken;  // the new answer taken
    };

    int dataReply(const std::vector<unsigned char>& reply, bool commandPhase);
    int damagedDataReply(bool commandPhase);
    // Takes an answer to a record request; requestNext: the exchange is then done.
    int takeAnswer(const std::vector<unsigned char>& reply, bool requestNext);
    int recoveryAnswer(const std::vector<unsigned char>& reply, bool commandPhase);
    // Judges the answers to an overdue request. While an open command waits for its acceptance
    // nothing may be sent and nothing more comes from before it.
    int judgeRecovery(bool commandPhase);
    bool answersOwed() const { return recovery_.active && recovery_.answers < recovery_.asks + 1; }
    void reconnect();
    void noteRepeat();
    void noteLoss(const char* text);

    Recovery recovery_;
    // The unit's last answer to a record request as far as the reader knows it.
    std::vector<unsigned char> lastAnswer_;
    bool lastAnswerKnown_ = false;
    // The first record answer after a new connection may be the last one again.
    bool afterReconnect_ = false;
    // A manual operation waits for its acceptance: answers from earlier reading are not taken.
    bool manual_ = false;
    // Open commands sent and not answered yet, and acceptances still to come after the first.
    int openOwed_ = 0;
    int strayAcceptances_ = 0;
    long droppedRepeats_ = 0;
    long possibleLosses_ = 0;
};

// The reader a decoder gets when a hardware buffer unit sits between panel and computer.
class BUFFERED_LINE_READER : public CONNECTED_LINE_READER {
  public:
    BUFFERED_LINE_READER();
    ~BUFFERED_LINE_READER() override;

    // One protocol step; 2 when it completed a line from a record. Requests the next record after
    // an acceptance, after "no more data" and once a record has been used up.
    int readLine() override;
    // Off at the end of collection: no further record is requested, so that the reply still owed
    // is the last one and can be waited for.
    void setRequesting(bool on) { requesting_ = on; }
    // The end of collection: requests go on until the unit says it has no more data (which also
    // confirms the last record to a unit that moves on only then); finished() is then true.
    void finishReading() { finishing_ = true; }
    bool finished() const { return finished_; }

  private:
    bool requesting_ = true;
    bool finishing_ = false;
    bool finished_ = false;
};

}  // namespace vrx
