// The main window offscreen: caption, menu, toolbar and status bar; the rights applied to menu
// items, toolbar buttons, program buttons and the window; the refusals and the error trap of the
// dispatcher; start, pause and the log windows; the end through "Konec" and the close box.
#include <QAction>
#include <QApplication>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QToolButton>
#include <QtTest>
#include <filesystem>
#include <set>

#include "app/menu.h"
#include "app/strings.h"
#include "gui/alarms/alarms.h"
#include "gui/frame/frame_fixture.h"
#include "gui/frame/hlavniokno.h"
#include "gui/frame/icons.h"
#include "gui/frame/log_windows.h"
#include "gui/frame/startup.h"
#include "gui/frame/qt_messages.h"
#include "gui/frame/qt_timers.h"
#include "gui/frame/qt_messages.h"
#include "gui/frame/qtext.h"
#include "gui/frame/statbar.h"
#include "gui/frame/station.h"
#include "gui/frame/toolbar.h"
#include "gui/frame/workplace.h"
#include "operators/rights.h"
#include "panelsim.h"
#include "text/cz.h"
#include "text/strutil.h"

using namespace vrx;
using namespace vrx::gui;

namespace {

struct SilentPlayer : SoundPlayer {
    std::vector<std::string> played;
    int stops = 0;
    void play(const std::string& path, bool loop) override { played.push_back(path + (loop ? " loop" : "")); }
    void stop() override { ++stops; }
};

// The commands the frame carries out itself (the others wait for their dialogs).
const std::set<int> kBuiltIn = {20105, 20114, 20115, 20127, 20128, 20129, 20141, 20142, 20143, 20145, 20146, 20147};

const std::vector<int> kToolbar = {20101, 20106, 20111, 20107, 20104, 20125, 20113, 20128, 20122,
                                   20109, 20108, 20117, 20116, 20143, 20141, 20142, 20147};

// One main window on a station directory, built as the start-up builds it.
struct Frame {
    explicit Frame(app::RunMode mode = app::RunMode::Collection) {
        QVERIFY(settings().writeString("SYSTEM", "Rezim", mode == app::RunMode::Viewing ? "PROHLIZEC" : "SBERAC"));
        app.runMode = app::APLIKACE::readRunMode();
        window = std::make_unique<HLAVNIOKNO>(app, station, sound);
        window->createWorkplace();
        window->createProgramButtons();
        window->resize(1000, 700);
        window->show();
    }
    ~Frame() {
        window.reset();
        station.releaseLogs();
    }
    bool menuEnabled(int number) { return window->menuAction(number)->isEnabled(); }
    bool buttonEnabled(int number) { return window->toolbarPart()->buttonEnabled(number); }

    test::StationDir dir;
    app::APLIKACE app;
    Station station;
    SilentPlayer sound;
    std::unique_ptr<HLAVNIOKNO> window;
};

}  // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void captionMenuToolbarStatusBar();
    void defaultRightsGreyTheirCommands();
    void serviceRightsEnableWhatExists();
    void operatorRights();
    void windowRights();
    void lockedMinimizeAsksForThePassword();
    void startupMessageAboveTheMainWindow();
    void maximizedLogWindowKeepsTheCaption();
    void productIconsAndSilverButtonPanel();
    void refusalsAndErrorTrap();
    void startPauseAndLogWindows();
    void viewingStationFollowsTheLog();
    void konecAndCloseBox();
    void statusBarClockAndReceiveIndicator();
    void programButtons();
    void programThatCannotStartIsNamedOnTheStatusLine();
    void endRemovesTheStationRecord();
    void intakeGoesOnWhileAStoreFailureIsShown();
    void aNewStationStartsWithOneBox();
    void hintIsPaintedWholeWhenTheSplashGoes();
    void directoriesSetInTheProgramCountWithoutARestart();
};

