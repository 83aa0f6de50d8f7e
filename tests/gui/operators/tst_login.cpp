// The login dialog in its three uses, the password change and the minimize prompt, and the commands
// around them.
#include <QtTest>

#include <filesystem>

#include "gui/operators/login_dialogs.h"
#include "gui/operators/operator_commands.h"
#include "gui/operators/station_fixture.h"
#include "platform/app_error.h"
#include "service/initialization.h"

using namespace vrx;
using namespace vrx::test;
using operators::fullRights;
using operators::loggedOutRights;

// Each test slot gets a new StationEnvironment and TestStation from init(), so no login, registry
// record, audit entry or operator table carries over from one test to the next.
class LoginTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    // Qt Test calls init() before every test function and before every data row, so each row of
    // the data-driven tests also starts logged out with no operator table.
    void init() {
        // The environment is made before the station and destroyed after it, so the station never
        // outlives the environment it runs in.
        env = std::make_unique<StationEnvironment>();
        station = std::make_unique<TestStation>();
    }
    void cleanup() {
        // The reverse of the order in init(): the station goes first and the environment last.
        station.reset();
        env.reset();
    }

    void withoutUsableTableOnlyBuiltInLogins_data();
    void withoutUsableTableOnlyBuiltInLogins();
    void operatorsOfTheTable_data();
    void operatorsOfTheTable();
    void fieldsTakeWhatTheTableKeeps();
    void logoutByAnotherOperatorsCredentials();
    void logoutCommandNeedsSomebodyAndTheTable();
    void exitRefusedThenAllowed();
    void exitWithNobodyLoggedInEndsAtOnce();
    void twoLoginsLeaveOneRegistryRecord();
    void loginCommandPlacesPicturesAndOpensOrClosesTheFullLog();
    void passwordChange();
    void minimizePrompt();

  private:
    // The login dialog with name and password entered and confirmed; true when it closed.
    bool loginWith(const QString& name, const QString& password) {
        gui::LoginDialog d(*station, gui::LoginDialog::Mode::Login);
        d.show();
        type(&d, "name", name);
        type(&d, "password", password);
        // Clicking "yes" confirms both fields at once; the dialog hides itself when it closes, and
        // isVisible() is how the caller sees that.
        click(&d, "yes");
        // The result says only that the dialog closed, not that anyone entered; the tests check
        // app.loggedIn for that.
        return !d.isVisible();
    }

    std::unique_ptr<StationEnvironment> env;
    std::unique_ptr<TestStation> station;
};

// Without a table, the first two rows give the built-in names with their passwords, and the third
// gives an ordinary operator name. With an empty table, "empty wrong" gives "system" the other
// built-in password, so each built-in name accepts only its own password.
void LoginTest::withoutUsableTableOnlyBuiltInLogins_data() {
    QTest::addColumn<bool>("tableExists");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("enters");
    QTest::newRow("missing system") << false << "system"
                                    << "kolvina" << true;
    QTest::newRow("missing service") << false << "brenix"
                                     << "qmx7ra" << true;
    QTest::newRow("missing operator") << false << "Novák"
                                      << "" << false;
    QTest::newRow("empty system") << true << "system"
                                  << "kolvina" << true;
    QTest::newRow("empty service") << true << "brenix"
                                   << "qmx7ra" << true;
    QTest::newRow("empty wrong") << true << "system"
                                 << "qmx7ra" << false;
}

// The dialog closes after every attempt, so the outcome is read from app.loggedIn, the rights, the
// registry and the messages.
void LoginTest::withoutUsableTableOnlyBuiltInLogins() {
    QFETCH(bool, tableExists);
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(bool, enters);
    // An empty table is created only for the "empty" rows; the other rows have no table file at
    // all, which the dialog reports as a damaged table.
    if (tableExists) env->makeOperators({});
    QVERIFY(loginWith(name, password));  // closes after every attempt
    // This first message tells the empty table from the missing one and is shown even when the
    // built-in login succeeds.
    QCOMPARE(env->messages.shown.front(), std::string(tableExists ? "Informace|Tabulka hesel je prázdná."
                                                                  : "Informace|Tabulka hesel je poškozená."));
    QCOMPARE(station->app.loggedIn, enters);
    if (enters) {
        QCOMPARE(station->app.operatorName, name.toStdString());
        QVERIFY(station->rights == fullRights());
        // A login leaves exactly one registry record, the operator name followed by "@STANICE-A",
        // and one audit entry for the login.
        QCOMPARE(env->registry(), std::vector<std::string>{name.toStdString() + "@STANICE-A"});
        QCOMPARE(env->auditEntries(), std::vector<std::string>{name.toStdString() + "|Přihlášení"});
    } else {
        // A refused login also leaves the logged-out rights in place and no registry record.
        QCOMPARE(env->messages.last(), std::string("Informace|Nejste oprávněn vstoupit do programu."));
        QVERIFY(station->rights == loggedOutRights());
        QVERIFY(env->registry().empty());
    }
}

