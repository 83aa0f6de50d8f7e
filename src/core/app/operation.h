#pragma once
// Operation of the station: the open full operating log and station registry, intake of events
// from the decoder, refresh of the logs, the station check, and the timers that drive them. The
// windowed program and the headless collector run the same operation; only the timers and the
// observer differ.
#include <memory>
#include <string>
#include <vector>

#include "app/aplikace.h"
#include "app/event_spool.h"
#include "app/timers.h"
#include "db/tables.h"

namespace vrx::app {

// The in-memory logs as operation drives them (the UPD log with filter actions, then the EPD log).
class OperatingLogs {
  public:
    virtual ~OperatingLogs() = default;
    // Fills both logs from the table, the extract first, without filter actions.
    virtual void rebuild() = 0;
    // Number of the last record the full operating log's log has processed.
    virtual long lastProcessed() const = 0;
    // Takes the records after the last processed one; true when the extract took new records.
    virtual bool update(bool actions) = 0;
    // Both logs empty (the table was emptied).
    virtual void clear() = 0;
    // True when the logs have their tables, making them anew first if they had not.
    virtual bool ensure() { return true; }
    // False when the last record processed has another number now (a deletion at another station
    // renumbered the records; the next update follows them) or cannot be read.
    virtual bool inPlace() { return true; }
};

// Online printing of new records.
class OnlinePrinter {
  public:
    virtual ~OnlinePrinter() = default;
    virtual bool active() = 0;
    virtual void print() = 0;
    // Number of the last log record taken for printing; the deletion of log records renumbers it
    // together with the records (0: printing starts again from record 1).
    virtual long lastRecordNumber() const = 0;
    virtual void setLastRecordNumber(long number) = 0;
    // Rows wait for an output that failed (printer away): the station check tries again.
    virtual bool waiting() { return false; }
};

// Supervision of the panel's line and of the log's records (silence, a restore that does not come).
class Supervision {
  public:
    virtual ~Supervision() = default;
    // Lines came from the panel at this station's port (data collection only).
    virtual void linesReceived() = 0;
    // After every intake and refresh tick: new records and the passing time are judged, and what
    // the shared state says is shown.
    virtual void tick() = 0;
    // Operation stopped: what was judged is written and the tables are let go (the directories may
    // change before the next start).
    virtual void stopped() {}
};

// What operation tells the windows (or the collector) about.
class OperationObserver {
  public:
    virtual ~OperationObserver() = default;
    virtual void clockTick() {}
    // New records reached the logs: redraw the full log window, and the extract window when asked.
    virtual void logsUpdated(bool extractTookNew) { (void)extractTookNew; }
    // The station must end (lost connection, disconnected by the administrator); the message has
    // been shown.
    virtual void endRequested() {}
    // The monthly backup of the full operating log is due to be checked.
    virtual void backupTick() {}
};

class Operation {
  public:
    Operation(APLIKACE& app, Timers& timers);
    ~Operation();

    void setLogs(OperatingLogs* logs) { logs_ = logs; }
    void setPrinter(OnlinePrinter* printer) { printer_ = printer; }
    OnlinePrinter* printer() const { return printer_; }
    void setSupervision(Supervision* supervision) { supervision_ = supervision; }
    void setObserver(OperationObserver* observer) { observer_ = observer; }

    // The start of operation: registry and full operating log opened, the event queue opened (and
    // a batch a killed process left in flight settled), next record number, both logs rebuilt,
    // timers started. False (nothing shown) when a table cannot be opened; the queue's trouble is
    // shown. In data collection a server of the shared tables that cannot be reached is reported
    // with its cause and waited for: the start succeeds, the port is read into the queue, and the
    // rest of the start is done at the first tick the server answers.
    bool start();
    // The start of operation of both programs, at start-up and by command: nothing while running;
    // otherwise the run conditions, the full operating log, the logs and then start(), each failure
    // shown with what failed. True when operation runs.
    bool startByCommand();
    // Why the last start failed: the table file and SQLite's code and message.
    const std::string& startFailure() const { return startFailure_; }
    // Closes the log table, removes this station's registry record when an operator is logged in,
    // closes the registry and stops the timers.
    void stop();

