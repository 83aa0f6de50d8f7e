#include "app/journal.h"

#include "text/charset.h"

namespace vrx::app {

Journal::Journal(std::FILE* out, std::string program, Clock clock)
    : out_(out), program_(std::move(program)), clock_(clock ? std::move(clock) : [] { return std::time(nullptr); }) {}

Journal::~Journal() {
    flush();
}

void Journal::write(const std::string& utf8) {
    const std::time_t now = clock_();
    std::tm local{};
    ::localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    // One line each, whatever the message holds.
    std::string text = utf8;
    for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    // A closed output (the reader went away) loses the line, not the program.
    std::fprintf(out_, "%s %s: %s\n", stamp, program_.c_str(), text.c_str());
    std::fflush(out_);
}

void Journal::flush() {
    if (repeats_ > 0) write(last_ + " (opakováno ještě " + std::to_string(repeats_) + "x)");
    repeats_ = 0;
}

void Journal::line(std::string_view utf8) {
    const std::string text(utf8);
    if (text == last_ && !text.empty()) {
        const std::time_t now = clock_();
        if (repeats_ == 0) firstRepeat_ = now;
        ++repeats_;
        if (now - firstRepeat_ >= kRepeatSummarySeconds) flush();
        return;
    }
    flush();
    last_ = text;
    write(text);
}

void Journal::show(std::string_view caption, std::string_view text, platform::Icon) {
    line(text::cp1250ToUtf8(caption) + ": " + text::cp1250ToUtf8(text));
}

bool Journal::ask(std::string_view caption, std::string_view text) {
    show(caption, text, platform::Icon::Question);
    return false;
}

}  // namespace vrx::app
