#include "platform/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vrx::platform {

int openDataFile(const std::string& path, int flags) {
    const std::string name = fsPath(path);
    if ((flags & O_CREAT) == 0) return ::open(name.c_str(), flags);
    // Whether this call creates the file decides its mode: an existing file is opened as it is,
    // a new one is made exclusively (another program may make it meanwhile: then it is opened).
    for (int attempt = 0; attempt < 3; ++attempt) {
        if ((flags & O_EXCL) == 0) {
            const int fd = ::open(name.c_str(), flags & ~O_CREAT);
            if (fd >= 0 || errno != ENOENT) return fd;
        }
        const int fd = ::open(name.c_str(), flags | O_EXCL, kDataFileMode);
        if (fd >= 0) {
            // The umask may have taken the group's bits; a file system without modes refuses to
            // set them, and the file is then no more open than the umask made it.
            const int modeSet = ::fchmod(fd, kDataFileMode);
            (void)modeSet;
            return fd;
        }
        if (errno != EEXIST || (flags & O_EXCL) != 0) return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace vrx::platform
