#include "settings/inisoubor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "settings/damage.h"
#include "text/charset.h"
#include "text/cz.h"
#include "text/dates.h"
#include "text/strutil.h"

namespace vrx {
namespace {

using text::equalsNoCase;
using text::trim;

enum class Read { Ok, Missing, Failed };

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// The whole file; a missing file is no failure (it reads as empty), one that cannot be read is.
Read readFile(const std::string& path, std::string& content) {
    content.clear();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return errno == ENOENT || errno == ENOTDIR ? Read::Missing : Read::Failed;
    char buf[8192];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) content.append(buf, n);
    const bool failed = std::ferror(f) != 0;
    const int error = errno;
    std::fclose(f);
    if (failed) {
        content.clear();
        errno = error;
        return Read::Failed;
    }
    return Read::Ok;
}

// A settings file is text: a zero byte means binary data in its place.
bool looksDamaged(const std::string& content) {
    return content.find('\0') != std::string::npos;
}

// A UTF-8 byte-order mark some editors put at the start is no part of the first line.
std::string_view withoutBom(std::string_view content) {
    if (content.substr(0, kBom.size()) == kBom) content.remove_prefix(kBom.size());
    return content;
}

// The file's encoding: UTF-8 where that is beyond doubt (the byte-order mark, or valid UTF-8 with
// multi-byte sequences of characters the program knows), else Windows-1250 as the program writes it.
bool isUtf8(std::string_view content) {
    return withoutBom(content).size() != content.size() || text::isCp1250TextInUtf8(content);
}

// The file's text as the program's Windows-1250 text.
std::string decoded(const std::string& content) {
    if (!isUtf8(content)) return content;
    return text::utf8ToCp1250Keeping(withoutBom(content));
}

std::vector<std::string_view> splitLines(std::string_view content) {
    std::vector<std::string_view> lines;
    size_t pos = 0;
    while (pos < content.size()) {
        size_t nl = content.find('\n', pos);
        size_t end = nl == std::string_view::npos ? content.size() : nl;
        std::string_view line = content.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        pos = nl == std::string_view::npos ? content.size() : nl + 1;
    }
    return lines;
}

// "[name]" -> name; false for any other line.
bool sectionName(std::string_view line, std::string_view& name) {
    std::string_view t = trim(line);
    if (t.size() < 2 || t.front() != '[') return false;
    size_t close = t.find(']');
    if (close == std::string_view::npos) return false;
    name = trim(t.substr(1, close - 1));
    return true;
}

// "key = value" -> key, value; false for lines without '=' and for comments.
bool keyValue(std::string_view line, std::string_view& key, std::string_view& value) {
    std::string_view t = trim(line);
    if (t.empty() || t.front() == ';') return false;
    size_t eq = t.find('=');
    if (eq == std::string_view::npos) return false;
    key = trim(t.substr(0, eq));
    value = trim(t.substr(eq + 1));
    // A value in matching quotes is read without them, as the classic profile reader does.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return true;
}

bool writeAll(int fd, const std::string& content) {
    size_t done = 0;
    while (done < content.size()) {
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return ::fsync(fd) == 0;
}

// Where a write goes: the target of a symbolic link (the link stays a link), else the path.
std::string writeTarget(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        std::string r = real;
        std::free(real);
        return r;
    }
    // A link to a file not there yet: the file is created where the link points.
    std::vector<char> buf(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4095) + 1);
    ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size() - 1);
    if (n <= 0) return path;
    std::string target(buf.data(), static_cast<size_t>(n));
    if (target[0] == '/') return target;
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? target : path.substr(0, slash + 1) + target;
}

// In a folder the program cannot write (no temporary file, no rename) a writable file is
// rewritten in place: not atomic, but the change is kept. The room for the new content is taken
// before a byte changes, so a full disk (or a file size limit) fails the write with the old file
// whole; the file is cut to the new length only after the new content is written.
bool writeInPlace(const std::string& path, const std::string& content) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = content.empty() || ::posix_fallocate(fd, 0, static_cast<off_t>(content.size())) == 0;
    ok = ok && writeAll(fd, content) && ::ftruncate(fd, static_cast<off_t>(content.size())) == 0 && ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    return ok;
}

bool writeAtomically(const std::string& linkOrPath, const std::string& content) {
    const std::string path = writeTarget(linkOrPath);
    std::string tmp = path + ".tmp" + std::to_string(::getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno == EACCES || errno == EPERM || errno == EROFS) return writeInPlace(path, content);
        return false;
    }
    // Keep the permissions of the file being replaced.
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
    bool ok = writeAll(fd, content);
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

// "%f" in the C locale, whatever locale the process runs in.
std::string formatReal(double value) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
    return std::string(buf, r.ptr);
}

}  // namespace

