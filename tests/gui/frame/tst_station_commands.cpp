// The station as the program assembles it: the main window with the dialogs behind its commands.
// A login through the real dialog changes the menu rights; the end goes through the exit dialog.
#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <filesystem>

#include "commands.h"
#include "gui/alarms/alarms.h"
#include "gui/frame/frame_fixture.h"
#include "gui/frame/hlavniokno.h"
#include "gui/frame/log_windows.h"
#include "gui/frame/station.h"
#include "gui/frame/workplace.h"
#include "logs/operating_logs.h"
#include "operators/login.h"
#include "settings/inisoubor.h"
#include "text/cz.h"

using namespace vrx;
using namespace vrx::gui;

namespace {

struct SilentPlayer : SoundPlayer {
    void play(const std::string&, bool) override {}
    void stop() override {}
};

// Answers the next modal dialog with the given name and password and one button.
void answerNextDialog(const QString& name, const QString& password, const char* button, QString* title = nullptr) {
    QTimer::singleShot(0, [=] {
        QWidget* d = QApplication::activeModalWidget();
        QVERIFY(d);
        if (title) *title = d->windowTitle();
        d->findChild<QLineEdit*>(QStringLiteral("name"))->setText(name);
        d->findChild<QLineEdit*>(QStringLiteral("password"))->setText(password);
        d->findChild<QPushButton*>(QLatin1String(button))->click();
    });
}

}  // namespace

