#pragma once
// Who answered which alarm: the confirmation of an alarm picture and the silencing of an alarm
// sound are kept in the shared table POTVRZ (one entry per alarm answered, with the operator, the
// station, the record and the filter, how long the alarm waited, and an optional reason and
// false-alarm mark added later), each written to the audit as well. The alarms a station shows
// wait in an `AlarmWatch` until they are answered; one not answered within the time set is
// escalated once.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/tabulka.h"

namespace vrx {

// The acknowledgements of alarms (shared, alias "VRXSPOL", table "POTVRZ"). Texts are Windows-1250
// in the buffer and never cut: what does not fit a field is refused by `save` (see fits()).
class TABPOTVRZ : public TABULKA {
  public:
    enum Kind { kConfirmed = 1, kSilenced = 2 };
    static constexpr size_t kOperatorChars = 20;
    static constexpr size_t kStationChars = 255;
    static constexpr size_t kFilterChars = 120;
    static constexpr size_t kReasonChars = 120;
    struct Record {
        int Cislo = 0;
        long Datum = 0;  // day number of the answer
        int Cas = 0;     // milliseconds since midnight, whole seconds
        std::string Operator;
        std::string Stanice;  // the host name of the station, whole
        int Zaznam = 0;       // the HISTOR record that completed the match
        std::string Filtr;    // the filter's mask as stored in FILTRY
        int Zpusob = kConfirmed;
        int Prodleva = 0;  // seconds from the alarm to its answer, on the station's monotonic clock
        std::string Duvod;
        bool Plany = false;  // "planý poplach"
    } rec;

    TABPOTVRZ(std::string_view alias = "VRXSPOL", std::string_view name = "POTVRZ") : TABULKA(alias, name) {}
    bool loadRecord() override;
    bool storeRecord() override;
    void clearRecord() override { rec = Record{}; }
    bool create() override;
    bool selectIndex(int n) override;
    bool rebuildIndexes() override;
    [[nodiscard]] bool findEntry(int cislo);
    static db::TableSchema schema();
    db::TableSchema layout() const override { return schema(); }
    // Whether every text of the buffer fits its field whole.
    bool fits() const;
};

namespace operators {

// One alarm as a station raised it: the record and the filter that fired.
struct AlarmId {
    long record = 0;
    std::string filter;  // stored mask
    bool operator==(const AlarmId&) const = default;
};

// The words of the kinds in the list and the audit ("potvrzení", "umlčení").
const char* ackKindName(int kind);

// Writes the answer to an alarm into POTVRZ (the next number in one write transaction, today's
// date and time, the current operator and this station's host name) and the audit entry
// "Potvrzení alarmu %ld, filtr %s" or "Umlčení alarmu %ld, filtr %s" (a filter longer than 30
// characters shown as its first 30 followed by "..."). A failure is reported with its cause
// ("Nelze zapsat do tabulky POTVRZ") and gives false.
bool writeAcknowledgement(const AlarmId& alarm, int kind, long delaySeconds);

// Sets the reason and the false-alarm mark of entry `number` (the entry and the event stay) and
// writes the audit entry "Důvod potvrzení alarmu %ld" of the entry's record. A reason longer than
// TABPOTVRZ::kReasonChars is refused (false, `error` says why); so is a failed write, with its cause.
bool setAcknowledgementReason(int number, const std::string& reason, bool falseAlarm, std::string& error);

// Whether any station has answered the alarm (confirmed its picture or silenced its sound).
// Unreadable table: false (the alarm is rather escalated once too often than never).
bool acknowledgedAnywhere(const AlarmId& alarm);

// The entries of POTVRZ in number order; false with the cause when the table cannot be read.
bool readAcknowledgements(std::vector<TABPOTVRZ::Record>& out, std::string& error);

// One line of the list and of its print: date, time, operator, record, delay, kind, false-alarm
// mark, filter, reason, station (Windows-1250).
std::string acknowledgementLine(const TABPOTVRZ::Record& r);
// The heading over those lines.
std::string acknowledgementHeading();
// The heading and the lines of the entries for printing through the view table: a line longer
// than the view table's 230 characters goes on in indented lines, nothing of it is left out.
std::vector<std::string> acknowledgementPrintLines(const std::vector<TABPOTVRZ::Record>& entries);
// "%d s", "%d min %02d s" or "%d h %02d min" of a delay in seconds.
std::string delayText(long seconds);

// The alarms of this station waiting for an answer, judged on the monotonic clock: a change of
// the system time or of daylight-saving time neither hastens nor delays an escalation.
class AlarmWatch {
  public:
    using Clock = std::chrono::steady_clock;
    struct Alarm {
        AlarmId id;
        std::string text;   // the record's text (for "$$$" of the escalation program)
        std::string sound;  // the filter's sound, played again on escalation
        Clock::time_point raised;
        bool picture = false;  // waits for "Potvrdit"
        bool looping = false;  // its repeating sound waits for silencing
        bool escalated = false;
        bool closed = false;  // its picture went unconfirmed
    };