// Novák has a password and Svoboda has none. A wrong password is refused, and so is any password
// for an operator who has none. Once the table holds operators, the built-in "system" login no
// longer enters.
void LoginTest::operatorsOfTheTable_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("enters");
    QTest::newRow("password") << "Novák"
                              << "tajné" << true;
    QTest::newRow("without password") << "Svoboda"
                                      << "" << true;
    QTest::newRow("wrong password") << "Novák"
                                    << "tajne" << false;
    QTest::newRow("password where none is set") << "Svoboda"
                                                << "x" << false;
    QTest::newRow("startup login with operators") << "system"
                                                  << "kolvina" << false;
}

void LoginTest::operatorsOfTheTable() {
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(bool, enters);
    // Raising only the operators right to read makes the stored rights differ from the defaults
    // and from fullRights(), so the comparison below proves that the table's rights were applied.
    operators::Rights rights = operators::defaultRights();
    rights[operators::kRightOperators] = operators::kRightRead;
    env->makeOperators({{"Novák", "tajné"}, {"Svoboda", ""}}, rights);
    QVERIFY(loginWith(name, password));
    QCOMPARE(station->app.loggedIn, enters);
    if (enters) {
        // With a usable table a successful login shows no message at all.
        QVERIFY(env->messages.shown.empty());
        QVERIFY(station->rights == rights);
        // afterLogin counts how often the station's after-login step ran; one login must run it
        // exactly once.
        QCOMPARE(station->afterLogin, 1);
    } else {
        QCOMPARE(env->messages.shown, std::vector<std::string>{"Informace|Nejste oprávněn vstoupit do programu."});
    }
}

void LoginTest::fieldsTakeWhatTheTableKeeps() {
    env->makeOperators({});
    gui::LoginDialog d(*station, gui::LoginDialog::Mode::Login);
    auto* name = child<QLineEdit>(&d, "name");
    // Twenty-five typed characters are cut down to kNameChars, so the name field refuses input
    // beyond its limit.
    QTest::keyClicks(name, QString(25, QLatin1Char('x')));
    QCOMPARE(static_cast<int>(name->text().size()), operators::kNameChars);
    // Only the Cyrillic letter is removed; the space before it stays, so the result still ends in
    // a space and the euro sign.
    type(&d, "name", QString::fromUtf8("Žluťoučký ж€"));  // the Cyrillic letter has no place
    QCOMPARE(name->text(), QString::fromUtf8("Žluťoučký €"));
    // The password field has the same length limit as the name field.
    QCOMPARE(child<QLineEdit>(&d, "password")->maxLength(), operators::kNameChars);
}

// Logging out needs an operator's name with that operator's own password. Novák's name with
// Svoboda's password is refused. Svoboda's own credentials then log out Novák, even though Svoboda
// is not the one logged in.
void LoginTest::logoutByAnotherOperatorsCredentials() {
    env->makeOperators({{"Novák", "a"}, {"Svoboda", "b"}});
    QVERIFY(loginWith("Novák", "a"));
    QVERIFY(station->app.loggedIn);

    // The handler is set up before the command because it answers the dialog that runLogoutCommand
    // opens.
    whenModal([](QDialog* d) {
        QCOMPARE(d->windowTitle(), QString::fromUtf8("Odhlášení"));
        type(d, "name", "Novák");
        type(d, "password", "b");
        click(d, "yes");
    });
    gui::runLogoutCommand(nullptr, *station);
    QCOMPARE(env->messages.last(), std::string("Informace|Nejste oprávněn provést odhlášení."));
    QVERIFY(station->app.loggedIn);
    // A refused logout leaves the secondary windows alone; a successful one closes them once and
    // pauses the station.
    QCOMPARE(station->secondaryClosed, 0);

    whenModal([](QDialog* d) {
        type(d, "name", "Svoboda");
        type(d, "password", "b");
        click(d, "yes");
    });
    gui::runLogoutCommand(nullptr, *station);
    QVERIFY(!station->app.loggedIn);
    QCOMPARE(station->app.operatorName, std::string());
    QVERIFY(station->rights == loggedOutRights());
    QVERIFY(env->registry().empty());
    QCOMPARE(station->secondaryClosed, 1);
    QVERIFY(station->paused);
    // The logout entry has an empty operator name, matching the operatorName that the logout has
    // just cleared.
    QCOMPARE(env->auditEntries(), (std::vector<std::string>{"Novák|Přihlášení", "|Odhlášení"}));
}

