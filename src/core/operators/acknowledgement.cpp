/*
 * Stores and reads the answers to alarms in the table POTVRZ, and keeps this station's waiting
 * alarms until they are answered or escalated. TABPOTVRZ maps its record buffer to the eleven
 * schema fields by position. Each free function opens its own cursor for one job and closes it
 * again. AlarmWatch keeps its alarms in one vector: raise adds or merges, confirm, silence,
 * pictureClosed and forget remove, and due marks. escalate first drops the alarms that
 * acknowledgedAnywhere finds answered, then acts on what due returns.
 */
#include "operators/acknowledgement.h"

#include <unistd.h>

#include <algorithm>

#include "operators/audit.h"
#include "platform/messages.h"
#include "settings/inisoubor.h"
#include "text/cz.h"
#include "text/dates.h"
#include "text/strutil.h"

namespace vrx {

// ---- POTVRZ ----

db::TableSchema TABPOTVRZ::schema() {
    // The field order here is the index order that loadRecord and storeRecord use, so reordering
    // the schema means changing both.
    return {{intField("Cislo"), dateField("Datum"), intField("Cas"), stringField("Operator", kOperatorChars),
             stringField("Stanice", kStationChars), intField("Zaznam"), stringField("Filtr", kFilterChars),
             intField("Zpusob"), intField("Prodleva"), stringField("Duvod", kReasonChars), boolField("Plany")},
            {primaryIndex("CisloIdx", {"Cislo"}), secondaryIndex("ZaznamIdx", {"Zaznam"})}};
}

bool TABPOTVRZ::loadRecord() {
    rec.Cislo = static_cast<int>(fieldInt(0));
    rec.Datum = static_cast<long>(fieldInt(1));
    rec.Cas = static_cast<int>(fieldInt(2));
    rec.Operator = fieldString(3);
    rec.Stanice = fieldString(4);
    rec.Zaznam = static_cast<int>(fieldInt(5));
    rec.Filtr = fieldString(6);
    rec.Zpusob = static_cast<int>(fieldInt(7));
    rec.Prodleva = static_cast<int>(fieldInt(8));
    rec.Duvod = fieldString(9);
    rec.Plany = fieldBool(10);
    return true;
}

bool TABPOTVRZ::storeRecord() {
    // The length check comes before any setField, so a refused record writes nothing into the
    // table buffer.
    if (!fits()) return false;
    setField(0, rec.Cislo);
    setField(1, rec.Datum);
    setField(2, rec.Cas);
    setField(3, rec.Operator);
    setField(4, rec.Stanice);
    setField(5, rec.Zaznam);
    setField(6, rec.Filtr);
    setField(7, rec.Zpusob);
    setField(8, rec.Prodleva);
    setField(9, rec.Duvod);
    // The boolField is written as 1 or 0.
    setField(10, rec.Plany ? 1 : 0);
    return true;
}

bool TABPOTVRZ::fits() const {
    return rec.Operator.size() <= kOperatorChars && rec.Stanice.size() <= kStationChars &&
           rec.Filtr.size() <= kFilterChars && rec.Duvod.size() <= kReasonChars;
}

bool TABPOTVRZ::create() {
    return createTable(schema());
}

bool TABPOTVRZ::selectIndex(int n) {
    // Only n == 1 names ZaznamIdx; any other n passes an empty index name to useIndex.
    return useIndex(n == 1 ? "ZaznamIdx" : "");
}

bool TABPOTVRZ::rebuildIndexes() {
    return rebuildIndexesOf(schema());
}

bool TABPOTVRZ::findEntry(int cislo) {
    return findKey({{"Cislo", {cislo, {}}}});
}

namespace operators {
namespace {

// A filter in an audit text: its first 30 characters and "..." when longer, as the deletion of a
// filter names it.
std::string shortFilter(const std::string& mask) {
    // A 45-character mask becomes its first 30 characters plus "...", 33 in all; a mask of exactly
    // 30 stays whole.
    return mask.size() > 30 ? mask.substr(0, 30) + "..." : mask;
}

// The station's host name, whole (the registry's station name may be a shortened form).
std::string hostName() {
    // The buffer is zeroed and one byte is held back, so a name cut by gethostname still ends in a
    // terminator. A failed call gives an empty station name.
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) return {};
    return host;
}

}  // namespace

const char* ackKindName(int kind) {
    // Any kind other than kSilenced, an unknown value included, is named a confirmation.
    return kind == TABPOTVRZ::kSilenced ? "umlčení"_cz : "potvrzení"_cz;
}

bool writeAcknowledgement(const AlarmId& alarm, int kind, long delaySeconds) {
    TABPOTVRZ t;
    auto report = [&t](const std::string& cause) {
        platform::notifyError(std::string("Nelze zapsat do tabulky POTVRZ"_cz) + "\n" + cause);
        return false;
    };
    if (!t.open(0, 1, 1)) return report(t.errorText());
    bool stored = false;
    // At most two tries: a failed beginTransaction, or a refused save or commit, goes round once
    // more and recounts the number from the last entry.
    for (int attempt = 0; attempt < 2 && !stored; ++attempt) {
        if (!t.beginTransaction()) continue;
        long number = 1;
        // The number is one past the last entry's number, or 1 on an empty table; a last Cislo of
        // 41 gives 42.
        if (t.last()) number = t.rec.Cislo + 1;
        t.clearRecord();
        t.rec.Cislo = static_cast<int>(number);
        t.rec.Datum = text::today();
        t.rec.Cas = static_cast<int>(text::nowTime());
        t.rec.Operator = currentOperatorName();
        t.rec.Stanice = hostName();
        t.rec.Zaznam = static_cast<int>(alarm.record);
        t.rec.Filtr = alarm.filter;
        t.rec.Zpusob = kind;
        // A negative delay is stored as 0.
        t.rec.Prodleva = static_cast<int>(std::max(0L, delaySeconds));
        // Texts that are too long are not retried, because the same buffer would be refused again.
        if (!t.fits()) {
            t.close();
            return report("Jméno stanice, operátora nebo filtru je delší, než tabulka pojme."_cz);
        }
        stored = t.save(1) && t.commitTransaction();
        if (!stored) t.rollbackTransaction();
    }
    // The cause is taken before close().
    const std::string cause = stored ? std::string() : t.errorText();
    t.close();
    if (!stored) return report(cause);
    // The audit line is written only after the entry was stored.
    writeAudit(kind == TABPOTVRZ::kSilenced ? "Umlčení alarmu %ld, filtr %s"_cz : "Potvrzení alarmu %ld, filtr %s"_cz,
               alarm.record, shortFilter(alarm.filter).c_str());
    return true;
}

bool setAcknowledgementReason(int number, const std::string& reason, bool falseAlarm, std::string& error) {
    // The length is checked before the table is opened, so an over-long reason never touches
    // POTVRZ.
    if (reason.size() > TABPOTVRZ::kReasonChars) {
        error = text::format("Důvod je delší než %d znaků."_cz, static_cast<int>(TABPOTVRZ::kReasonChars));
        return false;
    }
    TABPOTVRZ t;
    if (!t.open(0, 1, 0) || !t.findEntry(number)) {
        error = std::string("Nelze zapsat do tabulky POTVRZ"_cz) + "\n" + t.errorText();
        t.close();
        return false;
    }
    t.rec.Duvod = reason;
    t.rec.Plany = falseAlarm;
    // The record number is kept for the audit text written after close().
    const long record = t.rec.Zaznam;
    // Both save and flush must succeed before the audit line is written; either failure gives the
    // table's error text.
    if (!t.save(0) || !t.flush()) {
        error = std::string("Nelze zapsat do tabulky POTVRZ"_cz) + "\n" + t.errorText();
        t.close();
        return false;
    }
    t.close();
    writeAudit("Důvod potvrzení alarmu %ld"_cz, record);
    return true;
}

bool acknowledgedAnywhere(const AlarmId& alarm) {
    TABPOTVRZ t;
    // An unopenable table gives false, so the alarm stays in the watch and may be escalated.
    if (!t.open(0, 0, 0)) return false;
    bool found = false;
    // The walk follows ZaznamIdx, so it stops at the first entry past the alarm's record. Looking
    // for record 500, it reads only entries up to 500 plus the first one above it.
    if (t.selectIndex(1) && t.first()) {
        while (!t.eof()) {
            if (t.rec.Zaznam == alarm.record && t.rec.Filtr == alarm.filter) {
                found = true;
                break;
            }
            if (t.rec.Zaznam > alarm.record || !t.next()) break;
        }
    }
    t.close();
    return found;
}

bool readAcknowledgements(std::vector<TABPOTVRZ::Record>& out, std::string& error) {
    out.clear();
    TABPOTVRZ t;
    if (!t.open(0, 0, 1)) {
        error = std::string("Nelze otevřít tabulku POTVRZ"_cz) + "\n" + t.errorText();
        return false;
    }
    if (t.first()) {
        while (!t.eof()) {
            out.push_back(t.rec);
            if (!t.next()) break;
        }
    }
    // lastError() tells a read failure apart from the end of the table; out still keeps the
    // entries read before the failure.
    const bool failed = static_cast<bool>(t.lastError());
    if (failed) error = std::string("Nelze číst tabulku POTVRZ"_cz) + "\n" + t.errorText();
    t.close();
    return !failed;
}

std::string delayText(long s) {
    // 45 gives "45 s", 125 gives "2 min 05 s", and 3725 gives "1 h 02 min"; from one hour on, the
    // seconds are dropped.
    if (s < 60) return text::format("%ld s", s);
    if (s < 3600) return text::format("%ld min %02ld s", s / 60, s % 60);
    return text::format("%ld h %02ld min", s / 3600, (s % 3600) / 60);
}

std::string acknowledgementHeading() {
    return text::format("%-10s %-8s %-20s %8s %-13s %-9s %-4s %s"_cz, "Datum", "Čas"_cz, "Operátor"_cz, "Záznam"_cz,
                        "Za", "Způsob"_cz, "Planý"_cz, "Filtr / důvod / stanice"_cz);
}

std::string acknowledgementLine(const TABPOTVRZ::Record& r) {
    // The widths match acknowledgementHeading's columns. The reason is appended only when present,
    // and the station always is.
    std::string line = text::format("%-10s %-8s %-20s %8d %-13s %-9s %-4s %s", text::formatDate(r.Datum).c_str(),
                                    text::formatTime(r.Cas).c_str(), r.Operator.c_str(), r.Zaznam,
                                    delayText(r.Prodleva).c_str(), ackKindName(r.Zpusob), r.Plany ? "Ano" : "",
                                    r.Filtr.c_str());
    if (!r.Duvod.empty()) line += " / " + r.Duvod;
    line += " / " + r.Stanice;
    return line;
}

std::vector<std::string> acknowledgementPrintLines(const std::vector<TABPOTVRZ::Record>& entries) {
    constexpr size_t kWidth = 230;  // a line of PROHL
    constexpr size_t kIndent = 4;
    std::vector<std::string> out{"Potvrzení alarmů"_cz, "", acknowledgementHeading()};
    for (const auto& e : entries) {
        const std::string line = acknowledgementLine(e);
        out.push_back(line.substr(0, kWidth));
        // A 500-character line gives characters 0–229, then four spaces plus 230–455, then four
        // spaces plus 456–499. Every line stays within 230 characters.
        for (size_t at = kWidth; at < line.size(); at += kWidth - kIndent)
            out.push_back(std::string(kIndent, ' ') + line.substr(at, kWidth - kIndent));
    }
    return out;
}

// ---- AlarmWatch ----

void AlarmWatch::raise(Alarm alarm) {
    // An alarm with neither a picture nor a looping sound has nothing to wait for and is not kept.
    if (!alarm.picture && !alarm.looping) return;
    // A repeat of a kept alarm only adds its flags and any missing sound. The first raised time
    // stays, so raising again does not put off the escalation.
    for (Alarm& a : alarms_) {
        if (a.id == alarm.id) {
            a.picture = a.picture || alarm.picture;
            a.looping = a.looping || alarm.looping;
            if (a.sound.empty()) a.sound = alarm.sound;
            return;
        }
    }
    alarms_.push_back(std::move(alarm));
}

std::optional<AlarmWatch::Alarm> AlarmWatch::confirm(const AlarmId& id) {
    const auto it = std::find_if(alarms_.begin(), alarms_.end(), [&](const Alarm& a) { return a.id == id; });
    if (it == alarms_.end()) return std::nullopt;
    // The copy is taken before erase, which invalidates the iterator.
    Alarm a = *it;
    alarms_.erase(it);
    return a;
}

std::vector<AlarmWatch::Alarm> AlarmWatch::silence() {
    std::vector<Alarm> answered;
    for (Alarm& a : alarms_) {
        // Only looping alarms are answered. After their loop is cleared, those without a picture
        // are removed by the erase_if below.
        if (!a.looping) continue;
        answered.push_back(a);
        a.looping = false;
    }
    std::erase_if(alarms_, [](const Alarm& a) { return !a.picture && !a.looping; });
    return answered;
}

std::vector<AlarmWatch::Alarm> AlarmWatch::due(Clock::time_point now, std::chrono::seconds limit) {
    std::vector<Alarm> out;
    // A zero or negative limit marks nothing as escalated.
    if (limit.count() <= 0) return out;
    for (Alarm& a : alarms_) {
        // escalated keeps each alarm from being returned twice. With a 300 s limit, an alarm
        // raised at t is due from t+300 s.
        if (a.escalated || now - a.raised < limit) continue;
        a.escalated = true;
        // Its sound plays again, repeating: it waits for silencing as well.
        if (!a.sound.empty()) a.looping = true;
        out.push_back(a);
    }
    // What nobody can answer any more leaves once escalated.
    std::erase_if(alarms_, [](const Alarm& a) { return a.escalated && !a.picture && !a.looping; });
    return out;
}

void AlarmWatch::pictureClosed(const AlarmId& id, bool escalationOn) {
    const auto it =
        std::find_if(alarms_.begin(), alarms_.end(), [&](const Alarm& a) { return a.id == id && a.picture; });
    if (it == alarms_.end()) return;
    it->picture = false;
    it->closed = true;
    // With escalation off, or the alarm already escalated, nothing is left to wait for unless its
    // sound still loops. Otherwise it stays with closed set, so due can still escalate it.
    if ((!escalationOn || it->escalated) && !it->looping) alarms_.erase(it);
}

void AlarmWatch::forget(const std::function<bool(const AlarmId&)>& answered) {
    std::erase_if(alarms_, [&](const Alarm& a) { return answered(a.id); });
}

EscalationSettings EscalationSettings::read() {
    const INISOUBOR& ini = settings();
    EscalationSettings s;
    // A negative setting is clamped to 0 minutes; a setting of 5 gives a 300 s limit.
    s.limit = std::chrono::minutes(std::max(0, ini.readNumber("SYSTEM", "EskalaceAlarmu", 0)));
    s.program = ini.readString("SYSTEM", "EskalaceProgram", "");
    s.parameters = ini.readString("SYSTEM", "EskalaceParametry", "");
    return s;
}

int escalate(AlarmWatch& watch, AlarmWatch::Clock::time_point now, const EscalationSettings& settings,
             EscalationTarget& target) {
    // These early returns, and the anyDue check below, keep POTVRZ from being read unless some
    // alarm is actually due.
    if (settings.limit.count() <= 0 || watch.waiting().empty()) return 0;
    // Another station may have answered the alarm meanwhile: it is not escalated here.
    bool anyDue = false;
    for (const auto& a : watch.waiting()) anyDue = anyDue || (!a.escalated && now - a.raised >= settings.limit);
    if (!anyDue) return 0;
    // forget queries POTVRZ once for each waiting alarm before due runs, so answered alarms are
    // not escalated.
    watch.forget([](const AlarmId& id) { return acknowledgedAnywhere(id); });
    const auto due = watch.due(now, settings.limit);
    // Every escalated alarm gets an audit line and a forward. The sound is replayed only when the
    // alarm has one, and the program is started only when one is set.
    for (const auto& a : due) {
        writeAudit("Eskalace alarmu %ld, filtr %s"_cz, a.id.record, shortFilter(a.id.filter).c_str());
        if (!a.sound.empty()) target.soundAgain(a);
        if (!settings.program.empty()) target.startProgram(settings.program, settings.parameters, a);
        target.forward(a);
    }
    return static_cast<int>(due.size());
}

}  // namespace operators
}  // namespace vrx
