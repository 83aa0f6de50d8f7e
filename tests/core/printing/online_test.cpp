// Online printing: the queue, page breaking, file and line printer output, a printer that is away.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/db/dbfixture.h"
#include "filters/log_deletion.h"
#include "printing/onlntisk.h"
#include "printing_testutil.h"
#include "settings/inisoubor.h"
#include "text/cz.h"
#include "text/dates.h"

using namespace vrx;
using namespace vrx::printing;

namespace {

// Page printer double that records each accepted page's header and rows, or refuses every page
// while `fail` is set, so a test can take the printer away and bring it back between print calls.
struct RecordedPages : PagePrinter {
    std::vector<std::vector<std::string>> pages;
    std::vector<std::string> headers;
    bool fail = false;
    bool printPage(const std::string&, const std::string& header, const std::vector<std::string>& rows, int,
                   std::string& error) override {
        // A refused page records nothing, and its error text is what the tests expect after the
        // newline in the shown message.
        if (fail) {
            error = "printer gone";
            return false;
        }
        headers.push_back(header);
        pages.push_back(rows);
        return true;
    }
};

// Reads the whole file as raw bytes so line ends and code-page bytes compare exactly; a file that
// cannot be opened yields an empty string.
std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Each test starts with messages routed into `messages`, a fresh HISTOR log and RezimTisku set to
// ONLINE; TearDown detaches the recorder before the database fixture is torn down.
class OnlinePrinting : public test::DbFixture {
  protected:
    void SetUp() override {
        DbFixture::SetUp();
        platform::setMessages(&messages);
        TABHISTOR h;
        ASSERT_TRUE(h.create());
        ASSERT_TRUE(settings().writeString("TISK", "RezimTisku", "ONLINE"));
    }
    void TearDown() override {
        platform::setMessages(nullptr);
        DbFixture::TearDown();
    }
    // Opens the ONLINE queue table afresh and counts its rows; -1 tells a table that cannot be
    // opened apart from an empty one.
    long queued() {
        TABONLTISK q;
        return q.open(0, 0, 0) ? q.recordCount() : -1;
    }
    test::PrintMessages messages;
};

TEST_F(OnlinePrinting, PageModeWaitsForAFullPageAndPrintsOnePagePerCall) {
    ASSERT_TRUE(settings().writeString("TISK", "RezimVystupu", "STRANKOVY"));
    ASSERT_TRUE(settings().writeNumber("TISK", "PocetRadku", 64));
    // With 64 rows a page, one print call emits at most one page: 63 records stay queued, 64 make
    // one page and leave 0, and 130 make one page and leave 130 - 64 = 66.
    struct Case {
        int records;
        size_t pages;
        long left;
    } cases[] = {{63, 0, 63}, {64, 1, 0}, {130, 1, 66}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.records);
        // Both tables are recreated per case, so record numbers start again from 1 and the queue
        // holds only this case's rows.
        TABHISTOR h;
        ASSERT_TRUE(h.create());
        TABONLTISK q;
        ASSERT_TRUE(q.create());
        RecordedPages pages;
        ONLINETISK p(&pages);
        ASSERT_TRUE(p.start());
        // Records stored after start() are the ones queued, and lastRecordNumber follows the
        // newest of them even when nothing is printed.
        test::addRecords(c.records);
        ASSERT_TRUE(p.active());
        p.print();
        EXPECT_EQ(pages.pages.size(), c.pages);
        EXPECT_EQ(p.queuedRows(), c.left);
        if (c.pages == 1) {
            EXPECT_EQ(pages.pages[0].size(), 64u);
            EXPECT_EQ(pages.headers[0], "Online tisk historie      Strana: 1");
            // Each row begins with the record number right-aligned in six columns and a space.
            EXPECT_EQ(pages.pages[0].front().substr(0, 7), "     1 ");
            EXPECT_EQ(pages.pages[0].back().substr(0, 7), "    64 ");
            EXPECT_EQ(p.pageNumber(), 1);
        }
        EXPECT_EQ(p.lastRecordNumber(), c.records);
    }
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(OnlinePrinting, FailedPageStaysQueuedAndIsPrintedAtTheNextCall) {
    ASSERT_TRUE(settings().writeString("TISK", "RezimVystupu", "STRANKOVY"));
    // Ten rows a page and twelve records: one page is due, but the printer refuses it.
    ASSERT_TRUE(settings().writeNumber("TISK", "PocetRadku", 10));
    RecordedPages pages;
    pages.fail = true;
    ONLINETISK p(&pages);
    ASSERT_TRUE(p.start());
    test::addRecords(12);
    // Two calls during the outage leave all twelve rows queued and show the error only once.
    p.print();
    p.print();
    EXPECT_EQ(p.queuedRows(), 12);
    ASSERT_EQ(messages.shown.size(), 1u);  // once per outage
    EXPECT_EQ(messages.shown[0], "Chyba|Nelze inicializovat tiskárnu pro online stránkový tisk\nprinter gone");
    EXPECT_TRUE(p.waiting());
    pages.fail = false;
    // Once pages are accepted, the page that failed is printed from record 1, leaving 12 - 10 = 2
    // rows queued.
    p.print();
    ASSERT_EQ(pages.pages.size(), 1u);
    EXPECT_EQ(pages.pages[0].front().substr(0, 7), "     1 ");
    EXPECT_EQ(p.queuedRows(), 2);
    EXPECT_FALSE(p.waiting());
}

TEST_F(OnlinePrinting, FileOutputHasPageHeadersWithFormFeedsAndCodePage852) {
    const std::string out = dir.file("online.txt");
    ASSERT_TRUE(settings().writeString("TISK", "CiloveZarizeni", "DISK"));
    ASSERT_TRUE(settings().writeString("ADRESARE", "Tisk", out));
    ASSERT_TRUE(settings().writeNumber("TISK", "PocetRadku", 5));  // three rows under each header
    test::addRecords(2);                                           // already in the log: not printed
    // Built without a page printer, so output follows CiloveZarizeni and goes to the file named in
    // the settings.
    ONLINETISK p;
    ASSERT_TRUE(p.start());
    const long day = text::dayFromParts(7, 3, 2026);
    test::addRecords(4, day, "Příchod"_cz);
    // File output writes every queued row in one call, unlike page mode; the header and dash line
    // take two of the five lines, so records 3 to 5 fill page 1 and record 6 opens page 2.
    p.print();
    EXPECT_EQ(p.queuedRows(), 0);
    // Records 7 and 8 continue page 2 and record 9 opens page 3, so the file is appended to, not
    // rewritten.
    test::addRecords(3, day, "Příchod"_cz);
    p.print();
    // The separator under each header is 83 dashes, and every line ends in CR LF.
    const std::string dashes = std::string(83, '-') + "\r\n";
    // Builds the exact bytes of a row as the file must hold them, with the event text spelled out
    // byte for byte.
    auto row = [](int n) {
        return "     " + std::to_string(n) +
               " 07.03.26 P\xFD\xA1"
               "chod " +
               std::to_string(n) + "\r\n";
    };
    // A form feed precedes every header, the first one included, and nothing follows the last row.
    const std::string expected = "\x0COnline tisk historie      Strana: 1\r\n" + dashes + row(3) + row(4) + row(5) +
                                 "\x0COnline tisk historie      Strana: 2\r\n" + dashes + row(6) + row(7) + row(8) +
                                 "\x0COnline tisk historie      Strana: 3\r\n" + dashes + row(9);
    EXPECT_EQ(readFile(out), expected);
    EXPECT_EQ(p.pageNumber(), 3);
    // lineInPage counts the header and dash lines too: page 3 holds header, dashes and row 9,
    // giving 3.
    EXPECT_EQ(p.lineInPage(), 3);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(OnlinePrinting, LinePrinterGetsWindows1250AndAPrinterAwayLosesNothing) {
    const std::string device = dir.file("lp0");
    ASSERT_TRUE(settings().writeString("TISK", "RadkovaTiskarna", device));
    // A hundred lines a page keeps all five rows on one page.
    ASSERT_TRUE(settings().writeNumber("TISK", "PocetRadku", 100));
    ONLINETISK p;
    ASSERT_TRUE(p.start());
    test::addRecords(2, text::dayFromParts(1, 1, 2027), "Žluťoučký"_cz);
    p.print();  // the device does not exist: the printer is off
    test::addRecords(3, text::dayFromParts(1, 1, 2027), "Žluťoučký"_cz);
    // A second failed open adds no message; the rows of both calls wait.
    p.print();
    EXPECT_EQ(p.queuedRows(), 5);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].rfind("Chyba|Nelze otevřít tiskarnu pro online řádkový tisk\n" + device, 0), 0u)
        << messages.shown[0];
    EXPECT_TRUE(p.waiting());
    // The printer being away does not stop online printing: it stays started and keeps queuing.
    EXPECT_TRUE(p.started());
    { std::ofstream(device, std::ios::binary); }  // the printer is back
    p.print();
    EXPECT_EQ(p.queuedRows(), 0);
    EXPECT_FALSE(p.waiting());
    const std::string got = readFile(device);
    // The row text is compared in the encoding the _cz literal yields.
    const std::string first = "     1 01.01.27 " + std::string("Žluťoučký 1"_cz) + "\r\n";
    EXPECT_EQ(got.substr(0, 1), "\x0C");
    EXPECT_NE(got.find(first), std::string::npos);
    // Every record from 1 to 5 reaches the device once it can be opened again.
    for (int n = 1; n <= 5; ++n) EXPECT_NE(got.find(" " + std::to_string(n) + " 01.01.27"), std::string::npos) << n;
    EXPECT_EQ(messages.shown.size(), 1u);
}

