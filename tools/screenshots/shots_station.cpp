// The station as its users meet it: the main window with the full log and the extract, an alarm
// picture over the log, the newcomer's empty workplace, the help window, and the dialogs of the
// operators, stations and collection settings.
#include <QApplication>
#include <QImage>
#include <QMdiSubWindow>
#include <QPainter>

#include "commands.h"
#include "db/tables.h"
#include "gui/alarms/alarms.h"
#include "gui/frame/frame_fixture.h"
#include "gui/frame/hlavniokno.h"
#include "gui/frame/log_windows.h"
#include "gui/frame/station.h"
#include "gui/help/help.h"
#include "gui/operators/login_dialogs.h"
#include "gui/operators/operator_dialogs.h"
#include "gui/settings/settings_dialogs.h"
#include "gui/stations/stations_dialog.h"
#include "operators/rights.h"
#include "settings/inisoubor.h"
#include "shots.h"
#include "stations/registry.h"
#include "text/cz.h"

using namespace vrx;
using namespace vrx::gui;

namespace {

// A player that does nothing, so the main window plays no sounds during the run.
struct SilentPlayer : SoundPlayer {
    void play(const std::string&, bool) override {}
    void stop() override {}
};

// One filter row is appended. If the table cannot be opened the filter is silently skipped; a
// failed save is reported, and the run goes on.
void addFilter(const char* mask, int foreground, int background, int logs, const char* picture = "") {
    TABFILTRY f;
    if (!f.open(0, 1, 0)) return;
    f.clearRecord();
    setText(f.rec.Maska, mask);
    f.rec.Popredi = foreground;
    f.rec.Pozadi = background;
    f.rec.Denik = logs;
    setText(f.rec.Obrazek, picture);
    if (!f.save(1)) std::fprintf(stderr, "filtr %s nelze zapsat\n", mask);
}

// A station with a day of events, two coloured filters (the alarm one also in the extract) and a
// logged-in service operator, its full log and extract open.
// The tables are filled before the station reads its filters.
struct DemoTables {
    DemoTables() {
        // The setting is written first, before the station built after these tables reads its
        // settings.
        vrx::shots::must(settings().writeNumber("EPD", "PouzeFiltrovane", 1), "settings write");
        const long day = text::dayFromParts(12, 12, 2026);
        std::vector<std::string> events;
        const char* zones[] = {"VSTUPNI HALA", "SKLAD", "KANCELAR 2", "SERVEROVNA", "GARAZ", "CHODBA 1"};
        for (int i = 0; i < 36; ++i) {
            char line[120];
            // For i = 4: h = 6 + 4 / 4 = 7 and m = 0 * 14 + 4 % 5 = 4, and 4 % 9 == 4 picks an
            // alarm in zone 10 + 4 = 14 at zones[4], giving 07:04 POPLACH ZONA 14 GARAZ. Hours run
            // from 6 to 14 and minutes stay below 47.
            const int h = 6 + i / 4, m = (i % 4) * 14 + i % 5;
            // Alarms fall at i = 4, 13, 22 and 31. Power faults take i % 5 == 2, except at 22,
            // where the alarm test comes first.
            if (i % 9 == 4)
                std::snprintf(line, sizeof line, "%02d:%02d POPLACH ZONA %02d %s", h, m, 10 + i % 6, zones[i % 6]);
            else if (i % 5 == 2)
                std::snprintf(line, sizeof line, "%02d:%02d PORUCHA NAPAJENI MODUL %d", h, m, 1 + i % 4);
            else
                std::snprintf(line, sizeof line, "%02d:%02d PRISTUP POVOLEN UZIV %03d CTECKA M1%d", h, m, 100 + i,
                              i % 8);
            events.push_back(line);
        }
        dir.addEvents(events, day);
        addFilter("POPLACH", 0xFFFFFF, 0x0000C0, 3, "POPLACH.BMP");
        addFilter("PORUCHA", 0x000000, 0x00FFFF, 3);
        // A 320x200 red picture with white text is saved as the BMP named by the alarm filter.
        QImage picture(320, 200, QImage::Format_RGB32);
        picture.fill(QColor(200, 0, 0));
        {
            QPainter p(&picture);
            p.setPen(Qt::white);
            QFont f = p.font();
            f.setPixelSize(40);
            f.setBold(true);
            p.setFont(f);
            p.drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("POPLACH\nGARÁŽ"));
        }
        picture.save(QString::fromStdString(dir.media + "/POPLACH.BMP"), "BMP");
    }
    test::StationDir dir;
};

