// Login, logout, exit, password change and the minimize prompt against real operator, registry and
// audit tables.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/operators/login_fixture.h"
#include "operators/login.h"
#include "text/cz.h"

using namespace vrx;
using namespace vrx::operators;

namespace {

class Login : public test::LoginFixture {
  protected:
    // Makes the registry unopenable while every other table keeps working.
    void breakRegistry() {
        // Putting a non-empty directory where the registry file was makes every open of it fail,
        // while the other files in the shared directory stay usable.
        std::filesystem::remove(shared + "/LOGIN.DB");
        std::filesystem::create_directories(shared + "/LOGIN.DB/x");
    }
    bool tryLogin(const std::string& name, const std::string& password) {
        // Each attempt opens a fresh check, so it sees the operator table as it is at that moment;
        // the open result is not checked here, so login itself has to handle a missing or empty
        // table.
        OperatorCheck table;
        table.open();
        return login(station, table, name, password);
    }
};

// Differs from the default rights in two entries, so a test can tell rights read from the table
// apart from the full rights given to built-in logins.
Rights someRights() {
    Rights r = defaultRights();
    r[kRightOperators] = kRightRead;
    r[kRightFullLog] = kRightYes;
    return r;
}

}  // namespace

TEST_F(Login, WithoutUsableOperatorTableOnlyTheBuiltInLoginsEnter) {
    struct Case {
        bool tableExists;  // false: missing (unreadable); true: created empty
        std::string name, password;
        bool enters;
    };
    const Case cases[] = {
        {false, "system", "kolvina", true},  {false, "brenix", "qmx7ra", true},
        {false, "system", "KOLVINA", false}, {false, "Novak", "", false},
        {true, "system", "kolvina", true},   {true, "brenix", "qmx7ra", true},
        {true, "brenix", "kolvina", false},  {true, "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + "/" + c.password + (c.tableExists ? " empty" : " missing"));
        // The table is removed on every round and recreated only for the empty case, so no case
        // sees a table left over from the previous one.
        std::filesystem::remove(shared + "/HESLA.DB");
        if (c.tableExists) makeOperators({});
        // Resetting the station clears the login flag, the operator and both counters, so each
        // case checks its own login alone.
        station = {};
        messages.shown.clear();
        OperatorCheck table;
        const TableState state = table.open();
        // Both a missing and an empty table produce exactly one information message, differing
        // only in its text; the login decision that follows is the same for both.
        showTableState(state);
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0], c.tableExists ? "Informace|Tabulka hesel je prázdná."_cz
                                                   : "Informace|Tabulka hesel je poškozená."_cz);
        EXPECT_EQ(login(station, table, c.name, c.password), c.enters);
        EXPECT_EQ(station.in, c.enters);
        if (c.enters) {
            EXPECT_EQ(station.op, c.name);
            EXPECT_EQ(station.rights, fullRights());
            EXPECT_EQ(station.afterLogin, 1);
            EXPECT_EQ(registry(), std::vector<std::string>{c.name + "@STANICE-A"});
            EXPECT_EQ(auditEntries().back(), c.name + "|" + "Přihlášení"_cz);
        } else {
            EXPECT_EQ(messages.last(), "Informace|Nejste oprávněn vstoupit do programu."_cz);
            EXPECT_EQ(station.rightsApplied, 0);
        }
        // Removing the registry lets the next case expect exactly one record again.
        std::filesystem::remove(shared + "/LOGIN.DB");
    }
}

TEST_F(Login, OperatorsOfTheTable) {
    makeOperators({{"Novak", "tajne"}, {"Svoboda", ""}}, someRights());
    struct Case {
        std::string name, password;
        bool enters;
    };
    // Once the table holds operators, the built-in system login is refused while the service login
    // still enters, with full rights rather than the table's.
    const Case cases[] = {
        {"Novak", "tajne", true},     {"Svoboda", "", true},      // no password: the empty field
        {"Novak", "TAJNE", false},    {"novak", "tajne", false},  // exact comparison of both
        {"Svoboda", "x", false},      {"Dvorak", "", false},
        {"system", "kolvina", false},  // only while the table is empty
        {"brenix", "qmx7ra", true},    // always
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + "/" + c.password);
        station = {};
        messages.shown.clear();
        EXPECT_EQ(tryLogin(c.name, c.password), c.enters);
        EXPECT_EQ(station.in, c.enters);
        if (!c.enters) {
            EXPECT_EQ(messages.shown, std::vector<std::string>{"Informace|Nejste oprávněn vstoupit do programu."_cz});
            EXPECT_EQ(messages.icons.back(), platform::Icon::Error);
            continue;
        }
        EXPECT_TRUE(messages.shown.empty());
        EXPECT_EQ(station.rights, c.name == "brenix" ? fullRights() : someRights());
    }
}

