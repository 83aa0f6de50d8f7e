// Supervision: silence of the line and of a filter, a restore that does not come, judged on a
// fake clock; the rules as the dialog stores them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/logs/logs_fixture.h"
#include "db/tables.h"
#include "filters/log_deletion.h"
#include "platform/messages.h"
#include "supervision/rules.h"
#include "supervision/supervisor.h"
#include "text/charset.h"
#include "text/cz.h"

using namespace vrx;
using namespace vrx::supervision;

namespace {

struct FakeClock : Clock {
    long long mono = 1'000'000;
    long long utc = 1'790'000'000;
    long long monotonicMs() const override { return mono; }
    long long utcSeconds() const override { return utc; }
};

// Notified lines as "caption|text" in UTF-8.
struct RecordingMessages : platform::Messages {
    std::vector<std::string> lines;
    void show(std::string_view caption, std::string_view t, platform::Icon) override {
        lines.push_back(text::cp1250ToUtf8(caption) + "|" + text::cp1250ToUtf8(t));
    }
    bool ask(std::string_view, std::string_view) override { return false; }
    void beep() override {}
    int count(const std::string& prefix) const {
        int n = 0;
        for (const auto& l : lines) n += l.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
};

const std::string kAlarmCaption = "Upozornění|Dozor";
const std::string kReturnCaption = "Informace|Dozor";

Rule lineRule(long long seconds) {
    Rule r;
    r.kind = RuleKind::LineSilence;
    r.name = "Linka";
    r.limitSeconds = seconds;
    r.actionFilter = "POPLACH";
    return r;
}

Rule filterRule(long long seconds) {
    Rule r;
    r.kind = RuleKind::FilterSilence;
    r.name = "Test";
    r.limitSeconds = seconds;
    r.maskA = "TEST*OK";
    r.typeA = 1;
    r.actionFilter = "POPLACH";
    return r;
}

Rule restoreRule(long long seconds) {
    Rule r;
    r.kind = RuleKind::MissingRestore;
    r.name = "Sit";
    r.limitSeconds = seconds;
    r.maskA = "VYPADEK SITE";
    r.maskB = "OBNOVA SITE";
    r.actionFilter = "POPLACH";
    return r;
}

// One step of a script: the clocks move (the judge ticks every second meanwhile), then records are
// stored or lines come.
struct Step {
    long long seconds = 0;   // monotonic time passing
    long long wallJump = 0;  // the wall clock set forward (+) or back (-) at the start of the step
    std::vector<std::string> records;
    bool lines = false;
};

struct Case {
    const char* name;
    Rule rule;
    std::vector<Step> steps;
    int alarms;
    int returns;
    const char* alarmNames = "";  // a text the alarm line must hold
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class Supervision : public test::LogsFixture {
  protected:
    void SetUp() override {
        LogsFixture::SetUp();
        platform::setMessages(&messages);
        TABAUDIT a;
        ASSERT_TRUE(a.create());
        test::FilterSpec f;
        f.mask = "POPLACH";
        f.logs = kScopeUpd;
        f.alarm = true;
        f.sound = "siren.wav";
        addFilter(f);
    }
    void TearDown() override {
        platform::setMessages(nullptr);
        LogsFixture::TearDown();
    }
    void store(Rule& r) {
        std::string error;
        ASSERT_TRUE(storeRule(r, error)) << text::cp1250ToUtf8(error);
    }
    // Ticks every supervisor once a second for `seconds` of monotonic time.
    void pass(FakeClock& clock, long long seconds, const std::vector<Supervisor*>& stations) {
        for (long long s = 0; s < seconds; ++s) {
            clock.mono += 1000;
            clock.utc += 1;
            for (Supervisor* st : stations) st->tick();
        }
    }
    void run(FakeClock& clock, Supervisor& s, const std::vector<Step>& steps) {
        s.tick();
        for (const Step& step : steps) {
            clock.utc += step.wallJump;
            pass(clock, step.seconds, {&s});
            if (!step.records.empty()) addEvents(step.records);
            if (step.lines) s.linesReceived();
            s.tick();
        }
    }
    std::vector<WatchRow> stateRows() {
        std::vector<WatchRow> out;
        TABDOZORST t;
        if (!t.open(0, 0, 0) || !t.first()) return out;
        while (!t.eof()) {
            out.push_back(t.rec);
            if (!t.next()) break;
        }
        return out;
    }
    RecordingMessages messages;
    test::RecordingActions actions;
};

class SupervisionCases : public Supervision, public ::testing::WithParamInterface<Case> {};

TEST_P(SupervisionCases, AlarmsAndReturnsOnTheMonotonicClock) {
    const Case& c = GetParam();
    Rule rule = c.rule;
    store(rule);
    FakeClock clock;
    Supervisor s("STANICE1", true, clock);
    s.setActions(&actions);
    run(clock, s, c.steps);
    EXPECT_EQ(messages.count(kAlarmCaption), c.alarms) << ::testing::PrintToString(messages.lines);
    EXPECT_EQ(messages.count(kReturnCaption), c.returns) << ::testing::PrintToString(messages.lines);
    // Each alarm sets off the filter's actions once.
    int sounds = 0;
    for (const auto& call : actions.calls) sounds += call == "sound siren.wav" ? 1 : 0;
    EXPECT_EQ(sounds, c.alarms) << ::testing::PrintToString(actions.calls);
    if (*c.alarmNames) {
        bool named = false;
        for (const auto& l : messages.lines)
            named = named || (l.rfind(kAlarmCaption, 0) == 0 && l.find(c.alarmNames) != std::string::npos);
        EXPECT_TRUE(named) << ::testing::PrintToString(messages.lines);
    }
}

const Case kCases[] = {
    // Silence of a filter.
    {"FilterQuietShorterThanLimit",
     filterRule(60),
     {{50, 0, {"TEST 1 OK"}}, {50, 0, {"TEST 2 OK"}}, {50, 0, {"TEST 3 OK"}}, {50, 0, {}}},
     0,
     0},
    {"FilterQuietLongerThanLimit", filterRule(60), {{30, 0, {"JINY ZAZNAM"}}, {40, 0, {}}}, 1, 0, "TEST*OK"},
    {"FilterReturns", filterRule(60), {{70, 0, {}}, {5, 0, {"TEST 4 OK"}}, {30, 0, {}}}, 1, 1},
    {"FilterAlarmsAgainAfterItsReturn", filterRule(60), {{70, 0, {}}, {5, 0, {"TEST 4 OK"}}, {70, 0, {}}}, 2, 1},
    // Silence of the line.
    {"LineQuietShorterThanLimit", lineRule(60), {{40, 0, {}, true}, {40, 0, {}, true}, {40, 0, {}, true}}, 0, 0},
    {"LineQuietLongerThanLimit", lineRule(60), {{20, 0, {}, true}, {65, 0, {}}}, 1, 0, "STANICE1"},
    {"LineReturns", lineRule(60), {{65, 0, {}}, {1, 0, {}, true}, {30, 0, {}}}, 1, 1},
    // A restore after a record that starts the wait.
    {"RestoreInsideLimit", restoreRule(60), {{1, 0, {"VYPADEK SITE"}}, {30, 0, {"OBNOVA SITE"}}, {100, 0, {}}}, 0, 0},
    {"RestoreOutsideLimit",
     restoreRule(60),
     {{1, 0, {"JINY", "VYPADEK SITE"}}, {65, 0, {}}, {1, 0, {"OBNOVA SITE"}}, {100, 0, {}}},
     1,
     1,
     "záznamu 2 VYPADEK SITE"},
    {"NoRestoreNoStart", restoreRule(60), {{1, 0, {"OBNOVA SITE"}}, {100, 0, {}}}, 0, 0},
    // The wall clock moves under a wait: neither an alarm raised nor one hidden.
    {"DaylightSavingBackInsideWait",
     restoreRule(60),
     {{1, 0, {"VYPADEK SITE"}}, {30, -3600, {}}, {20, 0, {"OBNOVA SITE"}}},
     0,
     0},
    {"DaylightSavingForwardInsideWait",
     restoreRule(60),
     {{1, 0, {"VYPADEK SITE"}}, {30, 3600, {}}, {20, 0, {"OBNOVA SITE"}}},
     0,
     0},
    {"ClockSetForwardInsideSilence", filterRule(60), {{10, 0, {"TEST 1 OK"}}, {30, 86400 * 3, {}}}, 0, 0},
    {"ClockSetBackDoesNotHideAlarm", restoreRule(60), {{1, 0, {"VYPADEK SITE"}}, {65, -7200, {}}}, 1, 0},
    {"ClockSetBackDoesNotHideLineAlarm", lineRule(60), {{1, 0, {}, true}, {65, -86400, {}}}, 1, 0},
};

INSTANTIATE_TEST_SUITE_P(Rules, SupervisionCases, ::testing::ValuesIn(kCases));

// A station restarted in the middle of a wait goes on with it: the time judged before and the time
// it was away count, and the records stored meanwhile are judged.
TEST_F(Supervision, RestartInsideTheWaitResumesIt) {
    Rule rule = restoreRule(60);
    store(rule);
    FakeClock clock;
    {
        Supervisor s("STANICE1", true, clock);
        s.tick();
        addEvents({"VYPADEK SITE"});
        s.tick();
        pass(clock, 40, {&s});
    }
    // Away for 10 s by the wall clock; the new process's monotonic clock starts elsewhere.
    clock.utc += 10;
    clock.mono = 5'000;
    Supervisor again("STANICE1", true, clock);
    again.tick();
    pass(clock, 5, {&again});
    EXPECT_EQ(messages.count(kAlarmCaption), 0) << ::testing::PrintToString(messages.lines);
    pass(clock, 10, {&again});
    EXPECT_EQ(messages.count(kAlarmCaption), 1) << ::testing::PrintToString(messages.lines);
    const auto rows = stateRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].state, WatchState::Alarm);
    EXPECT_EQ(rows[0].record, 1);
}

// Operation stopped and started again (another table directory chosen, "Start"): the wait goes on.
TEST_F(Supervision, StopAndStartInsideTheWaitKeepsIt) {
    Rule rule = restoreRule(60);
    store(rule);
    FakeClock clock;
    Supervisor s("STANICE1", true, clock);
    s.tick();
    addEvents({"VYPADEK SITE"});
    s.tick();
    pass(clock, 40, {&s});
    s.stopped();
    clock.mono += 25'000;
    clock.utc += 25;
    EXPECT_EQ(messages.count(kAlarmCaption), 0);
    s.tick();
    EXPECT_EQ(messages.count(kAlarmCaption), 1) << ::testing::PrintToString(messages.lines);
}

TEST_F(Supervision, RestoreStoredWhileAwayEndsTheWaitAfterRestart) {
    Rule rule = restoreRule(60);
    store(rule);
    FakeClock clock;
    {
        Supervisor s("STANICE1", true, clock);
        s.tick();
        addEvents({"VYPADEK SITE"});
        s.tick();
        pass(clock, 40, {&s});
    }
    addEvents({"OBNOVA SITE"});
    clock.utc += 10;
    Supervisor again("STANICE1", true, clock);
    pass(clock, 100, {&again});
    EXPECT_EQ(messages.count(kAlarmCaption), 0) << ::testing::PrintToString(messages.lines);
    const auto rows = stateRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].state, WatchState::Idle);
}

