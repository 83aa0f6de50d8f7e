#include "db/backup_vfs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace vrx::db {
namespace {

sqlite3_vfs* defaultVfs() {
    return sqlite3_vfs_find(nullptr);
}

// The reading layer.
namespace in {

// Bytes fetched at once from the database file being copied.
constexpr size_t kAhead = size_t{1} << 20;

struct AheadFile {
    sqlite3_file base;   // what SQLite sees; must come first
    sqlite3_file* real;  // the default layer's file, in the memory after this object
    bool database;       // the main database file (the only one read ahead)
    char* ahead;         // the file's bytes from `aheadAt`, `aheadSize` of them; valid while nothing
    size_t aheadSize;    // locked or unlocked since they were read
    sqlite3_int64 aheadAt;
};
static_assert(std::is_standard_layout_v<AheadFile> && std::is_trivial_v<AheadFile>);

// Where the default layer's file object lies behind ours.
constexpr size_t kRealOffset =
    (sizeof(AheadFile) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);

AheadFile* asAhead(sqlite3_file* f) {
    return reinterpret_cast<AheadFile*>(f);
}
const sqlite3_io_methods* realMethods(sqlite3_file* f) {
    return asAhead(f)->real->pMethods;
}

void forget(AheadFile* f) {
    f->aheadSize = 0;
}

int xClose(sqlite3_file* file) {
    AheadFile* f = asAhead(file);
    sqlite3_free(f->ahead);
    f->ahead = nullptr;
    return f->real->pMethods->xClose(f->real);
}

int xRead(sqlite3_file* file, void* out, int amount, sqlite3_int64 at) {
    AheadFile* f = asAhead(file);
    const size_t size = static_cast<size_t>(amount);
    if (f->database && size < kAhead) {
        if (f->aheadSize > 0 && at >= f->aheadAt &&
            at + amount <= f->aheadAt + static_cast<sqlite3_int64>(f->aheadSize)) {
            std::memcpy(out, f->ahead + (at - f->aheadAt), size);
            return SQLITE_OK;
        }
        forget(f);
        sqlite3_int64 fileSize = 0;
        if (!f->ahead) f->ahead = static_cast<char*>(sqlite3_malloc64(kAhead));
        // Only whole blocks inside the file: a read reaching the end goes to the default layer,
        // which answers it as SQLite expects.
        if (f->ahead && f->real->pMethods->xFileSize(f->real, &fileSize) == SQLITE_OK && fileSize > at) {
            const size_t block = static_cast<size_t>(std::min<sqlite3_int64>(fileSize - at, kAhead));
            if (block >= size &&
                f->real->pMethods->xRead(f->real, f->ahead, static_cast<int>(block), at) == SQLITE_OK) {
                f->aheadAt = at;
                f->aheadSize = block;
                std::memcpy(out, f->ahead, size);
                return SQLITE_OK;
            }
        }
    }
    // Anything else, and a failed block, is read as asked, with the default layer's own answer.
    return f->real->pMethods->xRead(f->real, out, amount, at);
}

int xWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 at) {
    forget(asAhead(file));
    return realMethods(file)->xWrite(asAhead(file)->real, data, amount, at);
}
int xTruncate(sqlite3_file* file, sqlite3_int64 size) {
    forget(asAhead(file));
    return realMethods(file)->xTruncate(asAhead(file)->real, size);
}
int xSync(sqlite3_file* file, int flags) {
    return realMethods(file)->xSync(asAhead(file)->real, flags);
}
int xFileSize(sqlite3_file* file, sqlite3_int64* size) {
    return realMethods(file)->xFileSize(asAhead(file)->real, size);
}
int xLock(sqlite3_file* file, int level) {
    forget(asAhead(file));
    return realMethods(file)->xLock(asAhead(file)->real, level);
}
int xUnlock(sqlite3_file* file, int level) {
    forget(asAhead(file));
    return realMethods(file)->xUnlock(asAhead(file)->real, level);
}
int xCheckReservedLock(sqlite3_file* file, int* reserved) {
    return realMethods(file)->xCheckReservedLock(asAhead(file)->real, reserved);
}
int xFileControl(sqlite3_file* file, int op, void* arg) {
    return realMethods(file)->xFileControl(asAhead(file)->real, op, arg);
}
int xSectorSize(sqlite3_file* file) {
    return realMethods(file)->xSectorSize(asAhead(file)->real);
}
int xDeviceCharacteristics(sqlite3_file* file) {
    return realMethods(file)->xDeviceCharacteristics(asAhead(file)->real);
}
int xShmMap(sqlite3_file* file, int page, int pageSize, int extend, void volatile** mapped) {
    return realMethods(file)->xShmMap(asAhead(file)->real, page, pageSize, extend, mapped);
}
// Read transactions of a WAL database begin and end here: what was read ahead is forgotten (for
// the WAL's shared memory SQLite calls this on the database file's object).
int xShmLock(sqlite3_file* file, int offset, int n, int flags) {
    forget(asAhead(file));
    return realMethods(file)->xShmLock(asAhead(file)->real, offset, n, flags);
}
void xShmBarrier(sqlite3_file* file) {
    realMethods(file)->xShmBarrier(asAhead(file)->real);
}
int xShmUnmap(sqlite3_file* file, int deleteFlag) {
    forget(asAhead(file));
    return realMethods(file)->xShmUnmap(asAhead(file)->real, deleteFlag);
}
int xFetch(sqlite3_file* file, sqlite3_int64 at, int amount, void** pages) {
    return realMethods(file)->xFetch(asAhead(file)->real, at, amount, pages);
}
int xUnfetch(sqlite3_file* file, sqlite3_int64 at, void* pages) {
    return realMethods(file)->xUnfetch(asAhead(file)->real, at, pages);
}

const sqlite3_io_methods kMethods = {3,
                                     xClose,
                                     xRead,
                                     xWrite,
                                     xTruncate,
                                     xSync,
                                     xFileSize,
                                     xLock,
                                     xUnlock,
                                     xCheckReservedLock,
                                     xFileControl,
                                     xSectorSize,
                                     xDeviceCharacteristics,
                                     xShmMap,
                                     xShmLock,
                                     xShmBarrier,
                                     xShmUnmap,
                                     xFetch,
                                     xUnfetch};

int xOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    AheadFile* f = asAhead(file);
    *f = AheadFile{};
    f->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kRealOffset);
    f->real->pMethods = nullptr;
    f->database = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    sqlite3_vfs* d = defaultVfs();
    const int rc = d->xOpen(d, name, f->real, flags, outFlags);
    // The default layer's file needs closing whenever it set its methods, even after a failure;
    // one older than ours (without shared memory or mapping) is not wrapped.
    if (f->real->pMethods && f->real->pMethods->iVersion < 3) {
        f->real->pMethods->xClose(f->real);
        f->real->pMethods = nullptr;
        return SQLITE_CANTOPEN;
    }
    f->base.pMethods = f->real->pMethods ? &kMethods : nullptr;
    return rc;
}

}  // namespace in

