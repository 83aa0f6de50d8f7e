#include "serial/comio.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "serial/line_settings.h"
#include "text/strutil.h"

namespace vrx {
namespace {

// How long a write may wait for room in the driver's transmit queue before it gives up.
constexpr int kWriteWaitMs = 2000;

bool allDigits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

}  // namespace

COMIO::COMIO() = default;

COMIO::~COMIO() {
    close();
}

std::string COMIO::devicePath(const std::string& portName) {
    if (portName.empty()) return {};
    if (portName[0] == '/') return portName;
    if (portName.size() > 3 && text::equalsNoCase(std::string_view(portName).substr(0, 3), "COM")) {
        std::string digits = portName.substr(3);
        if (allDigits(digits)) {
            long n = std::strtol(digits.c_str(), nullptr, 10);
            if (n < 1 || n > 999999) return {};
            return "/dev/ttyS" + std::to_string(n - 1);
        }
    }
    // A bare device name ("ttyUSB0") is looked up in /dev; nothing that could leave it.
    if (portName.find('/') != std::string::npos || portName == "." || portName == "..") return {};
    return "/dev/" + portName;
}

bool COMIO::portExists(const std::string& portName) {
    return serial::isSerialDevice(devicePath(portName));
}

std::string COMIO::logStem(const std::string& portName) {
    size_t slash = portName.find_last_of('/');
    return slash == std::string::npos ? portName : portName.substr(slash + 1);
}

bool COMIO::open(const std::string& portName, int speed, int dataBits, int stopBitsCode, int parityCode,
                 int receiveQueue, int transmitQueue, bool flowControl, bool debug) {
    if (open_) return false;
    (void)flowControl;  // accepted for the callers' sake; no flow control is performed
    debug_ = debug;
    receiveQueue_ = receiveQueue;
    transmitQueue_ = transmitQueue;
    std::string stem = logStem(portName);
    rxLogName_ = "P_RX" + stem + ".$";
    txLogName_ = "P_TX" + stem + ".$";
    portName_ = portName;

    std::string path = devicePath(portName);
    if (path.empty()) {
        lastError_ = ENOENT;
        return false;
    }
    errno = 0;
    if (!deviceOpen(path, speed, dataBits, stopBitsCode, parityCode)) {
        lastError_ = errno != 0 ? errno : EIO;
        return false;
    }
    open_ = true;
    lost_ = false;
    lastError_ = 0;
    pushedBack_ = false;
    return true;
}

bool COMIO::close() {
    if (!open_) return true;
    bool ok = deviceClose();
    // The device is released even when closing reports an error: a retry could close a descriptor
    // that meanwhile belongs to someone else, and the port must be openable again.
    open_ = false;
    pushedBack_ = false;
    return ok;
}

bool COMIO::readByte(unsigned char& byte) {
    if (pushedBack_) {
        byte = pushedByte_;
        pushedBack_ = false;
        return true;
    }
    if (!open_) return false;
    unsigned char b;
    errno = 0;
    const int r = deviceRead(b);
    if (r < 0) markLost(errno != 0 ? errno : EIO);
    if (r != 1) return false;
    if (debug_) appendLog(rxLogName_, &b, 1);
    byte = b;
    return true;
}

size_t COMIO::readSome(unsigned char* bytes, size_t max) {
    size_t n = 0;
    while (n < max && readByte(bytes[n])) ++n;
    return n;
}

size_t COMIO::readDevice(unsigned char* bytes, size_t max) {
    size_t n = 0;
    if (max > 0 && pushedBack_) {
        bytes[n++] = pushedByte_;
        pushedBack_ = false;
    }
    if (!open_ || n == max) return n;
    errno = 0;
    const long r = deviceReadSome(bytes + n, max - n);
    if (r < 0) {
        markLost(errno != 0 ? errno : EIO);
        return n;
    }
    if (debug_ && r > 0) appendLog(rxLogName_, bytes + n, static_cast<size_t>(r));
    return n + static_cast<size_t>(r);
}

namespace {
// Errors after which the device is gone rather than merely busy.
bool deviceGone(int error) {
    return error == EIO || error == ENXIO || error == ENODEV || error == EBADF;
}
}  // namespace

void COMIO::markLost(int error) {
    close();
    lost_ = true;
    lastError_ = error;
}

bool COMIO::write(const unsigned char* bytes, size_t count) {
    if (!open_) return false;
    errno = 0;
    long n = deviceWrite(bytes, count);
    const int error = errno;
    if (debug_ && n > 0) appendLog(txLogName_, bytes, static_cast<size_t>(n));
    if (n < 0 && deviceGone(error)) markLost(error);
    return n >= 0 && static_cast<size_t>(n) == count;
}

bool COMIO::writeByte(unsigned char byte) {
    if (!open_) return false;
    if (debug_) appendLog(txLogName_, &byte, 1);
    errno = 0;
    const bool ok = deviceWrite(&byte, 1) == 1;
    if (!ok && deviceGone(errno)) markLost(errno);
    return ok;
}

void COMIO::pushBack(unsigned char byte) {
    pushedByte_ = byte;
    pushedBack_ = true;
}

void COMIO::purgeReceive() {
    if (open_) devicePurge(true, false);
}

void COMIO::purgeTransmit() {
    if (open_) devicePurge(false, true);
}

bool COMIO::waitForInput(int timeoutMs) {
    if (pushedBack_) return true;
    if (!open_ || fd_ < 0) return false;
    pollfd p{fd_, POLLIN, 0};
    int r;
    do {
        r = ::poll(&p, 1, timeoutMs);
    } while (r < 0 && errno == EINTR);
    return r > 0 && (p.revents & POLLIN);
}

bool COMIO::deviceOpen(const std::string& path, int speed, int dataBits, int stopBitsCode, int parityCode) {
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    auto fail = [fd](int error) {
        ::close(fd);
        errno = error;
        return false;
    };
    // Not shared: another opener of the same device fails. An advisory lock, not TIOCEXCL: the
    // kernel drops the lock with the process, while the exclusive flag would outlive a killed
    // station on a pseudo-terminal and keep its restart out. A device some other program holds
    // with TIOCEXCL is left to it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return fail(EBUSY);
    int exclusive = 0;
    if (::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive) return fail(EBUSY);
    if (!serial::applyLineSettings(fd, speed, dataBits, stopBitsCode, parityCode)) return fail(EINVAL);
    int dtr = TIOCM_DTR;
    (void)::ioctl(fd, TIOCMBIS, &dtr);  // pseudo-terminals have no modem lines
    // The input queue is kept: what the panel printed while no station listened is read now.
    fd_ = fd;
    return true;
}

namespace {
bool setModemLine(int fd, int line, bool on) {
    if (fd < 0) return false;
    return ::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line) == 0;
}
}  // namespace

