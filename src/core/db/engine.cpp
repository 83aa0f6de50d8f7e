#include "db/engine.h"

#include "db/pg_engine.h"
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

Engine& engine() { return *engineSlot(); }
void setEngine(std::unique_ptr<Engine> e) {
    if (e) engineSlot() = std::move(e);
}

}  // namespace vrx::db
