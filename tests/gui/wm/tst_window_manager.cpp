// The station's windows under a real window manager (openbox on its own Xvfb display, see
// run_under_wm.sh): which window the manager stacks on top and gives the keyboard when the main
// window keeps on top of the others (before login and for an operator without the right
// "Povolení překrytí okna programu jiným oknem"), and when an alarm brings the station to the front.
#include <signal.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMdiSubWindow>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QtTest>
#include <filesystem>

#include "gui/alarms/alarms.h"
#include "gui/frame/frame_fixture.h"
#include "gui/frame/hlavniokno.h"
#include "gui/frame/log_windows.h"
#include "gui/frame/station.h"
#include "gui/frame/workplace.h"
#include "gui/help/help.h"
#include "gui/logs/logokno.h"
#include "gui/printing/print_dialogs.h"
#include "operators/rights.h"
#include "text/cz.h"

using namespace vrx;
using namespace vrx::gui;

namespace {

struct SilentPlayer : SoundPlayer {
    void play(const std::string&, bool) override {}
    void stop() override {}
};

QString xprop(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("xprop"), args);
    if (!p.waitForFinished(10000)) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

QList<WId> windowIds(const QString& text) {
    QList<WId> out;
    const auto all = QRegularExpression(QStringLiteral("0x[0-9a-fA-F]+")).globalMatch(text);
    for (auto it = all; it.hasNext();) out << static_cast<WId>(it.next().captured().toULongLong(nullptr, 16));
    return out;
}

// The client windows as the window manager stacks them, bottom to top.
QList<WId> stacking() {
    return windowIds(xprop({QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")}));
}

// The window the manager gave the keyboard.
WId activeWindow() {
    const QList<WId> ids = windowIds(xprop({QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")}));
    return ids.isEmpty() ? 0 : ids.first();
}

// Whether `upper` is stacked above `lower`.
bool above(WId upper, WId lower) {
    const QList<WId> s = stacking();
    return s.contains(upper) && s.contains(lower) && s.indexOf(upper) > s.indexOf(lower);
}

// The title of a client window as the window manager knows it.
QString titleOf(WId id) {
    // The UTF-8 title where the program sets one (Qt does), else the plain one (xmessage).
    const QString names =
        xprop({QStringLiteral("-id"), QString::number(id), QStringLiteral("_NET_WM_NAME"), QStringLiteral("WM_NAME")});
    for (const QString& line : names.split(QLatin1Char('\n'))) {
        const qsizetype quote = line.indexOf(QLatin1Char('"'));
        if (quote >= 0) return line.mid(quote + 1, line.lastIndexOf(QLatin1Char('"')) - quote - 1);
    }
    return {};
}

// A client window of another program, by its title; 0 when there is none.
WId windowNamed(const QString& title) {
    for (WId id : stacking()) {
        if (titleOf(id) == title) return id;
    }
    return 0;
}

qint64 processOf(WId id) {
    const QString pid = xprop({QStringLiteral("-id"), QString::number(id), QStringLiteral("_NET_WM_PID")});
    const auto m = QRegularExpression(QStringLiteral("= (\\d+)")).match(pid);
    return m.hasMatch() ? m.captured(1).toLongLong() : 0;
}

// The main window as the start-up builds it, shown and active, with the rights of the row.
struct Frame {
    explicit Frame(int overlapRight) {
        window = std::make_unique<HLAVNIOKNO>(app, station, sound);
        window->createWorkplace();
        window->createProgramButtons();
        if (overlapRight >= 0) {
            operators::Rights rights = operators::defaultRights();
            rights[51] = static_cast<unsigned char>(overlapRight);  // 20152
            window->applyRights(rights);
        }
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get(), 10000));
    }
    ~Frame() {
        window.reset();
        station.releaseLogs();
    }
    bool onTop() const { return window->windowFlags().testFlag(Qt::WindowStaysOnTopHint); }
    // The main window as the window manager manages it (found by its caption: the native window
    // is made anew when the rights change its frame).
    WId managed() const { return windowNamed(window->windowTitle()); }

    test::StationDir dir;
    app::APLIKACE app;
    Station station;
    SilentPlayer sound;
    std::unique_ptr<HLAVNIOKNO> window;
};

void rightRows() {
    QTest::addColumn<int>("overlapRight");  // -1: nobody logged in (the default rights)
    QTest::addColumn<bool>("onTop");
    QTest::newRow("before login") << -1 << true;
    QTest::newRow("operator without the right") << 5 << true;
    QTest::newRow("operator with the right") << 4 << false;
}

}  // namespace

class TestWindowManager : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(QGuiApplication::platformName() == QStringLiteral("xcb"), "run under run_under_wm.sh");
        QVERIFY2(!stacking().isEmpty() || activeWindow() == 0, "no window manager");
    }
    void helpOpensInFront_data() { rightRows(); }
    void helpOpensInFront();
    void reportPreviewOpensInFront_data() { rightRows(); }
    void reportPreviewOpensInFront();
    void alarmLeavesTheKeyboardWithTheLog_data();
    void alarmLeavesTheKeyboardWithTheLog();
};

void TestWindowManager::helpOpensInFront() {
    QFETCH(int, overlapRight);
    QFETCH(bool, onTop);
    Frame f(overlapRight);
    QCOMPARE(f.onTop(), onTop);
    f.window->command(20147);  // F1
    auto* help = f.window->findChild<HelpWindow*>();
    QVERIFY(help);
    QVERIFY(QTest::qWaitForWindowExposed(help, 10000));
    const WId main = f.managed();
    const WId helpId = help->winId();
    QTRY_VERIFY_WITH_TIMEOUT(above(helpId, main), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), helpId, 10000);
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(help));
    // F1 again while it is open: the same window, still in front.
    f.window->command(20147);
    QCOMPARE(f.window->findChildren<HelpWindow*>().size(), qsizetype(1));
    QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), helpId, 10000);
    QVERIFY(above(helpId, main));
}

