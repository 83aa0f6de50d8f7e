#include "operators/acknowledgement.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/db/dbfixture.h"
#include "core/operators/login_fixture.h"
#include "db/tables.h"
#include "operators/audit.h"
#include "settings/inisoubor.h"
#include "text/cz.h"
#include "text/dates.h"

using namespace vrx;
using namespace vrx::operators;
using namespace std::chrono_literals;
using Clock = AlarmWatch::Clock;

namespace {

std::string g_operator;
std::string operatorName() {
    return g_operator;
}

// The wall clock of the station, moved by the cases (system time set, daylight-saving change).
long long g_wall = 1'700'000'000;
long long wallClock() {
    return g_wall;
}

// What an escalation did at one station.
struct Target : EscalationTarget {
    std::vector<std::string> done;
    void soundAgain(const AlarmWatch::Alarm& a) override { done.push_back("sound " + a.sound); }
    void startProgram(const std::string& program, const std::string& parameters, const AlarmWatch::Alarm& a) override {
        done.push_back("program " + program + " " + parameters + " " + a.text);
    }
    void forward(const AlarmWatch::Alarm& a) override { done.push_back("forward " + std::to_string(a.id.record)); }
};

class Acknowledgement : public test::DbFixture {
  protected:
    void SetUp() override {
        DbFixture::SetUp();
        TABAUDIT a;
        ASSERT_TRUE(a.create());
        g_operator = "Novák"_cz;
        setCurrentOperatorSource(operatorName);
        platform::setMessages(&messages);
        text::setClock(wallClock);
    }
    void TearDown() override {
        text::setClock(nullptr);
        platform::setMessages(nullptr);
        setCurrentOperatorSource(nullptr);
        DbFixture::TearDown();
    }

    std::vector<TABPOTVRZ::Record> entries() {
        std::vector<TABPOTVRZ::Record> out;
        std::string error;
        EXPECT_TRUE(readAcknowledgements(out, error)) << error;
        return out;
    }
    std::vector<std::string> auditTexts() {
        std::vector<std::string> out;
        TABAUDIT a;
        if (!a.open(0, 0, 0) || !a.first()) return out;
        while (!a.eof()) {
            out.emplace_back(a.rec.Udalost);
            if (!a.next()) break;
        }
        return out;
    }

    test::RecordingMessages messages;
    const Clock::time_point t0 = Clock::time_point(1000h);
};

AlarmWatch::Alarm alarm(long record, const std::string& filter, bool picture, bool looping, Clock::time_point at,
                        const std::string& sound = "SIRENA.WAV") {
    AlarmWatch::Alarm a;
    a.id = {record, filter};
    a.text = "PORUCHA 230V";
    a.sound = sound;
    a.picture = picture;
    a.looping = looping;
    a.raised = at;
    return a;
}

}  // namespace

// Confirming a picture and silencing a sound each answer the alarm: one entry in POTVRZ with the
// operator, the record, the filter, the kind and the delay, and one audit line naming them.
struct AnswerCase {
    const char* name;
    bool picture, looping;
    bool confirm;  // else silence
    std::chrono::seconds after;
    int kind;
    int delay;
    const char* audit;
    size_t stillWaiting;
};