// The writing layer.
namespace out {

// Pages gathered into one write. Big enough that the copy costs a few hundred system calls instead
// of one per page, small enough to stay in the processor's caches.
constexpr size_t kGather = size_t{1} << 20;

struct CopyFile {
    sqlite3_file base;  // what SQLite sees; must come first
    int fd;
    char* gathered;  // pages waiting to be written, contiguous from `gatheredAt`; null for the WAL
    size_t pending;
    sqlite3_int64 gatheredAt;
    int failed;       // errno of the first failed write: the copy is spoilt, every later step fails
    int* closeErrno;  // set by syncCopyOnClose: closing writes out, syncs and reports here
};
static_assert(std::is_standard_layout_v<CopyFile> && std::is_trivial_v<CopyFile>);

CopyFile* asCopy(sqlite3_file* f) {
    return reinterpret_cast<CopyFile*>(f);
}

// 0 or the errno of the failure.
int writeAll(int fd, const char* data, size_t size, sqlite3_int64 at) {
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(at));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        data += n;
        size -= static_cast<size_t>(n);
        at += n;
    }
    return 0;
}

// Writes out the gathered pages and has the kernel start putting them on the disk, so that the
// final sync finds little left to do. 0 or the errno of the failure (errno is left set to it).
int flush(CopyFile* f) {
    if (f->failed != 0 || f->pending == 0) {
        errno = f->failed;
        return f->failed;
    }
    int e = writeAll(f->fd, f->gathered, f->pending, f->gatheredAt);
    // Starting the writeback is only a head start: a file system that cannot do it gets the whole
    // file written by the sync at the end.
    if (e == 0 &&
        ::sync_file_range(f->fd, static_cast<off_t>(f->gatheredAt), static_cast<off_t>(f->pending),
                          SYNC_FILE_RANGE_WRITE) != 0 &&
        errno != EINVAL && errno != ENOSYS && errno != ESPIPE) {
        e = errno;
    }
    f->gatheredAt += static_cast<sqlite3_int64>(f->pending);
    f->pending = 0;
    f->failed = e;
    errno = e;
    return e;
}