void TestWindowManager::reportPreviewOpensInFront() {
    QFETCH(int, overlapRight);
    QFETCH(bool, onTop);
    Frame f(overlapRight);
    QCOMPARE(f.onTop(), onTop);
    {
        TABPROHL prohl;
        QVERIFY(prohl.open(0, 1, 1));
        prohl.clearRecord();
        setText(prohl.rec.Radek, "Úplný provozní deník - vytisknul: Novák"_cz);
        QVERIFY(prohl.save(1));
    }
    // The report program reads VORAX.INI of the working directory, as vorax leaves it; the one
    // built beside this test's program.
    const std::string before = std::filesystem::current_path().string();
    std::filesystem::current_path(f.dir.dir.path());
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFileInfo(QStringLiteral(VORAXTISK_PROGRAM)).absolutePath().toLocal8Bit() + ":" + path);
    // "Monitor" of the output dialog, over the workplace as "Tisk deníku" opens it.
    DLGTISK output(*f.window, f.window->workplace());
    output.show();
    QVERIFY(QTest::qWaitForWindowActive(&output, 10000));
    auto* print = output.findChild<QAbstractButton*>(QStringLiteral("42705"));
    QVERIFY(print);
    print->click();
    qputenv("PATH", path);
    std::filesystem::current_path(before);
    WId preview = 0;
    QTRY_VERIFY_WITH_TIMEOUT((preview = windowNamed(QStringLiteral("VORAX - tisk"))) != 0, 30000);
    const qint64 pid = processOf(preview);
    QVERIFY(pid > 0);
    const WId main = f.managed();
    QTRY_VERIFY_WITH_TIMEOUT(above(preview, main), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), preview, 10000);
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    QTRY_VERIFY_WITH_TIMEOUT(windowNamed(QStringLiteral("VORAX - tisk")) == 0, 10000);
}

