/*
 * Checks the serial port layer against a real pseudo-terminal. The test opens a pty master, hands
 * the slave path to DIRECT_LINE_READER, and plays the far side by writing to and reading from the
 * master. The Pty helper owns the pair, and waitLine polls readLine until it reports a completed
 * line. The tests cover how makeLineSettings maps speed, data bits, stop and parity codes to
 * termios, and how opening, exclusive use, error codes and loss of the far side behave. They also
 * cover trace file permissions and port enumeration with findPorts.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "serial/comio.h"
#include "serial/line_reader.h"
#include "serial/line_settings.h"
#include "testutil.h"

using vrx::COMIO;
using vrx::DIRECT_LINE_READER;
using vrx::test::TempDir;

namespace {

// A pseudo-terminal pair; the test plays the far side on the master.
class Pty {
  public:
    // O_NOCTTY keeps the master from becoming the test's controlling terminal. slave_ is set only
    // when grantpt and unlockpt both succeed, so an empty slave() means the pair could not be set
    // up.
    Pty() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) slave_ = ::ptsname(master_);
    }
    // Closing the master hangs up the slave side, which the lost-port test triggers through
    // unique_ptr::reset.
    ~Pty() {
        if (master_ >= 0) ::close(master_);
    }
    int master() const { return master_; }
    const std::string& slave() const { return slave_; }
    // A short write fails the assertion, but ASSERT_EQ only returns from send, not from the
    // calling test.
    void send(const std::string& s) const {
        ASSERT_EQ(::write(master_, s.data(), s.size()), static_cast<ssize_t>(s.size()));
    }
    // Reads until n bytes came or the time is up.
    std::string receive(size_t n, int timeoutMs = 5000) const {
        std::string got;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // Polls in 50 ms slices so the deadline is checked regularly. On time-out it returns what
        // it has, which may be fewer than n bytes. A single read can also overshoot n.
        while (got.size() < n && std::chrono::steady_clock::now() < end) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0 && (p.revents & POLLIN)) {
                char buf[256];
                ssize_t r = ::read(master_, buf, sizeof buf);
                if (r > 0) got.append(buf, static_cast<size_t>(r));
            }
        }
        return got;
    }

  private:
    // Stays -1 when posix_openpt fails; the destructor then has nothing to close.
    int master_ = -1;
    std::string slave_;
};

// Polls the reader until it completes a line or the time is up.
bool waitLine(DIRECT_LINE_READER& r, int timeoutMs = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        // A completed line stays in the buffer until setLineLength(0), so callers must reset it
        // before waiting for the next line, or this returns at once.
        if (r.readLine() == 2) return true;
        r.waitForInput(50);
    }
    return false;
}

// Each row gives the expected speed constant, the CSIZE value, bits that must be set and bits that
// must be cleared. Parity 0 clears PARENB, 1 sets PARENB|PARODD, 2 sets only PARENB, and 3 adds
// CMSPAR to PARENB|PARODD. Stop codes 1 and 2 both set CSTOPB.
TEST(LineSettings, Mapping) {
    struct {
        int speed, dataBits, stop, parity;
        speed_t constant;
        tcflag_t size, set, clear;
    } cases[] = {
        {9600, 8, 0, 0, B9600, CS8, 0, PARENB | CSTOPB | CMSPAR | PARODD},
        {1200, 7, 0, 1, B1200, CS7, PARENB | PARODD, CSTOPB | CMSPAR},
        {2400, 7, 1, 2, B2400, CS7, PARENB | CSTOPB, PARODD | CMSPAR},  // 1.5 stop bits become 2
        {4800, 8, 2, 3, B4800, CS8, PARENB | PARODD | CMSPAR | CSTOPB, 0},
        {19200, 5, 0, 0, B19200, CS5, 0, PARENB},
        {115200, 6, 2, 2, B115200, CS6, PARENB | CSTOPB, PARODD},
    };
    for (const auto& c : cases) {
        termios t{};
        // Prefilled flags prove that makeLineSettings clears leftovers such as CRTSCTS instead of
        // relying on a zeroed struct.
        t.c_cflag = CRTSCTS | PARENB | PARODD | CMSPAR | CSTOPB;  // left over from an earlier user
        t.c_lflag = ICANON | ECHO;
        t.c_iflag = ICRNL | IXON;
        ASSERT_TRUE(vrx::serial::makeLineSettings(t, c.speed, c.dataBits, c.stop, c.parity)) << c.speed;
        EXPECT_EQ(cfgetospeed(&t), c.constant);
        EXPECT_EQ(cfgetispeed(&t), c.constant);
        EXPECT_EQ(t.c_cflag & CSIZE, c.size);
        EXPECT_EQ(t.c_cflag & c.set, c.set) << c.speed;
        EXPECT_EQ(t.c_cflag & c.clear, 0u) << c.speed;
        EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
        EXPECT_TRUE(t.c_cflag & CREAD);
        EXPECT_TRUE(t.c_cflag & CLOCAL);
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
        EXPECT_EQ(t.c_iflag & (ICRNL | IXON), 0u);
        // VMIN 0 with VTIME 0 makes read return immediately with whatever is queued, which is why
        // readByte never waits.
        EXPECT_EQ(t.c_cc[VMIN], 0);
        EXPECT_EQ(t.c_cc[VTIME], 0);
    }
    struct {
        int speed, dataBits, stop, parity;
    } invalid[] = {{9601, 8, 0, 0}, {0, 8, 0, 0},     {9600, 9, 0, 0}, {9600, 4, 0, 0},
                   {9600, 8, 3, 0}, {9600, 8, -1, 0}, {9600, 8, 0, 4}, {9600, 8, 0, -1}};
    // Rejected inputs are an unsupported speed, 0, data bits outside 5..8, stop codes outside 0..2
    // and parity codes outside 0..3. On failure the termios must be left exactly as it was.
    for (const auto& c : invalid) {
        termios t{};
        t.c_cflag = CS7 | PARENB;
        EXPECT_FALSE(vrx::serial::makeLineSettings(t, c.speed, c.dataBits, c.stop, c.parity));
        EXPECT_EQ(t.c_cflag, static_cast<tcflag_t>(CS7 | PARENB));
    }
}

TEST(ComioPty, OpensAPseudoTerminalWithItsParameters) {
    Pty pty;
    ASSERT_FALSE(pty.slave().empty());
    DIRECT_LINE_READER r;
    // Speed 19200, 8 data bits, stop code 2 and parity code 3; the final flag turns trace files
    // on, as the trace test shows.
    ASSERT_TRUE(r.open(pty.slave(), 19200, 8, 2, 3, 2048, 1024, false, false));
    termios t;
    // tcgetattr on the master reflects what the reader set on the slave.
    ASSERT_EQ(tcgetattr(pty.master(), &t), 0);  // the master reports the slave's settings
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B19200));
    EXPECT_TRUE(t.c_cflag & CSTOPB);
    EXPECT_TRUE(t.c_cflag & PARODD);
    EXPECT_TRUE(t.c_cflag & CMSPAR);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_TRUE(r.close());
}

TEST(ComioPty, ReadsAndWritesBytes) {
    Pty pty;
    DIRECT_LINE_READER r;
    ASSERT_TRUE(r.open(pty.slave(), 9600, 8, 0, 0, 2048, 1024, false, false));
    unsigned char b;
    EXPECT_FALSE(r.readByte(b));  // nothing there: no waiting

    const unsigned char cr[] = {13};
    r.setIgnored(cr, 1);
    // The length is explicit: "ALARM " (6) plus 0x8a, CR, LF (3) plus "ZONA" (4) makes 13. "ZONA"
    // stays incomplete until " 5\n" arrives.
    pty.send(std::string("ALARM \x8a\r\nZONA", 13));
    ASSERT_TRUE(waitLine(r));
    EXPECT_EQ(std::string(r.lineBuffer()), "ALARM \x8a");  // raw: no translation of CR or high bytes
    // Releasing the first line makes readLine start over. It returns 0 because "ZONA" has no end
    // character yet.
    r.setLineLength(0);
    EXPECT_EQ(r.readLine(), 0);
    pty.send(" 5\n");
    ASSERT_TRUE(waitLine(r));
    EXPECT_STREQ(r.lineBuffer(), "ZONA 5");

    // Bytes such as 0, a newline and 17 must reach the master unchanged, proving output is not
    // post-processed.
    const unsigned char out[] = {2, 1, 0, 3, '\n', 17};
    ASSERT_TRUE(r.write(out, sizeof out));
    EXPECT_EQ(pty.receive(sizeof out), std::string(reinterpret_cast<const char*>(out), sizeof out));
}

// Data queued in the pty while no reader has it open must survive the next open rather than being
// flushed.
TEST(ComioPty, KeepsWhatThePanelPrintedBeforeTheOpen) {
    Pty pty;
    {
        DIRECT_LINE_READER r;
        ASSERT_TRUE(r.open(pty.slave(), 9600, 8, 0, 0, 2048, 1024, false, false));
        ASSERT_TRUE(r.close());
    }
    pty.send("PRINTED WHILE CLOSED\n");
    DIRECT_LINE_READER r;
    ASSERT_TRUE(r.open(pty.slave(), 9600, 8, 0, 0, 2048, 1024, false, false));
    pty.send("NEW\n");
    ASSERT_TRUE(waitLine(r));
    EXPECT_STREQ(r.lineBuffer(), "PRINTED WHILE CLOSED");
    r.setLineLength(0);
    ASSERT_TRUE(waitLine(r));
    EXPECT_STREQ(r.lineBuffer(), "NEW");
}

TEST(ComioPty, LeavesNoExclusiveMarkOnTheDevice) {
    Pty pty;
    DIRECT_LINE_READER r;
    ASSERT_TRUE(r.open(pty.slave(), 9600, 8, 0, 0, 2048, 1024, false, false));
    // A mark on the device would outlive a killed process; the advisory lock does not.
    int probe = ::open(pty.slave().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(probe, 0);
    int exclusive = -1;
    // TIOCGEXCL reports whether TIOCEXCL is set on the terminal; 0 means it is not.
    ASSERT_EQ(::ioctl(probe, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    // The non-blocking flock fails because the reader holds an exclusive advisory lock through its
    // own descriptor.
    EXPECT_NE(::flock(probe, LOCK_EX | LOCK_NB), 0);
    ::close(probe);
}

TEST(ComioPty, IsNotShared) {
    Pty pty;
    DIRECT_LINE_READER first, second;
    ASSERT_TRUE(first.open(pty.slave(), 9600, 8, 0, 0, 2048, 1024, false, false));
    // The second reader fails while the first holds the lock and ends up closed. It succeeds once
    // the first closes.
    EXPECT_FALSE(second.open(pty.slave(), 9600, 8, 0, 0, 2048, 1024, false, false));
    EXPECT_FALSE(second.isOpen());
    EXPECT_TRUE(COMIO::portExists(pty.slave()));  // in use, still there
    ASSERT_TRUE(first.close());
    EXPECT_TRUE(second.open(pty.slave(), 9600, 8, 0, 0, 2048, 1024, false, false));
}

TEST(ComioPty, InvalidParametersFailAndReleaseTheDevice) {
    Pty pty;
    DIRECT_LINE_READER r;
    // 12345 is not a supported speed. The valid open that follows proves the failed attempt
    // released its descriptor and lock.
    EXPECT_FALSE(r.open(pty.slave(), 12345, 8, 0, 0, 2048, 1024, false, false));
    EXPECT_FALSE(r.isOpen());
    EXPECT_TRUE(r.open(pty.slave(), 9600, 8, 0, 0, 2048, 1024, false, false));
}

TEST(ComioPty, MissingDevicesAndOtherFiles) {
    DIRECT_LINE_READER r;
    EXPECT_FALSE(r.open("/dev/pts/999999", 9600, 8, 0, 0, 2048, 1024, false, false));
    EXPECT_FALSE(r.open("/dev/null", 9600, 8, 0, 0, 2048, 1024, false, false));
    EXPECT_FALSE(COMIO::portExists("/dev/pts/999999"));
    EXPECT_FALSE(COMIO::portExists("/dev/null"));  // a character device, not a terminal
    EXPECT_FALSE(COMIO::portExists(""));
}

TEST(ComioPty, ClosedFarSideClosesThePortAndMarksItLost) {
    // Held in a unique_ptr so the master can be closed in the middle of the test.
    auto pty = std::make_unique<Pty>();
    DIRECT_LINE_READER r;
    ASSERT_TRUE(r.open(pty->slave(), 9600, 8, 0, 0, 2048, 1024, false, false));
    unsigned char b;
    EXPECT_FALSE(r.readByte(b));
    EXPECT_FALSE(r.lost());
    pty.reset();
    // With the master gone the read fails. The reader then closes itself, marks the port lost and
    // keeps a nonzero error code.
    EXPECT_FALSE(r.readByte(b));
    EXPECT_FALSE(r.isOpen());
    EXPECT_TRUE(r.lost());
    EXPECT_NE(r.lastError(), 0);
    EXPECT_EQ(r.readLine(), 0);
    EXPECT_TRUE(r.close());
    EXPECT_TRUE(r.lost());  // only an open clears the mark
}

TEST(ComioPty, MissingAndBusyDevicesSayWhy) {
    DIRECT_LINE_READER r;
    EXPECT_FALSE(r.open("/dev/pts/999999", 9600, 8, 0, 0, 2048, 1024, false, false));
    // lastError carries the errno of the failed open: ENOENT for a missing path, EBUSY when
    // another reader holds the lock.
    EXPECT_EQ(r.lastError(), ENOENT);
    Pty pty;
    DIRECT_LINE_READER holder;
    ASSERT_TRUE(holder.open(pty.slave(), 9600, 8, 0, 0, 2048, 1024, false, false));
    EXPECT_FALSE(r.open(pty.slave(), 9600, 8, 0, 0, 2048, 1024, false, false));
    EXPECT_EQ(r.lastError(), EBUSY);
}

TEST(ComioPty, DebugTracesAreNotReadableByOthers) {
    Pty pty;
    vrx::test::TempDir dir;
    const std::string before = std::filesystem::current_path();
    // Traces are created in the current directory, so the test moves there. umask 0 makes the
    // checked 0660 mode come from the reader itself rather than from the process mask.
    std::filesystem::current_path(dir.path());
    const mode_t oldMask = ::umask(0);
    {
        DIRECT_LINE_READER r;
        ASSERT_TRUE(r.open(pty.slave(), 9600, 8, 0, 0, 2048, 1024, false, true));
        const unsigned char out[] = {'X'};
        ASSERT_TRUE(r.write(out, 1));
        pty.send("Y\n");
        ASSERT_TRUE(waitLine(r));
    }
    ::umask(oldMask);
    std::filesystem::current_path(before);
    // For a pts slave the stem is its last path component, giving trace names P_RX<n>.$ and
    // P_TX<n>.$.
    const std::string stem = COMIO::logStem(pty.slave());
    for (const std::string& name : {"P_RX" + stem + ".$", "P_TX" + stem + ".$"}) {
        struct stat st;
        ASSERT_EQ(::stat((dir.path() + "/" + name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 0777, 0660u) << name;
    }
}

TEST(PortSearch, FindsComPortsAndUsbDevices) {
    Pty a, b, c;
    TempDir dev;
    namespace fs = std::filesystem;
    // ttyS<n> is reported as COM<n+1>. With limit 4, ttyS4 (COM5) is left out, so lastComNumber
    // stays 2, while limit 128 raises it to 5. Numbered ttyUSB entries sort numerically (2 before
    // 10) and come before ttyACM. Regular files, non-terminals, unnumbered names and a missing
    // directory yield nothing.
    fs::create_symlink(a.slave(), dev.file("ttyS1"));  // COM2
    fs::create_symlink(b.slave(), dev.file("ttyS4"));  // COM5, beyond the limit below
    std::ofstream(dev.file("ttyS0")) << "";            // not a device
    fs::create_symlink(b.slave(), dev.file("ttyUSB10"));
    fs::create_symlink(c.slave(), dev.file("ttyUSB2"));
    fs::create_symlink(a.slave(), dev.file("ttyACM0"));
    fs::create_symlink("/dev/null", dev.file("ttyUSB3"));  // not a terminal
    fs::create_symlink(a.slave(), dev.file("ttyUSBx"));    // not a numbered device

    vrx::PortSearch found = vrx::findPorts(4, dev.path());
    std::vector<std::string> expected = {"COM2", dev.file("ttyUSB2"), dev.file("ttyUSB10"), dev.file("ttyACM0")};
    EXPECT_EQ(found.names, expected);
    EXPECT_EQ(found.lastComNumber, 2);

    vrx::PortSearch wider = vrx::findPorts(128, dev.path());
    EXPECT_EQ(wider.lastComNumber, 5);
    EXPECT_EQ(vrx::findPorts(4, dev.file("missing")).names, std::vector<std::string>{});
}

}  // namespace
