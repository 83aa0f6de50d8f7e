#pragma once
// What the table layer needs of a database engine. One engine object serves the process; it hands
// out one `EngineTable` per table object. The SQLite engine is the first implementation; a server
// engine for stations on several machines can be added behind the same classes.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vrx::db {

enum class FieldType { Integer, String, Boolean, Date, Bytes };

struct FieldDef {
    std::string name;
    FieldType type = FieldType::Integer;
    int size = 0;  // characters of a string, bytes of a bytes field
};

struct IndexDef {
    std::string name;
    std::vector<std::string> fields;  // "Jmeno;Prijmeni" split at ';'
    bool primary = false;
    bool unique = false;
    bool descending = false;
};

struct TableSchema {
    std::vector<FieldDef> fields;
    std::vector<IndexDef> indexes;
    int fieldIndex(const std::string& name) const;
};

// One value of a field: numbers, flags and day numbers in `num`; Windows-1250 text and raw bytes
// in `str`.
struct Value {
    long long num = 0;
    std::string str;
};
using Record = std::vector<Value>;

// Result codes the table layer looks at or sets itself (SQLite's numbers, which every engine uses).
enum ErrorCode : int {
    kErrError = 1,
    kErrBusy = 5,       // somebody else holds the table (or its lock)
    kErrNotFound = 12,  // the record was changed or removed by another station
    kErrCantOpen = 14,  // the table file is missing, deleted or replaced
    kErrSchema = 17,    // the table has other fields than the program needs
    kErrMisuse = 21,    // not open, no current record, nothing to commit
};

// Why an operation failed: the engine's result code and message (SQLite's own for the SQLite
// engine); code 0 while the last operation succeeded.
struct DbError {
    int code = 0;
    std::string message;
    std::string engine;  // who reported it; empty for SQLite
    explicit operator bool() const { return code != 0; }
    // "SQLite <code>: <message>" (or "PostgreSQL <code>: [SQLSTATE] <message>") for showing to the
    // user or writing to the output.
    std::string text() const;
};

// A forward walk over some fields of a table in the order of its primary key (one integer field),
// for readers that go through many records once, such as the rebuild of the in-memory logs. It
// reads past the table's cursor: values come straight from the engine, texts as the engine stores
// them (UTF-8 for the SQLite engine), and the table's cursor stays where it is. A walk sees the
// table as it was when it started; other stations' changes are seen by the next start.
class RowScan {
  public:
    virtual ~RowScan() = default;
    // Starts a walk at the first record whose key is `from` or more. False on failure.
    [[nodiscard]] virtual bool start(long long from) = 0;
    // The next record of the walk becomes current: 1, or 0 when there is none (the walk is over),
    // or −1 on failure (the cause in error()).
    [[nodiscard]] virtual int step() = 0;
    // Ends the walk before its end (a walk that ran to its end has ended already).
    virtual void stop() = 0;
    // The value of field `column` (the order of the fields asked for) of the current record: an
    // integer field, or a text field's bytes valid until the next start, step or stop.
    virtual long long integer(int column) const = 0;
    virtual std::string_view text(int column) const = 0;
    virtual const DbError& error() const = 0;
};

// A table of the engine with a cursor. Every operation reports failure as false (or −1 for counts)
// and leaves its cause in `lastError()`; nothing throws. A movement that finds no record also
// returns false but leaves `lastError()` clear, so "no record" and "cannot read" stay apart. The
// cursor follows the order of the active index; records added, changed or removed by other
// stations are seen at the next movement.
class EngineTable {
  public:
    virtual ~EngineTable() = default;

