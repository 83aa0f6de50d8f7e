// The PostgreSQL client library, loaded when the server engine first calls it rather than at every
// program start. libpq brings some twenty libraries with it (TLS, Kerberos, LDAP), whose loading
// and relocation cost every start of every program some ten milliseconds, although most stations
// keep their tables in files and never reach a server.
//
// The functions below are the part of libpq's interface the server engine uses, with libpq's own
// names and prototypes (libpq-fe.h declares them, so the compiler checks that they match): each
// forwards to the library's function. Without the library each behaves as libpq does for a missing
// connection or result, a connection cannot be made and libpqLoadError() names the cause.
#include "db/libpq_runtime.h"

#include <dlfcn.h>
#include <libpq-fe.h>

namespace vrx::db {

namespace {

// libpq's interface version (the soname has been .5 since PostgreSQL 8.x).
constexpr const char* kLibpq = "libpq.so.5";

struct Libpq {
    std::string error;  // empty when loaded
    decltype(&::PQconnectdbParams) connectdbParams = nullptr;
    decltype(&::PQfinish) finish = nullptr;
    decltype(&::PQstatus) status = nullptr;
    decltype(&::PQtransactionStatus) transactionStatus = nullptr;
    decltype(&::PQerrorMessage) errorMessage = nullptr;
    decltype(&::PQsetClientEncoding) setClientEncoding = nullptr;
    decltype(&::PQsetNoticeProcessor) setNoticeProcessor = nullptr;
    decltype(&::PQexec) exec = nullptr;
    decltype(&::PQprepare) prepare = nullptr;
    decltype(&::PQexecPrepared) execPrepared = nullptr;
    decltype(&::PQresultStatus) resultStatus = nullptr;
    decltype(&::PQresultErrorMessage) resultErrorMessage = nullptr;
    decltype(&::PQresultErrorField) resultErrorField = nullptr;
    decltype(&::PQntuples) ntuples = nullptr;
    decltype(&::PQgetvalue) getvalue = nullptr;
    decltype(&::PQgetlength) getlength = nullptr;
    decltype(&::PQclear) clear = nullptr;
};

template <typename F>
void bind(void* handle, F& f, const char* name, std::string& missing) {
    f = reinterpret_cast<F>(dlsym(handle, name));
    if (!f && missing.empty()) missing = name;
}

Libpq load(const char* file) {
    Libpq lib;
    // Local: its symbols stay out of the program's scope; every function is resolved now, so a
    // library that lacks one is refused here rather than failing in the middle of a transaction.
    void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* e = dlerror();
        lib.error = e ? e : std::string(file) + ": knihovnu nelze načíst";
        return lib;
    }
    std::string missing;
    bind(handle, lib.connectdbParams, "PQconnectdbParams", missing);
    bind(handle, lib.finish, "PQfinish", missing);
    bind(handle, lib.status, "PQstatus", missing);
    bind(handle, lib.transactionStatus, "PQtransactionStatus", missing);
    bind(handle, lib.errorMessage, "PQerrorMessage", missing);
    bind(handle, lib.setClientEncoding, "PQsetClientEncoding", missing);
    bind(handle, lib.setNoticeProcessor, "PQsetNoticeProcessor", missing);
    bind(handle, lib.exec, "PQexec", missing);
    bind(handle, lib.prepare, "PQprepare", missing);
    bind(handle, lib.execPrepared, "PQexecPrepared", missing);
    bind(handle, lib.resultStatus, "PQresultStatus", missing);
    bind(handle, lib.resultErrorMessage, "PQresultErrorMessage", missing);
    bind(handle, lib.resultErrorField, "PQresultErrorField", missing);
    bind(handle, lib.ntuples, "PQntuples", missing);
    bind(handle, lib.getvalue, "PQgetvalue", missing);
    bind(handle, lib.getlength, "PQgetlength", missing);
    bind(handle, lib.clear, "PQclear", missing);
    if (!missing.empty()) {
        Libpq none;
        none.error = std::string(file) + ": knihovna nemá funkci " + missing;
        // The library stays loaded: closing it could run its destructors under a thread using it.
        return none;
    }
    return lib;
}

const Libpq& libpq() {
    static const Libpq lib = load(kLibpq);
    return lib;
}

}  // namespace

const std::string& libpqLoadError() {
    return libpq().error;
}

std::string libpqLoadErrorOf(const std::string& file) {
    return load(file.c_str()).error;
}

}  // namespace vrx::db

using vrx::db::libpq;

extern "C" {

PGconn* PQconnectdbParams(const char* const* keywords, const char* const* values, int expand_dbname) {
    return libpq().connectdbParams ? libpq().connectdbParams(keywords, values, expand_dbname) : nullptr;
}

void PQfinish(PGconn* conn) {
    if (libpq().finish) libpq().finish(conn);
}

ConnStatusType PQstatus(const PGconn* conn) {
    return libpq().status ? libpq().status(conn) : CONNECTION_BAD;
}

PGTransactionStatusType PQtransactionStatus(const PGconn* conn) {
    return libpq().transactionStatus ? libpq().transactionStatus(conn) : PQTRANS_UNKNOWN;
}

char* PQerrorMessage(const PGconn* conn) {
    // The loading error outlives every caller (the library's state is built once per process).
    return libpq().errorMessage ? libpq().errorMessage(conn) : const_cast<char*>(libpq().error.c_str());
}

int PQsetClientEncoding(PGconn* conn, const char* encoding) {
    return libpq().setClientEncoding ? libpq().setClientEncoding(conn, encoding) : -1;
}

PQnoticeProcessor PQsetNoticeProcessor(PGconn* conn, PQnoticeProcessor proc, void* arg) {
    return libpq().setNoticeProcessor ? libpq().setNoticeProcessor(conn, proc, arg) : nullptr;
}

PGresult* PQexec(PGconn* conn, const char* query) {
    return libpq().exec ? libpq().exec(conn, query) : nullptr;
}

PGresult* PQprepare(PGconn* conn, const char* stmtName, const char* query, int nParams, const Oid* paramTypes) {
    return libpq().prepare ? libpq().prepare(conn, stmtName, query, nParams, paramTypes) : nullptr;
}

PGresult* PQexecPrepared(PGconn* conn, const char* stmtName, int nParams, const char* const* paramValues,
                         const int* paramLengths, const int* paramFormats, int resultFormat) {
    return libpq().execPrepared
               ? libpq().execPrepared(conn, stmtName, nParams, paramValues, paramLengths, paramFormats, resultFormat)
               : nullptr;
}

ExecStatusType PQresultStatus(const PGresult* res) {
    return libpq().resultStatus ? libpq().resultStatus(res) : PGRES_FATAL_ERROR;
}

char* PQresultErrorMessage(const PGresult* res) {
    static char empty[] = "";
    return libpq().resultErrorMessage ? libpq().resultErrorMessage(res) : empty;
}

char* PQresultErrorField(const PGresult* res, int fieldcode) {
    return libpq().resultErrorField ? libpq().resultErrorField(res, fieldcode) : nullptr;
}

int PQntuples(const PGresult* res) {
    return libpq().ntuples ? libpq().ntuples(res) : 0;
}

char* PQgetvalue(const PGresult* res, int tup_num, int field_num) {
    return libpq().getvalue ? libpq().getvalue(res, tup_num, field_num) : nullptr;
}

int PQgetlength(const PGresult* res, int tup_num, int field_num) {
    return libpq().getlength ? libpq().getlength(res, tup_num, field_num) : 0;
}

void PQclear(PGresult* res) {
    if (libpq().clear) libpq().clear(res);
}

}  // extern "C"
