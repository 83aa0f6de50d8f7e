// Tables on SQLite.
//
// Storage: the file "<dir>/<NAME>.DB" holds one SQL table named NAME whose columns are the fields in
// field order. Declared types carry the field type and size: INTEGER, BOOLEAN and DATE hold integers
// (flags 0/1, day numbers), VARCHAR(n) holds UTF-8 text, BLOB(n) holds exactly n bytes. Indexes are
// SQLite indexes under their own names; the primary index is the one unique index.
//
// The cursor is a key position: the active index's key values of the current record (plus the rowid
// where the index is not unique). Every movement is one indexed query from that position, so
// stepping costs O(log n) however large the table is and records added, changed or removed by other
// processes are met, seen or passed at the next step. A change or removal names the record by its
// rowid and every value the cursor read, so it never hits a record that took a removed one's rowid.
//
// Sharing: the database runs in WAL mode (one writer, many readers, readers never see a half
// written record) with full synchronisation on every commit. Opening a table takes a flock() on the
// companion file "<NAME>.DB.lck": shared for a normal open, exclusive for an exclusive one, so
// exclusive opens are honoured across processes. Only SQLite opens the table file itself.
//
// Every failure leaves its cause, SQLite's code and message, in lastError().
#include "db/sqlite_engine.h"

#include "db/pg_engine.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "db/backup_vfs.h"
#include "platform/files.h"
#include "text/charset.h"
#include "text/cz.h"
#include "text/strutil.h"

