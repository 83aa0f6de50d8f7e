// Tables on a PostgreSQL server.
//
// Storage: table NAME of the location's schema, one column per field in field order plus "_rid", a
// generated row number that names a record (as SQLite's rowid does). Integers, flags and day numbers
// are bigint, text is varchar(n) with the byte order of UTF-8 (collation "C", as SQLite compares),
// scrambled fields are bytea. Every column's comment holds its declared type ("VARCHAR(40)",
// "BLOB(20)", ...), so the layout reads back exactly; each index carries its definition in its
// comment and is named "<table>$<index>" on the server (index names are per schema there).
//
// The cursor is a key position, as in the SQLite engine: every movement is one indexed query from
// the active index's key of the current record (plus "_rid" where the index is not unique), so
// stepping never scans with OFFSET. Stepping forward reads ahead in growing batches, served from
// memory only while the walk goes on without a pause (each step within 0.2 ms of the one before,
// the batch younger than 2 ms) and this connection changed nothing; any pause reads again.
//
// Sharing: one connection per open table. Opens take a session advisory lock of the table (shared or
// exclusive), which the server drops with the connection; a write transaction takes the table's
// transaction advisory lock first, so writers of one table queue as SQLite's do. A dropped
// connection is opened again (with the open's lock) at the next operation; an operation outside a
// transaction is then repeated once, a transaction that was cut fails with libpq's message.
#include "db/pg_engine.h"

#include <libpq-fe.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "db/libpq_runtime.h"
#include "db/sqlite_engine.h"
#include "text/charset.h"
#include "text/cz.h"
#include "text/strutil.h"

namespace vrx::db {

bool isServerLocation(const std::string& directory) {
    return directory.rfind("postgresql://", 0) == 0 || directory.rfind("postgres://", 0) == 0;
}

bool parseServerLocation(const std::string& directory, ServerLocation& out, std::string& error) {
    if (!isServerLocation(directory)) {
        error = directory + " není adresa serveru"_cz;
        return false;
    }
    const std::string uri = text::cp1250ToUtf8(directory);
    // Clears `out` so nothing from an earlier use of it carries into this result.
    out = {};
    const size_t q = uri.find('?');
    const std::string base = q == std::string::npos ? uri : uri.substr(0, q);
    std::string rest;
    if (q != std::string::npos) {
        size_t start = q + 1;
        // Uses `<=` so that a query ending in '&' still visits the empty piece after it, which is
        // then dropped by the empty test below. The loop ends once `start` passes the end, one
        // past the last '&' or past the end of the string.
        while (start <= uri.size()) {
            size_t amp = uri.find('&', start);
            if (amp == std::string::npos) amp = uri.size();
            const std::string param = uri.substr(start, amp - start);
            if (param.rfind("schema=", 0) == 0) {
                // Percent-decoding of the schema name; the last one given counts.
                const std::string raw = param.substr(7);
                out.schema.clear();
                for (size_t i = 0; i < raw.size(); ++i) {
                    // A '%' counts only when two characters follow it, so "a%20b" gives "a b" and
                    // a '%' near the end is kept as it is.
                    if (raw[i] == '%' && i + 2 < raw.size()) {
                        out.schema += static_cast<char>(std::stoi(raw.substr(i + 1, 2), nullptr, 16));
                        i += 2;
                    } else {
                        out.schema += raw[i];
                    }
                }
            } else if (!param.empty()) {
                // Every parameter other than the schema is put back in its original order, with
                // '?' before the first one and '&' before the rest, so libpq receives the URI
                // without the schema parameter.
                rest += (rest.empty() ? "?" : "&") + param;
            }
            start = amp + 1;
        }
    }
    // The server's default schema, used when the location does not name one.
    if (out.schema.empty()) out.schema = "public";
    out.conninfo = base + rest;
    return true;
}

namespace {

// This is the default lock_timeout in milliseconds for an open table. It is also how long
// create(…, true) waits for another program that is creating the same table.
constexpr int kWriteWaitMs = 5000;
// A step that comes within this many microseconds of the one before may be served from the
// read-ahead batch. Ten times this value (2 ms) is the window in which next() treats the walk as
// ongoing and lets the batch grow.
constexpr int kAheadStepUs = 200;
// A batch older than this is not served from, so rows changed by other stations are seen at most
// this late.
constexpr int kAheadAgeUs = 2000;
// Batches grow four times per refill while a walk goes on: 1, 4, 16, 64, 256, then 1024, where
// they stay.
constexpr size_t kMaxBatch = 1024;

// Quotes an SQL identifier by doubling each double quote inside it, so a"b becomes "a""b". Callers
// pass UTF-8 names.
std::string quoted(const std::string& name) {
    std::string q = "\"";
    for (char c : name) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

// Quotes an SQL string literal by doubling each single quote, so O'K becomes 'O''K'.
std::string literal(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'') q += '\'';
        q += c;
    }
    return q + "'";
}

// Produces the text kept in each column's comment, which fieldFromDeclared reads back into a
// FieldDef. The return after the switch covers values outside the listed enumerators.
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

// Integers, flags and days all become bigint. Every column is NOT NULL with a default, so a record
// appended without a value gets 0, '' or an empty bytea. COLLATE "C" makes strings compare byte by
// byte.
std::string serverType(const FieldDef& f) {
    switch (f.type) {
        case FieldType::String:
            return "varchar(" + std::to_string(f.size) + ") COLLATE \"C\" NOT NULL DEFAULT ''";
        case FieldType::Bytes:
            return "bytea NOT NULL DEFAULT '\\x'::bytea";
        default:
            return "bigint NOT NULL DEFAULT 0";
    }
}

// Reverses declaredType: "VARCHAR(40)" gives a String of size 40, and "BLOB(20)" gives Bytes of
// size 20. A comment that matches none of the four forms leaves FieldDef's default type with size
// 0. The size is read from the text after '('.
FieldDef fieldFromDeclared(const std::string& name, const std::string& decl) {
    FieldDef f;
    f.name = name;
    auto sizeOf = [&](const std::string& d) {
        size_t p = d.find('(');
        return p == std::string::npos ? 0 : static_cast<int>(text::readLong(d.substr(p + 1)));
    };
    if (decl.rfind("VARCHAR", 0) == 0) {
        f.type = FieldType::String;
        f.size = sizeOf(decl);
    } else if (decl.rfind("BLOB", 0) == 0) {
        f.type = FieldType::Bytes;
        f.size = sizeOf(decl);
    } else if (decl == "BOOLEAN") {
        f.type = FieldType::Boolean;
    } else if (decl == "DATE") {
        f.type = FieldType::Date;
    }
    return f;
}

// "<P|U|->|<D|->|<field;field>" in an index's comment.
std::string indexComment(const IndexDef& ix) {
    // A primary index is written as "P" even though it is also unique; indexFromComment turns "P"
    // back into primary plus unique. A unique descending index on A and B becomes "U|D|A;B".
    std::string c = ix.primary ? "P" : ix.unique ? "U" : "-";
    c += ix.descending ? "|D|" : "|-|";
    for (size_t i = 0; i < ix.fields.size(); ++i) c += (i ? ";" : "") + ix.fields[i];
    return c;
}

// Positions 1 and 3 must be '|'; any other comment returns false, and readSchema then leaves that
// index out of the layout. The field list starts at position 4 and is split on ';'.
bool indexFromComment(const std::string& name, const std::string& c, IndexDef& ix) {
    if (c.size() < 4 || c[1] != '|' || c[3] != '|') return false;
    ix = {};
    ix.name = name;
    ix.primary = c[0] == 'P';
    ix.unique = c[0] == 'P' || c[0] == 'U';
    ix.descending = c[2] == 'D';
    for (size_t start = 4; start <= c.size();) {
        size_t semi = c.find(';', start);
        if (semi == std::string::npos) semi = c.size();
        ix.fields.push_back(c.substr(start, semi - start));
        start = semi + 1;
    }
    return true;
}

// Result owns one PGresult and frees it with PQclear. unique_ptr does not call the deleter for a
// null result.
struct ResultFree {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultFree>;

// Parameters of one statement: text for numbers and strings, binary for bytes.
struct Params {
    // These are parallel vectors. `binary` is passed to PQexecPrepared as the parameter formats (1
    // means binary), so each entry must line up with its value.
    std::vector<std::string> values;
    std::vector<int> binary;
    void text(std::string v) {
        values.push_back(std::move(v));
        binary.push_back(0);
    }
    // Numbers are sent as decimal text, which the server converts to the column's type.
    void num(long long v) { text(std::to_string(v)); }
    void bytes(std::string v) {
        values.push_back(std::move(v));
        binary.push_back(1);
    }
};

// Results are requested in binary, so integers arrive big-endian and are folded in byte by byte. A
// narrower value is sign-extended: a 4-byte 0xFFFFFFFE gives -2, and a one-byte boolean true gives
// 1. A value of length 0 gives 0.
long long intAt(const PGresult* r, int row, int col) {
    const auto* p = reinterpret_cast<const unsigned char*>(PQgetvalue(r, row, col));
    const int n = PQgetlength(r, row, col);
    unsigned long long v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
    if (n > 0 && n < 8 && (p[0] & 0x80)) v |= ~0ULL << (8 * n);  // sign of a narrower integer
    return static_cast<long long>(v);
}

// Uses the length libpq reports, so zero bytes inside bytea values are kept. Text columns come
// back as their raw UTF-8 bytes.
std::string bytesAt(const PGresult* r, int row, int col) {
    return std::string(PQgetvalue(r, row, col), static_cast<size_t>(PQgetlength(r, row, col)));
}

// The result code for a server's SQLSTATE (the numbers the table layer knows).
int codeOf(const std::string& state, bool connectionLost) {
    // Connection exceptions (class 08) and the server shutdown or startup states 57P01, 57P02 and
    // 57P03 map to "cannot open", which the caller handles by reconnecting.
    if (connectionLost || state.rfind("08", 0) == 0 || state == "57P01" || state == "57P02" || state == "57P03") {
        return kErrCantOpen;  // the table is reopened before the next try
    }
    // These are a lock that was not granted within lock_timeout (55P03), a deadlock (40P01), a
    // serialization failure (40001) and a cancelled statement (57014). All are reported as busy,
    // so the caller may try again.
    if (state == "55P03" || state == "40P01" || state == "40001" || state == "57014") return kErrBusy;
    // A missing table (42P01) or a missing schema (3F000) reads as a table that cannot be opened.
    if (state == "42P01" || state == "3F000") return kErrCantOpen;
    // Class 23 covers integrity constraint violations, such as a duplicate key in a unique index.
    if (state.rfind("23", 0) == 0) return 19;  // a constraint, as SQLite's SQLITE_CONSTRAINT
    return kErrError;
}

// Connections of this process that are not in use, by connection string: opening a connection to
// the server costs far more than a query, and stations open and close tables all the time. A
// connection comes back with its session reset (advisory locks released, settings and prepared
// statements dropped); one that is not idle and sound is closed instead. A child process after
// fork() never uses (nor closes) its parent's connections: they share the parent's sockets.
class ConnectionPool {
  public:
    // Hands out the first idle connection with exactly the same connection string and removes it
    // from the list, so one connection is never held by two users at once. Returns null when there
    // is none, and the caller then connects anew.
    PGconn* take(const std::string& conninfo) {
        std::lock_guard<std::mutex> hold(mutex_);
        forgetAfterFork();
        for (auto it = idle_.begin(); it != idle_.end(); ++it) {
            if (it->first == conninfo) {
                PGconn* c = it->second;
                idle_.erase(it);
                return c;
            }
        }
        return nullptr;
    }
    void give(const std::string& conninfo, PGconn* c) {
        // Only a connection that is up and outside a transaction is reset and kept. The reset runs
        // before the mutex is taken, so a slow server does not hold up other threads that want
        // connections.
        bool keep = PQstatus(c) == CONNECTION_OK && PQtransactionStatus(c) == PQTRANS_IDLE;
        if (keep) {
            PGresult* r = PQexec(c, "SELECT pg_advisory_unlock_all(); RESET ALL; DEALLOCATE ALL");
            keep = r && PQresultStatus(r) == PGRES_COMMAND_OK;
            PQclear(r);
        }
        std::lock_guard<std::mutex> hold(mutex_);
        forgetAfterFork();
        // At most kMaxIdle (8) connections wait in the pool; any others, and any that failed the
        // reset, are closed.
        if (!keep || idle_.size() >= kMaxIdle) {
            PQfinish(c);
            return;
        }
        idle_.emplace_back(conninfo, c);
    }
    // Only the process that built the pool closes its connections, so a child that exits does not
    // end its parent's sessions.
    ~ConnectionPool() {
        if (pid_ == ::getpid()) {
            for (auto& [info, c] : idle_) PQfinish(c);
        }
    }