void TestMainWindow::captionMenuToolbarStatusBar() {
    Frame f;
    const std::string caption =
        text::format("Terminál pro: %s   Režim: %s   "_cz, f.app.panels.chosenName(), "SBĚRAČ"_cz);
    QCOMPARE(f.window->windowTitle(), qs(caption));
    QVERIFY(f.window->windowTitle().endsWith(QStringLiteral("Režim: SBĚRAČ   ")));

    // Every command 20101 to 20147 has its menu item, by its number.
    for (int c = app::kFirstCommand; c <= app::kLastMenuCommand; ++c) {
        QAction* a = f.window->findChild<QAction*>(QString::number(c));
        QVERIFY2(a, qPrintable(QString::number(c)));
        QCOMPARE(a->text(), qs(app::menuLabel(*app::commandInfo(c))));
    }
    QCOMPARE(f.window->menuAction(20128)->shortcut(), QKeySequence(Qt::Key_F4));
    QCOMPARE(f.window->menuAction(20147)->shortcut(), QKeySequence(Qt::Key_F1));
    QCOMPARE(f.window->menuAction(20117)->shortcut(), QKeySequence(Qt::Key_F9));

    // 17 toolbar buttons with their tooltips, and the three program buttons.
    for (int c : kToolbar) {
        auto* b = f.window->toolbarPart()->findChild<QToolButton*>(QString::number(c));
        QVERIFY2(b, qPrintable(QString::number(c)));
        QCOMPARE(b->toolTip(), qs(app::stringTable(c)));
    }
    QCOMPARE(f.window->toolbarPart()->findChildren<QToolButton*>(QRegularExpression("^201\\d\\d$")).size(), 17);
    for (int n = 1; n <= 3; ++n) {
        QPushButton* b = f.window->programButtons()->button(n);
        QVERIFY(b);
        QCOMPARE(b->text(), QStringLiteral("Tlačítko %1").arg(n));
        QVERIFY(!b->isEnabled());
    }
    for (const char* part : {"301.0", "301.1", "301.2"}) QVERIFY(f.window->findChild<QWidget*>(part));

    // The menu hint follows the item under the mouse and is emptied when the menu closes.
    QMenu* logs = f.window->menuAction(20128)->associatedObjects().isEmpty()
                      ? nullptr
                      : qobject_cast<QMenu*>(f.window->menuAction(20128)->associatedObjects().first());
    QVERIFY(logs);
    QMetaObject::invokeMethod(logs, "hovered", Q_ARG(QAction*, f.window->menuAction(20128)));
    QCOMPARE(f.window->statusBarPart()->hint(), qs("Zobrazení extraktu provozního deníku"_cz));
    QMetaObject::invokeMethod(logs, "aboutToHide");
    QCOMPARE(f.window->statusBarPart()->hint(), QString());
}

void TestMainWindow::defaultRightsGreyTheirCommands() {
    Frame f;
    for (int c = app::kFirstCommand; c <= app::kLastMenuCommand; ++c) {
        // Nobody logged in: only group 1 may run, and only what exists.
        const bool expected = app::MENU::groupOf(c) == 1 && kBuiltIn.count(c);
        QVERIFY2(f.menuEnabled(c) == expected, qPrintable(QString::number(c)));
    }
    for (int c : kToolbar) QVERIFY2(f.buttonEnabled(c) == (c == 20147), qPrintable(QString::number(c)));

    // A dialog that arrives enables its command as the rights allow.
    int logins = 0;
    f.window->setDialog(20101, [&](HLAVNIOKNO&) { ++logins; });
    QVERIFY(f.menuEnabled(20101));
    QVERIFY(f.buttonEnabled(20101));
    f.window->setDialog(20104, [](HLAVNIOKNO&) {});
    QVERIFY(!f.menuEnabled(20104));  // group 3: "Žádné"
    QVERIFY(!f.buttonEnabled(20104));
    f.window->menuAction(20101)->trigger();
    QCOMPARE(logins, 1);
    QApplication::setActiveWindow(f.window.get());
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    QTest::keyClick(f.window.get(), Qt::Key_F2);
    QCOMPARE(logins, 2);
    // The key works from a window of the workplace as well.
    f.window->command(20146);
    QVERIFY(f.window->aboutWindow());
    QTest::keyClick(f.window->aboutWindow(), Qt::Key_F2);
    QCOMPARE(logins, 3);
}

