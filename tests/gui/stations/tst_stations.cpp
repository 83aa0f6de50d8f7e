// The management of the connected stations, and a station disconnected by it ending at its next
// minute check.
#include <QLabel>
#include <QListWidget>
#include <QtTest>

#include "gui/operators/login_dialogs.h"
#include "gui/operators/station_fixture.h"
#include "gui/stations/stations_dialog.h"
#include "platform/app_error.h"
#include "service/initialization.h"
#include "stations/registry.h"

using namespace vrx;
using namespace vrx::test;

namespace {

// Counts each endRequested() call, so a test can check that the station check ends the operation
// exactly once.
struct EndObserver : app::OperationObserver {
    int ends = 0;
    void endRequested() override { ++ends; }
};

}  // namespace

// Every test function gets a fresh environment and a fresh station. The station starts in
// Collection mode with full rights, and tests that need less change these after init().
class StationsTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    // QtTest runs this before each test function, so no registry state or message answers carry
    // over from one test to the next.
    void init() {
        env = std::make_unique<StationEnvironment>();
        station = std::make_unique<TestStation>();
        station->app.runMode = app::RunMode::Collection;
        station->rights = operators::fullRights();
    }
    // Releases the station before the environment, in the reverse of the order init() created
    // them.
    void cleanup() {
        station.reset();
        env.reset();
    }

    void disconnectedStationEndsAtItsNextCheck();
    void listDisconnectAndSelection();
    void searchWraps();
    void disconnectNeedsTheWriteRight();
    void refusalsOfTheCommand();
    void disconnectTakesTheStationOfTheSelectedLine_data();
    void disconnectTakesTheStationOfTheSelectedLine();
    void longHostNamesAreStationsOfTheirOwn();

  private:
    std::unique_ptr<StationEnvironment> env;
    std::unique_ptr<TestStation> station;
};

// Station B runs in Viewing mode and logs its operator in through the real login dialog. Its first
// check must not end it. After the administrator at A confirms the disconnect, only A's own record
// is left in the registry. B's next check then ends the operation once, shows the information
// message and stops both of its timers.
void StationsTest::disconnectedStationEndsAtItsNextCheck() {
    service::initializeTables({service::InitTable::Histor}, nullptr);
    env->makeOperators({{"Novák", "a"}});
    // Station B: runs, and its operator logs in through the login dialog.
    TestStation b;
    b.app.computerName = "STANICE-B";
    b.app.runMode = app::RunMode::Viewing;
    EndObserver observer;
    b.op.setObserver(&observer);
    QVERIFY(b.op.start());
    {
        gui::LoginDialog login(b, gui::LoginDialog::Mode::Login);
        login.show();
        type(&login, "name", "Novák");
        type(&login, "password", "a");
        click(&login, "yes");
    }
    QVERIFY(b.app.loggedIn);
    // While B's record is still in the registry, the check leaves the operation running.
    b.op.onTimer(app::kTimerStationCheck);
    QCOMPARE(observer.ends, 0);

    // The administrator at station A disconnects it.
    QVERIFY(stations::registerStation("admin", "STANICE-A"));
    gui::StationsDialog admin(*station);
    admin.show();
    auto* list = child<QListWidget>(&admin, "list");
    QCOMPARE(list->count(), 2);
    // A line is the operator name padded to 20 characters, a space, then the station name. "Novák"
    // has 5 characters, so 15 spaces follow it before " STANICE-B".
    QCOMPARE(list->item(0)->text(), QString::fromUtf8("Novák").leftJustified(20) + " STANICE-B");
    list->setCurrentRow(0);
    // The queued true answers the confirmation question that the disconnect asks.
    env->messages.answers = {true};
    click(&admin, "disconnect");
    QCOMPARE(env->messages.asked, std::vector<std::string>{"Odpojit uživatele ?"});
    // The registry lists records as operator@station, so only the administrator's own record
    // remains.
    QCOMPARE(env->registry(), std::vector<std::string>{"admin@STANICE-A"});

    b.op.onTimer(app::kTimerStationCheck);
    QCOMPARE(observer.ends, 1);
    QCOMPARE(env->messages.last(), std::string("Informace|Stanice odpojena správcem systému"));
    QVERIFY(!b.timerSet.isActive(app::kTimerStationCheck));
    QVERIFY(!b.timerSet.isActive(app::kTimerRefresh));
}