  private:
    // A pid other than the recorded one means this is a child after fork(). The inherited entries
    // are dropped without PQfinish, and the child starts a pool of its own.
    void forgetAfterFork() {
        if (pid_ != ::getpid()) {
            idle_.clear();
            pid_ = ::getpid();
        }
    }
    static constexpr size_t kMaxIdle = 8;
    std::mutex mutex_;
    pid_t pid_ = ::getpid();
    std::vector<std::pair<std::string, PGconn*>> idle_;
};

ConnectionPool& pool() {
    static ConnectionPool p;
    return p;
}

// One connection to the server with its error handling. Used by the open table and, briefly, by
// structure operations on a table that is not open.
class Connection {
  public:
    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { close(); }

    // Pooled connections are tried first. Each one is proven alive by one round trip, setting the
    // encoding, and a dead one is finished before the next is tried. Only when the pool has none
    // is a new connection opened.
    bool connect(const std::string& conninfo, DbError& err) {
        close();
        // The URI's own settings win over these defaults (they come after them).
        const char* keys[] = {"connect_timeout",
                              "application_name",
                              "keepalives_idle",
                              "keepalives_interval",
                              "keepalives_count",
                              "dbname",
                              nullptr};
        // The timeouts are in seconds. Connecting gives up after 5 s. A silent peer is probed
        // after 10 s idle and then every 5 s, three times, so a dead server is noticed after about
        // 25 s. Passing the URI as "dbname" with expand_dbname=1 makes libpq parse it as a full
        // connection string.
        const char* vals[] = {"5", "vorax", "10", "5", "3", conninfo.c_str(), nullptr};
        conninfo_ = conninfo;
        statements_.clear();
        // A connection kept from before is checked by its first round trip (a server restarted
        // meanwhile took it away).
        while ((conn_ = pool().take(conninfo)) != nullptr) {
            // `statements_` is already empty here, which matches the pool's DEALLOCATE ALL that
            // dropped this session's prepared statements.
            if (PQsetClientEncoding(conn_, "UTF8") == 0) return true;
            PQfinish(conn_);
        }
        conn_ = PQconnectdbParams(keys, vals, 1);
        if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
            err = {kErrCantOpen, "spojení se serverem: "_cz + message(), "PostgreSQL"};
            close();
            return false;
        }
        // The server's notices ("table does not exist, skipping") are no failures and no output.
        PQsetNoticeProcessor(
            conn_, [](void*, const char*) {}, nullptr);
        if (PQsetClientEncoding(conn_, "UTF8") != 0) {
            err = {kErrCantOpen, "kódování UTF8: "_cz + message(), "PostgreSQL"};
            close();
            return false;
        }
        statements_.clear();
        return true;
    }
    // Hands the connection to the pool instead of finishing it; the pool decides whether to keep
    // it. The cache of statement names is cleared because the pool deallocates them on the server.
    void close() {
        if (conn_) pool().give(conninfo_, conn_);
        conn_ = nullptr;
        statements_.clear();
    }
    // Asks libpq for the connection's current state without a round trip. It is checked before
    // each query of an open table.
    bool ok() const { return conn_ && PQstatus(conn_) == CONNECTION_OK; }
    PGconn* raw() const { return conn_; }
    // The message is cut to one line, without trailing newlines or spaces and with inner newlines
    // turned into spaces, and converted to CP1250 like the program's other texts.
    std::string message() const {
        // No connection: libpq could not be loaded, or it ran out of memory.
        std::string m = conn_                       ? PQerrorMessage(conn_)
                        : !libpqLoadError().empty() ? libpqLoadError()
                                                    : "libpq: out of memory";
        while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
        for (auto& c : m) {
            if (c == '\n') c = ' ';
        }
        return text::utf8ToCp1250(m);
    }

    // Runs a statement (prepared once per connection), results in binary. Null with `err` set on
    // failure; `lost` tells whether the connection went away.
    Result run(const std::string& sql, const Params& p, DbError& err, bool& lost) {
        lost = false;
        if (!conn_) {
            lost = true;
            err = {kErrCantOpen, "spojení se serverem není otevřeno"_cz, "PostgreSQL"};
            return nullptr;
        }
        // The pointers refer to the strings in `p`, which stays alive for the whole call. Lengths
        // matter only for binary parameters; text values are read up to their terminating zero.
        std::vector<const char*> values;
        std::vector<int> lengths;
        for (size_t i = 0; i < p.values.size(); ++i) {
            values.push_back(p.values[i].data());
            lengths.push_back(static_cast<int>(p.values[i].size()));
        }
        // Prepared statements are cached per connection, keyed by the SQL text and named s0, s1, …
        // in order. A statement is prepared on its first use only. The cache is cleared whenever
        // the session changes, since a new session does not know these names.
        auto it = statements_.find(sql);
        if (it == statements_.end()) {
            std::string name = "s" + std::to_string(statements_.size());
            // With no parameter types given, the server infers each parameter's type from where it
            // is used in the statement.
            Result prep(PQprepare(conn_, name.c_str(), sql.c_str(), 0, nullptr));
            if (!check(prep.get(), err, lost)) return nullptr;
            it = statements_.emplace(sql, name).first;
        }
        // Result format 1 asks for binary results, which is why intAt decodes big-endian integers
        // and bytesAt takes raw bytes.
        Result r(PQexecPrepared(conn_, it->second.c_str(), static_cast<int>(values.size()), values.data(),
                                lengths.data(), p.binary.data(), 1));
        if (!check(r.get(), err, lost)) return nullptr;
        return r;
    }
    // A statement without parameters, not prepared (structure changes, transaction control).
    bool exec(const std::string& sql, DbError& err, bool& lost) {
        lost = false;
        if (!conn_) {
            lost = true;
            err = {kErrCantOpen, "spojení se serverem není otevřeno"_cz, "PostgreSQL"};
            return false;
        }
        // PQexec accepts several statements separated by semicolons, such as the "BEGIN; …;
        // COMMIT;" strings built elsewhere. It stops at the first one that fails, and the result
        // it returns is that of the last statement run.
        Result r(PQexec(conn_, sql.c_str()));
        return check(r.get(), err, lost);
    }

  private:
    // Anything other than COMMAND_OK or TUPLES_OK, including a null result, is a failure. A
    // duplicate key, for example, gives code 19 and the text "[23505] …". The connection counts as
    // lost when libpq reports it no longer OK.
    bool check(const PGresult* r, DbError& err, bool& lost) {
        const ExecStatusType st = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) return true;
        lost = PQstatus(conn_) != CONNECTION_OK;
        const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        std::string s = state ? state : "";
        std::string m = r ? PQresultErrorMessage(r) : "";
        if (m.empty()) m = PQerrorMessage(conn_);
        while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
        for (auto& c : m) {
            if (c == '\n') c = ' ';
        }
        err = {codeOf(s, lost), (s.empty() ? std::string() : "[" + s + "] ") + text::utf8ToCp1250(m), "PostgreSQL"};
        // Prepared statement names die with the session, so a lost connection must prepare them
        // again.
        if (lost) statements_.clear();
        return false;
    }

    PGconn* conn_ = nullptr;
    std::string conninfo_;
    std::unordered_map<std::string, std::string> statements_;
};

