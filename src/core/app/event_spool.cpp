#include "app/event_spool.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/files.h"
#include "text/cz.h"
#include "text/strutil.h"

namespace vrx::app {
namespace {

void fileChanged() {
    if (EventSpool::afterFileChange) EventSpool::afterFileChange();
}

constexpr char kStateMagic[] = "VORAX FRONTA 1";
// Longest text an entry may carry; anything longer is damage, not an event.
constexpr size_t kMaxText = 4096;
// Longest input entry: a read of the port and the line before it, with room to spare.
constexpr size_t kMaxInput = 65536;

std::string cause(const char* what, const std::string& path, int error) {
    return text::format("%s %s: %s", what, path.c_str(), std::strerror(error));
}

bool writeWhole(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            if (w == 0) errno = EIO;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// The same at an offset, in as few calls as the kernel allows: an append of input just read from
// the port is one call, nothing else runs between the read and it.
bool writeWholeAt(int fd, uint64_t offset, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::pwrite(fd, p, n, static_cast<off_t>(offset));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            if (w == 0) errno = EIO;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
        offset += static_cast<uint64_t>(w);
    }
    return true;
}

bool readAt(int fd, uint64_t offset, size_t n, std::string& out) {
    out.resize(n);
    size_t done = 0;
    while (done < n) {
        ssize_t r = ::pread(fd, out.data() + done, n - done, static_cast<off_t>(offset + done));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            out.resize(done);
            return r == 0;
        }
        done += static_cast<size_t>(r);
    }
    return true;
}

std::string encode(const SpooledEvent& e) {
    std::string s = std::to_string(e.date) + " " + std::to_string(e.text.size()) + ":";
    s += e.text;
    s += '\n';
    return s;
}

std::string encodeInput(const std::string& bytes) {
    std::string s = "P " + std::to_string(bytes.size()) + ":";
    s += bytes;
    s += '\n';
    return s;
}

std::string toHex(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

bool fromHex(std::string_view hex, std::string& out) {
    if (hex.size() % 2 != 0) return false;
    auto nibble = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    out.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(static_cast<unsigned char>(hi * 16 + lo));
    }
    return true;
}

}  // namespace

EventSpool::~EventSpool() {
    close();
}

void EventSpool::close() {
    if (fd_ >= 0) ::close(fd_);  // also drops the lock
    fd_ = -1;
    queue_.clear();
    unwritten_.clear();
    unfinished_.clear();
    pending_ = 0;
    inFlightCount_ = 0;
    inFlightEvents_.clear();
}