TEST_F(OnlinePrinting, RawCupsQueueTakesTheRowsAsOneJobOnlyWhenAccepted) {
    // A stand-in for "lp": keeps its arguments and job, fails while a file says so.
    const std::string bin = dir.path() + "/bin";
    std::filesystem::create_directories(bin);
    const std::string lp = bin + "/lp";
    {
        std::ofstream s(lp);
        // While the "refuse" file exists the script writes a queue error to stderr, drains its
        // input and exits 1 before recording anything; otherwise it appends its arguments to
        // "args" and its input to "jobs".
        s << "#!/bin/sh\n"
             "if [ -e '"
          << dir.file("refuse")
          << "' ]; then echo 'lp: The printer or class does not exist.' >&2; "
             "cat >/dev/null; exit 1; fi\n"
             "echo \"$@\" >> '"
          << dir.file("args")
          << "'\n"
             "cat >> '"
          << dir.file("jobs") << "'\n";
    }
    ::chmod(lp.c_str(), 0755);
    // PATH is kept for restoring, and bin goes first so this lp is the one run.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    // The setting holds a queue name rather than a device path, and the recorded arguments show it
    // goes through lp.
    ASSERT_TRUE(settings().writeString("TISK", "RadkovaTiskarna", "Epson_LX"));
    { std::ofstream(dir.file("refuse")); }
    ONLINETISK p;
    ASSERT_TRUE(p.start());
    test::addRecords(3);
    // A refused job keeps all three rows queued, and the message carries the command line with
    // lp's error text.
    p.print();
    EXPECT_EQ(p.queuedRows(), 3);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_NE(messages.shown[0].find("lp -d Epson_LX: lp: The printer or class does not exist."), std::string::npos)
        << messages.shown[0];
    std::filesystem::remove(dir.file("refuse"));
    // With the refusal gone all three rows go out as a single job.
    p.print();
    ::setenv("PATH", oldPath.c_str(), 1);
    EXPECT_EQ(p.queuedRows(), 0);
    // Exactly one argument line is recorded, because the refused call exits before the echo.
    EXPECT_EQ(readFile(dir.file("args")), "-d Epson_LX -o raw\n");
    const std::string job = readFile(dir.file("jobs"));
    // The job opens with a form feed and the page 1 header, like file output.
    EXPECT_EQ(job.rfind("\x0COnline tisk historie      Strana: 1\r\n", 0), 0u);
    EXPECT_NE(job.find("     3 "), std::string::npos);
    EXPECT_EQ(p.pageNumber(), 1);
}