// Two collecting stations and a viewing one on one set of tables: one alarm (one event of the
// shared state), shown once at each station; one return.
TEST_F(Supervision, StationsOnOneSetOfTablesRaiseOneAlarm) {
    Rule rule = restoreRule(60);
    store(rule);
    FakeClock clockA, clockB, clockV;
    clockB.mono = 77'000;  // processes have clocks of their own
    Supervisor a("STANICE1", true, clockA), b("STANICE2", true, clockB), v("PROHLIZEC", false, clockV);
    test::RecordingActions actionsB, actionsV;
    a.setActions(&actions);
    b.setActions(&actionsB);
    v.setActions(&actionsV);
    for (Supervisor* s : {&a, &b, &v}) s->tick();
    addEvents({"VYPADEK SITE"});
    for (int i = 0; i < 80; ++i) {
        for (FakeClock* c : {&clockA, &clockB, &clockV}) {
            c->mono += 1000;
            c->utc += 1;
        }
        // The second station ticks a little later each second.
        a.tick();
        b.tick();
        v.tick();
    }
    auto rows = stateRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].state, WatchState::Alarm);
    EXPECT_EQ(rows[0].event, 1);
    EXPECT_EQ(a.alarmsShown(), 1);
    EXPECT_EQ(b.alarmsShown(), 1);
    EXPECT_EQ(v.alarmsShown(), 1);
    EXPECT_EQ(messages.count(kAlarmCaption), 3);
    EXPECT_EQ(actionsV.calls, (std::vector<std::string>{"front", "sound siren.wav"}));
    // An answer to the alarm names the record that started the wait and the chosen filter.
    EXPECT_EQ(actionsV.begun, (std::vector<std::string>{"1 POPLACH"}));

    addEvents({"OBNOVA SITE"});
    for (int i = 0; i < 3; ++i) {
        for (FakeClock* c : {&clockA, &clockB, &clockV}) c->mono += 1000;
        a.tick();
        b.tick();
        v.tick();
    }
    rows = stateRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].state, WatchState::Idle);
    EXPECT_EQ(rows[0].event, 2);
    EXPECT_EQ(messages.count(kReturnCaption), 3) << ::testing::PrintToString(messages.lines);
}