int xClose(sqlite3_file* file) {
    CopyFile* f = asCopy(file);
    int e = 0;
    if (f->closeErrno) {
        e = flush(f);
        if (e == 0 && ::fsync(f->fd) != 0) e = errno;
    }
    if (::close(f->fd) != 0 && e == 0) e = errno;
    if (f->closeErrno) *f->closeErrno = e;
    sqlite3_free(f->gathered);
    f->gathered = nullptr;
    errno = e;
    return e == 0 ? SQLITE_OK : SQLITE_IOERR_CLOSE;
}

int xRead(sqlite3_file* file, void* out, int amount, sqlite3_int64 at) {
    CopyFile* f = asCopy(file);
    if (flush(f) != 0) return SQLITE_IOERR_READ;
    char* to = static_cast<char*>(out);
    size_t left = static_cast<size_t>(amount);
    while (left > 0) {
        const ssize_t n = ::pread(f->fd, to, left, static_cast<off_t>(at));
        if (n < 0) {
            if (errno == EINTR) continue;
            return SQLITE_IOERR_READ;
        }
        if (n == 0) {
            // SQLite expects the part beyond the end of the file zeroed.
            std::memset(to, 0, left);
            return SQLITE_IOERR_SHORT_READ;
        }
        to += n;
        left -= static_cast<size_t>(n);
        at += n;
    }
    return SQLITE_OK;
}

int xWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 at) {
    CopyFile* f = asCopy(file);
    const size_t size = static_cast<size_t>(amount);
    if (f->failed != 0) {
        errno = f->failed;
        return SQLITE_IOERR_WRITE;
    }
    if (f->gathered) {
        const bool follows = f->pending > 0 && at == f->gatheredAt + static_cast<sqlite3_int64>(f->pending);
        if (f->pending > 0 && (!follows || f->pending + size > kGather) && flush(f) != 0) return SQLITE_IOERR_WRITE;
        if (size <= kGather) {
            if (f->pending == 0) f->gatheredAt = at;
            std::memcpy(f->gathered + f->pending, data, size);
            f->pending += size;
            return f->pending == kGather && flush(f) != 0 ? SQLITE_IOERR_WRITE : SQLITE_OK;
        }
    }
    const int e = writeAll(f->fd, static_cast<const char*>(data), size, at);
    f->failed = e;
    errno = e;
    return e == 0 ? SQLITE_OK : SQLITE_IOERR_WRITE;
}

int xTruncate(sqlite3_file* file, sqlite3_int64 size) {
    CopyFile* f = asCopy(file);
    if (flush(f) != 0) return SQLITE_IOERR_TRUNCATE;
    return ::ftruncate(f->fd, static_cast<off_t>(size)) == 0 ? SQLITE_OK : SQLITE_IOERR_TRUNCATE;
}

int xSync(sqlite3_file* file, int) {
    CopyFile* f = asCopy(file);
    if (flush(f) != 0) return SQLITE_IOERR_WRITE;
    return ::fsync(f->fd) == 0 ? SQLITE_OK : SQLITE_IOERR_FSYNC;
}

int xFileSize(sqlite3_file* file, sqlite3_int64* size) {
    CopyFile* f = asCopy(file);
    if (flush(f) != 0) return SQLITE_IOERR_WRITE;
    struct stat st;
    if (::fstat(f->fd, &st) != 0) return SQLITE_IOERR_FSTAT;
    *size = st.st_size;
    return SQLITE_OK;
}

// No locks: nobody else opens the file (see the header).
int xLock(sqlite3_file*, int) {
    return SQLITE_OK;
}
int xCheckReservedLock(sqlite3_file*, int* reserved) {
    *reserved = 0;
    return SQLITE_OK;
}
int xFileControl(sqlite3_file*, int, void*) {
    return SQLITE_NOTFOUND;
}
int xSectorSize(sqlite3_file*) {
    return 4096;
}
int xDeviceCharacteristics(sqlite3_file*) {
    return 0;
}

// Version 1: no shared memory, no memory mapping.
const sqlite3_io_methods kMethods = {1,
                                     xClose,
                                     xRead,
                                     xWrite,
                                     xTruncate,
                                     xSync,
                                     xFileSize,
                                     xLock,
                                     xLock,
                                     xCheckReservedLock,
                                     xFileControl,
                                     xSectorSize,
                                     xDeviceCharacteristics,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr};

int xOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    if (!name || (flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_WAL)) == 0) {
        sqlite3_vfs* d = defaultVfs();
        return d->xOpen(d, name, file, flags, outFlags);
    }
    CopyFile* f = asCopy(file);
    *f = CopyFile{};
    f->base.pMethods = nullptr;  // a failed open is not closed
    const int mode = (flags & SQLITE_OPEN_READONLY) ? O_RDONLY : O_RDWR;
    f->fd = ::open(name, mode | O_CLOEXEC | ((flags & SQLITE_OPEN_CREATE) ? O_CREAT : 0), 0600);
    if (f->fd < 0) return SQLITE_CANTOPEN;
    if (flags & SQLITE_OPEN_MAIN_DB) {
        f->gathered = static_cast<char*>(sqlite3_malloc64(kGather));
        if (!f->gathered) {
            ::close(f->fd);
            return SQLITE_NOMEM;
        }
    }
    f->base.pMethods = &kMethods;
    if (outFlags) *outFlags = flags;
    return SQLITE_OK;
}

}  // namespace out

// Everything but opening files is the default layer's.
int xDelete(sqlite3_vfs*, const char* name, int syncDir) {
    sqlite3_vfs* d = defaultVfs();
    return d->xDelete(d, name, syncDir);
}
int xAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
    sqlite3_vfs* d = defaultVfs();
    return d->xAccess(d, name, flags, out);
}
int xFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    sqlite3_vfs* d = defaultVfs();
    return d->xFullPathname(d, name, size, out);
}
void* xDlOpen(sqlite3_vfs*, const char* name) {
    sqlite3_vfs* d = defaultVfs();
    return d->xDlOpen(d, name);
}
void xDlError(sqlite3_vfs*, int size, char* out) {
    sqlite3_vfs* d = defaultVfs();
    d->xDlError(d, size, out);
}
void (*xDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
    sqlite3_vfs* d = defaultVfs();
    return d->xDlSym(d, handle, symbol);
}
void xDlClose(sqlite3_vfs*, void* handle) {
    sqlite3_vfs* d = defaultVfs();
    d->xDlClose(d, handle);
}
int xRandomness(sqlite3_vfs*, int size, char* out) {
    sqlite3_vfs* d = defaultVfs();
    return d->xRandomness(d, size, out);
}
int xSleep(sqlite3_vfs*, int us) {
    sqlite3_vfs* d = defaultVfs();
    return d->xSleep(d, us);
}
int xCurrentTime(sqlite3_vfs*, double* now) {
    sqlite3_vfs* d = defaultVfs();
    return d->xCurrentTime(d, now);
}
// The errno of the failure SQLite asks about (the default layer answers with errno, too).
int xGetLastError(sqlite3_vfs*, int size, char* out) {
    sqlite3_vfs* d = defaultVfs();
    return d->xGetLastError(d, size, out);
}

// A layer over the default one: its own way of opening files, everything else passed on.
bool registerLayer(sqlite3_vfs& vfs, const char* name, int fileSize,
                   int (*open)(sqlite3_vfs*, const char*, sqlite3_file*, int, int*)) {
    sqlite3_vfs* d = defaultVfs();
    if (!d) return false;
    vfs.iVersion = 1;
    vfs.szOsFile = fileSize;
    vfs.mxPathname = d->mxPathname;
    vfs.zName = name;
    vfs.xOpen = open;
    vfs.xDelete = xDelete;
    vfs.xAccess = xAccess;
    vfs.xFullPathname = xFullPathname;
    vfs.xDlOpen = xDlOpen;
    vfs.xDlError = xDlError;
    vfs.xDlSym = xDlSym;
    vfs.xDlClose = xDlClose;
    vfs.xRandomness = xRandomness;
    vfs.xSleep = xSleep;
    vfs.xCurrentTime = xCurrentTime;
    vfs.xGetLastError = xGetLastError;
    return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
}

}  // namespace

const char* backupReadVfsName() {
    static sqlite3_vfs vfs{};
    static const bool registered = [] {
        sqlite3_vfs* d = defaultVfs();
        return d && registerLayer(vfs, "vrx-backup-read", static_cast<int>(in::kRealOffset) + d->szOsFile, in::xOpen);
    }();
    return registered ? vfs.zName : nullptr;
}

const char* backupWriteVfsName() {
    static sqlite3_vfs vfs{};
    static const bool registered = [] {
        sqlite3_vfs* d = defaultVfs();
        return d && registerLayer(vfs, "vrx-backup-write",
                                  std::max(static_cast<int>(sizeof(out::CopyFile)), d->szOsFile), out::xOpen);
    }();
    return registered ? vfs.zName : nullptr;
}

bool syncCopyOnClose(sqlite3* db, int* closeErrno) {
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        file->pMethods != &out::kMethods) {
        return false;
    }
    *closeErrno = 0;
    out::asCopy(file)->closeErrno = closeErrno;
    return true;
}

}  // namespace vrx::db
