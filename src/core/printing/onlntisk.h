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
#include "db/histor_place.h"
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

    long lastRecordNumber() const override { return place_ ? place_->last() : last_; }
    // After a deletion at this station: the number the last record taken has now.
    void setLastRecordNumber(long n) override;
    bool started() const { return started_; }
    int pageNumber() const { return page_; }
    int lineInPage() const { return line_; }
    // Rows in the queue; -1 when it is not open.
    long queuedRows();

  private:
    // Moves the log records after the last one taken into the queue (one transaction).
    [[nodiscard]] bool enqueue();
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
    // The last record taken, followed across a deletion at another station.
    std::unique_ptr<HistorPlace> place_;
    // Its number while printing is stopped.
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
