#pragma once
// Damage done to a table file or a settings file, the way disks, people and other programs do it,
// and a record of a file to tell afterwards that nothing wrote it.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace vrx::test {

enum class Damage { Truncated, RandomBytes, Directory, LinkToOtherFile, Unreadable };

inline const char* damageName(Damage d) {
    switch (d) {
        case Damage::Truncated:
            return "truncated";
        case Damage::RandomBytes:
            return "random bytes";
        case Damage::Directory:
            return "a directory in its place";
        case Damage::LinkToOtherFile:
            return "a symbolic link to another file";
        case Damage::Unreadable:
            return "unreadable";
    }
    return "?";
}

inline std::string bytesOf(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Damages the file at `path` (which exists). `other` is the file a link points to. A file made
// unreadable gets mode 000, which stops every user but root: run the reader as another user.
inline void damage(const std::string& path, Damage d, const std::string& other) {
    namespace fs = std::filesystem;
    switch (d) {
        case Damage::Truncated:
            fs::resize_file(path, fs::file_size(path) / 2);
            break;
        case Damage::RandomBytes: {
            std::mt19937 random(20261212);
            std::string junk(16384, '\0');
            for (auto& c : junk) c = static_cast<char>(random() & 0xff);
            std::ofstream(path, std::ios::binary | std::ios::trunc) << junk;
            break;
        }
        case Damage::Directory:
            fs::remove(path);
            fs::create_directory(path);
            break;
        case Damage::LinkToOtherFile:
            fs::remove(path);
            fs::create_symlink(other, path);
            break;
        case Damage::Unreadable:
            ::chmod(path.c_str(), 0);
            break;
    }
}

// What a file is: its kind, its mode, its bytes, and for a link where it points and the bytes there.
struct FileRecord {
    std::filesystem::file_type type = std::filesystem::file_type::none;
    unsigned mode = 0;
    std::string bytes, link;
    bool operator==(const FileRecord&) const = default;
};

inline FileRecord recordOf(const std::string& path) {
    namespace fs = std::filesystem;
    FileRecord r;
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(path, ec);
    r.type = st.type();
    r.mode = static_cast<unsigned>(st.permissions());
    if (r.type == fs::file_type::symlink) {
        r.link = fs::read_symlink(path, ec).string();
        r.bytes = bytesOf(path);  // the target's
    } else if (r.type == fs::file_type::regular) {
        // Root reads a file of mode 000 as well.
        r.bytes = bytesOf(path);
    } else if (r.type == fs::file_type::directory) {
        for (const auto& e : fs::directory_iterator(path, ec)) r.link += e.path().filename().string() + "\n";
    }
    return r;
}

inline std::string describe(const FileRecord& r) {
    return "type " + std::to_string(static_cast<int>(r.type)) + ", mode " + std::to_string(r.mode) + ", " +
           std::to_string(r.bytes.size()) + " bytes, link/entries '" + r.link + "'";
}

}  // namespace vrx::test
