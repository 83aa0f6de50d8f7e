#pragma once
// The attendance exporter: card events of the full operating log turned into records for the
// attendance-evaluation program, appended to daily or monthly files (or to a buffer file handed over
// once a minute) in the "Resort" or "Powerkey" layout, optionally in code page 852 and scrambled.
// Online, the exporter also keeps the presence fields of the codes table up to date.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/aplikace.h"
#include "db/tables.h"

namespace vrx::attendance {

enum class Layout { Resort = 1, Powerkey = 2 };

// The settings an exporter works with (sections "EXPORT", "ADRESARE", "USTREDNA").
struct ExportSettings {
    Layout layout = Layout::Powerkey;
    int codePage = 852;     // 852 converts; anything else writes Windows-1250
    std::string directory;  // export directory ('/' separators, no trailing one)
    bool online = false;    // presence updates, buffer file allowed
    bool scramble = false;
    bool buffer = false;     // with `online`: the buffer file and its hand-over
    int fragmentation = 0;   // 0 one file per day, otherwise one per month
    int detection = 1;       // Galaxy: 1 one reader with event codes, 2 two readers
    bool galaxy125 = false;  // Galaxy firmware 1.15 to 1.25
    // Online: the file beside the private tables where records kept from an outage of the export
    // files wait across a restart ("" keeps them in memory only).
    std::string keptFile;

    static ExportSettings read();
};

// The nine values of one attendance record.
struct RecordValues {
    long day = 0;
    std::string time;  // "HH:MM" as the panel prints it
    int reader = 0;
    std::string firstName, surname;
    bool arrival = false;
    std::string direction;  // direction text (or the event code's description)
    std::string uniqueNumber;
    std::string eventNumber;
};

// "%s, %s, %03d, %s %s, %s, %s\r\n" and "%d;%d;%d;%d;%d;%d;%s;%s;%s;%s;%s\r\n", cut to 255 bytes.
std::string formatResort(const RecordValues& v);
std::string formatPowerkey(const RecordValues& v);
// Low nibble of every byte but the closing "\r\n" mixed with its position; applying it twice
// gives the text back.
void scrambleRecord(std::string& record);
// "HH:MM" as milliseconds since midnight.
long timeToMs(std::string_view time);

// The day of one record as the exporter writes it (Resort or Powerkey, code page 852 or not,
// scrambled or not; with or without its line end); −1 when the text is no such record.
long recordDay(std::string_view record);

// Names of the files in the export directory.
std::string periodFileName(const std::string& directory, long day);    // "%04d%02d%02d.DAT"
std::string bufferFileName(const std::string& directory);              // "_EXPORT_BUFFER.TMP"
std::string handOverFileName(const std::string& directory, long day);  // "_%02d%02d%02d.DAT"

// A monotonic millisecond counter, 32 bits wide (wraps after about 49 days).
using TickSource = std::function<uint32_t()>;
uint32_t monotonicTicks();

class EXPORTER : public app::EventExporter {
  public:
    explicit EXPORTER(ExportSettings settings);
    ~EXPORTER() override;

    // Opens the codes table (shared, writable) and the readers table (shared, read-only) in their
    // primary indexes; false, with `cause` naming the table, when one cannot be opened.
    bool open(std::string& cause);

    // One line of the full operating log with its day number.
    virtual void process(long day, const std::string& line) = 0;

    // Writes one record to its target file. A record whose file cannot be opened or written is
    // kept and written, in order, before the next one once the file can be written again; the
    // outage is reported once and the recovery once.
    void write(const RecordValues& values);
    // The buffer file handed over to "_YYMMDD.DAT" when that name is free, at most once a minute.
    void handOverCheck();
    // Kept records written where possible.
    void retryKept();
    // The name of the kept records' file in the private tables' directory.
    static constexpr const char* kKeptFileName = "EXPORT_UCHOVANE.DAT";

    // The batch walk: the current period file stays open across consecutive records and takes
    // them in large writes; it is written out and synced to disk before the walk moves on to the
    // next file and at finishBatch(). Never online, where each record is in its file as soon as
    // it is handed over. A failing open or write ends the batch's writing: later records are not
    // written and batchFailed() says so.
    void startBatch() { batch_.on = true; }
    bool batchFailed() const;
    // Writes out, syncs and closes the open file; false with the first failure's cause (the file
    // and the system's reason) when any record of the batch was not written.
    [[nodiscard]] bool finishBatch(std::string& cause);

