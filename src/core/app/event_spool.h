#pragma once
// The queue between the port and the full operating log: what the port gave is appended to a file
// beside the private tables before anything is made of it, every event the decoder produces is
// appended before it is stored, and leaves the queue only once its records are committed. Events
// survive a store outage of any length the disk holds, a restart and a killed process, and are
// stored in the order the panel printed them; a line received in part survives them as well and is
// completed by the next start's bytes.
//
// Files, in the private directory: "FRONTA.DAT" holds the events, one entry each
// ("<day> <length>:<text bytes>\n"), and the input not yet made into events ("P <length>:<bytes>\n",
// the line received in part and what the port gave behind it). Every write ends with such an entry,
// the latest one holds; events behind the latest one are the remains of a write a kill cut off and
// are made again from it. "FRONTA.STA" holds where the unstored events begin, the input not yet made
// into events as of its writing (for a data file emptied since), and, while a batch is being
// committed, which records it becomes, so that a restart after a kill can tell whether that commit
// happened. A lock on "FRONTA.DAT" keeps a second station off the same queue. A queue of an older
// program, without input entries, is read as it stands.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace vrx::app {

struct SpooledEvent {
    long date = 0;
    std::string text;
};

class EventSpool {
  public:
    static constexpr const char* kDataName = "FRONTA.DAT";
    static constexpr const char* kStateName = "FRONTA.STA";
    // Events kept in memory at most; the rest of a long backlog is read from the file as the
    // stored ones make room.
    static constexpr size_t kMemoryEntries = 50000;

    EventSpool() = default;
    ~EventSpool();
    EventSpool(const EventSpool&) = delete;
    EventSpool& operator=(const EventSpool&) = delete;

    // Opens (creating them with mode 0660) the queue files in `directory`. False with the cause in
    // `error` when they cannot be used, another process holds them or no directory is given.
    [[nodiscard]] bool open(const std::string& directory, std::string& error);
    void close();
    bool isOpen() const { return fd_ >= 0; }

    // A batch that was being committed when the last process ended: the records it was to become,
    // from `firstNumber` on. The caller looks into the table and calls resolveInFlight.
    bool hasInFlight() const { return inFlightCount_ > 0; }
    long inFlightFirstNumber() const { return inFlightFirst_; }
    const std::vector<SpooledEvent>& inFlightEvents() const { return inFlightEvents_; }
    // `stored`: the table holds those records, they leave the queue; otherwise they stay.
    [[nodiscard]] bool resolveInFlight(bool stored, std::string& error);

    // Appends events at the end. When the file cannot be written they are kept in memory, in
    // order behind the others, and written with the next append; the result is then false with
    // the cause.
    [[nodiscard]] bool append(const std::vector<SpooledEvent>& events, std::string& error);
    // The same, together with the input not made into events behind them (see unfinished()), in one
    // write: either both are in the queue after a kill or neither is. Events are synced to the disk;
    // input alone is not (a killed process leaves it to the kernel).
    [[nodiscard]] bool append(const std::vector<SpooledEvent>& events, const std::string& unfinished,
                              std::string& error);
    // Input read from the port and not made into events yet: the bytes of a line received in part
    // and whatever was read behind it. What the last process left, after open().
    const std::string& unfinished() const { return unfinished_; }
    // Events not stored yet.
    size_t pending() const { return pending_; }
    // Up to n of the oldest events not stored yet.
    std::vector<SpooledEvent> head(size_t n, std::string& error);
    // Before a commit of the first n events of head() as records firstNumber, firstNumber+1, ...
    [[nodiscard]] bool markInFlight(size_t n, long firstNumber, std::string& error);
    // After the commit: the first n events are stored and leave the queue.
    [[nodiscard]] bool markStored(size_t n, std::string& error);
    // After a failed commit: nothing is in flight.
    void clearInFlight();

    // Trouble met when the queue was opened (a torn last entry cut off); empty when none.
    const std::string& openNote() const { return openNote_; }

    // Called after each change of the queue's files (a write, a cut, a new state): the moments a
    // kill leaves them in, for the tests that start again from each. Null in the programs.
    static inline void (*afterFileChange)() = nullptr;

  private:
    struct Entry {
        SpooledEvent event;
        uint64_t end = 0;  // file offset after the entry; 0 for an entry not written yet
    };
    bool writeState(bool withInFlight, uint64_t inFlightEnd, std::string& error);
    struct State {
        uint64_t head = 0;
        uint64_t inFlightEnd = 0;
        long inFlightFirst = 0;
        size_t inFlightCount = 0;
        bool hasUnfinished = false;  // written by a program that keeps the input in the queue
        std::string unfinished;
    };
    bool readState(State& state);
    // Loads entries from loadedEnd_ on into memory; false on a damaged entry (error set).
    bool load(size_t max, std::string& error);
    // The latest input entry met by parse() and the events behind it.
    struct InputEntry {
        bool seen = false;
        std::string bytes;
        uint64_t end = 0;
        size_t eventsBehind = 0;
    };
    // Parses entries of [from, to), up to `max` events; stops at a damaged or torn one. Returns the
    // end of the last good one.
    uint64_t parse(uint64_t from, uint64_t to, size_t max, std::vector<Entry>& out, std::string& error,
                   InputEntry* input = nullptr);
    bool writeUnwritten(std::string& error);

    std::string dataPath_, statePath_;
    int fd_ = -1;
    uint64_t head_ = 0;                   // offset of the first unstored entry
    uint64_t loadedEnd_ = 0;              // entries before this offset (from head_) are in queue_
    uint64_t fileEnd_ = 0;                // size of the data file
    std::deque<Entry> queue_;             // loaded entries, oldest first
    std::deque<SpooledEvent> unwritten_;  // not in the file yet; always after every file entry
    std::string unfinished_;              // written behind every append
    size_t pending_ = 0;
    // The batch being committed (or found in flight at open).
    size_t inFlightCount_ = 0;
    long inFlightFirst_ = 0;
    uint64_t inFlightEnd_ = 0;
    std::vector<SpooledEvent> inFlightEvents_;
    std::string openNote_;
};

}  // namespace vrx::app
