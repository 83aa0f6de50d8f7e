/*
 * Judges the supervision rules on a collecting station and shows their state on every station. A
 * Watch per active rule, keyed by rule number and, for line rules only, the judging station, holds
 * the WatchRow as it would be stored plus in-memory timing: elapsedMs counts up to baseMono, and
 * elapsed() adds the monotonic time since. tick() rereads DOZOR every kReadPeriodMs and, while
 * judging, reads new HISTOR records, checks the limits and writes changed rows to DOZORST. show()
 * presents each alarm or return once by the row's event counter, which write() also uses to let
 * another station's earlier transition stand.
 */
#include "supervision/supervisor.h"

#include <algorithm>

#include "db/tables.h"
#include "logs/alarm_actions.h"
#include "logs/filtermgr.h"
#include "platform/messages.h"
#include "text/charset.h"
#include "text/cz.h"
#include "text/strutil.h"

namespace vrx::supervision {

namespace {

using Key = std::pair<int, std::string>;

bool matches(const std::string& mask, int type, const std::string& text) {
    // Matching goes through a FILTER built with the rule's mask and type, so a rule mask matches
    // what the same mask does in a filter.
    FILTER f;
    f.Set(mask, 0, 0, 0xFFFFFF, kScopeUpd, 1, type);
    return f.Matches(text);
}

std::string duration(long long ms) {
    // Milliseconds round to the nearest second before minutesText: 89,500 ms gives 90 seconds and
    // "1,5 min".
    return minutesText((ms + 500) / 1000) + " min";
}

}  // namespace

Supervisor::Supervisor(std::string station, bool judging, Clock& clock)
    : station_(std::move(station)), judging_(judging), clock_(clock) {}

Supervisor::~Supervisor() {
    flush();
}

void Supervisor::flush() {
    // An orderly end leaves the waits as judged up to now for the next start.
    if (!judging_) return;
    // Transitions are written with their event raised; other rows that changed, await a first
    // write or are still waiting are written so the time judged so far is kept.
    for (auto& [key, w] : watches_) {
        if (w.transition)
            (void)write(w, true);
        else if (w.dirty || w.pending || w.row.state == WatchState::Waiting)
            (void)write(w, false);
    }
}

void Supervisor::stopped() {
    flush();
    watches_.clear();
    rulesTable_.reset();
    closeHistor();
    state_.reset();
    nextRead_ = 0;
}

long long Supervisor::elapsed(const Watch& w) const {
    // Example: 30,000 ms judged with baseMono 1,000 and the clock at 6,000 gives 35,000 ms; a
    // clock behind baseMono adds nothing.
    return w.row.elapsedMs + std::max(0LL, clock_.monotonicMs() - w.baseMono);
}

void Supervisor::reportFailure(const std::string& what, const TABULKA& table) {
    const std::string text = what + ": " + table.errorText();
    // The same failure text is notified only once in a row; a successful write clears it, so a
    // failure that comes back is shown again.
    if (text == lastFailure_) return;
    lastFailure_ = text;
    platform::notifyError(text);
}

void Supervisor::linesReceived() {
    if (!judging_) return;
    for (auto& [key, w] : watches_) {
        if (w.rule.kind != RuleKind::LineSilence) continue;
        // A line rule in alarm gets its return message first; beginWait then restarts the limit
        // from zero while the transition set by giveBack stays for the next write.
        if (w.row.state == WatchState::Alarm) {
            giveBack(w, text::format("Dozor \"%s\": stanice %s opět přijímá řádky z ústředny (ticho trvalo %s)"_cz,
                                     w.rule.name.c_str(), station_.c_str(), duration(elapsed(w)).c_str()));
        }
        beginWait(w, 0, {});
    }
}

void Supervisor::tick() {
    if (judgingSource_) {
        // After judging starts again the watches come back from DOZORST at the next rule read.
        const bool judging = judgingSource_();
        // A station that stops collecting leaves the waits to the one that collects now.
        if (judging != judging_) watches_.clear();
        judging_ = judging;
    }
    const long long now = clock_.monotonicMs();
    if (now >= nextRead_) {
        nextRead_ = now + kReadPeriodMs;
        readRules();
        show();
    }
    if (!judging_) return;
    // writes_ rises with each successful write, so a transition written in this tick is shown
    // without waiting for the next read.
    const long long before = writes_;
    judgeRecords();
    judgeTime();
    // What this station has just written is shown at once.
    if (writes_ != before) show();
}

void Supervisor::readRules() {
    std::vector<Rule> rules;
    // The table is kept open once it is there (the dialog makes it with the first rule).
    if (!rulesTable_) {
        auto t = std::make_unique<TABDOZOR>();
        if (t->exists()) {
            if (!t->open(0, 0, 0)) {
                reportFailure("Nelze číst pravidla dozoru"_cz, *t);
                return;
            }
            rulesTable_ = std::move(t);
        }
    }
    if (rulesTable_) {
        TABDOZOR& t = *rulesTable_;
        bool more = t.first();
        while (more && !t.eof()) {
            rules.push_back(t.rec);
            more = t.next();
        }
        if (t.lastError()) {
            reportFailure("Nelze číst pravidla dozoru"_cz, t);
            rulesTable_.reset();  // opened again at the next read
            return;
        }
    }
    rules_ = std::move(rules);
    if (!judging_) return;

    // The watches of this station's rules; those of rules removed or switched off are dropped.
    std::map<Key, Watch> kept;
    for (const Rule& r : rules_) {
        if (!r.active) continue;
        Key key{r.number, ""};
        if (r.kind == RuleKind::LineSilence) {
            // A line rule naming a station applies here only when it names this station or its
            // registry name; an empty station applies everywhere.
            if (!r.station.empty() && r.station != station_ && (registryName_.empty() || r.station != registryName_))
                continue;
            // Line watches are keyed by this station and the other kinds by "", so each collecting
            // station keeps its own line watch.
            key.second = station_;
        }
        auto it = watches_.find(key);
        if (it != watches_.end()) {
            // Copied: a read that stops half-way below leaves the watches as they were.
            Watch w = it->second;
            w.rule = r;
            kept.emplace(key, std::move(w));
            continue;
        }
        Watch w;
        w.rule = r;
        w.row.rule = key.first;
        w.row.station = key.second;
        if (!openState(true)) return;
        if (state_->findWatch(key.first, key.second)) {
            // Resumed: the wait goes on from the time judged before, with the time the station was
            // away by the wall clock (the monotonic clock does not outlive the process).
            w.row = state_->rec;
            // Example: a row written at 1,000 seconds UTC and resumed at 1,600 has 600,000 ms
            // added; rows in alarm or idle are not advanced.
            if (w.row.state == WatchState::Waiting)
                w.row.elapsedMs += 1000 * std::max(0LL, clock_.utcSeconds() - w.row.utc);
            w.baseMono = clock_.monotonicMs();
            w.lastWrite = w.baseMono;
        } else if (state_->lastError()) {
            reportFailure("Nelze číst stav dozoru"_cz, *state_);
            return;
        } else {
            // A new watch starts at the end of the log: what was stored before the rule is not judged.
            const long last = lastHistorRecord();
            // A new watch needs the end of HISTOR; without it the read stops, watches_ stays as it
            // was, and the next read tries again.
            if (last < 0) return;
            w.row.lastRecord = last;
            // A restore rule waits for nothing until mask A matches, while a silence rule starts
            // its limit now; dirty and pending have the next judgeTime write the row at once.
            w.row.state = r.kind == RuleKind::MissingRestore ? WatchState::Idle : WatchState::Waiting;
            w.baseMono = clock_.monotonicMs();
            w.dirty = true;
            w.pending = true;
        }
        kept.emplace(key, std::move(w));
    }
    watches_ = std::move(kept);
    // Records renumbered by a deletion: the watches go on from the new end.
    bool recordRules = false;
    for (auto& [key, w] : watches_) recordRules = recordRules || w.rule.kind != RuleKind::LineSilence;
    if (recordRules) {
        const long last = lastHistorRecord();
        if (last >= 0) {
            for (auto& [key, w] : watches_) {
                if (w.rule.kind != RuleKind::LineSilence && w.row.lastRecord > last) {
                    w.row.lastRecord = last;
                    w.dirty = true;
                }
            }
        }
    }
}

bool Supervisor::openState(bool writable) {
    // An open table is reused unless writing is asked of one opened read-only; then it is reopened
    // writable. A read-only request never creates a missing table.
    if (state_ && state_->isOpen() && (!writable || stateWritable_)) return true;
    state_ = std::make_unique<TABDOZORST>();
    if (!writable && !state_->exists()) {
        state_.reset();
        return false;
    }
    if (!state_->open(0, writable ? 1 : 0, writable ? 1 : 0)) {
        reportFailure("Nelze otevřít tabulku DOZORST"_cz, *state_);
        state_.reset();
        return false;
    }
    stateWritable_ = writable;
    return true;
}

bool Supervisor::openHistor() {
    if (histor_ && histor_->isOpen()) return true;
    closeHistor();
    histor_ = std::make_unique<TABHISTOR>();
    placeByNumber_ = std::make_unique<TABHISTOR>();
    placeByDay_ = std::make_unique<TABHISTOR>();
    // histor_ is scanned, and HistorPlace gets one handle on the default index and one on index 1;
    // any failure closes all three.
    for (TABHISTOR* t : {histor_.get(), placeByNumber_.get(), placeByDay_.get()}) {
        if (!t->open(0, 0, 0) || (t == placeByDay_.get() && !t->selectIndex(1))) {
            reportFailure("Dozor nemůže číst úplný provozní deník"_cz, *t);
            closeHistor();
            return false;
        }
    }
    place_ = std::make_unique<HistorPlace>(*placeByNumber_, *placeByDay_);
    return true;
}

void Supervisor::closeHistor() {
    place_.reset();
    placeSet_ = false;
    placeByNumber_.reset();
    placeByDay_.reset();
    histor_.reset();
}

long Supervisor::lastHistorRecord() {
    if (!openHistor()) return -1;
    if (histor_->last()) return histor_->rec.Cislo;
    if (histor_->lastError()) {
        reportFailure("Dozor nemůže číst úplný provozní deník"_cz, *histor_);
        closeHistor();
        return -1;
    }
    return 0;
}

void Supervisor::judgeRecords() {
    long from = -1;
    for (auto& [key, w] : watches_) {
        if (w.rule.kind == RuleKind::LineSilence) continue;
        // Reading starts after the lowest lastRecord of the record watches; with none there is
        // nothing to read.
        if (from < 0 || w.row.lastRecord < from) from = w.row.lastRecord;
    }
    if (from < 0 || !openHistor()) return;
    // Another station's deletion numbers the records anew: the watches go on after the record last
    // judged, under the number it has now, so that nothing stored afterwards goes unjudged.
    if (!placeSet_ || place_->last() != from) {
        place_->set(from);
        placeSet_ = true;
    } else {
        bool moved = false;
        if (!place_->follow(moved)) {
            reportFailure("Dozor nemůže číst úplný provozní deník"_cz, *placeByNumber_);
            closeHistor();
            return;
        }
        if (moved) {
            // Example: from is 500 and a deletion of 20 earlier records makes the same record 480:
            // shift is -20, a watch at 510 goes on from 490, and no number drops below 0.
            const long shift = place_->last() - from;
            for (auto& [key, w] : watches_) {
                if (w.rule.kind == RuleKind::LineSilence) continue;
                w.row.lastRecord = std::max(0L, w.row.lastRecord + shift);
                w.dirty = true;
            }
            from = place_->last();
        }
    }
    std::unique_ptr<db::RowScan> walk = histor_->scan({"Cislo", "Retezec", "Datum"});
    if (!walk || !walk->start(from + 1)) {
        reportFailure("Dozor nemůže číst úplný provozní deník"_cz, *histor_);
        closeHistor();
        return;
    }
    std::string text;
    // At most kRecordsPerTick records are read per tick; the rest follow at later ticks from the
    // advanced lastRecord values.
    for (int n = 0; n < kRecordsPerTick; ++n) {
        const int got = walk->step();
        // A failed step is notified once per distinct cause; HISTOR stays open and the next tick
        // starts again from the lowest lastRecord.
        if (got < 0) {
            const std::string cause = walk->error().message;
            walk.reset();
            if (cause != lastFailure_) {
                lastFailure_ = cause;
                platform::notifyError("Dozor nemůže číst úplný provozní deník: "_cz + cause);
            }
            return;
        }
        if (got == 0) break;
        const long number = static_cast<long>(walk->integer(0));
        text::utf8ToCp1250(walk->text(1), text);
        for (auto& [key, w] : watches_) {
            // Each watch takes only records after its own lastRecord, so watches standing at
            // different points judge each record once.
            if (w.rule.kind == RuleKind::LineSilence || w.row.lastRecord >= number) continue;
            w.row.lastRecord = number;
            w.dirty = true;
            judgeRecord(w, number, text);
        }
        place_->take(static_cast<int>(number), static_cast<long>(walk->integer(2)), text);
    }
    walk->stop();
}

void Supervisor::judgeRecord(Watch& w, long number, const std::string& text) {
    const Rule& r = w.rule;
    if (r.kind == RuleKind::FilterSilence) {
        // A silence rule restarts its limit at every matching record, and one in alarm first
        // records its return; the row is not pending, so it is written at the persist period.
        if (!matches(r.maskA, r.typeA, text)) return;
        if (w.row.state == WatchState::Alarm) {
            giveBack(w,
                     text::format("Dozor \"%s\": opět záznam filtru \"%s\" (ticho trvalo %s): %ld %s"_cz,
                                  r.name.c_str(), r.maskA.c_str(), duration(elapsed(w)).c_str(), number, text.c_str()));
        }
        beginWait(w, number, text);
        return;
    }
    // A restore ends the wait; a record that starts one while none runs begins it.
    if (w.row.state != WatchState::Idle && matches(r.maskB, r.typeB, text)) {
        if (w.row.state == WatchState::Alarm) {
            giveBack(w, text::format("Dozor \"%s\": obnova záznamu %ld přišla po %s: %ld %s"_cz, r.name.c_str(),
                                     w.row.record, duration(elapsed(w)).c_str(), number, text.c_str()));
        }
        w.row.state = WatchState::Idle;
        w.row.record = 0;
        w.row.text.clear();
        w.row.elapsedMs = 0;
        w.baseMono = clock_.monotonicMs();
        w.pending = true;
        return;
    }
    if (w.row.state == WatchState::Idle && matches(r.maskA, r.typeA, text)) {
        beginWait(w, number, text);
        w.pending = true;
    }
}

void Supervisor::beginWait(Watch& w, long record, const std::string& text) {
    w.row.state = WatchState::Waiting;
    w.row.record = record;
    w.row.text = text;
    w.row.elapsedMs = 0;
    w.baseMono = clock_.monotonicMs();
    w.dirty = true;
}

void Supervisor::judgeTime() {
    const long long now = clock_.monotonicMs();
    for (auto& [key, w] : watches_) {
        // Example: a 60-second limit raises once elapsed reaches 60,000 ms; raise moves the row to
        // Alarm, so it is not raised twice.
        if (w.row.state == WatchState::Waiting && elapsed(w) >= w.rule.limitSeconds * 1000) raise(w);
        // Pending rows are written at once, changed or waiting ones only once kPersistPeriodMs has
        // passed since their last write, which bounds the waiting time a crash can lose.
        if (w.transition) {
            (void)write(w, true);
        } else if (w.pending ||
                   ((w.dirty || w.row.state == WatchState::Waiting) && now - w.lastWrite >= kPersistPeriodMs)) {
            (void)write(w, false);
        }
    }
}

void Supervisor::raise(Watch& w) {
    const Rule& r = w.rule;
    const std::string limit = minutesText(r.limitSeconds) + " min";
    std::string message;
    switch (r.kind) {
        case RuleKind::LineSilence:
            message = text::format("Dozor \"%s\": stanice %s nepřijala z ústředny žádný řádek %s"_cz, r.name.c_str(),
                                   station_.c_str(), limit.c_str());
            break;
        case RuleKind::FilterSilence:
            message = text::format("Dozor \"%s\": žádný záznam filtru \"%s\" %s"_cz, r.name.c_str(), r.maskA.c_str(),
                                   limit.c_str());
            break;
        case RuleKind::MissingRestore:
            message = text::format("Dozor \"%s\": po záznamu %ld %s nepřišla do %s obnova \"%s\""_cz, r.name.c_str(),
                                   w.row.record, w.row.text.c_str(), limit.c_str(), r.maskB.c_str());
            break;
    }
    w.row.state = WatchState::Alarm;
    w.row.message = message;
    w.transition = true;
}

void Supervisor::giveBack(Watch& w, const std::string& message) {
    w.row.state = WatchState::Waiting;
    w.row.message = message;
    w.transition = true;
}

bool Supervisor::write(Watch& w, bool transition) {
    if (!openState(true)) return false;
    // The time judged so far goes with the row.
    w.row.elapsedMs = elapsed(w);
    // baseMono moves to now together with the folded elapsedMs, so elapsed() goes on unchanged
    // whether or not the write succeeds.
    w.baseMono = clock_.monotonicMs();
    w.row.utc = clock_.utcSeconds();
    TABDOZORST& t = *state_;
    if (!t.beginTransaction()) {
        reportFailure("Nelze zapsat stav dozoru"_cz, t);
        return false;
    }
    const bool found = t.findWatch(w.row.rule, w.row.station);
    if (!found && t.lastError()) {
        reportFailure("Nelze zapsat stav dozoru"_cz, t);
        t.rollbackTransaction();
        return false;
    }
    // A differing event means another station has written a transition; this station's own
    // transition is dropped, and a wait running on both sides keeps this station's elapsed time.
    if (found && t.rec.event != w.row.event) {
        // Another station judged first (its alarm or return is the one): its row stands.
        WatchRow theirs = t.rec;
        t.rollbackTransaction();
        if (theirs.state == WatchState::Waiting && w.row.state == WatchState::Waiting)
            theirs.elapsedMs = w.row.elapsedMs;
        w.row = theirs;
        w.baseMono = clock_.monotonicMs();
        w.lastWrite = w.baseMono;
        w.transition = w.pending = w.dirty = false;
        return true;
    }
    WatchRow row = w.row;
    if (transition) row.event += 1;
    t.rec = row;
    if (!t.save(found ? 0 : 1) || !t.commitTransaction()) {
        reportFailure("Nelze zapsat stav dozoru"_cz, t);
        t.rollbackTransaction();
        return false;  // tried again at the next tick
    }
    if (!lastFailure_.empty()) lastFailure_.clear();
    w.row = row;
    w.lastWrite = w.baseMono;
    w.transition = w.pending = w.dirty = false;
    ++writes_;
    return true;
}

void Supervisor::show() {
    // Without rules there is no state to show (deleting a rule removes its rows): a site that has
    // none never has its stations make or read the state table.
    if (rules_.empty()) return;
    // A judging station opens DOZORST writable, which creates it; others open it read-only and
    // show nothing while it is missing.
    if (!openState(judging_)) return;
    TABDOZORST& t = *state_;
    std::vector<WatchRow> rows;
    bool more = t.first();
    while (more && !t.eof()) {
        rows.push_back(t.rec);
        more = t.next();
    }
    if (t.lastError()) {
        reportFailure("Nelze číst stav dozoru"_cz, t);
        state_.reset();
        return;
    }
    for (const WatchRow& row : rows) {
        const Key key{row.rule, row.station};
        // shown_ holds the last event presented for each rule and station; only a changed event is
        // presented.
        auto it = shown_.find(key);
        const bool fresh = it == shown_.end();
        // At the start an alarm that is on is shown; a return or a wait from before is not.
        if (!fresh && it->second == row.event) continue;
        if (fresh && shownInitialised_ == false && row.state != WatchState::Alarm) {
            shown_[key] = row.event;
            continue;
        }
        if (fresh && row.event == 0) {
            shown_[key] = row.event;
            continue;
        }
        shown_[key] = row.event;
        const Rule* rule = nullptr;
        // The rule is the last with that number in rules_, or null when it is no longer read; the
        // alarm is then shown without actions.
        for (const Rule& r : rules_)
            if (r.number == row.rule) rule = &r;
        if (row.state == WatchState::Alarm) {
            presentAlarm(row, rule);
        } else if (!row.message.empty()) {
            platform::messages().notify("Informace", row.message, platform::Icon::Information);
        }
    }
    shownInitialised_ = true;
}

void Supervisor::presentAlarm(const WatchRow& row, const Rule* rule) {
    platform::messages().beep();
    platform::messages().notify("Upozornění"_cz, row.message, platform::Icon::Warning);
    ++alarmsShown_;
    if (!rule) return;
    // Actions come from this station's FILTERMANAGER by the rule's actionFilter mask, so a station
    // without that filter shows the alarm without actions.
    FILTERMANAGER filters;
    FILTERMANAGER::ActionSet a;
    if (!filters.isOpen() || !filters.Actions(std::string_view(rule->actionFilter), a)) {
        platform::notifyError(
            text::format("Filtr \"%s\" pravidla dozoru %d na této stanici není; poplach je bez akcí."_cz,
                         rule->actionFilter.c_str(), rule->number));
        return;
    }
    if (!actions_) return;
    // The answer to this alarm names the record that started the wait (0: none) and the chosen
    // filter, not the last alarm of the log.
    actions_->beginAlarm(row.record, row.message, rule->actionFilter);
    if (a.alarm) actions_->bringToFront();
    if (!a.sound.empty()) actions_->playSound(a.sound, a.repeat);
    if (!a.picture.empty()) actions_->showPicture(a.picture, row.record, row.message);
    if (!a.program.empty()) actions_->startProgram(a.program, a.parameters, row.message);
}

}  // namespace vrx::supervision
