#pragma once
// Page printing of online printing on a named printer through Qt's print support (CUPS).
#include <string>
#include <vector>

#include "printing/onlntisk.h"

namespace vrx::gui {

class QtPagePrinter : public printing::PagePrinter {
  public:
    // The header at the top, the dash line under it and the rows below, in a fixed-pitch font whose
    // line height lets the header, the dash line and all `linesPerPage` rows fit the printable height.
    bool printPage(const std::string& printerName, const std::string& header, const std::vector<std::string>& rows,
                   int linesPerPage, std::string& error) override;
};

}  // namespace vrx::gui
