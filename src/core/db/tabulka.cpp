/*
 * Binds table objects to data directories chosen by alias and wraps an engine table with a cursor
 * and a record buffer. An alias resolves first to a directory the program set with
 * setAliasDirectory, then to a key of the ADRESARE section of the settings file. Each TABULKA gets
 * its table handle from db::engine() when constructed. open checks the alias directory, may create
 * the table, retries while the table is busy and compares the stored fields with layout(). The
 * moving methods position the engine cursor and then call the subclass's loadRecord to fill its
 * buffer, while save sets up pending values in edit_, lets storeRecord fill them and then appends
 * or updates. error_ keeps this object's own failure and hides the engine's error until open,
 * close, save, scan, empty or checkIntegrity clears it.
 */
#include "db/tabulka.h"

#include <sys/stat.h>
#include <unistd.h>

#include "db/pg_engine.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "settings/damage.h"
#include "settings/inisoubor.h"
#include "text/cz.h"
#include "text/strutil.h"

namespace vrx {

namespace {
// A function-local static, so the list exists on first use whichever static object calls first.
// Names are matched without regard to case.
std::vector<std::pair<std::string, std::string>>& aliasOverrides() {
    static std::vector<std::pair<std::string, std::string>> o;
    return o;
}
// Where a table of an alias that names no directory lives: nowhere, so every open fails.
constexpr const char* kUnbound = "/nonexistent-alias";

// True for any alias the program has set, whatever directory it gave.
bool aliasOverridden(std::string_view alias) {
    for (const auto& [name, dir] : aliasOverrides()) {
        if (text::equalsNoCase(name, alias)) return true;
    }
    return false;
}

// Why the alias of a table in `filePath` gives no usable directory: the settings file names none
// (or is damaged) or names one that is not there. Empty when the directory is there, or when it
// came from the program's arguments.
std::string aliasProblem(const std::string& alias, const std::string& filePath) {
    // The directory is everything before the last '/', so "/data/spol/KODY" gives "/data/spol". A
    // path without '/' makes rfind return npos, and the whole path is kept.
    const std::string directory = filePath.substr(0, filePath.rfind('/'));
    // This case means aliasDirectory found nothing and bind used kUnbound. A damaged settings file
    // is reported ahead of the missing key.
    if (directory == kUnbound) {
        std::string damage = settingsDamage(settings());
        if (!damage.empty()) return damage;
        return text::format("adresář aliasu %s není zadán v souboru nastavení %s (sekce ADRESARE)"_cz, alias.c_str(),
                            settings().path().c_str());
    }
    // Directories the program set are not checked on disk.
    if (aliasOverridden(alias)) return {};
    // A table on a server: whether its schema is there is the engine's to say, with the server's cause.
    if (db::isServerLocation(directory) || db::isServerLocation(aliasDirectory(alias))) return {};
    struct stat st;
    if (::stat(platform::fsPath(directory).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return text::format("adresář %s aliasu %s ze souboru nastavení %s neexistuje"_cz, directory.c_str(),
                            alias.c_str(), settings().path().c_str());
    return {};
}

}  // namespace

// The old entry is removed before the new one is added, so an alias has at most one entry. An
// empty directory only removes it, and the settings file applies again.
void setAliasDirectory(std::string_view alias, std::string directory) {
    auto& o = aliasOverrides();
    std::erase_if(o, [&](const auto& e) { return text::equalsNoCase(e.first, alias); });
    if (!directory.empty()) o.emplace_back(std::string(alias), std::move(directory));
}

std::string aliasDirectory(std::string_view alias) {
    for (const auto& [name, dir] : aliasOverrides()) {
        if (text::equalsNoCase(name, alias)) return dir;
    }
    static const struct {
        const char* alias;
        const char* key;
    } kAliases[] = {{"VRXSPOL", "SpolTabulky"}, {"VRXPRIV", "PrivTabulky"}, {"VRXZSPOL", "SpolZaloha"},
                    {"VRXZPRIV", "PrivZaloha"}, {"VRXZUPD", "ZalohaHist"},  {"VRXZAU", "ZalohaAudit"}};
    for (const auto& a : kAliases) {
        if (text::equalsNoCase(alias, a.alias)) {
            // Aliases outside this list give an empty result, which bind turns into kUnbound.
            std::string dir = settings().readString("ADRESARE", a.key, "", 4095);
            // Directories may have been entered with a trailing separator or in Windows style.
            for (auto& c : dir) {
                if (c == '\\') c = '/';
            }
            while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
            return dir;
        }
    }
    return {};
}

TABULKA::TABULKA(std::string_view alias, std::string_view tableName, int tableType)
    : tableName_(tableName), alias_(alias), tableType_(tableType) {
    // The directory is resolved once, here. Overrides set after construction do not move this
    // object.
    bind(aliasDirectory(alias));
}

TABULKA::TABULKA(InDirectory dir, std::string_view tableName) : tableName_(tableName) {
    // alias_ stays empty, so open skips the alias check for tables built this way.
    bind(dir.directory);
}

void TABULKA::bind(const std::string& directory) {
    // An unknown alias leaves an empty directory: the table then lives nowhere and every open fails.
    table_ = db::engine().table(directory.empty() ? std::string(kUnbound) : directory, tableName_);
}

TABULKA::~TABULKA() {
    close();
}

bool TABULKA::exists() {
    return table_->exists();
}

bool TABULKA::drop() {
    return table_->drop();
}

bool TABULKA::open(int exclusive, int writable, int createIfMissing) {
    // Cleared first so that lastError falls back to the engine's error.
    if (error_) error_ = {};
    if (!alias_.empty()) {
        const std::string why = aliasProblem(alias_, table_->filePath());
        if (!why.empty()) return failWith(db::kErrCantOpen, why);
    }
    // Only a table file that is not there is created; one that cannot be read is an error.
    bool created = false;
    // Only createIfMissing == 1 creates. onlyIfMissing_ is read by createTable, which create is
    // expected to reach.
    if (createIfMissing == 1 && !table_->exists()) {
        // Another program starting at the same moment may create it first; that one is kept.
        onlyIfMissing_ = true;
        created = create();
        onlyIfMissing_ = false;
        if (!created) return false;
    }
    exclusive_ = exclusive == 1;
    state_ = State::Browse;
    // An open handle is closed first, so calling open again reopens the table with the new mode.
    if (table_->isOpen()) table_->close();
    bool opened = table_->open(exclusive_, writable == 0);
    // A program creating the table at the same moment holds it for an instant longer, also when this
    // one found it made already (another was still looking whether it had to make it): wait for it.
    for (int waited = 0; !opened && createIfMissing == 1 && table_->lastError().code == db::kErrBusy && waited < 2000;
         waited += 10) {
        ::usleep(10000);
        // Retries every 10 ms while the engine reports busy, at most 200 times (about 2 s), and
        // only when creation was allowed.
        opened = table_->open(exclusive_, writable == 0);
    }
    if (!opened) return false;
    // On a field mismatch the table is left closed and the reason sits in error_.
    if (!checkLayout()) {
        table_->close();
        return false;
    }
    return true;
}

bool TABULKA::failWith(int code, std::string message) {
    error_ = {code, std::move(message)};
    return false;
}

// Fields are compared in order by name, type and size, and only the first difference is reported.
// If the table has 3 fields and 4 are wanted, index 3 reports "chybí" against the wanted field. An
// empty layout skips the check.
bool TABULKA::checkLayout() {
    const db::TableSchema want = layout();
    if (want.fields.empty()) return true;
    const auto& have = table_->schema().fields;
    auto describe = [](const db::FieldDef& f) {
        // Indexed by the integer value of FieldType, so this order must follow the enum.
        static const char* kTypes[] = {"INTEGER", "STRING", "BOOLEAN", "DATE", "BYTES"};
        std::string d = f.name + " " + kTypes[static_cast<int>(f.type)];
        if (f.type == db::FieldType::String || f.type == db::FieldType::Bytes) d += "(" + std::to_string(f.size) + ")";
        return d;
    };
    for (size_t i = 0; i < std::max(have.size(), want.fields.size()); ++i) {
        const db::FieldDef* h = i < have.size() ? &have[i] : nullptr;
        const db::FieldDef* w = i < want.fields.size() ? &want.fields[i] : nullptr;
        if (h && w && h->name == w->name && h->type == w->type && h->size == w->size) continue;
        return failWith(db::kErrSchema, "tabulka "_cz + tableName_ + " má jiná pole, než program potřebuje: pole "_cz +
                                            std::to_string(i + 1) + " je "_cz + (h ? describe(*h) : "chybí"_cz) +
                                            ", má být "_cz + (w ? describe(*w) : "žádné"_cz));
    }
    return true;
}

const db::DbError& TABULKA::lastError() const {
    return error_ ? error_ : table_->lastError();
}

std::string TABULKA::errorText() const {
    const db::DbError& e = lastError();
    if (!e) return {};
    return filePath() + ": " + e.text();
}

bool TABULKA::flush() {
    return table_->flush();
}

bool TABULKA::close() {
    if (error_) error_ = {};
    // Always returns true. table_ is checked because the destructor calls close.
    if (table_) table_->close();
    state_ = State::Browse;
    return true;
}

bool TABULKA::isOpen() const {
    return table_->isOpen();
}
bool TABULKA::eof() const {
    return table_->eof();
}
bool TABULKA::bof() const {
    return table_->bof();
}

// Tries exclusive access to clear everything at once. If another user holds the table, it deletes
// records one by one through a shared open instead. Afterwards the table is reopened with its
// earlier exclusivity only if it was open before. Either way the buffer ends cleared through
// resetCurrent.
bool TABULKA::empty() {
    if (error_) error_ = {};
    const bool wasExclusive = exclusive_;
    const bool wasOpen = table_->isOpen();
    bool ok = true;
    bool alone = exclusive_ && wasOpen;
    if (!alone) {
        table_->close();
        alone = table_->open(true, false);
        // Somebody else has the table open: the records are removed one by one instead.
        if (!alone && table_->lastError().code == db::kErrBusy)
            ok = table_->open(false, false);
        else if (!alone)
            ok = false;
    }
    if (ok && alone) {
        ok = table_->emptyAll();
    } else if (ok) {
        ok = table_->first();
        while (ok && !table_->eof() && table_->hasCurrent()) ok = table_->deleteCurrent();
    }
    if (!ok) error_ = table_->lastError();
    table_->close();
    exclusive_ = wasExclusive;
    // A reopen failure replaces the result only if emptying succeeded, so the first error is the
    // one reported.
    if (wasOpen && !table_->open(exclusive_, false) && ok) {
        ok = false;
        error_ = table_->lastError();
    }
    // When the table was closed beforehand, resetCurrent returns false, but that does not fail the
    // call.
    if (!resetCurrent() && wasOpen && ok) ok = false;
    return ok;
}

bool TABULKA::copyTo(std::string_view alias, std::string_view name) {
    std::string dir = aliasDirectory(alias);
    // An unknown alias fails without setting any error text.
    if (dir.empty()) return false;
    return copyToDirectory(dir, name);
}

bool TABULKA::copyToDirectory(const std::string& directory, std::string_view name) {
    return table_->copyTo(directory, std::string(name));
}

std::string TABULKA::filePath() const {
    return table_->filePath();
}

std::unique_ptr<db::RowScan> TABULKA::scan(const std::vector<std::string>& fields) {
    if (error_) error_ = {};
    return table_->scan(fields);
}

long TABULKA::recordCount() {
    return table_->recordCount();
}

bool TABULKA::reload() {
    return loadRecord();
}

bool TABULKA::first() {
    if (!table_->first()) return false;
    return loadRecord();
}

bool TABULKA::last() {
    if (!table_->last()) return false;
    return loadRecord();
}

bool TABULKA::prior() {
    if (!table_->prior()) return false;
    return loadRecord();
}

bool TABULKA::next() {
    if (!table_->next()) return false;
    return loadRecord();
}

bool TABULKA::readAt(long n) {
    if (!goTo(n)) return false;
    return loadRecord();
}

// n counts from 1. With 5 records, n = 6 fails and n = 0 moves to record 1. An empty table or a
// negative count from the engine fails.
bool TABULKA::goTo(long n) {
    if (!table_->isOpen()) return false;
    long count = table_->recordCount();
    if (count < 0 || count < n || count == 0) return false;
    if (n < 1) n = 1;  // "first record, then move by n − 1": nothing lies before the first
    return table_->seek(n);
}

bool TABULKA::save(int mode) {
    if (error_) error_ = {};
    if (!table_->isOpen()) return failWith(db::kErrMisuse, "tabulka "_cz + tableName_ + " není otevřena"_cz);
    // mode 1 starts a new record with a blank value for every schema field. Otherwise the current
    // row is copied for editing, unless Edit is already set (for example by resetCurrent), in
    // which case edit_ is kept as it is.
    if (mode == 1) {
        state_ = State::Insert;
        edit_.assign(table_->schema().fields.size(), db::Value{});
    } else if (state_ != State::Edit) {
        // With no current row, this returns false and leaves error_ unset.
        if (!table_->hasCurrent()) return false;
        state_ = State::Edit;
        edit_ = table_->current();
    }
    bool ok = storeRecord();
    // storeRecord decides whether anything is written. Its failure stops the append or update.
    if (!ok) failWith(db::kErrMisuse, "záznam tabulky "_cz + tableName_ + " nelze připravit k uložení"_cz);
    if (ok) ok = state_ == State::Insert ? table_->append(edit_) : table_->update(edit_);
    // A failed post is cancelled: the table is back in browse mode either way.
    state_ = State::Browse;
    return ok;
}

bool TABULKA::deleteCurrent() {
    state_ = State::Browse;
    return table_->deleteCurrent();
}

// When the table is open, leaves a cleared buffer, blank pending values and Edit state, so a
// following save(0) updates without copying the current row.
bool TABULKA::resetCurrent() {
    if (!table_->isOpen()) {
        clearRecord();
        return false;
    }
    state_ = State::Edit;
    clearRecord();
    edit_.assign(table_->schema().fields.size(), db::Value{});
    return true;
}

bool TABULKA::goFirst() {
    return table_->first();
}
bool TABULKA::goLast() {
    return table_->last();
}

bool TABULKA::rebuildIndexes() {
    return false;
}

long TABULKA::recordNumber() {
    return table_->sequenceNumber();
}

bool TABULKA::beginTransaction() {
    return table_->beginTransaction();
}
bool TABULKA::commitTransaction() {
    return table_->commit();
}
void TABULKA::rollbackTransaction() {
    table_->rollback();
}
bool TABULKA::setWriteWait(int ms) {
    return table_ && table_->setWriteWait(ms);
}

long long TABULKA::fieldInt(int i) const {
    const db::Record& r = table_->current();
    // Reads the engine's current row, not edit_. An index out of range gives 0.
    return i >= 0 && static_cast<size_t>(i) < r.size() ? r[static_cast<size_t>(i)].num : 0;
}

const std::string& TABULKA::fieldString(int i) const {
    // A static empty string, so the returned reference stays valid after this call.
    static const std::string none;
    const db::Record& r = table_->current();
    return i >= 0 && static_cast<size_t>(i) < r.size() ? r[static_cast<size_t>(i)].str : none;
}

const std::string& TABULKA::fieldBytes(int i) const {
    return fieldString(i);
}

// Writes only into edit_, the values save sends. An index out of range is ignored.
void TABULKA::setField(int i, long long v) {
    if (i >= 0 && static_cast<size_t>(i) < edit_.size()) edit_[static_cast<size_t>(i)].num = v;
}

void TABULKA::setField(int i, std::string_view v) {
    if (i >= 0 && static_cast<size_t>(i) < edit_.size()) edit_[static_cast<size_t>(i)].str.assign(v);
}

bool TABULKA::createTable(const db::TableSchema& schema) {
    // The table is closed before the engine creates it.
    close();
    return table_->create(schema, onlyIfMissing_);
}

bool TABULKA::checkIntegrity(std::vector<std::string>& problems) {
    if (error_) error_ = {};
    return table_->checkIntegrity(problems);
}

bool TABULKA::rebuildIndexesOf(const db::TableSchema& schema) {
    close();
    exclusive_ = true;
    // Opens exclusively and writable without creating. The loop stops at the first index that
    // fails.
    if (!open(1, 1, 0)) return false;
    bool ok = true;
    for (const auto& ix : schema.indexes) {
        if (!(ok = table_->addIndex(ix))) break;
    }
    if (!ok) error_ = table_->lastError();
    // Kept across close, which clears error_, so the caller can still read why it failed.
    const db::DbError keep = error_;
    close();
    error_ = keep;
    return ok;
}

bool TABULKA::addMissingIndexes() {
    const db::TableSchema want = layout();
    close();
    if (!open(1, 1, 0)) return false;
    bool ok = true;
    for (const auto& ix : want.indexes) {
        bool have = false;
        // Indexes are matched by name only, so an existing index with the same name but other
        // fields is left as it is.
        for (const auto& h : table_->schema().indexes) have = have || h.name == ix.name;
        if (!have && !(ok = table_->addIndex(ix))) break;
    }
    if (!ok) error_ = table_->lastError();
    const db::DbError keep = error_;
    close();
    error_ = keep;
    return ok;
}

bool TABULKA::useIndex(const std::string& name) {
    return table_->selectIndex(name);
}

bool TABULKA::findKey(const std::vector<std::pair<std::string, db::Value>>& key) {
    if (!table_->gotoKey(key)) return false;
    return loadRecord();
}

void showTableError(const TABULKA& table, std::string_view text) {
    std::string t(text);
    // Appends the file path and error text only when the table has an error.
    if (table.lastError()) t += "\n" + table.errorText();
    platform::error(t);
}

db::FieldDef intField(const char* name) {
    return {name, db::FieldType::Integer, 0};
}
db::FieldDef boolField(const char* name) {
    return {name, db::FieldType::Boolean, 0};
}
db::FieldDef dateField(const char* name) {
    return {name, db::FieldType::Date, 0};
}
db::FieldDef stringField(const char* name, int size) {
    return {name, db::FieldType::String, size};
}
db::FieldDef bytesField(const char* name, int size) {
    return {name, db::FieldType::Bytes, size};
}
db::IndexDef primaryIndex(const char* name, std::vector<std::string> fields) {
    return {name, std::move(fields), true, true, false};
}
// Differs from primaryIndex in the three flags, and only secondary indexes can be descending.
db::IndexDef secondaryIndex(const char* name, std::vector<std::string> fields, bool descending) {
    return {name, std::move(fields), false, false, descending};
}

}  // namespace vrx