// What the file held when it was last read, kept while the file is the same: same inode, size,
// modification and change times. A file changed within a second of that read is read again each
// time until it has been still for longer, as a change within one tick of the file system's clock
// keeps its times.
struct INISOUBOR::Cache {
    std::mutex mutex;
    bool valid = false;
    bool present = false;
    struct stat st {};
    std::map<std::pair<std::string, std::string>, std::string> values;
};

std::string currentDirectory() {
    std::vector<char> buf(256);
    for (;;) {
        if (::getcwd(buf.data(), buf.size())) return std::string(buf.data());
        if (errno != ERANGE) return {};
        buf.resize(buf.size() * 2);
    }
}

INISOUBOR::INISOUBOR(std::string_view fileName) : cache_(std::make_shared<Cache>()) {
    // The full path, however long: a deep working directory is not cut off.
    std::string dir = currentDirectory();
    path_ = dir.empty() ? std::string(fileName) : dir + "/" + std::string(fileName);
}

INISOUBOR::INISOUBOR(std::string path, int) : path_(std::move(path)), cache_(std::make_shared<Cache>()) {}

namespace {
INISOUBOR& globalSettings() {
    static INISOUBOR ini("VORAX.INI");
    return ini;
}
}  // namespace

const INISOUBOR& settings() {
    return globalSettings();
}
void setSettingsFile(std::string_view fileName) {
    globalSettings() = INISOUBOR(fileName);
}
void setSettingsPath(std::string path) {
    globalSettings() = INISOUBOR::atPath(std::move(path));
}

INISOUBOR INISOUBOR::atPath(std::string path) {
    return INISOUBOR(std::move(path), 0);
}

std::string settingsDamage(const INISOUBOR& file) {
    const std::string& path = file.path();
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return {};
        return text::format("Soubor nastavení %s nelze číst: %s"_cz, path.c_str(), std::strerror(errno));
    }
    if (S_ISDIR(st.st_mode)) return text::format("Soubor nastavení %s je adresář, ne soubor."_cz, path.c_str());
    if (!S_ISREG(st.st_mode)) return text::format("Soubor nastavení %s není obyčejný soubor."_cz, path.c_str());
    std::string content;
    if (readFile(path, content) != Read::Ok)
        return text::format("Soubor nastavení %s nelze číst: %s"_cz, path.c_str(), std::strerror(errno));
    if (looksDamaged(content))
        return text::format("Soubor nastavení %s je poškozený: obsahuje binární data, ne text."_cz, path.c_str());
    return {};
}

