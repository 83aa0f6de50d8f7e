#pragma once
// Printing through the view table PROHL: the sections of the configuration tables and the disk
// output of a print job.
#include <string>
#include <vector>

#include "db/tables.h"

namespace vrx::printing {

// "Tisk databází": empties PROHL and appends the sections of the ticked tables in the order codes,
// filters, readers. False (beep and "Nelze otevřít tabulku PROHL") when PROHL cannot be opened; a
// table that cannot be opened shows its message and its section is left out; a failing append
// shows "Nelze zapsat do tabulky PROHL" and ends the job.
[[nodiscard]] bool printTables(bool codes, bool filters, bool readers);

// The lines of each section (Windows-1250), appended to `out`; false when the table cannot be
// opened (its message shown).
[[nodiscard]] bool codesSection(std::vector<std::string>& out);
[[nodiscard]] bool filtersSection(std::vector<std::string>& out);
[[nodiscard]] bool readersSection(std::vector<std::string>& out);

// Empties PROHL (open and writable) and appends the lines; false, with the message shown, on the
// first failure.
[[nodiscard]] bool fillView(TABPROHL& prohl, const std::vector<std::string>& lines);

// The directory part of ADRESARE/Tisk (up to its last separator, '\' or '/'); empty when the
// setting is empty or has none.
std::string diskDirectory();
// The disk output's target: the directory part, '/', and the file name; the working directory in
// place of a directory part that is empty; a file name that is a full path as it stands.
std::string diskTarget(const std::string& fileName);

enum class DiskResult { Written, NoName, Exists, Failed };
// "Disk" of the output dialog: the print job into a new file; never replaces a file. Shows the
// messages ("Zadejte jméno souboru.", "Soubor s tímto jménem již existuje.", "Nelze otevřít soubor
// pro tisk.", "Nelze otevřít tabulku PROHL").
[[nodiscard]] DiskResult writeViewToDisk(const std::string& fileName);

}  // namespace vrx::printing