void TestMainWindow::serviceRightsEnableWhatExists() {
    Frame f;
    app::menu().applyService();
    for (int c = app::kFirstCommand; c <= app::kLastMenuCommand; ++c) {
        QVERIFY2(f.menuEnabled(c) == (kBuiltIn.count(c) > 0), qPrintable(QString::number(c)));
    }
    for (int c : {20128, 20141, 20142, 20143, 20147}) QVERIFY2(f.buttonEnabled(c), qPrintable(QString::number(c)));
    for (int c : {20101, 20106, 20109, 20117}) QVERIFY2(!f.buttonEnabled(c), qPrintable(QString::number(c)));
    for (int n = 1; n <= 3; ++n) QVERIFY(f.window->programButtons()->button(n)->isEnabled());
    QVERIFY(!f.window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(!f.window->resizeLocked());

    // A greyed command does nothing even when it reaches the dispatcher.
    f.dir.messages.clear();
    f.window->command(20106);
    f.window->command(20124);
    QVERIFY(f.dir.messages.shown.empty());
    QCOMPARE(f.dir.messages.beeps, 0);

    // Logout applies the defaults again.
    app::menu().applyDefaults();
    QVERIFY(!f.menuEnabled(20128));
    QVERIFY(!f.buttonEnabled(20143));
}

void TestMainWindow::operatorRights() {
    Frame f;
    operators::Rights rights = operators::loggedOutRights();
    rights[20128 - 20101] = operators::kRightYes;
    rights[20129 - 20101] = operators::kRightNo;
    rights[20141 - 20101] = operators::kRightYes;
    rights[20149 - 20101] = operators::kRightYes;
    f.window->applyRights(rights);
    QVERIFY(f.menuEnabled(20128));
    QVERIFY(f.buttonEnabled(20128));
    QVERIFY(!f.menuEnabled(20129));
    QVERIFY(!f.menuEnabled(20143));
    QVERIFY(!f.buttonEnabled(20143));
    QCOMPARE(f.window->rightValue(20128 - 20101), static_cast<unsigned char>(operators::kRightYes));
    QVERIFY(!f.window->programButtons()->button(1)->isEnabled());
    QVERIFY(f.window->programButtons()->button(2)->isEnabled());
    // The rights enabled the alarm button; with no picture pending the login disables it again.
    QVERIFY(f.buttonEnabled(20141));
    f.window->rightsAppliedAtLogin();
    QVERIFY(!f.buttonEnabled(20141));
    QVERIFY(f.menuEnabled(20141));
}

void TestMainWindow::windowRights() {
    Frame f;
    // Nobody logged in: 20151 and 20152 are "Ne": maximized, not minimizable, above other windows.
    QVERIFY(f.window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(f.window->resizeLocked());
    QVERIFY(!f.window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QTRY_VERIFY(f.window->isMaximized());
    f.window->showMinimized();
    QTRY_VERIFY(f.window->isMaximized());
    f.window->showNormal();
    QTRY_VERIFY(f.window->isMaximized());

    app::menu().applyCommand(20151, app::kRightYes);
    app::menu().applyCommand(20152, app::kRightYes);
    QVERIFY(!f.window->resizeLocked());
    QVERIFY(f.window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!f.window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    f.window->showNormal();
    QTRY_VERIFY(!f.window->isMaximized());
}

void TestMainWindow::lockedMinimizeAsksForThePassword() {
    Frame f;
    QVERIFY(f.window->resizeLocked());
    QTRY_VERIFY(f.window->isMaximized());
    int asked = 0;
    bool answer = false;
    f.window->setMinimizePrompt([&] {
        ++asked;
        return answer;
    });
    // Minimizing keeps the maximized flag in the state: the prompt comes all the same.
    f.window->showMinimized();
    QTRY_COMPARE(asked, 1);
    QTRY_VERIFY(!f.window->isMinimized());
    QVERIFY(f.window->isMaximized());
    // The right password lets this one minimize stand.
    answer = true;
    f.window->showMinimized();
    QTRY_COMPARE(asked, 2);
    QTest::qWait(20);
    QVERIFY(f.window->isMinimized());
}

void TestMainWindow::startupMessageAboveTheMainWindow() {
    // The start-up shows its errors while no window is active yet.
    test::StationDir dir;
    app::APLIKACE app;
    Station station;
    SilentPlayer sound;
    auto window = std::make_unique<HLAVNIOKNO>(app, station, sound);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->show();
    QVERIFY(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QtMessages messages;
    platform::setMessages(&messages);
    bool seen = false, above = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        seen = box->isVisible() && box->text() == QStringLiteral("Nelze otevřít tabulku LOGIN");
        // Owned by the main window (so kept above it) or itself above every window.
        above = box->parentWidget() == window.get() || box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        box->accept();
    });
    platform::error("Nelze otevřít tabulku LOGIN"_cz);
    platform::setMessages(&dir.messages);
    QVERIFY(seen);
    QVERIFY(above);
    window.reset();
    station.releaseLogs();
}

void TestMainWindow::maximizedLogWindowKeepsTheCaption() {
    Frame f;
    const QString caption = f.window->windowTitle();
    QMdiSubWindow* sub = f.window->workplace()->addWindow(new QWidget);
    sub->setWindowTitle(QStringLiteral("Úplný provozní deník"));
    sub->showMaximized();
    QCoreApplication::processEvents();
    QCOMPARE(f.window->windowTitle(), caption);
    sub->showNormal();
    QCoreApplication::processEvents();
    QCOMPARE(f.window->windowTitle(), caption);
}

void TestMainWindow::productIconsAndSilverButtonPanel() {
    Frame f;
    f.dir.addEvents({"PRVNI"});
    f.app.initialize();
    f.window->command(20145);
    // The program's own icons, not the toolkit's: the main window and the log windows.
    QCOMPARE(f.window->windowIcon().cacheKey(), productIcon(ProductIcon::Vorax).cacheKey());
    DENIKOKNO* full = f.window->logWindows().fullLog();
    QVERIFY(full);
    auto* frame = qobject_cast<QMdiSubWindow*>(full->parentWidget());
    QVERIFY(frame);
    QCOMPARE(frame->windowIcon().cacheKey(), productIcon(ProductIcon::LogWindow).cacheKey());
    const QImage vorax = drawProductIcon(ProductIcon::Vorax, 32);
    QVERIFY(vorax.pixelColor(16, 2).alpha() > 0 && vorax.pixelColor(0, 31).alpha() == 0);
    QVERIFY(drawProductIcon(ProductIcon::LogWindow, 32) != drawProductIcon(ProductIcon::Dedado, 32));
    // The program buttons lie on silver, also between the buttons and after the last one.
    const QImage panel = f.window->programButtons()->grab().toImage();
    QCOMPARE(panel.pixelColor(93, 13), QColor(192, 192, 192));
    QCOMPARE(panel.pixelColor(295, 13), QColor(192, 192, 192));
}

void TestMainWindow::refusalsAndErrorTrap() {
    {
        Frame f(app::RunMode::Viewing);
        auto& m = f.dir.messages;
        int opened = 0;
        for (int c : {20117, 20111, 20102}) f.window->setDialog(c, [&](HLAVNIOKNO&) { ++opened; });
        m.clear();
        f.window->command(20117);  // backup of the full operating log in viewing mode
        QCOMPARE(m.last(), std::string("Informace|Funkce není k dispozici\nv režimu prohlížeč"));
        QCOMPARE(m.beeps, 1);
        f.window->command(20127);
        QCOMPARE(m.last(), std::string("Chyba|Nejsou splněny podmínky pro běh programu."));
        f.window->command(20145);  // "Start" without the run conditions
        QCOMPARE(m.last(), std::string("Chyba|Nejsou splněny podmínky pro běh programu"));
        QVERIFY(!f.app.running);
        f.window->command(20111);
        QCOMPARE(m.last(), std::string("Chyba|Nejsou splneny podmínky pro beh programu"));
        m.clear();
        f.window->command(20102);  // logout with nobody logged in: a beep
        QCOMPARE(m.beeps, 1);
        QVERIFY(m.shown.empty());
        QCOMPARE(opened, 0);       // no refused command opened its dialog
        f.window->command(20116);  // no dialog: nothing at all
        QCOMPARE(m.beeps, 1);
    }
    {
        Frame f;
        auto& m = f.dir.messages;
        // Paused: the extract, audit and archive commands do nothing.
        f.window->command(20143);
        QVERIFY(f.window->paused());
        m.clear();
        f.window->command(20128);
        f.window->command(20129);
        f.window->command(20114);
        QVERIFY(!f.window->logWindows().extract());
        QVERIFY(!f.window->logWindows().audit());
        QVERIFY(m.shown.empty());
        f.window->command(20143);
        QVERIFY(!f.window->paused());

        // The archive commands open the chosen file; one that cannot be opened is reported.
        const std::string archive = f.dir.dir.path() + "/zal";
        std::filesystem::create_directories(archive);
        {
            TABHISTOR h;
            QVERIFY(h.open(0, 0, 0));
            QVERIFY(h.copyToDirectory(archive, "01020304"));
        }
        QVERIFY(settings().writeString("ADRESARE", "ZalohaHist", archive));
        QString chosen = QString::fromStdString(archive + "/01020304.DB");
        QString startedIn;
        f.window->setArchiveChooser([&](bool, const QString& start) {
            startedIn = start;
            return chosen;
        });
        f.window->command(20114);
        QCOMPARE(startedIn, QString::fromStdString(archive));
        QPointer<ARCHIVUPDOKNO> first = f.window->logWindows().fullLogArchive();
        QVERIFY(first);
        QCOMPARE(first->windowTitle(), QStringLiteral("Archív historie od 02.01 do 04.03."));
        f.window->command(20114);  // a second archive window replaces the first
        QVERIFY(!first);
        QVERIFY(f.window->logWindows().fullLogArchive());
        chosen = QString::fromStdString(archive + "/chybi.DB");
        f.window->command(20114);
        QCOMPARE(m.last(), std::string("Chyba|Nelze otevřít tabulku ARCHIV HISTORIE"));
        QVERIFY(!f.window->logWindows().fullLogArchive());
        QVERIFY(!std::filesystem::exists(archive + "/chybi.DB"));
        m.clear();

        // The error trap: a window whose table cannot be opened shows the string-table text.
        std::filesystem::remove(f.dir.shared + "/AUDIT.DB");
        f.window->command(20129);
        QCOMPARE(m.last(), std::string("Chyba|Nelze otevřít tabulku AUDIT"));
        QVERIFY(!f.window->logWindows().audit());
    }
}

void TestMainWindow::startPauseAndLogWindows() {
    Frame f;
    f.dir.addEvents({"PRVNI", "DRUHA", "TRETI"});
    f.app.initialize();
    QVERIFY(f.app.runConditionsHold());
    QVERIFY(f.dir.messages.shown.empty());
    f.window->command(20145);
    QVERIFY(f.app.running);
    QCOMPARE(f.window->operation().nextRecordNumber(), 4L);
    auto& t = f.window->qtTimers();
    QVERIFY(t.isActive(app::kTimerClock));
    QVERIFY(t.isActive(app::kTimerStationCheck));
    QCOMPARE(t.interval(app::kTimerStationCheck), 60000);
    QVERIFY(t.isActive(app::kTimerBackup));
    QCOMPARE(t.interval(app::kTimerBackup), 600000);
    QVERIFY(!t.isActive(app::kTimerRefresh));  // collection: refresh follows intake
    QVERIFY(!t.isActive(app::kTimerIntake));   // no port
    DENIKOKNO* full = f.window->logWindows().fullLog();
    QVERIFY(full);
    QCOMPARE(full->view().count(), 3);
    // The full log fills the workplace, also after the main window changed size.
    auto* frame = qobject_cast<QMdiSubWindow*>(full->parentWidget());
    QVERIFY(frame);
    QTRY_COMPARE(frame->geometry(), f.window->workplace()->viewport()->rect());
    app::menu().applyCommand(20151, app::kRightYes);
    f.window->showNormal();
    f.window->resize(700, 500);
    QTRY_COMPARE(frame->geometry(), f.window->workplace()->viewport()->rect());

    f.window->command(20128);
    f.window->command(20129);
    QVERIFY(f.window->logWindows().extract());
    QVERIFY(f.window->logWindows().audit());
    f.window->command(20143);  // F7
    for (LOGOKNO* w :
         std::initializer_list<LOGOKNO*>{full, f.window->logWindows().extract(), f.window->logWindows().audit()}) {
        QVERIFY(w->view().paused());
    }
    f.window->command(20143);
    QVERIFY(!full->view().paused());
    QVERIFY(!f.window->logWindows().audit()->view().paused());

    // "Start" while running does nothing.
    f.dir.messages.clear();
    f.window->command(20145);
    QVERIFY(f.dir.messages.shown.empty());

    // The end stops operation: timers off, table closed.
    f.window->stopOperation();
    QVERIFY(!t.isActive(app::kTimerStationCheck));
    QVERIFY(!t.isActive(app::kTimerClock));
    QVERIFY(!f.window->operation().historyTable());
    QVERIFY(!f.app.running);
}

void TestMainWindow::viewingStationFollowsTheLog() {
    Frame f(app::RunMode::Viewing);
    f.dir.addEvents({"A", "B"});
    f.app.initialize();
    f.window->command(20145);
    QVERIFY(f.app.running);
    QCOMPARE(f.window->qtTimers().interval(app::kTimerRefresh), 5000);
    DENIKOKNO* full = f.window->logWindows().fullLog();
    QVERIFY(full);
    QCOMPARE(full->view().count(), 2);
    // Another station writes; the next refresh shows it.
    f.dir.addEvents({"C"});
    f.window->operation().onTimer(app::kTimerRefresh);
    QCOMPARE(full->view().count(), 3);
    const auto rows = full->drawnRows();
    QCOMPARE(rows[2].text, std::string("     3 05.03.24 C"));
    QVERIFY(f.window->qtTimers().isActive(app::kTimerRefresh));
}

void TestMainWindow::konecAndCloseBox() {
    {
        Frame f;
        f.window->close();  // the close box is "Konec"; nobody logged in: the end at once
        QTRY_VERIFY(f.window->ending());
    }
    {
        Frame f;
        f.app.loggedIn = true;
        f.app.operatorName = "Novák";
        f.window->close();
        QTest::qWait(0);
        QCoreApplication::processEvents();
        QVERIFY(!f.window->ending());  // logged in: only through the exit dialog
        int asked = 0;
        f.window->setDialog(20105, [&](HLAVNIOKNO& w) {
            ++asked;
            w.endProgram();
        });
        f.window->menuAction(20105)->trigger();
        QCOMPARE(asked, 1);
        QVERIFY(f.window->ending());
    }
}

void TestMainWindow::statusBarClockAndReceiveIndicator() {
    Frame f;
    text::setClock([]() -> long long {
        struct tm t {};
        t.tm_year = 124;
        t.tm_mon = 2;
        t.tm_mday = 5;
        t.tm_hour = 9;
        t.tm_min = 5;
        t.tm_sec = 3;
        t.tm_isdst = -1;
        return mktime(&t);
    });
    f.window->operation().onTimer(app::kTimerClock);
    QCOMPARE(f.window->statusBarPart()->clock(), QStringLiteral(" 9:05:03"));
    text::setClock(nullptr);

    STATBAR* bar = f.window->statusBarPart();
    QVERIFY(receiveActivity() == bar);
    QVERIFY(!bar->receiveLit());
    receiveActivity()->byteReceived();
    QVERIFY(bar->receiveLit());
    QTRY_VERIFY_WITH_TIMEOUT(!bar->receiveLit(), 1000);
}

void TestMainWindow::programButtons() {
    test::StationDir dir;
    const std::string out = dir.dir.path() + "/vystup";
    std::filesystem::create_directories(out);
    QVERIFY(settings().writeString("TLACITKO1", "Nazev", "Kamera"_cz));
    QVERIFY(settings().writeString("TLACITKO1", "Program", "touch"));
    // "Param" with spaces goes on unchanged after one separating space.
    QVERIFY(settings().writeString("TLACITKO1", "Param", out + "/prvni " + out + "/druhy"));
    QVERIFY(settings().writeString("TLACITKO2", "Program", ""));
    TOOLBAROKNO buttons;
    QCOMPARE(buttons.button(1)->text(), QStringLiteral("Kamera"));
    QCOMPARE(buttons.button(3)->text(), QStringLiteral("Tlačítko 3"));
    QVERIFY(!buttons.run(2));  // an empty program does nothing
    buttons.button(1)->setEnabled(true);
    buttons.button(1)->click();
    QTRY_VERIFY(std::filesystem::exists(out + "/prvni"));
    QTRY_VERIFY(std::filesystem::exists(out + "/druhy"));
    buttons.setCaption(2, "Výtah"_cz);
    QCOMPARE(buttons.button(2)->text(), QStringLiteral("Výtah"));
}

void TestMainWindow::programThatCannotStartIsNamedOnTheStatusLine() {
    Frame f;
    const std::string folder = f.dir.media;
    QVERIFY(settings().writeString("TLACITKO1", "Program", "/nonexistent/kamera"));
    QVERIFY(settings().writeString("TLACITKO2", "Program", folder));
    QVERIFY(!f.window->programButtons()->run(1));
    QCOMPARE(f.window->statusBarPart()->hint(),
             qs("Program /nonexistent/kamera nelze spustit: program nebyl nalezen"_cz));
    QVERIFY(!f.window->programButtons()->run(2));
    QCOMPARE(f.window->statusBarPart()->hint(), qs("Program " + folder + " nelze spustit: je to adresář"_cz));
    // A filter's program: the same report.
    f.window->alarms().startProgram("/nonexistent/sirena", "$$$", "POPLACH");
    QCOMPARE(f.window->statusBarPart()->hint(),
             qs("Program /nonexistent/sirena nelze spustit: program nebyl nalezen"_cz));
}

void TestMainWindow::endRemovesTheStationRecord() {
    Frame f;
    f.app.initialize();
    f.app.computerName = "STANICE-A";
    f.window->command(20145);
    QVERIFY(f.app.running);
    {
        TABLOGIN login;
        QVERIFY(login.open(0, 1, 1));
        login.clearRecord();
        setText(login.rec.P1, "Novák"_cz);
        setText(login.rec.P2, "STANICE-A");
        QVERIFY(login.save(1));
        login.clearRecord();
        setText(login.rec.P1, "Jiný"_cz);
        setText(login.rec.P2, "STANICE-B");
        QVERIFY(login.save(1));
    }
    f.app.loggedIn = true;
    f.app.operatorName = "Novák"_cz;
    f.window->endProgram();  // what SIGTERM and the end of the desktop session do
    QVERIFY(f.window->ending());
    QVERIFY(!f.app.running);
    TABLOGIN login;
    QVERIFY(login.open(0, 0, 0));
    QVERIFY(!login.findStation("STANICE-A"));
    QVERIFY(login.findStation("STANICE-B"));
    QVERIFY(!f.window->operation().historyTable());
}

// The unattended station keeps collecting while its store failure is on the screen: the box does
// not hold the intake timer, and nobody has to press OK for the events to be stored.
void TestMainWindow::intakeGoesOnWhileAStoreFailureIsShown() {
    Frame f;
    QtMessages boxes;
    platform::setMessages(&boxes);
    panelsim::PseudoTerminal panel;
    QVERIFY(panel.open());
    QVERIFY(settings().writeString("PORT", "Jmeno", panel.slavePath()));
    QVERIFY(settings().writeNumber("PORT", "Rychlost", 9600));
    QVERIFY(settings().writeNumber("PORT", "DataBity", 8));
    QVERIFY(settings().writeNumber("PORT", "Online", 1));
    f.app.initialize();
    f.window->command(20145);
    QVERIFY(f.app.running);
    QVERIFY(f.window->qtTimers().isActive(app::kTimerIntake));
    auto print = [&](int from, int to) {
        std::string bytes;
        for (int i = from; i <= to; ++i) bytes += "UDALOST " + std::to_string(i) + "\r\n";
        QVERIFY(panelsim::writeAll(panel.master(), bytes.data(), bytes.size(), nullptr));
    };
    auto storedCount = [] {
        TABHISTOR h;
        return h.open(0, 0, 0) ? h.recordCount() : -1;
    };
    auto failureBox = []() -> QMessageBox* {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box && box->isVisible() && box->text().contains(QStringLiteral("nelze zapsat"))) return box;
        }
        return nullptr;
    };
    auto lock = std::make_unique<TABHISTOR>();  // another program holds the log's write lock
    QVERIFY(lock->open(0, 1, 0));
    QVERIFY(lock->beginTransaction());
    print(1, 10);
    QTRY_VERIFY_WITH_TIMEOUT(failureBox() != nullptr, 15000);
    lock->rollbackTransaction();
    lock.reset();
    print(11, 40);
    QTRY_COMPARE_WITH_TIMEOUT(storedCount(), 40L, 15000);
    QVERIFY(failureBox());  // still open: nobody pressed OK
    QCOMPARE(f.window->operation().waitingEvents(), size_t(0));
    f.window->stopOperation();
    platform::setMessages(&f.dir.messages);
}

namespace {

// The parts of the workplace that were painted since it was watched.
struct PaintWatch : QObject {
    QRegion painted;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(e)->region();
        return false;
    }
};

}  // namespace

