#pragma once
// The queue between the port and the full operating log: every event the decoder produces is
// appended to a file beside the private tables before it is stored, and leaves the queue only once
// its records are committed. Events survive a store outage of any length the disk holds, a
// restart and a killed process, and are stored in the order the panel printed them.
//
// Files, in the private directory: "FRONTA.DAT" holds the events, one entry each
// ("<day> <length>:<text bytes>\n"); "FRONTA.STA" holds where the unstored events begin and, while
// a batch is being committed, which records it becomes, so that a restart after a kill can tell
// whether that commit happened. A lock on "FRONTA.DAT" keeps a second station off the same queue.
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

  private:
    struct Entry {
        SpooledEvent event;
        uint64_t end = 0;  // file offset after the entry; 0 for an entry not written yet
    };
    bool writeState(bool withInFlight, uint64_t inFlightEnd, std::string& error);
    bool readState(uint64_t& head, uint64_t& inFlightEnd, long& inFlightFirst, size_t& inFlightCount);
    // Loads entries from loadedEnd_ on into memory; false on a damaged entry (error set).
    bool load(size_t max, std::string& error);
    // Parses entries of [from, to); stops at a damaged or torn one. Returns the end of the last good.
    uint64_t parse(uint64_t from, uint64_t to, size_t max, std::vector<Entry>& out, std::string& error);
    bool writeUnwritten(std::string& error);

    std::string dataPath_, statePath_;
    int fd_ = -1;
    uint64_t head_ = 0;                   // offset of the first unstored entry
    uint64_t loadedEnd_ = 0;              // entries before this offset (from head_) are in queue_
    uint64_t fileEnd_ = 0;                // size of the data file
    std::deque<Entry> queue_;             // loaded entries, oldest first
    std::deque<SpooledEvent> unwritten_;  // not in the file yet; always after every file entry
    size_t pending_ = 0;
    // The batch being committed (or found in flight at open).
    size_t inFlightCount_ = 0;
    long inFlightFirst_ = 0;
    uint64_t inFlightEnd_ = 0;
    std::vector<SpooledEvent> inFlightEvents_;
    std::string openNote_;
};

}  // namespace vrx::app