void LoginTest::logoutCommandNeedsSomebodyAndTheTable() {
    const int beeps = env->messages.beeps;
    // With nobody logged in, the command gives a beep and opens no dialog.
    gui::runLogoutCommand(nullptr, *station);  // nobody logged in: only a beep
    QCOMPARE(env->messages.beeps, beeps + 1);
    QVERIFY(env->messages.shown.empty());

    // The service login works without any operator table. The logout that follows cannot open the
    // table, so it throws AppError with message 5 and the operator stays logged in.
    QVERIFY(loginWith("brenix", "qmx7ra"));  // without an operator table
    bool raised = false;
    try {
        gui::runLogoutCommand(nullptr, *station);
    } catch (const AppError& e) {
        raised = e.message == 5;
    }
    QVERIFY(raised);
    QVERIFY(station->app.loggedIn);
}

// A wrong password at exit shows the refusal and keeps the dialog open for another try; the
// correct one ends the program, removes the registry record and writes the exit to the audit.
void LoginTest::exitRefusedThenAllowed() {
    env->makeOperators({{"Novák", "a"}});
    QVERIFY(loginWith("Novák", "a"));
    bool stayedOpen = false;
    whenModal([&stayedOpen](QDialog* d) {
        QCOMPARE(d->windowTitle(), QString::fromUtf8("Konec programu"));
        type(d, "name", "Novák");
        type(d, "password", "x");
        click(d, "yes");
        // This is read between the two attempts inside the same modal dialog, which proves the
        // dialog survives a refusal.
        stayedOpen = d->isVisible();
        type(d, "password", "a");
        click(d, "yes");
    });
    gui::runExitCommand(nullptr, *station);
    QVERIFY(stayedOpen);
    QCOMPARE(env->messages.shown, std::vector<std::string>{"Informace|Nejste oprávněn ukončit program."});
    QCOMPARE(station->ended, 1);
    QVERIFY(env->registry().empty());
    QCOMPARE(env->auditEntries().back(), std::string("Novák|Ukončení programu"));
}

// With nobody logged in, the exit command ends the program at once, with no dialog and no audit
// entry.
void LoginTest::exitWithNobodyLoggedInEndsAtOnce() {
    gui::runExitCommand(nullptr, *station);
    QCOMPARE(station->ended, 1);
    QVERIFY(env->auditEntries().empty());

    // With the operator table gone the end is allowed with its reason.
    QVERIFY(loginWith("system", "kolvina"));
    // No credentials are typed: with the table missing, a bare confirmation is enough, and the
    // program ends after showing the table's error.
    whenModal([](QDialog* d) { click(d, "yes"); });
    gui::runExitCommand(nullptr, *station);
    QCOMPARE(station->ended, 2);
    QCOMPARE(env->messages.last(), std::string("Chyba|Tabulka hesel je poškozená."));
}

// Each login through the command replaces the previous operator's registry record instead of
// adding another one.
void LoginTest::twoLoginsLeaveOneRegistryRecord() {
    env->makeOperators({{"Novák", "a"}, {"Svoboda", "b"}});
    for (const char* who : {"Novák", "Svoboda"}) {
        whenModal([who](QDialog* d) {
            type(d, "name", QString::fromUtf8(who));
            // The first letter picks the password: "N" gives "a" for Novák, and anything else
            // gives "b" for Svoboda.
            type(d, "password", QString::fromUtf8(who)[0] == QLatin1Char('N') ? "a" : "b");
            click(d, "yes");
        });
        gui::runLoginCommand(nullptr, *station);
    }
    QCOMPARE(env->registry(), std::vector<std::string>{"Svoboda@STANICE-A"});
    QCOMPARE(station->app.operatorName, std::string("Svoboda"));
}