    // An alarm whose picture opened (`picture`) or whose sound repeats (`looping`); an alarm that
    // wants neither is not kept. The same alarm raised again (two stations, a rebuild) is kept once.
    void raise(Alarm alarm);
    // The picture of the alarm was confirmed: the alarm is answered and leaves the watch. nullopt
    // when it was not waiting.
    std::optional<Alarm> confirm(const AlarmId& id);
    // The sound was silenced: every alarm whose repeating sound was waiting is answered; those
    // with a picture keep waiting for it. Returns the alarms answered.
    std::vector<Alarm> silence();
    // The alarms not answered `limit` after they were raised and not escalated before; each is
    // returned once. A limit of zero escalates nothing.
    std::vector<Alarm> due(Clock::time_point now, std::chrono::seconds limit);
    // The alarm's picture closed without being confirmed (the ring of pictures took its place): it
    // can no longer be confirmed. With `escalationOn` it stays until its escalation, else it
    // leaves at once; a repeating sound keeps it until silenced either way.
    void pictureClosed(const AlarmId& id, bool escalationOn);
    // Drops the alarms `answered` says another station has answered.
    void forget(const std::function<bool(const AlarmId&)>& answered);

    const std::vector<Alarm>& waiting() const { return alarms_; }

  private:
    std::vector<Alarm> alarms_;
};

// What an escalation does besides sounding again. The forwarding of events to another system
// plugs in here (`forward`); until it exists nothing is forwarded.
class EscalationTarget {
  public:
    virtual ~EscalationTarget() = default;
    // The alarm's sound again, repeating until silenced.
    virtual void soundAgain(const AlarmWatch::Alarm& alarm) = 0;
    // The program of the escalation settings with "$$$" standing for the record's text.
    virtual void startProgram(const std::string& program, const std::string& parameters,
                              const AlarmWatch::Alarm& alarm) = 0;
    // Hands the escalated alarm on to the forwarding of events.
    virtual void forward(const AlarmWatch::Alarm&) {}
};

// The escalation settings of section "SYSTEM": "EskalaceAlarmu" minutes until an unanswered alarm
// is escalated (0, the default: never), "EskalaceProgram" and "EskalaceParametry" the program
// started then (empty: none).
struct EscalationSettings {
    std::chrono::seconds limit{0};
    std::string program, parameters;
    static EscalationSettings read();
};

// One look at the watch: the alarms answered by another station leave it, the ones due are
// escalated (sound, program, forward) and written to the audit ("Eskalace alarmu %ld, filtr %s").
// Returns the number escalated.
int escalate(AlarmWatch& watch, AlarmWatch::Clock::time_point now, const EscalationSettings& settings,
             EscalationTarget& target);

}  // namespace operators
}  // namespace vrx
