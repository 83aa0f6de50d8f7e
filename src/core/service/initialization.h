#pragma once
// Creating tables anew (initialization) and adding missing indexes (indexing), as the service tool
// does them. The windowed dialogs and the command line share these procedures.
#include <functional>
#include <string>
#include <vector>

namespace vrx::service {

// The tables that initialization can create, in the order it creates them.
enum class InitTable { Kody, Filtry, Hesla, Ctecky, Histor, Audit };

// File name of a table ("KODY.DB", ...).
const char* fileNameOf(InitTable t);
// Table by its name ("KODY", "kody.db", ...); false when unknown.
bool tableByName(const std::string& name, InitTable& out);

using ProgressLine = std::function<void(const std::string& line)>;

// Creates each chosen table anew, empty, in the fixed order; one line "%-14s %s" (file name, "OK" or
// "CHYBA") per table, a failure followed by a line with its cause; then the audit entry
// "Inicializace tabulek". Returns true when every chosen table was created.
bool initializeTables(const std::vector<InitTable>& chosen, const ProgressLine& progress);

// Creates the missing indexes of KODY, HISTOR, FILTRY, CTECKY and AUDIT and rebuilds the existing
// ones; one line per table (a failure followed by a line with its cause); then the audit entry
// "Indexování tabulek". True when every table was indexed.
bool indexTables(const ProgressLine& progress);

// Records a table holds: 0 when its file is not there, −1 when it cannot be read (`cause` then
// names the file and SQLite's code and message).
long recordsIn(InitTable t, std::string& cause);

// SQLite's integrity check of a table: true when it ran, `problems` empty for a sound table;
// false with `cause` when it could not run.
bool checkTable(InitTable t, std::vector<std::string>& problems, std::string& cause);

}  // namespace vrx::service