namespace vrx::db {
namespace {

constexpr int kBusyTimeoutMs = 5000;
// How long the read-ahead is served without asking whether another connection changed the table.
constexpr int kAheadTrustUs = 200;

std::string quoted(const std::string& name) {
    std::string q = "\"";
    for (char c : name) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

std::string declaredType(const FieldDef& f) {
    switch (f.type) {
        case FieldType::Integer:
            return "INTEGER";
        case FieldType::Boolean:
            return "BOOLEAN";
        case FieldType::Date:
            return "DATE";
        case FieldType::String:
            return "VARCHAR(" + std::to_string(f.size) + ")";
        case FieldType::Bytes:
            return "BLOB(" + std::to_string(f.size) + ")";
    }
    return "INTEGER";
}

FieldDef fieldFromDeclared(const std::string& name, const std::string& decl) {
    FieldDef f;
    f.name = name;
    std::string up = decl;
    for (auto& c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto sizeOf = [&](const std::string& d) {
        size_t p = d.find('(');
        return p == std::string::npos ? 0 : static_cast<int>(text::readLong(d.substr(p + 1)));
    };
    if (up.rfind("VARCHAR", 0) == 0) {
        f.type = FieldType::String;
        f.size = sizeOf(up);
    } else if (up.rfind("BLOB", 0) == 0) {
        f.type = FieldType::Bytes;
        f.size = sizeOf(up);
    } else if (up == "BOOLEAN") {
        f.type = FieldType::Boolean;
    } else if (up == "DATE") {
        f.type = FieldType::Date;
    } else {
        f.type = FieldType::Integer;
    }
    return f;
}

std::string defaultOf(const FieldDef& f) {
    switch (f.type) {
        case FieldType::String:
            return "''";
        case FieldType::Bytes:
            return "X''";
        default:
            return "0";
    }
}

std::string createTableSql(const std::string& name, const TableSchema& schema) {
    std::string sql = "CREATE TABLE " + quoted(name) + " (";
    for (size_t i = 0; i < schema.fields.size(); ++i) {
        const FieldDef& f = schema.fields[i];
        if (i) sql += ", ";
        sql += quoted(f.name) + " " + declaredType(f) + " NOT NULL DEFAULT " + defaultOf(f);
    }
    return sql + ")";
}

std::string createIndexSql(const std::string& table, const IndexDef& ix) {
    std::string sql = std::string("CREATE ") + (ix.primary || ix.unique ? "UNIQUE " : "") + "INDEX " + quoted(ix.name) +
                      " ON " + quoted(table) + " (";
    for (size_t i = 0; i < ix.fields.size(); ++i) {
        if (i) sql += ", ";
        sql += quoted(ix.fields[i]) + (ix.descending ? " DESC" : "");
    }
    return sql + ")";
}

std::string fsName(const std::string& path) {
    return platform::fsPath(path);
}

bool fileExists(const std::string& fsPath) {
    struct stat st;
    return ::stat(fsPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Anything at the path, also a directory or a link that leads nowhere: no missing table to create.
bool somethingAt(const std::string& fsPath) {
    struct stat st;
    return ::lstat(fsPath.c_str(), &st) == 0;
}

// Why there is no table file to open at the path (`shown` as the user reads it).
std::string noTableFile(const std::string& fsPath, const std::string& shown) {
    struct stat st;
    if (::lstat(fsPath.c_str(), &st) != 0) return "soubor "_cz + shown + " neexistuje"_cz;
    if (S_ISLNK(st.st_mode) && ::stat(fsPath.c_str(), &st) != 0)
        return "symbolický odkaz "_cz + shown + " vede na soubor, který neexistuje"_cz;
    if (S_ISDIR(st.st_mode)) return "na místě souboru "_cz + shown + " je adresář"_cz;
    return "soubor "_cz + shown + " není obyčejný soubor"_cz;
}

void removeSidecars(const std::string& fsPath) {
    ::unlink((fsPath + "-wal").c_str());
    ::unlink((fsPath + "-shm").c_str());
    ::unlink((fsPath + "-journal").c_str());
}

// A name for a file being built beside `fsPath`, unique to this process and call, so that two
// programs creating the same table at the same moment never share it.
std::string temporaryName(const std::string& fsPath) {
    static std::atomic<unsigned> counter{0};
    return fsPath + ".new" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

std::string errnoText(int e) {
    return std::strerror(e);
}

// The exclusive and shared opens across processes: a flock() on the companion file "<NAME>.DB.lck".
// The table file itself is never opened here: SQLite alone holds descriptors of it, because closing
// any descriptor of a file drops every POSIX lock the process holds on it, SQLite's own included.
class TableLock {
  public:
    // 0 when held, else the errno of the failure (EWOULDBLOCK: somebody holds a conflicting lock).
    // A missing companion that cannot be created (read-only media, a folder the user cannot write)
    // lets a read-only open through unlocked: nobody can write there either.
    int acquire(const std::string& fsTablePath, bool exclusive, bool readOnly) {
        release();
        const std::string lck = fsTablePath + ".lck";
        fd_ = ::open(lck.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0660);
        // Like the table, the lock file belongs to the station accounts' group whatever the umask
        // (a group member who cannot open it could not open the table).
        if (fd_ >= 0 && ::fchmod(fd_, 0660) != 0) {
            const int e = errno;
            release();
            return e;
        }
        if (fd_ < 0) {
            const int createError = errno == EEXIST ? 0 : errno;
            fd_ = ::open(lck.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd_ < 0) {
                const int e = errno == ENOENT && createError != 0 ? createError : errno;
                return readOnly && !exclusive && (e == EROFS || e == EACCES || e == EPERM) ? 0 : e;
            }
        }
        while (::flock(fd_, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
            if (errno == EINTR) continue;
            int e = errno;
            release();
            return e;
        }
        return 0;
    }
    void release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    TableLock() = default;
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;
    ~TableLock() { release(); }

  private:
    int fd_ = -1;
};

// The URI of a file for SQLite's URI file names.
std::string fileUri(const std::string& fsPath) {
    std::string uri = "file:";
    for (char ch : fsPath) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '%' || c == '?' || c == '#' || c < 0x20) {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            uri += buf;
        } else {
            uri += static_cast<char>(c);
        }
    }
    return uri;
}

// "SQLite <code>: <message>" of the last failure on a connection; for a failure of the file system
// (a full disk, a file too large) the system's own words follow.
std::string sqliteError(sqlite3* db, int rc) {
    std::string e =
        "SQLite " + std::to_string(rc) + ": " + text::utf8ToCp1250(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    const int primary = rc & 0xff;
    if (db && (primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN || primary == SQLITE_FULL) &&
        sqlite3_system_errno(db) != 0) {
        e += " (" + text::utf8ToCp1250(errnoText(sqlite3_system_errno(db))) + ")";
    }
    return e;
}

// fsync of the directory holding `fsPath`, so that a name just given there survives a crash.
// 0 or the errno of the failure.
int syncDirectoryChecked(const std::string& fsPath) {
    size_t slash = fsPath.rfind('/');
    std::string dir = slash == std::string::npos ? "." : fsPath.substr(0, slash);
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int e = ::fsync(fd) == 0 ? 0 : errno;
    if (::close(fd) != 0 && e == 0) e = errno;
    return e;
}

// SQLite's integrity check of a finished copy (closed, nothing beside it), read as immutable so that
// nothing is created next to it. False with `error` when the copy is damaged, naming the table it
// was copied from and the first finding as the integrity check of the service tool does, or when
// the check cannot run.
bool copyIsSound(const std::string& fsCopy, const std::string& fsSrc, std::string& error) {
    sqlite3* db = nullptr;
    const std::string uri = fileUri(fsCopy) + "?immutable=1";
    int rc = sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    std::vector<std::string> problems;
    sqlite3_stmt* st = nullptr;
    if (rc == SQLITE_OK) {
        sqlite3_extended_result_codes(db, 1);
        rc = sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr);
    }
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            const char* line = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            const std::string finding = line ? line : "";
            if (finding != "ok") problems.push_back(text::utf8ToCp1250(finding));
        }
    }
    const int primary = rc & 0xff;
    // A file too damaged to be checked is a finding too.
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) {
        problems.push_back(text::utf8ToCp1250(sqlite3_errmsg(db)));
    } else if (rc != SQLITE_DONE && rc != SQLITE_OK) {
        error = "kopii "_cz + text::utf8ToCp1250(fsCopy) + " nelze zkontrolovat: "_cz + sqliteError(db, rc);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    if (!problems.empty()) {
        error = text::utf8ToCp1250(fsSrc) + " POŠKOZENA: "_cz + problems[0];
        if (problems.size() > 1) error += text::format(" (a %zu dalších nálezů)"_cz, problems.size() - 1);
        error += "; kopie nebyla uložena"_cz;
        return false;
    }
    return error.empty();
}

// The backup copy of a table file through SQLite's online backup: the source is read in one read
// transaction, so the copy is the table as it was committed when the copy began, whatever other
// connections write meanwhile (in WAL mode they are not held up). The copy is made under a name of
// its own, the table inside renamed when the copy's name differs, made durable, and only then
// renamed to "<directory>/<name>.DB". Paths are the file system's; `error` is Windows-1250.
bool backupTableFile(const std::string& fsSrc, const std::string& srcName, const std::string& fsDirectory,
                     const std::string& name, std::string& error) {
    const std::string fsDest = fsDirectory + "/" + fsName(name) + ".DB";
    const std::string shownDest = text::utf8ToCp1250(fsDest);
    if (fsDest == fsSrc) {
        error = "kopie by přepsala samotnou tabulku"_cz;
        return false;
    }
    if (!fileExists(fsSrc)) {
        error = "soubor "_cz + text::utf8ToCp1250(fsSrc) + " neexistuje"_cz;
        return false;
    }
    struct stat dirSt;
    if (::stat(fsDirectory.c_str(), &dirSt) != 0 || !S_ISDIR(dirSt.st_mode)) {
        error = "adresář "_cz + text::utf8ToCp1250(fsDirectory) + " neexistuje"_cz;
        return false;
    }
    // A copy that a station holds open (a table being restored) is not replaced under it.
    TableLock guard;
    if (int e = guard.acquire(fsDest, true, false)) {
        error = e == EWOULDBLOCK ? "soubor "_cz + shownDest + " má otevřený jiný program"_cz
                                 : "zámek "_cz + shownDest + ".lck: " + text::utf8ToCp1250(errnoText(e));
        return false;
    }
    const std::string tmp = temporaryName(fsDest);
    // The copy holds what the table holds: nobody but the owner may read it until it takes the
    // table's own permissions.
    struct stat srcSt;
    const mode_t mode = ::stat(fsSrc.c_str(), &srcSt) == 0 ? (srcSt.st_mode & 0777) : 0660;
    int created = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (created < 0 || ::close(created) != 0) {
        error = "soubor "_cz + text::utf8ToCp1250(tmp) + ": " + text::utf8ToCp1250(errnoText(errno));
        if (created >= 0) ::unlink(tmp.c_str());
        return false;
    }
    auto exec = [](sqlite3* db, const std::string& sql) {
        return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    };

    sqlite3* src = nullptr;
    sqlite3* dst = nullptr;
    // Both sides go through file system layers of their own (see backup_vfs.h): the table is read
    // in large blocks and the copy written in large blocks, instead of a system call per page; the
    // copy is synced once, when it is closed.
    const char* readVfs = backupReadVfsName();
    const char* writeVfs = backupWriteVfsName();
    int rc = SQLITE_OK;
    bool ok = readVfs && writeVfs;
    if (!ok) error = "SQLite nepřijal vrstvy souborů pro kopii"_cz;
    if (ok) {
        rc = sqlite3_open_v2(fsSrc.c_str(), &src, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, readVfs);
        ok = rc == SQLITE_OK;
        if (!ok) error = sqliteError(src, rc);
    }
    if (ok) {
        sqlite3_extended_result_codes(src, 1);
        sqlite3_busy_timeout(src, kBusyTimeoutMs);
        // Each page passes once: a few pages of cache on either side are enough, and a copy that
        // touches little fresh memory costs fewer page faults than the page cache's default 2 MB.
        ok = exec(src, "PRAGMA cache_size=32");
        if (!ok) error = sqliteError(src, sqlite3_extended_errcode(src));
    }
    if (ok) {
        rc = sqlite3_open_v2(tmp.c_str(), &dst, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, writeVfs);
        ok = rc == SQLITE_OK;
        if (!ok) error = sqliteError(dst, rc);
    }
    int closeErrno = 0;
    if (ok) {
        sqlite3_extended_result_codes(dst, 1);
        // The copy is this connection's alone (exclusive locking, which that layer needs) and is
        // thrown away when anything fails, so it needs no journal of its own and no sync per write.
        ok = exec(dst, "PRAGMA locking_mode=EXCLUSIVE") && exec(dst, "PRAGMA journal_mode=OFF") &&
             exec(dst, "PRAGMA synchronous=OFF") && exec(dst, "PRAGMA cache_size=32");
        if (!ok) error = sqliteError(dst, sqlite3_extended_errcode(dst));
    }
    if (ok) {
        sqlite3_backup* b = sqlite3_backup_init(dst, "main", src, "main");
        if (!b) {
            ok = false;
            error = sqliteError(dst, sqlite3_extended_errcode(dst));
        } else {
            // All pages in one step: one read transaction on the source, so one snapshot. A source
            // that is busy for a moment (a checkpoint, a station opening it) is waited for.
            for (int attempt = 0;; ++attempt) {
                rc = sqlite3_backup_step(b, -1);
                if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && attempt < kBusyTimeoutMs / 50) {
                    sqlite3_sleep(50);
                    continue;
                }
                break;
            }
            int finish = sqlite3_backup_finish(b);
            ok = rc == SQLITE_DONE && finish == SQLITE_OK;
            if (!ok) error = sqliteError(dst, rc == SQLITE_DONE ? finish : rc);
        }
    }
    if (ok && name != srcName) {
        ok = exec(dst, "ALTER TABLE " + quoted(srcName) + " RENAME TO " + quoted(name));
        if (!ok) error = sqliteError(dst, sqlite3_extended_errcode(dst));
    }
    if (ok) {
        // Everything into the copy's own file (nothing left in a WAL beside it).
        rc = sqlite3_wal_checkpoint_v2(dst, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        ok = rc == SQLITE_OK;
        if (!ok) error = sqliteError(dst, rc);
    }
    if (ok && !syncCopyOnClose(dst, &closeErrno)) {
        ok = false;
        error = "soubor "_cz + text::utf8ToCp1250(tmp) + " nelze uložit na disk"_cz;
    }
    if (dst) {
        // Closing writes out the rest of the copy and syncs it (see syncCopyOnClose).
        rc = sqlite3_close(dst);
        if (ok && rc != SQLITE_OK) {
            ok = false;
            error = sqliteError(nullptr, rc);
        }
        if (ok && closeErrno != 0) {
            ok = false;
            error = "soubor "_cz + text::utf8ToCp1250(tmp) + ": " + text::utf8ToCp1250(errnoText(closeErrno));
        }
    }
    if (src) sqlite3_close(src);
    // A copy of a damaged table is no backup: it never takes the name of a sound one.
    if (ok && !copyIsSound(tmp, fsSrc, error)) {
        ::unlink(tmp.c_str());
        removeSidecars(tmp);
        return false;
    }
    if (ok) {
        ok = ::chmod(tmp.c_str(), mode) == 0;
        if (ok) {
            removeSidecars(fsDest);
            ok = ::rename(tmp.c_str(), fsDest.c_str()) == 0;
        }
        if (!ok) {
            error = "soubor "_cz + shownDest + ": " + text::utf8ToCp1250(errnoText(errno));
        } else if (int e = syncDirectoryChecked(fsDest)) {
            // The copy is whole under its name, but the name may not survive a crash: not a success.
            error = "adresář "_cz + text::utf8ToCp1250(fsDirectory) + ": " + text::utf8ToCp1250(errnoText(e));
            return false;
        }
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        removeSidecars(tmp);
    }
    return ok;
}

class SqliteTable;

// The forward walk of a table: one statement on the table's own connection, stepped from a key
// on. The table finalizes the statement when it closes.
class SqliteRowScan : public RowScan {
  public:
    SqliteRowScan(SqliteTable* table, sqlite3* db, sqlite3_stmt* st) : table_(table), db_(db), st_(st) {}
    ~SqliteRowScan() override;
    SqliteRowScan(const SqliteRowScan&) = delete;
    SqliteRowScan& operator=(const SqliteRowScan&) = delete;

    bool start(long long from) override {
        err_ = {};
        if (!st_) return closed();
        sqlite3_reset(st_);
        const int rc = sqlite3_bind_int64(st_, 1, from);
        if (rc != SQLITE_OK) return failDb(rc);
        return true;
    }
    int step() override {
        if (!st_) {
            closed();
            return -1;
        }
        const int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW) return 1;
        // A finished statement must not be stepped again (it would start over).
        sqlite3_reset(st_);
        if (rc == SQLITE_DONE) return 0;
        failDb(rc);
        return -1;
    }
    void stop() override {
        if (st_) sqlite3_reset(st_);
    }
    long long integer(int column) const override { return sqlite3_column_int64(st_, column); }
    std::string_view text(int column) const override {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st_, column));
        return t ? std::string_view(t, static_cast<size_t>(sqlite3_column_bytes(st_, column))) : std::string_view();
    }
    const DbError& error() const override { return err_; }

