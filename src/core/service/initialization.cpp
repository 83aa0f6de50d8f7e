/*
 * Creates, reindexes, counts and checks the program's database tables, each named by an InitTable
 * value. makeTable() builds a fresh table object on every call, and each function opens and closes
 * that object itself, so no state is kept between calls. initializeTables() and indexTables()
 * report one line per table through the optional progress callback. When a table fails, an
 * indented cause line follows, and an audit entry is written when the function is done.
 */
#include "service/initialization.h"

#include <algorithm>
#include <memory>

#include "db/tables.h"
#include "operators/audit.h"
#include "text/cz.h"
#include "text/strutil.h"

namespace vrx::service {
namespace {

// Returns nullptr only for a value outside the enumeration.
std::unique_ptr<TABULKA> makeTable(InitTable t) {
    switch (t) {
        case InitTable::Kody:
            return std::make_unique<TABKODY>();
        case InitTable::Filtry:
            return std::make_unique<TABFILTRY>();
        case InitTable::Hesla:
            return std::make_unique<TABHESLA>();
        case InitTable::Ctecky:
            return std::make_unique<TABCTECKY>();
        case InitTable::Histor:
            return std::make_unique<TABHISTOR>();
        case InitTable::Audit:
            return std::make_unique<TABAUDIT>();
    }
    return nullptr;
}

// Creation always runs in this order, whatever order the caller's list has.
constexpr InitTable kOrder[] = {InitTable::Kody,   InitTable::Filtry, InitTable::Hesla,
                                InitTable::Ctecky, InitTable::Histor, InitTable::Audit};

}  // namespace

const char* fileNameOf(InitTable t) {
    switch (t) {
        case InitTable::Kody:
            return "KODY.DB";
        case InitTable::Filtry:
            return "FILTRY.DB";
        case InitTable::Hesla:
            return "HESLA.DB";
        case InitTable::Ctecky:
            return "CTECKY.DB";
        case InitTable::Histor:
            return "HISTOR.DB";
        case InitTable::Audit:
            return "AUDIT.DB";
    }
    return "";
}

bool tableByName(const std::string& name, InitTable& out) {
    for (InitTable t : kOrder) {
        std::string file = fileNameOf(t);
        // Drops the last three characters, the ".DB", so "kody" and "Kody.db" both select Kody.
        std::string bare = file.substr(0, file.size() - 3);
        if (text::equalsNoCase(name, file) || text::equalsNoCase(name, bare)) {
            out = t;
            return true;
        }
    }
    return false;
}

bool initializeTables(const std::vector<InitTable>& chosen, const ProgressLine& progress) {
    bool all = true;
    for (InitTable t : kOrder) {
        // A table listed twice is still created only once, since the loop walks kOrder and only
        // looks the table up in the list.
        if (std::find(chosen.begin(), chosen.end(), t) == chosen.end()) continue;
        auto table = makeTable(t);
        bool ok = table->create();
        // A failure makes the result false, but the remaining tables are still created.
        all = all && ok;
        // %-14s pads the file name so that the OK or CHYBA column lines up.
        if (progress) progress(text::format("%-14s %s", fileNameOf(t), ok ? "OK" : "CHYBA"));
        // Why, on a line of its own (a table another program holds open, a directory that is gone).
        if (progress && !ok) progress("    " + table->errorText());
    }
    // The audit entry is written even when a table failed or none was chosen.
    writeAudit("Inicializace tabulek");
    return all;
}

bool indexTables(const ProgressLine& progress) {
    bool all = true;
    // HESLA.DB is not among the tables indexed.
    const InitTable order[] = {InitTable::Kody, InitTable::Histor, InitTable::Filtry, InitTable::Ctecky,
                               InitTable::Audit};
    for (InitTable t : order) {
        auto table = makeTable(t);
        std::string line = text::format("%-13s- ", fileNameOf(t));
        std::string cause;
        if (!table->open(1, 1, 0)) {
            line += "nelze otevřít."_cz;
            cause = table->errorText();
        } else if (table->rebuildIndexes()) {
            line += "index OK.";
        } else {
            line += "nelze indexovat."_cz;
            cause = table->errorText();
        }
        // The table is closed in every branch, including after a failed open.
        table->close();
        all = all && cause.empty();
        if (progress) progress(line);
        if (progress && !cause.empty()) progress("    " + cause);
    }
    writeAudit("%s", "Indexování tabulek"_cz);
    return all;
}

long recordsIn(InitTable t, std::string& cause) {
    auto table = makeTable(t);
    // A missing table counts as 0 records and leaves cause empty. A result of -1 with a cause
    // means the table exists but could not be opened or counted.
    if (!table->exists()) return 0;
    long n = -1;
    if (table->open(0, 0, 0)) n = table->recordCount();
    if (n < 0) cause = table->errorText();
    table->close();
    return n;
}

bool checkTable(InitTable t, std::vector<std::string>& problems, std::string& cause) {
    auto table = makeTable(t);
    // problems is filled by checkIntegrity(); cause is set only when the check fails.
    if (table->checkIntegrity(problems)) return true;
    cause = table->errorText();
    return false;
}

}  // namespace vrx::service
