/*
 * Turns the stored filter masks into matchers and picks, for a log record's text, the first filter
 * in priority order that matches it. FILTER compiles one mask by its type into a plain text or a
 * regular expression over the mask's first line. FILTERMANAGER loads the filters from the table,
 * sorted by priority, and builds a prefilter: each of the first 64 filters gets one bit, filed
 * under a byte, pair or quad of the text it requires. Find ORs those bits over the record's text,
 * remembers the result for that text, and tests only the candidates; filters past the 64th are
 * tested one by one. Actions reads a filter's alarm settings back from the table by its stored
 * mask.
 */
#include "logs/filtermgr.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "db/tables.h"

namespace vrx {
namespace {

// bucketOf keeps the top 12 bits of a 32-bit product, so its result always lies in 0..4095, one
// bucket of these tables.
constexpr size_t kBuckets = 4096;

// Bucket of a piece of two or four characters.
size_t bucketOf(uint32_t piece) {
    return (piece * 0x9E3779B1u) >> 20;
}

uint32_t pairAt(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
}
// memcpy reads the four bytes in host order with no alignment needed; the same function builds the
// tables and scans the text, so both sides agree.
uint32_t quadAt(const unsigned char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The piece of `width` characters by which a required text is looked for: its last one. Panel
// lines repeat their key words; a mask usually names the word and then what varies (a number, a
// name), so its end tells lines apart best ("UZIVATEL 11" by "L 11", not by "UZIV").
size_t tellingPiece(std::string_view need, size_t width) {
    // The callers guarantee need.size() >= width: pairs serve sizes 2 and 3, quads sizes of 4 or
    // more. For "UZIVATEL 11" (11 bytes) and width 4 the offset is 7, which gives "L 11".
    return need.size() - width;
}

}  // namespace

// ---- FILTER ----

void FILTER::Set(std::string_view mask, int position, int foreground, int background, int logs, int lines, int type) {
    storedMask_ = std::string(mask);
    position_ = position;
    foreground_ = foreground;
    background_ = background;
    logs_ = logs;
    lines_ = lines;
    type_ = type;
    switch (type) {
        case kMaskPlain:
        case kMaskRegex:
            mask_ = storedMask_;
            break;
        case kMaskWildcard:
            mask_ = logs::wildcardToRegex(storedMask_);
            break;
        default:
            // An unknown type leaves mask_ empty; a regex built from that text then decides
            // canMatch.
            mask_.clear();
            break;
    }
    std::string_view line = mask_;
    // For a multi-line mask only the first line is kept for Matches; the later lines are matched
    // by the log.
    if (lines_ != 1) line = line.substr(0, line.find(kMaskLineSeparator));
    firstLine_ = std::string(line);
    // A plain mask gets a default Regex, so canMatch and requiredText must check the type before
    // using regex_.
    regex_ = type_ == kMaskPlain ? logs::Regex() : logs::Regex(firstLine_);
}

bool FILTER::Matches(std::string_view text) const {
    if (type_ == kMaskPlain) return logs::plainContains(text, firstLine_);
    return regex_.search(text);
}

bool FILTER::canMatch() const {
    return type_ == kMaskPlain || regex_.valid();
}

std::string_view FILTER::requiredText() const {
    if (type_ == kMaskPlain) return firstLine_;
    return regex_.requiredLiteral();
}

// ---- FILTERMANAGER ----

FILTERMANAGER::FILTERMANAGER() : table_(std::make_unique<TABFILTRY>()) {
    // When the table cannot be opened, table_ stays null: isOpen is false, Load keeps no filters
    // and Actions finds nothing.
    if (!table_->open(0, 0, 0)) {
        table_.reset();
        return;
    }
    Load();
}

FILTERMANAGER::~FILTERMANAGER() = default;

FILTERMANAGER::FILTERMANAGER(NoTable) {}

// The copy gets the filters and the prefilter but no table, so Actions on it always returns false.
std::unique_ptr<FILTERMANAGER> FILTERMANAGER::matchingCopy() const {
    std::unique_ptr<FILTERMANAGER> c(new FILTERMANAGER(NoTable{}));
    c->filters_ = filters_;
    c->always_ = always_;
    c->byByte_ = byByte_;
    c->byPair_ = byPair_;
    c->byQuad_ = byQuad_;
    c->usesByte_ = usesByte_;
    c->usesPair_ = usesPair_;
    c->usesQuad_ = usesQuad_;
    c->scopeBits_ = scopeBits_;
    return c;
}

bool FILTERMANAGER::isOpen() const {
    return table_ != nullptr;
}

bool FILTERMANAGER::Load() {
    // Clearing and rebuilding first leaves an empty prefilter and an invalid memo even when the
    // table is missing.
    filters_.clear();
    buildPrefilter();
    if (!table_) return false;
    // Read in key order, then order by priority; a stable sort keeps equal priorities in mask order.
    std::vector<TABFILTRY::Record> records;
    if (table_->first()) {
        while (!table_->eof()) {
            records.push_back(table_->rec);
            if (!table_->next()) break;
        }
    }
    std::sort(records.begin(), records.end(), [](const TABFILTRY::Record& a, const TABFILTRY::Record& b) {
        // Higher Priorita comes first; ties go by mask bytes. Position is 1-based, its index plus
        // one.
        if (a.Priorita != b.Priorita) return a.Priorita > b.Priorita;
        return std::strcmp(a.Maska, b.Maska) < 0;  // bytes compared unsigned
    });
    filters_.resize(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        const auto& r = records[i];
        // The line count follows from the mask itself, as the table stores it.
        filters_[i].Set(r.Maska, static_cast<int>(i) + 1, r.Popredi, r.Pozadi, r.Denik, TABFILTRY::maskLines(r.Maska),
                        r.TypFiltru);
    }
    buildPrefilter();
    return true;
}

void FILTERMANAGER::buildPrefilter() {
    always_ = 0;
    byByte_.fill(0);
    byPair_.assign(kBuckets, 0);
    byQuad_.assign(kBuckets, 0);
    usesByte_ = usesPair_ = usesQuad_ = false;
    scopeBits_.fill(0);
    memoValid_ = false;
    // Only the first 64 filters fit the bit masks; Find tests the rest directly.
    const size_t n = std::min<size_t>(filters_.size(), 64);
    for (size_t i = 0; i < n; ++i) {
        const FILTER& f = filters_[i];
        const uint64_t bit = uint64_t{1} << i;
        // scopeBits_[s] holds every filter whose logs share a bit with s, so scope 3 takes filters
        // of either log.
        for (int scope = 0; scope < 4; ++scope) {
            if (f.logs() & scope) scopeBits_[static_cast<size_t>(scope)] |= bit;
        }
        // It still has its scope bits, but with no candidate bit Find never tries it.
        if (!f.canMatch()) continue;  // never a candidate
        std::string_view need = f.requiredText();
        const auto* p = reinterpret_cast<const unsigned char*>(need.data());
        // An empty required text makes the filter a candidate for every text. A text of 2 or 3
        // bytes is filed by its last pair ("ABC" by "BC"), a longer one by its last quad; a hash
        // collision only adds candidates, and Matches decides.
        if (need.empty()) {
            always_ |= bit;
        } else if (need.size() == 1) {
            byByte_[p[0]] |= bit;
            usesByte_ = true;
        } else if (need.size() < 4) {
            byPair_[bucketOf(pairAt(p + tellingPiece(need, 2)))] |= bit;
            usesPair_ = true;
        } else {
            byQuad_[bucketOf(quadAt(p + tellingPiece(need, 4)))] |= bit;
            usesQuad_ = true;
        }
    }
}

// A filter's bit is set when its required piece occurs at any position of the text, so the result
// never misses a filter that can match. Widths no filter uses are skipped.
uint64_t FILTERMANAGER::candidates(std::string_view text) const {
    uint64_t m = always_;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    if (usesByte_) {
        for (size_t i = 0; i < n; ++i) m |= byByte_[p[i]];
    }
    if (usesPair_) {
        for (size_t i = 0; i + 2 <= n; ++i) m |= byPair_[bucketOf(pairAt(p + i))];
    }
    if (usesQuad_) {
        for (size_t i = 0; i + 4 <= n; ++i) m |= byQuad_[bucketOf(quadAt(p + i))];
    }
    return m;
}

bool FILTERMANAGER::Find(std::string_view text, int scope, int startIndex, Found& out) const {
    return Find(text, scope, startIndex, out, TextId{});
}

bool FILTERMANAGER::Find(std::string_view text, int scope, int startIndex, Found& out, TextId id) const {
    const int count = Count();
    int start = std::max(startIndex, 0);
    if (start < count) {
        if (start < 64) {
            // With a walk id the ids are compared; without one, the text is compared, and only
            // with a memo that was made from text too.
            const bool known = id.walk != 0 ? memoId_ == id : memoId_.walk == 0 && text == std::string_view(memoText_);
            if (!memoValid_ || !known) {
                memoId_ = id;
                if (id.walk == 0) memoText_.assign(text);
                memoCandidates_ = candidates(text);
                memoTried_ = memoMatched_ = 0;
                memoValid_ = true;
            }
            uint64_t m = memoCandidates_ & scopeBits_[static_cast<size_t>(scope & 3)];
            // start is below 64 here, so the shift is defined; filters before start are dropped.
            m &= ~uint64_t{0} << start;
            while (m) {
                // The lowest bit first keeps priority order. memoTried_ ensures Matches runs at
                // most once per filter for the same text, however often Find is called with later
                // start indexes.
                const int i = std::countr_zero(m);
                const uint64_t bit = uint64_t{1} << i;
                m &= m - 1;
                if (!(memoTried_ & bit)) {
                    memoTried_ |= bit;
                    if (filters_[static_cast<size_t>(i)].Matches(text)) memoMatched_ |= bit;
                }
                if (memoMatched_ & bit) {
                    const FILTER& f = filters_[static_cast<size_t>(i)];
                    out = Found{f.foreground(), f.background(), f.mask(), f.lines(), i, f.type()};
                    return true;
                }
            }
            start = 64;
        }
        for (int i = start; i < count; ++i) {
            const FILTER& f = filters_[static_cast<size_t>(i)];
            if ((f.logs() & scope) && f.Matches(text)) {
                out = Found{f.foreground(), f.background(), f.mask(), f.lines(), i, f.type()};
                return true;
            }
        }
    }
    out = Found{};
    // On no match out is reset and its index points at the last filter.
    out.index = count - 1;
    return false;
}

// The colours and logs come from the in-memory filter and are then replaced by the table row; if
// that row is not found, false is returned but out keeps the filter's values.
bool FILTERMANAGER::Actions(int index, ActionSet& out) {
    out = ActionSet{};
    if (index < 0 || index >= Count()) return false;
    const FILTER& f = filters_[static_cast<size_t>(index)];
    out.foreground = f.foreground();
    out.background = f.background();
    out.logs = f.logs();
    return Actions(std::string_view(f.storedMask()), out);
}

bool FILTERMANAGER::Actions(std::string_view storedMask, ActionSet& out) {
    if (!table_ || !table_->findMask(std::string(storedMask).c_str())) return false;
    const TABFILTRY::Record& r = table_->rec;
    out.foreground = r.Popredi;
    out.background = r.Pozadi;
    out.logs = r.Denik;
    // The alarm fields are filled only for rows whose Denik has the UPD bit; otherwise they keep
    // their defaults.
    if (r.Denik & kScopeUpd) {
        out.alarm = r.Alarm;
        out.repeat = r.Opak;
        out.program = r.Program;
        out.parameters = r.PrgParams;
        out.picture = r.Obrazek;
        out.sound = r.Zvuk;
    }
    return true;
}

}  // namespace vrx
