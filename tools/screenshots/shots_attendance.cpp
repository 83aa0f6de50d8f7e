// Attendance: card users and readers, presence, export settings and batch export.
#include <QComboBox>
#include <QDir>
#include <QRadioButton>

#include "gui/attendance/attendance_dialogs.h"
#include "operators/rights.h"
#include "shots.h"
#include "text/cz.h"
#include "text/dates.h"

namespace {

// A PC 4020 station with a few card users, two event codes, readers and a day of the log.
void demoTables(vrx::shots::ShotContext& ctx) {
    using namespace vrx;
    ctx.station.app.panels.setChosen(24);
    ctx.station.rights = operators::fullRights();
    // The export directory lies inside the environment's own directory and is created before it is
    // written to the settings, so the export dialogs point at a directory that exists.
    const std::string exportDir = ctx.env.dir.path() + "/export";
    QDir().mkpath(QString::fromStdString(exportDir));
    (void)settings().writeString("ADRESARE", "Export", exportDir);
    (void)settings().writeNumber("EXPORT", "Online", 1);
    (void)settings().writeString("EXPORT", "Format", "RESORT");
    (void)settings().writeNumber("EXPORT", "AutoAktualizace", 1);
    (void)settings().writeNumber("EXPORT", "Interval", 30);
    // The day is taken once so that every row and log record below is dated from the same day.
    const long today = text::today();
    TABKODY k;
    // Unlike must(), a failed create or open here only leaves the table empty, and the picture is
    // still taken.
    if (k.create() && k.open(0, 1, 0)) {
        struct {
            int kod, typ;
            const char *jmeno, *prijmeni, *karta, *uni;
            bool in;
            const char *ctecka, *duvod;
            int minutes;
        } rows[] = {
            {3, 0, "Eva", "Malá"_cz, "0004512", "1003", true, "Hlavní vchod"_cz, "", 7 * 60 + 42},
            {7, 0, "Jan", "Novák"_cz, "0004519", "1007", false, "Vrátnice"_cz, "Lékař"_cz, 10 * 60 + 5},
            {12, 0, "Petr", "Svoboda", "0004533", "1012", true, "Hlavní vchod"_cz, "", 6 * 60 + 58},
            {15, 0, "Lucie", "Dvořáková"_cz, "0004540", "1015", false, "", "", 0},
            {40, 1, "Lékař"_cz, "", "", "1", false, "", "", 0},
            {41, 1, "Služebně"_cz, "", "", "2", false, "", "", 0},
        };
        // The two rows of type 1 are the event codes the function's comment mentions; the other
        // four are card users.
        for (const auto& r : rows) {
            k.clearRecord();
            k.rec.Kod = r.kod;
            k.rec.Typ = r.typ;
            setText(k.rec.Jmeno, r.jmeno);
            setText(k.rec.Prijmeni, r.prijmeni);
            setText(k.rec.Karta, r.karta);
            setText(k.rec.UniCislo, r.uni);
            k.rec.Pritomen = r.in;
            setText(k.rec.Ctecka, r.ctecka);
            setText(k.rec.DuvodOdchodu, r.duvod);
            // A row with no minutes gets date 0 and time 0. Otherwise minutes become milliseconds:
            // Malá's 7 * 60 + 42 = 462 minutes are stored as 27,720,000.
            k.rec.DatumUdalosti = r.minutes ? today : 0;
            k.rec.CasUdalosti = r.minutes * 60000;
            (void)k.save(1);
        }
    }
    TABCTECKY c;
    if (c.create() && c.open(0, 1, 0)) {
        struct {
            int cislo;
            const char* popis;
            bool dochazka;
            int ucel;
        } rows[] = {{11, "Hlavní vchod"_cz, true, 1}, {12, "Vrátnice"_cz, true, 2}, {21, "Sklad"_cz, false, 0}};
        for (const auto& r : rows) {
            c.clearRecord();
            c.rec.Cislo = r.cislo;
            setText(c.rec.Popis, r.popis);
            c.rec.Dochazka = r.dochazka;
            c.rec.Ucel = r.ucel;
            (void)c.save(1);
        }
    }
    TABHISTOR h;
    if (h.create() && h.open(0, 1, 0)) {
        for (int n = 1; n <= 3; ++n) {
            h.clearRecord();
            h.rec.Cislo = n;
            // The three log records fall ten days back, five days back and on the day itself: n =
            // 1, 2, 3 gives today - 10, today - 5, today.
            h.rec.Datum = today - 10 + 5 * (n - 1);
            setText(h.rec.Retezec, "07:58am Pristup povolen");
            (void)h.save(1);
        }
    }
}

}  // namespace

VRX_SHOT("417_kody") {
    demoTables(ctx);
    vrx::gui::DLGKODY d(ctx.station);
    ctx.save(&d, "417_kody");
}

VRX_SHOT("418_definice_kodu") {
    demoTables(ctx);
    vrx::gui::DLGKODDETAIL d(ctx.station, 3, 2, 0);
    ctx.save(&d, "418_definice_kodu");
}

VRX_SHOT("418_definice_kodu_udalost") {
    demoTables(ctx);
    vrx::gui::DLGKODDETAIL d(ctx.station, 3, 5, 0);
    ctx.save(&d, "418_definice_kodu_udalost");
}

VRX_SHOT("432_ctecky") {
    demoTables(ctx);
    vrx::gui::DLGCTECKY d(ctx.station);
    ctx.save(&d, "432_ctecky");
}

VRX_SHOT("433_definice_ctecky") {
    demoTables(ctx);
    vrx::gui::DLGCTECKADETAIL d(ctx.station, 1);
    ctx.save(&d, "433_definice_ctecky");
}

VRX_SHOT("422_evidence_pritomnosti") {
    demoTables(ctx);
    vrx::gui::DLGEVID d(ctx.station);
    ctx.save(&d, "422_evidence_pritomnosti");
}

VRX_SHOT("431_uprava_evidence") {
    demoTables(ctx);
    // Jan Novák in surname order: the event codes first, then Dvořáková, Malá, Novák.
    vrx::gui::DLGEVIDETAIL d(ctx.station, 2, 5);
    ctx.save(&d, "431_uprava_evidence");
}

VRX_SHOT("404_nastaveni_exportu") {
    demoTables(ctx);
    vrx::gui::DLGNASTEXPORT d(ctx.station);
    ctx.save(&d, "404_nastaveni_exportu");
}

VRX_SHOT("419_provedeni_exportu") {
    demoTables(ctx);
    vrx::gui::DLGEXPORT d(ctx.station);
    ctx.save(&d, "419_provedeni_exportu");
}
