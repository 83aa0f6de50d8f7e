/*
 * Maps supervision rules and watch states onto the DOZOR and DOZORST tables and gives the rules
 * dialog what it needs around them. Each table class lists its columns once in schema(), and
 * loadRecord and storeRecord move rec's fields by the same column positions, so the three change
 * together. loadRules, storeRule and deleteRule each open their own TABDOZOR; storeRule checks the
 * rule with ruleProblem and works in a transaction, and deleteRule also removes the rule's DOZORST
 * rows. minutesText and parseMinutes convert limits between seconds and the dialog's minutes.
 */
#include "supervision/rules.h"

#include <chrono>
#include <cmath>
#include <cstdlib>

#include "db/tables.h"
#include "logs/filtermgr.h"
#include "logs/maska.h"
#include "operators/audit.h"
#include "supervision/clock.h"
#include "text/cz.h"
#include "text/strutil.h"

namespace vrx::supervision {

namespace {

class SystemClock : public Clock {
  public:
    // steady_clock's epoch has no fixed meaning, so only differences between its values mean
    // anything.
    long long monotonicMs() const override {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
    long long utcSeconds() const override {
        using namespace std::chrono;
        return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
    }
};

// Checks run in order and the first failure comes back as text naming the mask by `which`; ""
// means the mask can be used. Wildcard masks are converted to a regular expression and compiled,
// as regular expressions are, so a pattern that does not compile is refused here; plain text is
// never compiled.
std::string maskProblem(const std::string& mask, int type, const char* which) {
    if (mask.empty()) return std::string("Maska ") + which + " je prázdná."_cz;
    if (mask.size() > kMaskSize) return text::format("Maska %s je delší než %zu znaků."_cz, which, kMaskSize);
    if (type < kMaskPlain || type > kMaskRegex) return std::string("Neznámý typ masky "_cz) + which + ".";
    if (type != kMaskPlain) {
        const logs::Regex r(type == kMaskWildcard ? logs::wildcardToRegex(mask) : mask);
        if (!r.valid()) return std::string("Maska "_cz) + which + " není platný výraz."_cz;
    }
    return {};
}

}  // namespace

Clock& systemClock() {
    static SystemClock clock;
    return clock;
}

// ---- DOZOR ----

db::TableSchema TABDOZOR::schema() {
    // Column order here is the field index used by loadRecord and storeRecord (0 Cislo to 10
    // Aktivni); inserting a column shifts every index after it.
    return {{intField("Cislo"), intField("Druh"), stringField("Nazev", static_cast<int>(kNameSize)),
             stringField("Stanice", static_cast<int>(kStationSize)), intField("Limit"),
             stringField("MaskaA", static_cast<int>(kMaskSize)), intField("TypA"),
             stringField("MaskaB", static_cast<int>(kMaskSize)), intField("TypB"),
             stringField("Filtr", static_cast<int>(kMaskSize)), boolField("Aktivni")},
            {primaryIndex("CisloIdx", {"Cislo"})}};
}

bool TABDOZOR::loadRecord() {
    rec.number = static_cast<int>(fieldInt(0));
    rec.kind = static_cast<RuleKind>(fieldInt(1));
    rec.name = fieldString(2);
    rec.station = fieldString(3);
    rec.limitSeconds = fieldInt(4);
    rec.maskA = fieldString(5);
    rec.typeA = static_cast<int>(fieldInt(6));
    rec.maskB = fieldString(7);
    rec.typeB = static_cast<int>(fieldInt(8));
    rec.actionFilter = fieldString(9);
    rec.active = fieldBool(10);
    return true;
}

bool TABDOZOR::storeRecord() {
    setField(0, rec.number);
    setField(1, static_cast<int>(rec.kind));
    setField(2, rec.name);
    setField(3, rec.station);
    setField(4, rec.limitSeconds);
    setField(5, rec.maskA);
    setField(6, rec.typeA);
    setField(7, rec.maskB);
    setField(8, rec.typeB);
    setField(9, rec.actionFilter);
    setField(10, rec.active ? 1 : 0);
    return true;
}

bool TABDOZOR::create() {
    return createTable(schema());
}

bool TABDOZOR::rebuildIndexes() {
    return rebuildIndexesOf(schema());
}

bool TABDOZOR::findRule(int number) {
    // findKey takes each key column's value as an integer and a string; the integer half carries
    // the int column Cislo.
    return findKey({{"Cislo", {number, {}}}});
}

// ---- DOZORST ----

db::TableSchema TABDOZORST::schema() {
    return {{intField("Pravidlo"), stringField("Stanice", static_cast<int>(kStationSize)), intField("Stav"),
             intField("Zaznam"), stringField("Text", static_cast<int>(kRecordTextSize)), intField("Uplynulo"),
             intField("Cas"), intField("Posledni"), intField("Udalost"),
             stringField("Zprava", static_cast<int>(kMessageSize))},
            {primaryIndex("PravidloIdx", {"Pravidlo", "Stanice"})}};
}

bool TABDOZORST::loadRecord() {
    rec.rule = static_cast<int>(fieldInt(0));
    rec.station = fieldString(1);
    rec.state = static_cast<WatchState>(fieldInt(2));
    rec.record = static_cast<long>(fieldInt(3));
    rec.text = fieldString(4);
    rec.elapsedMs = fieldInt(5);
    rec.utc = fieldInt(6);
    rec.lastRecord = static_cast<long>(fieldInt(7));
    rec.event = fieldInt(8);
    rec.message = fieldString(9);
    return true;
}

bool TABDOZORST::storeRecord() {
    setField(0, rec.rule);
    setField(1, rec.station);
    setField(2, static_cast<int>(rec.state));
    setField(3, rec.record);
    setField(4, rec.text);
    setField(5, rec.elapsedMs);
    setField(6, rec.utc);
    setField(7, rec.lastRecord);
    setField(8, rec.event);
    setField(9, rec.message);
    return true;
}

bool TABDOZORST::create() {
    return createTable(schema());
}

bool TABDOZORST::rebuildIndexes() {
    return rebuildIndexesOf(schema());
}

bool TABDOZORST::findWatch(int rule, const std::string& station) {
    // Both key columns are matched, so a line rule can hold one row per judging station while
    // other rules use station "".
    return findKey({{"Pravidlo", {rule, {}}}, {"Stanice", {0, station}}});
}

// ---- rules as the dialog edits them ----

std::string kindName(RuleKind kind) {
    switch (kind) {
        case RuleKind::LineSilence:
            return "Ticho na lince ústředny"_cz;
        case RuleKind::FilterSilence:
            return "Ticho filtru"_cz;
        case RuleKind::MissingRestore:
            return "Chybějící obnova"_cz;
    }
    return "?";
}

std::string ruleProblem(const Rule& rule) {
    // Checks run from kind to masks and stop at the first failure, so the dialog sees one problem
    // at a time.
    if (rule.kind != RuleKind::LineSilence && rule.kind != RuleKind::FilterSilence &&
        rule.kind != RuleKind::MissingRestore)
        return "Neznámý druh pravidla."_cz;
    if (rule.name.empty()) return "Zadejte název pravidla."_cz;
    if (rule.name.size() > kNameSize) return text::format("Název pravidla je delší než %zu znaků."_cz, kNameSize);
    if (rule.station.size() > kStationSize)
        return text::format("Název stanice je delší než %zu znaků."_cz, kStationSize);
    // The limit must lie in 1 to 604800 seconds: 0 is refused, a full week of 604800 is accepted.
    if (rule.limitSeconds < kMinLimitSeconds || rule.limitSeconds > kMaxLimitSeconds)
        return "Doba musí být od 1 sekundy do 7 dní (10080 minut)."_cz;
    if (rule.actionFilter.empty()) return "Zvolte filtr, jehož akce poplach spustí."_cz;
    if (rule.actionFilter.size() > kMaskSize)
        return text::format("Maska filtru akcí je delší než %zu znaků."_cz, kMaskSize);
    // Line rules judge the panel's lines, not records, so their masks are not checked; silence
    // rules need mask A, restore rules both A and B.
    if (rule.kind != RuleKind::LineSilence) {
        if (std::string p = maskProblem(rule.maskA, rule.typeA, "A"); !p.empty()) return p;
    }
    if (rule.kind == RuleKind::MissingRestore) {
        if (std::string p = maskProblem(rule.maskB, rule.typeB, "B"); !p.empty()) return p;
    }
    return {};
}

namespace {

bool openRules(TABDOZOR& t, bool writable, std::string& error) {
    // The same two flags serve writing and creating: a writable open passes 1 for both, a
    // read-only one 0 for both.
    if (t.open(0, writable ? 1 : 0, writable ? 1 : 0)) return true;
    error = t.errorText();
    return false;
}

}  // namespace

bool loadRules(std::vector<Rule>& out, std::string& error) {
    out.clear();
    TABDOZOR t;
    // The table is made when the first rule is edited.
    if (!openRules(t, true, error)) return false;
    // first() fails on an empty table as well as on an error; lastError decides, and an empty
    // table is success with no rules.
    if (!t.first()) {
        if (t.lastError()) {
            error = t.errorText();
            return false;
        }
        return true;
    }
    while (!t.eof()) {
        out.push_back(t.rec);
        if (!t.next()) {
            if (t.lastError()) {
                error = t.errorText();
                return false;
            }
            break;
        }
    }
    return true;
}

bool storeRule(Rule& rule, std::string& error) {
    if (std::string p = ruleProblem(rule); !p.empty()) {
        error = p;
        return false;
    }
    TABDOZOR t;
    if (!openRules(t, true, error)) return false;
    if (!t.beginTransaction()) {
        error = t.errorText();
        return false;
    }
    // Number 0 marks a new rule; any other number must name a rule still in the table.
    const bool isNew = rule.number == 0;
    bool ok = true;
    if (isNew) {
        int next = 1;
        if (t.last()) {
            // The new number is one past that of the record last() reaches: with the last rule
            // numbered 7 it is 8, with an empty table 1.
            next = t.rec.number + 1;
        } else if (t.lastError()) {
            // A read error marks the store failed; the number 1 given meanwhile is reset to 0
            // below.
            ok = false;
        }
        rule.number = next;
        t.rec = rule;
        ok = ok && t.save(1);
    } else {
        ok = t.findRule(rule.number);
        // A rule deleted meanwhile is reported as gone instead of being written again; a read
        // error falls through to the general failure below.
        if (!ok && !t.lastError()) {
            t.rollbackTransaction();
            error = text::format("Pravidlo %d již neexistuje (zrušila je jiná stanice)."_cz, rule.number);
            return false;
        }
        t.rec = rule;
        ok = ok && t.save(0);
    }
    if (!ok || !t.commitTransaction()) {
        error = t.errorText();
        t.rollbackTransaction();
        // A new rule gets its number back to 0, so a retried store takes a fresh number.
        if (isNew) rule.number = 0;
        return false;
    }
    (void)writeAudit(isNew ? "Nové pravidlo dozoru %d (%s)"_cz : "Změna pravidla dozoru %d (%s)"_cz, rule.number,
                     kindName(rule.kind).c_str());
    return true;
}

bool deleteRule(int number, std::string& error) {
    TABDOZOR t;
    if (!openRules(t, true, error)) return false;
    if (!t.findRule(number)) {
        if (t.lastError()) {
            error = t.errorText();
            return false;
        }
        error = text::format("Pravidlo %d již neexistuje (zrušila je jiná stanice)."_cz, number);
        return false;
    }
    if (!t.deleteCurrent()) {
        error = t.errorText();
        return false;
    }
    (void)writeAudit("Zrušení pravidla dozoru %d"_cz, number);
    // The rule's judged state goes with it: a later rule that gets its number starts afresh.
    TABDOZORST state;
    // A missing state table has no rows to remove, and it is not created here.
    if (!state.exists()) return true;
    if (!state.open(0, 1, 0)) {
        error = state.errorText();
        return false;
    }
    bool more = state.first();
    while (more && !state.eof()) {
        if (state.rec.rule == number) {
            if (!state.deleteCurrent()) {
                error = state.errorText();
                return false;
            }
            more = state.first();
            continue;
        }
        more = state.next();
    }
    // The loop also ends when first() or next() fails, so lastError tells a read error from the
    // end of the table.
    if (state.lastError()) {
        error = state.errorText();
        return false;
    }
    return true;
}

std::string minutesText(long long seconds) {
    // Whole minutes print without decimals: 120 seconds gives "2".
    if (seconds % 60 == 0) return std::to_string(seconds / 60);
    // Otherwise two decimals are printed and trailing zeros and a bare point dropped: 30 seconds
    // gives "0.50", then "0,5"; 90 gives "1,5"; 20 gives "0,33".
    std::string s = text::format("%.2f", static_cast<double>(seconds) / 60.0);
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    for (char& c : s)
        if (c == '.') c = ',';
    return s;
}

bool parseMinutes(std::string_view textIn, long long& seconds) {
    std::string s(text::trim(textIn));
    if (s.empty()) return false;
    for (char& c : s)
        if (c == ',') c = '.';
    for (char c : s)
        if (!(c == '.' || (c >= '0' && c <= '9'))) return false;
    char* end = nullptr;
    const double minutes = std::strtod(s.c_str(), &end);
    // strtod must use the whole text: "1.2.3" stops at the second point and "." alone reads
    // nothing, so both are refused.
    if (end == s.c_str() || *end != '\0' || !std::isfinite(minutes)) return false;
    // Minutes become rounded seconds: "0,5" gives 30, "1.25" gives 75, "0.001" gives 0, which
    // ruleProblem then refuses as below the minimum.
    seconds = std::llround(minutes * 60.0);
    return true;
}

}  // namespace vrx::supervision

namespace vrx::supervision {

bool filterMasks(std::vector<std::string>& out, std::string& error) {
    out.clear();
    TABFILTRY t;
    if (!t.open(0, 0, 0)) {
        error = t.errorText();
        return false;
    }
    for (bool more = t.first(); more && !t.eof(); more = t.next()) out.emplace_back(t.rec.Maska);
    if (t.lastError()) {
        error = t.errorText();
        return false;
    }
    return true;
}

std::string ruleLine(const Rule& rule) {
    // Columns: number right-aligned in 3, kind padded to 24, limit right-aligned in 8 before
    // "min", then the name and a mark for a rule switched off.
    return text::format("%3d  %-24s %8s min  %s%s", rule.number, kindName(rule.kind).c_str(),
                        minutesText(rule.limitSeconds).c_str(), rule.name.c_str(), rule.active ? "" : "  (vypnuto)");
}

}  // namespace vrx::supervision
