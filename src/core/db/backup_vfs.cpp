#include "db/backup_vfs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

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
// Blocks gathered or being written at once: while the thread below writes one, SQLite fills the next.
constexpr int kBlocks = 4;
// How much is written between two syncs during the copy. On a disk with a cache of its own (a virtual
// disk on a host's page cache), starting the writeback is not enough: only a sync makes it write, so
// a copy synced only at the end waits for all of it then.
constexpr sqlite3_int64 kSyncEvery = sqlite3_int64{16} << 20;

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

// Two threads beside the one copying: one writes the gathered blocks of a copy to its file, in the
// order they were handed over, and has the kernel start putting each on the disk; the other syncs the
// file whenever kSyncEvery more bytes were written since its last sync. So the writing and the disk
// work alongside SQLite's copying, and the sync at the end finds little left. The first failure of a
// write or a sync stops the writing; it is kept and given to every later call.
class Writer {
  public:
    explicit Writer(int fd) : fd_(fd) {}
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    ~Writer() { stop(); }

    // Allocates the blocks and starts the threads: 0 or the errno of the failure.
    int start() {
        try {
            for (auto& b : blocks_) {
                b = std::make_unique_for_overwrite<char[]>(kGather);
                free_.push_back(b.get());
            }
            writer_ = std::thread([this] { writeBlocks(); });
            syncer_ = std::thread([this] { syncAlong(); });
        } catch (const std::bad_alloc&) {
            return ENOMEM;
        } catch (const std::system_error& e) {
            return e.code().value() != 0 ? e.code().value() : EAGAIN;
        }
        return 0;
    }

    // A block to gather into, once one is free; nullptr when the writing failed (`error` says why).
    char* take(int& error) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return !free_.empty() || error_ != 0; });
        error = error_;
        if (error_ != 0) return nullptr;
        char* b = free_.back();
        free_.pop_back();
        return b;
    }

    // Hands over `size` bytes gathered in `block` (one of take()'s) for the file from `at` on.
    void put(char* block, size_t size, sqlite3_int64 at) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back(Block{block, size, at});
        }
        changed_.notify_all();
    }

    // Waits until everything handed over is in the file: 0 or the errno of the first failure.
    int drain() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return (queue_.empty() && !writing_) || error_ != 0; });
        return error_;
    }

    // Ends the threads once a sync under way has returned, and gives its outcome with that of
    // everything before: 0 or the errno of the first failure. What is still queued is not written.
    int stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        if (writer_.joinable()) writer_.join();
        if (syncer_.joinable()) syncer_.join();
        return error_;
    }

  private:
    struct Block {
        char* data;
        size_t size;
        sqlite3_int64 at;
    };

    void fail(int e) {
        if (e != 0 && error_ == 0) error_ = e;
    }

    void writeBlocks() {
        for (;;) {
            Block b{};
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [this] { return !queue_.empty() || stopping_; });
                if (stopping_ || error_ != 0) return;
                b = queue_.front();
                queue_.pop_front();
                writing_ = true;
            }
            int e = writeAll(fd_, b.data, b.size, b.at);
            // Starting the writeback is only a head start: a file system that cannot do it gets the
            // whole file written by the syncs.
            if (e == 0 &&
                ::sync_file_range(fd_, static_cast<off_t>(b.at), static_cast<off_t>(b.size), SYNC_FILE_RANGE_WRITE) !=
                    0 &&
                errno != EINVAL && errno != ENOSYS && errno != ESPIPE) {
                e = errno;
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                fail(e);
                if (e == 0) written_ += static_cast<sqlite3_int64>(b.size);
                free_.push_back(b.data);
                writing_ = false;
            }
            changed_.notify_all();
        }
    }

    void syncAlong() {
        sqlite3_int64 synced = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] { return written_ - synced >= kSyncEvery || stopping_ || error_ != 0; });
                if (stopping_ || error_ != 0) return;
                synced = written_;
            }
            const int e = ::fdatasync(fd_) == 0 ? 0 : errno;
            if (e != 0) {
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    fail(e);
                }
                changed_.notify_all();
            }
        }
    }

    const int fd_;
    std::unique_ptr<char[]> blocks_[kBlocks];
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<char*> free_;  // blocks nobody gathers into or writes
    std::deque<Block> queue_;  // blocks handed over, oldest first
    bool writing_ = false;     // the writing thread is writing a block taken from the queue
    sqlite3_int64 written_ = 0;
    bool stopping_ = false;
    int error_ = 0;  // errno of the first failed write or sync
    std::thread writer_;
    std::thread syncer_;
};

