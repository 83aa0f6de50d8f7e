/*
 * Splits report rows into printed lines and pages: each row is wrapped to a character width, and
 * whole wrapped rows are packed onto pages of at most linesPerPage lines.
 */
#include "report_layout.h"

namespace vrx::report {

int linesPerPage() {
    // (297 − 2·10 − 5.29) mm leaves 271.71 mm above the footer; 271.71 / 3.70 = 73.4, truncated to
    // 73 lines.
    const double detail = kPageHeightMm - 2 * kMarginMm - kFooterHeightMm;
    return static_cast<int>(detail / kDetailHeightMm);
}

std::vector<std::string> wrapRow(const std::string& row, int width) {
    std::vector<std::string> out;
    const size_t w = static_cast<size_t>(width < 1 ? 1 : width);
    std::string rest = row;
    while (rest.size() > w) {
        // A blank at index w still ends a line of exactly w characters; width 10 and "abc defghijk
        // lm" give "abc", "defghijk", "lm".
        const size_t cut = rest.rfind(' ', w);
        if (cut == std::string::npos || cut == 0) {
            out.push_back(rest.substr(0, w));
            rest.erase(0, w);
        } else {
            out.push_back(rest.substr(0, cut));
            rest.erase(0, cut + 1);
        }
    }
    out.push_back(rest);
    return out;
}

std::vector<std::vector<std::string>> paginate(const std::vector<std::string>& rows, int width, int perPage) {
    std::vector<std::vector<std::string>> pages;
    if (perPage < 1) perPage = 1;
    for (const auto& row : rows) {
        std::vector<std::string> lines = wrapRow(row, width);
        if (static_cast<int>(lines.size()) > perPage) lines.resize(static_cast<size_t>(perPage));
        // A row that would overflow the current page starts a new one, so rows never straddle
        // pages; a row longer than a page was cut above.
        if (pages.empty() || static_cast<int>(pages.back().size() + lines.size()) > perPage) pages.emplace_back();
        for (auto& l : lines) pages.back().push_back(std::move(l));
    }
    return pages;
}

}  // namespace vrx::report
