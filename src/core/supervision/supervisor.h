#pragma once
// The station's supervision: silence of the panel's line, silence of a filter, a restore that does
// not come in time.
//
// Judging: only a collecting station judges. It measures each wait on the monotonic clock, so a
// change of the system time or of daylight-saving time neither raises nor hides an alarm. Each
// transition (the wait begins, the alarm, the return) is written to the rule's row of DOZORST in
// one write transaction that first reads the row again: when another station has meanwhile
// written an alarm or a return the judge takes the row as it is instead of writing its own, so
// two collecting stations on one set of tables raise one alarm. While a wait runs its row is
// written again now and then with the time judged so far, and a station started in the middle of
// a wait goes on from there (adding the wall-clock time it was away, when that is not negative)
// and judges the records stored after the last one the row names.
//
// Showing: every station (viewing ones too) reads DOZORST and shows each alarm and each return once:
// a line through platform::notify (the collector's journal, the status of the windowed program)
// and, for an alarm, the actions of the rule's filter as the station's own FILTRY holds them.
//
// Nothing is written to HISTOR: the full operating log keeps only what the panel printed.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/operation.h"
#include "db/histor_place.h"
#include "supervision/clock.h"
#include "supervision/rules.h"

namespace vrx {
class TABHISTOR;
namespace logs {
class AlarmActions;
}
}  // namespace vrx

namespace vrx::supervision {

class Supervisor : public app::Supervision {
  public:
    // `station`: this station's name (the whole host name; a line rule's state row carries it);
    // `judging`: a collecting station.
    Supervisor(std::string station, bool judging, Clock& clock = systemClock());
    ~Supervisor() override;
    Supervisor(const Supervisor&) = delete;
    Supervisor& operator=(const Supervisor&) = delete;

    void setActions(logs::AlarmActions* actions) { actions_ = actions; }
    // The station's name in the registry (a long host name shortened), which a line rule may name too.
    void setRegistryName(std::string name) { registryName_ = std::move(name); }
    void setJudging(bool on) { judging_ = on; }
    // Asked at every tick whether this station judges (the run mode may change while it runs).
    void setJudgingSource(std::function<bool()> source) { judgingSource_ = std::move(source); }

    void linesReceived() override;
    void tick() override;
    void stopped() override;

    // How often the rules and the shared state are read again, and a running wait's time written.
    static constexpr long long kReadPeriodMs = 1000;
    static constexpr long long kPersistPeriodMs = 30000;
    // Records of the log judged in one tick at most (a station catching up goes on at the next).
    static constexpr int kRecordsPerTick = 5000;

    // Alarms this station has shown (for the tests and the status line).
    long long alarmsShown() const { return alarmsShown_; }

  private:
    struct Watch {
        Rule rule;
        WatchRow row;            // as last written or read
        long long baseMono = 0;  // monotonic time at which row.elapsedMs was judged
        long long lastWrite = 0;
        bool dirty = false;       // changed since the last write (the time, the last record judged)
        bool pending = false;     // a change the row must get soon (a wait begun or ended)
        bool transition = false;  // an alarm or a return not written yet
    };
    void readRules();
    void judgeRecords();
    void judgeRecord(Watch& w, long number, const std::string& text);
    bool openState(bool writable);
    bool openHistor();
    void closeHistor();
    // Number of the last record of HISTOR (0: empty), -1 when it cannot be read (reported).
    long lastHistorRecord();
    void judgeTime();
    void show();
    // Writes what was judged and not written yet (an orderly end or stop).
    void flush();
    // The wait of `w` begins anew at `record` (0: now, without a record).
    void beginWait(Watch& w, long record, const std::string& text);
    void raise(Watch& w);
    void giveBack(Watch& w, const std::string& message);
    // Writes the watch's row unless another station changed its event meanwhile (then the row is
    // taken as it is). `transition`: the event counter goes one up.
    bool write(Watch& w, bool transition);
    long long elapsed(const Watch& w) const;
    void presentAlarm(const WatchRow& row, const Rule* rule);
    void reportFailure(const std::string& what, const TABULKA& table);

    std::string station_;
    std::string registryName_;
    bool judging_;
    std::function<bool()> judgingSource_;
    Clock& clock_;
    logs::AlarmActions* actions_ = nullptr;
    std::vector<Rule> rules_;
    std::map<std::pair<int, std::string>, Watch> watches_;
    std::map<std::pair<int, std::string>, long long> shown_;  // event shown per row
    bool shownInitialised_ = false;
    long long nextRead_ = 0;
    bool linesCame_ = false;
    std::unique_ptr<TABDOZOR> rulesTable_;
    std::unique_ptr<TABHISTOR> histor_;
    // The last record judged, followed across a deletion at another station (cursors of its own).
    std::unique_ptr<TABHISTOR> placeByNumber_;
    std::unique_ptr<TABHISTOR> placeByDay_;
    std::unique_ptr<HistorPlace> place_;
    bool placeSet_ = false;
    std::unique_ptr<TABDOZORST> state_;
    bool stateWritable_ = false;
    long long writes_ = 0;
    long long alarmsShown_ = 0;
    std::string lastFailure_;
};

}  // namespace vrx::supervision