TEST_F(Acknowledgement, ConfirmAndSilenceWriteOneEntryAndOneAuditLine) {
    const AnswerCase cases[] = {
        {"picture confirmed", true, false, true, 95s, TABPOTVRZ::kConfirmed, 95,
         "Potvrzení alarmu 17, filtr PORUCHA*"_cz, 0},
        {"picture with sound", true, true, true, 3s, TABPOTVRZ::kConfirmed, 3, "Potvrzení alarmu 17, filtr PORUCHA*"_cz,
         0},
        {"sound silenced", false, true, false, 40s, TABPOTVRZ::kSilenced, 40, "Umlčení alarmu 17, filtr PORUCHA*"_cz,
         0},
        // Silencing quiets the sound; the picture still waits for "Potvrdit".
        {"silenced, picture waits", true, true, false, 1s, TABPOTVRZ::kSilenced, 1,
         "Umlčení alarmu 17, filtr PORUCHA*"_cz, 1},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        TABPOTVRZ t;
        ASSERT_TRUE(t.create());
        TABAUDIT a;
        ASSERT_TRUE(a.create());
        AlarmWatch watch;
        watch.raise(alarm(17, "PORUCHA*", c.picture, c.looping, t0));
        std::vector<AlarmWatch::Alarm> answered;
        if (c.confirm) {
            auto one = watch.confirm({17, "PORUCHA*"});
            ASSERT_TRUE(one.has_value());
            answered.push_back(*one);
        } else {
            answered = watch.silence();
        }
        ASSERT_EQ(answered.size(), 1u);
        const long delay = std::chrono::duration_cast<std::chrono::seconds>(t0 + c.after - answered[0].raised).count();
        ASSERT_TRUE(writeAcknowledgement(answered[0].id, c.kind, delay));
        EXPECT_EQ(watch.waiting().size(), c.stillWaiting);

        const auto e = entries();
        ASSERT_EQ(e.size(), 1u);
        EXPECT_EQ(e[0].Cislo, 1);
        EXPECT_EQ(e[0].Operator, "Novák"_cz);
        EXPECT_EQ(e[0].Zaznam, 17);
        EXPECT_EQ(e[0].Filtr, "PORUCHA*");
        EXPECT_EQ(e[0].Zpusob, c.kind);
        EXPECT_EQ(e[0].Prodleva, c.delay);
        EXPECT_EQ(e[0].Datum, text::today());
        EXPECT_FALSE(e[0].Stanice.empty());
        EXPECT_EQ(auditTexts(), std::vector<std::string>{c.audit});
    }
    EXPECT_TRUE(messages.shown.empty()) << messages.last();
}

// An alarm that wants no answer (a one-shot sound without a picture) is not watched; a filter
// longer than 30 characters is named by its start in the audit, whole in POTVRZ.
TEST_F(Acknowledgement, OnlyAlarmsWaitingForAnAnswerAreWatchedAndLongFiltersStayWhole) {
    AlarmWatch watch;
    watch.raise(alarm(5, "DVERE", false, false, t0));
    EXPECT_TRUE(watch.waiting().empty());
    EXPECT_TRUE(watch.silence().empty());

    const std::string mask(100, 'M');
    ASSERT_TRUE(writeAcknowledgement({6, mask}, TABPOTVRZ::kConfirmed, 0));
    ASSERT_EQ(entries().size(), 1u);
    EXPECT_EQ(entries()[0].Filtr, mask);
    EXPECT_EQ(auditTexts().at(0), "Potvrzení alarmu 6, filtr "_cz + std::string(30, 'M') + "...");
}

// The reason and the false-alarm mark are kept with the entry; the entry itself stays, and a
// reason longer than the field is refused, not cut.
TEST_F(Acknowledgement, ReasonAndFalseAlarmAreKeptWithTheEntry) {
    ASSERT_TRUE(writeAcknowledgement({17, "PORUCHA*"}, TABPOTVRZ::kConfirmed, 12));
    ASSERT_TRUE(writeAcknowledgement({18, "DVERE"}, TABPOTVRZ::kSilenced, 4));
    struct Case {
        const char* name;
        int number;
        std::string reason;
        bool falseAlarm;
        bool ok;
    };
    const Case cases[] = {
        {"reason only", 1, "Výpadek proudu v budově B"_cz, false, true},
        {"false alarm without reason", 2, "", true, true},
        {"reason and false alarm", 1, "Kočka v chodbě"_cz, true, true},
        {"reason too long", 2, std::string(121, 'x'), false, false},
        {"no such entry", 9, "x", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_EQ(setAcknowledgementReason(c.number, c.reason, c.falseAlarm, error), c.ok);
        EXPECT_EQ(error.empty(), c.ok) << error;
    }
    const auto e = entries();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].Duvod, "Kočka v chodbě"_cz);
    EXPECT_TRUE(e[0].Plany);
    EXPECT_EQ(e[0].Zaznam, 17);
    EXPECT_EQ(e[1].Duvod, "");
    EXPECT_TRUE(e[1].Plany);
    const auto audit = auditTexts();
    EXPECT_EQ(std::count(audit.begin(), audit.end(), "Důvod potvrzení alarmu 17"_cz), 2);
    EXPECT_EQ(std::count(audit.begin(), audit.end(), "Důvod potvrzení alarmu 18"_cz), 1);
    // The list line says who, when, how long after, the mark and the reason.
    const std::string line = acknowledgementLine(e[0]);
    EXPECT_NE(line.find("Novák"_cz), std::string::npos);
    EXPECT_NE(line.find("12 s"), std::string::npos);
    EXPECT_NE(line.find("Ano"), std::string::npos);
    EXPECT_NE(line.find("Kočka v chodbě"_cz), std::string::npos);
}

