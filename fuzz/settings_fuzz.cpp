// The settings file reader over arbitrary file contents: every kind of read of the sections and keys
// the file itself names and of the program's own; then a write, which must read back as written and
// leave every other value as it was; a file holding binary data must be refused and left alone.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_util.h"
#include "settings/inisoubor.h"

using namespace vrx;

namespace {

struct Key {
    std::string section, key;
};

// Names that look like section headers and keys in the file, and a few of the program's own.
std::vector<Key> keysOf(std::string_view file) {
    std::vector<Key> keys = {{"SYSTEM", "Datum"}, {"PORT", "BufferTimeout"}, {"ADRESARE", "SpolTabulky"}};
    std::string section = "SYSTEM";
    size_t start = 0;
    while (start < file.size() && keys.size() < 24) {
        size_t end = file.find('\n', start);
        if (end == std::string_view::npos) end = file.size();
        std::string_view line = file.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.front() == '[') {
            const size_t close = line.find(']');
            section = std::string(line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1));
        } else if (const size_t eq = line.find('='); eq != std::string_view::npos) {
            keys.push_back({section, std::string(line.substr(0, eq))});
        }
    }
    return keys;
}

bool plainName(const std::string& s) {
    if (s.empty() || s.size() > 40) return false;
    for (const char c : s)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::SilentMessages messages;
    platform::setMessages(&messages);
    fuzz::Input in(data, size);
    const uint8_t writeChoice = in.byte();
    const std::string_view value = in.untilZero();
    const std::string_view file = in.rest();
    const std::string path = fuzz::scratchDir() + "/FUZZ.INI";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(file.data(), static_cast<std::streamsize>(file.size()));
        if (!out) fuzz::fail("settings file not written");
    }
    const INISOUBOR ini = INISOUBOR::atPath(path);
    const std::vector<Key> keys = keysOf(file);
    std::vector<std::string> before;
    for (const Key& k : keys) {
        char buf[16];
        const int n = ini.readString(k.section, k.key, buf, sizeof buf, "default");
        VRX_FUZZ_CHECK(n >= 0 && n < static_cast<int>(sizeof buf) && buf[n] == '\0');
        (void)ini.readNumber(k.section, k.key, 7);
        (void)ini.readLong(k.section, k.key, 7);
        (void)ini.readReal(k.section, k.key, 7.5);
        (void)ini.readDate(k.section, k.key, 1);
        before.push_back(ini.readString(k.section, k.key, "\x01"));
    }

    // A write of a value without line breaks or outer blanks to a key with a plain name.
    const Key& target = keys[writeChoice % keys.size()];
    if (!plainName(target.section) || !plainName(target.key)) return 0;
    std::string v(value.substr(0, 60));
    for (char& c : v)
        if (c == '\r' || c == '\n' || c == '\0') c = '_';
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.erase(v.begin());
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.pop_back();
    // A file with binary data in it is damaged: the product refuses to write it, and it stays as it was.
    if (file.find('\0') != std::string_view::npos) {
        VRX_FUZZ_CHECK(!ini.writeString(target.section, target.key, v));
        std::ifstream kept(path, std::ios::binary);
        const std::string after((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
        VRX_FUZZ_CHECK(after == file);
        return 0;
    }
    if (!ini.writeString(target.section, target.key, v)) fuzz::fail("settings write failed");
    // A value in matching quotes reads back without them, as the classic profile reader has it.
    std::string expected = v;
    if (expected.size() >= 2 && (expected.front() == '"' || expected.front() == '\'') &&
        expected.back() == expected.front())
        expected = expected.substr(1, expected.size() - 2);
    VRX_FUZZ_CHECK(ini.readString(target.section, target.key, "\x01") == expected);
    for (size_t i = 0; i < keys.size(); ++i) {
        const Key& k = keys[i];
        if (!plainName(k.section) || !plainName(k.key)) continue;
        // Names compare without case: the same key spelled otherwise was the one written.
        auto same = [](const std::string& a, const std::string& b) {
            if (a.size() != b.size()) return false;
            for (size_t j = 0; j < a.size(); ++j)
                if (std::tolower(static_cast<unsigned char>(a[j])) != std::tolower(static_cast<unsigned char>(b[j])))
                    return false;
            return true;
        };
        if (same(k.section, target.section) && same(k.key, target.key)) continue;
        VRX_FUZZ_CHECK(ini.readString(k.section, k.key, "\x01") == before[i]);
    }
    return 0;
}
