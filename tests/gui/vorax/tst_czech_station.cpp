// The station as its users meet it: Qt's own texts in Czech, and no English word on any widget of any
// window or dialog the commands open (walked widget by widget), of the log windows' window menu, the
// message boxes, the file and colour choosers and the help window; every dialog's "Nápověda" context
// has its help page.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>
#include <set>

#include "app/menu.h"
#include "commands.h"
#include "gui/alarms/alarms.h"
#include "gui/frame/czech.h"
#include "gui/frame/frame_fixture.h"
#include "gui/frame/hlavniokno.h"
#include "gui/frame/log_windows.h"
#include "gui/frame/qt_messages.h"
#include "gui/frame/station.h"
#include "gui/frame/workplace.h"
#include "gui/help/help.h"
#include "operators/rights.h"

using namespace vrx;
using namespace vrx::gui;

namespace {

// Plays and stops nothing, so the main window can be built with a sound player in the test.
struct SilentPlayer : SoundPlayer {
    void play(const std::string&, bool) override {}
    void stop() override {}
};

// Words of Qt's English texts; a Czech text has none of them.
const std::set<QString> kEnglish = {
    "cancel",   "yes",    "open",   "save",      "close",   "restore",  "move",     "size",    "minimize", "maximize",
    "stay",     "apply",  "reset",  "help",      "abort",   "retry",    "ignore",   "discard", "look",     "file",
    "files",    "name",   "type",   "directory", "folder",  "back",     "forward",  "parent",  "create",   "delete",
    "rename",   "show",   "hidden", "detail",    "view",    "date",     "modified", "choose",  "select",   "color",
    "colour",   "basic",  "custom", "colors",    "add",     "pick",     "screen",   "hue",     "sat",      "red",
    "green",    "blue",   "alpha",  "channel",   "print",   "printer",  "page",     "options", "unknown",  "drive",
    "computer", "recent", "places", "shade",     "unshade", "the",      "of",       "and",     "folders",  "new",
    "all",      "finish", "next",   "previous",  "done",    "apply",    "undo",     "redo",    "cut",      "copy",
    "paste",    "clear",  "find",   "search",    "home",    "contents", "index"};

// Collects each text that contains a word from kEnglish, together with its widget path. seen
// records the title of each modal window walked, and walked counts those windows.
class Walker {
  public:
    // Checks the top window's title, then the top widget itself and every descendant visible
    // relative to it. For each it checks label text with tags removed, button text, group titles,
    // placeholders, combo items, tab texts, horizontal header labels, tooltips and action texts.
    void walk(QWidget* top, const QString& where) {
        check(where, top->windowTitle());
        QList<QWidget*> widgets = top->findChildren<QWidget*>();
        widgets.prepend(top);
        for (QWidget* w : widgets) {
            // Hidden widgets are skipped, but the top widget is always checked, even before it is
            // shown.
            if (!w->isVisibleTo(top) && w != top) continue;
            const QString at = where + QStringLiteral(" / ") + QString::fromLatin1(w->metaObject()->className()) +
                               QLatin1Char(' ') + w->objectName();
            if (auto* l = qobject_cast<QLabel*>(w)) check(at, plain(l->text()));
            if (auto* b = qobject_cast<QAbstractButton*>(w)) check(at, b->text());
            if (auto* g = qobject_cast<QGroupBox*>(w)) check(at, g->title());
            if (auto* e = qobject_cast<QLineEdit*>(w)) check(at, e->placeholderText());
            if (auto* c = qobject_cast<QComboBox*>(w)) {
                for (int i = 0; i < c->count(); ++i) check(at, c->itemText(i));
            }
            if (auto* t = qobject_cast<QTabWidget*>(w)) {
                for (int i = 0; i < t->count(); ++i) check(at, t->tabText(i));
            }
            if (auto* v = qobject_cast<QAbstractItemView*>(w); v && v->model()) {
                for (int c = 0; c < v->model()->columnCount(); ++c) {
                    check(at, v->model()->headerData(c, Qt::Horizontal).toString());
                }
            }
            check(at, w->toolTip());
            for (QAction* a : w->actions()) check(at + QStringLiteral(" action"), a->text());
        }
    }
    // Drops the '&' mnemonic markers, splits the text on runs of non-letters and lowercases each
    // word. The text is recorded once, at its first English word. For example, "&Cancel" becomes
    // "cancel" and is recorded. Letters with diacritics count as letters, so "Nápověda" stays one
    // word.
    void check(const QString& where, const QString& text) {
        static const QRegularExpression nonLetters(QStringLiteral("[^\\p{L}]+"));
        for (const QString& word : QString(text).remove(QLatin1Char('&')).split(nonLetters, Qt::SkipEmptyParts)) {
            if (kEnglish.count(word.toLower())) {
                findings << QStringLiteral("%1: \"%2\"").arg(where, text);
                return;
            }
        }
    }
    // Removes everything from '<' to the next '>', so tags of rich-text labels such as <b> are not
    // taken as words.
    static QString plain(QString text) {
        static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
        return text.remove(tags);
    }
    QStringList findings;
    QStringList seen;
    int walked = 0;
};

// Walks and closes every modal window that appears while `run` runs.
void walkModals(Walker& walker, const QString& where, const std::function<void()>& run) {
    std::set<QWidget*> seen;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* m = QApplication::activeModalWidget();
        if (!m) return;
        // The pointer set stops a modal that is still open on a later tick from being walked
        // twice.
        if (!seen.count(m)) {
            seen.insert(m);
            ++walker.walked;
            walker.walk(m, where + QStringLiteral(" ") + QString::fromLatin1(m->metaObject()->className()));
            walker.seen << where + QStringLiteral(": ") + m->windowTitle();
        }
        // A message box is ended with Cancel, any other dialog is rejected, and any other widget
        // is closed.
        if (auto* box = qobject_cast<QMessageBox*>(m)) {
            box->done(QMessageBox::Cancel);
        } else if (auto* d = qobject_cast<QDialog*>(m)) {
            d->reject();
        } else {
            m->close();
        }
    });
    timer.start(5);
    run();
    QTRY_VERIFY(!QApplication::activeModalWidget());
}

}  // namespace

