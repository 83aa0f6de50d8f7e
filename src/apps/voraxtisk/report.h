#pragma once
// The report of VoraxTisk drawn on a printer (the preview's, a real one, or a PDF file).
#include <QDateTime>
#include <memory>
#include <string>
#include <vector>

class QPrinter;
class QPrintPreviewDialog;

namespace vrx::report {

// The rows of PROHL (alias "VrxPriv") in table order, Windows-1250; false with the reason.
[[nodiscard]] bool readRows(std::vector<std::string>& rows, std::string& error);

// The program as it runs after its application object is made: its name, and the settings file
// "VORAX.INI" in the working directory.
void setUpApplication();

// The preview of the report ("VORAX - tisk"), drawing the rows whenever it asks for the pages. It
// opens in front of the station's main window that started the program (named in the environment,
// platform::kReportOwnerWindow): transient for it, and on top of other windows as that one is.
std::unique_ptr<QPrintPreviewDialog> makePreview(QPrinter& printer, const std::vector<std::string>& rows);

// A4 portrait with 10 mm margins, one copy.
void setUpPrinter(QPrinter& printer);

// Draws every page; the number of pages drawn (0 for no rows: nothing is drawn).
int render(QPrinter& printer, const std::vector<std::string>& rows, const QDateTime& printedAt);

}  // namespace vrx::report
