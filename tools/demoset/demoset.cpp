/*
 * Loads the demo set's text tables into the station's tables. readTable turns a file into rows
 * keyed by header name, and hasFields makes sure every row has the needed columns. Each row's
 * values are then checked and converted by textValue, flagValue and parseColour. The rows are
 * written through the filter and code editors, after a lookup skips any row already present. A
 * failing row is reported through Say and skipped while the other rows still load, so the loaders
 * return false only at the end, except when a table cannot be opened at all.
 */
#include "demoset.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "attendance/code_tables.h"
#include "db/tables.h"
#include "devices/ustrlist.h"
#include "filters/filter_admin.h"
#include "platform/files.h"
#include "settings/inisoubor.h"
#include "text/charset.h"

namespace vrx::demoset {
namespace {

namespace fs = std::filesystem;

// Strips spaces, tabs and carriage returns from both ends, so CRLF files read like LF ones; "  a b
// \r" gives "a b", and a blank line gives the empty string.
std::string trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    const size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Every ';' starts a new value and each value is trimmed, so "a; b;" gives three values: "a", "b"
// and "". A line with no ';' gives one value.
std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> out;
    size_t pos = 0;
    for (;;) {
        const size_t semi = line.find(';', pos);
        out.push_back(trim(line.substr(pos, semi == std::string::npos ? std::string::npos : semi - pos)));
        if (semi == std::string::npos) return out;
        pos = semi + 1;
    }
}

// A value of the file as the program's Windows-1250 text; false (with the cause said) when it holds
// a character the code page lacks or is longer than the field holds: nothing is stored changed.
bool textValue(const Row& row, const char* field, size_t maxChars, std::string& out, const std::string& where,
               const Say& say) {
    // at() throws for an absent field, so callers run hasFields first.
    const std::string& value = row.at(field);
    // The conversion comes first and the length is checked on its result, so maxChars counts
    // Windows-1250 bytes, one per character.
    if (!text::utf8NameToCp1250(value, out)) {
        say(where + ": " + field + " \"" + value + "\" obsahuje znaky mimo kódovou stránku Windows-1250.");
        return false;
    }
    if (out.size() > maxChars) {
        say(where + ": " + field + " \"" + value + "\" je delší než " + std::to_string(maxChars) + " znaků.");
        return false;
    }
    return true;
}

bool flagValue(const Row& row, const char* field, bool& out, const std::string& where, const Say& say) {
    const std::string& value = row.at(field);
    // An empty cell counts as 0; anything other than "0", "" or "1" is refused.
    if (value == "0" || value.empty()) {
        out = false;
    } else if (value == "1") {
        out = true;
    } else {
        say(where + ": " + field + " má být 0 nebo 1, ne \"" + value + "\".");
        return false;
    }
    return true;
}

// Checks row by row, so a file with a header and no rows passes, and only the first missing column
// is said.
bool hasFields(const std::vector<Row>& rows, const std::vector<const char*>& fields, const std::string& file,
               const Say& say) {
    for (const Row& row : rows) {
        for (const char* f : fields) {
            if (!row.count(f)) {
                say(file + ": chybí sloupec " + f + ".");
                return false;
            }
        }
    }
    return true;
}

// Copies a picture or sound of the set into the sounds-and-pictures directory, unless a file of
// that name is there already.
bool copyMedia(const std::string& setDirectory, const std::string& name, const std::string& mediaDirectory,
               const std::string& where, const Say& say) {
    // No file named means nothing to copy and no error.
    if (name.empty()) return true;
    const fs::path from = fs::path(setDirectory) / "media" / platform::fsPath(name);
    const fs::path to = fs::path(platform::fsPath(mediaDirectory)) / platform::fsPath(name);
    std::error_code ec;
    if (!fs::is_regular_file(from, ec)) {
        say(where + ": soubor " + from.string() + " nenalezen.");
        return false;
    }
    // A file already in the media directory is kept even if it differs from the set's copy, which
    // keeps a second run from changing anything.
    if (fs::exists(to, ec)) return true;
    if (!fs::copy_file(from, to, ec)) {
        say(where + ": " + from.string() + " nelze zkopírovat do " + to.parent_path().string() + ": " + ec.message());
        return false;
    }
    return true;
}

}  // namespace