struct CopyFile {
    sqlite3_file base;  // what SQLite sees; must come first
    int fd;
    Writer* writer;  // the main database file's writing thread; null for the WAL
    char* gathered;  // pages waiting to be handed to the writer, contiguous from `gatheredAt`
    size_t pending;
    sqlite3_int64 gatheredAt;
    int failed;       // errno of the first failed write: the copy is spoilt, every later step fails
    int* closeErrno;  // set by syncCopyOnClose: closing writes out, syncs and reports here
};
static_assert(std::is_standard_layout_v<CopyFile> && std::is_trivial_v<CopyFile>);

CopyFile* asCopy(sqlite3_file* f) {
    return reinterpret_cast<CopyFile*>(f);
}

// Hands the gathered pages to the writer and takes the next block to gather into. 0 or the errno
// of the failure, of this or of any earlier write (errno is left set to it).
int flush(CopyFile* f) {
    if (f->failed == 0 && f->writer && f->pending > 0) {
        f->writer->put(f->gathered, f->pending, f->gatheredAt);
        f->gatheredAt += static_cast<sqlite3_int64>(f->pending);
        f->pending = 0;
        f->gathered = f->writer->take(f->failed);
    }
    errno = f->failed;
    return f->failed;
}

// flush(), then waits until everything is in the file, as anything that looks at the file needs.
int settle(CopyFile* f) {
    if (flush(f) == 0 && f->writer) f->failed = f->writer->drain();
    errno = f->failed;
    return f->failed;
}

int xClose(sqlite3_file* file) {
    CopyFile* f = asCopy(file);
    int e = 0;
    if (f->closeErrno) e = settle(f);
    if (f->writer) {
        // A copy thrown away is not written further; a finished one waits for a sync under way,
        // whose failure is the copy's.
        const int stopped = f->writer->stop();
        if (f->closeErrno && e == 0) e = stopped;
        delete f->writer;
        f->writer = nullptr;
        f->gathered = nullptr;
    }
    if (f->closeErrno && e == 0 && ::fsync(f->fd) != 0) e = errno;
    if (::close(f->fd) != 0 && e == 0) e = errno;
    if (f->closeErrno) *f->closeErrno = e;
    errno = e;
    return e == 0 ? SQLITE_OK : SQLITE_IOERR_CLOSE;
}

int xRead(sqlite3_file* file, void* out, int amount, sqlite3_int64 at) {
    CopyFile* f = asCopy(file);
    if (settle(f) != 0) return SQLITE_IOERR_READ;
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
    if (f->writer && size <= kGather) {
        const bool follows = f->pending > 0 && at == f->gatheredAt + static_cast<sqlite3_int64>(f->pending);
        if (f->pending > 0 && (!follows || f->pending + size > kGather) && flush(f) != 0) return SQLITE_IOERR_WRITE;
        if (f->pending == 0) f->gatheredAt = at;
        std::memcpy(f->gathered + f->pending, data, size);
        f->pending += size;
        return f->pending == kGather && flush(f) != 0 ? SQLITE_IOERR_WRITE : SQLITE_OK;
    }
    // Written at once, after everything handed over before.
    if (settle(f) != 0) return SQLITE_IOERR_WRITE;
    const int e = writeAll(f->fd, static_cast<const char*>(data), size, at);
    f->failed = e;
    errno = e;
    return e == 0 ? SQLITE_OK : SQLITE_IOERR_WRITE;
}

int xTruncate(sqlite3_file* file, sqlite3_int64 size) {
    CopyFile* f = asCopy(file);
    if (settle(f) != 0) return SQLITE_IOERR_TRUNCATE;
    return ::ftruncate(f->fd, static_cast<off_t>(size)) == 0 ? SQLITE_OK : SQLITE_IOERR_TRUNCATE;
}

int xSync(sqlite3_file* file, int) {
    CopyFile* f = asCopy(file);
    if (settle(f) != 0) return SQLITE_IOERR_WRITE;
    return ::fsync(f->fd) == 0 ? SQLITE_OK : SQLITE_IOERR_FSYNC;
}

int xFileSize(sqlite3_file* file, sqlite3_int64* size) {
    CopyFile* f = asCopy(file);
    if (settle(f) != 0) return SQLITE_IOERR_WRITE;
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
        int e = ENOMEM;
        f->writer = new (std::nothrow) Writer(f->fd);
        if (f->writer) e = f->writer->start();
        if (e == 0) f->gathered = f->writer->take(e);
        if (e != 0) {
            delete f->writer;
            ::close(f->fd);
            errno = e;
            return e == ENOMEM ? SQLITE_NOMEM : SQLITE_CANTOPEN;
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
