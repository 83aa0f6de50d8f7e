// Online printing figures: records queued and printed into a file (code page 852, synced before the
// rows leave the queue), one print per batch of ten as the collection loop does it, and a backlog
// printed in one call. Prints records per second.
//
//   printing_bench [records]   (default 10000; tables and file in a temporary directory)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "db/tables.h"
#include "platform/messages.h"
#include "printing/onlntisk.h"
#include "settings/inisoubor.h"
#include "text/strutil.h"

using namespace vrx;
using Clock = std::chrono::steady_clock;

namespace {

// Elapsed wall time since the given point, taken on the steady clock.
double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

void report(const char* what, long count, double secs) {
    // The rate is count divided by secs: for example, 10000 records in 2.5 s prints 4000 /s.
    std::printf("%-44s %10ld in %7.3f s  %12.0f /s\n", what, count, secs, static_cast<double>(count) / secs);
}

// Stores count records in one transaction, numbering them from next and advancing it. Returns
// false as soon as the begin, a save or the commit fails.
bool append(TABHISTOR& h, long& next, long count) {
    if (!h.beginTransaction()) return false;
    for (long i = 0; i < count; ++i, ++next) {
        h.clearRecord();
        h.rec.Cislo = static_cast<int>(next);
        // The day number advances once per 1000 records: record 2500 gets 46002.
        h.rec.Datum = 46000 + next / 1000;
        // The modulo keeps the card number to five digits: record 123456 prints as 23456.
        setText(h.rec.Retezec, text::format("Průchod čtečka 3 karta %05ld Jiří Dvořák", next % 100000));
        if (!h.save(1)) return false;
    }
    return h.commitTransaction();
}

}  // namespace

int main(int argc, char** argv) {
    const long records = argc > 1 ? std::atol(argv[1]) : 10000;
    char tmpl[] = "/tmp/vrxprintbenchXXXXXX";
    // mkdtemp overwrites the XXXXXX in place, so tmpl then names the created directory.
    if (!::mkdtemp(tmpl)) return 1;
    const std::string dir = tmpl;
    std::filesystem::create_directories(dir + "/spol");
    std::filesystem::create_directories(dir + "/priv");
    setSettingsPath(dir + "/VORAX.INI");
    const INISOUBOR& ini = settings();
    // The directories, the print file and the print mode are written before the table and the
    // printer are opened below.
    if (!ini.writeString("ADRESARE", "SpolTabulky", dir + "/spol") ||
        !ini.writeString("ADRESARE", "PrivTabulky", dir + "/priv") ||
        !ini.writeString("ADRESARE", "Tisk", dir + "/online.txt") || !ini.writeString("TISK", "RezimTisku", "ONLINE") ||
        !ini.writeString("TISK", "CiloveZarizeni", "DISK"))
        return 1;
    TABHISTOR h;
    if (!h.create() || !h.open(0, 1, 0)) return 1;
    long next = 1;
    int rc = 0;
    {
        // This block ends the printer's lifetime before the size of the file is read.
        printing::ONLINETISK p;
        if (!p.start()) return 1;
        auto t = Clock::now();
        for (long done = 0; done < records; done += 10) {
            if (!append(h, next, 10)) return 1;
            p.print();
        }
        report("batches of 10 stored and printed to file", records, seconds(t));
        // Rows still queued after a print set exit status 1, but the run goes on.
        if (p.queuedRows() != 0) rc = 1;

        // The backlog is stored untimed, so only the single print call is measured.
        if (!append(h, next, records)) return 1;
        t = Clock::now();
        p.print();
        report("backlog printed to file in one call", records, seconds(t));
        if (p.queuedRows() != 0) rc = 1;
    }
    std::printf("file: %ld bytes\n", static_cast<long>(std::filesystem::file_size(dir + "/online.txt")));
    h.close();
    std::filesystem::remove_all(dir);
    return rc;
}
