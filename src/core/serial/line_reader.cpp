/*
 * Cuts a byte stream into lines for the decoders. receive() appends what the port delivers to
 * input_, and readLine() pulls bytes through nextByte(): first from input_, then, unless the
 * reader takes received bytes only, straight from the port via readByte(). Each byte that is not
 * ignored goes into assembled_, and into line_ unless it is the end character. unfinishedInput()
 * and resumeInput() carry assembled_ plus the uncut input over to a new reader. A process-wide
 * ReceiveActivity pointer is told of every byte readLine() takes.
 */
#include "serial/line_reader.h"

#include <algorithm>

namespace vrx {
namespace {
ReceiveActivity* g_receiveActivity = nullptr;
}  // namespace

void setReceiveActivity(ReceiveActivity* sink) {
    g_receiveActivity = sink;
}
ReceiveActivity* receiveActivity() {
    return g_receiveActivity;
}

void LINE_READER::setIgnored(const unsigned char* chars, int count) {
    // Counts outside 0 to 20 are clamped, so a negative count disables the test and a count above
    // 20 keeps only the first 20 bytes.
    ignoredCount_ = std::clamp(count, 0, kMaxIgnored);
    for (int i = 0; i < ignoredCount_; ++i) ignored_[i] = chars[i];
}

bool LINE_READER::nextByte(unsigned char& byte) {
    if (inputPos_ < input_.size()) {
        byte = static_cast<unsigned char>(input_[inputPos_++]);
        // Emptying the buffer once its last byte is taken keeps input_ from growing across calls.
        if (inputPos_ == input_.size()) {
            input_.clear();
            inputPos_ = 0;
        }
        return true;
    }
    return !receivedOnly_ && readByte(byte);
}

size_t LINE_READER::receive(size_t max) {
    // Cut bytes are discarded first, so the new read lands directly behind the uncut ones.
    if (inputPos_ > 0) {
        input_.erase(0, inputPos_);
        inputPos_ = 0;
    }
    const size_t had = input_.size();
    // The string grows by max so readSome() can write in place, then shrinks to what it returned.
    // For example, 5 uncut bytes with max 64 and 10 bytes read leave a size of 15.
    input_.resize(had + max);
    const size_t got = readSome(reinterpret_cast<unsigned char*>(input_.data() + had), max);
    input_.resize(had + got);
    return got;
}

std::string LINE_READER::unfinishedInput() const {
    // assembled_ counts only while a line is in progress; once the decoder has set the length to
    // 0, it may still hold the old line's bytes.
    std::string out = lineLength_ > 0 ? assembled_ : std::string();
    out.append(input_, inputPos_, std::string::npos);
    return out;
}

void LINE_READER::resumeInput(const std::string& bytes) {
    input_ = bytes;
    inputPos_ = 0;
    assembled_.clear();
    lineLength_ = 0;
    line_[0] = 0;
}

int LINE_READER::readLine() {
    // A full line the decoder left in the buffer is handed out again as it is rather than grown
    // past the line length.
    if (lineLength_ >= kMaxLine) {
        line_[lineLength_] = 0;
        return 2;
    }
    // The decoder took the last line (or dropped it): a new one begins.
    if (lineLength_ == 0) assembled_.clear();
    unsigned char b;
    while (nextByte(b)) {
        if (ReceiveActivity* sink = g_receiveActivity) sink->byteReceived();
        // Ignored bytes are tested before the end character, so an ignored byte never ends a line
        // and never reaches assembled_.
        if (ignoredCount_ != 0 && std::find(ignored_, ignored_ + ignoredCount_, b) != ignored_ + ignoredCount_)
            continue;
        assembled_ += static_cast<char>(b);
        // The end character goes into assembled_ but not into line_, and lineLength_ is left as it
        // is for the decoder to reset.
        if (b == endChar_) {
            line_[lineLength_] = 0;
            return 2;
        }
        line_[lineLength_++] = static_cast<char>(b);
        if (lineLength_ >= kMaxLine) {
            line_[lineLength_] = 0;
            return 2;
        }
    }
    return 0;
}

DIRECT_LINE_READER::~DIRECT_LINE_READER() {
    close();
}

size_t DIRECT_LINE_READER::readSome(unsigned char* bytes, size_t max) {
    return readDevice(bytes, max);
}

}  // namespace vrx