    // The table closes: the statement goes with its connection.
    void detach() {
        sqlite3_finalize(st_);
        st_ = nullptr;
        db_ = nullptr;
        table_ = nullptr;
    }

  private:
    bool closed() {
        err_ = {SQLITE_MISUSE, "tabulka není otevřena"_cz};
        return false;
    }
    bool failDb(int rc) {
        const int code = sqlite3_extended_errcode(db_);
        err_ = {code != SQLITE_OK ? code : rc, text::utf8ToCp1250(sqlite3_errmsg(db_))};
        return false;
    }

    SqliteTable* table_;
    sqlite3* db_;
    sqlite3_stmt* st_;
    DbError err_;
};

class SqliteTable : public EngineTable {
  public:
    SqliteTable(std::string directory, std::string name)
        : dir_(std::move(directory)),
          name_(std::move(name)),
          path_(dir_ + "/" + name_ + ".DB"),
          fsPath_(fsName(path_)) {}
    ~SqliteTable() override { close(); }

    const std::string& filePath() const override { return path_; }
    const TableSchema& schema() const override { return schema_; }
    const DbError& lastError() const override { return err_; }
    bool isOpen() const override { return db_ != nullptr; }
    bool bof() const override { return bof_; }
    bool eof() const override { return eof_; }
    bool hasCurrent() const override { return has_; }
    const Record& current() const override { return has_ ? cur_ : empty_; }

    // Whether the table file is there; whether it can be read is for `open` to say.
    bool exists() override {
        clearError();
        return isOpen() || somethingAt(fsPath_);
    }

    bool open(bool exclusive, bool readOnly) override {
        clearError();
        if (isOpen()) return fail(SQLITE_MISUSE, "tabulka "_cz + name_ + " je již otevřena");
        if (!fileExists(fsPath_)) return fail(SQLITE_CANTOPEN, noTableFile(fsPath_, path_));
        if (int e = lock_.acquire(fsPath_, exclusive, readOnly)) return failLock(e, exclusive);
        readOnly_ = readOnly;
        if (!connect(readOnly)) {
            closeKeepingError();
            return false;
        }
        struct stat st;
        if (::stat(fsPath_.c_str(), &st) == 0) {
            dev_ = st.st_dev;
            ino_ = st.st_ino;
        }
        empty_.assign(schema_.fields.size(), Value{});
        if (!selectIndex("") || !first()) {
            closeKeepingError();
            return false;
        }
        return true;
    }

