/*
 * Keeps the process's engine in a function-local slot, created as a RoutingEngine on first use and
 * replaced only by setEngine. The free helpers work through that engine's tables: presence checks
 * for locations and tables, and a table copy. The copy counts the records of the source before
 * copying and of the destination after it, so a copy that lost records is reported as a failure.
 */
#include "db/engine.h"

#include "db/locations.h"
#include "db/pg_engine.h"

#include <sys/stat.h>

#include "platform/files.h"
#include "text/cz.h"

namespace vrx::db {
namespace {
std::unique_ptr<Engine>& engineSlot() {
    static std::unique_ptr<Engine> e = std::make_unique<RoutingEngine>();
    return e;
}
}  // namespace

int TableSchema::fieldIndex(const std::string& name) const {
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].name == name) return static_cast<int>(i);
    }
    return -1;
}

bool EngineTable::seek(long n) {
    // The hasCurrent check makes an empty table fail here. Example: n = 3 goes to the first record
    // and then moves by 2.
    if (n < 1 || !first() || !hasCurrent()) return false;
    return n == 1 || moveBy(n - 1);
}

bool EngineTable::backupTo(const std::string& directory, const std::string& name, std::string& error) {
    if (copyTo(directory, name)) return true;
    error = "kopii tabulky nelze vytvořit"_cz;
    return false;
}

std::string DbError::text() const {
    return (engine.empty() ? std::string("SQLite") : engine) + " " + std::to_string(code) + ": " + message;
}

bool locationPresent(const std::string& directory) {
    if (isServerLocation(directory)) {
        bool present = false;
        std::string error;
        // A server location counts only when the query itself succeeds and reports the schema
        // present.
        return serverSchemaPresent(directory, present, error) && present;
    }
    struct stat st;
    return ::stat(platform::fsPath(directory).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool tablePresent(const std::string& directory, const std::string& name) {
    return engine().table(directory, name)->exists();
}

bool tablePresent(const std::string& directory, const std::string& name, DbError& err) {
    auto table = engine().table(directory, name);
    const bool present = table->exists();
    // A present table leaves `err` cleared, so a caller's earlier error never survives.
    err = present ? DbError{} : table->lastError();
    return present;
}

bool copyTable(const std::string& from, const std::string& fromName, const std::string& to, const std::string& toName,
               DbError& err, long long& copied) {
    // Reset first, so every early return reports 0 copied.
    copied = 0;
    auto src = engine().table(from, fromName);
    if (!src->open(false, true)) {
        err = src->lastError();
        return false;
    }
    const long before = src->recordCount();
    if (before < 0) {
        err = src->lastError();
        return false;
    }
    bool ok;
    // Only a file-to-server copy reads the open source. Other pairs close it before copyTo, and
    // `copied` is set only from the destination count.
    if (isServerLocation(to) && !isServerLocation(from)) {
        ok = copyToServer(*src, to, toName, err, copied);
    } else {
        src->close();
        ok = src->copyTo(to, toName);
        if (!ok) err = src->lastError();
    }
    if (!ok) return false;
    auto dest = engine().table(to, toName);
    if (!dest->open(false, true)) {
        err = dest->lastError();
        return false;
    }
    const long after = dest->recordCount();
    if (after < 0) {
        err = dest->lastError();
        return false;
    }
    copied = after;
    // Records added to the source meanwhile are fine; fewer records in the copy never are.
    if (after < before) {
        err = {kErrError, "kopie má "_cz + std::to_string(after) + " záznamů, zdroj "_cz + std::to_string(before), ""};
        return false;
    }
    return true;
}

Engine& engine() {
    return *engineSlot();
}
void setEngine(std::unique_ptr<Engine> e) {
    // A null engine is ignored and the current one stays.
    if (e) engineSlot() = std::move(e);
}

}  // namespace vrx::db
