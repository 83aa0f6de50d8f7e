// Drawing a page of a log window anywhere in a table of one million records: the full operating
// log (an in-memory log over HISTOR, one keyed read per line), the audit and an archive of the full
// log (paged by position through the table), and HISTOR paged by position in the order of its
// secondary index "DatumCislo" (no contiguous key to go by). Each page of 60 lines is drawn as the
// window draws it (LOGVIEW::rows) at random places, and the same rows are read by the bare keyed
// SQLite statement
//
//   SELECT ... FROM <table> WHERE Cislo = ?      (prepared once, one step per row)
//
// in turns with the drawing. Prints both times per page (best and median of the places) and their
// ratio (the goal is 2.0 or less), and the positional read alone near the start, in the middle and
// near the end of the secondary order, which must not grow with the position (and the first such
// read, which walks the index once to build the table's directory of positions).
//
//   page_bench [records] [directory]   (default 1000000 records in a temporary directory, removed
//                                       afterwards; a directory given is kept and its tables reused
//                                       when they hold the same number of records)
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "db/tables.h"
#include "gui/logs/log_source.h"
#include "gui/logs/logview.h"
#include "logs/deniky.h"
#include "settings/inisoubor.h"
#include "text/strutil.h"

using namespace vrx;
using namespace vrx::gui;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kPage = 60;
constexpr int kPlaces = 200;

double micros(Clock::time_point since) {
    return std::chrono::duration<double, std::micro>(Clock::now() - since).count();
}

std::string panelLine(long n) {
    static const char* kWords[] = {"KARTA 123456  PRISTUP POVOLEN  CTECKA 3", "POPLACH      ZONA 0017  Sklad",
                                   "ZAPNUTI      SKUPINA 2  UZIVATEL 011 Novak", "TEST KOMUNIKACE OK",
                                   "VSTUP   Dvo\xF8\xE1k"};
    int sec = static_cast<int>(n * 7 % 86400);
    return text::format("%02d:%02d:%02d  %s", sec / 3600, sec / 60 % 60, sec % 60, kWords[n % 5]);
}

bool buildHistor(long records) {
    TABHISTOR h;
    if (!h.create() || !h.open(0, 1, 0)) return false;
    for (long n = 1; n <= records;) {
        if (!h.beginTransaction()) return false;
        for (int k = 0; k < 50000 && n <= records; ++k, ++n) {
            h.clearRecord();
            h.rec.Cislo = static_cast<int>(n);
            // Days not in the order of the numbers: the secondary order differs from the primary.
            h.rec.Datum = 45292 + (n * 7919) % 400;
            setText(h.rec.Retezec, panelLine(n));
            if (!h.save(1)) return false;
        }
        if (!h.commitTransaction()) return false;
    }
    return true;
}

bool buildAudit(long records) {
    TABAUDIT a;
    if (!a.create() || !a.open(0, 1, 0)) return false;
    for (long n = 1; n <= records;) {
        if (!a.beginTransaction()) return false;
        for (int k = 0; k < 50000 && n <= records; ++k, ++n) {
            a.clearRecord();
            a.rec.Cislo = static_cast<int>(n);
            a.rec.Datum = 45292 + n / 3000;
            a.rec.Cas = static_cast<int>(n % 86400);
            setText(a.rec.Operator, "Dispecer");
            setText(a.rec.Udalost, text::format("Prihlaseni operatora na stanici %ld", n % 17));
            if (!a.save(1)) return false;
        }
        if (!a.commitTransaction()) return false;
    }
    return true;
}

