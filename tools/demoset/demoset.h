#pragma once
// The demo set: filters with their colours, pictures and sounds, and card users, kept as text
// tables in a directory (FILTRY.CSV, KODY.CSV, media/) and written into a station's tables through
// the same checks and audit entries as the filter and code dialogs.
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vrx::demoset {

// One row of a table file: field name -> value as written (UTF-8).
using Row = std::map<std::string, std::string>;

// Reads a table file: lines starting with '#' and empty lines are skipped, the first other line
// names the fields, each further line is one row of values separated by ";". False, with the
// cause, when the file cannot be read or a row has another number of values than the header.
bool readTable(const std::string& path, std::vector<Row>& rows, std::string& cause);

// "#RRGGBB" -> the colour value of the tables, 0x00BBGGRR; false for anything else.
bool parseColour(const std::string& text, int& out);

struct Counts {
    int added = 0;
    int kept = 0;  // already in the table, left as it is
};

// Lines for the person running the load (UTF-8): progress and refusals.
using Say = std::function<void(const std::string&)>;

// The station is the one of the program's settings file ("VORAX.INI"): its shared and private
// tables, its sounds-and-pictures directory and its panel type (the card users' code range).
// A filter whose mask or a card user whose code is in the table already is left as it is, so that
// loading twice changes nothing. The pictures and sounds the filters name are copied into the
// sounds-and-pictures directory unless a file of that name is there. False when anything could not
// be loaded; every cause is said.
bool loadFilters(const std::string& setDirectory, Counts& counts, const Say& say);
bool loadCardUsers(const std::string& setDirectory, Counts& counts, const Say& say);

}  // namespace vrx::demoset
