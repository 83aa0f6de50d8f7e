/*
 * Reads and writes the toolbar button groups and the media directory and picture size through the
 * shared settings file, and lists and steps through directories for the chooser. Names are kept in
 * CP1250; each filesystem call gets a UTF-8 copy, and each name it returns is converted back.
 */
#include "filters/presentation.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/aplikace.h"
#include "settings/inisoubor.h"
#include "text/charset.h"
#include "text/cz.h"
#include "text/strutil.h"

namespace vrx::filters {
namespace {

// For example, n = 2 gives "TLACITKO2".
std::string sectionOf(int n) {
    return "TLACITKO" + std::to_string(n);
}

// Only ASCII a–z are folded to upper case, so "SOUND.Wav" ends with ".wav", but accented CP1250
// letters must match exactly.
bool endsWithNoCase(const std::string& name, const std::string& suffix) {
    if (name.size() < suffix.size()) return false;
    for (size_t i = 0; i < suffix.size(); ++i) {
        char a = name[name.size() - suffix.size() + i], b = suffix[i];
        if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
        if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 'a' + 'A');
        if (a != b) return false;
    }
    return true;
}

}  // namespace

ProgramButton readProgramButton(int n) {
    const INISOUBOR& ini = settings();
    ProgramButton b;
    // The typing limit of the dialog does not apply to a stored name: it is kept whole.
    b.name = ini.readString(sectionOf(n), "Nazev", "Tlačítko "_cz + std::to_string(n), std::string::npos);
    b.program = ini.readString(sectionOf(n), "Program", "", 259);
    b.param = ini.readString(sectionOf(n), "Param", "", 259);
    return b;
}

bool writeProgramButtons(const std::array<ProgramButton, 3>& buttons) {
    const INISOUBOR& ini = settings();
    for (int n = 1; n <= 3; ++n) {
        // Group n is element n − 1 of the array.
        const ProgramButton& b = buttons[static_cast<size_t>(n - 1)];
        if (!ini.writeString(sectionOf(n), "Nazev", b.name) ||
            !ini.writeString(sectionOf(n), "Program", text::cut(b.program, 259)) ||
            !ini.writeString(sectionOf(n), "Param", text::cut(b.param, 259)))
            return false;
    }
    return true;
}

std::vector<std::string> directoryEntries(const std::string& directory, const std::string& suffix) {
    std::vector<std::string> dirs, files;
    std::error_code ec;
    const std::filesystem::path path(text::cp1250ToUtf8(directory));
    std::filesystem::directory_iterator it(path, ec);
    // An error opening or advancing ends the listing, and the entries read so far are still
    // returned.
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string name = text::utf8ToCp1250(it->path().filename().string());
        std::error_code e2;
        // An entry whose type cannot be read counts as a file, so the suffix filter applies to it.
        if (it->is_directory(e2))
            dirs.push_back("[" + name + "]");
        else if (suffix.empty() || endsWithNoCase(name, suffix))
            files.push_back(name);
    }
    std::sort(dirs.begin(), dirs.end());
    std::sort(files.begin(), files.end());
    std::vector<std::string> out;
    // The root "/" has no relative part and so gets no "[..]"; an empty directory name gets none
    // either.
    if (path.has_relative_path()) out.push_back("[..]");
    out.insert(out.end(), dirs.begin(), dirs.end());
    out.insert(out.end(), files.begin(), files.end());
    return out;
}

bool enterEntry(std::string& directory, const std::string& entry) {
    if (entry.size() < 2 || entry.front() != '[' || entry.back() != ']') return false;
    const std::string name = entry.substr(1, entry.size() - 2);
    if (name == "..") {
        // For example, "/home/x" becomes "/home" and "/home" becomes "/" (slash at 0); a name
        // without any '/' is refused.
        const size_t slash = directory.find_last_of('/');
        if (slash == std::string::npos) return false;
        directory = slash == 0 ? "/" : directory.substr(0, slash);
        return true;
    }
    // "/" plus "[usr]" gives "/usr", and "/home" plus "[usr]" gives "/home/usr".
    if (directory.empty() || directory.back() != '/') directory += '/';
    directory += name;
    return true;
}

bool isDirectory(const std::string& directory) {
    std::error_code ec;
    // An empty name is refused before the filesystem is asked; a failed query counts as not a
    // directory.
    return !directory.empty() && std::filesystem::is_directory(text::cp1250ToUtf8(directory), ec);
}

MediaSettings readMediaSettings() {
    const INISOUBOR& ini = settings();
    MediaSettings m;
    m.directory = ini.readString("ADRESARE", "Multimedia", "", 254);
    m.pictureSize = static_cast<int>(ini.readLong("SYSTEM", "RozmerBitmap", 0));
    return m;
}

bool writeMediaSettings(const MediaSettings& m, app::APLIKACE& a) {
    const INISOUBOR& ini = settings();
    // The same cut text is written and put in force, so the file and the running program agree.
    const std::string directory = text::cut(m.directory, 259);
    if (!ini.writeString("ADRESARE", "Multimedia", directory) ||
        !ini.writeNumber("SYSTEM", "RozmerBitmap", m.pictureSize))
        return false;
    // Reached only after both writes succeeded.
    a.soundDirectory_ = directory;
    // The run condition of the directory follows the same rule as at start-up: a name is set.
    a.soundDirectory = !directory.empty();
    a.pictureSize = m.pictureSize;
    return true;
}

}  // namespace vrx::filters