TEST_F(OnlinePrinting, FileThatCannotBeOpenedKeepsQueuingAndRowsFromAnEarlierRunArePrinted) {
    ASSERT_TRUE(settings().writeString("TISK", "CiloveZarizeni", "DISK"));
    ASSERT_TRUE(settings().writeString("ADRESARE", "Tisk", dir.path() + "/missing/online.txt"));
    {
        // The first instance lives in its own scope, so the second one starts as a new run against
        // the same queue table.
        ONLINETISK p;
        ASSERT_TRUE(p.start());
        test::addRecords(2);
        p.print();
        EXPECT_EQ(p.queuedRows(), 2);
        ASSERT_EQ(messages.shown.size(), 1u);
        // The open failure is reported and the two rows stay in the queue table rather than being
        // lost.
        EXPECT_EQ(messages.shown[0].rfind("Chyba|Nelze otevřít soubor pro online tisk\n", 0), 0u);
    }
    // The next run (or a restart after the setting is mended) prints what waited.
    std::filesystem::create_directories(dir.path() + "/missing");
    ONLINETISK p;
    // restart() picks up the rows left by the earlier run; with the new record, records 1 to 3 all
    // reach the file.
    ASSERT_TRUE(p.restart());
    test::addRecords(1);
    p.print();
    const std::string got = readFile(dir.path() + "/missing/online.txt");
    for (int n = 1; n <= 3; ++n) EXPECT_NE(got.find("     " + std::to_string(n) + " "), std::string::npos) << n;
    EXPECT_EQ(queued(), 0);
}