// Checks the selection after a removal, a disconnect by double-click, and the beep when no line is
// selected.
void StationsTest::listDisconnectAndSelection() {
    for (const char* s : {"A", "B", "C"}) QVERIFY(stations::registerStation(std::string("op") + s, s));
    gui::StationsDialog d(*station);
    QVERIFY(d.tableOpen());
    d.show();
    auto* list = child<QListWidget>(&d, "list");
    auto* count = child<QLabel>(&d, "count");
    // When the dialog opens, its first line is selected and the count label shows the number of
    // lines.
    QCOMPARE(list->currentRow(), 0);
    QCOMPARE(count->text(), QString("3"));

    list->setCurrentRow(2);
    // No answer is queued, so the confirmation counts as Cancel and all three lines stay.
    click(&d, "disconnect");  // Cancel
    QCOMPARE(list->count(), 3);
    env->messages.answers = {true};
    // Removing row 2 of 3 leaves rows 0 and 1, so the selection moves to the new last row, 1.
    click(&d, "disconnect");  // the last line: the new last line is selected
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->currentRow(), 1);
    QCOMPARE(count->text(), QString("2"));

    // A station that has already ended: its stale record simply goes.
    list->setCurrentRow(0);
    env->messages.answers = {true};
    // A double-click disconnects like the button. opA's record has no running station behind it,
    // so only its record is removed. That leaves opB@B, because opC went before, and the selection
    // stays on row 0.
    doubleClick(list, 0);
    QCOMPARE(env->registry(), std::vector<std::string>{"opB@B"});
    QCOMPARE(list->currentRow(), 0);

    // With no current row, the disconnect only beeps once and removes nothing.
    list->clearSelection();
    list->setCurrentRow(-1);
    const int beeps = env->messages.beeps;
    click(&d, "disconnect");
    QCOMPARE(env->messages.beeps, beeps + 1);
    QCOMPARE(list->count(), 1);
}

// The search starts on the line after the selection and matches case-insensitively. With row 0
// selected, "nov" has no match below it, so the dialog asks whether to go on from the top. The
// first time the question is refused and the selection stays. The second time it is accepted, the
// search wraps and row 0 is found again. " b" matches only the second line, whose station is B.
void StationsTest::searchWraps() {
    QVERIFY(stations::registerStation("Novák", "A"));
    QVERIFY(stations::registerStation("Svoboda", "B"));
    gui::StationsDialog d(*station);
    d.show();
    auto* list = child<QListWidget>(&d, "list");
    type(&d, "searchText", "nov");
    click(&d, "search");  // from the line after the selection: not found below, Cancel
    QCOMPARE(env->messages.asked.size(), size_t(1));
    QCOMPARE(list->currentRow(), 0);
    env->messages.answers = {true};
    click(&d, "search");
    QCOMPARE(list->currentRow(), 0);
    type(&d, "searchText", " b");
    click(&d, "search");
    QCOMPARE(list->currentRow(), 1);
}

// With only the read right for stations, the button is disabled. A double-click asks nothing and
// leaves the single record in place.
void StationsTest::disconnectNeedsTheWriteRight() {
    QVERIFY(stations::registerStation("x", "A"));
    station->rights[operators::kRightStations] = operators::kRightRead;
    gui::StationsDialog d(*station);
    d.show();
    auto* list = child<QListWidget>(&d, "list");
    QVERIFY(!child<QPushButton>(&d, "disconnect")->isEnabled());
    doubleClick(list, 0);
    QVERIFY(env->messages.asked.empty());
    QCOMPARE(env->registry().size(), size_t(1));
}

// In Viewing mode the command refuses with an information message. If the environment's shared
// directory is removed, the command throws an AppError whose message is 26.
void StationsTest::refusalsOfTheCommand() {
    station->app.runMode = app::RunMode::Viewing;
    gui::runStationsCommand(nullptr, *station);
    QCOMPARE(env->messages.shown, std::vector<std::string>{"Informace|Funkce není k dispozici\nv režimu prohlížeč"});

    station->app.runMode = app::RunMode::Collection;
    env->messages.shown.clear();
    QDir(QString::fromStdString(env->shared)).removeRecursively();
    bool raised = false;
    try {
        gui::runStationsCommand(nullptr, *station);
    } catch (const AppError& e) {
        raised = e.message == 26;
    }
    QVERIFY(raised);
}

