#pragma once
// Small file-system questions the core asks, and the one place where a path becomes a file name.
//
// Paths inside the programs are Windows-1250 text like every other string (they come from the
// settings files, the tables and the dialogs); the file system names files in UTF-8. Every path is
// converted with fsPath() where it reaches the file system, and nowhere else.
#include <sys/stat.h>

#include <string>
#include <string_view>

#include "text/charset.h"

namespace vrx::platform {

// The file system's name (UTF-8) of a Windows-1250 path.
inline std::string fsPath(std::string_view path) {
    return text::cp1250ToUtf8(path);
}

// The mode of every file the programs make with records in it (tables, print files, the person
// list): the owner and the group of the station accounts, nobody else.
constexpr mode_t kDataFileMode = 0660;

// open(2) of a (Windows-1250) path. A file it creates (O_CREAT) gets kDataFileMode whatever the
// umask, as the tables do; an existing file keeps its mode. −1 with errno on failure.
int openDataFile(const std::string& path, int flags);

// True when something exists at the (Windows-1250) path: a file or a directory.
inline bool fileExists(const std::string& path) {
    struct stat st;
    return ::stat(fsPath(path).c_str(), &st) == 0;
}

}  // namespace vrx::platform
