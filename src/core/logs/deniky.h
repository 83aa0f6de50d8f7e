#pragma once
// The in-memory logs over the full operating log (HISTOR): which records a log window shows and
// in which colours. The UPD log (ALARMLOG) lists every record, coloured by the filters of the full
// log, and fires their actions; the EPD log (QUIETLOG) lists the extract. A log holds record
// numbers and colours only; texts are read back from the table when needed.
//
// Both logs are built incrementally: each update pass starts at the record after the last one
// processed. A filter of n lines matches n consecutive records whose texts match its lines in
// order; the records of such a match enter the log together. When an attempt fails, the search
// starts again at its first record with the next filter, so every record enters a log at most once.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "logs/alarm_actions.h"
#include "logs/filtermgr.h"
#include "logs/maska.h"

namespace vrx {

class TABHISTOR;
namespace db {
class RowScan;
}

constexpr int kDefaultForeground = 0;         // black
constexpr int kDefaultBackground = 0xFFFFFF;  // white

// One entry of an in-memory log: colours are Windows colour values 0x00BBGGRR.
struct LOGRECORD {
    int32_t recordNumber = 0;
    int32_t foreground = kDefaultForeground;
    int32_t background = kDefaultBackground;
};

// An ordered list of entries, appended at the end and removed all at once. The entries lie in
// blocks of a fixed size, so an entry costs its twelve bytes and no allocation of its own, and the
// list never copies itself to grow.
class LOG {
  public:
    LOG() = default;
    LOG(const LOG&) = delete;
    LOG& operator=(const LOG&) = delete;

    // Appends an entry. When memory runs out: "out of memory" on standard error, exit status 1.
    void Add(int recordNumber, int foreground, int background);
    // False when index < 0 or index >= Count().
    bool Get(int index, int& recordNumber, int& foreground, int& background) const;
    int Count() const { return count_; }
    void Clear();

    // Bytes held by the entries (the blocks and the block table).
    size_t memoryBytes() const;

    // Moves the entries of `from` from index `first` on to the end of this log; `from` is empty
    // afterwards. Each block of `from` is let go as soon as it is copied.
    void takeTail(LOG& from, int first);

  private:
    static constexpr int kBlockShift = 13;
    static constexpr int kBlockEntries = 1 << kBlockShift;  // 8192 entries, 96 KiB a block

    // A block's pages are made present when it is taken, and an entry is written once, when it is
    // added (LOGRECORD is an aggregate of integers, which the raw memory holds).
    struct FreeBlock {
        void operator()(LOGRECORD* block) const { std::free(block); }
    };
    using Block = std::unique_ptr<LOGRECORD[], FreeBlock>;
    static Block newBlock();

    std::vector<Block> blocks_;
    int count_ = 0;
};

// Where a log reads the full operating log: a cursor on the records in the order of their numbers.
class HistorSource {
  public:
    virtual ~HistorSource() = default;
    virtual bool isOpen() const = 0;
    // The record with this number becomes current; false (cursor unchanged) when there is none.
    virtual bool locate(int recordNumber) = 0;
    // The following record becomes current; false (cursor unchanged) after the last one.
    virtual bool next() = 0;
    virtual int number() const = 0;
    virtual long date() const = 0;
    // Windows-1250, valid until the cursor moves.
    virtual std::string_view text() const = 0;
    // The text moves into `into`, whose buffer the source may keep for the next record; text() is
    // unspecified until the cursor moves. (A walk that keeps the records it reads takes them
    // without a copy.)
    virtual void takeText(std::string& into) { into.assign(text()); }
    // What names the current text for the filter manager's memory (see FILTERMANAGER::TextId);
    // none by default, and the text is compared instead.
    virtual FILTERMANAGER::TextId textId() const { return {}; }
    // The pass is over: a source that holds the table in a read state lets go of it, so that the
    // next pass sees what other stations wrote meanwhile.
    virtual void finish() {}
    // Why the last movement that returned false failed; empty when it found no record.
    virtual std::string errorText() const { return {}; }

    // For a rebuild on two threads: a new source on the same table, independent of this one, for
    // use on another thread; nullptr when there is none to be had (the rebuild stays on one thread).
    virtual std::unique_ptr<HistorSource> another() const { return nullptr; }
    // The number of the last record; 0 when there is none or it cannot be read.
    virtual int lastNumber() { return 0; }
    // The first record numbered `recordNumber` or more becomes current; false when there is none.
    virtual bool locateFrom(int recordNumber) {
        static_cast<void>(recordNumber);
        return false;
    }
};

// The log's own cursor on HISTOR of alias "VRXSPOL", opened shared and read-only (a log only reads).
// It walks forward through the three fields the logs need with one statement; a text is converted
// from the table's UTF-8 only when it holds other characters than ASCII, into a buffer that is
// reused, so a pass allocates nothing per record.
class TableHistorSource : public HistorSource {
  public:
    TableHistorSource();
    ~TableHistorSource() override;
    bool isOpen() const override;
    bool locate(int recordNumber) override;
    bool next() override;
    int number() const override { return number_; }
    long date() const override { return date_; }
    std::string_view text() const override { return text_; }
    void takeText(std::string& into) override { into.swap(text_); }
    void finish() override;
    std::string errorText() const override { return error_; }
    std::unique_ptr<HistorSource> another() const override;
    int lastNumber() override;
    bool locateFrom(int recordNumber) override;