// A viewing station never judges: it raises nothing of its own.
TEST_F(Supervision, ViewingStationDoesNotJudge) {
    Rule rule = lineRule(60);
    store(rule);
    FakeClock clock;
    Supervisor v("PROHLIZEC", false, clock);
    v.setActions(&actions);
    pass(clock, 200, {&v});
    EXPECT_EQ(messages.count(kAlarmCaption), 0);
    EXPECT_TRUE(stateRows().empty());
}

// A line rule naming a station is judged by that station alone.
TEST_F(Supervision, LineRuleOfAnotherStation) {
    Rule rule = lineRule(60);
    rule.station = "JINA-STANICE.example.org";
    store(rule);
    FakeClock clock;
    Supervisor s("STANICE1", true, clock);
    pass(clock, 200, {&s});
    EXPECT_EQ(messages.count(kAlarmCaption), 0);
}

// A line rule names its station by the whole host name or by the name the registry shortened it to.
TEST_F(Supervision, LineRuleNamesItsStationWhole) {
    const std::string host = "sberna-stanice-budova-c.pobocka.example.org";
    const struct {
        const char* station;
        int alarms;
    } cases[] = {{"", 1},
                 {"sberna-stanice-budova-c.pobocka.example.org", 1},
                 {"sberna-s~abc123", 1},
                 {"sberna-stanice-budova-c", 0},
                 {"sberna-s~xyz999", 0}};
    for (const auto& c : cases) {
        std::vector<Rule> before;
        std::string error;
        ASSERT_TRUE(loadRules(before, error));
        for (const Rule& r : before) ASSERT_TRUE(deleteRule(r.number, error)) << text::cp1250ToUtf8(error);
        Rule rule = lineRule(60);
        rule.station = c.station;
        store(rule);
        messages.lines.clear();
        FakeClock clock;
        Supervisor s(host, true, clock);
        s.setRegistryName("sberna-s~abc123");
        pass(clock, 70, {&s});
        EXPECT_EQ(messages.count(kAlarmCaption), c.alarms) << c.station;
        if (c.alarms) {
            EXPECT_EQ(messages.count(kAlarmCaption + " \"Linka\": stanice " + host), 1) << c.station;
        }
    }
}

