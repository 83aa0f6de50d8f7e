// The hardware buffer unit's receiver and protocol fed arbitrary replies between the host's steps
// (polls, reply time-outs, reading from the beginning, erasing, the end of collection). The packet
// checksum is taken as good in fuzz builds, so the bytes reach the protocol behind it. Nothing may
// crash, a line stays within its limit, and every command the host sends is one of its commands
// (also while it asks again for overdue, damaged or cut replies).
#include <cstddef>
#include <cstdint>
#include <string>

#include "../tests/core/serial/memory_port.h"
#include "fuzz_util.h"
#include "serial/hw_buffer.h"
#include "settings/inisoubor.h"

namespace {

using namespace vrx;

using Port = test::MemoryPort<BUFFERED_LINE_READER>;

struct Setup {
    Setup() {
        platform::setMessages(&messages);
        setSettingsPath(fuzz::scratchDir() + "/VORAX.INI");
    }
    fuzz::SilentMessages messages;
};

void checkCommand(const test::Bytes& w) {
    VRX_FUZZ_CHECK(w.size() >= 3 && w.size() <= 20);
    VRX_FUZZ_CHECK(static_cast<size_t>(w[1]) + 3 == w.size());
    VRX_FUZZ_CHECK(hwbuf::checksum(w.data(), w.size() - 1) == w.back());
    // Whatever the unit answered, the host sends only its six commands, byte for byte.
    VRX_FUZZ_CHECK(w == test::kOpen || w == test::kNext || w == test::kRepeat || w == test::kFirst ||
                   w == test::kErase0 || w == test::kErase1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    fuzz::Input in(data, size);
    test::FakeClock clock;
    Port port;
    port.setClock(&clock);
    port.setEndChar(in.byte());
    const unsigned char ignored[2] = {in.byte(), in.byte()};
    port.setIgnored(ignored, in.byte() % 3);
    if (!port.open("COM1", 9600, 8, 0, 0, 2048, 1024, false, false)) fuzz::fail("in-memory port not opened");
    port.startContinuousReading();
    while (!in.empty()) {
        const uint8_t op = in.byte();
        switch (op % 8) {
            case 0:
            case 1:
            case 2: {  // bytes from the unit, then polls as the intake makes them
                port.feed(in.take(op / 8u));
                for (int i = 0; i < 4; ++i) {
                    if (port.readLine() == 2) {
                        VRX_FUZZ_CHECK(port.lineLength() >= 0 && port.lineLength() <= LINE_READER::kMaxLine);
                        if (op & 0x80) port.setLineLength(0);  // the decoder took the line
                    }
                }
                break;
            }
            case 3:  // time passes: the reply time-out
                clock.now += (op / 8u) * 1000;
                port.checkTimeout();
                break;
            case 4: {  // the manual operations wait for replies queued before them
                port.feed(in.take(op / 8u));
                if (op & 0x80)
                    (void)port.erase();
                else
                    (void)port.startFromBeginning();
                break;
            }
            case 5:
                port.setRequesting(op & 0x80);
                break;
            case 6:
                port.finishReading();
                break;
            case 7:
                if (op & 0x80)
                    port.stopReading();
                else
                    port.startContinuousReading();
                break;
        }
    }
    for (const test::Bytes& w : port.writes) checkCommand(w);
    return 0;
}
