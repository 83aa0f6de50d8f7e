#include "logs/deniky.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <stop_token>
#include <system_error>
#include <thread>
#include <utility>

#include "db/tables.h"
#include "logs/maska.h"
#include "text/charset.h"

namespace vrx {

// ---- LOG ----

LOG::Block LOG::newBlock() {
    constexpr size_t kBytes = kBlockEntries * sizeof(LOGRECORD);
    Block block(static_cast<LOGRECORD*>(std::malloc(kBytes)));
    if (!block) throw std::bad_alloc();
#ifdef MADV_POPULATE_WRITE
    // The block's whole pages are made present in one call instead of a page fault each as the
    // entries come (a large log fills hundreds of blocks, and a fault is dear, most of all in a
    // virtual machine). Only a hint: where the kernel does not know it, the pages come by faults.
    const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<uintptr_t>(block.get());
    const uintptr_t first = (begin + page - 1) / page * page, end = (begin + kBytes) / page * page;
    if (end > first) static_cast<void>(::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE));
#endif
    return block;
}

void LOG::Add(int recordNumber, int foreground, int background) {
    try {
        const size_t block = static_cast<size_t>(count_ >> kBlockShift);
        if (block == blocks_.size()) blocks_.push_back(newBlock());
        blocks_[block][count_ & (kBlockEntries - 1)] = LOGRECORD{recordNumber, foreground, background};
        ++count_;
    } catch (const std::bad_alloc&) {
        std::fputs("out of memory\n", stderr);
        std::exit(1);
    }
}

bool LOG::Get(int index, int& recordNumber, int& foreground, int& background) const {
    if (index < 0 || index >= count_) return false;
    const LOGRECORD& r = blocks_[static_cast<size_t>(index >> kBlockShift)][index & (kBlockEntries - 1)];
    recordNumber = r.recordNumber;
    foreground = r.foreground;
    background = r.background;
    return true;
}

void LOG::Clear() {
    blocks_.clear();
    blocks_.shrink_to_fit();
    count_ = 0;
}

void LOG::takeTail(LOG& from, int first) {
    for (int i = std::max(first, 0); i < from.count_; ++i) {
        const auto block = static_cast<size_t>(i >> kBlockShift);
        const LOGRECORD& r = from.blocks_[block][i & (kBlockEntries - 1)];
        Add(r.recordNumber, r.foreground, r.background);
        if ((i & (kBlockEntries - 1)) == kBlockEntries - 1) from.blocks_[block].reset();
    }
    from.Clear();
}

size_t LOG::memoryBytes() const {
    return blocks_.size() * kBlockEntries * sizeof(LOGRECORD) + blocks_.capacity() * sizeof(blocks_[0]);
}

// ---- the cursor on HISTOR ----

TableHistorSource::TableHistorSource() : table_(std::make_unique<TABHISTOR>()) {
    if (!table_->open(0, 0, 0)) {
        error_ = table_->errorText();
        table_.reset();
        return;
    }
    walk_ = table_->scan({"Cislo", "Datum", "Retezec"});
    if (!walk_) {
        error_ = table_->errorText();
        table_.reset();
    }
}

TableHistorSource::~TableHistorSource() {
    // The walk belongs to the table's connection: it goes first.
    walk_.reset();
}

bool TableHistorSource::isOpen() const {
    return walk_ != nullptr;
}

int TableHistorSource::startAt(long long from) {
    walking_ = false;
    if (!walk_->start(from)) {
        error_ = table_->filePath() + ": " + walk_->error().text();
        return -1;
    }
    return stepWalk();
}

int TableHistorSource::stepWalk() {
    const int found = walk_->step();
    if (found < 0) error_ = table_->filePath() + ": " + walk_->error().text();
    walking_ = found > 0;
    return found;
}