class TestStationCommands : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void loginThroughTheMenuAppliesTheRights() {
        test::StationDir dir;
        app::APLIKACE app;
        app.runMode = app::RunMode::Collection;
        Station station;
        SilentPlayer sound;
        {
            HLAVNIOKNO window(app, station, sound);
            installDialogCommands(window);
            window.createWorkplace();
            window.show();
            auto enabled = [&](int n) { return window.menuAction(n)->isEnabled(); };
            // Nobody logged in: login, logout and the end are there, the table dialogs are not.
            QVERIFY(enabled(20101));
            QVERIFY(enabled(20105));
            QVERIFY(!enabled(20104));
            QVERIFY(!enabled(20130));

            answerNextDialog(QString::fromLatin1(operators::kServiceLogin),
                             QString::fromLatin1(operators::kServicePassword), "yes");
            window.command(20101);
            QVERIFY(app.loggedIn);
            QVERIFY(enabled(20104));
            QVERIFY(enabled(20130));
            QVERIFY(enabled(20144));

            // With an operator logged in "Konec" asks for a password; a wrong one keeps the program.
            QString title;
            answerNextDialog(QStringLiteral("nikdo"), QStringLiteral("spatne"), "back", &title);
            window.command(20105);
            QCOMPARE(title, QStringLiteral("Konec programu"));
            QVERIFY(window.isVisible());
        }
        station.releaseLogs();
    }

    // A newcomer without directories: the empty workplace says which keys to set, and the service
    // login gets in and reaches the directory dialogs.
    void newcomerWithoutDirectories() {
        test::StationDir dir;
        QVERIFY(settings().writeString("ADRESARE", "SpolTabulky", dir.dir.path() + "/nikde"));
        app::APLIKACE app;
        app.runMode = app::RunMode::Collection;
        app.initialize();
        QVERIFY(!app.runConditionsHold());
        Station station;
        SilentPlayer sound;
        {
            HLAVNIOKNO window(app, station, sound);
            installDialogCommands(window);
            window.createWorkplace();
            window.show();
            const QString hint = window.workplace()->hint();
            QVERIFY2(hint.contains(QStringLiteral("SpolTabulky")) && hint.contains(QStringLiteral("PrivTabulky")) &&
                         hint.contains(QStringLiteral("servisní přihlášení")),
                     qPrintable(hint));
            int opened = 0;
            window.setDialog(20133, [&](HLAVNIOKNO&) { ++opened; });
            window.setDialog(20134, [&](HLAVNIOKNO&) { ++opened; });
            QVERIFY(!window.menuAction(20133)->isEnabled());

            // An ordinary name is refused; the service login gets in without the station registry.
            dir.messages.clear();
            answerNextDialog(QStringLiteral("novak"), QStringLiteral("heslo"), "yes");
            window.command(20101);
            QVERIFY(!app.loggedIn);
            answerNextDialog(QString::fromLatin1(operators::kServiceLogin),
                             QString::fromLatin1(operators::kServicePassword), "yes");
            window.command(20101);
            QVERIFY(app.loggedIn);
            QVERIFY(window.menuAction(20133)->isEnabled());
            QVERIFY(window.menuAction(20134)->isEnabled());
            window.command(20133);
            window.command(20134);
            QCOMPARE(opened, 2);
        }
        station.releaseLogs();
    }

    // Nobody logged in on a complete station: the workplace says how to log in.
    void emptyWorkplaceSaysHowToLogIn() {
        test::StationDir dir;
        app::APLIKACE app;
        app.runMode = app::RunMode::Collection;
        app.initialize();
        Station station;
        SilentPlayer sound;
        {
            HLAVNIOKNO window(app, station, sound);
            window.createWorkplace();
            QVERIFY(window.workplace()->hint().contains(QStringLiteral("F2")));
        }
        station.releaseLogs();
    }

    // The filter choice and the deletion through their commands, with what the window runs after
    // them: the filters reloaded and the logs rebuilt, or emptied with the table.
    void filterChoiceAndDeletionRebuildTheLogs() {
        test::StationDir dir;
        {
            TABFILTRY f;
            QVERIFY(f.open(0, 1, 0));
            f.clearRecord();
            setText(f.rec.Maska, "ALARM");
            f.rec.Denik = kScopeUpd | kScopeEpd;
            f.rec.Popredi = 0x0000FF;
            QVERIFY(f.save(1));
        }
        dir.addEvents({"ALARM 1", "klid 2", "ALARM 3"});
        app::APLIKACE app;
        app.runMode = app::RunMode::Collection;
        Station station;
        SilentPlayer sound;
        {
            HLAVNIOKNO window(app, station, sound);
            installDialogCommands(window);
            window.createWorkplace();
            window.show();
            window.applyRights(operators::fullRights());
            app.initialize();
            window.command(20145);
            QVERIFY(app.running);
            OperatingLogSet* logs = station.logs();
            QVERIFY(logs);
            auto colourOf = [&](int index) {
                int r = 0, f = 0, b = 0;
                return logs->upd().Get(index, r, f, b) ? f : -1;
            };
            QCOMPARE(colourOf(0), 0x0000FF);

            // "<<" and "Zapsat" in 409: the UPD log loses the filter's colour.
            QTimer::singleShot(0, [] {
                QWidget* d = QApplication::activeModalWidget();
                QVERIFY(d);
                QCOMPARE(d->objectName(), QStringLiteral("409"));
                d->findChild<QPushButton*>(QStringLiteral("41004"))->click();
                d->findChild<QPushButton*>(QStringLiteral("40303"))->click();
            });
            window.command(20112);
            QCOMPARE(colourOf(0), 0);
            QCOMPARE(logs->upd().Count(), 3);
            QVERIFY(!window.operation().updChanged);

            // "Smazat celý deník": the table and both logs are empty, the next record is 1.
            dir.messages.answers = {true};
            QTimer::singleShot(0, [] {
                QWidget* d = QApplication::activeModalWidget();
                QVERIFY(d);
                QCOMPARE(d->objectName(), QStringLiteral("438"));
                d->findChild<QCheckBox*>(QStringLiteral("43801"))->setChecked(true);
                d->findChild<QPushButton*>(QStringLiteral("42101"))->click();
            });
            window.command(20118);
            QCOMPARE(logs->upd().Count(), 0);
            QCOMPARE(logs->epd().Count(), 0);
            QCOMPARE(window.operation().nextRecordNumber(), 1L);
            TABHISTOR h;
            QVERIFY(h.open(0, 0, 0));
            QCOMPARE(h.recordCount(), 0L);
        }
        station.releaseLogs();
    }

    // The backup commands have their dialogs, and timer 9 runs the monthly backup of the log.
    void backupCommandsAndTheMonthlyBackup() {
        test::StationDir dir;
        dir.addEvents({"prvni", "druha"});
        std::string archive = dir.dir.path() + "/archiv";
        std::filesystem::create_directories(archive);
        QVERIFY(settings().writeString("ADRESARE", "ZalohaHist", archive));
        app::APLIKACE app;
        app.runMode = app::RunMode::Collection;
        Station station;
        SilentPlayer sound;
        {
            HLAVNIOKNO window(app, station, sound);
            installDialogCommands(window);
            window.createWorkplace();
            window.show();
            for (int n : {20117, 20119, 20120, 20121, 20133, 20134, 20135, 20136, 20137, 20138}) {
                QVERIFY2(window.available(n), qPrintable(QString::number(n)));
            }
            answerNextDialog(QString::fromLatin1(operators::kServiceLogin),
                             QString::fromLatin1(operators::kServicePassword), "yes");
            window.command(20101);
            QStringList titles;
            for (int n : {20117, 20119, 20135}) {
                QTimer::singleShot(0, [&] {
                    QWidget* d = QApplication::activeModalWidget();
                    QVERIFY(d);
                    titles << d->windowTitle();
                    d->findChild<QPushButton*>(QStringLiteral("back"))->click();
                });
                window.command(n);
            }
            QCOMPARE(titles, (QStringList{QString::fromUtf8("Záloha úplného provozního deníku"),
                                          QString::fromUtf8("Záloha společných tabulek"),
                                          QString::fromUtf8("Nastavení adresáře zálohy úplného provozního deníku")}));

            QVERIFY(settings().writeNumber("UPD", "AutoZalohaUPD", 1));
            QVERIFY(settings().writeNumber("UPD", "MesicPosledniZalohy", 0));
            window.backupTick();
            QVERIFY(std::filesystem::exists(archive + "/03050305.DB"));
            QVERIFY(settings().readNumber("UPD", "MesicPosledniZalohy", 0) != 0);
        }
        station.releaseLogs();
    }
};

QTEST_MAIN(TestStationCommands)
#include "tst_station_commands.moc"