bool EventSpool::open(const std::string& directory, std::string& error) {
    close();
    openNote_.clear();
    // Without a private directory there is no queue: "/" + name would be the root directory's.
    if (directory.empty()) {
        error = "Chybí adresář soukromých tabulek (ADRESARE, PrivTabulky): frontu událostí nelze otevřít."_cz;
        return false;
    }
    dataPath_ = directory + "/" + kDataName;
    statePath_ = directory + "/" + kStateName;
    int fd = ::open(platform::fsPath(dataPath_).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0660);
    if (fd < 0) {
        error = cause("Nelze otevřít frontu událostí"_cz, dataPath_, errno);
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = text::format("Frontu událostí %s používá jiný program."_cz, dataPath_.c_str());
        ::close(fd);
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        error = cause("Nelze číst frontu událostí"_cz, dataPath_, errno);
        ::close(fd);
        return false;
    }
    fd_ = fd;
    fileEnd_ = static_cast<uint64_t>(st.st_size);
    State state;
    if (!readState(state)) state = State{};
    head_ = state.head;
    size_t inFlightCount = state.inFlightCount;
    // A queue emptied and cut off just before its state was written: nothing is pending.
    if (head_ > fileEnd_) {
        head_ = fileEnd_;
        inFlightCount = 0;
    }
    // Count what waits and cut off a torn last entry (the process was killed while appending).
    std::vector<Entry> all;
    std::string damage;
    InputEntry input;
    uint64_t good = parse(head_, fileEnd_, SIZE_MAX, all, damage, &input);
    if (good < fileEnd_) {
        openNote_ = text::format("Fronta událostí %s: poškozený konec (%llu bajtů) byl odříznut."_cz, dataPath_.c_str(),
                                 static_cast<unsigned long long>(fileEnd_ - good));
    }
    // Every write of this program ends with the input entry: events behind the latest one (or, in a
    // queue of this program emptied since, behind none) are what is left of a write that a kill cut
    // off. The input they were made from is still in the queue and makes them again.
    const bool keepsInput = input.seen || state.hasUnfinished;
    size_t cutEvents = keepsInput ? (input.seen ? input.eventsBehind : all.size()) : 0;
    if (cutEvents > 0) {
        good = input.seen ? input.end : head_;
        all.resize(all.size() - cutEvents);
    }
    if (good < fileEnd_) {
        if (::ftruncate(fd_, static_cast<off_t>(good)) != 0) {
            error = cause("Nelze opravit frontu událostí"_cz, dataPath_, errno);
            close();
            return false;
        }
        fileChanged();
        fileEnd_ = good;
    }
    unfinished_ = input.seen ? input.bytes : state.unfinished;
    pending_ = all.size();
    loadedEnd_ = head_;
    for (const Entry& e : all) {
        if (queue_.size() >= kMemoryEntries) break;
        queue_.push_back(e);
        loadedEnd_ = e.end;
    }
    if (inFlightCount > 0 && state.inFlightEnd <= fileEnd_) {
        size_t n = 0;
        for (const Entry& e : all) {
            if (e.end > state.inFlightEnd) break;
            inFlightEvents_.push_back(e.event);
            ++n;
        }
        if (n == inFlightCount) {
            inFlightCount_ = n;
            inFlightFirst_ = state.inFlightFirst;
            inFlightEnd_ = state.inFlightEnd;
        } else {
            inFlightEvents_.clear();
        }
    }
    // A queue of an older program gets this program's state, its events closed by an input entry
    // first: from here on, events not followed by one are the remains of a cut write. The state is
    // written anew at every open: a head left past the end by a kill after the file was cut off
    // must not outlive this open, or the first events appended behind it would be skipped.
    if ((!state.hasUnfinished && !all.empty() && !writeUnwritten(error)) ||
        !writeState(inFlightCount_ > 0, inFlightEnd_, error)) {
        close();
        return false;
    }
    return true;
}

uint64_t EventSpool::parse(uint64_t from, uint64_t to, size_t max, std::vector<Entry>& out, std::string& error,
                           InputEntry* input) {
    constexpr size_t kChunk = 1 << 20;
    uint64_t pos = from;
    std::string buf;
    uint64_t bufStart = from;
    while (pos < to && out.size() < max) {
        // Keep at least one whole entry's worth of bytes in the buffer.
        if (pos - bufStart + 64 + kMaxInput > buf.size() && bufStart + buf.size() < to) {
            std::string more;
            const uint64_t at = bufStart + buf.size();
            if (!readAt(fd_, at, static_cast<size_t>(std::min<uint64_t>(kChunk, to - at)), more)) {
                error = cause("Nelze číst frontu událostí"_cz, dataPath_, errno);
                return pos;
            }
            buf.erase(0, static_cast<size_t>(pos - bufStart));
            bufStart = pos;
            buf += more;
        }
        const char* p = buf.data() + (pos - bufStart);
        const char* end = buf.data() + buf.size();
        const char* space = static_cast<const char*>(std::memchr(p, ' ', static_cast<size_t>(end - p)));
        if (!space || space - p > 20) return pos;
        const char* colon = static_cast<const char*>(std::memchr(space, ':', static_cast<size_t>(end - space)));
        if (!colon || colon - space > 8) return pos;
        char* stop = nullptr;
        const bool isInput = space == p + 1 && *p == 'P';
        // The numbers are parsed from copies that live as long as `stop` points into them.
        const std::string dateText(p, space), lengthText(space + 1, colon);
        const long date = isInput ? 0 : std::strtol(dateText.c_str(), &stop, 10);
        if (!isInput && (!stop || *stop)) return pos;
        const unsigned long length = std::strtoul(lengthText.c_str(), &stop, 10);
        if (!stop || *stop || colon == space + 1 || length > (isInput ? kMaxInput : kMaxText)) return pos;
        if (static_cast<size_t>(end - colon) < length + 2 || colon[1 + length] != '\n') return pos;
        pos += static_cast<uint64_t>(colon + 2 + length - p);
        if (isInput) {
            if (input) {
                input->seen = true;
                input->bytes.assign(colon + 1, length);
                input->end = pos;
                input->eventsBehind = 0;
            }
            continue;
        }
        Entry e;
        e.event.date = date;
        e.event.text.assign(colon + 1, length);
        e.end = pos;
        out.push_back(std::move(e));
        if (input && input->seen) ++input->eventsBehind;
    }
    return pos;
}