    // Structure.
    [[nodiscard]] virtual bool exists() = 0;
    // Replaces a table of the same name; with `onlyIfMissing` a table file that is there (or that
    // another program creates meanwhile) is kept and the call succeeds.
    [[nodiscard]] virtual bool create(const TableSchema& schema, bool onlyIfMissing = false) = 0;
    [[nodiscard]] virtual bool drop() = 0;
    [[nodiscard]] virtual bool addIndex(const IndexDef& index) = 0;  // needs an exclusive open
    [[nodiscard]] virtual bool emptyAll() = 0;                       // needs an exclusive open
    [[nodiscard]] virtual bool copyTo(const std::string& directory, const std::string& name) = 0;
    // The engine's consistency check of the whole table file; `problems` gets what it found (empty
    // for a sound table). False when the check itself could not run.
    [[nodiscard]] virtual bool checkIntegrity(std::vector<std::string>& problems) = 0;
    // A backup copy of the whole table as one consistent snapshot, also while other processes write
    // to it, into "<directory>/<name>.DB": written under a temporary name and renamed into place, so
    // a half-made copy never carries the final name. On failure `error` holds the cause.
    [[nodiscard]] virtual bool backupTo(const std::string& directory, const std::string& name, std::string& error);

    // Opening. An exclusive open fails while anybody else has the table open, and a shared open fails
    // while somebody holds it exclusively, across processes.
    [[nodiscard]] virtual bool open(bool exclusive, bool readOnly) = 0;
    virtual void close() = 0;
    [[nodiscard]] virtual bool isOpen() const = 0;
    virtual const TableSchema& schema() const = 0;
    virtual const std::string& filePath() const = 0;
    // The cause of the last failed operation; cleared by every operation that succeeds.
    virtual const DbError& lastError() const = 0;

    // Navigation.
    [[nodiscard]] virtual bool selectIndex(const std::string& name) = 0;  // "" is the primary index
    [[nodiscard]] virtual bool first() = 0;
    [[nodiscard]] virtual bool last() = 0;
    [[nodiscard]] virtual bool next() = 0;   // false, not moved, at the last record
    [[nodiscard]] virtual bool prior() = 0;  // false, not moved, at the first record
    [[nodiscard]] virtual bool moveBy(long n) = 0;
    // The n-th record (1-based) of the active order becomes current; false when there is none.
    [[nodiscard]] virtual bool seek(long n);
    [[nodiscard]] virtual bool bof() const = 0;
    [[nodiscard]] virtual bool eof() const = 0;
    [[nodiscard]] virtual bool hasCurrent() const = 0;
    [[nodiscard]] virtual long recordCount() = 0;     // −1 on failure
    [[nodiscard]] virtual long sequenceNumber() = 0;  // 1-based position of the current record, −1 without one
    [[nodiscard]] virtual bool refresh() = 0;
    [[nodiscard]] virtual bool gotoKey(const std::vector<std::pair<std::string, Value>>& key) = 0;
    // A forward walk over the named fields of the open table (see RowScan); nullptr, with the cause
    // in lastError(), when the table is not open, lacks a field or its primary key is not one
    // integer field. The walk belongs to this table and fails once the table is closed.
    [[nodiscard]] virtual std::unique_ptr<RowScan> scan(const std::vector<std::string>& fields) = 0;

    // The current record (an empty record when there is none) and changes to it.
    virtual const Record& current() const = 0;
    [[nodiscard]] virtual bool append(const Record& record) = 0;  // the new record becomes current
    [[nodiscard]] virtual bool update(const Record& record) = 0;
    [[nodiscard]] virtual bool deleteCurrent() = 0;  // the following record becomes current

    [[nodiscard]] virtual bool flush() = 0;
    [[nodiscard]] virtual bool beginTransaction() = 0;  // a write transaction: other writers wait
    [[nodiscard]] virtual bool commit() = 0;
    virtual void rollback() = 0;
    // How long a write waits for another writer before it fails; false when the engine cannot be
    // told (the engine's default wait then stays).
    virtual bool setWriteWait(int ms) {
        (void)ms;
        return false;
    }
};

class Engine {
  public:
    virtual ~Engine() = default;
    // The table `name` in `directory` (its file is "<directory>/<name>.DB" for file-based engines).
    virtual std::unique_ptr<EngineTable> table(const std::string& directory, const std::string& name) = 0;
};

// The process's engine: server locations go to PostgreSQL, directories to SQLite files, unless a
// program installs another.
Engine& engine();
void setEngine(std::unique_ptr<Engine> e);

}  // namespace vrx::db
