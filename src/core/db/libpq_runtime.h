#pragma once
// The PostgreSQL client library is loaded at the server engine's first call, not at program start
// (libpq_runtime.cpp).
#include <string>

namespace vrx::db {

// Why libpq could not be loaded (dlopen's message, or the function it lacks); empty when it was
// loaded. The first call loads it.
const std::string& libpqLoadError();

// The same for the library file `file`, loaded apart from the one the engine uses (and left
// loaded); empty when it would serve.
std::string libpqLoadErrorOf(const std::string& file);

}  // namespace vrx::db