void TestMainWindow::aNewStationStartsWithOneBox() {
    // A new station: no settings file at all, so no directories, the default panel, no port.
    test::StationDir dir;
    std::filesystem::remove(settings().path());
    app::APLIKACE app;
    Station station;
    SilentPlayer sound;
    app.runMode = app::APLIKACE::readRunMode();
    auto window = std::make_unique<HLAVNIOKNO>(app, station, sound);
    dir.messages.clear();
    QVERIFY(!startStation(*window, app));
    // One box that names every missing directory.
    QCOMPARE(dir.messages.shown.size(), size_t(1));
    for (const char* missing :
         {"Chybí adresář společných tabulek.", "Chybí adresář soukromých tabulek.", "Chybí adresář zvuků a obrázků."}) {
        QVERIFY2(dir.messages.shown[0].find(missing) != std::string::npos, dir.messages.shown[0].c_str());
    }
    QCOMPARE(dir.messages.beeps, 1);
    QVERIFY(window->workplace()->subWindowList().isEmpty());  // the splash is gone
    window.reset();
    station.releaseLogs();
}

void TestMainWindow::hintIsPaintedWholeWhenTheSplashGoes() {
    Frame f;
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    f.window->showSplash();
    QWidget* viewport = f.window->workplace()->viewport();
    PaintWatch settled;
    viewport->installEventFilter(&settled);
    QTRY_VERIFY(!settled.painted.isEmpty());
    viewport->removeEventFilter(&settled);
    QVERIFY(!f.window->workplaceHint().empty());
    // Removing the splash uncovers only its own area; the hint is laid out over the whole
    // workplace, so all of it is painted again rather than the hint's middle alone.
    PaintWatch watch;
    viewport->installEventFilter(&watch);
    f.window->removeSplash();
    QTRY_VERIFY((QRegion(viewport->rect()) - watch.painted).isEmpty());
    viewport->removeEventFilter(&watch);
}

