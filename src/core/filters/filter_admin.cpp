/*
 * Carries out the filter dialogs' work on the FILTRY table: listing and deleting filters, checking
 * and saving one filter, choosing which filters apply to the UPD or EPD log, listing picture and
 * sound files, and reading and writing the extract's options. Each path that writes flushes the
 * table afterwards. Deleting and saving also write an audit entry and raise the LogChanges flags
 * of the logs the change touches. FilterEditor keeps the fields and stored mask it loaded, so save
 * can find the record again by mask and compare old with new values.
 */
#include "filters/filter_admin.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "logs/filtermgr.h"
#include "logs/maska.h"
#include "operators/audit.h"
#include "platform/messages.h"
#include "settings/inisoubor.h"
#include "text/charset.h"
#include "text/cz.h"
#include "text/strutil.h"

namespace vrx::filters {
namespace {

// The audit entry of a change. An entry that cannot be written is dropped: the change stands.
void audit(const char* format, const std::string& mask) {
    (void)writeAudit(format, auditMask(mask).c_str());
}

void flushFilters(TABFILTRY& t) {
    // Every write is committed already; the flush folds the journal into the table file.
    if (!t.flush()) platform::error("Tabulku FILTRY nelze uložit na disk."_cz);
}

FilterFields fieldsOf(const TABFILTRY::Record& r) {
    FilterFields f;
    f.mask = r.Maska;
    f.foreground = r.Popredi;
    f.background = r.Pozadi;
    f.picture = r.Obrazek;
    f.sound = r.Zvuk;
    f.program = r.Program;
    f.parameters = r.PrgParams;
    f.repeat = r.Opak;
    f.alarm = r.Alarm;
    f.upd = (r.Denik & kScopeUpd) != 0;
    f.epd = (r.Denik & kScopeEpd) != 0;
    f.type = r.TypFiltru;
    return f;
}

// Only the name's letters are upper-cased, so suffixes must be given in upper case: "x.bmp"
// matches ".BMP", while a suffix ".bmp" would match nothing.
bool endsWithNoCase(const std::string& name, std::string_view suffix) {
    if (name.size() < suffix.size()) return false;
    for (size_t i = 0; i < suffix.size(); ++i) {
        char a = name[name.size() - suffix.size() + i];
        if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
        if (a != suffix[i]) return false;
    }
    return true;
}

std::vector<std::string> filesEndingIn(const std::string& directory, std::initializer_list<std::string_view> suffixes) {
    std::vector<std::string> out;
    if (directory.empty()) return out;
    std::error_code ec;
    // Names are kept in Windows-1250 and converted to UTF-8 for the file system and back. Any
    // iteration error ends the loop, so a directory that cannot be read gives an empty or partial
    // list.
    std::filesystem::directory_iterator it(text::cp1250ToUtf8(directory), ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const std::string name = text::utf8ToCp1250(it->path().filename().string());
        for (std::string_view s : suffixes) {
            if (endsWithNoCase(name, s)) {
                out.push_back(name);
                break;
            }
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

std::string auditMask(std::string_view mask) {
    // A 35-character mask gives its first 30 characters and "...", 33 in all; a mask of exactly 30
    // is returned whole.
    if (mask.size() <= 30) return std::string(mask);
    return std::string(mask.substr(0, 30)) + "...";
}

std::string filterListLine(const TABFILTRY::Record& r) {
    return text::format("%s %s   %-30s   %c/%c/%c", (r.Denik & kScopeUpd) ? "UPD" : "   ",
                        (r.Denik & kScopeEpd) ? "EPD" : "   ", r.Maska, r.Obrazek[0] ? 'O' : '-', r.Zvuk[0] ? 'Z' : '-',
                        r.Alarm ? 'A' : '-');
}

std::string maskProblem(std::string_view mask, int type) {
    if (type != kMaskWildcard && type != kMaskRegex) return {};
    // Each line of a multi-line mask is matched on its own, in the type of the mask.
    std::string_view rest = mask;
    int lineNumber = 1;
    for (;;) {
        const size_t sep = rest.find(kMaskLineSeparator);
        std::string_view line = rest.substr(0, sep);
        // A wildcard line is converted first, so the size limit applies to the converted
        // expression.
        const std::string expression = type == kMaskWildcard ? logs::wildcardToRegex(line) : std::string(line);
        const logs::Regex re(expression);
        if (!re.valid()) {
            // Only a mask of several lines names the failing line, e.g. " (řádek 2)" for its
            // second line; the first invalid line ends the check.
            const std::string where = lineNumber > 1 ? text::format(" (řádek %d)"_cz, lineNumber) : std::string();
            if (re.compiledSize() > logs::Regex::kMaxCompiled)
                return text::format("Maska%s je po převodu delší než %zu bajtů a nezachytila by žádnou událost."_cz,
                                    where.c_str(), logs::Regex::kMaxCompiled);
            return text::format("Maska%s není platný výraz a nezachytila by žádnou událost."_cz, where.c_str());
        }
        // The last line has no separator after it; an empty mask is checked as one empty line.
        if (sep == std::string_view::npos) break;
        rest = rest.substr(sep + kMaskLineSeparator.size());
        ++lineNumber;
    }
    return {};
}

// ---- the list ----

bool FilterList::open() {
    return table_.open(0, 1, 0);
}

long FilterList::count() {
    return table_.recordCount();
}

std::vector<std::string> FilterList::lines() {
    std::vector<std::string> out;
    // An empty table gives an empty list; a failed step ends the list early.
    if (!table_.first()) return out;
    while (!table_.eof()) {
        out.push_back(filterListLine(table_.rec));
        if (!table_.next()) break;
    }
    return out;
}

bool FilterList::remove(int line, LogChanges& changes) {
    if (line < 0 || !table_.readAt(line + 1)) {
        platform::error("Záznam nelze zrušit."_cz);
        return false;
    }
    // Mask and scope are copied before the deletion, since the flags and the audit need them
    // afterwards.
    const std::string mask = table_.rec.Maska;
    const int denik = table_.rec.Denik;
    if (!table_.deleteCurrent()) {
        platform::error("Záznam nelze zrušit."_cz);
        return false;
    }
    if (denik & kScopeUpd) changes.upd = true;
    if (denik & kScopeEpd) changes.epd = true;
    flushFilters(table_);
    audit("Smazání filtru %s"_cz, mask);
    return true;
}

// ---- one filter ----

std::string pictureNameProblem(const std::string& name) {
    if (name.size() <= kMediaNameChars) return {};
    return text::format("Jméno souboru s obrázkem je delší než %d znaků."_cz, static_cast<int>(kMediaNameChars));
}

std::string soundNameProblem(const std::string& name) {
    if (name.size() <= kMediaNameChars) return {};
    return text::format("Jméno souboru se zvukem je delší než %d znaků."_cz, static_cast<int>(kMediaNameChars));
}

bool FilterEditor::open(int mode, long position) {
    mode_ = mode;
    position_ = position;
    if (!table_.open(0, 1, 0)) return false;
    // A new filter starts from a cleared record, whose default fields become loaded_; loadedKey_
    // is not set.
    if (mode == kNew) {
        table_.clearRecord();
        loaded_ = fieldsOf(table_.rec);
        return true;
    }
    if (!table_.readAt(position)) return false;
    loaded_ = fieldsOf(table_.rec);
    // The stored mask identifies the record for relocate and for the duplicate test.
    loadedKey_ = table_.rec.Maska;
    return true;
}

bool FilterEditor::relocate() {
    // The record is found again by its mask rather than by position, so records added or removed
    // since open do not matter; false when the filter was deleted meanwhile.
    return table_.findMask(loadedKey_.c_str());
}

FilterEditor::SaveResult FilterEditor::save(const FilterFields& f, LogChanges& changes) {
    // The checks run in this order and only the first failure is shown.
    if (f.mask.empty()) {
        platform::error("Není zadána maska."_cz);
        return SaveResult::NoMask;
    }
    if (const std::string problem = maskProblem(f.mask, f.type); !problem.empty()) {
        platform::error(problem);
        return SaveResult::NeverMatches;
    }
    // A name stored cut would name a file that is not there: the alarm would show or play nothing.
    for (const std::string& problem : {pictureNameProblem(f.picture), soundNameProblem(f.sound)}) {
        if (!problem.empty()) {
            platform::error(problem);
            return SaveResult::NameTooLong;
        }
    }
    if (mode_ == kNew) {
        table_.clearRecord();
    } else if (!relocate()) {
        platform::error("Filtr byl mezitím smazán, změnu nelze zapsat."_cz);
        return SaveResult::WriteFailed;
    }
    TABFILTRY::Record& r = table_.rec;
    // The mask is cut to 120 characters; the cut form is what is stored, compared and audited
    // below.
    setText(r.Maska, text::cut(f.mask, 120));
    setText(r.Obrazek, f.picture);
    setText(r.Zvuk, f.sound);
    setText(r.Program, f.program);
    setText(r.PrgParams, f.parameters);
    // Denik is rebuilt from the two scope flags alone.
    r.Denik = (f.upd ? kScopeUpd : 0) | (f.epd ? kScopeEpd : 0);
    r.TypFiltru = f.type;
    r.Alarm = f.alarm;
    r.Opak = f.repeat;
    r.Popredi = f.foreground;
    r.Pozadi = f.background;
    if (!table_.save(mode_ == kNew ? 1 : 0)) {
        // Another filter with the same mask is the usual cause; anything else is said as it is.
        TABFILTRY other;
        // A second handle looks up the cut mask; it counts as a duplicate when found and, for a
        // change, when it is not this record's own stored mask.
        const bool duplicate = other.open(0, 0, 0) && other.findMask(text::cut(f.mask, 120).c_str()) &&
                               (mode_ == kNew || std::string(other.rec.Maska) != loadedKey_);
        platform::error(duplicate ? "Duplicitní maska."_cz : "Záznam nelze zapsat."_cz);
        return duplicate ? SaveResult::Duplicate : SaveResult::WriteFailed;
    }
    flushFilters(table_);

    // Ticking or unticking a log's box raises that log's flag; a new filter counts as having had
    // neither.
    const bool updBefore = mode_ == kNew ? false : loaded_.upd;
    const bool epdBefore = mode_ == kNew ? false : loaded_.epd;
    if (f.upd != updBefore) changes.upd = true;
    if (f.epd != epdBefore) changes.epd = true;
    const FilterFields& was = mode_ == kNew ? FilterFields{} : loaded_;
    const std::string storedMask = r.Maska;
    // Changes that affect matching or colours raise the flag of every log the filter now applies
    // to; a new filter always does, since its mask differs from the empty default. Changing only
    // the picture, sound or program raises none of these.
    if (f.foreground != was.foreground || f.background != was.background || f.type != was.type ||
        storedMask != was.mask) {
        if (f.upd) changes.upd = true;
        if (f.epd) changes.epd = true;
    }
    audit("Přidání nebo změna filtru %s"_cz, storedMask);
    // The editor now describes the stored record, so a second save changes it instead of adding
    // another.
    loaded_ = f;
    loaded_.mask = storedMask;
    loadedKey_ = storedMask;
    mode_ = kChange;
    return SaveResult::Saved;
}

std::vector<std::string> pictureFiles(const std::string& directory) {
    return filesEndingIn(directory, {".BMP", ".GIF"});
}

std::vector<std::string> soundFiles(const std::string& directory) {
    return filesEndingIn(directory, {".WAV"});
}

// ---- the selection of one log's filters ----

bool FilterSelection::open() {
    return table_.open(0, 1, 0);
}

long FilterSelection::count() {
    return table_.recordCount();
}

void FilterSelection::load(std::vector<std::string>& available, std::vector<std::string>& selected) {
    available.clear();
    selected.clear();
    if (!table_.first()) return;
    while (!table_.eof()) {
        ((table_.rec.Denik & scope_) ? selected : available).push_back(table_.rec.Maska);
        if (!table_.next()) break;
    }
}

bool FilterSelection::write(const std::vector<std::string>& selected) {
    if (!table_.beginTransaction()) return false;
    bool ok = true;
    // The masks first: the records change while they are walked.
    std::vector<std::string> masks;
    if (table_.first()) {
        while (!table_.eof()) {
            masks.push_back(table_.rec.Maska);
            if (!table_.next()) break;
        }
    }
    // Each record is found again by mask; one that cannot be found fails the whole write.
    for (const std::string& mask : masks) {
        if (!table_.findMask(mask.c_str())) {
            ok = false;
            break;
        }
        const bool on = std::find(selected.begin(), selected.end(), mask) != selected.end();
        const int denik = on ? (table_.rec.Denik | scope_) : (table_.rec.Denik & ~scope_);
        if (denik == table_.rec.Denik) continue;
        table_.rec.Denik = denik;
        if (!table_.save(0)) {
            ok = false;
            break;
        }
    }
    // Any failure rolls back every change of the transaction; the table is flushed only after a
    // commit.
    if (!ok || !table_.commitTransaction()) {
        table_.rollbackTransaction();
        return false;
    }
    flushFilters(table_);
    return true;
}

int moveEntry(std::vector<std::string>& from, std::vector<std::string>& to, int index) {
    // From {a, b, c} at index 2, c is appended to `to` and 1 is returned; from {a} at index 0 the
    // result is -1.
    if (index < 0 || index >= static_cast<int>(from.size())) return index;
    to.push_back(from[static_cast<size_t>(index)]);
    from.erase(from.begin() + index);
    const int n = static_cast<int>(from.size());
    return index < n ? index : n - 1;
}

// Taking index 0 each time keeps the order of `from` in `to`.
void moveAll(std::vector<std::string>& from, std::vector<std::string>& to) {
    while (!from.empty()) moveEntry(from, to, 0);
}

// ---- the extract's options ----

EpdOptions readEpdOptions(const INISOUBOR& ini, TABHISTOR& histor) {
    EpdOptions o;
    o.useWindow = ini.readLong("EPD", "PouzitCasoveOkno", 0) != 0;
    o.onlyMatching = ini.readLong("EPD", "PouzeFiltrovane", 0) != 0;
    o.fromDay = ini.readLong("EPD", "OdData", 0);
    o.toDay = ini.readLong("EPD", "DoData", 0);
    // Zero dates fall back to the dates of the first and last records in the table's order; with
    // HISTOR closed or empty they stay 0.
    if (histor.isOpen() && histor.recordCount() > 0) {
        if (o.fromDay == 0 && histor.first()) o.fromDay = histor.rec.Datum;
        if (o.toDay == 0 && histor.last()) o.toDay = histor.rec.Datum;
    }
    return o;
}

bool writeEpdOptions(const INISOUBOR& ini, const EpdOptions& o) {
    // The writes stop at the first failure, so the later keys are then not written.
    return ini.writeNumber("EPD", "PouzitCasoveOkno", o.useWindow ? 1 : 0) &&
           ini.writeNumber("EPD", "PouzeFiltrovane", o.onlyMatching ? 1 : 0) &&
           ini.writeLong("EPD", "OdData", o.fromDay) && ini.writeLong("EPD", "DoData", o.toDay);
}

}  // namespace vrx::filters