namespace {

std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

// The values of a file's text by section and key (both lower-cased); the first of a name counts.
std::map<std::pair<std::string, std::string>, std::string> indexOf(const std::string& text) {
    std::map<std::pair<std::string, std::string>, std::string> values;
    std::string section;
    bool inSection = false;
    for (std::string_view line : splitLines(text)) {
        std::string_view name;
        if (sectionName(line, name)) {
            section = lowerAscii(name);
            inSection = true;
            continue;
        }
        std::string_view k, v;
        if (!inSection || !keyValue(line, k, v)) continue;
        auto entry = std::make_pair(section, lowerAscii(k));
        if (values.find(entry) == values.end()) values.emplace(std::move(entry), std::string(v));
    }
    return values;
}

bool sameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

bool INISOUBOR::lookup(std::string_view section, std::string_view key, std::string& value) const {
    Cache& c = *cache_;
    std::lock_guard<std::mutex> lock(c.mutex);
    struct stat st {};
    const bool present = ::stat(path_.c_str(), &st) == 0;
    const bool same =
        c.valid && present == c.present &&
        (!present || (st.st_dev == c.st.st_dev && st.st_ino == c.st.st_ino && st.st_size == c.st.st_size &&
                      sameTime(st.st_mtim, c.st.st_mtim) && sameTime(st.st_ctim, c.st.st_ctim)));
    if (!same) {
        c.valid = false;
        c.values.clear();
        std::string content;
        const Read r = readFile(path_, content);
        if (r == Read::Failed) return false;
        c.present = present && r == Read::Ok;
        if (c.present) c.values = indexOf(decoded(content));
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        const time_t changed = std::max(st.st_mtim.tv_sec, st.st_ctim.tv_sec);
        c.st = st;
        c.valid = !present || now.tv_sec > changed + 1;
    }
    auto it = c.values.find(std::make_pair(lowerAscii(section), lowerAscii(key)));
    if (it == c.values.end()) return false;
    value = it->second;
    return true;
}

int INISOUBOR::readString(std::string_view section, std::string_view key, char* out, int size,
                          std::string_view def) const {
    if (!out || size <= 0) return 0;
    std::string v;
    if (!lookup(section, key, v)) v.assign(def);
    size_t n = std::min(v.size(), static_cast<size_t>(size - 1));
    std::memcpy(out, v.data(), n);
    out[n] = '\0';
    return static_cast<int>(n);
}

std::string INISOUBOR::readString(std::string_view section, std::string_view key, std::string_view def,
                                  size_t maxChars) const {
    std::string v;
    if (!lookup(section, key, v)) v.assign(def);
    if (v.size() > maxChars) v.resize(maxChars);
    return v;
}

bool INISOUBOR::writeString(std::string_view section, std::string_view key, std::string_view value) const {
    std::string content;
    // A file that is there but cannot be read is never replaced by the one key.
    if (readFile(path_, content) == Read::Failed) return false;
    // Nor is a damaged one: the write would make it look sound and hide what was lost.
    if (looksDamaged(content)) return false;
    const bool bom = withoutBom(content).size() != content.size();
    const bool utf8 = isUtf8(content);
    // Keep the file's own line ends; a new file gets CR LF like its Windows-born siblings.
    const bool crlf = content.empty() || content.find("\r\n") != std::string::npos;
    const std::string eol = crlf ? "\r\n" : "\n";
    // The value in the file's own encoding.
    std::string entry = std::string(key) + "=" + (utf8 ? text::cp1250ToUtf8(value) : std::string(value));

    std::vector<std::string_view> lines = splitLines(withoutBom(content));
    std::string out;
    out.reserve(content.size() + entry.size() + section.size() + 8);
    if (bom) out.append(kBom);
    bool inSection = false, sectionSeen = false, written = false;
    size_t lastInSection = 0;  // index in `out` after the last non-blank line of the section
    for (std::string_view line : lines) {
        std::string_view name;
        if (sectionName(line, name)) {
            if (inSection && !written) {
                out.insert(lastInSection, entry + eol);
                written = true;
            }
            inSection = !written && equalsNoCase(name, section);
            if (inSection) sectionSeen = true;
            out.append(line);
            out.append(eol);
            lastInSection = out.size();
            continue;
        }
        std::string_view k, v;
        if (inSection && !written && keyValue(line, k, v) && equalsNoCase(k, key)) {
            out.append(entry);
            out.append(eol);
            written = true;
            continue;
        }
        out.append(line);
        out.append(eol);
        if (inSection && !trim(line).empty()) lastInSection = out.size();
    }
    if (!written) {
        if (sectionSeen) {
            out.insert(lastInSection, entry + eol);
        } else {
            if (!lines.empty() && !trim(lines.back()).empty()) out.append(eol);
            out.append("[" + std::string(section) + "]" + eol);
            out.append(entry + eol);
        }
    }
    // Windows-1250 text that would now read as UTF-8 (the new value completed what looks like a
    // sequence) is written in UTF-8 as a whole, so that every value reads back as it was meant.
    if (!utf8 && isUtf8(out)) out = text::cp1250ToUtf8(out);
    return writeAtomically(path_, out);
}

int INISOUBOR::readNumber(std::string_view section, std::string_view key, int def) const {
    std::string v;
    // An empty value ("Klic=") reads as the default, as the Windows profile functions do.
    if (!lookup(section, key, v) || v.empty()) return def;
    return static_cast<int>(text::readLong(v));
}

bool INISOUBOR::writeNumber(std::string_view section, std::string_view key, int value) const {
    return writeString(section, key, text::format("%d", value));
}

long INISOUBOR::readLong(std::string_view section, std::string_view key, long def) const {
    std::string v = readString(section, key, "", 19);
    if (v.empty()) return def;
    return text::readLong(v);
}

bool INISOUBOR::writeLong(std::string_view section, std::string_view key, long value) const {
    return writeString(section, key, text::format("%ld", value));
}

double INISOUBOR::readReal(std::string_view section, std::string_view key, double def) const {
    std::string v = readString(section, key, "", 19);
    if (v.empty()) return def;
    // Read like strtod in the C locale whatever the process locale is: leading blanks, a sign,
    // then as much of a number as there is.
    std::string_view t = v;
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    double d = 0;
    std::from_chars(t.data(), t.data() + t.size(), d);
    return d;
}

bool INISOUBOR::writeReal(std::string_view section, std::string_view key, double value) const {
    return writeString(section, key, formatReal(value));
}

long INISOUBOR::readDate(std::string_view section, std::string_view key, long defDay) const {
    std::string v = readString(section, key, "", 20);
    if (v.empty()) return defDay;
    long d = text::parseDate(v);
    // A date with parts missing counts them as 0 and so is no date at all.
    return d == text::kInvalidDay ? defDay : d;
}

bool INISOUBOR::writeDate(std::string_view section, std::string_view key, long day) const {
    return writeString(section, key, text::formatDate(day));
}

}  // namespace vrx