// The peer: the rows of a page by their keys through one prepared statement.
class KeyedReads {
  public:
    KeyedReads(const std::string& path, const std::string& table, const std::string& columns) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return;
        const std::string sql = "SELECT " + columns + " FROM \"" + table + "\" WHERE Cislo = ?1";
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st_, nullptr) != SQLITE_OK) st_ = nullptr;
    }
    ~KeyedReads() {
        sqlite3_finalize(st_);
        sqlite3_close(db_);
    }
    bool ok() const { return st_ != nullptr; }
    // Reads the rows; returns the bytes read (so that nothing is optimized away), −1 on failure.
    long read(const std::vector<int>& keys) {
        long bytes = 0;
        for (int k : keys) {
            sqlite3_bind_int(st_, 1, k);
            if (sqlite3_step(st_) != SQLITE_ROW) {
                sqlite3_reset(st_);
                return -1;
            }
            for (int c = 0; c < sqlite3_column_count(st_); ++c) {
                if (sqlite3_column_type(st_, c) == SQLITE_INTEGER)
                    bytes += static_cast<long>(sqlite3_column_int64(st_, c) & 1);
                else
                    bytes += sqlite3_column_bytes(st_, c) + (sqlite3_column_blob(st_, c) ? 1 : 0);
            }
            sqlite3_reset(st_);
        }
        return bytes;
    }
    // The keys of the rows at 0-based positions first..first+n−1 of an order (not timed).
    std::vector<int> keysAt(const std::string& table, const std::string& order, long first, int n) {
        std::vector<int> keys;
        sqlite3_stmt* st = nullptr;
        const std::string sql = "SELECT Cislo FROM \"" + table + "\" ORDER BY " + order + " LIMIT ?1 OFFSET ?2";
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return keys;
        sqlite3_bind_int(st, 1, n);
        sqlite3_bind_int64(st, 2, first);
        while (sqlite3_step(st) == SQLITE_ROW) keys.push_back(sqlite3_column_int(st, 0));
        sqlite3_finalize(st);
        return keys;
    }

  private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* st_ = nullptr;
};

struct Figures {
    std::vector<double> draw, peer;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}
double best(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

// Draws pages at random places of the view and reads the same rows by key, in turns.
bool measure(const char* label, LOGVIEW& view, KeyedReads& peer, const std::string& table, const std::string& order,
             const LOG* log) {
    std::mt19937 rng(5);
    view.setVisible(kPage);
    const int n = view.count();
    Figures f;
    long sink = 0;
    for (int place = 0; place < kPlaces; ++place) {
        const int thumb = 1 + static_cast<int>(rng() % 998);
        if (!view.vScroll(kThumbPosition, thumb)) return false;
        const int top = view.top();
        std::vector<int> keys;
        if (log) {
            for (int i = top; i < top + kPage; ++i) {
                int number = 0, fg = 0, bg = 0;
                if (log->Get(i, number, fg, bg)) keys.push_back(number);
            }
        } else {
            keys = peer.keysAt(table, order, top, kPage);
        }
        auto t0 = Clock::now();
        const std::vector<DrawRow> rows = view.rows();
        f.draw.push_back(micros(t0));
        t0 = Clock::now();
        const long bytes = peer.read(keys);
        f.peer.push_back(micros(t0));
        if (bytes < 0 || rows.size() != static_cast<size_t>(kPage) + 1 || rows[0].text.empty() ||
            rows[kPage - 1].text.empty()) {
            std::fprintf(stderr, "%s: page at %d of %d not drawn\n", label, top, n);
            return false;
        }
        sink += bytes + static_cast<long>(rows[0].text.size());
    }
    std::printf("%-34s draw %7.1f us (median %7.1f)  keyed reads %7.1f us (median %7.1f)  ratio %5.2f (median %5.2f)\n",
                label, best(f.draw), median(f.draw), best(f.peer), median(f.peer), best(f.draw) / best(f.peer),
                median(f.draw) / median(f.peer));
    return sink > 0;
}

}  // namespace