    // One intake tick: the port kept open (a lost or missing port is reported once and opened again
    // every few seconds), everything it holds read into the event queue, then the queue's oldest
    // events stored in one transaction and a refresh. While storing fails the port is still read;
    // the outage and the recovery are reported once each. Returns the number of events stored.
    int intake(bool actions);
    // The orderly end: everything the port still holds is read into the queue, waiting up to waitMs
    // for a reply the buffer unit still owes, and stored as far as the table takes it. A line a
    // panel connected directly has printed in part waits in the queue for the next start, which
    // completes it; the buffer unit's is taken as it stands. Returns the events left waiting.
    size_t finish(bool actions, int waitMs);
    // One record from outside the decoder (the hardware buffer dialogs).
    bool addRecord(long date, const std::string& text, bool actions);
    // Picks up new records (also those of other stations) and updates the logs.
    void refresh(bool actions);
    // Timer 4: this station's record in the registry; ends the program when it is gone.
    void stationCheck();
    void onTimer(int id);

    // Records were removed from the open full operating log (and the rest renumbered): the next
    // record number is taken anew from its last record, 1 when it is empty.
    void tableChanged();

    // Starts or stops the intake timer as the decoder's port allows.
    void updateIntakeTimer();

    bool paused() const { return paused_; }
    void setPaused(bool on) { paused_ = on; }
    long nextRecordNumber() const { return nextNumber_; }
    // Events read from the port and not stored yet (kept in the queue file across a restart).
    size_t waitingEvents() const { return spool_.pending(); }
    bool storeFailing() const { return storeFailing_; }
    // How often a lost or missing port is tried again.
    static constexpr int kPortRetryMs = 2000;
    void setPortRetryMs(int ms) { portRetryMs_ = ms; }
    // A panel connected directly: everything the port holds is read at each tick, a read of at most
    // kReceiveBytes at a time and kReceivesPerTick of them (far more than 115,200 bit/s bring in a
    // tick), each put into the queue before its lines are cut.
    static constexpr size_t kReceiveBytes = 4096;
    static constexpr int kReceivesPerTick = 64;
    // A line received in part that gets no further byte for this long is stored as it stands (the
    // panel fell silent in the middle of it); also after a restart, counted from the start.
    static constexpr int kPartialLineWaitMs = 10000;
    void setPartialLineWaitMs(int ms) { partialLineWaitMs_ = ms; }
    // Records taken from the buffer unit in one tick at most (it keeps the rest); at the end all of
    // them are read, this many at a time. Events stored in one transaction at most: after an
    // outage the queue catches up.
    static constexpr int kEventsPerTick = 10;
    static constexpr int kEventsAtTheEnd = 500;
    static constexpr size_t kStorePerTick = 1000;
    // How long a store waits for another station's write before the tick goes on reading.
    static constexpr int kWriteWaitMs = 1000;
    void setWriteWaitMs(int ms) { writeWaitMs_ = ms; }
    TABHISTOR* historyTable() { return histor_.get(); }
    TABLOGIN* registryTable() { return login_.get(); }

    // Set by the filter and export dialogs: which log must be rebuilt and redrawn once the dialog
    // closes.
    bool updChanged = false;
    bool epdChanged = false;