// Puts the complete copy `tmpName` (with the indexes of `s`) in place of table `name` of the
// location: the old table removed and the copy renamed in one transaction, so stations see the old
// table or the whole new one. Refused while a station holds the destination open.
bool replaceServerTable(const std::string& directory, const std::string& tmpName, const std::string& name,
                        const TableSchema& s, DbError& err) {
    // Called after a complete copy exists under `tmpName`. The rename runs in one transaction, so
    // other stations see either the old table or the whole new one.
    bool lost = false;
    // On the server the copy is renamed in one transaction with the removal of the old one.
    ServerLocation to;
    std::string e;
    if (!parseServerLocation(directory, to, e)) {
        err = {kErrCantOpen, e, "PostgreSQL"};
        return false;
    }
    // This is a short-lived connection taken from the pool. Its destructor gives it back, and the
    // pool's reset releases the advisory lock taken below.
    Connection d;
    if (!d.connect(to.conninfo, err)) {
        return false;
    }
    const std::string schema = quoted(to.schema);
    const std::string fin = text::cp1250ToUtf8(name), tmp = text::cp1250ToUtf8(tmpName);
    // DROP, RENAME and the index renames go in one string, so the first failure aborts the whole
    // transaction and the ROLLBACK below ends it.
    std::string sql = "BEGIN; DROP TABLE IF EXISTS " + schema + "." + quoted(fin) + "; ALTER TABLE " + schema + "." +
                      quoted(tmp) + " RENAME TO " + quoted(fin) + "; ";
    // Indexes are named "<table>$<index>". readSchema removes only the prefix of the table's own
    // name, so without these renames the copy's indexes would keep the temporary prefix.
    for (const auto& ix : s.indexes) {
        const std::string iname = text::cp1250ToUtf8(ix.name);
        sql += "ALTER INDEX " + schema + "." + quoted(tmp + "$" + iname) + " RENAME TO " + quoted(fin + "$" + iname) +
               "; ";
    }
    sql += "COMMIT;";
    // Refused while a station holds the destination open.
    Result held(
        PQexec(d.raw(), ("SELECT pg_try_advisory_lock(hashtext(" + literal(to.schema + "." + fin) + "), 1)").c_str()));
    // This is the same key (schema.name, 1) that PgTable::tryLock uses for opens. An exclusive try
    // therefore fails while any station holds the destination open, whether shared or exclusive. A
    // false result reads as 0 through intAt.
    if (!held || PQresultStatus(held.get()) != PGRES_TUPLES_OK || intAt(held.get(), 0, 0) == 0) {
        err = {kErrBusy, "tabulku "_cz + name + " má otevřenou jiný program"_cz, "PostgreSQL"};
        return false;
    }
    // The first error is kept; the ROLLBACK only ends the aborted transaction so the connection
    // can return to the pool idle.
    if (!d.exec(sql, err, lost)) {
        DbError keep = err;
        (void)d.exec("ROLLBACK", err, lost);
        err = keep;
        return false;
    }
    return true;
}

class PgRowScan;

class PgTable : public EngineTable {
  public:
    // path_ ("location#name") serves as the table's file path. qname_ is the quoted schema and
    // table in UTF-8. lockKey_ is the SQL literal "schema.name", which hashtext turns into the key
    // of every advisory lock on this table. With an invalid location, loc_ stays empty and side()
    // reports the error later.
    PgTable(const std::string& directory, std::string name) : directory_(directory), name_(std::move(name)) {
        std::string error;
        validLocation_ = parseServerLocation(directory, loc_, error);
        path_ = directory + "#" + name_;
        qname_ = quoted(loc_.schema) + "." + quoted(text::cp1250ToUtf8(name_));
        lockKey_ = literal(loc_.schema + "." + text::cp1250ToUtf8(name_));
    }
    ~PgTable() override { close(); }

    const std::string& filePath() const override { return path_; }
    const TableSchema& schema() const override { return schema_; }
    const DbError& lastError() const override { return err_; }
    bool isOpen() const override { return open_; }
    bool bof() const override { return bof_; }
    bool eof() const override { return eof_; }
    bool hasCurrent() const override { return has_; }
    const Record& current() const override { return has_ ? cur_ : empty_; }

    // An open table is known to exist without a round trip. Otherwise the check asks the server
    // for the table through a side connection.
    bool exists() override {
        clearError();
        if (isOpen()) return true;
        Connection c;
        if (!side(c)) return false;
        return existsOn(c);
    }

    // Steps go in order: connect, set up the session, take the open's lock and read the layout,
    // then mark the table open. open_ is set before selectIndex and first because both refuse a
    // table that is not open. selectIndex("") picks the primary index.
    bool open(bool exclusive, bool readOnly) override {
        clearError();
        if (isOpen()) return fail(kErrMisuse, "tabulka "_cz + name_ + " je již otevřena");
        exclusive_ = exclusive;
        readOnly_ = readOnly;
        if (!connectOpen()) {
            conn_.close();
            return false;
        }
        open_ = true;
        // The record current() returns when there is none: one default Value per field.
        empty_.assign(schema_.fields.size(), Value{});
        if (!selectIndex("") || !first()) {
            closeKeepingError();
            return false;
        }
        return true;
    }

    // Detaching the scans makes their later steps report a closed table instead of using this one.
    // The ROLLBACK comes before close() because the pool keeps only connections outside a
    // transaction.
    void close() override {
        detachScans();
        if (conn_.raw() && inTransaction_) {
            DbError ignored;
            bool lost = false;
            // The session ends right after; a failed rollback leaves nothing behind on the server.
            (void)conn_.exec("ROLLBACK", ignored, lost);
        }
        conn_.close();  // releases the open's advisory lock (as the server does when a session ends)
        open_ = false;
        inTransaction_ = false;
        dropAhead();
        has_ = false;
        bof_ = eof_ = true;
    }

    // Closes first, so a table being created is never open through this object.
    bool create(const TableSchema& schema, bool onlyIfMissing) override {
        clearError();
        close();
        Connection c;
        if (!side(c)) return false;
        bool lost = false;
        if (onlyIfMissing) {
            // Two programs starting at once on a fresh schema: one creates, the other waits for it.
            for (int waited = 0;; waited += 10) {
                if (tryLock(c, true)) {
                    if (existsOn(c)) return !err_;
                    if (err_) return false;
                    break;
                }
                if (err_) return false;
                if (existsOn(c) && tryLock(c, false)) return true;
                if (err_) return false;
                if (waited >= kWriteWaitMs) return failBusy(true);
                ::usleep(10000);
            }
        } else if (!tryLock(c, true)) {
            return err_ ? false : failBusy(true);
        }
        // Dropping any old table, creating the new one, adding the column comments and building
        // the indexes all run in one transaction, so a failure leaves the table as it was.
        std::string sql = "BEGIN; DROP TABLE IF EXISTS " + qname_ + "; " + createSql(qname_, schema);
        for (const auto& ix : schema.indexes) sql += createIndexSql(loc_.schema, text::cp1250ToUtf8(name_), qname_, ix);
        sql += "COMMIT;";
        if (!c.exec(sql, err_, lost)) {
            DbError keep = err_;
            (void)c.exec("ROLLBACK", err_, lost);
            err_ = keep;
            return false;
        }
        return true;
    }

    // The exclusive try lock succeeds only when no station has the table open. Without IF EXISTS,
    // dropping a missing table fails with 42P01, which is reported as "cannot open".
    bool drop() override {
        clearError();
        close();
        Connection c;
        if (!side(c)) return false;
        if (!tryLock(c, true)) return err_ ? false : failBusy(true);
        bool lost = false;
        return c.exec("DROP TABLE " + qname_, err_, lost);
    }

    // A missing index is created; one of the same name is rebuilt (REINDEX) or, with another layout,
    // replaced.
    bool addIndex(const IndexDef& index) override {
        clearError();
        if (!writable()) return false;
        const IndexDef* have = nullptr;
        for (const auto& ix : schema_.indexes) {
            if (text::equalsNoCase(ix.name, index.name)) have = &ix;
        }
        // A primary index's stored `unique` is true, so the new index counts as unique when it is
        // either unique or primary. Fields, uniqueness and direction must all match for a plain
        // REINDEX.
        const bool same = have && have->fields == index.fields && have->unique == (index.unique || index.primary) &&
                          have->descending == index.descending;
        const std::string table = text::cp1250ToUtf8(name_);
        std::string sql;
        if (same) {
            sql = "REINDEX INDEX " + quoted(loc_.schema) + "." + quoted(table + "$" + text::cp1250ToUtf8(have->name));
        } else {
            sql = "BEGIN; ";
            // Only this branch opens a transaction, which is why only a failure here is followed
            // by ROLLBACK.
            if (have)
                sql += "DROP INDEX " + quoted(loc_.schema) + "." +
                       quoted(table + "$" + text::cp1250ToUtf8(have->name)) + "; ";
            sql += createIndexSql(loc_.schema, table, qname_, index) + "COMMIT;";
        }
        bool ok = execRetry(sql);
        if (!ok && !same) {
            DbError keep = err_;
            bool lost = false;
            (void)conn_.exec("ROLLBACK", err_, lost);
            err_ = keep;
        }
        // The layout is read again and the active index chosen again by name, so the cursor's SQL
        // matches the indexes as they are now. The error from the statement is kept across that
        // reread.
        const std::string active = activeName_;
        DbError keep = err_;
        if (!readSchema(conn_, schema_) || !selectIndex(active)) return false;
        err_ = keep;
        return ok;
    }

    bool emptyAll() override {
        clearError();
        if (!writable()) return false;
        // changes_ is bumped so read-ahead rows read before the delete are not served. The cursor
        // is left without a record.
        if (!execRetry("DELETE FROM " + qname_)) return false;
        ++changes_;
        dropAhead();
        has_ = false;
        bof_ = eof_ = true;
        return true;
    }

    // A copy of the whole table, read in one snapshot, into a table of either engine.
    bool copyTo(const std::string& directory, const std::string& name) override {
        clearError();
        if (directory == directory_ && name == name_) return fail(kErrMisuse, "tabulku nelze kopírovat do sebe"_cz);
        return copyInto(directory, name, err_);
    }

