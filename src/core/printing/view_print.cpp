/*
 * Builds the print sections of the configuration tables as text lines, loads them into the view
 * table PROHL, and writes PROHL's rows out to a new disk file. printTables opens PROHL and gathers
 * the lines of the ticked sections into one vector, in the order codes, filters, readers. fillView
 * then empties PROHL and appends those lines in one transaction. writeViewToDisk reads PROHL back
 * row by row into a file it creates only when none of that name exists, and deletes that file
 * again on any failure.
 */
#include "printing/view_print.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files.h"
#include "platform/messages.h"
#include "settings/inisoubor.h"
#include "text/cz.h"
#include "text/strutil.h"

namespace vrx::printing {
namespace {

// The title, a line of '=' as long as the title has letters ("Databáze kódů" has 13), then an
// empty line.
void title(std::vector<std::string>& out, const char* text, int equals) {
    out.emplace_back(text);
    out.emplace_back(static_cast<size_t>(equals), '=');
    out.emplace_back();
}

// Every row of an open table through `line`, or "Žádný záznam" when it has none.
template <typename Table, typename Line>
void rows(Table& t, std::vector<std::string>& out, const std::string& header, Line line) {
    // An empty table yields only this one line, with no header, dash line or trailing empty line.
    if (!t.first() || t.eof()) {
        out.emplace_back("Žádný záznam"_cz);
        return;
    }
    out.push_back(header);
    out.emplace_back(65, '-');
    while (!t.eof()) {
        out.push_back(line(t.rec));
        // A failed step ends the loop, so a stuck cursor cannot repeat the same row forever.
        if (!t.next()) break;
    }
    out.emplace_back();
}

}  // namespace

bool codesSection(std::vector<std::string>& out) {
    TABKODY t;
    if (!t.open(0, 0, 0) || !t.selectIndex(0)) {
        platform::error("Nelze otevřít tabulku KODY"_cz);
        return false;
    }
    title(out, "Databáze kódů"_cz, 13);
    rows(t, out, "Kód   Typ   Jméno           Příjmení             Karta"_cz, [](const TABKODY::Record& r) {
        // Any Typ other than 1 prints "Os  ", padded to the width of "Doch" so the columns stay
        // aligned; Kod 7 prints as "007".
        return text::format("%03d   %s    %-15s %-20s %s", r.Kod, r.Typ == 1 ? "Doch" : "Os  ", r.Jmeno, r.Prijmeni,
                            r.Karta);
    });
    return true;
}

bool filtersSection(std::vector<std::string>& out) {
    TABFILTRY t;
    if (!t.open(0, 0, 0) || !t.selectIndex(0)) {
        platform::error("Nelze otevřít tabulku FILTRY"_cz);
        return false;
    }
    title(out, "Databáze filtrů"_cz, 15);
    rows(t, out, text::format("%-30s %-12s %-12s %s", "Maska", "Obrázek"_cz, "Zvuk", "Upd Epd"),
         [](const TABFILTRY::Record& r) {
             // %-30s pads but never truncates, so the mask is cut here to keep the following
             // columns in place.
             const std::string mask = std::string(r.Maska).substr(0, 30);
             // Bit 2 of Denik fills the Upd column and bit 1 the Epd column: Denik 3 gives "A
             // A", Denik 2 gives "A   N".
             return text::format("%-30s %-12s %-12s %c   %c", mask.c_str(), r.Obrazek, r.Zvuk,
                                 (r.Denik & 2) ? 'A' : 'N', (r.Denik & 1) ? 'A' : 'N');
         });
    return true;
}

bool readersSection(std::vector<std::string>& out) {
    TABCTECKY t;
    if (!t.open(0, 0, 0) || !t.selectIndex(0)) {
        platform::error("Nelze otevřít tabulku CTECKY"_cz);
        return false;
    }
    title(out, "Databáze čteček"_cz, 15);
    rows(t, out, "Číslo Docházka Popis"_cz, [](const TABCTECKY::Record& r) {
        return text::format("%02d  %s   %s", r.Cislo, r.Dochazka ? "Doch" : "    ", r.Popis);
    });
    return true;
}

bool fillView(TABPROHL& prohl, const std::vector<std::string>& lines) {
    // Nothing is appended when emptying fails.
    if (!prohl.empty()) {
        platform::error("Nelze vyprázdnit tabulku PROHL"_cz);
        return false;
    }
    // The first failed save stops the loop, and the commit runs only when every save succeeded;
    // the emptying above lies outside this transaction.
    bool ok = prohl.beginTransaction();
    for (size_t i = 0; ok && i < lines.size(); ++i) {
        prohl.clearRecord();
        setText(prohl.rec.Radek, lines[i]);
        ok = prohl.save(1);
    }
    ok = ok && prohl.commitTransaction();
    if (!ok) {
        prohl.rollbackTransaction();
        platform::error("Nelze zapsat do tabulky PROHL"_cz);
    }
    return ok;
}

bool printTables(bool codes, bool filters, bool readers) {
    TABPROHL prohl;
    if (!prohl.open(0, 1, 1)) {
        platform::error("Nelze otevřít tabulku PROHL"_cz);
        return false;
    }
    std::vector<std::string> lines;
    // The results are ignored on purpose: a section whose table cannot be opened has already shown
    // its message and is left out, while the other sections still print.
    if (codes) (void)codesSection(lines);
    if (filters) (void)filtersSection(lines);
    if (readers) (void)readersSection(lines);
    // With no lines at all, PROHL is only emptied.
    const bool ok = fillView(prohl, lines);
    prohl.close();
    return ok;
}

std::string diskDirectory() {
    const std::string setting = settings().readString("ADRESARE", "Tisk", "", 258);
    // "C:\TISK\out.txt" gives "C:/TISK"; "out.txt" has no separator and gives empty; "/out.txt"
    // cuts at 0 and also gives empty.
    const size_t cut = setting.find_last_of("\\/");
    if (cut == std::string::npos) return {};
    std::string dir = setting.substr(0, cut);
    for (auto& c : dir) {
        if (c == '\\') c = '/';
    }
    return dir;
}

std::string diskTarget(const std::string& fileName) {
    // A full path typed as the name stands as it is; a bare name without a folder in the setting
    // goes to the station's working folder.
    if (!fileName.empty() && fileName[0] == '/') return fileName;
    std::string dir = diskDirectory();
    if (dir.empty()) dir = currentDirectory();
    // With ADRESARE/Tisk set to "/var/tisk/a.txt", the name "report.txt" becomes
    // "/var/tisk/report.txt".
    return dir + "/" + fileName;
}

DiskResult writeViewToDisk(const std::string& fileName) {
    if (fileName.empty()) {
        platform::error("Zadejte jméno souboru."_cz);
        return DiskResult::NoName;
    }
    const std::string path = diskTarget(fileName);
    // Created only when no file of the name exists (also one made between the question and the
    // write): an existing file is never replaced.
    const int fd = platform::openDataFile(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC);
    // errno is read only when the open has failed.
    if (fd < 0 && errno == EEXIST) {
        platform::messages().beep();
        platform::messages().show("Informace", "Soubor s tímto jménem již existuje."_cz, platform::Icon::Warning);
        return DiskResult::Exists;
    }
    if (fd < 0) {
        platform::error("Nelze otevřít soubor pro tisk."_cz + std::string("\n") + path + ": " + std::strerror(errno));
        return DiskResult::Failed;
    }
    // If PROHL cannot be opened, the new empty file is removed, so that O_EXCL does not refuse the
    // same name on the next attempt.
    TABPROHL prohl;
    if (!prohl.open(0, 0, 0)) {
        ::close(fd);
        ::unlink(platform::fsPath(path).c_str());
        platform::error("Nelze otevřít tabulku PROHL"_cz);
        return DiskResult::Failed;
    }
    // Every row one line with carriage return and line feed, in the program's character set.
    std::string error;
    bool ok = true;
    if (prohl.first()) {
        while (ok && !prohl.eof()) {
            const std::string line = std::string(prohl.rec.Radek) + "\r\n";
            size_t done = 0;
            // A partial write continues from `done`, and an interrupted write is retried; a write
            // that returns zero counts as a failure.
            while (ok && done < line.size()) {
                const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    error = std::strerror(errno);
                    ok = false;
                } else {
                    done += static_cast<size_t>(n);
                }
            }
            if (!prohl.next()) break;
        }
    }
    prohl.close();
    // A failing close counts as a failed write, and the partly written file is deleted.
    const bool closed = ::close(fd) == 0;
    if (!ok || !closed) {
        ::unlink(platform::fsPath(path).c_str());
        // The message gives the write's saved error when there is one, otherwise the errno left by
        // close.
        platform::error("Nelze zapsat soubor pro tisk."_cz + std::string("\n") + path + ": " +
                        (error.empty() ? std::string(std::strerror(errno)) : error));
        return DiskResult::Failed;
    }
    return DiskResult::Written;
}

}  // namespace vrx::printing