void TestMainWindow::directoriesSetInTheProgramCountWithoutARestart() {
    Frame f;
    struct Setting {
        int command;
        const char* key;
        std::string value;
    };
    const Setting set[] = {{20133, "SpolTabulky", f.dir.shared},
                           {20134, "PrivTabulky", f.dir.priv},
                           {20139, "Multimedia", f.dir.media}};
    for (const Setting& s : set) QVERIFY(settings().writeString("ADRESARE", s.key, ""));
    // The default panel, whose decoder needs the card users of the shared tables: without them
    // the panel cannot be set up either.
    QVERIFY(settings().writeNumber("USTREDNA", "Ustredna", 8));
    f.app.initialize();
    QVERIFY(!f.app.panelReady);
    QVERIFY(!f.app.runConditionsHold());
    f.window->applyRights(operators::fullRights());
    for (const Setting& s : set) {
        // The directory dialog as "Zapsat" leaves it: the key written.
        f.window->setDialog(s.command,
                            [&s](HLAVNIOKNO&) { QVERIFY(settings().writeString("ADRESARE", s.key, s.value)); });
        f.window->command(s.command);
    }
    QVERIFY(f.app.runConditionsHold());
    f.dir.messages.clear();
    f.window->command(20145);  // "Start"
    QVERIFY(f.app.running);
    QCOMPARE(f.dir.messages.shown, std::vector<std::string>{});
    QVERIFY(f.window->logWindows().fullLog());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