// Members are built in declaration order, so DemoTables fills the tables and the picture before
// app.initialize() and the window read them. They are destroyed in reverse order.
struct DemoStation {
    explicit DemoStation(bool loggedIn) {
        // The run mode is set before initialize(), so initialization happens in collection mode.
        app.runMode = app::RunMode::Collection;
        app.initialize();
        window = std::make_unique<HLAVNIOKNO>(app, station, sound);
        installDialogCommands(*window);
        window->createWorkplace();
        window->createProgramButtons();
        window->resize(1180, 760);
        window->show();
        if (loggedIn) {
            // The service login is registered as a station under this computer's name; the result
            // is not checked.
            [[maybe_unused]] bool registered = stations::registerStation(operators::kServiceLogin, app.computerName);
            window->applyRights(operators::fullRights());
            app.loggedIn = true;
            app.operatorName = operators::kServiceLogin;
            // The two commands run only after the rights and login fields above are set.
            window->command(20145);
            window->command(20128);
            // Messages the station showed during set-up are echoed to stderr so they appear in the
            // run's output.
            for (const std::string& m : dir.messages.shown) std::fprintf(stderr, "hlášení: %s\n", m.c_str());
        }
    }
    // The window is stopped, its log windows closed and the window itself destroyed before the
    // station releases its logs. The members the window was built with are destroyed only after
    // this body.
    ~DemoStation() {
        window->stopOperation();
        window->logWindows().closeAll();
        window.reset();
        station.releaseLogs();
    }
    DemoTables tables;
    test::StationDir& dir = tables.dir;
    app::APLIKACE app;
    Station station;
    SilentPlayer sound;
    std::unique_ptr<HLAVNIOKNO> window;
};

}  // namespace

VRX_SHOT("hlavni_okno") {
    DemoStation s(true);
    ctx.save(s.window.get(), "hlavni_okno");
}

VRX_SHOT("alarm") {
    DemoStation s(true);
    // The alarm picture is shown over the open logs of the logged-in station before the window is
    // grabbed.
    s.window->alarms().showPicture("POPLACH.BMP", 23, "11:30 POPLACH ZONA 14 GARAZ");
    ctx.save(s.window.get(), "alarm");
}

VRX_SHOT("hlavni_okno_bez_prihlaseni") {
    DemoStation s(false);
    ctx.save(s.window.get(), "hlavni_okno_bez_prihlaseni");
}

VRX_SHOT("napoveda") {
    // The owner widget lives until the shot ends. When showHelp returns null, no picture is saved.
    QWidget owner;
    HelpWindow* help = showHelp(QStringLiteral("vorax"), 11, &owner);
    if (help) ctx.save(help, "napoveda");
}

VRX_SHOT("401_odhlaseni") {
    LoginDialog d(ctx.station, LoginDialog::Mode::Logout);
    ctx.save(&d, "401_odhlaseni");
}

VRX_SHOT("401_konec") {
    LoginDialog d(ctx.station, LoginDialog::Mode::Exit);
    ctx.save(&d, "401_konec");
}

VRX_SHOT("402_zmena_hesla") {
    // The operator is created before the dialog so it has an operator to change the password of.
    ctx.env.makeOperators({{"Novák", "heslo"}});
    PasswordDialog d(ctx.station);
    ctx.save(&d, "402_zmena_hesla");
}

VRX_SHOT("437_minimalizace") {
    MinimizeDialog d(ctx.station);
    ctx.save(&d, "437_minimalizace");
}

VRX_SHOT("415_hesla") {
    // Four operators, one of them with an empty password, are created with full rights for the
    // list.
    ctx.env.makeOperators({{"Novák", "a"}, {"Svobodová", "b"}, {"Dvořák", ""}, {"Černý", "c"}},
                          operators::fullRights());
    ctx.station.rights = operators::fullRights();
    OperatorListDialog d(ctx.station);
    ctx.save(&d, "415_hesla");
}

VRX_SHOT("416_heslo") {
    ctx.env.makeOperators({{"Novák", "a"}});
    ctx.station.rights = operators::fullRights();
    OperatorDetailDialog d(ctx.station, 1);
    ctx.save(&d, "416_heslo");
}

VRX_SHOT("428_stanice") {
    // Two stations are registered for the list; the results are not checked.
    [[maybe_unused]] bool a = stations::registerStation("Novák"_cz, "VRATNICE");
    [[maybe_unused]] bool b = stations::registerStation("Svobodová"_cz, "DISPECINK-2");
    ctx.station.rights = operators::fullRights();
    StationsDialog d(ctx.station);
    ctx.save(&d, "428_stanice");
}

VRX_SHOT("405_rezim") {
    RunModeDialog d(ctx.station);
    ctx.save(&d, "405_rezim");
}

VRX_SHOT("403_seriovy_port") {
    // The port settings are written before the dialog is built, and each write must succeed or the
    // program ends.
    vrx::shots::must(settings().writeString("PORT", "Jmeno", "COM1"), "settings write");
    vrx::shots::must(settings().writeNumber("PORT", "PosledniPort", 4), "settings write");
    vrx::shots::must(settings().writeNumber("PORT", "Rychlost", 9600), "settings write");
    vrx::shots::must(settings().writeNumber("PORT", "DataBity", 8), "settings write");
    vrx::shots::must(settings().writeString("PORT", "Parita", "zadna"), "settings write");
    SerialPortDialog d(ctx.station);
    ctx.save(&d, "403_seriovy_port");
}

VRX_SHOT("411_ustredna") {
    PanelTypeDialog d(ctx.station);
    ctx.save(&d, "411_ustredna");
}
