// VoraxTisk: shows the current print job (the rows of the view table PROHL) in a print preview of an
// A4 report, prints from the preview, and ends when the preview closes. The table is found through
// the private tables' directory of "VORAX.INI" in the working directory, as vorax, which starts this
// program, leaves it.
//   VoraxTisk              the preview
//   VoraxTisk --pdf FILE   the same report into a PDF file, without a display
#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "report.h"
#include "text/charset.h"

namespace {

int usage(FILE* out = stderr) {
    std::fprintf(out,
                 "Použití: VoraxTisk [--pdf SOUBOR]\n"
                 "Zobrazí náhled tiskové sestavy z tabulky PROHL a tiskne z něj; s --pdf zapíše sestavu do PDF.\n");
    return out == stderr ? 2 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const char* pdf = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pdf") == 0 && i + 1 < argc && !pdf)
            pdf = argv[++i];
        else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return usage(stdout);
        else
            return usage();
    }
    // A PDF needs no display.
    if (pdf && !std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    vrx::report::setUpApplication();

    std::vector<std::string> rows;
    std::string error;
    const bool read = vrx::report::readRows(rows, error);
    if (pdf) {
        if (!read) {
            std::fprintf(stderr, "VoraxTisk: %s\n", vrx::text::cp1250ToUtf8(error).c_str());
            return 1;
        }
        if (rows.empty()) {
            std::fprintf(stderr, "VoraxTisk: tabulka PROHL je prázdná, sestava nemá žádnou stránku\n");
            return 1;
        }
        QPrinter printer(QPrinter::HighResolution);
        vrx::report::setUpPrinter(printer);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromLocal8Bit(pdf));
        const int pages = vrx::report::render(printer, rows, QDateTime::currentDateTime());
        if (pages <= 0 || !QFileInfo(QString::fromLocal8Bit(pdf)).exists()) {
            std::fprintf(stderr, "VoraxTisk: PDF nelze zapsat: %s\n", pdf);
            return 1;
        }
        std::printf("%d\n", pages);
        return 0;
    }

    if (!read) {
        QApplication::beep();
        QMessageBox::warning(nullptr, QStringLiteral("VORAX - tisk"),
                             QString::fromStdString(vrx::text::cp1250ToUtf8(error)));
        return 1;
    }
    if (rows.empty()) {
        // No page for an empty job: the preview would only show a blank sheet.
        QMessageBox::information(nullptr, QStringLiteral("VORAX - tisk"),
                                 QStringLiteral("Tisková sestava je prázdná, není co tisknout."));
        return 0;
    }
    QPrinter printer(QPrinter::HighResolution);
    vrx::report::setUpPrinter(printer);
    const auto preview = vrx::report::makePreview(printer, rows);
    preview->showMaximized();
    preview->exec();
    return 0;
}