    size_t keptRecords() const { return kept_.size(); }
    const ExportSettings& settings() const { return settings_; }
    void setTickSource(TickSource ticks) { ticks_ = std::move(ticks); }

    // app::EventExporter: each stored log line, then at every collection tick the kept records
    // and the hand-over.
    void event(long day, const std::string& text) override { process(day, text); }
    bool dataReady() override { return settings_.buffer || !kept_.empty(); }
    void writeOutput() override;

  protected:
    // Lookups; a code of 0 or less is never found.
    bool findCode(int code);
    bool findReader(int number);
    // Presence steps on the codes table's current row (online only; a card user's row only).
    void presenceMark(long day, std::string_view time, int reader, bool readerFound);
    void presenceResult(long day, std::string_view time, bool arrival);

    TABKODY codes_;
    TABCTECKY readers_;

  private:
    // Without online export nothing writes to the tables while the exporter reads them: the rows
    // are read once at opening and looked up in memory.
    bool loadSnapshot(std::string& cause);
    bool snapshot_ = false;
    std::map<int, TABKODY::Record> codeRows_;
    std::map<int, TABCTECKY::Record> readerRows_;

    class FileSyncer;
    struct Kept {
        std::string path;
        std::string bytes;
    };
    std::string chooseTarget(long day);
    // The day of the last record of a file written by the exporter; 0 for an empty file, −1 with
    // `cause` when it cannot be read or its records name no day.
    static long lastRecordDay(const std::string& path, std::string& cause);
    // Appends the bytes to the file; false with `cause` when it cannot be opened or written (the
    // file is then left as it was).
    static bool appendToFile(const std::string& path, const std::string& bytes, std::string& cause);
    // The file opened for appending (created when missing); −1 with `cause` on failure.
    static int openForAppend(const std::string& path, std::string& cause);
    // All bytes to the descriptor; on failure nothing of them stays in the file where it can be
    // taken back, and `cause` says why.
    static bool writeAll(int fd, const std::string& bytes, std::string& cause);

    void batchWrite(const std::string& path, const std::string& record);
    bool batchFlush();
    bool batchClose();
    bool batchFail(const std::string& path, const std::string& cause);
    void reportOutage(const std::string& path, const std::string& cause);
    // The kept records' file: read at opening, appended to for each record kept, rewritten with
    // what is left after a retry (removed when nothing is). False with the cause on failure.
    bool loadKept(std::string& cause);
    static bool saveKeptAppend(const std::string& file, const Kept& k, std::string& cause);
    bool saveKeptAll(std::string& cause);
    void keep(std::string path, std::string record);
    void reportKeptFileFailure(const std::string& cause);
    bool keptSaved_ = true;        // the file holds every kept record
    bool keptFromBefore_ = false;  // records of an earlier run loaded, their writing not yet reported
    void reportPresenceFailure(bool failed);

    ExportSettings settings_;
    std::string currentPath_;
    long lastDay_ = 0;
    bool handedOverOnce_ = false;
    uint32_t lastHandOver_ = 0;
    TickSource ticks_ = monotonicTicks;
    std::deque<Kept> kept_;
    bool outageShown_ = false;
    size_t writtenAfterOutage_ = 0;
    bool presenceFailureShown_ = false;
    bool handOverFailureShown_ = false;

    struct {
        bool on = false;
        int fd = -1;
        std::string path;                    // of the open file
        std::string pending;                 // whole records not yet written to it
        std::unique_ptr<FileSyncer> syncer;  // the written files, synced and closed meanwhile
        bool failed = false;
        std::string cause;
    } batch_;
};

// The variant for the panel type (1 Galaxy, 4 PC 4020 V3.0, 5 PC 4020 V3.3, 9 PC 6010); none for
// other types.
std::unique_ptr<EXPORTER> makeExporter(int panelType, const ExportSettings& settings);

// The creation rule: the variant of the panel type with its tables open. An empty result without
// `failed` means the panel type has no exporter; with `failed`, `cause` tells why.
std::unique_ptr<EXPORTER> createExporter(int panelType, const ExportSettings& settings, bool& failed,
                                         std::string& cause);

// The application's factory for online export: the stored settings.
std::unique_ptr<app::EventExporter> onlineExporterFactory(int panelType, bool& failed, std::string& cause);

}  // namespace vrx::attendance