    // The check runs on a side connection, so the settings below do not reach the open table's
    // session; the pool's RESET ALL clears them when the connection goes back.
    bool checkIntegrity(std::vector<std::string>& problems) override {
        clearError();
        problems.clear();
        Connection c;
        if (!side(c)) return false;
        TableSchema s;
        if (!readSchema(c, s)) return false;
        // Every index must reach exactly the records a sequential read finds.
        bool lost = false;
        Params none;
        Result all = c.run("SELECT count(*) FROM " + qname_, none, err_, lost);
        if (!all) return false;
        const long long count = intAt(all.get(), 0, 0);
        // With sequential and bitmap scans off, the ORDER BY over an index's fields is pushed
        // toward reading through that index. The count it gives can then be set against the
        // table's count(*).
        if (!c.exec("SET enable_seqscan = off; SET enable_bitmapscan = off", err_, lost)) return false;
        for (const auto& ix : s.indexes) {
            std::string order;
            for (size_t i = 0; i < ix.fields.size(); ++i)
                order += (i ? ", " : "") + quoted(text::cp1250ToUtf8(ix.fields[i]));
            Result r =
                c.run("SELECT count(*) FROM (SELECT 1 FROM " + qname_ + " ORDER BY " + order + ") x", none, err_, lost);
            if (!r) {
                // A failed index is recorded as a problem, and the check goes on with the next
                // index.
                problems.push_back("index "_cz + ix.name + ": " + err_.message);
                clearError();
                continue;
            }
            if (intAt(r.get(), 0, 0) != count) {
                problems.push_back("index "_cz + ix.name + " má "_cz + std::to_string(intAt(r.get(), 0, 0)) +
                                   " záznamů, tabulka "_cz + std::to_string(count));
            }
        }
        return true;
    }

    bool backupTo(const std::string& directory, const std::string& name, std::string& error) override {
        DbError e;
        if (directory == directory_ && name == name_) {
            error = "kopie by přepsala samotnou tabulku"_cz;
            return false;
        }
        if (copyInto(directory, name, e)) return true;
        error = e.text();
        return false;
    }

