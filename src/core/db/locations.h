#pragma once
// Locations of tables of either engine: a directory of table files, or a schema on a server.
#include <string>

#include "db/engine.h"

namespace vrx::db {

// Whether a location can hold tables: an existing directory, or a schema present on its server.
bool locationPresent(const std::string& directory);
// Whether table `name` is at a location: the file "<directory>/<name>.DB", or the table in the
// server's schema.
bool tablePresent(const std::string& directory, const std::string& name);
// The same, telling "absent" from "cannot tell": false with `err` set when the location could not
// answer (a server that cannot be reached), false with `err` clear when the table is not there.
bool tablePresent(const std::string& directory, const std::string& name, DbError& err);
// Copies a table between locations of either engine (file to file, file to server, server to file,
// server to server) and checks the copy's record count; `copied` is the count of the copy. The
// copy replaces a table of that name at the destination only when complete.
[[nodiscard]] bool copyTable(const std::string& from, const std::string& fromName, const std::string& to,
                             const std::string& toName, DbError& err, long long& copied);

}  // namespace vrx::db