void TestWindowManager::alarmLeavesTheKeyboardWithTheLog_data() {
    QTest::addColumn<bool>("behind");
    QTest::newRow("station active") << false;
    QTest::newRow("station behind another program") << true;
}

void TestWindowManager::alarmLeavesTheKeyboardWithTheLog() {
    QFETCH(bool, behind);
    Frame f(4);  // the station may be covered by another window
    std::vector<std::string> events;
    for (int i = 1; i <= 200; ++i) events.push_back("UDALOST " + std::to_string(i));
    f.dir.addEvents(events);
    QImage img(60, 40, QImage::Format_RGB32);
    img.fill(Qt::red);
    QVERIFY(img.save(QString::fromStdString(f.dir.media + "/obr.bmp"), "BMP"));
    f.app.initialize();
    f.window->command(20145);
    QVERIFY(f.app.running);
    f.app.loggedIn = true;
    f.app.operatorName = "Novák"_cz;
    f.window->placeAlarmPictures();
    DENIKOKNO* log = f.window->logWindows().fullLog();
    QVERIFY(log);
    log->setFocus();
    QTRY_VERIFY(log->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == log);
    // Another program in front, with the keyboard.
    QProcess other;
    const auto stopOther = qScopeGuard([&] {
        if (other.state() == QProcess::NotRunning) return;
        other.terminate();
        other.waitForFinished(10000);
    });
    if (behind) {
        other.start(QStringLiteral("xmessage"),
                    {QStringLiteral("-title"), QStringLiteral("jiny-program"), QStringLiteral("-geometry"),
                     QStringLiteral("+100+100"), QStringLiteral("jiný program")});
        QVERIFY(other.waitForStarted(10000));
        WId otherId = 0;
        QTRY_VERIFY_WITH_TIMEOUT((otherId = windowNamed(QStringLiteral("jiny-program"))) != 0, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(activeWindow() == otherId, 10000);
        QTRY_VERIFY(!f.window->isActiveWindow());
    }
    const int top = log->view().top();
    // A filter with "Alarm" and a picture matched: the actions in the order the log fires them.
    f.window->alarms().bringToFront();
    f.window->alarms().showPicture("obr.bmp", 200, "UDALOST 200");
    QMdiSubWindow* picture = f.window->alarms().pictures().slot(0).window;
    QVERIFY(picture);
    QTRY_VERIFY(picture->isVisible());
    // The window manager gave the station the keyboard (Qt learns it from the manager's focus).
    QTRY_VERIFY_WITH_TIMEOUT(f.window->isActiveWindow(), 10000);
    QTRY_COMPARE(titleOf(activeWindow()), f.window->windowTitle());
    // The window manager's activation has arrived; the keyboard is where the operator left it.
    QTRY_VERIFY(QApplication::focusWidget() != nullptr);
    QVERIFY2(log->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == log,
             QApplication::focusWidget()->metaObject()->className());
    QVERIFY(!picture->isAncestorOf(QApplication::focusWidget()));
    // Space and Enter, typed as the operator types them, confirm nothing.
    QTest::keyClick(f.window->windowHandle(), Qt::Key_Space);
    QTest::keyClick(f.window->windowHandle(), Qt::Key_Return);
    QCOMPARE(f.window->alarms().pictures().count(), 1);
    QVERIFY(picture->isVisible());
    // Page Up reaches the log.
    QTest::keyClick(f.window->windowHandle(), Qt::Key_PageUp);
    QTRY_VERIFY(log->view().top() < top);
    // A click on "Potvrdit" confirms.
    auto* confirm = picture->findChild<QAbstractButton*>(QString::number(kConfirmButton));
    QVERIFY(confirm);
    QTest::mouseClick(confirm, Qt::LeftButton);
    QCOMPARE(f.window->alarms().pictures().count(), 0);
}

QTEST_MAIN(TestWindowManager)
#include "tst_window_manager.moc"
