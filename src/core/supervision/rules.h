#pragma once
// Supervision rules and their shared state.
//
// The rules live in the shared table DOZOR, so every station of the site sees the same ones; the
// state of each rule's watch lives in the shared table DOZORST. Only a collecting station judges
// (it sees the port, and its intake stores the records); every station shows what DOZORST says.
// FILTRY is not touched: a rule names the filter whose actions an alarm sets off by its mask.
#include <string>
#include <string_view>
#include <vector>

#include "db/tabulka.h"

namespace vrx::supervision {

enum class RuleKind : int {
    LineSilence = 1,     // no line from the panel for the limit (judged by each collecting station)
    FilterSilence = 2,   // no record matching mask A for the limit
    MissingRestore = 3,  // a record matching mask A not followed by one matching mask B within the limit
};

// Limits a rule may have: at least a second, at most a week.
constexpr long long kMinLimitSeconds = 1;
constexpr long long kMaxLimitSeconds = 7LL * 24 * 3600;

// Sizes of the text fields (characters); longer values are refused, never cut.
constexpr size_t kNameSize = 60;
constexpr size_t kStationSize = 255;
constexpr size_t kMaskSize = 120;  // as a filter's mask
constexpr size_t kRecordTextSize = 200;
constexpr size_t kMessageSize = 1000;

struct Rule {
    int number = 0;  // "Cislo", the key
    RuleKind kind = RuleKind::LineSilence;
    std::string name;     // "Nazev": what the alarm calls the rule
    std::string station;  // "Stanice": the collecting station of a line rule; "" every one
    long long limitSeconds = 60;
    std::string maskA;  // "MaskaA": the watched filter's mask, or the record that starts the wait
    int typeA = 0;      // mask types as a filter's (0 text, 1 wildcard, 2 regular expression)
    std::string maskB;  // "MaskaB": the restore
    int typeB = 0;
    std::string actionFilter;  // "Filtr": the mask of the filter whose actions an alarm sets off
    bool active = true;        // "Aktivni"
    bool operator==(const Rule&) const = default;
};

// The shared rules.
class TABDOZOR : public TABULKA {
  public:
    Rule rec;
    TABDOZOR(std::string_view alias = "VRXSPOL", std::string_view name = "DOZOR") : TABULKA(alias, name) {}
    bool loadRecord() override;
    bool storeRecord() override;
    void clearRecord() override { rec = Rule{}; }
    bool create() override;
    bool selectIndex(int) override { return useIndex(""); }
    bool rebuildIndexes() override;
    [[nodiscard]] bool findRule(int number);
    static db::TableSchema schema();
    db::TableSchema layout() const override { return schema(); }
};

enum class WatchState : int {
    Idle = 0,     // nothing to wait for (a restore rule without a pending record)
    Waiting = 1,  // the limit is running
    Alarm = 2,    // the limit has passed; the return is awaited
};

// The state of one rule's watch (for line rules one per collecting station).
struct WatchRow {
    int rule = 0;                         // "Pravidlo"
    std::string station;                  // "Stanice": the judging station of a line rule, "" for the others
    WatchState state = WatchState::Idle;  // "Stav"
    long record = 0;                      // "Zaznam": the record that started the wait (0: none)
    std::string text;                     // "Text": its text
    long long elapsedMs = 0;              // "Uplynulo": time of the wait judged until "Cas"
    long long utc = 0;                    // "Cas": when the row was written (seconds since 1970, UTC)
    long lastRecord = 0;                  // "Posledni": the last record of HISTOR judged
    long long event = 0;                  // "Udalost": counts the alarms and returns; stations show each once
    std::string message;                  // "Zprava": the text of the last alarm or return
    bool operator==(const WatchRow&) const = default;
};

class TABDOZORST : public TABULKA {
  public:
    WatchRow rec;
    TABDOZORST(std::string_view alias = "VRXSPOL", std::string_view name = "DOZORST") : TABULKA(alias, name) {}
    bool loadRecord() override;
    bool storeRecord() override;
    void clearRecord() override { rec = WatchRow{}; }
    bool create() override;
    bool selectIndex(int) override { return useIndex(""); }
    bool rebuildIndexes() override;
    [[nodiscard]] bool findWatch(int rule, const std::string& station);
    static db::TableSchema schema();
    db::TableSchema layout() const override { return schema(); }
};

// Why a rule cannot be stored (a Czech text), "" when it can. Masks are checked as a filter's.
std::string ruleProblem(const Rule& rule);

// Reading and editing the rules, as the rules dialog does it. Every change is written to the audit.
// The tables are created when missing. Failures return false with the cause in `error` (the table's
// file and the engine's words).
bool loadRules(std::vector<Rule>& out, std::string& error);
// A new rule (number 0) gets the next free number.
bool storeRule(Rule& rule, std::string& error);
bool deleteRule(int number, std::string& error);

// The limit written in minutes as the dialog shows it ("5", "0,5").
std::string minutesText(long long seconds);
// Minutes as typed ("5", "0,5", "1.25") to seconds, rounded; false when not a number.
bool parseMinutes(std::string_view text, long long& seconds);

std::string kindName(RuleKind kind);

}  // namespace vrx::supervision

namespace vrx::supervision {

// The masks of this station's filters (FILTRY), for the choice of a rule's filter.
bool filterMasks(std::vector<std::string>& out, std::string& error);

// One line of the rules dialog's list: number, kind, limit and name.
std::string ruleLine(const Rule& rule);

}  // namespace vrx::supervision