// The registry keeps one record per station, so the second login on this station replaces the
// first, while the other station's record and both audit entries remain.
TEST_F(Login, TwoLoginsOnOneStationLeaveOneRecordWithTheLaterName) {
    makeOperators({{"Novak", "a"}, {"Svoboda", "b"}});
    {
        // Another station is logged in as well and keeps its record.
        TABLOGIN l;
        ASSERT_TRUE(l.open(0, 1, 1));
        l.clearRecord();
        setText(l.rec.P1, "Dvorak"_cz);
        setText(l.rec.P2, "STANICE-B");
        ASSERT_TRUE(l.save(1));
    }
    ASSERT_TRUE(tryLogin("Novak", "a"));
    ASSERT_TRUE(tryLogin("Svoboda", "b"));
    EXPECT_EQ(registry(), (std::vector<std::string>{"Dvorak@STANICE-B"_cz, "Svoboda@STANICE-A"}));
    EXPECT_EQ(auditEntries(), (std::vector<std::string>{"Novak|Přihlášení"_cz, "Svoboda|Přihlášení"_cz}));
}

// A registry that cannot be opened stops the login before any rights are pushed and before
// anything is audited.
TEST_F(Login, RegistryThatCannotBeOpenedStopsTheLogin) {
    makeOperators({{"Novak", "a"}});
    breakRegistry();
    EXPECT_FALSE(tryLogin("Novak", "a"));
    EXPECT_FALSE(station.in);
    EXPECT_EQ(station.rightsApplied, 0);
    EXPECT_EQ(messages.shown, std::vector<std::string>{"Chyba|Nelze otevřít tabulku LOGIN"_cz});
    EXPECT_TRUE(auditEntries().empty());
}

// Logout takes the credentials of any operator in the table, but each password is checked against
// its own name.
TEST_F(Login, LogoutByAnyOperatorsCredentials) {
    makeOperators({{"Novak", "a"}, {"Svoboda", "b"}});
    ASSERT_TRUE(tryLogin("Novak", "a"));
    OperatorCheck table;
    table.open();

    EXPECT_EQ(logout(station, table, "Novak", "b"), LogoutResult::Refused);
    EXPECT_EQ(messages.last(), "Informace|Nejste oprávněn provést odhlášení."_cz);
    EXPECT_TRUE(station.in);
    EXPECT_EQ(registry().size(), 1u);

    EXPECT_EQ(logout(station, table, "Svoboda", "b"), LogoutResult::LoggedOut);
    EXPECT_FALSE(station.in);
    EXPECT_EQ(station.op, "");
    EXPECT_EQ(station.rights, loggedOutRights());
    EXPECT_TRUE(registry().empty());
    // The entry is written after the state was cleared: it carries no operator.
    EXPECT_EQ(auditEntries().back(), "|Odhlášení"_cz);
}

// Unlike an ordinary logout, the service logout and the emergency logout still carry the
// logged-out operator in their audit entries.
TEST_F(Login, ServiceLogoutAndEmergencyLogoutKeepTheOperatorInTheirEntries) {
    makeOperators({{"Novak", "a"}});
    ASSERT_TRUE(tryLogin("Novak", "a"));
    OperatorCheck table;
    table.open();
    EXPECT_EQ(logout(station, table, "brenix", "qmx7ra"), LogoutResult::LoggedOut);
    EXPECT_FALSE(station.in);
    EXPECT_TRUE(registry().empty());
    EXPECT_EQ(auditEntries().back(), "Novak|Odhlášení"_cz);

    ASSERT_TRUE(tryLogin("Novak", "a"));
    breakRegistry();
    // The registry cannot be opened: out without looking at the credentials.
    EXPECT_EQ(logout(station, table, "", ""), LogoutResult::Emergency);
    EXPECT_EQ(messages.last(), "Chyba|Nelze otevřít tabulku LOGIN"_cz);
    EXPECT_FALSE(station.in);
    EXPECT_EQ(station.op, "");
    EXPECT_EQ(station.rights, loggedOutRights());
    EXPECT_EQ(auditEntries().back(), "Novak|Nouzové odhlášení"_cz);
}