bool COMIO::setDtr(bool on) {
    return open_ && setModemLine(fd_, TIOCM_DTR, on);
}
bool COMIO::setRts(bool on) {
    return open_ && setModemLine(fd_, TIOCM_RTS, on);
}

bool COMIO::deviceClose() {
    if (fd_ < 0) return true;
    int lines = TIOCM_DTR | TIOCM_RTS;
    (void)::ioctl(fd_, TIOCMBIC, &lines);
    int r = ::close(fd_);
    fd_ = -1;
    return r == 0;
}

namespace {
// A read that found nothing: 0, or -1 with errno set when the line is gone. A raw line answers so
// also after a hang-up; only poll tells the two apart.
int nothingToRead(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
        errno = (p.revents & POLLNVAL) ? EBADF : EIO;
        return -1;
    }
    return 0;
}
}  // namespace

int COMIO::deviceRead(unsigned char& byte) {
    if (fd_ < 0) return -1;
    for (;;) {
        ssize_t n = ::read(fd_, &byte, 1);
        if (n == 1) return 1;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        return nothingToRead(fd_);
    }
}

long COMIO::deviceReadSome(unsigned char* bytes, size_t max) {
    if (fd_ < 0) {
        size_t n = 0;
        while (n < max) {
            const int r = deviceRead(bytes[n]);
            if (r < 0) return n > 0 ? static_cast<long>(n) : -1;
            if (r == 0) break;
            ++n;
        }
        return static_cast<long>(n);
    }
    for (;;) {
        const ssize_t n = ::read(fd_, bytes, max);
        if (n > 0) return static_cast<long>(n);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        return nothingToRead(fd_);
    }
}

long COMIO::deviceWrite(const unsigned char* bytes, size_t count) {
    if (fd_ < 0) return -1;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWriteWaitMs);
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::write(fd_, bytes + done, count - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        pollfd p{fd_, POLLOUT, 0};
        if (::poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) break;
    }
    return done == 0 && count != 0 ? -1 : static_cast<long>(done);
}

void COMIO::devicePurge(bool receive, bool transmit) {
    if (fd_ < 0) return;
    if (receive && transmit)
        ::tcflush(fd_, TCIOFLUSH);
    else if (receive)
        ::tcflush(fd_, TCIFLUSH);
    else if (transmit)
        ::tcflush(fd_, TCOFLUSH);
}

void COMIO::appendLog(const std::string& name, const unsigned char* bytes, size_t count) const {
    appendTraceFile(name, bytes, count);
}

void appendTraceFile(const std::string& name, const void* bytes, size_t count) {
    // Created for the owner and the group only, like the tables: the traces hold what the panel
    // printed.
    int fd = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0660);
    if (fd < 0) return;  // a log that cannot be written is ignored
    const char* p = static_cast<const char*>(bytes);
    while (count > 0) {
        ssize_t n = ::write(fd, p, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        p += n;
        count -= static_cast<size_t>(n);
    }
    ::close(fd);
}

PortSearch findPorts(int maxPorts, const std::string& devDir) {
    PortSearch result;
    for (int n = 1; n <= maxPorts; ++n) {
        if (serial::isSerialDevice(devDir + "/ttyS" + std::to_string(n - 1))) {
            result.names.push_back("COM" + std::to_string(n));
            result.lastComNumber = n;
        }
    }
    struct Usb {
        std::string prefix;
        long number;
        std::string name;
    };
    std::vector<Usb> usb;
    if (DIR* d = ::opendir(devDir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string name = e->d_name;
            for (const char* prefix : {"ttyUSB", "ttyACM"}) {
                std::string p = prefix;
                if (name.size() > p.size() && name.compare(0, p.size(), p) == 0 && allDigits(name.substr(p.size()))) {
                    usb.push_back({p, std::strtol(name.c_str() + p.size(), nullptr, 10), name});
                }
            }
        }
        ::closedir(d);
    }
    std::sort(usb.begin(), usb.end(), [](const Usb& a, const Usb& b) {
        return a.prefix != b.prefix ? a.prefix > b.prefix : a.number < b.number;  // ttyUSB before ttyACM
    });
    for (const Usb& u : usb) {
        std::string path = devDir + "/" + u.name;
        if (serial::isSerialDevice(path)) result.names.push_back(path);
    }
    return result;
}

}  // namespace vrx