// Each row gives what another station does between opening the dialog and confirming, the records
// expected to remain, and the last message expected.
void StationsTest::disconnectTakesTheStationOfTheSelectedLine_data() {
    QTest::addColumn<QString>("change");  // what another station does while the dialog is open
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<QString>("message");
    // After A logs out, the selected line still belongs to opB at B, so B's record is the one
    // removed.
    QTest::newRow("the station above logs out") << "logout A" << QStringList{"opC@C"} << QString();
    // Registering A again puts its record after C's. B is still the one disconnected.
    QTest::newRow("the station above logs in again") << "login A" << QStringList{"opC@C", "opA@A"} << QString();
    // Once a different operator holds station B, the selected line no longer matches the registry.
    // Nothing is removed, and the list is reloaded with the message.
    QTest::newRow("another operator at the station")
        << "login B" << QStringList{"opA@A", "opC@C", "jiny@B"}
        << QString::fromUtf8("Informace|Vybraná stanice již není připojena. Seznam stanic je obnoven.");
    QTest::newRow("the station has gone")
        << "logout B" << QStringList{"opA@A", "opC@C"}
        << QString::fromUtf8("Informace|Vybraná stanice již není připojena. Seznam stanic je obnoven.");
}

// Row 1 is selected before the registry changes, so the disconnect must resolve that line against
// the registry as it is now.
void StationsTest::disconnectTakesTheStationOfTheSelectedLine() {
    QFETCH(QString, change);
    QFETCH(QStringList, left);
    QFETCH(QString, message);
    for (const char* s : {"A", "B", "C"}) QVERIFY(stations::registerStation(std::string("op") + s, s));
    gui::StationsDialog d(*station);
    d.show();
    auto* list = child<QListWidget>(&d, "list");
    list->setCurrentRow(1);  // opB at B
    if (change == "logout A") QVERIFY(stations::unregisterStation("A"));
    if (change == "login A") QVERIFY(stations::registerStation("opA", "A"));
    if (change == "login B") QVERIFY(stations::registerStation("jiny", "B"));
    if (change == "logout B") QVERIFY(stations::unregisterStation("B"));
    env->messages.answers = {true};
    click(&d, "disconnect");
    QStringList registry;
    for (const std::string& r : env->registry()) registry << QString::fromStdString(r);
    QCOMPARE(registry, left);
    QCOMPARE(QString::fromStdString(env->messages.last()), message);
    // After the command, both the list and the count label hold the registry's current size.
    QCOMPARE(list->count(), static_cast<int>(left.size()));  // the list shows the registry as it is now
    QCOMPARE(child<QLabel>(&d, "count")->text(), QString::number(left.size()));
}

// The host names are 17 characters long and differ only in their last character. Each must still
// get a station name of its own.
void StationsTest::longHostNamesAreStationsOfTheirOwn() {
    // Two hosts whose names share their first 15 characters, each logged in.
    const std::string host1 = "dispecink-praha-1", host2 = "dispecink-praha-2";
    // The test proves only that stationName gives the two hosts different names.
    const std::string name1 = stations::stationName(host1), name2 = stations::stationName(host2);
    QVERIFY(name1 != name2);
    QVERIFY(stations::registerStation("op1", name1));
    QVERIFY(stations::registerStation("op2", name2));
    QCOMPARE(env->registry().size(), size_t(2));

    // The list names the host of each line: this station's by its whole name.
    station->app.hostName = host1;
    station->app.computerName = name1;
    gui::StationsDialog d(*station);
    d.show();
    auto* list = child<QListWidget>(&d, "list");
    QCOMPARE(list->count(), 2);
    // This station's own line adds the whole host name in parentheses after the station name,
    // because app.hostName and computerName are set to host1 and name1.
    QCOMPARE(list->item(0)->text(), QString("op1").leftJustified(20) + " " + QString::fromStdString(name1) + " (" +
                                        QString::fromStdString(host1) + ")");
    // The other station's line is checked only up to the start of its station name.
    QVERIFY(list->item(1)->text().startsWith(QString("op2").leftJustified(20) + " dispecin"));

    // Disconnecting the other one leaves this one.
    list->setCurrentRow(1);
    env->messages.answers = {true};
    click(&d, "disconnect");
    // Disconnecting row 1 removes op2's record and keeps this station's own.
    QCOMPARE(env->registry(), std::vector<std::string>{"op1@" + name1});
}

// QTEST_MAIN supplies the main() that creates the application and runs every private slot.
QTEST_MAIN(StationsTest)
#include "tst_stations.moc"
