#pragma once
// The base of every table class: one engine table bound to an alias and a table name, a fixed set
// of operations on it, and every engine failure turned into a false result.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/engine.h"

namespace vrx {

// Directory of an alias ("VRXSPOL", "VRXPRIV", "VRXZSPOL", "VRXZPRIV", "VRXZUPD", "VRXZAU"; compared
// without case), read from section "ADRESARE" of the program's settings file; empty when unknown.
std::string aliasDirectory(std::string_view alias);
// Points an alias at a directory for this process, ahead of the settings file (command-line
// options of the tools); an empty directory removes the override.
void setAliasDirectory(std::string_view alias, std::string directory);

class TABULKA {
  public:
    // Binds to (alias, table name); opens nothing.
    TABULKA(std::string_view alias, std::string_view tableName, int tableType = 1);
    // Binds to a table file in an explicit directory (archives, copies chosen by the user).
    struct InDirectory {
        std::string directory;
    };
    TABULKA(InDirectory dir, std::string_view tableName);
    virtual ~TABULKA();
    TABULKA(const TABULKA&) = delete;
    TABULKA& operator=(const TABULKA&) = delete;

    [[nodiscard]] virtual bool loadRecord() = 0;
    [[nodiscard]] virtual bool storeRecord() = 0;
    virtual void clearRecord() = 0;
    [[nodiscard]] virtual bool exists();
    [[nodiscard]] virtual bool create() = 0;
    // The fields the table must have; an open refuses a table file with other fields. Empty: any.
    virtual db::TableSchema layout() const { return {}; }
    [[nodiscard]] virtual bool drop();
    [[nodiscard]] virtual bool open(int exclusive, int writable, int createIfMissing);
    [[nodiscard]] virtual bool flush();
    // Always succeeds (true): the table is closed afterwards whatever happened before.
    virtual bool close();
    [[nodiscard]] virtual bool empty();
    [[nodiscard]] virtual bool copyTo(std::string_view alias, std::string_view name);
    // −1 when the table cannot be read (the cause in lastError()), never 0 for a failure.
    [[nodiscard]] virtual long recordCount();
    [[nodiscard]] virtual bool reload();
    [[nodiscard]] virtual bool first();
    [[nodiscard]] virtual bool last();
    [[nodiscard]] virtual bool prior();
    [[nodiscard]] virtual bool next();
    [[nodiscard]] virtual bool readAt(long n);
    [[nodiscard]] virtual bool save(int mode);
    [[nodiscard]] virtual bool deleteCurrent();
    [[nodiscard]] virtual bool resetCurrent();
    [[nodiscard]] virtual bool goFirst();
    [[nodiscard]] virtual bool goLast();
    [[nodiscard]] virtual bool goTo(long n);
    [[nodiscard]] virtual bool selectIndex(int n) = 0;
    [[nodiscard]] virtual bool rebuildIndexes();

    // Adds the indexes of layout() the table file lacks (an archive copy from an older version);
    // existing ones are left as they are. Needs the table closed; it is closed afterwards.
    [[nodiscard]] bool addMissingIndexes();

    // The engine's consistency check of the table file (open or not); `problems` empty when sound.
    // False when the check could not run (cause in lastError()).
    [[nodiscard]] bool checkIntegrity(std::vector<std::string>& problems);

    std::string tableName() const { return tableName_; }
    const std::string& alias() const { return alias_; }
    [[nodiscard]] long recordNumber();

    // Why the last operation failed: SQLite's code and message, or the table layer's own cause.
    // A movement that found no record leaves it clear, so "no record" and "cannot read" differ.
    const db::DbError& lastError() const;
    // lastError() as one line for messages and output: "<file>: SQLite <code>: <message>".
    std::string errorText() const;

    // The end flags of the cursor: `first` sets the beginning flag, stepping past the last record
    // (or `last`) sets the end flag.
    [[nodiscard]] bool eof() const;
    [[nodiscard]] bool bof() const;
    [[nodiscard]] bool isOpen() const;
    void setExclusive(bool on) { exclusive_ = on; }
    bool exclusive() const { return exclusive_; }

    // A write transaction around several saves (one commit for a batch of events); other writers
    // wait meanwhile. Not part of the classic table operations; used where batches are written.
    [[nodiscard]] bool beginTransaction();
    [[nodiscard]] bool commitTransaction();
    void rollbackTransaction();
    // How long a write of this open table waits for another station's write before it fails (the
    // station's intake keeps it short so that it goes on reading the port meanwhile).
    bool setWriteWait(int ms);

    // A forward walk over the named fields in the order of the primary key, past the cursor (see
    // db::RowScan); nullptr with the cause in lastError() when the table cannot offer one.
    [[nodiscard]] std::unique_ptr<db::RowScan> scan(const std::vector<std::string>& fields);

    // Copy of the whole table into an explicit directory under `name`.
    [[nodiscard]] bool copyToDirectory(const std::string& directory, std::string_view name);
    // The file holding the table.
    std::string filePath() const;

  protected:
    // Field access for the table classes: reads come from the current record, writes go to the
    // record being edited or appended.
    long long fieldInt(int i) const;
    bool fieldBool(int i) const { return fieldInt(i) != 0; }
    // The current record's text (no copy: valid until the cursor moves).
    const std::string& fieldString(int i) const;
    const std::string& fieldBytes(int i) const;
    void setField(int i, long long v);
    void setField(int i, std::string_view v);

    // Creates the table anew with the given layout (replacing it).
    [[nodiscard]] bool createTable(const db::TableSchema& schema);
    // Reopens the table exclusively and adds the layout's indexes in order; false at the first one
    // the engine refuses (the ones added before it stay). The table is closed afterwards.
    [[nodiscard]] bool rebuildIndexesOf(const db::TableSchema& schema);
    // Makes the named index active ("" = primary); false when the table has no such index.
    [[nodiscard]] bool useIndex(const std::string& name);
    // Key search on the active index; on success the record is current and loaded.
    [[nodiscard]] bool findKey(const std::vector<std::pair<std::string, db::Value>>& key);

    db::EngineTable& engineTable() { return *table_; }

  private:
    void bind(const std::string& directory);
    // The table layer's own failure (the engine's are read from the engine table).
    bool failWith(int code, std::string message);
    // False with the cause when the open table's fields differ from layout().
    bool checkLayout();

    std::string tableName_;
    std::string alias_;
    int tableType_ = 1;
    bool exclusive_ = false;
    bool onlyIfMissing_ = false;  // create() called by open() for a missing table
    std::unique_ptr<db::EngineTable> table_;
    db::DbError error_;
    db::Record edit_;
    enum class State { Browse, Edit, Insert } state_ = State::Browse;
};

// Shows `text` (a message box, or standard error in the headless programs) with the cause of the
// table's last failure under it.
void showTableError(const TABULKA& table, std::string_view text);

// Builders used by the table classes to describe their layout.
db::FieldDef intField(const char* name);
db::FieldDef boolField(const char* name);
db::FieldDef dateField(const char* name);
db::FieldDef stringField(const char* name, int size);
db::FieldDef bytesField(const char* name, int size);
db::IndexDef primaryIndex(const char* name, std::vector<std::string> fields);
db::IndexDef secondaryIndex(const char* name, std::vector<std::string> fields, bool descending = false);

}  // namespace vrx
