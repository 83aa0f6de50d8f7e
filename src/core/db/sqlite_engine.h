#pragma once
// The embedded engine: one SQLite database file per table ("HISTOR.DB" holds table HISTOR).
#include <memory>
#include <string>

#include "db/engine.h"

namespace vrx::db {

class SqliteEngine : public Engine {
  public:
    std::unique_ptr<EngineTable> table(const std::string& directory, const std::string& name) override;
};

// Puts a finished table file `built` in place as "<directory>/<name>.DB" (a rename on the same file
// system, made durable), unless a station holds that table open. Paths in Windows-1250; false with
// the cause in `error`.
[[nodiscard]] bool moveTableFileInto(const std::string& built, const std::string& directory, const std::string& name,
                                     std::string& error);

}  // namespace vrx::db
