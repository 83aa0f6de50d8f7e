// Filter dialogs, the search, the deletion of the full operating log, the presentation settings
// and the picture preview.
#include <QComboBox>
#include <QLineEdit>

#include <filesystem>
#include <fstream>

#include "gui/alarms/picture_preview.h"
#include "gui/filters/filter_dialogs.h"
#include "gui/filters/presentation_dialogs.h"
#include "gui/logs/logokno.h"
#include "logs/deniky.h"
#include "logs/filtermgr.h"
#include "shots.h"
#include "text/cz.h"
#include "text/dates.h"

namespace {

using namespace vrx;

// A few filters and a month of events, and a sounds-and-pictures directory.
void demoData(shots::ShotContext& ctx) {
    // Full rights are given to the station before any dialog is built from it.
    ctx.station.rights = operators::fullRights();
    TABFILTRY f;
    (void)f.create();
    struct Demo {
        const char* mask;
        int logs, type, foreground, background;
        const char* picture;
        const char* sound;
        bool alarm;
    } demo[] = {
        {"POPLACH", 3, 0, 0x0000FF, 0xFFFFFF, "poplach.bmp", "sirena.wav", true},
        {"PORUCHA*ZONA ?", 2, 1, 0x000000, 0x00FFFF, "", "gong.wav", false},
        {"SABOTAZ\\nKRYT", 3, 0, 0xFFFFFF, 0x0000C0, "sabotaz.bmp", "", true},
        {"^ZAKODOVANI", 1, 2, 0x008000, 0xFFFFFF, "", "", false},
        {"VSTUP UZIVATEL", 0, 0, 0x800000, 0xFFFFFF, "", "", false},
    };
    if (f.open(0, 1, 0)) {
        for (const Demo& d : demo) {
            f.clearRecord();
            setText(f.rec.Maska, d.mask);
            f.rec.Denik = d.logs;
            f.rec.TypFiltru = d.type;
            f.rec.Popredi = d.foreground;
            f.rec.Pozadi = d.background;
            setText(f.rec.Obrazek, d.picture);
            setText(f.rec.Zvuk, d.sound);
            f.rec.Alarm = d.alarm;
            (void)f.save(1);
        }
    }
    TABHISTOR h;
    (void)h.create();
    if (h.open(0, 1, 0)) {
        // There are 31 history records, one per day of a 31-day month, each numbered by its day.
        for (int d = 1; d <= 31; ++d) {
            h.clearRecord();
            h.rec.Cislo = d;
            h.rec.Datum = text::dayFromParts(d, 1, 2026);
            setText(h.rec.Retezec, "UDALOST " + std::to_string(d));
            (void)h.save(1);
        }
    }
    const std::string media = ctx.env.dir.path() + "/media";
    std::filesystem::create_directories(media + "/archiv");
    // Each file holds one byte. They exist only so the directory has names to show, and the
    // preview shot overwrites poplach.bmp with a real picture.
    for (const char* name : {"poplach.bmp", "sabotaz.bmp", "mapa.GIF", "sirena.wav", "gong.wav", "VORAX.DB"})
        std::ofstream(media + "/" + name) << "x";
    // The directory is set both on the running station and in the settings file.
    ctx.station.app.soundDirectory_ = media;
    (void)settings().writeString("ADRESARE", "Multimedia", media);
}

// A small blue-and-red bitmap for the preview.
void writeBitmap(const std::string& path) {
    // Each row is 64 * 3 = 192 bytes, a multiple of 4, so the rows need no padding. The file is 54
    // header bytes plus 192 * 40 = 7,734 bytes.
    const int w = 64, h = 40;
    const int row = w * 3;
    const int size = 54 + row * h;
    std::string b(static_cast<size_t>(size), '\0');
    auto put32 = [&](int at, int v) {
        for (int i = 0; i < 4; ++i) b[static_cast<size_t>(at + i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    // The 54-byte header is the 14-byte file header plus the 40-byte info header. The fields
    // written are file size, pixel offset 54, header size 40, width, height, one plane and 24 bits
    // per pixel; every other field stays zero.
    b[0] = 'B';
    b[1] = 'M';
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, w);
    put32(22, h);
    b[26] = 1;
    b[28] = 24;
    // The pixels form 8x8 squares that alternate between red and blue. Byte 0 of a pixel is blue
    // and byte 2 is red, and green stays 0. For x = 8, y = 0, 8 / 8 + 0 = 1 is odd, so that square
    // is blue. The height is positive, so the rows are stored bottom-up.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t at = static_cast<size_t>(54 + y * row + x * 3);
            const bool red = (x / 8 + y / 8) % 2 == 0;
            b[at] = static_cast<char>(red ? 0 : 200);
            b[at + 2] = static_cast<char>(red ? 220 : 0);
        }
    std::ofstream(path, std::ios::binary) << b;
}

// A fixed log of 40 lines for the search dialog's log windows, so that picture needs no tables.
class Lines : public gui::LogSource {
  public:
    int count() override { return 40; }
    void lines(int first, int n, gui::LineForm, std::vector<gui::LogLine>& out) override {
        out.clear();
        for (int i = first; i < first + n && i < count(); ++i)
            out.push_back(gui::LogLine{"UDALOST " + std::to_string(i), 0, 0xFFFFFF});
    }
};

}  // namespace

VRX_SHOT("412_filtry") {
    demoData(ctx);
    filters::LogChanges changes;
    gui::DLGFILTRY d(ctx.station, changes);
    ctx.save(&d, "412_filtry");
}

VRX_SHOT("413_filtr") {
    demoData(ctx);
    filters::LogChanges changes;
    gui::DLGFILTRDETAIL d(ctx.station, changes, filters::FilterEditor::kChange, 1);
    ctx.save(&d, "413_filtr");
}

VRX_SHOT("414_obrazek") {
    demoData(ctx);
    // A real bitmap replaces the one-byte placeholder from demoData so the preview has a picture
    // to show.
    writeBitmap(ctx.station.app.soundDirectory_ + "/poplach.bmp");
    gui::DLGOBRAZEK d(ctx.station.app.soundDirectory_, "poplach.bmp");
    ctx.save(&d, "414_obrazek");
}

VRX_SHOT("409_nastaveni_upd") {
    demoData(ctx);
    filters::LogChanges changes;
    gui::DLGNASTFILTRY d(ctx.station, kScopeUpd, changes, nullptr);
    ctx.save(&d, "409_nastaveni_upd");
}

VRX_SHOT("410_nastaveni_epd") {
    demoData(ctx);
    filters::LogChanges changes;
    gui::DLGNASTFILTRY d(ctx.station, kScopeEpd, changes, nullptr);
    ctx.save(&d, "410_nastaveni_epd");
}

VRX_SHOT("426_hledani") {
    gui::LOGOKNO full(gui::LogKind::FullLog, std::make_unique<Lines>(), "UPD");
    gui::LOGOKNO audit(gui::LogKind::Audit, std::make_unique<Lines>(), "Audit");
    // The windows are passed in fixed slots, with nullptr for the logs this picture leaves out.
    gui::DLGHLEDANI d(ctx.station, {&full, nullptr, &audit, nullptr, nullptr});
    // When no field has this object name, the picture is taken with the field empty.
    if (auto* t = d.findChild<QLineEdit*>(QStringLiteral("42603"))) t->setText(QStringLiteral("POPLACH"));
    ctx.save(&d, "426_hledani");
}

VRX_SHOT("438_smazani_upd") {
    demoData(ctx);
    gui::DLGSMAZUPD d(ctx.station);
    ctx.save(&d, "438_smazani_upd");
}

VRX_SHOT("436_nastroje") {
    (void)settings().writeString("TLACITKO1", "Nazev", "Kamery");
    (void)settings().writeString("TLACITKO1", "Program", "/usr/bin/vlc");
    (void)settings().writeString("TLACITKO1", "Param", "rtsp://kamera1/stream");
    gui::DLGNASTROJE d(ctx.station);
    ctx.save(&d, "436_nastroje");
}

VRX_SHOT("435_zvuky_obrazky") {
    demoData(ctx);
    gui::DLGNASTZVUKADR d(ctx.station);
    ctx.save(&d, "435_zvuky_obrazky");
}