// Escalation on the monotonic clock: before the limit nothing, after it once (sound, program with
// the event text, forward, audit), and changes of the wall clock inside the wait change nothing.
struct EscalationCase {
    const char* name;
    std::chrono::seconds monotonic;  // time passed on the monotonic clock
    long long wallJump;              // seconds the system time moved meanwhile
    int minutes;                     // "EskalaceAlarmu"
    bool escalated;
};

TEST_F(Acknowledgement, EscalationJudgesOnTheMonotonicClock) {
    ASSERT_TRUE(settings().writeString("SYSTEM", "EskalaceProgram", "/usr/bin/hlaseni"));
    ASSERT_TRUE(settings().writeString("SYSTEM", "EskalaceParametry", "-m $$$"));
    const EscalationCase cases[] = {
        {"before the time", 4min + 59s, 0, 5, false},
        {"at the time", 5min, 0, 5, true},
        {"after the time", 7min, 0, 5, true},
        {"escalation off", 10h, 0, 0, false},
        {"system time set 2 h ahead", 1min, 2 * 3600, 5, false},
        {"daylight-saving time ends (1 h back)", 6min, -3600, 5, true},
        {"daylight-saving time begins (1 h ahead)", 1min, 3600, 5, false},
        {"system time set back a day", 10min, -86400, 5, true},
    };
    for (const EscalationCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(settings().writeNumber("SYSTEM", "EskalaceAlarmu", c.minutes));
        const EscalationSettings s = EscalationSettings::read();
        AlarmWatch watch;
        watch.raise(alarm(17, "PORUCHA*", true, true, t0));
        g_wall += c.wallJump;
        Target target;
        const int n = escalate(watch, t0 + c.monotonic, s, target);
        EXPECT_EQ(n, c.escalated ? 1 : 0);
        if (c.escalated) {
            EXPECT_EQ(target.done,
                      (std::vector<std::string>{"sound SIRENA.WAV", "program /usr/bin/hlaseni -m $$$ PORUCHA 230V",
                                                "forward 17"}));
            // Once only, and the alarm still waits for its answer.
            EXPECT_EQ(escalate(watch, t0 + c.monotonic + 1h, s, target), 0);
            EXPECT_EQ(watch.waiting().size(), 1u);
        } else {
            EXPECT_TRUE(target.done.empty());
        }
    }
    const auto audit = auditTexts();
    EXPECT_EQ(std::count(audit.begin(), audit.end(), "Eskalace alarmu 17, filtr PORUCHA*"_cz), 4);
}

// An alarm answered before its time is not escalated; one without a sound escalates with the
// program only.
TEST_F(Acknowledgement, AnsweredAlarmIsNotEscalated) {
    ASSERT_TRUE(settings().writeNumber("SYSTEM", "EskalaceAlarmu", 2));
    const EscalationSettings s = EscalationSettings::read();
    AlarmWatch watch;
    watch.raise(alarm(1, "A", true, false, t0));
    watch.raise(alarm(2, "B", true, false, t0, ""));
    watch.raise(alarm(3, "C", false, true, t0));
    ASSERT_TRUE(watch.confirm({1, "A"}).has_value());
    ASSERT_EQ(watch.silence().size(), 1u);  // alarm 3
    Target target;
    EXPECT_EQ(escalate(watch, t0 + 3min, s, target), 1);
    EXPECT_EQ(target.done, std::vector<std::string>{"forward 2"});
}