namespace {

// Whether every byte is ASCII other than zero, looked at eight bytes at a time.
bool plainAscii(std::string_view s) {
    constexpr uint64_t kLow = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
    const char* p = s.data();
    const size_t n = s.size();
    uint64_t bad = 0;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        // A byte of 0x80 or more, or a zero byte (the borrow of w − 1 reaches its high bit).
        bad |= (w | ((w - kLow) & ~w)) & kHigh;
    }
    for (; i < n; ++i) {
        const auto c = static_cast<unsigned char>(p[i]);
        if (c == 0 || c >= 0x80) return false;
    }
    return bad == 0;
}

}  // namespace

void TableHistorSource::load() {
    number_ = static_cast<int>(walk_->integer(0));
    date_ = static_cast<long>(walk_->integer(1));
    const std::string_view stored = walk_->text(2);
    constexpr size_t kWidth = sizeof(TABHISTOR::Record::Retezec) - 1;
    // Plain ASCII is the same in both encodings: copied as it is.
    if (plainAscii(stored)) {
        text_.assign(stored.substr(0, kWidth));
        return;
    }
    text::utf8ToCp1250(stored, text_);
    // As the record buffer holds the text: up to a zero byte, at most the field's width.
    const size_t zero = text_.find('\0');
    if (zero != std::string::npos) text_.resize(zero);
    if (text_.size() > kWidth) text_.resize(kWidth);
}

bool TableHistorSource::locate(int recordNumber) {
    if (!walk_) return false;
    error_.clear();
    if (recordNumber == 0) return false;
    if (startAt(recordNumber) > 0 && walk_->integer(0) == recordNumber) {
        load();
        return true;
    }
    // No such record: the cursor stays where it was; the next step goes on after it.
    if (walking_) walk_->stop();
    walking_ = false;
    return false;
}

bool TableHistorSource::next() {
    if (!walk_) return false;
    error_.clear();
    // A walk that ended (or was stopped) starts anew after the current record, so records written
    // since are met.
    const int found = walking_ ? stepWalk() : startAt(static_cast<long long>(number_) + 1);
    if (found <= 0) return false;
    load();
    return true;
}

void TableHistorSource::finish() {
    if (walk_ && walking_) walk_->stop();
    walking_ = false;
}

std::unique_ptr<HistorSource> TableHistorSource::another() const {
    if (!walk_) return nullptr;
    auto other = std::make_unique<TableHistorSource>();
    // One that cannot be opened leaves the rebuild on one thread, which reads the same records.
    if (!other->isOpen()) return nullptr;
    return other;
}

int TableHistorSource::lastNumber() {
    if (!table_) return 0;
    error_.clear();
    if (!table_->last()) {
        error_ = table_->errorText();
        return 0;
    }
    return table_->rec.Cislo;
}

bool TableHistorSource::locateFrom(int recordNumber) {
    if (!walk_) return false;
    error_.clear();
    if (startAt(recordNumber) <= 0) return false;
    load();
    return true;
}

// ---- one walk for several logs ----

namespace {
// What one thread writes at every record is kept off the cache lines of what the other one writes:
// when two threads write to one line, each write takes the line from the other core, and the
// rebuild costs a quarter more processor time (it depended on where the stack happened to lie).
constexpr size_t kCacheLine = 64;
}  // namespace

class alignas(kCacheLine) SharedHistorWalk::Cursor : public HistorSource {
  public:
    explicit Cursor(SharedHistorWalk& walk) : walk_(walk) { walk_.cursors_.push_back(this); }
    ~Cursor() override { std::erase(walk_.cursors_, this); }
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    bool isOpen() const override { return walk_.walk_.isOpen(); }
    bool locate(int recordNumber) override { return walk_.locate(*this, recordNumber); }
    bool next() override { return walk_.next(*this); }
    int number() const override { return current().number; }
    long date() const override { return current().date; }
    std::string_view text() const override { return current().text; }
    std::string errorText() const override { return walk_.error_; }
    // A record in the ring keeps its place for the whole walk; one held aside has no identity.
    FILTERMANAGER::TextId textId() const override {
        return seq_ >= 0 ? FILTERMANAGER::TextId{walk_.id_, seq_} : FILTERMANAGER::TextId{};
    }

    const Slot& current() const { return seq_ >= 0 ? walk_.slot(seq_) : own_; }