// An alarm whose filter the station does not have is said, not kept quiet.
TEST_F(Supervision, MissingActionFilterIsSaid) {
    Rule rule = lineRule(5);
    rule.actionFilter = "NENI";
    store(rule);
    FakeClock clock;
    Supervisor s("STANICE1", true, clock);
    s.setActions(&actions);
    pass(clock, 10, {&s});
    EXPECT_EQ(messages.count(kAlarmCaption), 1);
    EXPECT_EQ(messages.count("Chyba|Filtr \"NENI\""), 1) << ::testing::PrintToString(messages.lines);
    EXPECT_TRUE(actions.calls.empty());
}

// ---- the rules as the dialog stores them ----

struct ProblemCase {
    const char* name;
    Rule rule;
    const char* problem;  // start of the refusal, "" when the rule is fine
};

void PrintTo(const ProblemCase& c, std::ostream* os) {
    *os << c.name;
}

Rule with(Rule r, void (*change)(Rule&)) {
    change(r);
    return r;
}

const ProblemCase kProblems[] = {
    {"LineFine", lineRule(60), ""},
    {"FilterFine", filterRule(60), ""},
    {"RestoreFine", restoreRule(1), ""},
    {"NoName", with(lineRule(60), [](Rule& r) { r.name.clear(); }), "Zadejte název"},
    {"LongName", with(lineRule(60), [](Rule& r) { r.name.assign(61, 'x'); }), "Název pravidla je delší"},
    {"LongStation", with(lineRule(60), [](Rule& r) { r.station.assign(256, 's'); }), "Název stanice je delší"},
    {"LongHostNameKept", with(lineRule(60), [](Rule& r) { r.station.assign(253, 's'); }), ""},
    {"ZeroLimit", lineRule(0), "Doba musí být"},
    {"TooLongLimit", lineRule(kMaxLimitSeconds + 1), "Doba musí být"},
    {"NoActionFilter", with(lineRule(60), [](Rule& r) { r.actionFilter.clear(); }), "Zvolte filtr"},
    {"FilterWithoutMask", with(filterRule(60), [](Rule& r) { r.maskA.clear(); }), "Maska A je prázdná"},
    {"BadRegex",
     with(filterRule(60),
          [](Rule& r) {
              r.maskA = "*x";
              r.typeA = 2;
          }),
     "Maska A není platný"},
    {"RestoreWithoutB", with(restoreRule(60), [](Rule& r) { r.maskB.clear(); }), "Maska B je prázdná"},
    {"LongMask", with(restoreRule(60), [](Rule& r) { r.maskB.assign(121, 'm'); }), "Maska B je delší"},
};