bool EventSpool::load(size_t max, std::string& error) {
    if (loadedEnd_ >= fileEnd_) return true;
    std::vector<Entry> more;
    const uint64_t good = parse(loadedEnd_, fileEnd_, max, more, error);
    for (Entry& e : more) queue_.push_back(std::move(e));
    if (more.empty() && good < fileEnd_) {
        if (error.empty()) error = text::format("Fronta událostí %s je poškozená."_cz, dataPath_.c_str());
        return false;
    }
    loadedEnd_ = good;
    return true;
}

bool EventSpool::readState(State& state) {
    std::FILE* f = std::fopen(platform::fsPath(statePath_).c_str(), "rb");
    if (!f) return false;
    std::string all;
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) all.append(chunk, n);
    const bool readError = std::ferror(f) != 0;
    std::fclose(f);
    if (readError) return false;
    // Line by line: the magic, "head N", then "inflight END FIRST COUNT" and "unfinished LENGTH HEX"
    // where present (an older program wrote neither the latter).
    size_t at = 0;
    auto nextLine = [&](std::string& line) {
        if (at >= all.size()) return false;
        size_t nl = all.find('\n', at);
        if (nl == std::string::npos) nl = all.size();
        line = all.substr(at, nl - at);
        at = nl + 1;
        return true;
    };
    std::string line;
    if (!nextLine(line) || line.compare(0, sizeof kStateMagic - 1, kStateMagic) != 0) return false;
    unsigned long long h = 0;
    if (!nextLine(line) || std::sscanf(line.c_str(), "head %llu", &h) != 1) return false;
    state.head = h;
    while (nextLine(line)) {
        unsigned long long end = 0;
        long first = 0;
        unsigned long count = 0;
        if (std::sscanf(line.c_str(), "inflight %llu %ld %lu", &end, &first, &count) == 3) {
            state.inFlightEnd = end;
            state.inFlightFirst = first;
            state.inFlightCount = count;
        } else if (line.compare(0, 11, "unfinished ") == 0) {
            const size_t space = line.find(' ', 11);
            const std::string hex = space == std::string::npos ? std::string() : line.substr(space + 1);
            std::string bytes;
            const unsigned long length = std::strtoul(line.c_str() + 11, nullptr, 10);
            // A damaged note is no input at all: the data file's own entries still hold.
            if (fromHex(hex, bytes) && bytes.size() == length) {
                state.hasUnfinished = true;
                state.unfinished = std::move(bytes);
            }
        }
    }
    return true;
}

bool EventSpool::writeState(bool withInFlight, uint64_t inFlightEnd, std::string& error) {
    std::string s = std::string(kStateMagic) + "\n" + text::format("head %" PRIu64 "\n", head_);
    if (withInFlight) s += text::format("inflight %" PRIu64 " %ld %zu\n", inFlightEnd, inFlightFirst_, inFlightCount_);
    s += text::format("unfinished %zu ", unfinished_.size()) + toHex(unfinished_) + "\n";
    const std::string tmp = statePath_ + ".new";
    int fd = ::open(platform::fsPath(tmp).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0660);
    bool ok = fd >= 0 && writeWhole(fd, s.data(), s.size());
    // The record of a batch in flight must be on the disk before the commit it describes.
    if (ok && withInFlight) ok = ::fdatasync(fd) == 0;
    const int err = errno;
    if (fd >= 0) ::close(fd);
    if (ok) ok = ::rename(platform::fsPath(tmp).c_str(), platform::fsPath(statePath_).c_str()) == 0;
    if (ok) fileChanged();
    if (!ok) {
        error = cause("Nelze zapsat stav fronty událostí"_cz, statePath_, ok ? errno : err);
        ::unlink(platform::fsPath(tmp).c_str());
    }
    return ok;
}