// Two stations show the same alarm from the shared log. The one that confirms it writes the only
// entry; the other does not escalate it afterwards. Answers of both are numbered apart.
TEST_F(Acknowledgement, TwoStationsOneAnswer) {
    ASSERT_TRUE(settings().writeNumber("SYSTEM", "EskalaceAlarmu", 1));
    const EscalationSettings s = EscalationSettings::read();
    AlarmWatch stationA, stationB;
    stationA.raise(alarm(40, "POPLACH", true, true, t0));
    stationB.raise(alarm(40, "POPLACH", true, true, t0 + 2s));  // B saw it at its next refresh
    stationB.raise(alarm(41, "POPLACH", true, false, t0 + 2s));

    auto answered = stationA.confirm({40, "POPLACH"});
    ASSERT_TRUE(answered.has_value());
    ASSERT_TRUE(writeAcknowledgement(answered->id, TABPOTVRZ::kConfirmed, 20));

    Target a, b;
    EXPECT_EQ(escalate(stationA, t0 + 5min, s, a), 0);
    EXPECT_EQ(escalate(stationB, t0 + 5min, s, b), 1);  // 41, answered by nobody
    EXPECT_EQ(b.done, (std::vector<std::string>{"sound SIRENA.WAV", "forward 41"}));
    ASSERT_EQ(stationB.waiting().size(), 1u);
    EXPECT_EQ(stationB.waiting()[0].id.record, 41);

    // B confirms 41 afterwards: numbered after A's entry.
    answered = stationB.confirm({41, "POPLACH"});
    ASSERT_TRUE(answered.has_value());
    ASSERT_TRUE(writeAcknowledgement(answered->id, TABPOTVRZ::kConfirmed, 400));
    const auto e = entries();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].Cislo, 1);
    EXPECT_EQ(e[0].Zaznam, 40);
    EXPECT_EQ(e[1].Cislo, 2);
    EXPECT_EQ(e[1].Zaznam, 41);
}

// A table that cannot take the entry is said with its cause, not passed over.
TEST_F(Acknowledgement, FailedWriteIsReported) {
    ASSERT_TRUE(settings().writeString("ADRESARE", "SpolTabulky", dir.path() + "/missing/dir"));
    EXPECT_FALSE(writeAcknowledgement({1, "A"}, TABPOTVRZ::kConfirmed, 0));
    ASSERT_FALSE(messages.shown.empty());
    EXPECT_NE(messages.last().find("Nelze zapsat do tabulky POTVRZ"_cz), std::string::npos);
}

// The print through the view table keeps every character: a line longer than a PROHL line goes on
// in indented lines.
TEST_F(Acknowledgement, PrintLinesKeepLongEntriesWhole) {
    TABPOTVRZ::Record shortOne, longOne;
    shortOne.Cislo = 1;
    shortOne.Zaznam = 3;
    shortOne.Filtr = "DVERE";
    shortOne.Stanice = "stanice";
    longOne = shortOne;
    longOne.Filtr = std::string(120, 'F');
    longOne.Duvod = std::string(120, 'D');
    longOne.Stanice = std::string(200, 'S');
    const auto lines = acknowledgementPrintLines({shortOne, longOne});
    ASSERT_EQ(lines.size(), 3u + 1u + 3u);  // title, blank, heading; one line; 500 characters in three
    EXPECT_EQ(lines[2], acknowledgementHeading());
    EXPECT_EQ(lines[3], acknowledgementLine(shortOne));
    std::string joined = lines[4];
    for (size_t i = 5; i < lines.size(); ++i) {
        EXPECT_LE(lines[i].size(), 230u);
        EXPECT_EQ(lines[i].substr(0, 4), "    ");
        joined += lines[i].substr(4);
    }
    EXPECT_EQ(joined, acknowledgementLine(longOne));
}

// A picture pushed out of the ring of five unconfirmed can no longer be answered: with escalation
// on it waits for its escalation and then leaves the watch (with a sound, once that is silenced);
// with escalation off it leaves at once. The watch does not grow with the alarms nobody can answer.
TEST_F(Acknowledgement, PicturePushedOutOfTheRingIsEscalatedThenForgotten) {
    ASSERT_TRUE(settings().writeNumber("SYSTEM", "EskalaceAlarmu", 1));
    const EscalationSettings s = EscalationSettings::read();
    struct Case {
        const char* name;
        bool escalationOn;
        const char* sound;
        size_t afterClose, afterEscalation;
    };
    const Case cases[] = {
        {"escalation off", false, "", 0, 0},
        {"escalation on, no sound", true, "", 1, 0},
        {"escalation on, with sound", true, "SIRENA.WAV", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AlarmWatch watch;
        watch.raise(alarm(50, "POPLACH", true, false, t0, c.sound));
        watch.pictureClosed({50, "POPLACH"}, c.escalationOn);
        EXPECT_EQ(watch.waiting().size(), c.afterClose);
        Target target;
        (void)escalate(watch, t0 + 2min, s, target);
        EXPECT_EQ(watch.waiting().size(), c.afterEscalation);
        (void)watch.silence();
        EXPECT_TRUE(watch.waiting().empty());
    }
}