bool readTable(const std::string& path, std::vector<Row>& rows, std::string& cause) {
    // When opening fails, errno still holds the cause from the failed open.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        cause = path + ": " + std::strerror(errno);
        return false;
    }
    rows.clear();
    std::vector<std::string> header;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // A '#' counts only in the first column, so the check uses the untrimmed line.
        if (trim(line).empty() || line[0] == '#') continue;
        std::vector<std::string> values = split(line);
        // The first line that is neither blank nor a comment becomes the header, and every later
        // line is matched against it.
        if (header.empty()) {
            header = std::move(values);
            continue;
        }
        if (values.size() != header.size()) {
            cause = path + ":" + std::to_string(number) + ": " + std::to_string(values.size()) +
                    " hodnot, záhlaví jich má " + std::to_string(header.size()) + ".";
            return false;
        }
        Row row;
        // When two header names are the same, the later column's value overwrites the earlier one
        // in the map.
        for (size_t i = 0; i < header.size(); ++i) row[header[i]] = values[i];
        rows.push_back(std::move(row));
    }
    // The loop stops with only eofbit and failbit set at the end of the file, so only badbit means
    // a read error.
    if (in.bad()) {
        cause = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool parseColour(const std::string& s, int& out) {
    // Exactly '#' and six hex digits, so the stoul below cannot throw or overflow.
    if (s.size() != 7 || s[0] != '#' || s.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos)
        return false;
    const unsigned long rgb = std::stoul(s.substr(1), nullptr, 16);
    // Swaps the red and blue bytes: "#112233" gives rgb 0x112233, and out is 0x332211.
    out = static_cast<int>(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
    return true;
}

bool loadFilters(const std::string& setDirectory, Counts& counts, const Say& say) {
    const std::string file = (fs::path(setDirectory) / "FILTRY.CSV").string();
    std::vector<Row> rows;
    std::string cause;
    if (!readTable(file, rows, cause)) {
        say(cause);
        return false;
    }
    if (!hasFields(rows, {"Maska", "TypFiltru", "Popredi", "Pozadi", "Denik", "Obrazek", "Zvuk", "Opak", "Alarm"}, file,
                   say))
        return false;
    const std::string media = settings().readString("ADRESARE", "Multimedia", "", 259);
    bool sound = true;
    for (const Row& row : rows) {
        const std::string where = "FILTRY " + row.at("Maska");
        filters::FilterFields f;
        // The && chain stops at the first bad value, so each row gets at most one message, and
        // later checks run only while ok holds.
        bool ok = textValue(row, "Maska", 120, f.mask, where, say) &&
                  textValue(row, "Obrazek", filters::kMediaNameChars, f.picture, where, say) &&
                  textValue(row, "Zvuk", filters::kMediaNameChars, f.sound, where, say) &&
                  flagValue(row, "Opak", f.repeat, where, say) && flagValue(row, "Alarm", f.alarm, where, say);
        if (ok && !(parseColour(row.at("Popredi"), f.foreground) && parseColour(row.at("Pozadi"), f.background))) {
            say(where + ": barvy se píší #RRGGBB.");
            ok = false;
        }
        const std::string& type = row.at("TypFiltru");
        // Only a single digit from '0' to '2' is taken; the digit becomes f.type below.
        if (ok && (type.size() != 1 || type[0] < '0' || type[0] > '2')) {
            say(where + ": TypFiltru má být 0, 1 nebo 2.");
            ok = false;
        }
        const std::string& logs = row.at("Denik");
        if (ok && logs != "UPD" && logs != "EPD" && logs != "UPD+EPD") {
            say(where + ": Denik má být UPD, EPD nebo UPD+EPD.");
            ok = false;
        }
        if (!ok) {
            sound = false;
            continue;
        }
        f.type = type[0] - '0';
        // "UPD+EPD" contains both names, so it sets both flags.
        f.upd = logs.find("UPD") != std::string::npos;
        f.epd = logs.find("EPD") != std::string::npos;
        // A filter that names media needs the Multimedia directory; filters without pictures or
        // sounds load even when it is unset.
        if ((!f.picture.empty() || !f.sound.empty()) && media.empty()) {
            say(where + ": adresář zvuků a obrázků (Multimedia v sekci ADRESARE) není nastaven.");
            sound = false;
            continue;
        }
        if (!copyMedia(setDirectory, f.picture, media, where, say) ||
            !copyMedia(setDirectory, f.sound, media, where, say)) {
            sound = false;
            continue;
        }
        TABFILTRY existing;
        // A table that cannot be opened stops the whole load, since every later row would fail the
        // same way.
        if (!existing.open(0, 0, 0)) {
            say(where + ": tabulku FILTRY nelze otevřít: " + text::cp1250ToUtf8(existing.errorText()));
            return false;
        }
        // An existing mask is counted as kept and left unchanged, which makes reloading a no-op.
        if (existing.findMask(f.mask.c_str())) {
            ++counts.kept;
            continue;
        }
        // The lookup handle is closed before the editor opens its own handle on the table.
        existing.close();
        // The detail dialog's own checks and audit entry; a refusal is said by the messages.
        filters::FilterEditor editor;
        filters::LogChanges changes;
        if (!editor.open(filters::FilterEditor::kNew, 0)) {
            say(where + ": tabulku FILTRY nelze otevřít.");
            return false;
        }
        // Any result other than Saved is a refusal; the editor's messages give the detail, and
        // here only the row is reported.
        if (editor.save(f, changes) != filters::FilterEditor::SaveResult::Saved) {
            say(where + ": filtr nelze zapsat.");
            sound = false;
            continue;
        }
        ++counts.added;
    }
    return sound;
}

bool loadCardUsers(const std::string& setDirectory, Counts& counts, const Say& say) {
    const std::string file = (fs::path(setDirectory) / "KODY.CSV").string();
    std::vector<Row> rows;
    std::string cause;
    if (!readTable(file, rows, cause)) {
        say(cause);
        return false;
    }
    if (!hasFields(rows, {"Kod", "Jmeno", "Prijmeni", "Karta", "UniCislo"}, file, say)) return false;
    // The chosen panel type sets the valid code range 1 to maximum, and a panel with no card users
    // stops the load.
    const int maximum = panelList().chosenCapacity();
    if (maximum <= 0) {
        say(std::string("Ústředna ") + text::cp1250ToUtf8(panelList().chosenName()) + " nemá uživatele karet.");
        return false;
    }
    bool sound = true;
    for (const Row& row : rows) {
        const std::string where = "KODY " + row.at("Kod");
        attendance::CodeInput in;
        in.person = true;
        const std::string& code = row.at("Kod");
        // At most four digits and nothing else, so stol cannot overflow; anything else maps to 0
        // and is refused. For example, with maximum 100, "0150" gives 150 and is refused.
        const long number = code.empty() || code.size() > 4 || code.find_first_not_of("0123456789") != std::string::npos
                                ? 0
                                : std::stol(code);
        if (number < 1 || number > maximum) {
            say(where + ": kód má být v rozsahu 1 až " + std::to_string(maximum) + ".");
            sound = false;
            continue;
        }
        in.code = static_cast<int>(number);
        if (!textValue(row, "Jmeno", 30, in.firstName, where, say) ||
            !textValue(row, "Prijmeni", 30, in.surname, where, say) ||
            !textValue(row, "Karta", 30, in.card, where, say) ||
            !textValue(row, "UniCislo", 10, in.personNumber, where, say)) {
            sound = false;
            continue;
        }
        TABKODY existing;
        // Index 0 is selected before findCode looks the code up.
        if (!existing.open(0, 0, 0) || !existing.selectIndex(0)) {
            say(where + ": tabulku KODY nelze otevřít: " + text::cp1250ToUtf8(existing.errorText()));
            return false;
        }
        if (existing.findCode(in.code)) {
            ++counts.kept;
            continue;
        }
        existing.close();
        // The code dialog's own checks (unique number, card) and audit entry.
        attendance::CodeEditor editor;
        if (!editor.open(1, 0, 0, maximum)) {
            say(where + ": tabulku KODY nelze otevřít.");
            return false;
        }
        // An empty string means saved; otherwise it is the editor's refusal in Windows-1250,
        // converted here for the message.
        if (const std::string refused = editor.save(in); !refused.empty()) {
            say(where + ": " + text::cp1250ToUtf8(refused));
            sound = false;
            continue;
        }
        ++counts.added;
    }
    return sound;
}

}  // namespace vrx::demoset
