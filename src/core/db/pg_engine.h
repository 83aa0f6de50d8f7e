#pragma once
// The server engine: tables in a schema of a PostgreSQL database, reached through libpq. An alias
// whose directory is a connection URI with the schema ("postgresql://host:5432/vorax?schema=spol")
// keeps its tables there; passwords come from libpq's own places (PGPASSFILE, ~/.pgpass, a service
// file), never from the program's settings.
#include <memory>
#include <string>

#include "db/engine.h"

namespace vrx::db {

// Whether a directory value names a server location ("postgresql://…" or "postgres://…").
bool isServerLocation(const std::string& directory);

// A server location split into libpq's connection URI (without "schema") and the schema ("public"
// when the URI names none). False with `error` for a location that is not one.
struct ServerLocation {
    std::string conninfo;
    std::string schema;
};
bool parseServerLocation(const std::string& directory, ServerLocation& out, std::string& error);

// Runs SQL statements on the server of a location (creating or removing a schema, for instance);
// false with libpq's message in `error`.
bool serverExec(const std::string& location, const std::string& sql, std::string& error);

// Whether the location's schema is there; false with the cause when the server cannot tell.
bool serverSchemaPresent(const std::string& location, bool& present, std::string& error);

// Copies every record of the open table `src` into table `name` at a server location: built under
// a name of its own in one transaction, its record count checked, then put in place of an older
// table in one more transaction, so stations see the old table or the whole copy. `copied` is the
// number of records.
bool copyToServer(EngineTable& src, const std::string& location, const std::string& name, DbError& err,
                  long long& copied);

class PgEngine : public Engine {
  public:
    std::unique_ptr<EngineTable> table(const std::string& directory, const std::string& name) override;
};

// The process's default engine: server locations go to PostgreSQL, everything else to SQLite files.
class RoutingEngine : public Engine {
  public:
    RoutingEngine();
    ~RoutingEngine() override;
    std::unique_ptr<EngineTable> table(const std::string& directory, const std::string& name) override;

  private:
    std::unique_ptr<Engine> files_, server_;
};

}  // namespace vrx::db
