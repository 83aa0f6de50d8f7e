/*
 * Prints one page of online-printing rows on a named Qt printer: it checks that the printer
 * exists, sizes a fixed-pitch font so every line fits the printable height, then draws the header,
 * the dash line and the rows. Any failure returns false with a Windows-1250 error text.
 */
#include "gui/printing/page_printer.h"

#include <QFont>
#include <algorithm>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include "gui/operators/dialog_util.h"
#include "text/cz.h"

namespace vrx::gui {

bool QtPagePrinter::printPage(const std::string& printerName, const std::string& header,
                              const std::vector<std::string>& rows, int linesPerPage, std::string& error) {
    const QString name = fromCp(printerName);
    if (name.isEmpty() || QPrinterInfo::printerInfo(name).isNull()) {
        error = printerName.empty() ? std::string("není zvolena tiskárna"_cz)
                                    : printerName + ": " + "tiskárna nenalezena"_cz;
        return false;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(name);
    printer.setDocName(QString::fromLatin1(printing::kOnlineDocument));
    printer.setFullPage(false);
    QPainter painter;
    if (!printer.isValid() || !painter.begin(&printer)) {
        error = printerName + ": " + "tisk nelze zahájit"_cz;
        return false;
    }
    // The header, the dash line, a gap and every row: linesPerPage + 3 lines on the printable height.
    const QRect area = printer.pageLayout().paintRectPixels(printer.resolution());
    // With a printable height of 6600 pixels and 63 lines per page, each line gets 100 pixels and
    // the font 85.
    const double lineHeight = static_cast<double>(area.height()) / (linesPerPage + 3);
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPixelSize(std::max(1, static_cast<int>(lineHeight * 0.85)));
    painter.setFont(font);
    const double ascent = QFontMetricsF(font, &printer).ascent();
    auto draw = [&](int line, const std::string& text) {
        painter.drawText(QPointF(0, line * lineHeight + ascent), fromCp(text));
    };
    draw(0, header);
    draw(1, std::string(printing::kHeaderDashes, '-'));
    for (size_t i = 0; i < rows.size(); ++i) draw(static_cast<int>(i) + 3, rows[i]);
    if (!painter.end()) {
        error = printerName + ": " + "tisk nelze dokončit"_cz;
        return false;
    }
    return true;
}

}  // namespace vrx::gui