class RuleProblems : public Supervision, public ::testing::WithParamInterface<ProblemCase> {};

TEST_P(RuleProblems, RefusedWithReasonOrStoredWhole) {
    const ProblemCase& c = GetParam();
    Rule r = c.rule;
    std::string error;
    const bool stored = storeRule(r, error);
    const std::string why = text::cp1250ToUtf8(error);
    if (*c.problem) {
        EXPECT_FALSE(stored);
        EXPECT_EQ(why.rfind(c.problem, 0), 0u) << why;
        return;
    }
    ASSERT_TRUE(stored) << why;
    std::vector<Rule> rules;
    ASSERT_TRUE(loadRules(rules, error)) << text::cp1250ToUtf8(error);
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0], r);
}

INSTANTIATE_TEST_SUITE_P(Rules, RuleProblems, ::testing::ValuesIn(kProblems));

TEST_F(Supervision, ChangesGoToTheAudit) {
    Rule a = lineRule(60), b = restoreRule(120);
    store(a);
    store(b);
    EXPECT_EQ(a.number, 1);
    EXPECT_EQ(b.number, 2);
    b.limitSeconds = 30;
    store(b);
    std::string error;
    ASSERT_TRUE(deleteRule(1, error));
    EXPECT_FALSE(deleteRule(1, error));
    std::vector<std::string> audit;
    TABAUDIT t;
    ASSERT_TRUE(t.open(0, 0, 0));
    for (bool more = t.first(); more && !t.eof(); more = t.next()) audit.push_back(text::cp1250ToUtf8(t.rec.Udalost));
    EXPECT_EQ(audit,
              (std::vector<std::string>{"Nové pravidlo dozoru 1 (Ticho na lince ústředny)",
                                        "Nové pravidlo dozoru 2 (Chybějící obnova)",
                                        "Změna pravidla dozoru 2 (Chybějící obnova)", "Zrušení pravidla dozoru 1"}));
    std::vector<Rule> rules;
    ASSERT_TRUE(loadRules(rules, error));
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0].limitSeconds, 30);
}