// With a missing or empty table, exit is allowed and the reason comes back in the out-parameter; a
// refusal shows its message itself and never fills it.
TEST_F(Login, ExitDecisions) {
    struct Case {
        const char* table;  // "missing", "empty" or "operators"
        std::string name, password;
        bool allowed;
        std::string message;
    };
    const Case cases[] = {
        {"missing", "", "", true, "Tabulka hesel je poškozená."_cz},
        {"empty", "x", "y", true, "Tabulka hesel je prázdná."_cz},
        {"operators", "brenix", "qmx7ra", true, ""},
        {"operators", "Svoboda", "b", true, ""},  // any operator, not only the one logged in
        {"operators", "Svoboda", "a", false, ""},
        {"operators", "system", "kolvina", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " " + c.name);
        std::filesystem::remove(shared + "/HESLA.DB");
        if (std::string(c.table) == "empty") makeOperators({});
        if (std::string(c.table) == "operators") makeOperators({{"Novak", "a"}, {"Svoboda", "b"}});
        messages.shown.clear();
        // Starting from a non-empty value shows that an allowed exit overwrites the message,
        // clearing it when there is no reason.
        std::string message = "stale";
        EXPECT_EQ(exitAllowed(c.name, c.password, message), c.allowed);
        if (c.allowed) {
            EXPECT_EQ(message, c.message);
            EXPECT_TRUE(messages.shown.empty());
        } else {
            EXPECT_EQ(messages.shown, std::vector<std::string>{"Informace|Nejste oprávněn ukončit program."_cz});
        }
    }
}

// The registry record and the audit entry come before the message, which is shown with an error
// caption and a warning icon. With a broken registry only the registry error appears, and the
// empty reason adds nothing.
TEST_F(Login, ExitProgramRemovesTheRecordThenShowsTheMessage) {
    makeOperators({{"Novak", "a"}});
    ASSERT_TRUE(tryLogin("Novak", "a"));
    exitProgram(station, "Tabulka hesel je prázdná."_cz);
    EXPECT_TRUE(registry().empty());
    EXPECT_EQ(auditEntries().back(), "Novak|Ukončení programu"_cz);
    EXPECT_EQ(messages.shown, std::vector<std::string>{"Chyba|Tabulka hesel je prázdná."_cz});
    EXPECT_EQ(messages.icons.back(), platform::Icon::Warning);

    messages.shown.clear();
    breakRegistry();
    exitProgram(station, "");
    EXPECT_EQ(messages.shown, std::vector<std::string>{"Chyba|Nelze otevřít tabulku LOGIN"_cz});
}

// Built-in logins report their passwords as fixed. The current password is checked only against
// the operator on the station, so another operator's password is refused. Only the successful
// change is audited, and the other operator's password stays unchanged.
TEST_F(Login, PasswordChange) {
    makeOperators({{"Novak", "stare"}, {"Svoboda", "b"}});
    struct Case {
        std::string op, current, fresh, verification;
        PasswordChange result;
        std::string message;
    };
    const Case cases[] = {
        {"brenix", "qmx7ra", "x", "x", PasswordChange::Fixed, "Informace|Toto heslo nelze změnit."_cz},
        {"system", "kolvina", "x", "x", PasswordChange::Fixed, "Informace|Toto heslo nelze změnit."_cz},
        {"brenix", "spatne", "x", "x", PasswordChange::NotAuthorized, "Informace|Nejste oprávněn změnit heslo."_cz},
        {"Novak", "b", "x", "x", PasswordChange::NotAuthorized, "Informace|Nejste oprávněn změnit heslo."_cz},
        {"Novak", "stare", "nove", "nowe", PasswordChange::Mismatch,
         "Informace|Zadané heslo není shodné s ověřením hesla."_cz},
        {"Novak", "stare", "nove", "nove", PasswordChange::Changed, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op + "/" + c.current);
        // The operator is set directly, without logging in, so the change depends only on the
        // station's current name.
        station.op = c.op;
        messages.shown.clear();
        TABHESLA t;
        ASSERT_TRUE(t.open(0, 1, 0));
        EXPECT_EQ(changePassword(station, t, c.current, c.fresh, c.verification), c.result);
        // A successful change shows nothing, so last() is expected to be empty.
        EXPECT_EQ(messages.last(), c.message);
    }
    OperatorCheck check;
    check.open();
    EXPECT_TRUE(check.matches("Novak", "nove"));
    EXPECT_TRUE(check.matches("Svoboda", "b"));
    EXPECT_EQ(auditEntries(), std::vector<std::string>{"Novak|Změna hesla přihlášeného uživatele."_cz});
}