TEST_F(OnlinePrinting, StartFailuresSwitchToOffline) {
    // No table directory for the queue.
    ASSERT_TRUE(settings().writeString("ADRESARE", "PrivTabulky", dir.path() + "/none"));
    ONLINETISK p;
    // A failed start leaves printing inactive, reports which table is missing and rewrites
    // RezimTisku to OFFLINE.
    EXPECT_FALSE(p.start());
    EXPECT_FALSE(p.active());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0], "Chyba|Nelze spustit online tisk, chybí tabulka ONLINE\nPřepínám na offline.");
    EXPECT_EQ(settings().readString("TISK", "RezimTisku", ""), "OFFLINE");

    ASSERT_TRUE(settings().writeString("ADRESARE", "PrivTabulky", priv));
    ASSERT_TRUE(settings().writeString("TISK", "RezimTisku", "ONLINE"));
    // With the queue directory restored, the missing HISTOR log in the shared directory is the
    // next failure, with a message of its own.
    std::filesystem::remove(shared + "/HISTOR.DB");
    EXPECT_FALSE(p.start());
    EXPECT_EQ(messages.shown.back(),
              "Chyba|Nelze spustit online tisk, chyba při otevření tabulky HISTOR\nPřepínám na offline.");
    EXPECT_EQ(settings().readString("TISK", "RezimTisku", ""), "OFFLINE");
}

