#pragma once
// The headless programs' journal: every message the station would show becomes one line on a
// stream (standard error, which the service manager keeps), with the local time and the program's
// name. When that stream is the systemd journal (JOURNAL_STREAM names it), which stamps every line
// itself, a line carries instead its priority as sd-daemon's prefix ("<3>" error, "<4>" warning,
// "<6>" information), so that "journalctl -p err" finds the errors. A message that repeats is not written again and
// again: while it repeats it is counted, and the count is written once another message comes, when the repeats go on
// past a minute, or at the end.
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>

#include "platform/messages.h"

namespace vrx::app {

class Journal : public platform::Messages {
  public:
    using Clock = std::function<std::time_t()>;
    // The syslog priorities the journal knows the lines by.
    enum class Priority { Error = 3, Warning = 4, Info = 6 };
    // Repeats of one message are summarised at most this often.
    static constexpr int kRepeatSummarySeconds = 60;

    explicit Journal(std::FILE* out, std::string program, Clock clock = nullptr);
    ~Journal() override;

    void show(std::string_view caption, std::string_view text, platform::Icon icon) override;
    bool ask(std::string_view caption, std::string_view text) override;
    void beep() override {}
    // A line of the program's own, UTF-8 (start, end, figures).
    void line(std::string_view utf8, Priority priority = Priority::Info);
    // True when the output is the systemd journal.
    bool toJournal() const { return toJournal_; }
    // Whether `out` is the stream JOURNAL_STREAM names ("<device>:<inode>", as systemd documents it).
    static bool isJournalStream(std::FILE* out);
    // Writes the count of repeats still untold.
    void flush();

  private:
    void write(const std::string& utf8, Priority priority);
    std::FILE* out_;
    std::string program_;
    Clock clock_;
    bool toJournal_ = false;
    std::string last_;
    Priority lastPriority_ = Priority::Info;
    long repeats_ = 0;
    std::time_t firstRepeat_ = 0;
};

}  // namespace vrx::app