  private:
    // Starts the walk at `from` and reads its first record; 1, 0 (none), −1 (failure).
    int startAt(long long from);
    int stepWalk();
    void load();

    std::unique_ptr<TABHISTOR> table_;
    std::unique_ptr<db::RowScan> walk_;
    bool walking_ = false;  // the walk stands on the current record
    int number_ = 0;
    long date_ = 0;
    std::string text_;
    std::string error_;
};

// One forward walk of the table shared by several logs that are rebuilt together: the records
// read lately are kept in a ring, from which every log's cursor reads, so each record is read from
// the table once. A log that goes back further than the ring holds (a multi-line match spanning
// many records) reads through the helper source instead. A walk takes cache lines of its own: in a
// rebuild on two threads each thread has one, written at every record.
class alignas(64) SharedHistorWalk {
  public:
    // `walk` reads forward; `helper` serves the records the ring no longer holds. Both stay owned
    // by the caller and must outlive the walk and its cursors.
    SharedHistorWalk(HistorSource& walk, HistorSource& helper);
    ~SharedHistorWalk();
    SharedHistorWalk(const SharedHistorWalk&) = delete;
    SharedHistorWalk& operator=(const SharedHistorWalk&) = delete;

    // A new cursor on the walk.
    std::unique_ptr<HistorSource> cursor();
    // The walk begins with the record on which its source already stands (instead of reading it
    // again at the first cursor's locate).
    void beginAtCurrent();
    // Ends the walk on the table (HistorSource::finish of both sources).
    void finish();

  private:
    class Cursor;
    struct Slot {
        int number = 0;
        long date = 0;
        std::string text;
    };
    static constexpr long kRing = 256;

    // Reads the record after the newest one into the ring; false at the end.
    bool advance();
    bool locate(Cursor& c, int number);
    bool next(Cursor& c);
    static void copy(const HistorSource& from, Slot& to);
    const Slot& slot(long seq) const { return ring_[static_cast<size_t>(seq % kRing)]; }
    // The sequence number of the record `number` in the ring, or −1.
    long find(int number) const;
    // The sequence number of the first record in the ring after `number`, or −1.
    long findAfter(int number) const;
    long oldest() const { return head_ < kRing ? 0 : head_ - kRing + 1; }

    HistorSource& walk_;
    HistorSource& helper_;
    const uint64_t id_;  // unique in the process: with a record's place in the walk, it names the text
    std::vector<Slot> ring_;
    std::vector<Cursor*> cursors_;
    long head_ = -1;  // sequence number of the newest record read; −1: none yet
    bool ended_ = false;
    std::string error_;
};

class COLOREDLOG : public LOG {
  public:
    enum Result { NoMatch = 0, Retry = 1, Pending = 2, Complete = 3 };

    // scope: the bit a filter's "Denik" must have to take part, kScopeEpd or kScopeUpd. The log
    // opens its own cursor on HISTOR; when the table cannot be opened the log has none
    // (tableOpen() is false) and its passes find nothing.
    COLOREDLOG(FILTERMANAGER& filters, int scope);
    COLOREDLOG(FILTERMANAGER& filters, int scope, std::unique_ptr<HistorSource> source);
    ~COLOREDLOG();

    bool tableOpen() const;
    // Why the last pass stopped before the end of the table; empty when it ran to the end.
    const std::string& passError() const { return passError_; }

    // Stores the options; the caller rebuilds the log (Reset, then a pass). The day window
    // [fromDay, toDay] (both included, compared with the record's "Datum") takes effect only
    // together with onlyMatching.
    void SetOptions(bool onlyMatching, bool useWindow, int fromDay, int toDay);
    bool onlyMatching() const { return onlyMatching_; }
    bool useWindow() const { return useWindow_; }
    int fromDay() const { return fromDay_; }
    int toDay() const { return toDay_; }

    // Empty, nothing processed; the next pass starts at record 1 with the first filter.
    void Reset();
    // The filters were reloaded: a multi-line match that is still pending is given up and its
    // records are evaluated anew by the next pass, with the filters as they are now.
    void RestartPending();
    bool pending() const { return inMultiLine_; }
    int LastProcessed() const { return lastProcessed_; }
    int scope() const { return scope_; }
    // The passes end after record `number` (0: at the end of the table, as they do by default).
    void StopAfter(int number) { stopAfter_ = number; }