// Online printing that is not switched on has nothing to report when its tables are away, and the
// setting is left as the operator wrote it (or did not).
TEST_F(OnlinePrinting, StartFailuresWhileOfflineAreQuietAndWriteNothing) {
    struct Case {
        const char* name;
        const char* mode;  // nullptr: no RezimTisku in the settings file
        bool noQueueDirectory;
    } cases[] = {{"offline, no private directory", "OFFLINE", true},
                 {"no setting, no private directory", nullptr, true},
                 {"offline, no HISTOR", "OFFLINE", false},
                 {"no setting, no HISTOR", nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.shown.clear();
        // An empty PrivTabulky means there is no queue directory.
        ASSERT_TRUE(settings().writeString("ADRESARE", "PrivTabulky", c.noQueueDirectory ? "" : priv));
        TABHISTOR h;
        // Only one table is missing per case: HISTOR is made to exist when the queue directory is
        // absent, and removed when it is present.
        if (c.noQueueDirectory)
            ASSERT_TRUE(h.exists() || h.create());
        else
            test::removeTable(shared, "HISTOR");
        std::string ini = readFile(settings().path());
        // Strips the RezimTisku line with its newline straight from the file, so the no-setting
        // cases really lack the key.
        const size_t at = ini.find("RezimTisku=");
        if (at != std::string::npos) ini.erase(at, ini.find('\n', at) + 1 - at);
        { std::ofstream(settings().path(), std::ios::binary | std::ios::trunc) << ini; }
        if (c.mode) {
            ASSERT_TRUE(settings().writeString("TISK", "RezimTisku", c.mode));
        }
        // Snapshot of the settings file, to show that a quiet failure writes nothing back.
        const std::string before = readFile(settings().path());
        ONLINETISK p;
        EXPECT_FALSE(p.start());
        EXPECT_FALSE(p.active());
        // The streamed front() is evaluated only when the check fails, which is when the vector is
        // not empty.
        EXPECT_TRUE(messages.shown.empty()) << messages.shown.front();
        EXPECT_EQ(readFile(settings().path()), before);
    }
}

TEST_F(OnlinePrinting, PageModeWithoutPrintSupportIsReportedAndNotStarted) {
    ASSERT_TRUE(settings().writeString("TISK", "RezimVystupu", "STRANKOVY"));
    ONLINETISK p;  // as in the collector
    // Without a page printer, page mode cannot start: the failure is reported, but unlike the
    // missing-table cases, RezimTisku stays ONLINE.
    EXPECT_FALSE(p.start());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_NE(messages.shown[0].find("Stránkový online tisk není v tomto programu k dispozici"), std::string::npos);
    EXPECT_EQ(settings().readString("TISK", "RezimTisku", ""), "ONLINE");  // the setting stays
}

TEST_F(OnlinePrinting, OfflineIsNotReadyAndLinesPerPageBelowThreeTakeTheDefault) {
    ASSERT_TRUE(settings().writeString("TISK", "RezimTisku", "OFFLINE"));
    ONLINETISK p;
    EXPECT_TRUE(p.start());  // started whatever the mode says
    EXPECT_FALSE(p.active());
    // restart() reports false while the mode is offline.
    EXPECT_FALSE(p.restart());
    ASSERT_TRUE(settings().writeNumber("TISK", "PocetRadku", 0));
    // PocetRadku 0 is below three, so the default of 65 lines is used.
    EXPECT_EQ(OnlineSettings::read().linesPerPage, 65);
    // A queue line is number, date as dd.mm.yy and text separated by spaces; a six-digit number
    // fills its column with no padding.
    EXPECT_EQ(queueLine(123456, text::dayFromParts(31, 12, 1999), "x"), "123456 31.12.99 x");
}

TEST_F(OnlinePrinting, DeletedLogRestartsNumberingWhenTheLastNumberIsReset) {
    ASSERT_TRUE(settings().writeString("TISK", "CiloveZarizeni", "DISK"));
    ASSERT_TRUE(settings().writeString("ADRESARE", "Tisk", dir.file("o.txt")));
    test::addRecords(5);
    ONLINETISK p;
    ASSERT_TRUE(p.start());
    // Records already in the log at start count as printed, so the pointer starts at the last one,
    // 5.
    EXPECT_EQ(p.lastRecordNumber(), 5);
    TABHISTOR h;
    ASSERT_TRUE(h.open(0, 1, 0));
    ASSERT_TRUE(h.empty());
    h.close();
    // Resetting the pointer to 0 after the log is emptied lets the new records, numbered 1 and 2
    // because addRecords restarts numbering on an empty table, be printed.
    p.setLastRecordNumber(0);
    test::addRecords(2);
    p.print();
    const std::string got = readFile(dir.file("o.txt"));
    EXPECT_NE(got.find("     1 "), std::string::npos);
    EXPECT_NE(got.find("     2 "), std::string::npos);
}

// Another station deletes records of the full operating log and renumbers the rest while this
// station prints online into a file: every record that comes afterwards is printed once, and
// nothing printed before is printed again.
TEST_F(OnlinePrinting, DeletionAtAnotherStationSkipsNothingAndRepeatsNothing) {
    // Records 1 to 3 fall on d1 and 4 to 6 on d2, all counted as printed at start; records 7 and 8
    // on d3 are printed before the deletion; waiting and later records fall on d4.
    const long d1 = text::dayFromParts(1, 3, 2026), d2 = d1 + 1, d3 = d1 + 2, d4 = d1 + 3;
    struct Case {
        const char* name;
        bool everything;
        long from, to;  // the days deleted
        int waiting;    // new records stored before the deletion and not printed yet
        int after;      // new records stored after it
    } cases[] = {
        {"the oldest day", false, d1, d1, 0, 2},
        {"the oldest day, more records after it than deleted", false, d1, d1, 0, 5},
        {"the day of the last printed record", false, d3, d3, 0, 2},
        {"the two newest days", false, d2, d3, 0, 3},
        {"the middle day", false, d2, d2, 0, 1},
        {"the oldest day while records wait", false, d1, d1, 2, 2},
        {"the day of the last printed record while records wait", false, d3, d3, 1, 1},
        {"everything", true, 0, 0, 0, 2},
        {"everything while records wait", true, 0, 0, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes to its own file, named by its index in the table.
        const std::string out = dir.file(std::string("o") + std::to_string(&c - cases) + ".txt");
        ASSERT_TRUE(settings().writeString("TISK", "CiloveZarizeni", "DISK"));
        ASSERT_TRUE(settings().writeString("ADRESARE", "Tisk", out));
        TABHISTOR h;
        ASSERT_TRUE(h.create());
        TABONLTISK q;
        ASSERT_TRUE(q.create());
        test::addRecords(3, d1, "A");
        test::addRecords(3, d2, "B");
        ONLINETISK p;
        ASSERT_TRUE(p.start());  // the six records count as printed
        test::addRecords(2, d3, "C");
        p.print();
        test::addRecords(c.waiting, d4, "W");
        long otherPointer = 0;  // the other station's own online printing
        ASSERT_TRUE(filters::deleteFullLogRecords(c.everything, c.from, c.to, otherPointer).ok);
        test::addRecords(c.after, d4, "N");
        // A second call follows so that anything printed twice would show up.
        p.print();
        p.print();
        // The rows printed, by their text (the text keeps the number the record was stored with).
        std::vector<std::string> printed;
        std::istringstream lines(readFile(out));
        for (std::string line; std::getline(lines, line);) {
            // Keeps only row lines, skipping form-feed headers and dash lines; the 16 characters
            // dropped are the six-column number, a space, the eight-character date and a space.
            if (line.size() > 16 && line[0] != '\x0C' && line[0] != '-') printed.push_back(line.substr(16));
        }
        // Records 7 and 8 were printed before the deletion under their stored numbers, which their
        // text keeps.
        std::vector<std::string> expected = {"C 7\r", "C 8\r"};
        // Waiting records are on a day of their own, which only "everything" deletes.
        for (int i = 0; i < c.waiting && !c.everything; ++i) expected.push_back("W " + std::to_string(9 + i) + "\r");
        TABHISTOR now;
        ASSERT_TRUE(now.open(0, 0, 0));
        ASSERT_TRUE(now.last());
        // Records stored after the deletion are the newest ones; their texts are read back by
        // number, so with after = 2 and a last number of 10, records 9 and 10 are expected.
        const int lastNumber = now.rec.Cislo;
        for (int n = lastNumber - c.after + 1; n <= lastNumber; ++n) {
            ASSERT_TRUE(now.findEntry(n));
            expected.push_back(std::string(now.rec.Retezec) + "\r");
        }
        EXPECT_EQ(printed, expected);
        EXPECT_TRUE(messages.shown.empty());
    }
}

}  // namespace
