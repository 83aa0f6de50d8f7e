/*
 * Exercises DIRECT_LINE_READER on MemoryPort, an in-memory port where feed queues incoming bytes
 * and flags such as failOpen and failWrite force failures. The central protocol is that readLine
 * returns 2 when a line is complete, and the line stays in lineBuffer until setLineLength(0). A
 * decoder can therefore keep a line and have the next one appended. The tests cover end and
 * ignored characters, the 200-byte cut and lines split across polls. They also cover the per-byte
 * activity hook, raw debug logs in the current directory, and handing unfinished input to a new
 * reader. Finally they check pushBack, open and close states, and device name mapping.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "memory_port.h"
#include "serial/line_reader.h"
#include "testutil.h"

using vrx::DIRECT_LINE_READER;
using vrx::test::Bytes;
using vrx::test::ChangeDir;
using vrx::test::MemoryPort;
using vrx::test::TempDir;

namespace {

using Reader = MemoryPort<DIRECT_LINE_READER>;

// Reads the whole file in binary so NUL and 0xff bytes compare exactly.
std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Fixed line parameters at 9600 with 8 data bits; only the name and the debug flag vary, and the
// debug flag turns on the P_RX/P_TX logs.
bool openPort(Reader& r, const std::string& name = "COM2", bool debug = false) {
    return r.open(name, 9600, 8, 0, 0, 2048, 1024, false, debug);
}

// Every line readLine completes, polling until the input is used up.
std::vector<std::string> drain(Reader& r) {
    std::vector<std::string> lines;
    // Resetting the length after each line makes the next call start a fresh line. The loop stops
    // at the first 0, leaving any incomplete line in the buffer.
    while (r.readLine() == 2) {
        lines.emplace_back(r.lineBuffer(), static_cast<size_t>(r.lineLength()));
        r.setLineLength(0);
    }
    return lines;
}

struct Case {
    const char* name;
    int endChar;
    std::string ignored;
    std::vector<std::string> chunks;  // arriving between polls
    std::vector<std::string> lines;   // completed lines, in order
    // Compared with the buffer contents after the last chunk; hasPartialLine must agree with it
    // being non-empty.
    std::string partial;              // left in the buffer at the end
};

class LineAssembly : public ::testing::TestWithParam<Case> {};

TEST_P(LineAssembly, CutsTheInputIntoLines) {
    const Case& c = GetParam();
    Reader r;
    ASSERT_TRUE(openPort(r));
    r.setEndChar(c.endChar);
    r.setIgnored(reinterpret_cast<const unsigned char*>(c.ignored.data()), static_cast<int>(c.ignored.size()));
    std::vector<std::string> lines;
    for (const std::string& chunk : c.chunks) {
        r.feed(chunk);
        for (const std::string& l : drain(r)) lines.push_back(l);
    }
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(std::string(r.lineBuffer(), static_cast<size_t>(r.lineLength())), c.partial);
    EXPECT_EQ(r.hasPartialLine(), !c.partial.empty());
}

// 450 bytes, which the 200-byte limit cuts into pieces of 200, 200 and 50.
const std::string k450 = std::string(200, 'a') + std::string(200, 'b') + std::string(50, 'c');

// In NoneIsByte255, end character -1 makes byte 255 end lines, so "AB\xff" gives "AB" and the
// newline in "CD\n" stays as text. In UnspecIgnoredSet, the explicit length of 4 puts NUL itself
// into the ignored set.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineAssembly,
    ::testing::Values(
        Case{"LongLineIsCutEvery200",
             10,
             "\r",
             {k450 + "\n"},
             {std::string(200, 'a'), std::string(200, 'b'), std::string(50, 'c')},
             ""},
        Case{"LongLineWithoutEndKeepsTheRest",
             10,
             "",
             {k450},
             {std::string(200, 'a'), std::string(200, 'b')},
             std::string(50, 'c')},
        Case{"CrLfWithIgnoredCr", 10, "\r", {"ABC\r\n"}, {"ABC"}, ""},
        Case{"LineSplitAcrossPolls", 10, "\r", {"ALA", "RM ZO", "NA 5\r\n"}, {"ALARM ZONA 5"}, ""},
        Case{"EmptyLines", 10, "\r", {"\r\n\nX\n"}, {"", "", "X"}, ""},
        Case{"NoIgnoredSetKeepsCr", 10, "", {"AB\r\n"}, {"AB\r"}, ""},
        Case{"UnspecIgnoredSet", 10, std::string("\x0c\r\t\0", 4), {std::string("\tA\0B\x0c\r\n", 7)}, {"AB"}, ""},
        Case{"CrEndsLfIgnored", 13, "\n", {"ONE\r\nTWO\r\n"}, {"ONE", "TWO"}, ""},
        Case{"NoneIsByte255",
             -1,
             "",
             {"AB\xff"
              "CD\n\xff"},
             {"AB", "CD\n"},
             ""},
        Case{"HighBytesAreText", 10, "\r", {"\x8a\x9e\xe8\r\n"}, {"\x8a\x9e\xe8"}, ""}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// readLine consumes bytes only up to the first end character, so the rest stays queued in incoming
// and at most one line completes per call. After "SECOND", the unended "THI" is taken into the
// buffer, giving length 3 and a return of 0.
TEST(LineReader, OneLinePerCallLeavesTheRestInTheDriver) {
    Reader r;
    ASSERT_TRUE(openPort(r));
    r.setEndChar(10);
    r.feed("FIRST\nSECOND\nTHI");
    ASSERT_EQ(r.readLine(), 2);
    EXPECT_STREQ(r.lineBuffer(), "FIRST");
    EXPECT_EQ(r.incoming.size(), std::string("SECOND\nTHI").size());
    r.setLineLength(0);
    ASSERT_EQ(r.readLine(), 2);
    EXPECT_STREQ(r.lineBuffer(), "SECOND");
    r.setLineLength(0);
    EXPECT_EQ(r.readLine(), 0);
    EXPECT_EQ(r.lineLength(), 3);
}

// No setEndChar call is made here, yet a newline still ends the line.
TEST(LineReader, LineLeftByTheDecoderIsContinued) {
    Reader r;
    ASSERT_TRUE(openPort(r));
    r.feed("PART-\nREST\n");
    ASSERT_EQ(r.readLine(), 2);
    EXPECT_STREQ(r.lineBuffer(), "PART-");
    // The decoder rejects the line and leaves it: the next line is appended behind it.
    ASSERT_EQ(r.readLine(), 2);
    EXPECT_STREQ(r.lineBuffer(), "PART-REST");
}

TEST(LineReader, FullLineLeftByTheDecoderDoesNotGrow) {
    Reader r;
    ASSERT_TRUE(openPort(r));
    r.feed(std::string(200, 'x') + "NEXT\n");
    // At 200 bytes the line is cut without an end character, so "NEXT" is still queued.
    ASSERT_EQ(r.readLine(), 2);
    ASSERT_EQ(r.lineLength(), 200);
    // Left in the buffer, the full line comes back as it is and nothing more is read.
    ASSERT_EQ(r.readLine(), 2);
    EXPECT_EQ(r.lineLength(), 200);
    EXPECT_EQ(std::string(r.lineBuffer()), std::string(200, 'x'));
    r.setLineLength(0);
    ASSERT_EQ(r.readLine(), 2);
    EXPECT_STREQ(r.lineBuffer(), "NEXT");
}

TEST(LineReader, SignalsEveryReceivedByte) {
    struct Counter : vrx::ReceiveActivity {
        // byteReceived is called once per byte taken from the port. "AB\r\nC" is 5 bytes, counted
        // even though CR is ignored and LF only ends the line.
        void byteReceived() override { ++count; }
        int count = 0;
    } counter;
    vrx::setReceiveActivity(&counter);
    Reader r;
    ASSERT_TRUE(openPort(r));
    r.setIgnored(reinterpret_cast<const unsigned char*>("\r"), 1);
    r.feed("AB\r\nC");
    drain(r);
    // The hook is global, so it is cleared before other tests run.
    vrx::setReceiveActivity(nullptr);
    EXPECT_EQ(counter.count, 5);  // ignored and end characters included
}

TEST(LineReader, DebugLogsHoldTheTrafficExactly) {
    TempDir dir;
    ChangeDir cd(dir.path());
    Reader r;
    ASSERT_TRUE(openPort(r, "COM2", true));
    r.setIgnored(reinterpret_cast<const unsigned char*>("\r"), 1);
    // The explicit length of 9 keeps the embedded NUL. The RX log must hold every received byte,
    // including the ignored CR, NUL and 0xff.
    const std::string input(
        "L1\r\n\0\xff"
        "L2\n",
        9);
    r.feed(input);
    drain(r);
    const unsigned char out[] = {9, 6, 'B', 0, 255};
    EXPECT_TRUE(r.write(out, sizeof out));
    EXPECT_TRUE(r.writeByte(2));
    EXPECT_EQ(slurp(dir.file("P_RXCOM2.$")), input);
    // The TX log holds both the block write and the single writeByte, in order.
    EXPECT_EQ(slurp(dir.file("P_TXCOM2.$")), std::string("\x09\x06"
                                                         "B\0\xff\x02",
                                                         6));

    // Logs only grow; a new session appends to them.
    ASSERT_TRUE(r.close());
    ASSERT_TRUE(openPort(r, "COM2", true));
    r.feed("X");
    drain(r);
    EXPECT_EQ(slurp(dir.file("P_RXCOM2.$")), input + "X");
}

// Lines taken as a decoder does that keeps a line ending in "-" to join the next one to it.
std::vector<std::string> drainJoining(Reader& r) {
    std::vector<std::string> lines;
    while (r.readLine() == 2) {
        std::string line(r.lineBuffer(), static_cast<size_t>(r.lineLength()));
        if (!line.empty() && line.back() == '-') continue;  // kept: the next line is appended
        lines.push_back(line);
        r.setLineLength(0);
    }
    return lines;
}

// A process ends after any byte of the input: what it had received and not made into lines, handed
// to a new reader, gives the same lines as one reader reading everything, a kept line and the line
// being assembled included; ignored bytes do not matter.
TEST(LineReader, TheUnfinishedInputBringsANewReaderToTheSameLine) {
    const std::string input = "A1\r\nBC-\r\nDE\r\n\r\nFG-\r\nH";
    std::vector<std::string> want;
    std::string wantPartial;
    {
        Reader whole;
        ASSERT_TRUE(openPort(whole));
        whole.setIgnored(reinterpret_cast<const unsigned char*>("\r"), 1);
        whole.feed(input);
        want = drainJoining(whole);
        wantPartial.assign(whole.lineBuffer(), static_cast<size_t>(whole.lineLength()));
    }
    // From one reader: "BC-" joined with "DE", the empty line from "\r\n" and "FG-" kept with "H"
    // appended, so the line being assembled ends as "FG-H".
    ASSERT_EQ(want, (std::vector<std::string>{"A1", "BC-DE", ""}));
    // Every split point from 0 to input.size() inclusive is tried, including an empty first part
    // and an empty second part.
    for (size_t cut = 0; cut <= input.size(); ++cut) {
        SCOPED_TRACE(cut);
        std::vector<std::string> got;
        std::string left;
        {
            Reader first;
            ASSERT_TRUE(openPort(first));
            first.setIgnored(reinterpret_cast<const unsigned char*>("\r"), 1);
            // With receivedOnly set, readLine works only on bytes already taken by receive(),
            // never reading the port itself. receive(4096) takes the whole fed prefix and leaves
            // incoming empty.
            first.setReceivedOnly(true);
            first.feed(input.substr(0, cut));
            EXPECT_EQ(first.receive(4096), cut);
            EXPECT_TRUE(first.incoming.empty());
            got = drainJoining(first);
            // unfinishedInput holds what was received but not yet released as a line: a kept line
            // plus the line being assembled. resumeInput gives it to the new reader ahead of any
            // new bytes.
            left = first.unfinishedInput();
        }
        Reader next;
        ASSERT_TRUE(openPort(next));
        next.setIgnored(reinterpret_cast<const unsigned char*>("\r"), 1);
        next.setReceivedOnly(true);
        next.resumeInput(left);
        next.feed(input.substr(cut));
        EXPECT_EQ(next.unfinishedInput(), left);                        // nothing taken from the port yet
        // Written as a sum so that any line drained before receive() would make the two sides
        // differ.
        EXPECT_EQ(drainJoining(next).size() + got.size(), got.size());  // received bytes only
        next.receive(4096);
        for (const std::string& l : drainJoining(next)) got.push_back(l);
        EXPECT_EQ(got, want);
        EXPECT_EQ(std::string(next.lineBuffer(), static_cast<size_t>(next.lineLength())), wantPartial);
    }
}

// What receive() takes in one read is logged as readByte() logs it, pushed-back byte first.
TEST(LineReader, ReceivedBytesAreLoggedOnceInOrder) {
    TempDir dir;
    ChangeDir cd(dir.path());
    Reader r;
    ASSERT_TRUE(openPort(r, "COM2", true));
    r.feed("B\r\nC");
    unsigned char b = 0;
    ASSERT_TRUE(r.readByte(b));
    r.pushBack(b);
    // receive(2) takes the pushed-back "B" and then "\r", and the next call takes "\n" and "C".
    // "B" was already logged by readByte, so the log shows each byte once.
    EXPECT_EQ(r.receive(2), 2u);
    EXPECT_EQ(r.receive(4096), 2u);
    EXPECT_EQ(r.receive(4096), 0u);
    // No ignored set here, so CR remains part of the line and "C" is left unfinished.
    EXPECT_EQ(drain(r), (std::vector<std::string>{"B\r"}));
    EXPECT_EQ(r.unfinishedInput(), "C");
    EXPECT_EQ(slurp(dir.file("P_RXCOM2.$")), "B\r\nC");
}

TEST(LineReader, DebugLogOfADevicePathUsesItsLastComponent) {
    TempDir dir;
    ChangeDir cd(dir.path());
    Reader r;
    // opened.path records the path handed to the device, and the log name uses only its last
    // component.
    ASSERT_TRUE(openPort(r, "/dev/ttyUSB0", true));
    EXPECT_EQ(r.opened.path, "/dev/ttyUSB0");
    r.feed("Z\n");
    drain(r);
    EXPECT_EQ(slurp(dir.file("P_RXttyUSB0.$")), "Z\n");
}

TEST(LineReader, SingleByteIsLoggedEvenWhenTheWriteFails) {
    TempDir dir;
    ChangeDir cd(dir.path());
    Reader r;
    ASSERT_TRUE(openPort(r, "COM1", true));
    r.failWrite = true;
    // The single byte is logged even though its write fails, while the failed two-byte write
    // leaves nothing in the log.
    EXPECT_FALSE(r.writeByte('Q'));
    EXPECT_FALSE(r.write(reinterpret_cast<const unsigned char*>("RS"), 2));
    EXPECT_EQ(slurp(dir.file("P_TXCOM1.$")), "Q");
}

TEST(LineReader, NoLogsWithoutTheDebugFlag) {
    TempDir dir;
    ChangeDir cd(dir.path());
    Reader r;
    ASSERT_TRUE(openPort(r, "COM2", false));
    r.feed("A\n");
    drain(r);
    r.writeByte('x');
    EXPECT_FALSE(std::filesystem::exists(dir.file("P_RXCOM2.$")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("P_TXCOM2.$")));
}

TEST(Comio, PushedBackByteComesFirst) {
    TempDir dir;
    ChangeDir cd(dir.path());
    Reader r;
    ASSERT_TRUE(openPort(r, "COM3", true));
    r.feed("B\n");
    // The pushed-back byte is delivered before queued bytes. It is not logged, since it was not
    // received in this read.
    r.pushBack('A');
    ASSERT_EQ(r.readLine(), 2);
    EXPECT_STREQ(r.lineBuffer(), "AB");
    EXPECT_EQ(slurp(dir.file("P_RXCOM3.$")), "B\n");  // the held-back byte was not received now
}

TEST(Comio, OpenAndCloseStates) {
    Reader r;
    // Closing a port that was never opened reports success. A closed port neither reads fed bytes
    // nor writes.
    EXPECT_TRUE(r.close());  // not open: nothing to do
    unsigned char b;
    r.feed("x");
    EXPECT_FALSE(r.readByte(b));  // a closed port delivers nothing
    EXPECT_FALSE(r.write(reinterpret_cast<const unsigned char*>("y"), 1));
    ASSERT_TRUE(openPort(r));
    EXPECT_TRUE(r.isOpen());
    // A second open of an already open reader fails without disturbing the open port.
    EXPECT_FALSE(openPort(r));  // already open
    EXPECT_TRUE(r.close());
    EXPECT_FALSE(r.isOpen());
    r.failOpen = true;
    EXPECT_FALSE(openPort(r));
    EXPECT_FALSE(r.isOpen());
    EXPECT_FALSE(openPort(r, "COM0"));  // names no device
}

TEST(Comio, DevicePaths) {
    struct {
        const char* name;
        const char* path;
    } cases[] = {
        {"COM1", "/dev/ttyS0"},
        {"COM2", "/dev/ttyS1"},
        {"com12", "/dev/ttyS11"},
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"/dev/pts/17", "/dev/pts/17"},
        {"ttyACM0", "/dev/ttyACM0"},
        {"COM0", ""},
        {"", ""},
        {"../etc/passwd", ""},
        {"COMX", "/dev/COMX"},
    };
    // COMn maps to /dev/ttyS(n-1) in either case, and absolute device paths are kept. Bare names
    // get /dev/ prepended, so "COMX", which has no number, becomes /dev/COMX. COM0, the empty name
    // and names containing ".." give an empty path.
    for (const auto& c : cases) EXPECT_EQ(vrx::COMIO::devicePath(c.name), c.path) << c.name;
    // COM names are kept whole as the stem; paths are reduced to their last component.
    EXPECT_EQ(vrx::COMIO::logStem("COM2"), "COM2");
    EXPECT_EQ(vrx::COMIO::logStem("/dev/pts/3"), "3");
}

}  // namespace