int main(int argc, char** argv) {
    const long records = argc > 1 ? std::atol(argv[1]) : 1000000;
    const bool keep = argc > 2;
    std::string dir =
        keep ? std::string(argv[2])
             : (std::filesystem::temp_directory_path() / ("vrx-pagebench-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(dir);
    dir = std::filesystem::canonical(dir).string();
    setSettingsPath(dir + "/VORAX.INI");
    setAliasDirectory("VRXSPOL", dir);
    setAliasDirectory("VRXPRIV", dir);

    std::printf("tables of %ld records in %s\n", records, dir.c_str());
    {
        TABHISTOR h;
        const bool reuse = keep && h.open(0, 0, 0) && h.recordCount() == records;
        h.close();
        if (!reuse && !buildHistor(records)) {
            std::fprintf(stderr, "cannot build HISTOR in %s\n", dir.c_str());
            return 1;
        }
        TABAUDIT a;
        const bool reuseAudit = keep && a.open(0, 0, 0) && a.recordCount() == records;
        a.close();
        if (!reuseAudit && !buildAudit(records)) {
            std::fprintf(stderr, "cannot build AUDIT in %s\n", dir.c_str());
            return 1;
        }
    }
    std::printf("pages of %d lines at %d random places; times per page (the machine may be busy)\n\n", kPage, kPlaces);

    KeyedReads historPeer(dir + "/HISTOR.DB", "HISTOR", "Cislo, Datum, Retezec");
    KeyedReads auditPeer(dir + "/AUDIT.DB", "AUDIT", "Cislo, Datum, Cas, Operator, Udalost");
    if (!historPeer.ok() || !auditPeer.ok()) {
        std::fprintf(stderr, "cannot read the tables through SQLite\n");
        return 1;
    }

    // The full operating log: every record in the in-memory log.
    LOG log;
    for (long n = 1; n <= records; ++n) log.Add(static_cast<int>(n), 0, 0xFFFFFF);
    auto historTable = std::make_unique<TABHISTOR>();
    if (!historTable->open(0, 0, 0)) return 1;
    InMemoryLogSource fullSource(log, std::move(historTable));
    LOGVIEW full(LogKind::FullLog, fullSource);
    bool ok = measure("full operating log (in memory)", full, historPeer, "HISTOR", "Cislo", &log);

    auto auditTable = std::make_unique<TABAUDIT>();
    if (!auditTable->open(0, 0, 0)) return 1;
    PagedTableSource<TABAUDIT> auditSource(std::move(auditTable), auditLine, auditLine);
    LOGVIEW audit(LogKind::Audit, auditSource);
    ok = ok && measure("audit (by position)", audit, auditPeer, "AUDIT", "Cislo", nullptr);

    auto archiveTable = std::make_unique<TABHISTOR>(TABULKA::InDirectory{dir});
    if (!archiveTable->open(0, 0, 0)) return 1;
    PagedTableSource<TABHISTOR> archiveSource(std::move(archiveTable), archiveLine, archivePrintedLine);
    LOGVIEW archive(LogKind::FullLogArchive, archiveSource);
    ok = ok && measure("archive of the full log (position)", archive, historPeer, "HISTOR", "Cislo", nullptr);

    auto byDay = std::make_unique<TABHISTOR>();
    if (!byDay->open(0, 0, 0) || !byDay->selectIndex(1)) return 1;
    TABHISTOR* byDayTable = byDay.get();
    // The first read far from both ends walks the index once for its directory of positions.
    const auto farStart = Clock::now();
    if (!byDayTable->readAt(records / 2)) return 1;
    const double firstFar = micros(farStart);
    PagedTableSource<TABHISTOR> byDaySource(std::move(byDay), archiveLine, archivePrintedLine);
    LOGVIEW days(LogKind::FullLogArchive, byDaySource);
    ok = ok && measure("HISTOR by DatumCislo (position)", days, historPeer, "HISTOR", "Datum, Cislo", nullptr);

    // The positional read alone in the secondary order: near the start, in the middle, near the end.
    std::printf(
        "\nreadAt in the order of DatumCislo: the first one far from both ends %.1f ms (it walks the index\n"
        "once); then, best of 20 at each place:\n",
        firstFar / 1000.0);
    for (long at : {records / 100, records / 2, records - records / 100}) {
        double bestUs = 1e18;
        for (int run = 0; run < 20; ++run) {
            const long n = at + run * 97;
            auto t0 = Clock::now();
            if (!byDayTable->readAt(n)) {
                std::fprintf(stderr, "readAt(%ld) failed: %s\n", n, byDayTable->errorText().c_str());
                return 1;
            }
            bestUs = std::min(bestUs, micros(t0));
        }
        std::printf("  position %8ld  %8.1f us\n", at, bestUs);
    }

    if (!keep) {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    return ok ? 0 : 1;
}