  private:
    // Opens the port again when it was lost or could not be opened; reports the loss and the
    // return once each.
    void keepPort();
    // Reads the port into the queue: a panel connected directly through readLines(), the buffer
    // unit through readRecords(). Returns the lines read, refused ones included.
    int readPort(int max, bool atEnd);
    // Everything the port holds, each read put into the queue before its lines are cut, then the
    // events with the input left behind them; a line without its end that stays so is stored as it
    // stands after partialLineWaitMs_.
    int readLines(LINE_READER& reader);
    // Up to `max` records of the buffer unit; with `atEnd` a line received in part is taken as it
    // stands.
    int readRecords(LINE_READER& reader, int max, bool atEnd);
    // Cuts the received bytes into events; a full line the decoder keeps refusing is taken as it
    // stands rather than handed out again for ever. Returns the lines cut.
    int cutLines(LINE_READER& reader, std::vector<SpooledEvent>& events);
    // The events and the input not made into events yet into the queue, in one write; a failure is
    // reported once until a write works again.
    void queueInput(const std::vector<SpooledEvent>& events, const std::string& unfinished);
    // The input the queue holds (what the last process or the last decoder left) given to the
    // decoder's reader when it does not hold it (a new reader).
    void resumeInput(LINE_READER& reader);
    // Stores up to `max` of the queue's oldest events in one transaction, the next number taken
    // inside it; on failure they stay queued, in order. Returns the events stored.
    int storeQueued(size_t max);
    void reportStoreFailure(const std::string& cause);
    void reportStoreRecovery(size_t delayed);
    // A batch the last process left in flight: stored when the table holds its records.
    bool settleInFlight(std::string& error);
    // Whether the table holds `events` as records first, first+1, ...: false with the cause when
    // the table cannot be read (then nobody knows yet).
    bool batchStored(long first, const std::vector<SpooledEvent>& events, bool& stored, std::string& error);
    // A batch whose commit failed without telling whether the server took it (the connection
    // dropped at COMMIT): looked up in the table before anything else is stored. False while the
    // table cannot tell; the count of its events that turned out stored in `settled`.
    bool settleUnknownCommit(size_t& settled);
    // The attendance exporter's work at a tick: kept records and the buffer hand-over.
    void exporterTick();
    bool isRunning() const { return histor_ != nullptr; }
    // Whether a table failed for a server that cannot be reached (worth waiting for).
    static bool serverUnreachable(const TABULKA& table);
    // The rest of a start that met the server unreachable: registry and full operating log opened,
    // a batch left in flight settled, the next number, the logs built. Tried as often as a lost
    // port; false while the server still cannot be reached.
    bool completeStart();
    bool beginRunning();

    APLIKACE& app_;
    Timers& timers_;
    OperatingLogs* logs_ = nullptr;
    OnlinePrinter* printer_ = nullptr;
    Supervision* supervision_ = nullptr;
    OperationObserver* observer_ = nullptr;
    std::unique_ptr<TABHISTOR> histor_;
    std::unique_ptr<TABLOGIN> login_;
    long nextNumber_ = 1;
    long lastSeen_ = 0;  // last record number refreshed when no logs are attached
    bool paused_ = false;
    EventSpool spool_;
    int startError_ = 0;         // the string of the table start() could not open; 0 when none
    std::string startFailure_;   // the file and SQLite's cause of a failed start
    bool reopenHistor_ = false;  // HISTOR's file went away under the open table
    // Data collection started while the server of the shared tables could not be reached: the port
    // is read into the queue, and the tables are opened at each tick until the server answers.
    bool waitingForServer_ = false;
    long long nextServerAttemptMs_ = 0;  // when the tables are tried next (as often as the port)
    // The batch of a commit that failed with its outcome unknown, and the number of its first record.
    std::vector<SpooledEvent> unknownCommit_;
    long unknownCommitFirst_ = 0;
    bool storeFailing_ = false;
    bool queueFailing_ = false;
    // The port: whether its loss has been reported, and when it is tried next.
    bool portDownReported_ = false;
    int portReportedError_ = 0;
    long long nextPortAttemptMs_ = 0;
    int portRetryMs_ = kPortRetryMs;
    // The buffer unit's reader (of which decoder) that has been given the queue's input, and when a
    // byte last came.
    const LINE_READER* resumedReader_ = nullptr;
    const DEVICE* resumedDevice_ = nullptr;
    long long lastInputMs_ = 0;
    int partialLineWaitMs_ = kPartialLineWaitMs;
    int writeWaitMs_ = kWriteWaitMs;
};

}  // namespace vrx::app
