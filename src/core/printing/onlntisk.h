#pragma once
// Online printing: every new record of the full operating log is queued in the private table ONLINE
// and sent from there to a text file (code page 852), to a line printer (raw, a device or a CUPS
// queue) or, a page at a time, to a page printer. A row leaves the queue only after its output has
// been written, so a printer or a file that is away loses nothing: the rows wait and the output is
// tried again at the next print.
#include <memory>
#include <string>
#include <vector>

#include "app/operation.h"
#include "db/tables.h"

namespace vrx::printing {

// The document name of a page printed online.
inline constexpr const char* kOnlineDocument = "VORAX - Online Tisk";
// The line of dashes under the page header.
inline constexpr int kHeaderDashes = 83;
// The line printer when the settings name none.
inline constexpr const char* kDefaultLinePrinter = "/dev/usb/lp0";

// Page printing on a named printer (the windowed program implements it with its print support).
class PagePrinter {
  public:
    virtual ~PagePrinter() = default;
    // One page in a document of its own: the header, the dash line and the rows (Windows-1250), with
    // room for `linesPerPage` rows under the header. False, with `error` set, when the printer cannot
    // be initialised or the document not be finished.
    [[nodiscard]] virtual bool printPage(const std::string& printerName, const std::string& header,
                                         const std::vector<std::string>& rows, int linesPerPage,
                                         std::string& error) = 0;
};

// The settings of online printing, read at the moment of use.
struct OnlineSettings {
    bool toPrinter = true;    // TISK/CiloveZarizeni: first letter "T"
    bool online = false;      // TISK/RezimTisku: second letter "N"
    bool pageMode = false;    // TISK/RezimVystupu: first letter not "R"
    std::string filePath;     // ADRESARE/Tisk
    std::string printerName;  // TISK/Tiskarna
    std::string port;         // TISK/Port
    int linesPerPage = 65;    // TISK/PocetRadku
    std::string linePrinter;  // TISK/RadkovaTiskarna: a device path, else a CUPS queue
    static OnlineSettings read();
};

// "%6ld %02d.%02d.%02d %s" of number, day, month, year modulo 100 and text.
std::string queueLine(long number, long day, const std::string& text);
// "%cOnline tisk historie      Strana: %d\r\n" and the dash line with its line end.
std::string pageHeader(int page);

// Raw output to the line printer. A name beginning with '/' is a device (or any file) opened for
// writing without creating it; any other name is a CUPS queue that takes the bytes as a raw job
// through "lp -d NAME -o raw" (the "lp" found on the PATH).
class LinePrinterOutput {
  public:
    explicit LinePrinterOutput(std::string name) : name_(std::move(name)) {}
    ~LinePrinterOutput();
    // False with `error` set when the printer cannot be reached.
    [[nodiscard]] bool open(std::string& error);
    // Writes all bytes; false with `error` when the printer takes them not within a few seconds.
    [[nodiscard]] bool write(const std::string& bytes, std::string& error);
    // Ends the output; for a queue the job is handed over here. False with `error` when refused.
    [[nodiscard]] bool close(std::string& error);
    bool isQueue() const { return !name_.empty() && name_[0] != '/'; }

  private:
    std::string name_;
    int fd_ = -1;
    std::string job_;  // the bytes of a queue's job
};

class ONLINETISK : public app::OnlinePrinter {
  public:
    // `pages` prints pages on a named printer; without it page mode is not available.
    explicit ONLINETISK(PagePrinter* pages = nullptr);
    ~ONLINETISK() override;

    // Opens the queue and the log, takes the last log record as already printed. True when started.
    [[nodiscard]] bool start();
    // Stop, then start again when the settings say online.
    [[nodiscard]] bool restart();
    // Closes both tables.
    void stop();

    // The ready test: started and online printing on.
    bool active() override;
    // New log records into the queue, then the queue to the output.
    void print() override;
    // Rows wait for an output that failed: the next station check tries again.
    bool waiting() override { return started_ && outputFailing_; }

    long lastRecordNumber() const override { return last_; }
    // After a deletion at this station: the number the last record taken has now.
    void setLastRecordNumber(long n) override;
    bool started() const { return started_; }
    int pageNumber() const { return page_; }
    int lineInPage() const { return line_; }
    // Rows in the queue; -1 when it is not open.
    long queuedRows();

  private:
    // What a record taken is known by when another station deletes records and renumbers the
    // rest: its day, its text, its place among the records of its day (in number order) and the
    // text of its day's first record. A deletion takes whole days and keeps the order, so a record
    // whose day is kept is again the ordinal-th of its day, and records stored afterwards come later.
    struct Mark {
        int number = 0;
        long day = 0;
        int ordinal = 0;
        std::string first;
        std::string text;
    };
    // One mark for the last record taken of each of the latest runs of one day, oldest first.
    static constexpr size_t kMarks = 8;
    // Records walked back from the last one taken to find the runs of the latest days at a start.
    static constexpr int kMarkWalk = 4096;

    // Moves the log records after the last one taken into the queue (one transaction).
    [[nodiscard]] bool enqueue();
    // The last record taken is still where it was; otherwise the records were renumbered elsewhere
    // and the last number follows the last record taken (to the last kept record before it when
    // its day was deleted, 0 when none of the marked days is left). False when HISTOR cannot be
    // read now (the next print looks again).
    [[nodiscard]] bool followRenumbering();
    // The mark of record `number` as the table holds it now; false when it cannot be read.
    [[nodiscard]] bool markOf(int number, long day, const std::string& text, Mark& m);
    // The number the record of a mark has now: 0 when its day is gone, -1 when it cannot be read.
    int findMark(const Mark& m);
    // Marks anew from the table, for the latest runs up to the last record taken.
    void markFromTable();
    // Notes a record taken in `marks`.
    [[nodiscard]] bool noteTaken(std::vector<Mark>& marks, int number, long day, const std::string& text);
    void toFile(const OnlineSettings& s);
    void toLinePrinter(const OnlineSettings& s);
    void onePage(const OnlineSettings& s);
    // Writes the queued rows through `writeRow` with the headers due; `out` tells how many rows were
    // written and the counters after them. The rows stay queued until `commitWritten`.
    struct Written {
        long rows = 0;
        int page = 0;
        int line = 0;
    };
    using RowWriter = bool (*)(void* ctx, const std::string& bytes, std::string& error);
    [[nodiscard]] bool writeQueue(bool convert852, int linesPerPage, void* ctx, RowWriter writeRow, Written& out,
                                  std::string& error);
    [[nodiscard]] bool commitWritten(const Written& w, std::string& error);
    [[nodiscard]] bool removeFirstRows(long n, std::string& error);
    void outputFailed(const std::string& message);
    void outputSucceeded() { outputFailing_ = false; }

    PagePrinter* pages_;
    std::unique_ptr<TABONLTISK> queue_;
    std::unique_ptr<TABHISTOR> log_;
    std::unique_ptr<TABHISTOR> days_;  // HISTOR in the order of days and numbers
    std::vector<Mark> marks_;
    long last_ = 0;
    bool started_ = false;
    int page_ = 0;
    int line_ = 0;
    bool outputFailing_ = false;
    bool enqueueFailing_ = false;
};

// The program's online printing object (none until a program installs it).
ONLINETISK* onlineTisk();
void setOnlineTisk(ONLINETISK* p);

}  // namespace vrx::printing