TEST(SupervisionMinutes, TypedAndShown) {
    const struct {
        const char* typed;
        bool ok;
        long long seconds;
        const char* shown;
    } cases[] = {{"5", true, 300, "5"},     {"0,5", true, 30, "0,5"}, {"1.25", true, 75, "1,25"},
                 {" 10 ", true, 600, "10"}, {"", false, 0, ""},       {"-1", false, 0, ""},
                 {"1e3", false, 0, ""},     {"abc", false, 0, ""},    {"0,05", true, 3, "0,05"}};
    for (const auto& c : cases) {
        long long s = -1;
        EXPECT_EQ(parseMinutes(c.typed, s), c.ok) << c.typed;
        if (!c.ok) continue;
        EXPECT_EQ(s, c.seconds) << c.typed;
        EXPECT_EQ(minutesText(s), c.shown) << c.typed;
    }
}

}  // namespace

// Another station deletes the oldest day of the full operating log and numbers the rest anew while
// a wait runs: the records stored afterwards are judged, whatever numbers they now have. A
// restore among them ends the wait; a filter's record among them is no silence.
TEST_F(Supervision, ADeletionAtAnotherStationDoesNotHideTheRecordsAfterIt) {
    const long day = 46000;
    struct Kase {
        const char* name;
        Rule rule;
        std::vector<std::string> before, after;  // stored on the next day, before and after the deletion
    } cases[] = {
        {"the restore after the deletion", restoreRule(60), {"VYPADEK SITE", "x"}, {"OBNOVA SITE"}},
        {"the restore after as many records as were deleted",
         restoreRule(60),
         {"VYPADEK SITE"},
         {"y1", "y2", "OBNOVA SITE"}},
        {"the filter's record after the deletion", filterRule(60), {"TEST 1 OK"}, {"TEST 2 OK"}},
    };
    for (Kase& c : cases) {
        SCOPED_TRACE(c.name);
        {
            TABHISTOR h;
            ASSERT_TRUE(h.create());
            TABDOZORST st;
            if (st.exists()) {
                ASSERT_TRUE(st.drop());
            }
        }
        messages.lines.clear();
        Rule rule = c.rule;
        store(rule);
        addEvents({"a1", "a2", "a3"}, day);
        FakeClock clock;
        Supervisor s("STANICE1", true, clock);
        s.tick();
        addEvents(c.before, day + 1);
        s.tick();
        pass(clock, 30, {&s});
        long otherPointer = 0;
        ASSERT_TRUE(filters::deleteFullLogRecords(false, day, day, otherPointer).ok);
        addEvents(c.after, day + 1);
        s.tick();
        pass(clock, 40, {&s});
        EXPECT_EQ(messages.count(kAlarmCaption), 0) << ::testing::PrintToString(messages.lines);
        std::string error;
        ASSERT_TRUE(deleteRule(rule.number, error)) << text::cp1250ToUtf8(error);
    }
}