// Svoboda has no password and the full-log right; Novák has the default rights. Alarm pictures are
// placed and the full log is opened or closed only while the station runs in Viewing mode with op
// started.
void LoginTest::loginCommandPlacesPicturesAndOpensOrClosesTheFullLog() {
    service::initializeTables({service::InitTable::Histor}, nullptr);
    operators::Rights withLog = operators::defaultRights();
    withLog[operators::kRightFullLog] = operators::kRightYes;
    env->makeOperators({{"Novák", "a"}});
    {
        // The record is written straight into TABHESLA. The block ends before the dialogs run, so
        // t is destroyed before they use the table.
        TABHESLA t;
        QVERIFY(t.open(0, 1, 0));
        QVERIFY(t.resetCurrent());
        setText(t.rec.Jmeno, "Svoboda");
        operators::rightsToBytes(withLog, t.rec.Opravneni);
        QVERIFY(t.save(1));
    }
    // Not running: the login alone.
    whenModal([](QDialog* d) {
        // No password is typed because Svoboda has none.
        type(d, "name", "Svoboda");
        click(d, "yes");
    });
    gui::runLoginCommand(nullptr, *station);
    QVERIFY(station->app.loggedIn);
    // The station is not running yet, so the login places no alarm pictures.
    QCOMPARE(station->alarmPictures, 0);

    station->app.runMode = app::RunMode::Viewing;
    QVERIFY(station->op.start());
    // Pausing the station first shows that a login while running clears the pause.
    station->paused = true;
    whenModal([](QDialog* d) {
        type(d, "name", "Svoboda");
        click(d, "yes");
    });
    gui::runLoginCommand(nullptr, *station);
    QCOMPARE(station->alarmPictures, 1);
    // The full log opens because Svoboda's rights contain kRightFullLog set to kRightYes.
    QVERIFY(station->fullLogOpen);
    QVERIFY(!station->paused);

    whenModal([](QDialog* d) {
        type(d, "name", "Novák");
        type(d, "password", "a");
        click(d, "yes");
    });
    gui::runLoginCommand(nullptr, *station);
    QCOMPARE(station->alarmPictures, 2);
    // Novák's default rights lack the full-log right, so switching to him closes the log; pictures
    // are placed again, so the count reaches 2.
    QVERIFY(!station->fullLogOpen);

    whenModal([](QDialog* d) { click(d, "back"); });  // no login: nothing around it
    gui::runLoginCommand(nullptr, *station);
    QCOMPARE(station->alarmPictures, 3);  // still logged in as before
    // The cancelled dialog changed no login, so Novák's record is still the only registry record.
    QCOMPARE(env->registry(), std::vector<std::string>{"Novák@STANICE-A"});
}

// A mismatched verification keeps the dialog open with a message. A matching one writes the new
// password and an audit entry. With the table file gone, the command throws AppError with message
// 5.
void LoginTest::passwordChange() {
    env->makeOperators({{"Novák", "stare"}});
    QVERIFY(loginWith("Novák", "stare"));
    gui::PasswordDialog d(*station);
    // tableOpen() must be true before the dialog is used; the command relies on the same check
    // failing further down.
    QVERIFY(d.tableOpen());
    d.show();
    type(&d, "current", "stare");
    type(&d, "new", "nove");
    type(&d, "verification", "nov");
    click(&d, "write");
    QVERIFY(d.isVisible());  // closes only after a change
    QCOMPARE(env->messages.last(), std::string("Informace|Zadané heslo není shodné s ověřením hesla."));
    type(&d, "verification", "nove");
    click(&d, "write");
    QVERIFY(!d.isVisible());
    QCOMPARE(env->auditEntries().back(), std::string("Novák|Změna hesla přihlášeného uživatele."));
    operators::OperatorCheck check;
    check.open();
    // OperatorCheck looks operators up by their name in CP1250, so the UTF-8 name is converted
    // first.
    QVERIFY(check.matches(text::utf8ToCp1250("Novák"), "nove"));

    // Removing HESLA.DB from the shared directory is what makes the table impossible to open.
    std::filesystem::remove(env->shared + "/HESLA.DB");
    bool raised = false;
    try {
        gui::runPasswordCommand(nullptr, *station);
    } catch (const AppError& e) {
        raised = e.message == 5;
    }
    QVERIFY(raised);
}

// The prompt asks only for a password. Another operator's password is refused. The logged-in
// operator's password is accepted, and so is the service login's password.
void LoginTest::minimizePrompt() {
    env->makeOperators({{"Novák", "a"}, {"Svoboda", "b"}});
    QVERIFY(loginWith("Novák", "a"));
    struct Try {
        const char* password;
        bool allowed;
    };
    for (Try t : {Try{"b", false}, Try{"a", true}, Try{"qmx7ra", true}}) {
        // t is captured by value because the lambda may run after this loop iteration's variable
        // is gone.
        whenModal([t](QDialog* d) {
            QCOMPARE(d->windowTitle(), QString("Zadej heslo"));
            type(d, "password", t.password);
            click(d, "yes");
        });
        QCOMPARE(gui::runMinimizePrompt(nullptr, *station), t.allowed);
    }
    // Only the one refusal produces a message; the two accepted tries add nothing.
    QCOMPARE(env->messages.shown,
             std::vector<std::string>{"Informace|Minimalizovat program může pouze aktuálně přihlášený uživatel."});
}

QTEST_MAIN(LoginTest)
#include "tst_login.moc"
