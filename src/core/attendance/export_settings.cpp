/*
 * Reads and writes the export settings in the INI file and builds the entries of the directory
 * picker. ExportForm::read turns stored numbers and strings into flags, with defaults for missing
 * keys, and write stores them back. directoryListing lists one directory and falls back to the
 * working directory. pickerStep turns a chosen bracketed entry into the next path to list.
 */
#include "attendance/export_settings.h"

#include <algorithm>
#include <filesystem>

#include "settings/inisoubor.h"
#include "text/strutil.h"

namespace vrx::attendance {

ExportForm ExportForm::read() {
    const INISOUBOR& ini = settings();
    ExportForm f;
    f.online = ini.readNumber("EXPORT", "Online", 0) != 0;
    f.scramble = ini.readNumber("EXPORT", "Sifrovat", 0) != 0;
    f.buffer = ini.readNumber("EXPORT", "Buffer", 0) != 0;
    f.resort = ini.readString("EXPORT", "Format", "", 20) == "RESORT";
    // A missing "Kod" reads as 852, so ansi is false.
    f.ansi = ini.readNumber("EXPORT", "Kod", 852) == 1250;
    f.oneReader = ini.readNumber("EXPORT", "Detekce", 1) == 1;
    f.byMonths = ini.readNumber("EXPORT", "Fragmentace", 0) != 0;
    f.directory = ini.readString("ADRESARE", "Export", "", 255);
    return f;
}

bool ExportForm::write() const {
    const INISOUBOR& ini = settings();
    // The && chain stops at the first failed write, leaving later keys unchanged. The directory is
    // stored cut to 199 characters.
    return ini.writeNumber("EXPORT", "Online", online ? 1 : 0) &&
           ini.writeString("ADRESARE", "Export", text::cut(directory, 199)) &&
           ini.writeString("EXPORT", "Format", resort ? "RESORT" : "POWERKEY") &&
           ini.writeNumber("EXPORT", "Kod", ansi ? 1250 : 852) &&
           ini.writeNumber("EXPORT", "Detekce", oneReader ? 1 : 2) &&
           ini.writeNumber("EXPORT", "Fragmentace", byMonths ? 1 : 0) &&
           ini.writeNumber("EXPORT", "Sifrovat", scramble ? 1 : 0) &&
           ini.writeNumber("EXPORT", "Buffer", buffer ? 1 : 0);
}

namespace {
std::vector<std::string> listing(const std::string& path, const std::string& suffix) {
    namespace fs = std::filesystem;
    std::vector<std::string> files, dirs;
    std::error_code ec;
    fs::directory_iterator it(path, ec), end;
    // An unreadable directory gives an empty list, which directoryListing treats as a reason to
    // list the working directory.
    if (ec) return {};
    for (; it != end; it.increment(ec)) {
        // An error while iterating ends the walk but keeps the entries already gathered.
        if (ec) break;
        const std::string name = it->path().filename().string();
        std::error_code ec2;
        if (it->is_directory(ec2)) {
            dirs.push_back("[" + name + "]");
        } else if (name.size() >= suffix.size() &&
                   text::equalsNoCase(std::string_view(name).substr(name.size() - suffix.size()), suffix)) {
            files.push_back(name);
        }
    }
    std::sort(files.begin(), files.end());
    std::sort(dirs.begin(), dirs.end());
    std::vector<std::string> out = files;
    // The result is sorted files, then "[..]", then sorted "[dir]" entries; the root gets no
    // parent entry.
    if (path != "/") out.push_back("[..]");
    out.insert(out.end(), dirs.begin(), dirs.end());
    return out;
}
}  // namespace

std::vector<std::string> directoryListing(const std::string& path, const std::string& suffix, std::string& shown) {
    shown = path;
    std::vector<std::string> out = path.empty() ? std::vector<std::string>{} : listing(path, suffix);
    if (out.empty()) {
        shown = std::filesystem::current_path().string();
        out = listing(shown, suffix);
    }
    return out;
}

std::string pickerStep(const std::string& path, const std::string& entry) {
    // "[]" is too short, and file names lack brackets, so both leave the path unchanged.
    if (entry.size() < 3 || entry.front() != '[' || entry.back() != ']') return path;
    if (entry == "[..]") {
        const size_t slash = path.find_last_of('/');
        if (slash == std::string::npos) return path;
        // "/home/x" gives "/home", "/home" gives "/", and a path without '/' stays as it is.
        return slash == 0 ? "/" : path.substr(0, slash);
    }
    const std::string name = entry.substr(1, entry.size() - 2);
    // "/" with "[usr]" gives "/usr", and "/home" with "[x]" gives "/home/x".
    return path.empty() || path.back() == '/' ? path + name : path + "/" + name;
}

}  // namespace vrx::attendance
