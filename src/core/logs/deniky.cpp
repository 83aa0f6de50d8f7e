#include "logs/deniky.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "db/tables.h"
#include "logs/maska.h"
#include "text/charset.h"

namespace vrx {

// ---- LOG ----

void LOG::Add(int recordNumber, int foreground, int background) {
    try {
        const size_t block = static_cast<size_t>(count_ >> kBlockShift);
        if (block == blocks_.size()) {
            blocks_.push_back(std::unique_ptr<LOGRECORD[]>(new LOGRECORD[kBlockEntries]));
        }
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

void TableHistorSource::load() {
    number_ = static_cast<int>(walk_->integer(0));
    date_ = static_cast<long>(walk_->integer(1));
    const std::string_view stored = walk_->text(2);
    bool ascii = true;
    for (const char c : stored) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    // Plain ASCII is the same in both encodings: copied as it is.
    if (ascii)
        text_.assign(stored);
    else
        text::utf8ToCp1250(stored, text_);
    // As the record buffer holds the text: up to a zero byte, at most the field's width.
    const size_t zero = text_.find('\0');
    if (zero != std::string::npos) text_.resize(zero);
    constexpr size_t kWidth = sizeof(TABHISTOR::Record::Retezec) - 1;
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

// ---- one walk for several logs ----

class SharedHistorWalk::Cursor : public HistorSource {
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

    const Slot& current() const { return seq_ >= 0 ? walk_.slot(seq_) : own_; }

    long seq_ = -1;  // the record in the ring; −1: the record is in own_ (or there is none)
    Slot own_;

  private:
    SharedHistorWalk& walk_;
};

SharedHistorWalk::SharedHistorWalk(HistorSource& walk, HistorSource& helper)
    : walk_(walk), helper_(helper), ring_(static_cast<size_t>(kRing)) {}

SharedHistorWalk::~SharedHistorWalk() = default;

std::unique_ptr<HistorSource> SharedHistorWalk::cursor() {
    return std::make_unique<Cursor>(*this);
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
    copy(walk_, ring_[static_cast<size_t>(head_ % kRing)]);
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
    Clear();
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
        bool matched = filters_.Find(source_->text(), scope_, filterIndex_, found);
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

void rebuildTogether(COLOREDLOG& a, COLOREDLOG& b) {
    a.Reset();
    b.Reset();
    if (!a.tableOpen() || !b.tableOpen()) {
        a.updatePass([] {});
        b.updatePass([] {});
        return;
    }
    // The first log's cursor walks the table; the second one's serves what the ring lost.
    SharedHistorWalk walk(*a.source_, *b.source_);
    std::unique_ptr<HistorSource> ownA = std::exchange(a.source_, walk.cursor());
    std::unique_ptr<HistorSource> ownB = std::exchange(b.source_, walk.cursor());
    bool activeA = a.beginPass(), activeB = b.beginPass();
    const bool begunA = activeA, begunB = activeB;
    bool completed = false;
    // The log whose record comes first goes on, so both stay near the newest record read.
    while (activeA || activeB) {
        if (activeA && (!activeB || a.source_->number() <= b.source_->number()))
            activeA = a.stepPass(completed, [] {});
        else
            activeB = b.stepPass(completed, [] {});
    }
    if (begunA) a.endPass();
    if (begunB) b.endPass();
    walk.finish();
    a.source_ = std::move(ownA);
    b.source_ = std::move(ownB);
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
