// Every panel decoder behind both line readers (a panel on the port, and the hardware buffer unit)
// fed arbitrary bytes: no crash, every event text within 200 characters, and the intake never
// stuck on a line it can neither take nor drop.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <type_traits>

#include "../tests/core/serial/memory_port.h"
#include "devices/factory.h"
#include "devices/ustrlist.h"
#include "fuzz_util.h"
#include "serial/hw_buffer.h"
#include "settings/inisoubor.h"
#include "text/dates.h"

namespace {

using namespace vrx;

// A panel on the port: bytes handed to the real line assembly one at a time.
class ScriptedReader : public LINE_READER {
  public:
    explicit ScriptedReader(std::string_view bytes) : bytes_(bytes.begin(), bytes.end()) {}
    bool readByte(unsigned char& b) override {
        if (bytes_.empty()) return false;
        b = static_cast<unsigned char>(bytes_.front());
        bytes_.pop_front();
        return true;
    }
    size_t remaining() const { return bytes_.size(); }

  private:
    std::deque<char> bytes_;
};

class BufferPort : public test::MemoryPort<BUFFERED_LINE_READER> {
  public:
    size_t remaining() const { return incoming.size(); }
};

class CardUsers : public CardUserTable {
  public:
    bool open() override { return true; }
    bool find(long code, std::string& firstName, std::string& surname) override {
        if (code <= 0 || code > 60) return false;
        firstName = "Jmeno" + std::to_string(code);
        surname = std::string(static_cast<size_t>(code), 'P');  // long names push texts to the limit
        return true;
    }
};

void checkEvent(DEVICE::Line line, const std::string& text) {
    if (line == DEVICE::Line::Event) VRX_FUZZ_CHECK(text.size() <= static_cast<size_t>(DEVICE::kMaxText));
}

template <class Reader>
void drive(DEVICE& dev, Reader& reader, size_t inputSize) {
    // Each poll either consumes a byte, or hands out a line the decoder then takes or drops; a
    // decoder that leaves a full line in place would stop the intake for good.
    size_t lastRemaining = reader.remaining();
    int idle = 0;
    for (size_t polls = 0; polls < inputSize * 4 + 64; ++polls) {
        long date = 0;
        std::string text;
        checkEvent(dev.readEvent(date, text), text);
        if (reader.remaining() == 0) break;
        if (reader.remaining() != lastRemaining) {
            lastRemaining = reader.remaining();
            idle = 0;
        } else if (++idle > 1000) {
            if constexpr (std::is_same_v<Reader, ScriptedReader>) fuzz::fail("the decoder does not consume its input");
            break;  // the buffer unit waits for its reply time-out
        }
    }
    long date = 0;
    std::string text;
    if (dev.takePartialLine(date, text)) VRX_FUZZ_CHECK(text.size() <= static_cast<size_t>(DEVICE::kMaxText));
}

struct Setup {
    Setup() {
        platform::setMessages(&messages);
        setSettingsPath(fuzz::scratchDir() + "/VORAX.INI");
        text::setClock([] { return 1710504000LL; });  // 15 March 2024, noon
    }
    fuzz::SilentMessages messages;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    fuzz::Input in(data, size);
    const int panelType = in.byte() % 13;  // 12: a type without a decoder of its own
    const uint8_t flags = in.byte();
    const bool atis = flags & 1;
    const bool buffered = flags & 2;
    setInsertNames(flags & 4);
    const long date = (flags & 8) ? text::dayFromParts(1, 1, 2000) : text::dayFromParts(15, 3, 2024);
    const std::string_view bytes = in.rest();

    DeviceSources sources;
    sources.cardUsers = [] { return std::make_unique<CardUsers>(); };
    test::FakeClock clock;
    if (buffered) {
        BufferPort* port = nullptr;
        sources.lineReader = [&](bool) {
            auto p = std::make_unique<BufferPort>();
            port = p.get();
            return p;
        };
        auto dev = createDevice(panelType, atis, true, date, sources);
        port->setClock(&clock);
        if (!dev->openPort("COM1", 9600, 8, 0, 0, 2048, 1024, false, false)) fuzz::fail("in-memory port not opened");
        port->startContinuousReading();
        port->feed(std::string_view(bytes));
        drive(*dev, *port, size);
    } else {
        ScriptedReader* reader = nullptr;
        sources.lineReader = [&](bool) {
            auto r = std::make_unique<ScriptedReader>(bytes);
            reader = r.get();
            return r;
        };
        auto dev = createDevice(panelType, atis, false, date, sources);
        drive(*dev, *reader, size);
    }
    return 0;
}
