/*
 * Reads a line through the owned reader, hands it to the subclass's decode, and copies the
 * rewritten buffer out as the event text with the current event date. The event date only moves
 * forward and is written to the settings file each time it does. A process-wide flag tells
 * decoders whether to insert card users' names.
 */
#include "devices/device.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/messages.h"
#include "settings/inisoubor.h"
#include "text/cz.h"
#include "text/dates.h"

namespace vrx {
namespace {

// Off until setInsertNames is called; one value shared by every decoder in the process.
bool g_insertNames = false;

}  // namespace

bool insertNames() {
    return g_insertNames;
}
void setInsertNames(bool on) {
    g_insertNames = on;
}

DEVICE::DEVICE(long date, long reserved, std::unique_ptr<LINE_READER> reader)
    : date_(date), reserved_(reserved), reader_(std::move(reader)) {}

DEVICE::~DEVICE() {
    // The qualified call runs the base version, closing the reader; a subclass's own closePort
    // does not run from here.
    DEVICE::closePort();
}

bool DEVICE::openPort(const std::string& portName, int speed, int dataBits, int stopBitsCode, int parityCode,
                      int receiveQueue, int transmitQueue, bool flowControl, bool debug) {
    if (!reader_) return false;
    return reader_->open(portName, speed, dataBits, stopBitsCode, parityCode, receiveQueue, transmitQueue, flowControl,
                         debug);
}

bool DEVICE::closePort() {
    return reader_ ? reader_->close() : true;
}

bool DEVICE::nextEvent(long& date, std::string& text) {
    return readEvent(date, text) == Line::Event;
}

DEVICE::Line DEVICE::readEvent(long& date, std::string& text) {
    // Only a readLine result of 2 counts as a complete line; any other result leaves the buffer as
    // it is for the next call.
    if (!reader_ || reader_->readLine() != 2) return Line::None;
    char* line = reader_->lineBuffer();
    // Returning before setLineLength(0) is what keeps a rejected line in the reader.
    if (!decode(line, reader_->lineLength())) return Line::Rejected;
    // strnlen stops the copy at 200 characters even if decode left no terminator within them.
    text.assign(line, strnlen(line, kMaxText));
    // The length is cleared only after the copy, because the next line is read into this same
    // buffer.
    reader_->setLineLength(0);
    date = date_;
    return Line::Event;
}

bool DEVICE::takePartialLine(long& date, std::string& text) {
    if (!reader_ || reader_->lineLength() <= 0) return false;
    char* line = reader_->lineBuffer();
    // The buffer's last byte is kept for the terminator written next, so a completely full buffer
    // loses its final character.
    const int length = std::min(reader_->lineLength(), LINE_READER::kLineBufferSize - 1);
    line[length] = 0;
    // Taken before decode, which rewrites the buffer in place, so a rejected line can still be
    // returned as received.
    const std::string raw(line, static_cast<size_t>(std::min(length, kMaxText)));
    if (decode(line, length))
        text.assign(line, strnlen(line, kMaxText));
    else
        text = raw;
    reader_->setLineLength(0);
    date = date_;
    // A line that decodes to an empty text gives false although the buffer has been cleared.
    return !text.empty();
}

void DEVICE::configureReader(int endChar, std::initializer_list<unsigned char> ignored) {
    if (!reader_) return;
    reader_->setEndChar(endChar);
    reader_->setIgnored(ignored.begin(), static_cast<int>(ignored.size()));
}

bool DEVICE::advanceDate(long day) {
    // Forward only: kInvalidDay or a day equal to or before date_ leaves both date_ and the
    // settings file unchanged.
    if (day == text::kInvalidDay || day <= date_) return false;
    date_ = day;
    // The day counts from now on even when it cannot be kept for the next start; say so.
    if (!settings().writeDate("SYSTEM", "Datum", day))
        platform::error("Datum nelze zapsat do souboru "_cz + settings().path());
    return true;
}

bool DEVICE::advanceDate(int day, int month, int year) {
    return advanceDate(text::dayFromParts(day, month, year));
}

void DEVICE::applyTwentyDayRule() {
    long now = text::today();
    // A stored date 25 days before today is replaced by today; one exactly 20 days off is kept.
    if (std::labs(date_ - now) > 20) date_ = now;
}

void DEVICE::setToday() {
    date_ = text::today();
}

void DEVICE::discardLine() {
    if (reader_) reader_->setLineLength(0);
}

void DEVICE::store(char* line, std::string_view text) {
    // Up to 200 characters plus the terminator are written, so line must hold 201 bytes; memmove
    // is needed because text usually views this same buffer from a later column.
    size_t n = text.size() < kMaxText ? text.size() : kMaxText;
    if (n != 0) std::memmove(line, text.data(), n);  // an empty view may carry no pointer at all
    line[n] = '\0';
}

}  // namespace vrx
