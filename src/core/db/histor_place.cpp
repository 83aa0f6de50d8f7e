#include "db/histor_place.h"

#include "db/tables.h"

namespace vrx {

void HistorPlace::set(long number) {
    last_ = number;
    markFromTable();
}

bool HistorPlace::markOf(int number, long day, const std::string& text, Mark& m) {
    if (!byDay_->findEntry(0, day)) return false;
    m = Mark{number, day, 1, byDay_->rec.Retezec, text};
    while (byDay_->rec.Cislo < number) {
        if (!byDay_->next() || byDay_->rec.Datum != day) return false;
        ++m.ordinal;
    }
    return byDay_->rec.Cislo == number;
}

int HistorPlace::findMark(const Mark& m) {
    auto gone = [this] { return byDay_->lastError() ? -1 : 0; };
    if (!byDay_->findEntry(0, m.day)) return gone();
    if (m.first != byDay_->rec.Retezec) return 0;
    for (int i = 1; i < m.ordinal; ++i) {
        if (!byDay_->next()) return gone();
        if (byDay_->rec.Datum != m.day) return 0;
    }
    return m.text == byDay_->rec.Retezec ? byDay_->rec.Cislo : 0;
}

void HistorPlace::markFromTable() {
    marks_.clear();
    if (last_ <= 0 || !byNumber_->findEntry(static_cast<int>(last_))) return;
    // The last record of each run of one day, newest first, walking back from the last one taken.
    struct End {
        int number;
        long day;
        std::string text;
    };
    std::vector<End> ends{{byNumber_->rec.Cislo, byNumber_->rec.Datum, byNumber_->rec.Retezec}};
    for (int walked = 0; walked < kMarkWalk && ends.size() < kMarks; ++walked) {
        const long day = byNumber_->rec.Datum;
        if (!byNumber_->prior()) break;
        if (byNumber_->rec.Datum != day)
            ends.push_back({byNumber_->rec.Cislo, byNumber_->rec.Datum, byNumber_->rec.Retezec});
    }
    for (auto e = ends.rbegin(); e != ends.rend(); ++e) {
        Mark m;
        if (markOf(e->number, e->day, e->text, m)) marks_.push_back(std::move(m));
    }
}

void HistorPlace::take(int number, long day, const std::string& text) {
    last_ = number;
    if (!marks_.empty() && marks_.back().day == day && marks_.back().number == number - 1) {
        Mark& m = marks_.back();
        m.number = number;
        m.text = text;
        ++m.ordinal;
        return;
    }
    Mark m;
    // A record whose day cannot be read now: the marks anew from the table.
    if (!markOf(number, day, text, m)) {
        markFromTable();
        return;
    }
    marks_.push_back(std::move(m));
    if (marks_.size() > kMarks) marks_.erase(marks_.begin());
}

bool HistorPlace::inPlace() {
    if (last_ <= 0 || marks_.empty()) return true;
    const Mark& newest = marks_.back();
    return byNumber_->findEntry(static_cast<int>(last_)) && byNumber_->rec.Datum == newest.day &&
           newest.text == byNumber_->rec.Retezec;
}

bool HistorPlace::follow(bool& moved) {
    moved = false;
    if (inPlace()) return true;
    if (byNumber_->lastError()) return false;
    // Renumbered by a deletion at another station: the newest mark whose day is kept.
    for (size_t i = marks_.size(); i-- > 0;) {
        const int n = findMark(marks_[i]);
        if (n < 0) return false;
        if (n > 0) {
            marks_.resize(i + 1);
            marks_.back().number = n;
            moved = n != last_;
            last_ = n;
            return true;
        }
    }
    // None of the marked days is left: every record in the table is new.
    marks_.clear();
    moved = last_ != 0;
    last_ = 0;
    return true;
}

}  // namespace vrx
