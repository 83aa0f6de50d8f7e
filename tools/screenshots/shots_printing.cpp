// Print dialogs, the report program's preview, and the pages of a report written by VoraxTisk.
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>

#include "gui/logs/logokno.h"
#include "gui/printing/print_dialogs.h"
#include "report.h"
#include "settings/inisoubor.h"
#include "shots.h"
#include "text/cz.h"

namespace {

// A print job in PROHL as the log and table printing leave it.
std::vector<std::string> sampleJob() {
    // The job opens with a heading row and a rule 75 dashes long.
    std::vector<std::string> rows = {"Úplný provozní deník - vytisknul: Novák"_cz, std::string(75, '-')};
    const char* events[] = {"Poplach zona 12 Sklad - vstup"_cz, "Zakódování skupina 1 uživatel 004 Novák"_cz,
                            "Odkódování skupina 2 uživatel 007 Dvořák"_cz, "Porucha napájení 230 V"_cz,
                            "Průchod čtečka 3 karta 12345 Jiří Dvořák"_cz};
    for (int i = 1; i <= 140; ++i) {
        char line[240];
        // For i = 60 the row gets number 1060, day field 7 + 1 = 8, hour 8 + 5 % 10 = 13, minute
        // 420 % 60 = 0 and events[0].
        std::snprintf(line, sizeof line, "%6d %02d.03.26 %02d:%02d %s", 1000 + i, 7 + i / 60, 8 + i / 12 % 10,
                      i * 7 % 60, events[i % 5]);
        rows.emplace_back(line);
    }
    std::string longRow = "  1141 09.03.26 10:15 "_cz;
    while (longRow.size() < 230) longRow += "Dlouhý text události, který se do šířky řádku sestavy nevejde; "_cz;
    rows.insert(rows.begin() + 8, longRow.substr(0, 230));
    return rows;
}

void fillView(const std::vector<std::string>& rows) {
    vrx::TABPROHL p;
    // Only an empty view is filled, so rows already in PROHL are never mixed with the sample.
    // Filling stops at the first save that fails.
    if (!p.open(0, 1, 1) || !p.empty()) return;
    for (const auto& r : rows) {
        p.clearRecord();
        vrx::setText(p.rec.Radek, r);
        if (!p.save(1)) return;
    }
}

}  // namespace

VRX_SHOT("408_nastaveni_tisku") {
    (void)vrx::settings().writeString("TISK", "RezimTisku", "ONLINE");
    (void)vrx::settings().writeString("TISK", "Tiskarna", "HP_LaserJet_M404");
    (void)vrx::settings().writeString("TISK", "Port", "Kancelář"_cz);
    (void)vrx::settings().writeString("ADRESARE", "Tisk", "/var/lib/vorax/tisk/online.txt");
    vrx::gui::DLGNASTTISK d(ctx.station);
    ctx.save(&d, "408_nastaveni_tisku");
}

VRX_SHOT("425_tisk_deniku") {
    vrx::gui::AUDITOKNO audit;
    vrx::gui::DLGTISKDEN d(
        ctx.station,
        [&] {
            return vrx::gui::LogWindowSet{nullptr, nullptr, &audit, nullptr, nullptr};
        },
        [] { return nullptr; });
    ctx.save(&d, "425_tisk_deniku");
}

VRX_SHOT("406_tisk_databazi") {
    vrx::gui::DLGTISKDB d(ctx.station);
    ctx.save(&d, "406_tisk_databazi");
}

VRX_SHOT("423_volba_vystupniho_zarizeni") {
    vrx::gui::DLGTISK d(ctx.station);
    ctx.save(&d, "423_volba_vystupniho_zarizeni");
}

VRX_SHOT("voraxtisk_nahled") {
    const std::vector<std::string> rows = sampleJob();
    QPrinter printer(QPrinter::HighResolution);
    // The printer is set up the way the report program sets it up, so the preview pages have its
    // page layout.
    vrx::report::setUpPrinter(printer);
    QPrintPreviewDialog preview(&printer);
    preview.setWindowTitle(QStringLiteral("VORAX - tisk"));
    // The preview emits paintRequested whenever it needs the pages. The lambda captures rows by
    // reference, which holds because the dialog is destroyed at the end of this scope.
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested,
                     [&](QPrinter* p) { vrx::report::render(*p, rows, QDateTime::currentDateTime()); });
    preview.resize(1000, 900);
    ctx.save(&preview, "voraxtisk_nahled");
}

// The report as VoraxTisk writes it ("--pdf"), each page a picture.
VRX_SHOT("voraxtisk_strana") {
    fillView(sampleJob());
    const QString dir = QString::fromStdString(ctx.env.dir.path());
    const QString pdf = dir + "/sestava.pdf";
    QProcess tisk;
    tisk.setWorkingDirectory(dir);
    // The report program runs in the demo station's directory after fillView has filled PROHL, and
    // writes the report as PDF.
    tisk.start(QStringLiteral(VORAXTISK_PROGRAM), {QStringLiteral("--pdf"), pdf});
    // The program is given 60 seconds. When it fails or runs longer, the error is printed and no
    // page pictures are made.
    if (!tisk.waitForFinished(60000) || tisk.exitCode() != 0) {
        std::fprintf(stderr, "VoraxTisk --pdf failed: %s\n", tisk.readAllStandardError().constData());
        return;
    }
    const QString prefix = QString::fromStdString(ctx.outputDir) + "/voraxtisk_strana";
    // pdftoppm writes one PNG per page at 70 dpi, numbering the files after the prefix, hence the
    // pattern printed below.
    if (QProcess::execute(QStringLiteral("pdftoppm"),
                          {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("70"), pdf, prefix}) != 0) {
        std::fprintf(stderr, "pdftoppm failed\n");
        return;
    }
    std::printf("%s-*.png\n", qPrintable(prefix));
}
