#include "app/journal.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "text/charset.h"
#include "text/cz.h"

namespace vrx::app {

Journal::Journal(std::FILE* out, std::string program, Clock clock)
    : out_(out),
      program_(std::move(program)),
      clock_(clock ? std::move(clock) : [] { return std::time(nullptr); }),
      toJournal_(isJournalStream(out)) {}

bool Journal::isJournalStream(std::FILE* out) {
    const char* id = std::getenv("JOURNAL_STREAM");
    if (!out || !id || !*id) return false;
    struct stat st {};
    if (::fstat(::fileno(out), &st) != 0) return false;
    char* end = nullptr;
    const unsigned long long dev = std::strtoull(id, &end, 10);
    if (end == id || *end != ':') return false;
    const char* inoText = end + 1;
    const unsigned long long ino = std::strtoull(inoText, &end, 10);
    if (end == inoText || *end != '\0') return false;
    return dev == static_cast<unsigned long long>(st.st_dev) && ino == static_cast<unsigned long long>(st.st_ino);
}

Journal::~Journal() {
    flush();
}

void Journal::write(const std::string& utf8, Priority priority) {
    // One line each, whatever the message holds.
    std::string text = utf8;
    for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    if (toJournal_) {
        // The journal stamps the line and knows the program; a closed output loses the line only.
        std::fprintf(out_, "<%d>%s\n", static_cast<int>(priority), text.c_str());
        std::fflush(out_);
        return;
    }
    const std::time_t now = clock_();
    std::tm local{};
    ::localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    // A closed output (the reader went away) loses the line, not the program.
    std::fprintf(out_, "%s %s: %s\n", stamp, program_.c_str(), text.c_str());
    std::fflush(out_);
}

void Journal::flush() {
    if (repeats_ > 0) write(last_ + " (opakováno ještě " + std::to_string(repeats_) + "x)", lastPriority_);
    repeats_ = 0;
}

void Journal::line(std::string_view utf8, Priority priority) {
    const std::string text(utf8);
    if (text == last_ && priority == lastPriority_ && !text.empty()) {
        const std::time_t now = clock_();
        if (repeats_ == 0) firstRepeat_ = now;
        ++repeats_;
        if (now - firstRepeat_ >= kRepeatSummarySeconds) flush();
        return;
    }
    flush();
    last_ = text;
    lastPriority_ = priority;
    write(text, priority);
}

void Journal::show(std::string_view caption, std::string_view text, platform::Icon icon) {
    // The station's errors carry the caption "Chyba" (most of them with the warning icon, as the
    // boxes always had it); the caption "Upozornění" or the warning icon make a warning.
    Priority priority = Priority::Info;
    if (icon == platform::Icon::Error || caption == "Chyba")
        priority = Priority::Error;
    else if (icon == platform::Icon::Warning || caption == std::string_view("Upozornění"_cz))
        priority = Priority::Warning;
    line(text::cp1250ToUtf8(caption) + ": " + text::cp1250ToUtf8(text), priority);
}

bool Journal::ask(std::string_view caption, std::string_view text) {
    show(caption, text, platform::Icon::Question);
    return false;
}

}  // namespace vrx::app
