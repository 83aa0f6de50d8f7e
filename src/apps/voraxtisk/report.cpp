#include "report.h"

#include <QApplication>
#include <QFont>
#include <QGuiApplication>
#include <QWindow>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <cmath>
#include <cstdio>

#include "db/tables.h"
#include "gui/frame/czech.h"
#include "platform/program_start.h"
#include "report_layout.h"
#include "settings/inisoubor.h"
#include "text/charset.h"
#include "text/cz.h"

namespace vrx::report {

void setUpApplication() {
    QApplication::setApplicationName(QStringLiteral("VoraxTisk"));
    // The preview's tool tips and the print dialog are Qt's own texts.
    if (QString why; !gui::installCzechTranslations(&why)) std::fprintf(stderr, "VoraxTisk: %s\n", qPrintable(why));
    setSettingsFile("VORAX.INI");
}

std::unique_ptr<QPrintPreviewDialog> makePreview(QPrinter& printer, const std::vector<std::string>& rows) {
    auto preview = std::make_unique<QPrintPreviewDialog>(&printer);
    preview->setWindowTitle(QStringLiteral("VORAX - tisk"));
    // A main window that keeps on top would otherwise cover the preview (and keep it behind while
    // the preview has the keyboard): the preview keeps on top too and belongs to that window, which
    // the window manager keeps it above.
    if (qgetenv(platform::kReportOwnerOnTop) == "1") preview->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    bool known = false;
    const WId owner = static_cast<WId>(qEnvironmentVariable(platform::kReportOwnerWindow).toULongLong(&known));
    if (known && owner != 0 && QGuiApplication::platformName() == QStringLiteral("xcb")) {
        preview->winId();  // the native window, so that it can be told its owner before it is shown
        // The stand-in of the other program's window lives as long as this program.
        if (QWindow* main = QWindow::fromWinId(owner)) preview->windowHandle()->setTransientParent(main);
    }
    QObject::connect(preview.get(), &QPrintPreviewDialog::paintRequested,
                     [&rows](QPrinter* target) { render(*target, rows, QDateTime::currentDateTime()); });
    return preview;
}

bool readRows(std::vector<std::string>& rows, std::string& error) {
    TABPROHL prohl("VrxPriv", "PROHL");
    if (!prohl.open(0, 0, 0)) {
        error = "Nelze otevřít tabulku PROHL ("_cz + prohl.filePath() + ")";
        return false;
    }
    rows.clear();
    if (prohl.first()) {
        while (!prohl.eof()) {
            rows.emplace_back(prohl.rec.Radek);
            if (!prohl.next()) break;
        }
    }
    prohl.close();
    return true;
}

void setUpPrinter(QPrinter& printer) {
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm), QPageLayout::Millimeter));
    printer.setFullPage(false);
    printer.setCopyCount(1);
}

int render(QPrinter& printer, const std::vector<std::string>& rows, const QDateTime& printedAt) {
    if (rows.empty()) return 0;
    const double dpi = printer.resolution();
    auto px = [dpi](double mm) { return mm / 25.4 * dpi; };

    QFont text(QStringLiteral("Courier New"));
    text.setStyleHint(QFont::TypeWriter);
    text.setFixedPitch(true);
    text.setPointSizeF(8);
    QFont footer(QStringLiteral("MS Sans Serif"));
    footer.setStyleHint(QFont::SansSerif);
    footer.setPointSizeF(6);

    // Characters of the fixed-pitch font within the text width.
    const QFontMetricsF tm(text, &printer);
    const double advance = tm.horizontalAdvance(QLatin1Char('M'));
    const int width = std::max(1, static_cast<int>(std::floor(px(kTextWidthMm) / advance)));
    const auto pages = paginate(rows, width, linesPerPage());

    QPainter p;
    if (!p.begin(&printer)) return -1;
    const QString printed = QStringLiteral("Vytisknuto ") + printedAt.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    const double band = px(kDetailHeightMm);
    const double pageBottom = px(kPageHeightMm - 2 * kMarginMm);
    const double footerTop = pageBottom - px(kFooterHeightMm);
    for (size_t n = 0; n < pages.size(); ++n) {
        if (n > 0) printer.newPage();
        p.setPen(Qt::black);
        p.setFont(text);
        for (size_t i = 0; i < pages[n].size(); ++i) {
            const QRectF r(0, static_cast<double>(i) * band, px(kTextWidthMm), band);
            p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       QString::fromStdString(text::cp1250ToUtf8(pages[n][i])));
        }
        p.setFont(footer);
        const QRectF f(0, footerTop, px(kPageWidthMm - 2 * kMarginMm), px(kFooterHeightMm));
        p.drawText(f.adjusted(px(kFooterLeftMm), 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, printed);
        p.drawText(f, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Strana %1").arg(n + 1));
    }
    p.end();
    return static_cast<int>(pages.size());
}

}  // namespace vrx::report
