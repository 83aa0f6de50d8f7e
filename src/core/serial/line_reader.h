#pragma once
// Cutting received bytes into lines for the panel decoders.
#include <cstddef>
#include <string>

#include "serial/comio.h"

namespace vrx {

// Told of every received byte (the status bar's "Příjem" indicator implements it).
class ReceiveActivity {
  public:
    virtual ~ReceiveActivity() = default;
    virtual void byteReceived() = 0;
};
void setReceiveActivity(ReceiveActivity* sink);  // nullptr: nobody listens
ReceiveActivity* receiveActivity();

class LINE_READER : public COMIO {
  public:
    static constexpr int kMaxLine = 200;
    static constexpr int kMaxIgnored = 20;
    static constexpr int kLineBufferSize = 2048;

    // 2 when a complete line is in the line buffer, 0 when the bytes so far did not complete one.
    // Takes bytes only up to the end of one line: first those received (receive(), resumeInput()),
    // then, unless the reader takes received bytes only, from the port; the rest waits for the next
    // call. A line ends at the end character (not stored) or when it holds 200 characters. A line
    // the decoder left in the buffer stays there and the next bytes are appended behind it.
    virtual int readLine();
    virtual bool hasPartialLine() const { return lineLength_ != 0; }

    // Takes what the port has received, up to `max` bytes in one read, behind the received bytes
    // not cut yet. Returns the bytes taken.
    size_t receive(size_t max);
    bool hasReceived() const { return inputPos_ < input_.size(); }
    // readLine() takes received bytes only, never bytes straight from the port: everything it cuts
    // has been taken by receive() first, where the caller can keep it before it is used.
    void setReceivedOnly(bool on) { receivedOnly_ = on; }
    // What has been received and not made into a line that left the reader: the bytes the line
    // buffer was assembled from (a line the decoder keeps, with its end, included; ignored bytes
    // left out), then the received bytes not cut yet. Handed to resumeInput() of a new reader, it
    // brings that reader and its decoder to the same line.
    std::string unfinishedInput() const;
    // Replaces the line being assembled and the received bytes with `bytes` (see unfinishedInput()).
    void resumeInput(const std::string& bytes);

    // The end character is a byte: -1 (the settings' "none") is byte 255, which then ends lines.
    void setEndChar(int c) { endChar_ = c & 0xFF; }
    // Up to 20 bytes that are dropped from the input; 0 disables the test.
    void setIgnored(const unsigned char* chars, int count);
    bool isHardwareBuffer() const { return hardwareBuffer_; }
    bool isContinuous() const { return continuous_; }

    // The line buffer is shared with the decoder, which may rewrite it in place.
    char* lineBuffer() { return line_; }
    int lineLength() const { return lineLength_; }
    void setLineLength(int n) { lineLength_ = n < 0 ? 0 : (n < kLineBufferSize ? n : kLineBufferSize - 1); }

  protected:
    int endChar_ = 10;  // 0 to 255
    unsigned char ignored_[kMaxIgnored] = {};
    int ignoredCount_ = 0;
    bool hardwareBuffer_ = false;
    bool continuous_ = true;
    char line_[kLineBufferSize] = {};
    int lineLength_ = 0;

  private:
    // The next byte for the line: a received one, else (unless received only) one from the port.
    bool nextByte(unsigned char& byte);

    std::string input_;  // received bytes; those before inputPos_ are cut already
    size_t inputPos_ = 0;
    std::string assembled_;  // the bytes the line buffer holds, as received, with kept lines' ends
    bool receivedOnly_ = false;
};

class DIRECT_LINE_READER : public LINE_READER {
  public:
    DIRECT_LINE_READER() = default;
    ~DIRECT_LINE_READER() override;
    // One read of the device for all the bytes it holds.
    size_t readSome(unsigned char* bytes, size_t max) override;
};

}  // namespace vrx
