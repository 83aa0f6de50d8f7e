#pragma once
// Whether a settings file can serve at all, for the programs' start and the table layer's messages.
#include <string>

namespace vrx {

class INISOUBOR;

// Why the file cannot serve as a settings file: it cannot be read, is no regular file, or holds
// bytes no settings file has (a zero byte: binary data, another kind of file). One line naming the
// file; empty when the file is sound or missing (a missing file reads as the defaults). A damaged
// file is never written: every write to it fails.
std::string settingsDamage(const INISOUBOR& file);

}  // namespace vrx
