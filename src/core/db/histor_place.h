#pragma once
// The place of the last record a reader has taken from the full operating log (HISTOR), kept
// across a deletion made at another station. A deletion takes whole days and numbers the records
// left 1, 2, 3 ... in their old order, so a number taken before it may name another record
// afterwards, or none. Online printing and the in-memory logs follow the log through it.
#include <string>
#include <vector>

namespace vrx {

class TABHISTOR;

class HistorPlace {
  public:
    // `byNumber`: HISTOR in the order of numbers; `byDay`: HISTOR in the order of days and numbers
    // (index 1). Both stay the caller's and must outlive the place (and its copies).
    HistorPlace(TABHISTOR& byNumber, TABHISTOR& byDay) : byNumber_(&byNumber), byDay_(&byDay) {}

    // The number of the last record taken; 0 when none.
    long last() const { return last_; }
    // Record `number` (0: none) is the last one taken; its place is read from the table as it is now.
    void set(long number);
    // The last record taken is still where it was; otherwise the records were renumbered elsewhere
    // and last() follows the last record taken: to its new number, to the last kept record before
    // it when its day was deleted, to 0 when none of the marked days is left. `moved` tells whether
    // it changed. False when HISTOR cannot be read now (nothing changes; ask again later).
    [[nodiscard]] bool follow(bool& moved);
    // Whether the last record taken is still where it was: one read by its number. False also when
    // the table cannot be read (follow() then says so).
    bool inPlace();
    // The record after the last one was taken too (records are taken in the order of their numbers).
    void take(int number, long day, const std::string& text);

  private:
    // What a record taken is known by after a renumbering: its day, its text, its place among the
    // records of its day (in number order) and the text of its day's first record. A record whose
    // day is kept is again the ordinal-th of its day, and records stored afterwards come later.
    struct Mark {
        int number = 0;
        long day = 0;
        int ordinal = 0;
        std::string first;
        std::string text;
    };
    // One mark for the last record taken of each of the latest runs of one day, oldest first.
    static constexpr size_t kMarks = 8;
    // Records walked back from the last one taken to find the runs of the latest days.
    static constexpr int kMarkWalk = 4096;

    // The mark of record `number` as the table holds it now; false when it cannot be read.
    [[nodiscard]] bool markOf(int number, long day, const std::string& text, Mark& m);
    // The number the record of a mark has now: 0 when its day is gone, -1 when it cannot be read.
    int findMark(const Mark& m);
    // Marks anew from the table, for the latest runs up to the last record taken.
    void markFromTable();

    TABHISTOR* byNumber_;
    TABHISTOR* byDay_;
    std::vector<Mark> marks_;
    long last_ = 0;
};

}  // namespace vrx
