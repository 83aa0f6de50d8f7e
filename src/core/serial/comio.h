#pragma once
// The serial port: POSIX termios, reads that never block, optional raw traffic logs.
//
// Port names: "COM%d" stands for /dev/ttyS(n-1) (COM1 is /dev/ttyS0); a name starting with '/'
// is a device path used as it stands (/dev/ttyUSB0, /dev/ttyACM0, /dev/pts/3). The device is
// opened exclusively through an advisory lock: a second opener, in this process or another, fails
// as long as the port is open, and the kernel ends the exclusive use when the process dies. What
// the panel printed before the open stays in the driver's queue and is read. A read error or a
// hang-up (adapter unplugged, far side of a pseudo-terminal closed) closes the port and marks it
// lost; the caller opens it again by its name. With the debug flag the received bytes are appended to "P_RX<name>.$"
// and the sent bytes to "P_TX<name>.$" in the working directory, where <name> is the port name or, for a device path,
// its last component (P_RXttyUSB0.$).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vrx {

// Stop bits code: 0 one, 1 one and a half, 2 two. Parity code: 0 none, 1 odd, 2 even, 3 mark.
class COMIO {
  public:
    COMIO();
    virtual ~COMIO();
    COMIO(const COMIO&) = delete;
    COMIO& operator=(const COMIO&) = delete;

    // False at once when the port is already open, when the device cannot be opened (missing,
    // in use) or when the line settings cannot be applied. The flow control flag is accepted
    // and not acted on; the queue sizes are kept for information only.
    virtual bool open(const std::string& portName, int speed, int dataBits, int stopBitsCode, int parityCode,
                      int receiveQueue, int transmitQueue, bool flowControl, bool debug);
    // True; with the port not open it does nothing. A failing close still releases the device.
    virtual bool close();
    // The pushed-back byte first, else one byte already received; false when none is there. A
    // read error or a hang-up closes the port and marks it lost.
    virtual bool readByte(unsigned char& byte);
    // Up to `max` bytes already received, as readByte() gives them one by one; 0 when none is there.
    // A port whose reader takes bytes as they are (the direct line reader) reads the device once
    // for all of them.
    virtual size_t readSome(unsigned char* bytes, size_t max);

    bool write(const unsigned char* bytes, size_t count);
    bool writeByte(unsigned char byte);
    void pushBack(unsigned char byte);
    // Raises or lowers a modem control line; false when the port is closed or has no such line
    // (a pseudo-terminal).
    bool setDtr(bool on);
    bool setRts(bool on);
    void purgeReceive();
    void purgeTransmit();
    bool isOpen() const { return open_; }
    // The port was closed by a read or write error or a hang-up, not by close(); a successful open
    // clears the mark.
    bool lost() const { return lost_; }
    // errno of the last failed open, or of the error that lost the port; 0 when none.
    int lastError() const { return lastError_; }
    const std::string& portName() const { return portName_; }
    bool debug() const { return debug_; }
    const std::string& receiveLogName() const { return rxLogName_; }
    const std::string& transmitLogName() const { return txLogName_; }

    // Waits up to timeoutMs for received bytes (tools and benches; the program polls instead).
    // True when a byte can be read at once.
    virtual bool waitForInput(int timeoutMs);

    // "COM%d" -> /dev/ttyS(n-1); a device path is used as it stands; any other name is looked
    // up in /dev. Empty for a name that cannot stand for a device ("COM0", "").
    static std::string devicePath(const std::string& portName);
    // True when the port name maps to an existing serial device (also when it is in use).
    static bool portExists(const std::string& portName);
    // The name part of the debug log names: the port name, or a device path's last component.
    static std::string logStem(const std::string& portName);

  protected:
    // The device underneath. The POSIX implementation works on fd_; an in-memory port replaces
    // these five to stand in for a device.
    virtual bool deviceOpen(const std::string& path, int speed, int dataBits, int stopBitsCode, int parityCode);
    virtual bool deviceClose();
    // 1 when a byte was read, 0 when none is available, -1 on an error or a hang-up (errno set).
    virtual int deviceRead(unsigned char& byte);
    // Up to `max` bytes in one read: the count, 0 when none is available, -1 on an error or a
    // hang-up with nothing read (errno set). A device without a descriptor (an in-memory port that
    // replaces deviceRead) is read a byte at a time.
    virtual long deviceReadSome(unsigned char* bytes, size_t max);
    // Bytes written, -1 on an error.
    virtual long deviceWrite(const unsigned char* bytes, size_t count);
    virtual void devicePurge(bool receive, bool transmit);

    void appendLog(const std::string& name, const unsigned char* bytes, size_t count) const;
    // readSome() of the device itself: the pushed-back byte, then one read of the device, logged
    // with the debug flag; an error or a hang-up closes the port and marks it lost.
    size_t readDevice(unsigned char* bytes, size_t max);
    // Closes the port after a read or write error (errno `error`) and marks it lost.
    void markLost(int error);

    std::string portName_;
    int fd_ = -1;
    bool open_ = false;
    bool pushedBack_ = false;
    unsigned char pushedByte_ = 0;
    bool debug_ = false;
    bool lost_ = false;
    int lastError_ = 0;
    std::string rxLogName_;  // "P_RX%s.$"
    std::string txLogName_;  // "P_TX%s.$"
    int receiveQueue_ = 0;
    int transmitQueue_ = 0;
};

// The ports a port search finds.
struct PortSearch {
    std::vector<std::string> names;  // "COM%d" in number order, then the USB serial device paths
    int lastComNumber = 0;           // highest COM number found, 0 when none
};

// Appends bytes to a debug trace in the working directory, creating it with mode 0660 (less the
// umask); a trace that cannot be written is skipped.
void appendTraceFile(const std::string& name, const void* bytes, size_t count);

// Probes COM1 to COM<maxPorts> (/dev/ttyS0 ...) with a serial ioctl and lists the USB serial
// devices (ttyUSB*, ttyACM*) of devDir. devDir is "/dev" except in tests.
PortSearch findPorts(int maxPorts, const std::string& devDir = "/dev");

}  // namespace vrx
