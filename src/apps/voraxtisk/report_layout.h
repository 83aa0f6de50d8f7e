#pragma once
// The page layout of the report: A4 portrait, 10 mm margins, one detail band of 3.70 mm per printed
// line, the text of a row wrapped within 190.76 mm, a footer band of 5.29 mm on every page. Rows are
// not split over two pages.
#include <string>
#include <vector>

namespace vrx::report {

inline constexpr double kPageWidthMm = 210.0;
inline constexpr double kPageHeightMm = 297.0;
inline constexpr double kMarginMm = 10.0;
inline constexpr double kDetailHeightMm = 3.70;
inline constexpr double kTextWidthMm = 190.76;
inline constexpr double kFooterHeightMm = 5.29;
inline constexpr double kFooterLeftMm = 1.06;

// Detail lines that fit above the footer on one page.
int linesPerPage();

// One row wrapped within `width` characters: at the last blank that ends a line of at most `width`
// characters (that blank is dropped), a word longer than the width cut. An empty row is one line.
std::vector<std::string> wrapRow(const std::string& row, int width);

// The rows in order, wrapped, on pages of at most `perPage` lines; no page for no rows.
std::vector<std::vector<std::string>> paginate(const std::vector<std::string>& rows, int width, int perPage);

}  // namespace vrx::report