    // An empty name selects the primary index. When there is none, `chosen` stays null and the
    // order is "_rid" alone. Names are compared exactly here.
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
        if (!name.empty() && !chosen) return fail(kErrError, "tabulka "_cz + name_ + " nemá index "_cz + name);
        activeName_ = chosen ? chosen->name : std::string();
        keyFields_.clear();
        unique_ = chosen && chosen->unique;
        desc_ = chosen && chosen->descending;
        if (chosen) {
            for (const auto& f : chosen->fields) {
                int i = schema_.fieldIndex(f);
                if (i < 0) return fail(kErrError, "index "_cz + chosen->name + " má neznámé pole "_cz + f);
                keyFields_.push_back(i);
            }
        }
        // With a single ascending integer primary key, seek and sequenceNumber can work out
        // positions from key values, but only while refreshCounts finds the keys without gaps.
        contiguousCandidate_ = chosen && chosen->primary && keyFields_.size() == 1 &&
                               schema_.fields[static_cast<size_t>(keyFields_[0])].type == FieldType::Integer &&
                               !chosen->descending;
        // A new order makes the read-ahead and the batch growth meaningless, and the statements
        // are built again for the new key.
        dropAhead();
        aheadBatch_ = 0;
        buildSql();
        return true;
    }

    bool first() override {
        clearError();
        if (!isOpen()) return notOpen();
        // bof_ is set even when a record is found; eof_ only when the table is empty.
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

    bool next() override {
        clearError();
        if (!isOpen() || !has_) {
            eof_ = true;
            return isOpen() ? false : notOpen();
        }
        const auto now = std::chrono::steady_clock::now();
        // Serving from memory needs unread rows in the batch, no change through this table since
        // the batch was read, the last step less than 200 µs ago and the batch less than 2 ms old.
        // The swap moves the record in without copying it.
        if (aheadPos_ < ahead_.size() && changes_ == aheadChanges_ &&
            now - lastStep_ < std::chrono::microseconds(kAheadStepUs) &&
            now - aheadRead_ < std::chrono::microseconds(kAheadAgeUs)) {
            Ahead& a = ahead_[aheadPos_++];
            rowid_ = a.rowid;
            std::swap(cur_, a.record);
            bof_ = eof_ = false;
            lastStep_ = now;
            return true;
        }
        // A pause ends the read-ahead; a walk that goes on reads ever larger batches.
        const bool walking = now - lastStep_ < std::chrono::microseconds(kAheadStepUs * 10);
        const size_t batch = !walking || aheadBatch_ == 0 ? 1 : std::min<size_t>(aheadBatch_ * 4, kMaxBatch);
        int found = batch == 1 ? fetchOne(sqlAfter_, true, 0) : fetchAhead(batch);
        // The time is taken after the query, so the query's own length does not count as a pause
        // before the next step.
        lastStep_ = std::chrono::steady_clock::now();
        if (found <= 0) {
            eof_ = true;
            return false;
        }
        // After a single-row read the size becomes at least 1, so a quick next step reads 4.
        aheadBatch_ = batch == 1 ? std::max<size_t>(aheadBatch_, 1) : batch;
        bof_ = eof_ = false;
        return true;
    }

    bool prior() override {
        clearError();
        if (!isOpen() || !has_) {
            bof_ = true;
            return isOpen() ? false : notOpen();
        }
        // Stepping backwards reads one row per call; there is no read-ahead in this direction.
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
        // One query from the current key: n=3 skips the two records that follow and takes the
        // third, and n=-2 skips one record before and takes the one before it.
        int found = n > 0 ? fetchOne(sqlAfterOffset_, true, n - 1) : fetchOne(sqlBeforeOffset_, true, -n - 1);
        if (found > 0) {
            bof_ = eof_ = false;
            return true;
        }
        // A move past either end lands on the last or the first record, clears the error and still
        // returns false.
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

    // n counts from 1. With gapless keys, keys 101 to 150 and n=7 give key 107 through one lookup.
    // Otherwise the nearer end is used: with 100 records, n=80 reads offset 20 from the end.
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
            // When the key is not there but no error occurred, for example a record deleted since
            // the count, the offset read below is used instead.
            if (err_) return false;
        }
        int found = n - 1 <= count - n ? fetchOne(sqlFirstOffset_, false, n - 1)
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
        // Uses arithmetic: key 107 with the smallest key 101 is record 7. Otherwise the records
        // before the current key are counted, plus one.
        if (contiguous_) return static_cast<long>(cur_[static_cast<size_t>(keyFields_[0])].num - minKey_ + 1);
        Params p;
        bindKey(p);
        Result r = query(sqlCountBefore_, p);
        if (!r) return -1;
        return static_cast<long>(intAt(r.get(), 0, 0)) + 1;
    }

    bool refresh() override {
        clearError();
        if (!isOpen()) return notOpen();
        if (!has_) return first();
        // Reloads the current record by its row number. When another station has deleted it, the
        // cursor moves to the record that follows it in the active order.
        int found = loadRowid(rowid_);
        if (found < 0) return false;
        if (!found) return positionAfterRemoved();
        return true;
    }

    bool gotoKey(const std::vector<std::pair<std::string, Value>>& key) override {
        clearError();
        if (!isOpen()) return notOpen();
        if (key.empty()) return fail(kErrMisuse, "prázdný klíč"_cz);
        // The fields need not be those of the active index. The first match in the active order is
        // taken. With no match, the cursor stays and false is returned with no error set.
        std::string sql = "SELECT " + selectList_ + " FROM " + qname_ + " WHERE ";
        Params p;
        for (size_t i = 0; i < key.size(); ++i) {
            int f = schema_.fieldIndex(key[i].first);
            if (f < 0) return fail(kErrError, "tabulka "_cz + name_ + " nemá pole "_cz + key[i].first);
            if (i) sql += " AND ";
            sql += col(f) + " = $" + std::to_string(i + 1);
            bindValue(p, f, key[i].second);
        }
        sql += " ORDER BY " + orderAsc_ + " LIMIT 1";
        Result r = query(sql, p);
        if (!r) return false;
        if (PQntuples(r.get()) == 0) return false;
        readRow(r.get(), 0);
        bof_ = eof_ = false;
        return true;
    }

    bool append(const Record& record) override {
        clearError();
        if (!writable()) return false;
        if (record.size() != schema_.fields.size()) return fail(kErrMisuse, "záznam nemá pole tabulky"_cz);
        Params p;
        for (size_t i = 0; i < record.size(); ++i) bindValue(p, static_cast<int>(i), record[i]);
        // RETURNING gives back the stored row with its new "_rid", so the cursor moves onto the
        // appended record.
        Result r = query(sqlInsert_, p);
        if (!r) return false;
        ++changes_;
        if (PQntuples(r.get()) != 1) return failGone();
        readRow(r.get(), 0);
        bof_ = eof_ = false;
        return true;
    }

    bool update(const Record& record) override {
        clearError();
        if (!writable()) return false;
        if (!has_) return fail(kErrMisuse, "žádný aktuální záznam"_cz);
        if (record.size() != schema_.fields.size()) return fail(kErrMisuse, "záznam nemá pole tabulky"_cz);
        Params p;
        for (size_t i = 0; i < record.size(); ++i) bindValue(p, static_cast<int>(i), record[i]);
        // Binds the record as read: $1 to $n are the new values, then "_rid", then the old values.
        // With three fields that makes new $1–$3, "_rid" $4 and old $5–$7, matching sqlUpdate_.
        // When another station changed the row in between, no row matches and failGone reports it.
        bindCurrent(p);
        Result r = query(sqlUpdate_, p);
        if (!r) return false;
        ++changes_;
        if (PQntuples(r.get()) != 1) return failGone();
        readRow(r.get(), 0);
        return true;
    }

    bool deleteCurrent() override {
        clearError();
        if (!writable()) return false;
        if (!has_) return fail(kErrMisuse, "žádný aktuální záznam"_cz);
        Params p;
        bindCurrent(p);
        // The row is deleted only when it still holds the values read; afterwards the cursor moves
        // to the record that followed it.
        Result r = query(sqlDelete_, p);
        if (!r) return false;
        ++changes_;
        if (PQntuples(r.get()) != 1) return failGone();
        return positionAfterRemoved();
    }

    // Every commit is durable on the server already.
    bool flush() override {
        clearError();
        return isOpen() || notOpen();
    }

    bool beginTransaction() override {
        clearError();
        if (!writable()) return false;
        if (inTransaction_) return fail(kErrMisuse, "transakce již běží"_cz);
        // Writers of one table queue behind its lock, as SQLite's writers do.
        if (!execRetry("BEGIN; SELECT pg_advisory_xact_lock(hashtext(" + lockKey_ + "), 2)")) {
            bool lost = false;
            DbError keep = err_;
            if (conn_.ok()) (void)conn_.exec("ROLLBACK", err_, lost);
            err_ = keep;
            return false;
        }
        inTransaction_ = true;
        return true;
    }

    bool setWriteWait(int ms) override {
        // The value is stored first so a later open uses it. lock_timeout 0 would turn the timeout
        // off, so at least 1 ms is set.
        writeWaitMs_ = ms;
        if (!isOpen()) return false;
        DbError e;
        bool lost = false;
        return conn_.exec("SET lock_timeout = " + std::to_string(std::max(ms, 1)), e, lost);
    }

    bool commit() override {
        clearError();
        if (!inTransaction_) return fail(kErrMisuse, "žádná transakce"_cz);
        bool lost = false;
        // The flag is cleared before COMMIT, so a failed commit does not leave the table thinking
        // it is still in a transaction. changes_ is bumped so read-ahead from inside the
        // transaction is not served.
        inTransaction_ = false;
        ++changes_;
        if (!conn_.exec("COMMIT", err_, lost)) {
            // A lost connection is handed back at once; the next query finds it missing and
            // reconnects.
            if (lost) conn_.close();
            return false;
        }
        return true;
    }

    void rollback() override {
        if (!inTransaction_) return;
        inTransaction_ = false;
        ++changes_;
        DbError e;
        bool lost = false;
        if (!conn_.exec("ROLLBACK", e, lost) && lost) conn_.close();
        // A record appended inside the rolled-back transaction is gone now. refresh reloads the
        // current record or moves to the one after it, and when even that fails the cursor is left
        // without a record.
        if (has_ && !refresh()) {
            has_ = false;
            bof_ = eof_ = true;
        }
    }

  private:
    std::string col(int field) const {
        return quoted(text::cp1250ToUtf8(schema_.fields[static_cast<size_t>(field)].name));
    }

    static std::string createSql(const std::string& qname, const TableSchema& schema) {
        // "_rid" is the real primary key of the server table. readSchema leaves the primary-key
        // index out (indisprimary), so the table's own primary index is a separate unique index.
        std::string sql = "CREATE TABLE " + qname + " (\"_rid\" bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY";
        for (const auto& f : schema.fields) sql += ", " + quoted(text::cp1250ToUtf8(f.name)) + " " + serverType(f);
        sql += "); ";
        for (const auto& f : schema.fields) {
            sql += "COMMENT ON COLUMN " + qname + "." + quoted(text::cp1250ToUtf8(f.name)) + " IS " +
                   literal(declaredType(f)) + "; ";
        }
        return sql;
    }

    // Non-unique indexes end in "_rid", the tie-break of the cursor's order, so every step is one
    // index range.
    static std::string createIndexSql(const std::string& schema, const std::string& table, const std::string& qname,
                                      const IndexDef& ix) {
        // A table T and an index K give the index name "T$K", quoted as a whole, because index
        // names must be unique across the whole schema.
        const std::string iname = quoted(table + "$" + text::cp1250ToUtf8(ix.name));
        std::string sql = std::string("CREATE ") + (ix.primary || ix.unique ? "UNIQUE " : "") + "INDEX " + iname +
                          " ON " + qname + " (";
        for (size_t i = 0; i < ix.fields.size(); ++i) {
            sql += (i ? ", " : "") + quoted(text::cp1250ToUtf8(ix.fields[i])) + (ix.descending ? " DESC" : "");
        }
        // Adding "_rid" matches buildSql, which puts "_rid" at the end of the order for non-unique
        // indexes. This lets one index range serve each cursor step.
        if (!(ix.primary || ix.unique)) sql += ", \"_rid\"";
        sql += "); COMMENT ON INDEX " + quoted(schema) + "." + iname + " IS " +
               literal(text::cp1250ToUtf8(indexComment(ix))) + "; ";
        return sql;
    }

    // A short-lived connection for structure operations.
    bool side(Connection& c) {
        // A location that failed to parse in the constructor is refused here, before any
        // connection is attempted.
        if (!validLocation_) return fail(kErrCantOpen, directory_ + " není adresa serveru"_cz);
        return c.connect(loc_.conninfo, err_);
    }

    bool existsOn(Connection& c) {
        Params p;
        // qname_ is already quoted, so to_regclass keeps the name's case. It yields NULL for a
        // missing table, and the comparison reads that as false.
        p.text(qname_);
        bool lost = false;
        Result r = c.run("SELECT to_regclass($1) IS NOT NULL", p, err_, lost);
        return r && intAt(r.get(), 0, 0) != 0;
    }

    // The open's advisory lock: false with err_ clear when somebody else holds a conflicting one.
    bool tryLock(Connection& c, bool exclusive) {
        bool lost = false;
        Params none;
        // The shared form lets several opens coexist; the exclusive form fails while any other
        // open holds the key. Both use key (schema.name, 1), the same key replaceServerTable
        // tries.
        const std::string f = exclusive ? "pg_try_advisory_lock" : "pg_try_advisory_lock_shared";
        Result r = c.run("SELECT " + f + "(hashtext(" + lockKey_ + "), 1)", none, err_, lost);
        return r && intAt(r.get(), 0, 0) != 0;
    }

    // Connects the open table: session settings, the open's lock, the layout.
    bool connectOpen() {
        if (!side(conn_)) return false;
        bool lost = false;
        // lock_timeout is set first so every lock wait of this session is bounded. It is at least
        // 1 ms, since 0 would mean no timeout.
        if (!conn_.exec("SET lock_timeout = " + std::to_string(std::max(writeWaitMs_, 1)), err_, lost)) return false;
        if (readOnly_ && !conn_.exec("SET default_transaction_read_only = on", err_, lost)) return false;
        // A refused lock leaves err_ clear, which is turned into the busy message for the mode
        // asked for.
        if (!tryLock(conn_, exclusive_)) return err_ ? false : failBusy(exclusive_);
        return readSchema(conn_, schema_);
    }

  public:
    std::unique_ptr<RowScan> scan(const std::vector<std::string>& fields) override;
    // One page of a walk (see PgRowScan): the statement run on the table's connection, a dropped
    // connection opened again. Null with `err` set on failure.
    Result scanPage(const std::string& sql, const Params& p, DbError& err) {
        // The table's err_ is cleared, so what the page reports is only this query's error, copied
        // into the walk's own `err`.
        clearError();
        Result r = query(sql, p);
        if (!r) err = err_;
        return r;
    }
    // Called by a scan's destructor, so detachScans never reaches a destroyed scan.
    void forgetScan(PgRowScan* walk) { std::erase(scans_, walk); }

  private:
    void detachScans();
    std::vector<PgRowScan*> scans_;

    // After a dropped connection: connected again with the open's lock and the same layout.
    bool reconnect() {
        // The original cause is kept so that a failed reconnect reports both errors, joined by ";
        // ".
        DbError cause = err_;
        TableSchema before = schema_;
        if (!connectOpen()) {
            err_.message = cause.message + "; " + err_.message;
            conn_.close();
            return false;
        }
        // Only the field count is compared. Either way the old layout is put back, because the
        // statements built by buildSql use its column positions.
        if (schema_.fields.size() != before.fields.size()) {
            schema_ = before;
            conn_.close();
            return fail(kErrSchema, "tabulka "_cz + name_ + " se na serveru změnila"_cz);
        }
        schema_ = before;
        return true;
    }

    // Runs a statement of the open table. A connection found dropped is opened again; outside a
    // transaction the statement is then repeated once.
    Result query(const std::string& sql, const Params& p) {
        // A connection found down before running: inside a transaction the work is lost, so that
        // is reported; outside one the table reconnects first.
        if (!conn_.ok()) {
            if (inTransaction_) return failLostTransaction();
            err_ = {kErrCantOpen, "spojení se serverem bylo přerušeno"_cz, "PostgreSQL"};
            if (!reconnect()) return nullptr;
        }
        bool lost = false;
        Result r = conn_.run(sql, p, err_, lost);
        // Only a lost connection is retried. An ordinary SQL error returns as it is. A retry that
        // succeeds clears the error left by the failed first try.
        if (r || !lost) return r;
        if (inTransaction_) return failLostTransaction();
        if (!reconnect()) return nullptr;
        r = conn_.run(sql, p, err_, lost);
        if (r) err_ = {};
        return r;
    }

    bool execRetry(const std::string& sql) {
        // Mirrors query() for statements without parameters, such as DDL, DELETE and BEGIN.
        // Reconnecting is skipped inside a transaction because the server has already rolled it
        // back.
        if (!conn_.ok() && !inTransaction_ && !reconnect()) return false;
        bool lost = false;
        if (conn_.exec(sql, err_, lost)) return true;
        if (!lost || inTransaction_) {
            if (lost) failLostTransaction();
            return false;
        }
        if (!reconnect()) return false;
        if (conn_.exec(sql, err_, lost)) {
            err_ = {};
            return true;
        }
        return false;
    }

    // Returns a null Result so that query() can return it directly; execRetry ignores the value.
    Result failLostTransaction() {
        // The server rolled the transaction back with the session.
        std::string cause = err_.message;
        inTransaction_ = false;
        conn_.close();
        err_ = {kErrCantOpen,
                "spojení se serverem se přerušilo, transakce nebyla uložena"_cz + (cause.empty() ? "" : ": " + cause),
                "PostgreSQL"};
        return nullptr;
    }

    bool readSchema(Connection& c, TableSchema& schema) {
        // Columns come in attnum order without "_rid", each with the type kept in its comment. A
        // missing table gives to_regclass NULL and no rows, which is reported as a table the
        // schema lacks.
        schema = TableSchema{};
        Params p;
        p.text(qname_);
        bool lost = false;
        Result cols = c.run(
            "SELECT a.attname::text, coalesce(col_description(a.attrelid, a.attnum), '') FROM "
            "pg_attribute a WHERE a.attrelid = to_regclass($1) AND a.attnum > 0 AND NOT "
            "a.attisdropped AND a.attname <> '_rid' ORDER BY a.attnum",
            p, err_, lost);
        if (!cols) return false;
        for (int i = 0; i < PQntuples(cols.get()); ++i) {
            schema.fields.push_back(
                fieldFromDeclared(text::utf8ToCp1250(bytesAt(cols.get(), i, 0)), bytesAt(cols.get(), i, 1)));
        }
        if (schema.fields.empty()) {
            return fail(kErrCantOpen,
                        "schéma "_cz + text::utf8ToCp1250(loc_.schema) + " neobsahuje tabulku "_cz + name_);
        }
        // The primary-key index on "_rid" is excluded. Each index name has the "<table>$" prefix
        // removed. An index whose comment does not parse is left out of the layout.
        Result ixs = c.run(
            "SELECT c.relname::text, coalesce(obj_description(i.indexrelid, 'pg_class'), '') FROM "
            "pg_index i JOIN pg_class c ON c.oid = i.indexrelid WHERE i.indrelid = to_regclass($1) "
            "AND NOT i.indisprimary ORDER BY c.oid",
            p, err_, lost);
        if (!ixs) return false;
        const std::string prefix = text::cp1250ToUtf8(name_) + "$";
        for (int i = 0; i < PQntuples(ixs.get()); ++i) {
            std::string iname = bytesAt(ixs.get(), i, 0);
            if (iname.rfind(prefix, 0) == 0) iname = iname.substr(prefix.size());
            IndexDef ix;
            if (indexFromComment(text::utf8ToCp1250(iname), text::utf8ToCp1250(bytesAt(ixs.get(), i, 1)), ix)) {
                schema.indexes.push_back(std::move(ix));
            }
        }
        return true;
    }

    // Builds every cursor statement for the active index. For a unique ascending index on A and B,
    // the order is "A ASC, B ASC" and the next record is found with ROW(A, B) > ROW($1, $2). A
    // non-unique index also gets "_rid", so each position is exact.
    void buildSql() {
        selectList_ = "\"_rid\"";
        for (size_t i = 0; i < schema_.fields.size(); ++i) selectList_ += ", " + col(static_cast<int>(i));
        orderCols_.clear();
        orderDesc_.clear();
        for (int f : keyFields_) {
            orderCols_.push_back(col(f));
            orderDesc_.push_back(desc_);
        }
        if (!unique_) {
            orderCols_.push_back("\"_rid\"");
            orderDesc_.push_back(false);
        }
        orderAsc_.clear();
        std::string orderDesc;
        for (size_t i = 0; i < orderCols_.size(); ++i) {
            orderAsc_ += (i ? ", " : "") + orderCols_[i] + (orderDesc_[i] ? " DESC" : " ASC");
            orderDesc += (i ? ", " : "") + orderCols_[i] + (orderDesc_[i] ? " ASC" : " DESC");
        }
        const std::string from = "SELECT " + selectList_ + " FROM " + qname_;
        // The number of the parameter that follows the key: with two order columns, OFFSET or
        // LIMIT is $3.
        const std::string n = std::to_string(orderCols_.size() + 1);
        sqlFirst_ = from + " ORDER BY " + orderAsc_ + " LIMIT 1";
        // The last record is the first one in the reversed order.
        sqlLast_ = from + " ORDER BY " + orderDesc + " LIMIT 1";
        sqlFirstOffset_ = from + " ORDER BY " + orderAsc_ + " LIMIT 1 OFFSET $1";
        sqlLastOffset_ = from + " ORDER BY " + orderDesc + " LIMIT 1 OFFSET $1";
        const std::string after = position(true), before = position(false);
        sqlAfter_ = from + " WHERE " + after + " ORDER BY " + orderAsc_ + " LIMIT 1";
        sqlBefore_ = from + " WHERE " + before + " ORDER BY " + orderDesc + " LIMIT 1";
        sqlAfterOffset_ = from + " WHERE " + after + " ORDER BY " + orderAsc_ + " LIMIT 1 OFFSET $" + n;
        sqlAfterBatch_ = from + " WHERE " + after + " ORDER BY " + orderAsc_ + " LIMIT $" + n;
        sqlBeforeOffset_ = from + " WHERE " + before + " ORDER BY " + orderDesc + " LIMIT 1 OFFSET $" + n;
        sqlCountBefore_ = "SELECT count(*) FROM " + qname_ + " WHERE " + before;
        sqlByRowid_ = from + " WHERE \"_rid\" = $1";
        std::string cols, marks, sets;
        for (size_t i = 0; i < schema_.fields.size(); ++i) {
            const std::string c = col(static_cast<int>(i));
            const std::string m = "$" + std::to_string(i + 1);
            cols += (i ? ", " : "") + c;
            marks += (i ? ", " : "") + m;
            sets += (i ? ", " : "") + c + " = " + m;
        }
        sqlInsert_ = "INSERT INTO " + qname_ + " (" + cols + ") VALUES (" + marks + ") RETURNING " + selectList_;
        // The record as the cursor read it: its row number and every value.
        const size_t nf = schema_.fields.size();
        // Matches bindCurrent's order: "_rid" is $nf+1 and the old values follow from $nf+2.
        std::string asRead = " WHERE \"_rid\" = $" + std::to_string(nf + 1);
        for (size_t i = 0; i < nf; ++i)
            asRead += " AND " + col(static_cast<int>(i)) + " = $" + std::to_string(nf + 2 + i);
        sqlUpdate_ = "UPDATE " + qname_ + " SET " + sets + asRead + " RETURNING " + selectList_;
        std::string asReadDel = " WHERE \"_rid\" = $1";
        for (size_t i = 0; i < nf; ++i)
            asReadDel += " AND " + col(static_cast<int>(i)) + " = $" + std::to_string(i + 2);
        sqlDelete_ = "DELETE FROM " + qname_ + asReadDel + " RETURNING \"_rid\"";
    }

    // "Comes after (or before) the current record" in the active order, the key in $1..$n.
    std::string position(bool after) const {
        // When every column has the same direction, one row comparison serves, and it can use the
        // index. Mixed directions happen for a descending non-unique index followed by "_rid"
        // ascending. For key K, "after" then becomes (K < $1) OR (K = $1 AND "_rid" > $2).
        bool uniform = true;
        for (bool d : orderDesc_) uniform = uniform && d == orderDesc_.front();
        const size_t n = orderCols_.size();
        if (uniform) {
            const bool greater = after != orderDesc_.front();
            std::string l = "(", r = "(";
            for (size_t i = 0; i < n; ++i) {
                l += (i ? ", " : "") + orderCols_[i];
                r += (i ? ", $" : "$") + std::to_string(i + 1);
            }
            return "ROW" + l + ") " + (greater ? ">" : "<") + " ROW" + r + ")";
        }
        std::string cond;
        for (size_t i = 0; i < n; ++i) {
            if (i) cond += " OR ";
            cond += "(";
            for (size_t j = 0; j < i; ++j) cond += orderCols_[j] + " = $" + std::to_string(j + 1) + " AND ";
            const bool greater = after != orderDesc_[i];
            cond += orderCols_[i] + (greater ? " > $" : " < $") + std::to_string(i + 1) + ")";
        }
        return "(" + cond + ")";
    }

    // Strings are cut at the first zero byte and to the field size in CP1250 bytes, then converted
    // to UTF-8. Bytes are padded or cut to the field size. When matching a record as read
    // (asStored), bytes keep their stored length and flags their stored number, so the WHERE
    // compares equal.
    void bindValue(Params& p, int field, const Value& v, bool asStored = false) const {
        const FieldDef& f = schema_.fields[static_cast<size_t>(field)];
        switch (f.type) {
            case FieldType::String: {
                std::string s = v.str.substr(0, std::min(v.str.size(), v.str.find('\0')));
                if (!asStored && f.size > 0 && s.size() > static_cast<size_t>(f.size))
                    s.resize(static_cast<size_t>(f.size));
                p.text(text::cp1250ToUtf8(s));
                break;
            }
            case FieldType::Bytes: {
                std::string b = v.str;
                b.resize(asStored ? static_cast<size_t>(v.num) : static_cast<size_t>(f.size), '\0');
                p.bytes(std::move(b));
                break;
            }
            case FieldType::Boolean:
                p.num(asStored ? v.num : v.num != 0);
                break;
            default:
                p.num(v.num);
                break;
        }
    }

    // The current record as read: row number first, then every value.
    void bindCurrent(Params& p) const {
        p.num(rowid_);
        for (size_t i = 0; i < cur_.size(); ++i) bindValue(p, static_cast<int>(i), cur_[i], true);
    }

    // Binds $1 to $n for position(): the key fields of the current record, then "_rid" when the
    // index is not unique.
    void bindKey(Params& p) const {
        for (int f : keyFields_) bindValue(p, f, cur_[static_cast<size_t>(f)]);
        if (!unique_) p.num(rowid_);
    }

    void readRow(const PGresult* r, int row) {
        // Any positioned read throws away the read-ahead and restarts batch growth.
        dropAhead();
        aheadBatch_ = 0;
        rowid_ = readRowInto(r, row, cur_);
        has_ = true;
    }

    long long readRowInto(const PGresult* r, int row, Record& out) const {
        out.resize(schema_.fields.size());
        for (size_t i = 0; i < schema_.fields.size(); ++i) {
            // Column 0 of every select list is "_rid", so field i is column i+1.
            const int c = static_cast<int>(i) + 1;
            Value& v = out[i];
            switch (schema_.fields[i].type) {
                case FieldType::String:
                    v.str = text::utf8ToCp1250(bytesAt(r, row, c));
                    v.num = 0;
                    break;
                case FieldType::Bytes:
                    v.str = bytesAt(r, row, c);
                    v.num = static_cast<long long>(v.str.size());  // the stored length, for finding it again
                    v.str.resize(static_cast<size_t>(schema_.fields[i].size), '\0');
                    break;
                default:
                    v.num = intAt(r, row, c);
                    v.str.clear();
                    break;
            }
        }
        return intAt(r, row, 0);
    }

    void dropAhead() {
        ahead_.clear();
        aheadPos_ = 0;
    }

    // Reads up to `count` rows after the current one. The first row becomes the current record;
    // the rest wait in ahead_, stamped with changes_ and the time of reading for next()'s checks.
    int fetchAhead(size_t count) {
        dropAhead();
        Params p;
        bindKey(p);
        p.num(static_cast<long long>(count));
        Result r = query(sqlAfterBatch_, p);
        if (!r) return -1;
        const int rows = PQntuples(r.get());
        if (rows == 0) return 0;
        ahead_.resize(static_cast<size_t>(rows));
        for (int i = 0; i < rows; ++i)
            ahead_[static_cast<size_t>(i)].rowid = readRowInto(r.get(), i, ahead_[static_cast<size_t>(i)].record);
        rowid_ = ahead_[0].rowid;
        std::swap(cur_, ahead_[0].record);
        aheadPos_ = 1;
        aheadChanges_ = changes_;
        aheadRead_ = std::chrono::steady_clock::now();
        has_ = true;
        return 1;
    }

    int fetchOne(const std::string& sql, bool relative, long offset) {
        Params p;
        if (relative) bindKey(p);
        // The offset is bound only for statements with an OFFSET parameter. After the key
        // parameters of a relative read it lands on $n+1; on its own it is $1, as buildSql
        // numbered them.
        if (sql.size() > 8 && sql.find("OFFSET $") != std::string::npos) p.num(offset);
        Result r = query(sql, p);
        if (!r) return -1;
        if (PQntuples(r.get()) == 0) return 0;
        readRow(r.get(), 0);
        return 1;
    }

    int loadRowid(long long rowid) {
        Params p;
        p.num(rowid);
        Result r = query(sqlByRowid_, p);
        if (!r) return -1;
        if (PQntuples(r.get()) == 0) return 0;
        readRow(r.get(), 0);
        bof_ = eof_ = false;
        return 1;
    }

    bool positionAfterRemoved() {
        // cur_ still holds the removed record's values, so the record after it in the active order
        // is found. Without one the cursor goes to the last record. An empty table leaves no
        // current record and returns true; only a failed query gives false.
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

    bool refreshCounts() {
        Params none;
        std::string sql = "SELECT count(*)";
        // The smallest and largest key come in the same query as the count. For example, keys 5 to
        // 9 with count 5 give 9 - 5 + 1 = 5, so they are contiguous; keys 5, 6 and 9 with count 3
        // are not. On an empty table coalesce gives 0 and -1.
        if (contiguousCandidate_) {
            const std::string c = col(keyFields_[0]);
            sql += ", coalesce(min(" + c + "), 0), coalesce(max(" + c + "), -1)";
        }
        Result r = query(sql + " FROM " + qname_, none);
        if (!r) return false;
        count_ = static_cast<long>(intAt(r.get(), 0, 0));
        contiguous_ = false;
        if (contiguousCandidate_ && count_ > 0) {
            minKey_ = intAt(r.get(), 0, 1);
            contiguous_ = intAt(r.get(), 0, 2) - minKey_ + 1 == count_;
        }
        return true;
    }

    // The whole table in one snapshot into "<directory>/<name>" of either engine. The copy is built
    // under a name of its own and takes its final name only when complete.
    bool copyInto(const std::string& directory, const std::string& name, DbError& err) {
        // The copy reads on a side connection of its own, so the open table's cursor and
        // transaction are untouched.
        Connection c;
        if (!validLocation_) {
            err = {kErrCantOpen, directory_ + " není adresa serveru"_cz, "PostgreSQL"};
            return false;
        }
        if (!c.connect(loc_.conninfo, err)) return false;
        bool lost = false;
        // REPEATABLE READ keeps the layout and every fetched batch in one snapshot, even while
        // stations write meanwhile.
        if (!c.exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", err, lost)) return false;
        TableSchema s;
        {
            // readSchema reports through the table's own err_, so its result is moved to `err` and
            // the table's error is put back.
            DbError keep = err_;
            const bool ok = readSchema(c, s);
            if (!ok) err = err_;
            err_ = keep;
            if (!ok) return false;
        }
        // The process id in the temporary name keeps copies made by two processes at once apart.
        const std::string tmpName = name + ".new" + std::to_string(::getpid());
        std::string tmpDir;
        std::unique_ptr<EngineTable> dest;
        if (isServerLocation(directory)) {
            dest = engine().table(directory, tmpName);
        } else {
            // A file copy is built in a folder of its own beside the destination and then moved in.
            tmpDir = directory + "/." + name + ".new" + std::to_string(::getpid());
            // An existing folder, left by an earlier copy of this process id, is accepted.
            if (::mkdir(text::cp1250ToUtf8(tmpDir).c_str(), 0700) != 0 && errno != EEXIST) {
                err = {kErrCantOpen, "adresář "_cz + tmpDir + ": " + text::utf8ToCp1250(std::strerror(errno)),
                       "PostgreSQL"};
                return false;
            }
            // The file copy gets its final name inside the temporary folder, so moving it in only
            // changes the directory.
            dest = SqliteEngine().table(tmpDir, name);
        }
        // Removes the partial copy: for files, the table file, its ".lck" file and the folder; on
        // a server, the temporary table.
        auto cleanup = [&] {
            if (dest) {
                dest->close();
                if (!tmpDir.empty()) {
                    const std::string f = text::cp1250ToUtf8(tmpDir + "/" + name + ".DB");
                    ::unlink(f.c_str());
                    ::unlink((f + ".lck").c_str());
                    ::rmdir(text::cp1250ToUtf8(tmpDir).c_str());
                } else {
                    (void)dest->drop();
                }
            }
        };
        auto destFail = [&] {
            err = dest->lastError();
            cleanup();
            return false;
        };
        if (!dest->create(s) || !dest->open(true, false) || !dest->beginTransaction()) return destFail();
        std::string select = "SELECT ";
        for (size_t i = 0; i < s.fields.size(); ++i)
            select += (i ? ", " : "") + quoted(text::cp1250ToUtf8(s.fields[i].name));
        // The cursor lives in the snapshot transaction. Fetching 2000 rows at a time bounds memory
        // for a table of any size.
        if (!c.exec("DECLARE copy_cursor NO SCROLL CURSOR FOR " + select + " FROM " + qname_ + " ORDER BY \"_rid\"",
                    err, lost)) {
            cleanup();
            return false;
        }
        Params none;
        long long copied = 0;
        for (;;) {
            Result r = c.run("FETCH 2000 FROM copy_cursor", none, err, lost);
            if (!r) {
                cleanup();
                return false;
            }
            const int rows = PQntuples(r.get());
            if (rows == 0) break;
            // The record is reused for every row; each of its fields is overwritten before it is
            // appended.
            Record rec(s.fields.size());
            for (int row = 0; row < rows; ++row) {
                for (size_t i = 0; i < s.fields.size(); ++i) {
                    const int col = static_cast<int>(i);
                    Value& v = rec[i];
                    switch (s.fields[i].type) {
                        case FieldType::String:
                            v.str = text::utf8ToCp1250(bytesAt(r.get(), row, col));
                            break;
                        case FieldType::Bytes:
                            v.str = bytesAt(r.get(), row, col);
                            break;
                        default:
                            // This select list has no "_rid", so field i is column i here, unlike
                            // readRowInto.
                            v.num = intAt(r.get(), row, col);
                            break;
                    }
                }
                if (!dest->append(rec)) return destFail();
                ++copied;
            }
        }
        if (!dest->commit()) return destFail();
        // The copy's count must equal the rows appended, or the copy is discarded and the
        // destination left as it was.
        const long destCount = dest->recordCount();
        if (destCount != copied) {
            err = {kErrError,
                   "kopie má "_cz + std::to_string(destCount) + " záznamů místo "_cz + std::to_string(copied),
                   "PostgreSQL"};
            cleanup();
            return false;
        }
        dest->close();
        (void)c.exec("COMMIT", err, lost);
        if (tmpDir.empty()) {
            if (!replaceServerTable(directory, tmpName, name, s, err)) {
                cleanup();
                return false;
            }
            return true;
        }
        const std::string from = text::cp1250ToUtf8(tmpDir + "/" + name + ".DB");
        // The file is made readable and writable by group before it takes its final place.
        if (::chmod(from.c_str(), 0660) != 0) {
            err = {kErrCantOpen,
                   "soubor "_cz + tmpDir + "/" + name + ".DB: " + text::utf8ToCp1250(std::strerror(errno)),
                   "PostgreSQL"};
            cleanup();
            return false;
        }
        // A table file that a station holds open (a restore onto a station's tables) is not
        // replaced under it.
        std::string moveError;
        if (!moveTableFileInto(tmpDir + "/" + name + ".DB", directory, name, moveError)) {
            err = {kErrBusy, moveError, "PostgreSQL"};
            cleanup();
            return false;
        }
        ::unlink((from + ".lck").c_str());
        ::rmdir(text::cp1250ToUtf8(tmpDir).c_str());
        return true;
    }

    // Returns false, so one-line failures can be written as "return fail(…)".
    bool fail(int code, std::string message) {
        err_ = {code, std::move(message), "PostgreSQL"};
        return false;
    }
    void clearError() {
        // Only an error that is set is replaced, so most calls cost nothing.
        if (err_.code != 0) err_ = {};
    }
    // The message depends on the lock that was refused: another program has the table open, or has
    // it open exclusively.
    bool failBusy(bool exclusive) {
        return fail(kErrBusy, exclusive ? "tabulku "_cz + name_ + " má otevřenou jiný program"_cz
                                        : "tabulku "_cz + name_ + " má výhradně otevřenou jiný program"_cz);
    }
    bool failGone() {
        return fail(kErrNotFound, "záznam tabulky "_cz + name_ + " mezitím změnila nebo smazala jiná stanice"_cz);
    }
    bool notOpen() { return fail(kErrMisuse, "tabulka "_cz + name_ + " není otevřena"_cz); }
    bool writable() {
        if (!isOpen()) return notOpen();
        if (readOnly_) return fail(8, "tabulka "_cz + name_ + " je otevřena jen pro čtení"_cz);
        return true;
    }
    // close() is used to undo a half-done open, and it must not overwrite the error that caused
    // it.
    void closeKeepingError() {
        DbError keep = err_;
        close();
        err_ = std::move(keep);
    }

    std::string directory_, name_, path_, qname_, lockKey_;
    ServerLocation loc_;
    bool validLocation_ = false;
    Connection conn_;
    // exclusive_ and readOnly_ are kept so that reconnect() opens again with the same lock mode
    // and session settings.
    bool open_ = false, exclusive_ = false, readOnly_ = false, inTransaction_ = false;
    // Starts at kWriteWaitMs and is used by connectOpen for lock_timeout, including after a
    // reconnect.
    int writeWaitMs_ = kWriteWaitMs;
    DbError err_;
    TableSchema schema_;

    std::string activeName_;
    std::vector<int> keyFields_;
    bool unique_ = false, desc_ = false;
    std::vector<std::string> orderCols_;
    std::vector<bool> orderDesc_;
    std::string selectList_, orderAsc_;
    std::string sqlFirst_, sqlLast_, sqlFirstOffset_, sqlLastOffset_, sqlAfter_, sqlBefore_, sqlAfterOffset_,
        sqlBeforeOffset_, sqlAfterBatch_, sqlCountBefore_, sqlByRowid_, sqlInsert_, sqlUpdate_, sqlDelete_;

    // has_ tells whether cur_ and rowid_ hold a record. rowid_ is that record's "_rid", used to
    // find it again in refresh, update and delete.
    bool has_ = false;
    long long rowid_ = 0;
    Record cur_, empty_;
    bool bof_ = true, eof_ = true;

    struct Ahead {
        long long rowid = 0;
        Record record;
    };
    std::vector<Ahead> ahead_;
    size_t aheadPos_ = 0, aheadBatch_ = 0;
    // changes_ counts this table's writes and transaction ends. aheadChanges_ starts at -1 so no
    // batch counts as fresh until fetchAhead stamps one.
    long long changes_ = 0, aheadChanges_ = -1;
    std::chrono::steady_clock::time_point aheadRead_, lastStep_;

    // These hold as of the last refreshCounts; seek and sequenceNumber refresh them before each
    // use.
    long count_ = 0;
    bool contiguousCandidate_ = false, contiguous_ = false;
    long long minKey_ = 0;
};

// A forward walk over some fields of a table on the server, in pages of records by the integer
// primary key (each page a keyed range query, so a walk never counts past the records before it).
class PgRowScan final : public RowScan {
  public:
    // `keyColumn` is the key's position in the select list, which scan() puts last.
    PgRowScan(PgTable* table, std::string sql, int keyColumn) : table_(table), sql_(std::move(sql)), key_(keyColumn) {}
    ~PgRowScan() override {
        if (table_) table_->forgetScan(this);
    }
    PgRowScan(const PgRowScan&) = delete;
    PgRowScan& operator=(const PgRowScan&) = delete;
    void detach() { table_ = nullptr; }

    // Only sets the first key; the first page is read by the first step().
    bool start(long long from) override {
        stop();
        err_ = {};
        if (!table_) return closed();
        next_ = from;
        done_ = false;
        return true;
    }
    // Returns 1 when a row is ready, 0 at the end and -1 on error. For example, a full page of
    // 2000 rows ending at key 2500 sets the next page to start at 2501. A page shorter than 2000
    // is the last one.
    int step() override {
        if (!table_) {
            closed();
            return -1;
        }
        // Rows of the page already read are served without a query.
        if (page_ && row_ + 1 < rows_) {
            ++row_;
            return 1;
        }
        if (done_) {
            stop();
            return 0;
        }
        Params p;
        p.num(next_);
        p.num(kPage);
        Result r = table_->scanPage(sql_, p, err_);
        if (!r) {
            stop();
            return -1;
        }
        page_ = std::move(r);
        rows_ = PQntuples(page_.get());
        row_ = 0;
        if (rows_ < kPage) done_ = true;
        if (rows_ == 0) {
            stop();
            return 0;
        }
        next_ = intAt(page_.get(), rows_ - 1, key_) + 1;
        return 1;
    }
    void stop() override {
        page_.reset();
        rows_ = 0;
        row_ = -1;
        done_ = true;
    }
    // Column values come from the current page in binary; before the first step, or after the end,
    // they are 0 and empty.
    long long integer(int column) const override { return page_ ? intAt(page_.get(), row_, column) : 0; }
    std::string_view text(int column) const override {
        if (!page_) return {};
        return {PQgetvalue(page_.get(), row_, column), static_cast<size_t>(PQgetlength(page_.get(), row_, column))};
    }
    const DbError& error() const override { return err_; }

  private:
    static constexpr int kPage = 2000;
    bool closed() {
        err_ = {kErrMisuse, "tabulka byla zavřena"_cz, "PostgreSQL"};
        return false;
    }

    PgTable* table_;
    std::string sql_;
    int key_;
    Result page_;
    int rows_ = 0;
    int row_ = -1;
    long long next_ = 0;
    bool done_ = true;
    DbError err_;
};

void PgTable::detachScans() {
    // After close, the table clears each scan's pointer, so a scan that outlives it reports a
    // closed table.
    for (PgRowScan* walk : scans_) walk->detach();
    scans_.clear();
}

std::unique_ptr<RowScan> PgTable::scan(const std::vector<std::string>& fields) {
    clearError();
    if (!isOpen()) {
        notOpen();
        return nullptr;
    }
    const IndexDef* primary = nullptr;
    for (const auto& ix : schema_.indexes) {
        if (ix.primary) primary = &ix;
    }
    // Paging by key needs a primary index on one ascending integer field.
    const int key = primary && primary->fields.size() == 1 ? schema_.fieldIndex(primary->fields[0]) : -1;
    if (key < 0 || schema_.fields[static_cast<size_t>(key)].type != FieldType::Integer || primary->descending) {
        fail(kErrMisuse, "tabulka "_cz + name_ + " nemá celočíselný primární klíč"_cz);
        return nullptr;
    }
    std::string sql = "SELECT ";
    for (const auto& f : fields) {
        const int i = schema_.fieldIndex(f);
        if (i < 0) {
            fail(kErrError, "tabulka "_cz + name_ + " nemá pole "_cz + f);
            return nullptr;
        }
        sql += col(i) + ", ";
    }
    // The key comes last: the next page starts after the last key of this one.
    sql += col(key) + " FROM " + qname_ + " WHERE " + col(key) + " >= $1 ORDER BY " + col(key) + " LIMIT $2";
    auto walk = std::make_unique<PgRowScan>(this, sql, static_cast<int>(fields.size()));
    scans_.push_back(walk.get());
    return walk;
}

}  // namespace