bool EventSpool::writeUnwritten(std::string& error) {
    // The events and the input behind them in one write; a kill that cuts it leaves events behind
    // the last input entry, which the next open() cuts off again.
    std::string bytes;
    for (const SpooledEvent& e : unwritten_) bytes += encode(e);
    bytes += encodeInput(unfinished_);
    const uint64_t start = fileEnd_;
    bool ok = writeWholeAt(fd_, start, bytes.data(), bytes.size());
    if (ok) fileChanged();
    ok = ok && (unwritten_.empty() || ::fdatasync(fd_) == 0);
    if (!ok) {
        error = cause("Nelze zapsat do fronty událostí"_cz, dataPath_, errno);
        // Nothing half-written stays behind the good entries.
        if (::ftruncate(fd_, static_cast<off_t>(start)) != 0) {
        }
        return false;
    }
    fileEnd_ = start + bytes.size();
    // Entries behind a backlog that is not in memory stay on the disk only.
    if (loadedEnd_ == start && queue_.size() + unwritten_.size() <= kMemoryEntries) {
        uint64_t pos = start;
        for (SpooledEvent& e : unwritten_) {
            pos += encode(e).size();
            queue_.push_back({std::move(e), pos});
        }
        loadedEnd_ = fileEnd_;
    }
    unwritten_.clear();
    return true;
}

bool EventSpool::append(const std::vector<SpooledEvent>& events, std::string& error) {
    return append(events, unfinished_, error);
}

bool EventSpool::append(const std::vector<SpooledEvent>& events, const std::string& unfinished, std::string& error) {
    if (events.empty() && unwritten_.empty() && unfinished == unfinished_) return true;
    for (const SpooledEvent& e : events) unwritten_.push_back(e);
    pending_ += events.size();
    unfinished_ = unfinished;
    if (fd_ < 0) {
        error = "Fronta událostí není otevřena."_cz;
        return false;
    }
    return writeUnwritten(error);
}

std::vector<SpooledEvent> EventSpool::head(size_t n, std::string& error) {
    if (queue_.size() < n && fd_ >= 0) {
        if (!load(std::max(n, kMemoryEntries / 2), error)) {
        }
    }
    std::vector<SpooledEvent> out;
    for (size_t i = 0; i < queue_.size() && out.size() < n; ++i) out.push_back(queue_[i].event);
    // Events the file did not take follow once everything in the file is in memory.
    if (loadedEnd_ >= fileEnd_) {
        for (size_t i = 0; i < unwritten_.size() && out.size() < n; ++i) out.push_back(unwritten_[i]);
    }
    return out;
}

bool EventSpool::markInFlight(size_t n, long firstNumber, std::string& error) {
    inFlightFirst_ = firstNumber;
    inFlightCount_ = std::min(n, queue_.size());
    if (inFlightCount_ == 0) return true;  // only events the file never took: nothing to recover
    inFlightEnd_ = queue_[inFlightCount_ - 1].end;
    return writeState(true, inFlightEnd_, error);
}

void EventSpool::clearInFlight() {
    inFlightCount_ = 0;
    inFlightEvents_.clear();
}

bool EventSpool::markStored(size_t n, std::string& error) {
    for (size_t i = 0; i < n; ++i) {
        if (!queue_.empty()) {
            head_ = queue_.front().end;
            queue_.pop_front();
        } else if (!unwritten_.empty()) {
            unwritten_.pop_front();
        }
        if (pending_ > 0) --pending_;
    }
    inFlightCount_ = 0;
    inFlightEvents_.clear();
    if (fd_ < 0) return true;
    // An emptied queue starts its file anew. The input not made into events goes into the state
    // first, with a head at the end of the file: a kill at any moment after it finds no event
    // pending and takes the input from the state, also when the file is already cut off.
    if (pending_ == 0 && queue_.empty() && unwritten_.empty() && loadedEnd_ >= fileEnd_ && fileEnd_ > 0) {
        head_ = fileEnd_;
        if (!writeState(false, 0, error)) return false;
        if (::ftruncate(fd_, 0) == 0) {
            fileChanged();
            head_ = loadedEnd_ = fileEnd_ = 0;
        }
    }
    return writeState(false, 0, error);
}

bool EventSpool::resolveInFlight(bool stored, std::string& error) {
    if (inFlightCount_ == 0) return true;
    if (stored) return markStored(inFlightCount_, error);
    clearInFlight();
    return writeState(false, 0, error);
}

}  // namespace vrx::app