// The other operator's password is refused even though it is valid. The built-in system login does
// not count here once the table holds operators, even when it is the station's current name.
TEST_F(Login, MinimizeOnlyForTheOperatorLoggedInOrTheServicePassword) {
    makeOperators({{"Novak", "a"}, {"Svoboda", "b"}});
    station.op = "Novak";
    OperatorCheck table;
    table.open();
    EXPECT_TRUE(minimizeAllowed(station, table, "a"));
    EXPECT_TRUE(minimizeAllowed(station, table, "qmx7ra"));
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_FALSE(minimizeAllowed(station, table, "b"));
    EXPECT_EQ(messages.last(), "Informace|Minimalizovat program může pouze aktuálně přihlášený uživatel."_cz);
    station.op = "system";
    EXPECT_FALSE(minimizeAllowed(station, table, "kolvina"));
}

// The setting is never removed between rounds, so the absent case has to come first; a value of 0
// refuses the service credentials in login, logout, exit and the minimize prompt alike.
TEST_F(Login, ServiceLoginFollowsItsSetting) {
    makeOperators({{"Novak", "a"}});
    struct Case {
        const char* setting;  // "ServisniPrihlaseni" of section "SYSTEM"; nullptr: absent
        bool serviceEnters;
    };
    const Case cases[] = {{nullptr, true}, {"1", true}, {"0", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "absent");
        if (c.setting) {
            ASSERT_TRUE(settings().writeString("SYSTEM", "ServisniPrihlaseni", c.setting));
        }
        EXPECT_EQ(serviceLoginAllowed(), c.serviceEnters);

        // Login: the service login follows the setting, an operator of the table always enters.
        station = {};
        messages.shown.clear();
        EXPECT_EQ(tryLogin("brenix", "qmx7ra"), c.serviceEnters);
        EXPECT_EQ(station.in, c.serviceEnters);
        if (!c.serviceEnters) {
            EXPECT_EQ(messages.shown, std::vector<std::string>{"Informace|Nejste oprávněn vstoupit do programu."_cz});
        }
        station = {};
        EXPECT_TRUE(tryLogin("Novak", "a"));

        // Logout, exit and the minimize prompt take the service credentials the same way.
        OperatorCheck table;
        table.open();
        EXPECT_EQ(logout(station, table, "brenix", "qmx7ra"),
                  c.serviceEnters ? LogoutResult::LoggedOut : LogoutResult::Refused);
        std::string message;
        EXPECT_EQ(exitAllowed("brenix", "qmx7ra", message), c.serviceEnters);
        station.op = "Novak";
        EXPECT_EQ(minimizeAllowed(station, table, "qmx7ra"), c.serviceEnters);
        EXPECT_TRUE(minimizeAllowed(station, table, "a"));
        // The registry is removed so the next round starts with no station logged in.
        std::filesystem::remove(shared + "/LOGIN.DB");
    }
}

TEST_F(Login, BuiltInLoginsEnterWithoutTablesWhileTheDirectoriesAreMissing) {
    // A fresh station: no directories, so neither the operator table nor the registry can be opened.
    // The built-in logins get in to set the directories; the service login only while it is allowed.
    struct Case {
        const char* setting;
        std::string name, password;
        bool enters;
    };
    const Case cases[] = {
        {nullptr, "brenix", "qmx7ra", true}, {nullptr, "system", "kolvina", true}, {"0", "brenix", "qmx7ra", false},
        {"0", "system", "kolvina", true},    {"0", "system", "x", false},
    };
    std::filesystem::remove(shared + "/HESLA.DB");
    breakRegistry();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setting ? c.setting : "absent") + " " + c.name);
        // The absent case writes "1", so here it behaves exactly like an explicit 1.
        ASSERT_TRUE(settings().writeString("SYSTEM", "ServisniPrihlaseni", c.setting ? c.setting : "1"));
        station = {};
        station.directoriesMissing = true;
        messages.shown.clear();
        EXPECT_EQ(tryLogin(c.name, c.password), c.enters);
        EXPECT_EQ(station.in, c.enters);
        if (c.enters) {
            EXPECT_EQ(station.op, c.name);
            EXPECT_EQ(station.rights, fullRights());
            // Entering while the directories are missing shows no message, even though neither
            // table could be opened.
            EXPECT_TRUE(messages.shown.empty());
        }
    }
}