    void close() override {
        for (SqliteRowScan* scan : scans_) scan->detach();
        scans_.clear();
        freeDirectory();
        for (auto& [sql, st] : stmts_) sqlite3_finalize(st);
        stmts_.clear();
        const bool wasReadOnly = db_ && readOnly_;
        if (db_) {
            if (inTransaction_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            // A statement still prepared keeps the connection (and with it the table) open.
            if (sqlite3_close(db_) == SQLITE_BUSY) {
                while (sqlite3_stmt* st = sqlite3_next_stmt(db_, nullptr)) sqlite3_finalize(st);
                sqlite3_close(db_);
            }
        }
        db_ = nullptr;
        inTransaction_ = false;
        if (wasReadOnly) foldLogIfLast();
        // Only after SQLite has let go of the table file.
        lock_.release();
        dropAhead();
        has_ = false;
        bof_ = eof_ = true;
        countVersion_ = -1;
    }

    bool create(const TableSchema& schema, bool onlyIfMissing) override {
        clearError();
        close();
        TableLock guard;
        if (onlyIfMissing) {
            // Two programs starting at once on a fresh directory: one creates, the other waits for it.
            for (int waited = 0;; waited += 10) {
                int e = guard.acquire(fsPath_, true, false);
                if (e == 0) {
                    if (fileExists(fsPath_)) return true;
                    break;
                }
                if (e != EWOULDBLOCK) return failLock(e, true);
                // Created and in use by the other program, or still being created?
                if (fileExists(fsPath_) && guard.acquire(fsPath_, false, false) == 0) return true;
                if (waited >= kBusyTimeoutMs) return failLock(e, true);
                ::usleep(10000);
            }
        } else if (int e = guard.acquire(fsPath_, true, false)) {
            return failLock(e, true);
        }
        return build(
            fsPath_,
            [&](sqlite3* db) {
                bool ok = run(db, createTableSql(name_, schema));
                for (const auto& ix : schema.indexes) ok = ok && run(db, createIndexSql(name_, ix));
                // The tables hold the station's records: only the owner and its group may read them.
                return ok;
            },
            0660);
    }

    bool drop() override {
        clearError();
        close();
        TableLock guard;
        if (int e = guard.acquire(fsPath_, true, false)) return failLock(e, true);
        if (::unlink(fsPath_.c_str()) != 0) return failErrno("smazání "_cz + path_);
        removeSidecars(fsPath_);
        return true;
    }

    // A missing index is created; an index of the same name and layout is rebuilt; one of another
    // layout is replaced.
    bool addIndex(const IndexDef& index) override {
        clearError();
        if (!writable()) return false;
        const IndexDef* have = nullptr;
        for (const auto& ix : schema_.indexes) {
            if (text::equalsNoCase(ix.name, index.name)) have = &ix;
        }
        bool same = have && have->fields == index.fields && have->unique == (index.unique || index.primary) &&
                    have->descending == index.descending;
        resetStatements();
        bool ok;
        if (same) {
            ok = run(db_, "REINDEX " + quoted(index.name));
        } else {
            ok = run(db_, "BEGIN IMMEDIATE");
            if (ok && have) ok = run(db_, "DROP INDEX " + quoted(have->name));
            ok = ok && run(db_, createIndexSql(name_, index));
            ok = ok && run(db_, "COMMIT");
            if (!ok) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        const std::string active = activeName_;
        if (!readSchema(db_, name_, schema_)) return false;
        if (!selectIndex(active)) return false;
        return ok;
    }

    bool emptyAll() override {
        clearError();
        if (!writable() || !checkFile()) return false;
        if (!run(db_, "DELETE FROM " + quoted(name_))) return false;
        dropAhead();
        has_ = false;
        bof_ = eof_ = true;
        return true;
    }

    bool copyTo(const std::string& directory, const std::string& name) override {
        clearError();
        if (isServerLocation(directory)) return copyToServerLocation(directory, name);
        // Read the source through SQLite so that records still in the WAL are part of the copy.
        TableSchema schema;
        bool wasOpen = isOpen();
        sqlite3* src = db_;
        if (!wasOpen && !openDb(fsPath_, SQLITE_OPEN_READONLY, src)) return false;
        bool ok = readSchema(src, name_, schema);
        if (!wasOpen) sqlite3_close(src);
        if (!ok) return false;

        const std::string dest = directory + "/" + name + ".DB";
        const std::string fsDest = fsName(dest);
        if (fsDest == fsPath_) return fail(SQLITE_MISUSE, "tabulku nelze kopírovat do sebe"_cz);
        TableLock guard;
        if (int e = guard.acquire(fsDest, true, false)) return failLock(e, true);
        struct stat st;
        const mode_t mode = ::stat(fsPath_.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0660;
        return build(
            fsDest,
            [&](sqlite3* db) {
                bool built = run(db, createTableSql(name, schema));
                built = built && run(db, "ATTACH DATABASE " + sqlLiteral(fsPath_) + " AS src");
                built = built && run(db, "INSERT INTO " + quoted(name) + " SELECT * FROM src." + quoted(name_) +
                                             " ORDER BY rowid");
                sqlite3_exec(db, "DETACH DATABASE src", nullptr, nullptr, nullptr);
                for (const auto& ix : schema.indexes) built = built && run(db, createIndexSql(name, ix));
                return built;
            },
            mode);
    }

    bool checkIntegrity(std::vector<std::string>& problems) override {
        clearError();
        problems.clear();
        sqlite3* db = db_;
        const bool wasOpen = isOpen();
        if (!wasOpen) {
            if (!fileExists(fsPath_)) return fail(SQLITE_CANTOPEN, noTableFile(fsPath_, path_));
            if (!openDb(fsPath_, SQLITE_OPEN_READONLY, db)) return false;
        }
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr);
        if (rc == SQLITE_OK) {
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                const char* line = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
                std::string s = line ? line : "";
                if (s != "ok") problems.push_back(text::utf8ToCp1250(s));
            }
        }
        bool ok = rc == SQLITE_DONE || rc == SQLITE_OK;
        // A file too damaged to be checked is a finding, not a failure of the check.
        if (!ok && ((rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB)) {
            problems.push_back(text::utf8ToCp1250(sqlite3_errmsg(db)));
            ok = true;
        } else if (!ok) {
            failDb(db, rc);
        }
        sqlite3_finalize(st);
        if (!wasOpen) sqlite3_close(db);
        return ok;
    }

    bool backupTo(const std::string& directory, const std::string& name, std::string& error) override {
        if (isServerLocation(directory)) {
            clearError();
            if (copyToServerLocation(directory, name)) return true;
            error = err_.text();
            return false;
        }
        return backupTableFile(fsPath_, name_, fsName(directory), name, error);
    }

    bool selectIndex(const std::string& name) override {
        clearError();
        if (!isOpen()) return notOpen();
        const IndexDef* chosen = nullptr;
        for (const auto& ix : schema_.indexes) {
            if (name.empty() ? ix.primary : ix.name == name) {
                chosen = &ix;
                break;
            }
        }
        if (!name.empty() && !chosen) return fail(SQLITE_ERROR, "tabulka "_cz + name_ + " nemá index "_cz + name);
        activeName_ = chosen ? chosen->name : std::string();
        keyFields_.clear();
        keyDesc_.clear();
        unique_ = chosen && chosen->unique;
        if (chosen) {
            for (const auto& f : chosen->fields) {
                int i = schema_.fieldIndex(f);
                if (i < 0) return fail(SQLITE_ERROR, "index "_cz + chosen->name + " má neznámé pole "_cz + f);
                keyFields_.push_back(i);
                keyDesc_.push_back(chosen->descending);
            }
        }
        contiguousCandidate_ = chosen && chosen->primary && keyFields_.size() == 1 &&
                               schema_.fields[static_cast<size_t>(keyFields_[0])].type == FieldType::Integer &&
                               !chosen->descending;
        countVersion_ = -1;
        dropAhead();
        aheadBatch_ = 0;
        buildSql();
        // The record stays current; its position is now in the order of the new index.
        return true;
    }

    bool first() override {
        clearError();
        if (!isOpen()) return notOpen();
        int found = fetchOne(sqlFirst_, false, 0);
        if (found < 0) return false;
        bof_ = true;
        eof_ = found == 0;
        if (!found) has_ = false;
        return true;
    }

    bool last() override {
        clearError();
        if (!isOpen()) return notOpen();
        int found = fetchOne(sqlLast_, false, 0);
        if (found < 0) return false;
        eof_ = true;
        bof_ = found == 0;
        if (!found) has_ = false;
        return true;
    }

    // Stepping forward reads ahead: the records after the current one come in growing batches (up
    // to 1024) and are served from memory while neither this connection nor any other has changed
    // the table since the batch was read. This connection's changes are checked at every step; the
    // others' (the table's data version, a query that takes the file locks) when more than
    // kAheadTrustUs has passed since the last look, so a walk that reads on at once costs no query
    // per record, and a step after any pause sees other stations' changes.
    bool next() override {
        clearError();
        if (!isOpen() || !has_) {
            eof_ = true;
            return isOpen() ? false : notOpen();
        }
        if (aheadPos_ < ahead_.size() && sqlite3_total_changes64(db_) == aheadChanges_) {
            const auto now = std::chrono::steady_clock::now();
            long long version = aheadVersion_, changes = aheadChanges_;
            if (now - aheadSeen_ > std::chrono::microseconds(kAheadTrustUs)) {
                if (!tableVersion(version, changes)) {
                    eof_ = true;
                    return false;
                }
                aheadSeen_ = now;
            }
            if (version == aheadVersion_ && changes == aheadChanges_) {
                Ahead& a = ahead_[aheadPos_++];
                rowid_ = a.rowid;
                std::swap(cur_, a.record);
                bof_ = eof_ = false;
                return true;
            }
        }
        const size_t batch = aheadBatch_ == 0 ? 1 : std::min<size_t>(aheadBatch_ * 4, 1024);
        int found = batch == 1 ? fetchOne(sqlAfter_, true, 0) : fetchAhead(batch);
        if (found <= 0) {
            eof_ = true;
            return false;
        }
        aheadBatch_ = batch;
        bof_ = eof_ = false;
        return true;
    }

    bool prior() override {
        clearError();
        if (!isOpen() || !has_) {
            bof_ = true;
            return isOpen() ? false : notOpen();
        }
        int found = fetchOne(sqlBefore_, true, 0);
        if (found > 0) {
            bof_ = eof_ = false;
            return true;
        }
        bof_ = true;
        return false;
    }

    bool moveBy(long n) override {
        clearError();
        if (!isOpen()) return notOpen();
        if (n == 0) return true;
        if (!has_) return false;
        int found = n > 0 ? fetchOne(sqlAfterOffset_, true, n - 1) : fetchOne(sqlBeforeOffset_, true, -n - 1);
        if (found > 0) {
            bof_ = eof_ = false;
            return true;
        }
        // Not that far: the cursor stops at the end it ran into (the cause stays if that fails too).
        if (found == 0 && (n > 0 ? last() : first())) err_ = {};
        return false;
    }

    long recordCount() override {
        clearError();
        if (!isOpen()) {
            notOpen();
            return -1;
        }
        if (!refreshCounts()) return -1;
        return count_;
    }

    // Fast positioning: a contiguous integer primary key is addressed directly; otherwise the nearer
    // end of the table is the starting point.
    bool seek(long n) override {
        long count = recordCount();
        if (count < 0 || n < 1 || n > count) return false;
        if (contiguous_) {
            Value key;
            key.num = minKey_ + n - 1;
            std::vector<std::pair<std::string, Value>> k{
                {schema_.fields[static_cast<size_t>(keyFields_[0])].name, key}};
            if (gotoKey(k)) {
                bof_ = n == 1;
                eof_ = false;
                return true;
            }
            if (err_) return false;
        }
        int found = 0;
        if (std::min(n - 1, count - n) > kDirectoryStep) {
            found = seekByDirectory(n);
            if (found < 0) return false;
        }
        // Near an end (or the table changed under the directory): counted from the nearer end.
        if (found == 0)
            found = n - 1 <= count - n ? fetchOne(sqlFirstOffset_, false, n - 1)
                                       : fetchOne(sqlLastOffset_, false, count - n);
        if (found <= 0) return false;
        bof_ = n == 1;
        eof_ = false;
        return true;
    }

    long sequenceNumber() override {
        clearError();
        if (!isOpen() || !has_) return -1;
        if (!refreshCounts()) return -1;
        if (contiguous_) return static_cast<long>(cur_[static_cast<size_t>(keyFields_[0])].num - minKey_ + 1);
        sqlite3_stmt* st = prepare(sqlCountBefore_);
        if (!st) return -1;
        bindKey(st, 1);
        long n = -1;
        if (step(st) > 0) n = static_cast<long>(sqlite3_column_int64(st, 0)) + 1;
        sqlite3_reset(st);
        return n;
    }

    bool refresh() override {
        clearError();
        if (!isOpen()) return notOpen();
        if (!checkFile()) return false;
        countVersion_ = -1;
        if (!has_) return first();
        int found = loadRowid(rowid_);
        if (found < 0) return false;
        if (!found) return positionAfterRemoved();
        return true;
    }

    bool gotoKey(const std::vector<std::pair<std::string, Value>>& key) override {
        clearError();
        if (!isOpen()) return notOpen();
        if (key.empty()) return fail(SQLITE_MISUSE, "prázdný klíč"_cz);
        std::string sql = "SELECT " + selectList_ + " FROM " + quoted(name_) + " WHERE ";
        std::vector<int> fields;
        for (size_t i = 0; i < key.size(); ++i) {
            int f = schema_.fieldIndex(key[i].first);
            if (f < 0) return fail(SQLITE_ERROR, "tabulka "_cz + name_ + " nemá pole "_cz + key[i].first);
            fields.push_back(f);
            if (i) sql += " AND ";
            sql += quoted(key[i].first) + " = ?";
        }
        sql += " ORDER BY " + orderAsc_ + " LIMIT 1";
        sqlite3_stmt* st = prepare(sql);
        if (!st) return false;
        for (size_t i = 0; i < key.size(); ++i) bindValue(st, static_cast<int>(i) + 1, fields[i], key[i].second);
        int found = step(st);
        if (found > 0) readRow(st);
        sqlite3_reset(st);
        if (found > 0) bof_ = eof_ = false;
        return found > 0;
    }

    std::unique_ptr<RowScan> scan(const std::vector<std::string>& fields) override {
        clearError();
        if (!isOpen()) {
            notOpen();
            return nullptr;
        }
        const IndexDef* primary = nullptr;
        for (const auto& ix : schema_.indexes) {
            if (ix.primary) primary = &ix;
        }
        const int key = primary && primary->fields.size() == 1 ? schema_.fieldIndex(primary->fields[0]) : -1;
        if (key < 0 || schema_.fields[static_cast<size_t>(key)].type != FieldType::Integer || primary->descending) {
            fail(SQLITE_MISUSE, "tabulka "_cz + name_ + " nemá celočíselný primární klíč"_cz);
            return nullptr;
        }
        std::string sql = "SELECT ";
        for (size_t i = 0; i < fields.size(); ++i) {
            if (schema_.fieldIndex(fields[i]) < 0) {
                fail(SQLITE_ERROR, "tabulka "_cz + name_ + " nemá pole "_cz + fields[i]);
                return nullptr;
            }
            sql += (i ? ", " : "") + quoted(fields[i]);
        }
        const std::string keyName = quoted(schema_.fields[static_cast<size_t>(key)].name);
        sql += " FROM " + quoted(name_) + " WHERE " + keyName + " >= ?1 ORDER BY " + keyName;
        sqlite3_stmt* st = nullptr;
        const int rc = sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
        if (rc != SQLITE_OK) {
            failDb(rc);
            sqlite3_finalize(st);
            return nullptr;
        }
        auto walk = std::make_unique<SqliteRowScan>(this, db_, st);
        scans_.push_back(walk.get());
        return walk;
    }

    // A walk that goes away before the table closes.
    void forget(SqliteRowScan* scan) { std::erase(scans_, scan); }

    bool append(const Record& record) override {
        clearError();
        if (!writable() || (!inTransaction_ && !checkFile())) return false;
        if (record.size() != schema_.fields.size()) return fail(SQLITE_MISUSE, "záznam nemá pole tabulky"_cz);
        sqlite3_stmt* st = prepare(sqlInsert_);
        if (!st) return false;
        for (size_t i = 0; i < record.size(); ++i)
            bindValue(st, static_cast<int>(i) + 1, static_cast<int>(i), record[i]);
        int rc = step(st);
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        if (rc < 0) return false;
        return loadRowid(sqlite3_last_insert_rowid(db_)) > 0 || failGone();
    }

    // The statement names the record by its rowid and by every value the cursor read, so a record
    // another station removed (whose rowid a new record may have taken) or changed meanwhile is
    // never overwritten.
    bool update(const Record& record) override {
        clearError();
        if (!writable() || (!inTransaction_ && !checkFile())) return false;
        if (!has_) return fail(SQLITE_MISUSE, "žádný aktuální záznam"_cz);
        if (record.size() != schema_.fields.size()) return fail(SQLITE_MISUSE, "záznam nemá pole tabulky"_cz);
        sqlite3_stmt* st = prepare(sqlUpdate_);
        if (!st) return false;
        const int n = static_cast<int>(record.size());
        for (int i = 0; i < n; ++i) bindValue(st, i + 1, i, record[static_cast<size_t>(i)]);
        bindCurrent(st, n + 1);
        int rc = step(st);
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        if (rc < 0) return false;
        if (sqlite3_changes(db_) != 1) return failGone();
        return loadRowid(rowid_) > 0 || failGone();
    }

    bool deleteCurrent() override {
        clearError();
        if (!writable() || (!inTransaction_ && !checkFile())) return false;
        if (!has_) return fail(SQLITE_MISUSE, "žádný aktuální záznam"_cz);
        sqlite3_stmt* st = prepare(sqlDelete_);
        if (!st) return false;
        bindCurrent(st, 1);
        int rc = step(st);
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        if (rc < 0) return false;
        if (sqlite3_changes(db_) != 1) return failGone();
        return positionAfterRemoved();
    }

    bool flush() override {
        clearError();
        if (!isOpen()) return notOpen();
        if (readOnly_) return true;
        // Every commit is already on disk; fold the log into the table file as far as readers allow.
        int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        return rc == SQLITE_OK || rc == SQLITE_BUSY || failDb(rc);
    }

    bool beginTransaction() override {
        clearError();
        if (!writable() || !checkFile()) return false;
        if (inTransaction_) return fail(SQLITE_MISUSE, "transakce již běží"_cz);
        inTransaction_ = run(db_, "BEGIN IMMEDIATE");
        return inTransaction_;
    }

    bool setWriteWait(int ms) override { return isOpen() && sqlite3_busy_timeout(db_, ms) == SQLITE_OK; }

    bool commit() override {
        clearError();
        if (!inTransaction_) return fail(SQLITE_MISUSE, "žádná transakce"_cz);
        if (!run(db_, "COMMIT")) return false;
        inTransaction_ = false;
        return true;
    }

    void rollback() override {
        if (!inTransaction_) return;
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        inTransaction_ = false;
        countVersion_ = -1;
        if (has_ && !refresh()) {
            // The cause stays in lastError(); the cursor has no record it could vouch for.
            has_ = false;
            bof_ = eof_ = true;
        }
    }

  private:
    // A copy onto the server, read through a connection of its own.
    bool copyToServerLocation(const std::string& location, const std::string& name) {
        SqliteTable reader(dir_, name_);
        if (!reader.open(false, true)) {
            err_ = reader.lastError();
            return false;
        }
        long long copied = 0;
        return copyToServer(reader, location, name, err_, copied);
    }

    // Failures: each sets the cause and returns false.
    bool fail(int code, std::string message) {
        err_ = {code, std::move(message)};
        return false;
    }
    // At the start of every operation; cheap when there is nothing to clear (stepping is hot).
    void clearError() {
        if (err_.code != 0) err_ = {};
    }
    bool failDb(sqlite3* db, int rc) {
        const char* msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        int code = db ? sqlite3_extended_errcode(db) : rc;
        err_ = {code != SQLITE_OK ? code : rc, text::utf8ToCp1250(msg ? msg : "")};
        return false;
    }
    bool failDb(int rc) { return failDb(db_, rc); }
    bool failErrno(const std::string& what) {
        int e = errno;
        return fail(SQLITE_IOERR, what + ": " + text::utf8ToCp1250(errnoText(e)));
    }
    bool failLock(int e, bool exclusive) {
        if (e == EWOULDBLOCK) {
            return fail(SQLITE_BUSY, exclusive ? "tabulku "_cz + name_ + " má otevřenou jiný program"_cz
                                               : "tabulku "_cz + name_ + " má výhradně otevřenou jiný program"_cz);
        }
        errno = e;
        return failErrno("zámek "_cz + path_ + ".lck");
    }
    bool failGone() {
        return fail(SQLITE_NOTFOUND, "záznam tabulky "_cz + name_ + " mezitím změnila nebo smazala jiná stanice"_cz);
    }
    bool notOpen() { return fail(SQLITE_MISUSE, "tabulka "_cz + name_ + " není otevřena"_cz); }
    bool writable() {
        if (!isOpen()) return notOpen();
        if (readOnly_) return fail(SQLITE_READONLY, "tabulka "_cz + name_ + " je otevřena jen pro čtení"_cz);
        return true;
    }
    // The file opened is still the table's file: not deleted, not replaced by another. Checked at
    // every write outside a transaction and once at the start of each transaction.
    bool checkFile() {
        struct stat st;
        if (::stat(fsPath_.c_str(), &st) != 0 || st.st_dev != dev_ || st.st_ino != ino_) {
            return fail(SQLITE_CANTOPEN,
                        "soubor "_cz + path_ + " byl smazán nebo nahrazen, záznamy do něj nelze uložit"_cz);
        }
        return true;
    }
    void closeKeepingError() {
        DbError keep = err_;
        close();
        err_ = std::move(keep);
    }

    bool run(sqlite3* db, const std::string& sql) {
        int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        return rc == SQLITE_OK || failDb(db, rc);
    }

    // 1 for a row, 0 when there is none, −1 on failure.
    int step(sqlite3_stmt* st) {
        int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) return 1;
        if (rc == SQLITE_DONE) return 0;
        failDb(rc);
        return -1;
    }

    // The last connection to close a table in WAL mode folds the write-ahead log into the table
    // file and removes it, so that the file alone holds every record once no program has it open.
    // A read-only connection cannot, even when it is the last (the logs and online printing read
    // the full operating log and close after the intake): so after it a writable connection reads
    // once and closes, and SQLite folds the log if no connection of any program has the table
    // open; otherwise the one that closes last does. Where the file cannot be written (read-only
    // media, a user who may only read) the log stays, and SQLite reads it with the file as before.
    void foldLogIfLast() {
        struct stat st;
        if (::stat((fsPath_ + "-wal").c_str(), &st) != 0 || ::access(fsPath_.c_str(), W_OK) != 0) return;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(fsPath_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK)
            sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }

    // A connection with the settings every table uses.
    // `uriQuery` ("immutable=1") opens the file by its URI with that query.
    bool openDb(const std::string& fsPath, int flags, sqlite3*& db, const char* uriQuery = nullptr) {
        db = nullptr;
        const std::string name = uriQuery ? fileUri(fsPath) + "?" + uriQuery : fsPath;
        int rc =
            sqlite3_open_v2(name.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX | (uriQuery ? SQLITE_OPEN_URI : 0), nullptr);
        if (rc != SQLITE_OK) {
            failDb(db, rc);
            sqlite3_close(db);
            db = nullptr;
            return false;
        }
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        sqlite3_extended_result_codes(db, 1);
        return true;
    }
    bool setWal(sqlite3* db) { return run(db, "PRAGMA journal_mode=WAL") && run(db, "PRAGMA synchronous=FULL"); }

    // Opens db_ and reads the layout. A read-only open changes nothing in the file (no journal
    // mode switch) and works where nothing can be written: when SQLite cannot set up its shared
    // memory beside a table on read-only media, the file is read as immutable.
    bool connect(bool readOnly) {
        if (!readOnly)
            return openDb(fsPath_, SQLITE_OPEN_READWRITE, db_) && setWal(db_) && readSchema(db_, name_, schema_);
        if (!openDb(fsPath_, SQLITE_OPEN_READONLY, db_)) return false;
        if (readSchema(db_, name_, schema_)) return true;
        const int primary = err_.code & 0xff;
        if (primary != SQLITE_CANTOPEN && primary != SQLITE_READONLY) return false;
        sqlite3_close(db_);
        db_ = nullptr;
        return openDb(fsPath_, SQLITE_OPEN_READONLY, db_, "immutable=1") && readSchema(db_, name_, schema_);
    }

    bool readSchema(sqlite3* db, const std::string& table, TableSchema& schema) {
        schema = TableSchema{};
        sqlite3_stmt* st = nullptr;
        std::string sql = "PRAGMA table_info(" + quoted(table) + ")";
        int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
        if (rc != SQLITE_OK) return failDb(db, rc);
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            const char* name = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
            const char* decl = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
            schema.fields.push_back(fieldFromDeclared(name ? name : "", decl ? decl : ""));
        }
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE) return failDb(db, rc);
        if (schema.fields.empty()) return fail(SQLITE_ERROR, "soubor "_cz + path_ + " neobsahuje tabulku "_cz + table);