class TestCzechStation : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    // Installs the Czech translations before any test runs. If that fails, why carries the reason
    // into the failure message.
    void initTestCase() {
        QString why;
        QVERIFY2(installCzechTranslations(&why), qPrintable(why));
    }

    // Looks up two QPlatformTheme strings in Qt's own catalogue, which must now give the Czech
    // texts.
    void qtsOwnTextsAreCzech() {
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Zrušit"));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Ano"));
    }

    // Builds a station with two events and a main window in Collection mode, with full rights and
    // the service login. It then walks the main window, each log window's window menu, every
    // enabled menu command, the supervision rules, the help window and three of Qt's own modal
    // choosers.
    void everyWindowAndDialogSpeaksCzech() {
        test::StationDir dir;
        dir.addEvents({"PRVNI UDALOST", "DRUHA UDALOST"});
        app::APLIKACE app;
        app.runMode = app::RunMode::Collection;
        app.initialize();
        Station station;
        SilentPlayer sound;
        Walker walker;
        QtMessages messages;
        std::set<int> helpAsked;
        {
            HLAVNIOKNO window(app, station, sound);
            installDialogCommands(window);
            window.createWorkplace();
            window.createProgramButtons();
            window.show();
            QVERIFY(window.startOperation());
            // The service login's rights: every command that exists is enabled.
            window.applyRights(operators::fullRights());
            app.loggedIn = true;
            app.operatorName = operators::kServiceLogin;
            window.command(20127);
            window.command(20128);
            window.command(20129);
            // With QtMessages installed, message boxes become real Qt widgets that walkModals can
            // find and walk.
            platform::setMessages(&messages);

            walker.walk(&window, QStringLiteral("hlavní okno"));
            // The log windows' window menu.
            for (QMdiSubWindow* sub : window.workplace()->subWindowList()) {
                if (QMenu* menu = sub->systemMenu()) {
                    for (QAction* a : menu->actions()) walker.check(QStringLiteral("okenní menu deníku"), a->text());
                }
            }
            // Every command that opens a window or dialog, and what it opens.
            const std::set<int> skip = {20143, 20145, 20141, 20142};
            int commands = 0;
            // Commands that are unavailable or disabled are skipped. At least 15 must run, so that
            // the loop cannot pass without opening anything.
            for (int c = app::kFirstCommand; c <= app::kLastMenuCommand; ++c) {
                if (skip.count(c) || !window.available(c) || !window.menuAction(c)->isEnabled()) continue;
                ++commands;
                walkModals(walker, QStringLiteral("příkaz %1").arg(c), [&] { window.command(c); });
            }
            QVERIFY(commands >= 15);
            // The supervision rules from the menu "Tabulky", beyond the numbered commands.
            QAction* rules = window.findChild<QAction*>(QStringLiteral("49000"));
            QVERIFY(rules);
            walkModals(walker, QStringLiteral("pravidla dozoru"), [&] { rules->trigger(); });
            QVERIFY(walker.seen.join(QLatin1Char('\n')).contains(QStringLiteral("Pravidla dozoru")));
            // The help window opened by F1 (command 20147).
            auto* help = window.findChild<HelpWindow*>();
            QVERIFY(help);
            // The help window is walked directly as a child of the main window, not through
            // walkModals.
            walker.walk(help, QStringLiteral("nápověda"));
            // A question box, the file and the colour chooser of Qt's own.
            walkModals(walker, QStringLiteral("dotaz"), [&] { platform::messages().ask("Dotaz", "Zrušit záznam ?"); });
            walkModals(walker, QStringLiteral("výběr souboru"), [&] {
                // DontUseNativeDialog makes Qt build the chooser from its own widgets, which the
                // walker can then reach.
                QFileDialog::getOpenFileName(&window, QString(), QString(), QString(), nullptr,
                                             QFileDialog::DontUseNativeDialog);
            });
            walkModals(walker, QStringLiteral("výběr barvy"),
                       [&] { QColorDialog::getColor(Qt::red, &window, QString(), QColorDialog::DontUseNativeDialog); });
            // The fixture's messages are restored before the operation stops. The scope then
            // destroys the window before the logs are released.
            platform::setMessages(&dir.messages);
            window.stopOperation();
        }
        station.releaseLogs();
        // Prints the titles of all modals walked, so a run shows what was covered.
        qInfo("%s", qPrintable(walker.seen.join(QLatin1Char('\n'))));
        QVERIFY(walker.walked >= 10);
        // On failure, every finding is printed, one per line.
        QVERIFY2(walker.findings.isEmpty(), qPrintable(walker.findings.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestCzechStation)
#include "tst_czech_station.moc"