// Builds the copy under a temporary name in one transaction, checks its count, then puts it in
// place of `name` through replaceServerTable. `copied` counts the appended records even when the
// copy fails later.
bool copyToServer(EngineTable& src, const std::string& location, const std::string& name, DbError& err,
                  long long& copied) {
    copied = 0;
    const std::string tmpName = name + ".new" + std::to_string(::getpid());
    PgTable dest(location, tmpName);
    auto destFail = [&] {
        err = dest.lastError();
        dest.close();
        (void)dest.drop();
        return false;
    };
    if (!dest.create(src.schema(), false) || !dest.open(true, false) || !dest.beginTransaction()) return destFail();
    // Reads the source in its primary order from its first record.
    if (!src.selectIndex("") || !src.first()) {
        err = src.lastError();
        dest.rollback();
        return destFail();
    }
    while (src.hasCurrent()) {
        if (!dest.append(src.current())) return destFail();
        ++copied;
        // next() returns false both at the end and on a failure; lastError, checked after the
        // loop, tells the two apart.
        if (!src.next()) break;
    }
    if (src.lastError()) {
        err = src.lastError();
        dest.rollback();
        dest.close();
        (void)dest.drop();
        return false;
    }
    if (!dest.commit()) return destFail();
    const long count = dest.recordCount();
    if (count != copied) {
        err = {kErrError, "kopie má "_cz + std::to_string(count) + " záznamů místo "_cz + std::to_string(copied),
               "PostgreSQL"};
        dest.close();
        (void)dest.drop();
        return false;
    }
    dest.close();
    if (!replaceServerTable(location, tmpName, name, src.schema(), err)) {
        (void)dest.drop();
        return false;
    }
    return true;
}