    // Classifies the record on which the cursor stands (used by the update passes).
    Result Evaluate(int recordNumber);

  protected:
    // One update pass from the record after the last processed one to the end of the table. For
    // every complete match `onComplete()` runs with the cursor on the match's last record. True
    // when at least one match completed.
    template <typename OnComplete>
    bool updatePass(OnComplete&& onComplete);
    // The pass in pieces, so that two logs can go through one walk of the table together: begin
    // (false: nothing to do), one record at a time (false: the pass is at its end), end.
    bool beginPass();
    template <typename OnComplete>
    bool stepPass(bool& completed, OnComplete&& onComplete);
    void endPass();

    friend class LogRebuild;

    FILTERMANAGER& filters_;
    std::unique_ptr<HistorSource> source_;
    int filterIndex_ = 0;  // where the next filter search starts; after a match the matching filter

    // The stored mask of the filter of the current match (its actions are looked up by it).
    std::string matchedMask_;

  private:
    bool matchesLine(std::string_view text, std::string_view line);
    // Nothing pending and the next filter search at the first filter: what follows depends only on
    // the records from the current one on.
    bool settled() const { return !inMultiLine_ && filterIndex_ == 0; }
    // The state at the end of a pass, taken from a log that made the same pass's end.
    void takeEndState(const COLOREDLOG& other);
    // Whether a record of this day is part of the log at all (the day window of the extract).
    bool inWindow(long day) const;

    int lastProcessed_ = 0;
    int stopAfter_ = 0;
    bool onlyMatching_ = false;
    int fromDay_ = 0;
    int toDay_ = 0;
    bool useWindow_ = false;
    bool inMultiLine_ = false;
    std::string pendingMask_;
    int maskType_ = 0;
    int lineCount_ = 0;
    int linesRemaining_ = 0;
    int foreground_ = kDefaultForeground;
    int background_ = kDefaultBackground;
    int firstRecordNumber_ = 0;
    int matchedFirst_ = 0;  // the first record of the match of matchedMask_
    int scope_;
    std::string passError_;
    // The compiled form of the regular expression line last tried in a multi-line match.
    bool lineRegexValid_ = false;
    std::string lineRegexText_;
    logs::Regex lineRegex_;
};

// How a rebuild divides its walk. Automatic: two threads where the machine has more than one core
// and the table is large enough for it to pay (and the logs' sources can make more sources), else
// one. With two threads the table is walked in two halves at once, the second from record `splitAt`
// (0: about halfway) on, with cursors of its own and a copy of the filters.
struct RebuildPlan {
    enum Threads { Automatic, One, Two };
    Threads threads = Automatic;
    int splitAt = 0;
};

// Both logs anew from the table (Reset, then a pass without actions each) through one walk of the
// table; the logs come out exactly as two separate rebuilds make them, on one thread or on two.
// Returns when the whole walk is done; meanwhile the logs, their sources and their filter managers
// may be in use on another thread.
void rebuildTogether(COLOREDLOG& a, COLOREDLOG& b, RebuildPlan plan = {});

// The UPD log: fires the actions of every complete match when asked to.
class ALARMLOG : public COLOREDLOG {
  public:
    ALARMLOG(FILTERMANAGER& filters, int scope = kScopeUpd);
    ALARMLOG(FILTERMANAGER& filters, int scope, std::unique_ptr<HistorSource> source);

    // Where the actions go; none set: matches colour the log and nothing else happens.
    void setActions(logs::AlarmActions* actions) { actions_ = actions; }

    // One update pass; with withActions every complete match fires its filter's actions, in table
    // order, with the record that completed the match as the event. True when a match completed.
    bool Update(bool withActions);

    // The actions of the last complete match that fired them.
    bool bringToFront() const { return bringToFront_; }
    bool repeatSound() const { return repeatSound_; }
    const std::string& picture() const { return picture_; }
    const std::string& sound() const { return sound_; }
    const std::string& program() const { return program_; }
    const std::string& parameters() const { return parameters_; }

  private:
    void fireActions();

    logs::AlarmActions* actions_ = nullptr;
    bool bringToFront_ = false;
    bool repeatSound_ = false;
    std::string picture_, sound_, program_, parameters_;
};

// The EPD log: the same passes without actions.
class QUIETLOG : public COLOREDLOG {
  public:
    QUIETLOG(FILTERMANAGER& filters, int scope = kScopeEpd);
    QUIETLOG(FILTERMANAGER& filters, int scope, std::unique_ptr<HistorSource> source);

    bool Update();
};

}  // namespace vrx
