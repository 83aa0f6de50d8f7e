/*
 * Wires a fake station and a recording message sink into the code under test so that login rules
 * can be checked against real tables. SetUp installs the sink, points a shared static at the
 * station and makes the audit operator follow that station's current operator name. Tests then
 * change the station's fields directly or through the login calls, and read back the audit and
 * registry tables with the helpers. TearDown unhooks the operator source and the sink before the
 * database fixture is torn down, the reverse of SetUp.
 */
#pragma once
// A station for the login rules: fresh shared tables, a recorded login state, recorded messages
// with scripted answers, and the audit's operator taken from the station.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "core/db/dbfixture.h"
#include "db/tables.h"
#include "operators/audit.h"
#include "operators/login.h"
#include "operators/rights.h"
#include "platform/messages.h"

namespace vrx::test {

// Every shown message adds one element to both shown and icons, so shown[i] and icons[i] always
// belong to the same message.
struct RecordingMessages : platform::Messages {
    std::vector<std::string> shown;  // "caption|text"
    std::vector<platform::Icon> icons;
    std::vector<std::string> asked;
    std::deque<bool> answers;  // answers to the questions in turn; false once used up
    int beeps = 0;
    void show(std::string_view caption, std::string_view text, platform::Icon icon) override {
        shown.push_back(std::string(caption) + "|" + std::string(text));
        icons.push_back(icon);
    }
    bool ask(std::string_view, std::string_view text) override {
        asked.emplace_back(text);
        if (answers.empty()) return false;
        bool a = answers.front();
        answers.pop_front();
        return a;
    }
    void beep() override { ++beeps; }
    // Returns an empty string when nothing was shown, so a test can compare against "" to mean
    // that no message appeared.
    std::string last() const { return shown.empty() ? std::string() : shown.back(); }
};

// Each override only reads or writes a plain field. The two counters record how often rights were
// pushed and how often the after-login hook ran, so a test can tell a refused login, which leaves
// both at zero, from one that entered.
struct FakeStation : operators::LoginStation {
    std::string name = "STANICE-A";
    bool in = false;
    std::string op;
    operators::Rights rights = operators::loggedOutRights();
    int rightsApplied = 0;
    int afterLogin = 0;
    bool directoriesMissing = false;
    std::string stationName() override { return name; }
    bool loggedIn() override { return in; }
    std::string currentOperator() override { return op; }
    // The fixture's operator source reads op, so the operator written to audit entries follows
    // whatever name was last set here.
    void setLoginState(bool on, const std::string& n) override {
        in = on;
        op = n;
    }
    void applyRights(const operators::Rights& r) override {
        rights = r;
        ++rightsApplied;
    }
    void rightsAppliedAtLogin() override { ++afterLogin; }
    bool tableDirectoriesMissing() override { return directoriesMissing; }
};

class LoginFixture : public DbFixture {
  protected:
    void SetUp() override {
        DbFixture::SetUp();
        platform::setMessages(&messages);
        current() = &station;
        // The lambda captures nothing and reaches the station through current(), so current() must
        // be set first; each audit entry then takes the operator the station holds at the moment
        // it is written.
        setCurrentOperatorSource([] { return current()->op; });
        TABAUDIT audit;
        // Login and logout write audit entries, so the table must exist before any case runs; a
        // failed create stops the test.
        ASSERT_TRUE(audit.create());
    }
    void TearDown() override {
        // The source and sink are cleared before the database goes, so nothing left over from this
        // test writes into the next one.
        setCurrentOperatorSource(nullptr);
        platform::setMessages(nullptr);
        DbFixture::TearDown();
    }
    // A function-local static shared by all instances. It still points at the last test's station
    // after teardown, until the next SetUp replaces it.
    static FakeStation*& current() {
        static FakeStation* s = nullptr;
        return s;
    }

    // The operator table with the given operators (name, password), each with `rights`.
    void makeOperators(const std::vector<std::pair<std::string, std::string>>& ops,
                       const operators::Rights& rights = operators::defaultRights()) {
        TABHESLA t;
        ASSERT_TRUE(t.create());
        ASSERT_TRUE(t.open(0, 1, 0));
        for (const auto& [n, p] : ops) {
            // Each operator starts from a reset record, so fields of the previous operator do not
            // carry over.
            ASSERT_TRUE(t.resetCurrent());
            setText(t.rec.Jmeno, n);
            setText(t.rec.Heslo, p);
            // Every operator in one call gets the same rights, serialized into the record's rights
            // bytes.
            operators::rightsToBytes(rights, t.rec.Opravneni);
            ASSERT_TRUE(t.save(1));
        }
    }

    // "operator|text" of every audit entry in order.
    std::vector<std::string> auditEntries() {
        std::vector<std::string> out;
        TABAUDIT a;
        // Returns an empty list when the table cannot be opened or holds no record.
        if (!a.open(0, 0, 0) || !a.first()) return out;
        while (!a.eof()) {
            out.push_back(std::string(a.rec.Operator) + "|" + a.rec.Udalost);
            // Stops on a failed step as well as at the end of the table, so a read error cannot
            // loop forever.
            if (!a.next()) break;
        }
        return out;
    }

    // "operator@station" of every registry record in order.
    std::vector<std::string> registry() {
        std::vector<std::string> out;
        TABLOGIN l;
        if (!l.open(0, 0, 0) || !l.first()) return out;
        while (!l.eof()) {
            // P1 holds the operator and P2 the station, matching the "operator@station" strings
            // that the tests expect.
            out.push_back(std::string(l.rec.P1) + "@" + l.rec.P2);
            if (!l.next()) break;
        }
        return out;
    }

    RecordingMessages messages;
    FakeStation station;
};

}  // namespace vrx::test