        sql = "PRAGMA index_list(" + quoted(table) + ")";
        if ((rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr)) != SQLITE_OK) return failDb(db, rc);
        std::vector<std::pair<std::string, bool>> names;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            const char* name = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
            names.emplace_back(name ? name : "", sqlite3_column_int(st, 2) != 0);
        }
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE) return failDb(db, rc);
        for (auto& [name, unique] : names) {
            IndexDef ix;
            ix.name = name;
            ix.unique = unique;
            ix.primary = unique;
            sql = "PRAGMA index_xinfo(" + quoted(name) + ")";
            if ((rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr)) != SQLITE_OK) return failDb(db, rc);
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                if (sqlite3_column_int(st, 5) == 0) continue;  // not a key column
                const char* col = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
                ix.fields.push_back(col ? col : "");
                if (sqlite3_column_int(st, 3)) ix.descending = true;
            }
            sqlite3_finalize(st);
            if (rc != SQLITE_DONE) return failDb(db, rc);
            schema.indexes.push_back(std::move(ix));
        }
        return true;
    }

    // Builds a table file under a temporary name with `fill` and puts it in place of `fsDest`
    // (whose lock the caller holds).
    template <class Fill>
    bool build(const std::string& fsDest, Fill fill, mode_t mode) {
        const std::string tmp = temporaryName(fsDest);
        sqlite3* db = nullptr;
        bool ok = openDb(tmp, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, db) && setWal(db) && fill(db);
        if (db && sqlite3_close(db) != SQLITE_OK && ok)
            ok = fail(SQLITE_IOERR, "soubor "_cz + tmp + " nelze zavřít"_cz);
        if (ok) {
            ::chmod(tmp.c_str(), mode);
            removeSidecars(fsDest);
            if (::rename(tmp.c_str(), fsDest.c_str()) != 0) {
                ok = failErrno("přejmenování na "_cz + text::utf8ToCp1250(fsDest));
            } else if (int e = syncDirectoryChecked(fsDest)) {
                // The table is in place, but its name may not survive a crash: not a success.
                errno = e;
                ok = failErrno("zápis adresáře tabulky "_cz + text::utf8ToCp1250(fsDest));
            }
        }
        if (!ok) {
            ::unlink(tmp.c_str());
            removeSidecars(tmp);
        }
        return ok;
    }

    static std::string sqlLiteral(const std::string& s) {
        std::string q = "'";
        for (char c : s) {
            if (c == '\'') q += '\'';
            q += c;
        }
        return q + "'";
    }

    void resetStatements() {
        for (auto& [sql, st] : stmts_) sqlite3_finalize(st);
        stmts_.clear();
    }

    sqlite3_stmt* prepare(const std::string& sql) {
        auto it = stmts_.find(sql);
        if (it != stmts_.end()) return it->second;
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
        if (rc != SQLITE_OK) {
            failDb(rc);
            sqlite3_finalize(st);
            return nullptr;
        }
        stmts_.emplace(sql, st);
        return st;
    }

    // Order columns: the active index's fields, then the rowid unless the index is unique.
    void buildSql() {
        selectList_ = "rowid";
        for (const auto& f : schema_.fields) selectList_ += ", " + quoted(f.name);
        orderCols_.clear();
        orderDesc_.clear();
        for (size_t i = 0; i < keyFields_.size(); ++i) {
            orderCols_.push_back(quoted(schema_.fields[static_cast<size_t>(keyFields_[i])].name));
            orderDesc_.push_back(keyDesc_[i]);
        }
        if (!unique_) {
            orderCols_.push_back("rowid");
            orderDesc_.push_back(false);
        }
        orderAsc_.clear();
        std::string orderDesc;
        for (size_t i = 0; i < orderCols_.size(); ++i) {
            if (i) {
                orderAsc_ += ", ";
                orderDesc += ", ";
            }
            orderAsc_ += orderCols_[i] + (orderDesc_[i] ? " DESC" : " ASC");
            orderDesc += orderCols_[i] + (orderDesc_[i] ? " ASC" : " DESC");
        }
        std::string from = "SELECT " + selectList_ + " FROM " + quoted(name_);
        sqlFirst_ = from + " ORDER BY " + orderAsc_ + " LIMIT 1";
        sqlLast_ = from + " ORDER BY " + orderDesc + " LIMIT 1";
        sqlFirstOffset_ = from + " ORDER BY " + orderAsc_ + " LIMIT 1 OFFSET ?";
        sqlLastOffset_ = from + " ORDER BY " + orderDesc + " LIMIT 1 OFFSET ?";
        std::string after = position(true), before = position(false);
        sqlAfter_ = from + " WHERE " + after + " ORDER BY " + orderAsc_ + " LIMIT 1";
        sqlBefore_ = from + " WHERE " + before + " ORDER BY " + orderDesc + " LIMIT 1";
        sqlAfterOffset_ = from + " WHERE " + after + " ORDER BY " + orderAsc_ + " LIMIT 1 OFFSET ?";
        sqlAfterBatch_ = from + " WHERE " + after + " ORDER BY " + orderAsc_ + " LIMIT ?";
        sqlBeforeOffset_ = from + " WHERE " + before + " ORDER BY " + orderDesc + " LIMIT 1 OFFSET ?";
        sqlFromOffset_ = from + " WHERE " + position(true, true) + " ORDER BY " + orderAsc_ + " LIMIT 1 OFFSET ?";
        std::string keys;
        for (const auto& c : orderCols_) keys += (keys.empty() ? "" : ", ") + c;
        sqlKeys_ = "SELECT " + keys + " FROM " + quoted(name_) + " ORDER BY " + orderAsc_;
        freeDirectory();
        sqlCountBefore_ = "SELECT count(*) FROM " + quoted(name_) + " WHERE " + before;
        sqlByRowid_ = from + " WHERE rowid = ?";
        sqlInsert_ = "INSERT INTO " + quoted(name_) + " (";
        std::string marks;
        sqlUpdate_ = "UPDATE " + quoted(name_) + " SET ";
        for (size_t i = 0; i < schema_.fields.size(); ++i) {
            if (i) {
                sqlInsert_ += ", ";
                marks += ", ";
                sqlUpdate_ += ", ";
            }
            sqlInsert_ += quoted(schema_.fields[i].name);
            marks += "?";
            sqlUpdate_ += quoted(schema_.fields[i].name) + " = ?";
        }
        sqlInsert_ += ") VALUES (" + marks + ")";
        // The record as the cursor read it: its rowid and every value.
        std::string asRead = " WHERE rowid = ?";
        for (const auto& f : schema_.fields) asRead += " AND " + quoted(f.name) + " = ?";
        sqlUpdate_ += asRead;
        sqlDelete_ = "DELETE FROM " + quoted(name_) + asRead;
    }

    // The condition "comes after (or before) the current record" in the active order, with the
    // current key bound to ?1..?n.
    std::string position(bool after, bool inclusive = false) const {
        const std::string orEqual = inclusive ? "=" : "";
        bool uniform = true;
        for (bool d : orderDesc_) uniform = uniform && d == orderDesc_.front();
        const size_t n = orderCols_.size();
        if (uniform) {
            bool greater = after != orderDesc_.front();
            std::string l = "(", r = "(";
            for (size_t i = 0; i < n; ++i) {
                if (i) {
                    l += ", ";
                    r += ", ";
                }
                l += orderCols_[i];
                r += "?" + std::to_string(i + 1);
            }
            return l + ") " + (greater ? ">" : "<") + orEqual + " " + r + ")";
        }
        std::string cond;
        for (size_t i = 0; i < n; ++i) {
            if (i) cond += " OR ";
            cond += "(";
            for (size_t j = 0; j < i; ++j) cond += orderCols_[j] + " = ?" + std::to_string(j + 1) + " AND ";
            bool greater = after != orderDesc_[i];
            cond += orderCols_[i] + (greater ? " >" : " <") + (i + 1 == n ? orEqual : "") + " ?" +
                    std::to_string(i + 1) + ")";
        }
        return "(" + cond + ")";
    }

    // `asStored` binds a value read from the table exactly as it was read (for finding that record
    // again); otherwise the value is fitted to the field.
    void bindValue(sqlite3_stmt* st, int slot, int field, const Value& v, bool asStored = false) {
        const FieldDef& f = schema_.fields[static_cast<size_t>(field)];
        switch (f.type) {
            case FieldType::String: {
                std::string s = v.str.substr(0, std::min(v.str.size(), v.str.find('\0')));
                if (!asStored && f.size > 0 && s.size() > static_cast<size_t>(f.size))
                    s.resize(static_cast<size_t>(f.size));
                std::string utf8 = text::cp1250ToUtf8(s);
                sqlite3_bind_text(st, slot, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
                break;
            }
            case FieldType::Bytes: {
                std::string b = v.str;
                // A value read from the table knows its stored length (see readRowInto).
                b.resize(asStored ? static_cast<size_t>(v.num) : static_cast<size_t>(f.size), '\0');
                sqlite3_bind_blob(st, slot, b.data(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
                break;
            }
            case FieldType::Boolean:
                sqlite3_bind_int64(st, slot, asStored ? v.num : v.num != 0);
                break;
            default:
                sqlite3_bind_int64(st, slot, v.num);
                break;
        }
    }

    // Binds the current record as read, rowid first, from `firstSlot` on.
    void bindCurrent(sqlite3_stmt* st, int firstSlot) {
        sqlite3_bind_int64(st, firstSlot, rowid_);
        for (size_t i = 0; i < cur_.size(); ++i) {
            bindValue(st, firstSlot + 1 + static_cast<int>(i), static_cast<int>(i), cur_[i], true);
        }
    }

    // Binds the current record's order key to ?1..?n.
    void bindKey(sqlite3_stmt* st, int firstSlot) {
        int slot = firstSlot;
        for (int f : keyFields_) bindValue(st, slot++, f, cur_[static_cast<size_t>(f)]);
        if (!unique_) sqlite3_bind_int64(st, slot, rowid_);
    }

    // The current record from a statement's row; every movement except reading ahead comes here.
    void readRow(sqlite3_stmt* st) {
        dropAhead();
        aheadBatch_ = 0;
        rowid_ = readRowInto(st, cur_);
        has_ = true;
    }

    long long readRowInto(sqlite3_stmt* st, Record& out) {
        out.resize(schema_.fields.size());
        for (size_t i = 0; i < schema_.fields.size(); ++i) {
            int col = static_cast<int>(i) + 1;
            Value& v = out[i];
            switch (schema_.fields[i].type) {
                case FieldType::String: {
                    const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
                    v.str =
                        t ? text::utf8ToCp1250(std::string_view(t, static_cast<size_t>(sqlite3_column_bytes(st, col))))
                          : std::string();
                    v.num = 0;
                    break;
                }
                case FieldType::Bytes: {
                    const void* b = sqlite3_column_blob(st, col);
                    int n = sqlite3_column_bytes(st, col);
                    v.str.assign(b ? static_cast<const char*>(b) : "", b ? static_cast<size_t>(n) : 0);
                    v.str.resize(static_cast<size_t>(schema_.fields[i].size), '\0');
                    v.num = n;  // the stored length, for finding the record again
                    break;
                }
                default:
                    v.num = sqlite3_column_int64(st, col);
                    v.str.clear();
                    break;
            }
        }
        return sqlite3_column_int64(st, 0);
    }

    void dropAhead() {
        ahead_.clear();
        aheadPos_ = 0;
    }

    // Fills the read-ahead with up to `count` records after the current one and makes the first
    // of them current; 1 when there was one, 0 when there is none, −1 on failure.
    int fetchAhead(size_t count) {
        dropAhead();
        if (!tableVersion(aheadVersion_, aheadChanges_)) return -1;
        aheadSeen_ = std::chrono::steady_clock::now();
        sqlite3_stmt* st = prepare(sqlAfterBatch_);
        if (!st) return -1;
        bindKey(st, 1);
        sqlite3_bind_int64(st, static_cast<int>(orderCols_.size()) + 1, static_cast<long long>(count));
        ahead_.reserve(count);
        int rc;
        while ((rc = step(st)) > 0) {
            Ahead a;
            a.rowid = readRowInto(st, a.record);
            ahead_.push_back(std::move(a));
        }
        sqlite3_reset(st);
        if (rc < 0) {
            dropAhead();
            return -1;
        }
        if (ahead_.empty()) return 0;
        rowid_ = ahead_[0].rowid;
        std::swap(cur_, ahead_[0].record);
        aheadPos_ = 1;
        has_ = true;
        return 1;
    }

    // Changes the table has seen: by other connections (data_version) and by this one.
    bool tableVersion(long long& version, long long& changes) {
        sqlite3_stmt* st = prepare("PRAGMA data_version");
        if (!st) return false;
        int rc = step(st);
        if (rc > 0) version = sqlite3_column_int64(st, 0);
        sqlite3_reset(st);
        changes = sqlite3_total_changes64(db_);
        return rc > 0;
    }

    // Runs a positioning query; `relative` binds the current key first. Moves only when found:
    // 1 found, 0 none, −1 failure.
    int fetchOne(const std::string& sql, bool relative, long offset) {
        sqlite3_stmt* st = prepare(sql);
        if (!st) return -1;
        int slot = 1;
        if (relative) {
            bindKey(st, 1);
            slot = static_cast<int>(orderCols_.size()) + 1;
        }
        if (sql.size() > 7 && sql.compare(sql.size() - 8, 8, "OFFSET ?") == 0) sqlite3_bind_int64(st, slot, offset);
        int found = step(st);
        if (found > 0) readRow(st);
        sqlite3_reset(st);
        return found;
    }

    int loadRowid(long long rowid) {
        sqlite3_stmt* st = prepare(sqlByRowid_);
        if (!st) return -1;
        sqlite3_bind_int64(st, 1, rowid);
        int found = step(st);
        if (found > 0) readRow(st);
        sqlite3_reset(st);
        if (found > 0) bof_ = eof_ = false;
        return found;
    }

    // After the current record went away: the following record becomes current; without one the
    // cursor stands on the last record at the end, and an empty table has no current record.
    bool positionAfterRemoved() {
        int found = fetchOne(sqlAfter_, true, 0);
        if (found > 0) {
            bof_ = eof_ = false;
            return true;
        }
        if (found == 0) found = fetchOne(sqlLast_, false, 0);
        if (found > 0) {
            eof_ = true;
            bof_ = false;
            return true;
        }
        dropAhead();
        has_ = false;
        bof_ = eof_ = true;
        return found == 0;
    }

    void freeDirectory() {
        for (sqlite3_value* v : directory_) sqlite3_value_free(v);
        directory_.clear();
        directoryVersion_ = directoryChanges_ = -1;
    }

    // The directory for the table as it is now (refreshCounts() has just looked): kept, or built
    // by one walk of the active index.
    bool currentDirectory() {
        if (!directory_.empty() && directoryVersion_ == countVersion_ && directoryChanges_ == countChanges_)
            return true;
        freeDirectory();
        sqlite3_stmt* st = prepare(sqlKeys_);
        if (!st) return false;
        const int cols = static_cast<int>(orderCols_.size());
        int rc;
        for (long i = 0; (rc = sqlite3_step(st)) == SQLITE_ROW; ++i) {
            if (i % kDirectoryStep != 0) continue;
            for (int c = 0; c < cols; ++c) {
                sqlite3_value* v = sqlite3_value_dup(sqlite3_column_value(st, c));
                if (!v) {
                    sqlite3_reset(st);
                    freeDirectory();
                    return fail(SQLITE_NOMEM, "nedostatek paměti pro adresář pozic tabulky "_cz + name_);
                }
                directory_.push_back(v);
            }
        }
        sqlite3_reset(st);
        if (rc != SQLITE_DONE) {
            freeDirectory();
            return failDb(rc);
        }
        directoryVersion_ = countVersion_;
        directoryChanges_ = countChanges_;
        return true;
    }

    // The n-th record (1-based) through the directory: 1 found, 0 not there (the table changed
    // meanwhile), −1 failure.
    int seekByDirectory(long n) {
        if (!currentDirectory()) return -1;
        const size_t cols = orderCols_.size();
        const size_t entry = static_cast<size_t>((n - 1) / kDirectoryStep);
        if ((entry + 1) * cols > directory_.size()) return 0;
        sqlite3_stmt* st = prepare(sqlFromOffset_);
        if (!st) return -1;
        for (size_t c = 0; c < cols; ++c) sqlite3_bind_value(st, static_cast<int>(c) + 1, directory_[entry * cols + c]);
        sqlite3_bind_int64(st, static_cast<int>(cols) + 1, static_cast<long long>((n - 1) % kDirectoryStep));
        const int found = step(st);
        if (found > 0) readRow(st);
        sqlite3_reset(st);
        return found;
    }

    // Record count (and for an integer primary key its range), recomputed only when the table has
    // changed since, by this connection or by any other.
    bool refreshCounts() {
        long long version = -1, changes = -1;
        if (!tableVersion(version, changes)) return false;
        if (version == countVersion_ && changes == countChanges_) return true;
        sqlite3_stmt* st = prepare("SELECT count(*) FROM " + quoted(name_));
        if (!st) return false;
        bool ok = step(st) > 0;
        if (ok) count_ = static_cast<long>(sqlite3_column_int64(st, 0));
        sqlite3_reset(st);
        if (!ok) return false;
        contiguous_ = false;
        if (contiguousCandidate_ && count_ > 0) {
            std::string col = quoted(schema_.fields[static_cast<size_t>(keyFields_[0])].name);
            st = prepare("SELECT min(" + col + "), max(" + col + ") FROM " + quoted(name_));
            if (!st) return false;
            int rc = step(st);
            if (rc > 0) {
                minKey_ = sqlite3_column_int64(st, 0);
                long long maxKey = sqlite3_column_int64(st, 1);
                contiguous_ = maxKey - minKey_ + 1 == count_;
            }
            sqlite3_reset(st);
            if (rc < 0) return false;
        }
        countVersion_ = version;
        countChanges_ = changes;
        return true;
    }

    std::string dir_, name_, path_, fsPath_;
    sqlite3* db_ = nullptr;
    TableLock lock_;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    DbError err_;
    bool readOnly_ = false;
    bool inTransaction_ = false;
    TableSchema schema_;
    std::unordered_map<std::string, sqlite3_stmt*> stmts_;
    std::vector<SqliteRowScan*> scans_;

    std::string activeName_;
    std::vector<int> keyFields_;
    std::vector<bool> keyDesc_;
    bool unique_ = false;
    std::vector<std::string> orderCols_;
    std::vector<bool> orderDesc_;
    std::string selectList_, orderAsc_;
    std::string sqlFirst_, sqlLast_, sqlFirstOffset_, sqlLastOffset_, sqlAfter_, sqlBefore_, sqlAfterOffset_,
        sqlBeforeOffset_, sqlAfterBatch_, sqlCountBefore_, sqlByRowid_, sqlInsert_, sqlUpdate_, sqlDelete_,
        sqlFromOffset_, sqlKeys_;

    // Positions without a contiguous key: the order key of every kDirectoryStep-th record of the
    // active order (the first, the 65th, ...), so that the n-th record is one keyed query with a
    // short offset away. Built by one walk of the index when a position far from both ends is
    // asked for, and valid while the table is unchanged (by this connection and by others).
    static constexpr long kDirectoryStep = 64;
    std::vector<sqlite3_value*> directory_;  // orderCols_.size() values per entry
    long long directoryVersion_ = -1, directoryChanges_ = -1;

    bool has_ = false;
    long long rowid_ = 0;
    Record cur_, empty_;
    bool bof_ = true, eof_ = true;

    struct Ahead {
        long long rowid = 0;
        Record record;
    };
    std::vector<Ahead> ahead_;
    size_t aheadPos_ = 0;
    size_t aheadBatch_ = 0;
    long long aheadVersion_ = -1, aheadChanges_ = -1;
    std::chrono::steady_clock::time_point aheadSeen_;

    long long countVersion_ = -1, countChanges_ = -1;
    long count_ = 0;
    bool contiguousCandidate_ = false, contiguous_ = false;
    long long minKey_ = 0;
};

SqliteRowScan::~SqliteRowScan() {
    if (table_) table_->forget(this);
    sqlite3_finalize(st_);
}

}  // namespace

std::unique_ptr<EngineTable> SqliteEngine::table(const std::string& directory, const std::string& name) {
    return std::make_unique<SqliteTable>(directory, name);
}

bool moveTableFileInto(const std::string& built, const std::string& directory, const std::string& name,
                       std::string& error) {
    const std::string fsDest = fsName(directory) + "/" + fsName(name) + ".DB";
    const std::string shownDest = text::utf8ToCp1250(fsDest);
    // Held across the rename: a station that has the table open keeps it, as with a backup copy.
    TableLock guard;
    if (int e = guard.acquire(fsDest, true, false)) {
        error = e == EWOULDBLOCK ? "soubor "_cz + shownDest + " má otevřený jiný program"_cz
                                 : "zámek "_cz + shownDest + ".lck: " + text::utf8ToCp1250(errnoText(e));
        return false;
    }
    if (::rename(fsName(built).c_str(), fsDest.c_str()) != 0) {
        error = "soubor "_cz + shownDest + ": " + text::utf8ToCp1250(errnoText(errno));
        return false;
    }
    if (int e = syncDirectoryChecked(fsDest)) {
        error = "soubor "_cz + shownDest + ": " + text::utf8ToCp1250(errnoText(e));
        return false;
    }
    return true;
}

}  // namespace vrx::db