// Returns false only when the server cannot be asked. Otherwise `present` tells whether the schema
// exists.
bool serverSchemaPresent(const std::string& location, bool& present, std::string& error) {
    ServerLocation loc;
    if (!parseServerLocation(location, loc, error)) return false;
    Connection c;
    DbError err;
    bool lost = false;
    Params p;
    p.text(loc.schema);
    Result r;
    if (c.connect(loc.conninfo, err)) r = c.run("SELECT count(*) FROM pg_namespace WHERE nspname = $1", p, err, lost);
    if (!r) {
        error = err.text();
        return false;
    }
    present = intAt(r.get(), 0, 0) > 0;
    return true;
}

bool serverExec(const std::string& location, const std::string& sql, std::string& error) {
    ServerLocation loc;
    if (!parseServerLocation(location, loc, error)) return false;
    Connection c;
    DbError err;
    bool lost = false;
    // One PQexec, so `sql` may hold several statements separated by semicolons.
    if (!c.connect(loc.conninfo, err) || !c.exec(sql, err, lost)) {
        error = err.text();
        return false;
    }
    return true;
}

std::unique_ptr<EngineTable> PgEngine::table(const std::string& directory, const std::string& name) {
    return std::make_unique<PgTable>(directory, name);
}

RoutingEngine::RoutingEngine() : files_(std::make_unique<SqliteEngine>()), server_(std::make_unique<PgEngine>()) {}
RoutingEngine::~RoutingEngine() = default;

std::unique_ptr<EngineTable> RoutingEngine::table(const std::string& directory, const std::string& name) {
    // Server addresses go to the PostgreSQL engine; every other location is a directory of table
    // files.
    return isServerLocation(directory) ? server_->table(directory, name) : files_->table(directory, name);
}

}  // namespace vrx::db