    long seq_ = -1;  // the record in the ring; −1: the record is in own_ (or there is none)
    Slot own_;

  private:
    SharedHistorWalk& walk_;
};

namespace {
std::atomic<uint64_t> walksMade{0};
}  // namespace

SharedHistorWalk::SharedHistorWalk(HistorSource& walk, HistorSource& helper)
    : walk_(walk), helper_(helper), id_(++walksMade), ring_(static_cast<size_t>(kRing)) {}

SharedHistorWalk::~SharedHistorWalk() = default;

std::unique_ptr<HistorSource> SharedHistorWalk::cursor() {
    return std::make_unique<Cursor>(*this);
}

void SharedHistorWalk::beginAtCurrent() {
    if (head_ >= 0) return;
    head_ = 0;
    copy(walk_, ring_[0]);
}

void SharedHistorWalk::finish() {
    walk_.finish();
    helper_.finish();
}

void SharedHistorWalk::copy(const HistorSource& from, Slot& to) {
    to.number = from.number();
    to.date = from.date();
    to.text.assign(from.text());
}

long SharedHistorWalk::find(int number) const {
    const long at = findAfter(number - 1);
    return at >= 0 && slot(at).number == number ? at : -1;
}

long SharedHistorWalk::findAfter(int number) const {
    if (head_ < 0) return -1;
    // The ring holds the records in the order of their numbers.
    long lo = oldest(), hi = head_ + 1;
    while (lo < hi) {
        const long mid = lo + (hi - lo) / 2;
        if (slot(mid).number > number)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo <= head_ ? lo : -1;
}

bool SharedHistorWalk::advance() {
    if (ended_ || head_ < 0) return false;
    if (!walk_.next()) {
        // The end of the walk is the end for every cursor, even when records come meanwhile.
        error_ = walk_.errorText();
        ended_ = true;
        return false;
    }
    // A cursor still on the record whose place the new one takes keeps a copy of it.
    const long leaving = head_ + 1 - kRing;
    for (Cursor* c : cursors_) {
        if (leaving >= 0 && c->seq_ == leaving) {
            c->own_ = slot(leaving);
            c->seq_ = -1;
        }
    }
    ++head_;
    Slot& s = ring_[static_cast<size_t>(head_ % kRing)];
    s.number = walk_.number();
    s.date = walk_.date();
    walk_.takeText(s.text);
    return true;
}

bool SharedHistorWalk::locate(Cursor& c, int number) {
    error_.clear();
    const long at = find(number);
    if (at >= 0) {
        c.seq_ = at;
        return true;
    }
    if (head_ < 0) {
        if (!walk_.locate(number)) {
            error_ = walk_.errorText();
            return false;
        }
        head_ = 0;
        copy(walk_, ring_[0]);
        c.seq_ = 0;
        return true;
    }
    // Further back than the ring holds.
    if (!helper_.locate(number)) {
        error_ = helper_.errorText();
        return false;
    }
    copy(helper_, c.own_);
    c.seq_ = -1;
    return true;
}

bool SharedHistorWalk::next(Cursor& c) {
    error_.clear();
    if (c.seq_ >= 0) {
        if (c.seq_ < head_) {
            ++c.seq_;
            return true;
        }
        if (!advance()) return false;
        c.seq_ = head_;
        return true;
    }
    if (head_ < 0) return false;
    const int number = c.own_.number;
    if (number >= slot(oldest()).number) {
        // The ring holds every record from its oldest one on: the following one is there, or
        // it is the next record of the walk.
        const long at = findAfter(number);
        if (at >= 0) {
            c.seq_ = at;
            return true;
        }
        if (number == slot(head_).number) {
            if (!advance()) return false;
            c.seq_ = head_;
            return true;
        }
    }
    if (helper_.number() != number && !helper_.locate(number)) {
        error_ = helper_.errorText();
        return false;
    }
    if (!helper_.next()) {
        error_ = helper_.errorText();
        return false;
    }
    const long at = find(helper_.number());
    if (at >= 0) {
        c.seq_ = at;
    } else {
        copy(helper_, c.own_);
    }
    return true;
}

// ---- COLOREDLOG ----

COLOREDLOG::COLOREDLOG(FILTERMANAGER& filters, int scope)
    : COLOREDLOG(filters, scope, std::make_unique<TableHistorSource>()) {}

COLOREDLOG::COLOREDLOG(FILTERMANAGER& filters, int scope, std::unique_ptr<HistorSource> source)
    : filters_(filters), source_(std::move(source)), scope_(scope) {}

COLOREDLOG::~COLOREDLOG() = default;

bool COLOREDLOG::tableOpen() const {
    return source_ && source_->isOpen();
}

void COLOREDLOG::SetOptions(bool onlyMatching, bool useWindow, int fromDay, int toDay) {
    onlyMatching_ = onlyMatching;
    useWindow_ = useWindow;
    fromDay_ = fromDay;
    toDay_ = toDay;
}

void COLOREDLOG::Reset() {
    lastProcessed_ = 0;
    inMultiLine_ = false;
    // A match that was pending belongs to the old log: the first record starts at the first filter.
    filterIndex_ = 0;
    matchedMask_.clear();
    matchedFirst_ = 0;
    Clear();
}

void COLOREDLOG::takeEndState(const COLOREDLOG& other) {
    lastProcessed_ = other.lastProcessed_;
    filterIndex_ = other.filterIndex_;
    inMultiLine_ = other.inMultiLine_;
    pendingMask_ = other.pendingMask_;
    maskType_ = other.maskType_;
    lineCount_ = other.lineCount_;
    linesRemaining_ = other.linesRemaining_;
    foreground_ = other.foreground_;
    background_ = other.background_;
    firstRecordNumber_ = other.firstRecordNumber_;
    passError_ = other.passError_;
}

void COLOREDLOG::RestartPending() {
    if (!inMultiLine_) return;
    // The pending records have not entered the log yet: the next pass evaluates them anew, from
    // the first filter, with the filters as they are now.
    inMultiLine_ = false;
    filterIndex_ = 0;
    lastProcessed_ = firstRecordNumber_ - 1;
}

bool COLOREDLOG::inWindow(long day) const {
    return !(useWindow_ && onlyMatching_) || (day >= fromDay_ && day <= toDay_);
}

bool COLOREDLOG::matchesLine(std::string_view text, std::string_view line) {
    if (maskType_ == kMaskPlain) return logs::plainContains(text, line);
    // The same line is usually tried again and again: keep its compiled form.
    if (!lineRegexValid_ || line != lineRegexText_) {
        lineRegexText_ = std::string(line);
        lineRegex_ = logs::Regex(line);
        lineRegexValid_ = true;
    }
    return lineRegex_.search(text);
}

COLOREDLOG::Result COLOREDLOG::Evaluate(int recordNumber) {
    if (!inMultiLine_) {
        firstRecordNumber_ = recordNumber;
        FILTERMANAGER::Found found;
        bool matched = filters_.Find(source_->text(), scope_, filterIndex_, found, source_->textId());
        foreground_ = found.foreground;
        background_ = found.background;
        lineCount_ = found.lines;
        filterIndex_ = found.index;
        maskType_ = found.type;
        if (!matched) {
            if (!onlyMatching_) Add(recordNumber, kDefaultForeground, kDefaultBackground);
            return NoMatch;
        }
        matchedMask_ = filters_.filter(found.index).storedMask();
        matchedFirst_ = recordNumber;
        if (lineCount_ <= 1) {
            Add(recordNumber, foreground_, background_);
            return Complete;
        }
        linesRemaining_ = lineCount_ - 1;
        size_t sep = found.mask.find(kMaskLineSeparator);
        pendingMask_ = sep == std::string_view::npos ? std::string() : std::string(found.mask.substr(sep + 2));
        inMultiLine_ = true;
        return Pending;
    }

    linesRemaining_ -= 1;
    const size_t sep = pendingMask_.find(kMaskLineSeparator);
    std::string_view line = pendingMask_;
    if (linesRemaining_ > 0) line = line.substr(0, sep);
    if (!matchesLine(source_->text(), line)) {
        // The attempt failed: back to its first record, which is tried with the next filter.
        source_->locate(firstRecordNumber_);
        inMultiLine_ = false;
        return Retry;
    }
    if (linesRemaining_ > 0) {
        pendingMask_ = sep == std::string::npos ? std::string() : pendingMask_.substr(sep + 2);
        return Pending;
    }
    // Complete: the records of the match enter the log together; the cursor ends on the last one.
    // Records outside the day window were never part of the match and stay out.
    inMultiLine_ = false;
    if (!source_->locate(firstRecordNumber_)) return Complete;
    for (int added = 0;;) {
        if (inWindow(source_->date())) {
            Add(source_->number(), foreground_, background_);
            if (++added == lineCount_) break;
        }
        if (!source_->next()) break;
    }
    return Complete;
}

bool COLOREDLOG::beginPass() {
    passError_.clear();
    if (!source_ || !source_->isOpen()) return false;
    if (source_->locate(lastProcessed_ + 1)) return true;
    passError_ = source_->errorText();
    return false;
}

template <typename OnComplete>
bool COLOREDLOG::stepPass(bool& completed, OnComplete&& onComplete) {
    if (inWindow(source_->date())) {
        switch (Evaluate(source_->number())) {
            case NoMatch:
                filterIndex_ = 0;
                break;
            case Retry:
                filterIndex_ += 1;
                return true;  // the cursor is back on the attempt's first record
            case Pending:
                break;
            case Complete:
                onComplete();
                filterIndex_ = 0;
                completed = true;
                break;
        }
    }
    if (stopAfter_ > 0 && source_->number() >= stopAfter_) return false;
    if (source_->next()) return true;
    passError_ = source_->errorText();
    return false;
}

void COLOREDLOG::endPass() {
    lastProcessed_ = source_->number();
    source_->finish();
}

template <typename OnComplete>
bool COLOREDLOG::updatePass(OnComplete&& onComplete) {
    if (!beginPass()) return false;
    bool completed = false;
    while (stepPass(completed, onComplete)) {
    }
    endPass();
    return completed;
}

// ---- the rebuild of two logs together ----
//
// On two threads the table is walked in two halves at once: the logs themselves walk the first
// half on a new thread, while the calling thread walks the second half from record `from` on as if
// the logs were empty there, with its own cursors, its own copy of the filters and copies of the
// logs. Whether a log is settled at a record (nothing pending, the filter search at the first
// filter) is all that the records before it leave behind; so where a log, going on past `from`,
// comes to a record at which its copy was settled too, everything from there on is the copy's: its
// entries from that record on join the log, and its state at the end becomes the log's. A log for
// which no such record turns up (a match pending into records the second half never read, a read
// failure, another numbering) walks on alone to the end, so the logs always come out as one walk
// makes them.

namespace {

// A log's copy in the second half: the records at which it arrived settled, as runs of records
// that followed each other in its walk, up to the furthest record it arrived at.
class SettledArrivals {
  public:
    void note(int number, bool settled) {
        if (full_) return;
        if (!settled) {
            extending_ = false;
        } else if (extending_) {
            runs_.back().second = number;
        } else if (runs_.size() < kMaxRuns) {
            runs_.emplace_back(number, number);
            extending_ = true;
        } else {
            // What is known so far stays good; later records are the log's own walk's.
            full_ = true;
            return;
        }
        reached_ = std::max(reached_, number);
    }
    bool contains(int number) const {
        auto it = std::upper_bound(runs_.begin(), runs_.end(), number,
                                   [](int n, const std::pair<int, int>& run) { return n < run.first; });
        return it != runs_.begin() && std::prev(it)->second >= number;
    }
    int reached() const { return reached_; }

  private:
    static constexpr size_t kMaxRuns = size_t{1} << 16;
    std::vector<std::pair<int, int>> runs_;
    bool extending_ = false;
    bool full_ = false;
    int reached_ = 0;
};

// Below this many records a second thread does not pay for its start and the second cursors.
constexpr int kTwoThreadsFrom = 20000;

// The second half: the logs' copies, their walk and its sources (destroyed in this order).
struct alignas(kCacheLine) SecondHalf {
    int from = 0;  // the first record of the half, as this half read it
    long date = 0;
    std::string text;
    std::unique_ptr<HistorSource> walkSource, helperSource;
    std::unique_ptr<SharedHistorWalk> walk;
    std::unique_ptr<FILTERMANAGER> filtersA, filtersB;
    std::unique_ptr<COLOREDLOG> logs[2];
    SettledArrivals arrivals[2];
    bool begun[2] = {false, false};
    bool failed = false;  // the half could not be walked to its end
};

}  // namespace

// Made on the heap and aligned to its own cache lines: the thread of the first half writes to it
// at every record.
class alignas(kCacheLine) LogRebuild {
  public:
    LogRebuild(COLOREDLOG& a, COLOREDLOG& b, RebuildPlan plan) : logs_{&a, &b}, plan_(plan) {}
    void run();

  private:
    enum class Lane { Walking, Parked, Alone, Merged, Ended };

    std::unique_ptr<SecondHalf> prepareSecondHalf(const HistorSource& source, int firstNumber);
    static void walkSecondHalf(SecondHalf& h, const std::stop_token& stop);
    // The logs' own walk: up to the second half and a little past it (until every log is parked
    // or at its end), or, once the second half is done, to the end.
    void walkFirstHalf();
    void merge(int i);

    COLOREDLOG* logs_[2];
    RebuildPlan plan_;
    Lane lane_[2] = {Lane::Ended, Lane::Ended};
    std::unique_ptr<SecondHalf> half_;
    bool joined_ = true;  // the second half is done (or there is none)
    // Whether both halves read record `from` alike (−1 not yet known): a table renumbered between
    // the starts of the two walks is not joined.
    int same_ = -1;
    bool completed_ = false;
};

std::unique_ptr<SecondHalf> LogRebuild::prepareSecondHalf(const HistorSource& source, int firstNumber) {
    if (plan_.threads == RebuildPlan::One) return nullptr;
    if (plan_.threads == RebuildPlan::Automatic && std::thread::hardware_concurrency() < 2) return nullptr;
    auto h = std::make_unique<SecondHalf>();
    h->walkSource = source.another();
    if (!h->walkSource) return nullptr;
    int from = plan_.splitAt;
    if (from <= 0) {
        const int last = h->walkSource->lastNumber();
        if (plan_.threads == RebuildPlan::Automatic && last - firstNumber < kTwoThreadsFrom) return nullptr;
        from = firstNumber + (last - firstNumber) / 2 + 1;
    }
    // A second half that would hold the first record is no half.
    if (from <= firstNumber || !h->walkSource->locateFrom(from)) return nullptr;
    h->from = h->walkSource->number();
    h->date = h->walkSource->date();
    h->text.assign(h->walkSource->text());
    h->helperSource = source.another();
    if (!h->helperSource) return nullptr;
    h->walk = std::make_unique<SharedHistorWalk>(*h->walkSource, *h->helperSource);
    h->walk->beginAtCurrent();
    // Each manager once: the logs of one thread share what it learnt of the last record.
    h->filtersA = logs_[0]->filters_.matchingCopy();
    if (&logs_[1]->filters_ != &logs_[0]->filters_) h->filtersB = logs_[1]->filters_.matchingCopy();
    for (int i = 0; i < 2; ++i) {
        const COLOREDLOG& l = *logs_[i];
        FILTERMANAGER& filters = i == 1 && h->filtersB ? *h->filtersB : *h->filtersA;
        h->logs[i] = std::make_unique<COLOREDLOG>(filters, l.scope(), h->walk->cursor());
        h->logs[i]->SetOptions(l.onlyMatching(), l.useWindow(), l.fromDay(), l.toDay());
    }
    return h;
}

void LogRebuild::walkSecondHalf(SecondHalf& h, const std::stop_token& stop) {
    try {
        bool active[2];
        for (int i = 0; i < 2; ++i) {
            COLOREDLOG& l = *h.logs[i];
            l.lastProcessed_ = h.from - 1;
            active[i] = h.begun[i] = l.beginPass();
            if (active[i]) h.arrivals[i].note(l.source_->number(), l.settled());
        }
        bool completed = false;
        unsigned steps = 0;
        while (active[0] || active[1]) {
            if ((++steps & 1023) == 0 && stop.stop_requested()) break;
            const int i = active[0] && (!active[1] || h.logs[0]->source_->number() <= h.logs[1]->source_->number()) ? 0
                                                                                                                    : 1;
            COLOREDLOG& l = *h.logs[i];
            active[i] = l.stepPass(completed, [] {});
            if (active[i]) h.arrivals[i].note(l.source_->number(), l.settled());
        }
        for (int i = 0; i < 2; ++i) {
            if (h.begun[i]) h.logs[i]->endPass();
        }
        h.walk->finish();
    } catch (const std::exception&) {
        // (Memory, as a rule.) Nothing of this half is used: the first walk goes on alone and meets
        // the same trouble itself if it is still there.
        h.failed = true;
    }
}

void LogRebuild::merge(int i) {
    COLOREDLOG& l = *logs_[i];
    COLOREDLOG& other = *half_->logs[i];
    const int at = l.source_->number();
    // The entries follow the records' order; those before `at` are the first walk's.
    int first = 0;
    int number = 0, foreground = 0, background = 0;
    while (other.Get(first, number, foreground, background) && number < at) ++first;
    l.takeTail(other, first);
    l.takeEndState(other);
    if (other.matchedFirst_ >= at) {
        l.matchedMask_ = other.matchedMask_;
        l.matchedFirst_ = other.matchedFirst_;
    }
}

void LogRebuild::walkFirstHalf() {
    for (;;) {
        // The log whose record comes first goes on, so both stay near the newest record read.
        int pick = -1;
        for (int i = 0; i < 2; ++i) {
            const bool runs = lane_[i] == Lane::Walking || lane_[i] == Lane::Alone ||
                              (joined_ && lane_[i] == Lane::Parked);
            if (runs && (pick < 0 || logs_[i]->source_->number() < logs_[pick]->source_->number())) pick = i;
        }
        if (pick < 0) return;
        COLOREDLOG& l = *logs_[pick];
        if (lane_[pick] == Lane::Parked) {
            const SettledArrivals& known = half_->arrivals[pick];
            const int at = l.source_->number();
            const bool usable = !half_->failed && same_ == 1 && half_->begun[pick];
            if (usable && known.contains(at)) {
                merge(pick);
                lane_[pick] = Lane::Merged;
                continue;
            }
            lane_[pick] = usable && at <= known.reached() ? Lane::Walking : Lane::Alone;
        }
        if (!l.stepPass(completed_, [] {})) {
            lane_[pick] = Lane::Ended;
            continue;
        }
        if (!half_ || lane_[pick] != Lane::Walking) continue;
        const int at = l.source_->number();
        if (same_ < 0 && at == half_->from)
            same_ = l.source_->date() == half_->date && l.source_->text() == half_->text ? 1 : 0;
        if (at >= half_->from && l.settled()) lane_[pick] = Lane::Parked;
    }
}

void LogRebuild::run() {
    COLOREDLOG& a = *logs_[0];
    COLOREDLOG& b = *logs_[1];
    a.Reset();
    b.Reset();
    if (!a.tableOpen() || !b.tableOpen()) {
        a.updatePass([] {});
        b.updatePass([] {});
        return;
    }
    // The first log's cursor walks the table; the second one's serves what the ring lost.
    // (On the heap, as this object is: the other thread writes to both at every record, and on
    // the calling thread's stack they would share cache lines with what this thread writes.)
    auto walkOwner = std::make_unique<SharedHistorWalk>(*a.source_, *b.source_);
    SharedHistorWalk& walk = *walkOwner;
    std::unique_ptr<HistorSource> ownA = std::exchange(a.source_, walk.cursor());
    std::unique_ptr<HistorSource> ownB = std::exchange(b.source_, walk.cursor());
    bool begun[2];
    for (int i = 0; i < 2; ++i) {
        begun[i] = logs_[i]->beginPass();
        lane_[i] = begun[i] ? Lane::Walking : Lane::Ended;
    }
    if (begun[0] || begun[1]) half_ = prepareSecondHalf(*ownA, logs_[begun[0] ? 0 : 1]->source_->number());
    if (half_) {
        // The logs walk the first half on a thread of their own, this thread the second half with
        // the copies. So the entries copied in at the joint take the place of the copies' blocks,
        // which this thread lets go as it copies (memory a thread frees goes back to its own pool).
        std::stop_source stop;
        std::exception_ptr failure;
        try {
            joined_ = false;
            std::jthread first([this, &stop, &failure] {
                try {
                    walkFirstHalf();
                    // Every log at its end before the second half: nothing of it is wanted.
                    if (lane_[0] != Lane::Parked && lane_[1] != Lane::Parked) stop.request_stop();
                } catch (...) {
                    failure = std::current_exception();
                    stop.request_stop();
                }
            });
            walkSecondHalf(*half_, stop.get_token());
        } catch (const std::system_error&) {
            // No thread to be had: this thread walks it all, the second half is not used.
            half_->failed = true;
        }
        joined_ = true;
        if (failure) {
            a.source_ = std::move(ownA);
            b.source_ = std::move(ownB);
            std::rethrow_exception(failure);
        }
    }
    walkFirstHalf();
    for (int i = 0; i < 2; ++i) {
        if (begun[i] && lane_[i] != Lane::Merged) logs_[i]->endPass();
    }
    walk.finish();
    half_.reset();
    a.source_ = std::move(ownA);
    b.source_ = std::move(ownB);
}

void rebuildTogether(COLOREDLOG& a, COLOREDLOG& b, RebuildPlan plan) {
    // Not on the stack: see LogRebuild.
    std::make_unique<LogRebuild>(a, b, plan)->run();
}

// ---- ALARMLOG ----

ALARMLOG::ALARMLOG(FILTERMANAGER& filters, int scope) : COLOREDLOG(filters, scope) {}

ALARMLOG::ALARMLOG(FILTERMANAGER& filters, int scope, std::unique_ptr<HistorSource> source)
    : COLOREDLOG(filters, scope, std::move(source)) {}

bool ALARMLOG::Update(bool withActions) {
    if (!withActions) return updatePass([] {});
    return updatePass([this] { fireActions(); });
}

void ALARMLOG::fireActions() {
    // The actions of the filter that matched, found by its mask: a reload since the match began
    // may have given its index to another filter.
    FILTERMANAGER::ActionSet a;
    if (!filters_.Actions(std::string_view(matchedMask_), a)) a = FILTERMANAGER::ActionSet{};
    // A record without the UPD bit, or one that no longer exists, has no actions: nothing of an
    // earlier match is repeated.
    bringToFront_ = a.alarm;
    repeatSound_ = a.repeat;
    picture_ = a.picture;
    sound_ = a.sound;
    program_ = a.program;
    parameters_ = a.parameters;
    if (!actions_) return;
    // The event is the record that completed the match, on which the cursor stands.
    const long number = source_->number();
    const std::string text(source_->text());
    if (bringToFront_ || !sound_.empty() || !picture_.empty() || !program_.empty())
        actions_->beginAlarm(number, text, matchedMask_);
    if (bringToFront_) actions_->bringToFront();
    if (!sound_.empty()) actions_->playSound(sound_, repeatSound_);
    if (!picture_.empty()) actions_->showPicture(picture_, number, text);
    if (!program_.empty()) actions_->startProgram(program_, parameters_, text);
}

// ---- QUIETLOG ----

QUIETLOG::QUIETLOG(FILTERMANAGER& filters, int scope) : COLOREDLOG(filters, scope) {}

QUIETLOG::QUIETLOG(FILTERMANAGER& filters, int scope, std::unique_ptr<HistorSource> source)
    : COLOREDLOG(filters, scope, std::move(source)) {}

bool QUIETLOG::Update() {
    return updatePass([] {});
}

}  // namespace vrx
