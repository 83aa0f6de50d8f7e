/*
 * Lists, edits, deletes and exports the rows of two tables, the code table TABKODY and the reader
 * table TABCTECKY, and audits each change. The list classes walk a table through one selected
 * index and format each row into a fixed-width line. The editor classes are opened first, which
 * records the mode or position and loads an existing row into `loaded_`. Then `save` checks the
 * input and writes the row, returning an empty string on success or the message to show.
 */
#include "attendance/code_tables.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "operators/audit.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "text/cz.h"
#include "text/strutil.h"

namespace vrx::attendance {

namespace {

// Every export failure beeps first, then shows a modal error box. A caller only needs to return
// false afterwards.
void exportError(const std::string& text) {
    platform::messages().beep();
    platform::messages().show("Chyba", text, platform::Icon::Error);
}

std::string trimmed(const std::string& s) {
    return std::string(text::trim(s));
}

}  // namespace

// Only panel types 1, 4, 5 and 9 count here. The same set is the only one `validReaderNumber`
// accepts.
bool attendancePanel(int panelType) {
    return panelType == 1 || panelType == 4 || panelType == 5 || panelType == 9;
}

// The tens digit and the units digit are checked separately. For panel 1, 23 passes (tens 2, units
// 3), while 18 fails (units 8 > 7) and 48 fails (over 47). For panels 4, 5 and 9, 162 passes (tens
// 16, units 2), while 30 fails (units 0). Any other panel type rejects every number.
bool validReaderNumber(int panelType, int number) {
    switch (panelType) {
        case 1:
            return number / 10 >= 1 && number / 10 <= 4 && number % 10 <= 7 && number >= 10 && number <= 47;
        case 4:
        case 5:
        case 9:
            return number / 10 >= 1 && number / 10 <= 16 && number % 10 >= 1 && number % 10 <= 2;
        default:
            return false;
    }
}

// The two-letter kind comes from `Typ` and `Pritomen`. The code is left-aligned in 6 columns,
// `Jmeno` in 15 and `Prijmeni` in 20, with `Karta` last.
std::string codeLine(const TABKODY::Record& r) {
    const char* kind = r.Typ == 0 ? (r.Pritomen ? "OP" : "ON") : (r.Pritomen ? "DP" : "DO");
    return text::format("%-6ld %s    %-15s %-20s %s", static_cast<long>(r.Kod), kind, r.Jmeno, r.Prijmeni, r.Karta);
}

std::string readerLine(const TABCTECKY::Record& r) {
    return text::format("%02d     %s        %s", r.Cislo, r.Dochazka ? "ANO" : "NE ", r.Popis);
}

// ---- codes ----

bool CodeList::open() {
    return table_.open(0, 1, 0) && table_.selectIndex(0);
}

bool CodeList::selectOrder(int order) {
    // An order outside 0 to 3 falls back to 0; for example, 7 selects index 0. The clamped value
    // is kept in `order_`.
    order_ = order >= 0 && order <= 3 ? order : 0;
    return table_.selectIndex(order_);
}

std::vector<std::string> CodeList::lines() {
    std::vector<std::string> out;
    // `first` succeeds on an empty table too, with the end flag set and no record loaded: the
    // walks of these tables test the flag, or the empty record would make up a line.
    for (bool more = table_.first() && !table_.eof(); more; more = table_.next()) out.push_back(codeLine(table_.rec));
    return out;
}

long CodeList::count() {
    return table_.recordCount();
}

// `position` is the row's position in the index selected now. The audit line is written before the
// delete, so it is written even when the delete or the flush then fails.
bool CodeList::remove(long position) {
    if (!table_.readAt(position)) return false;
    // An entry that cannot be written is reported by the audit itself, with its cause.
    if (table_.rec.Typ == 0)
        writeAudit("Smazání kódu %s %s"_cz, table_.rec.Jmeno, table_.rec.Prijmeni);
    else
        writeAudit("Smazání kódu %s"_cz, table_.rec.Jmeno);
    return table_.deleteCurrent() && table_.flush();
}

// Writes OSOBY.TXT in `directory` as one "UniCislo;Jmeno;Prijmeni" line per row with `Typ` 0,
// ended by CR LF. An existing file is truncated, and each outcome is shown to the operator.
bool CodeList::exportPersons(const std::string& directory) {
    if (directory.empty()) {
        exportError("Adresář pro export není nastaven."_cz);
        return false;
    }
    struct stat st {};
    if (::stat(platform::fsPath(directory).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        exportError("Adresář pro export nenalezen."_cz);
        return false;
    }
    const std::string path = directory + "/OSOBY.TXT";
    // The list of persons is the tables' to read: the file is made with their mode.
    const int fd = platform::openDataFile(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC);
    FILE* f = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!f) {
        // The cause is read before `close`, which could change `errno`.
        const int e = errno;
        if (fd >= 0) ::close(fd);
        exportError("Nelze vytvořit soubor pro export."_cz + std::string("\n") + path + ": " + std::strerror(e));
        return false;
    }
    bool ok = true;
    // The first failed `fprintf` ends the walk, so the file may hold only part of the list.
    for (bool more = table_.first() && !table_.eof(); more && ok; more = table_.next()) {
        if (table_.rec.Typ != 0) continue;
        ok = std::fprintf(f, "%s;%s;%s\r\n", table_.rec.UniCislo, table_.rec.Jmeno, table_.rec.Prijmeni) >= 0;
    }
    // `errno` is read before `fclose`, and the message uses this value even when it is `fclose`
    // that fails.
    const int err = errno;
    if (std::fclose(f) != 0) ok = false;
    if (!ok) {
        exportError("Nelze vytvořit soubor pro export."_cz + std::string("\n") + path + ": " + std::strerror(err));
        return false;
    }
    platform::messages().beep();
    platform::messages().show("Info", "Export úspěšně proveden."_cz, platform::Icon::Information);
    return true;
}

// Only mode 3 loads a row, the one at `position` in index `order`. The remembered card and number
// let `save` skip the duplicate checks when the user leaves them unchanged.
bool CodeEditor::open(int mode, long position, int order, int codeMaximum) {
    mode_ = mode;
    position_ = position;
    order_ = order;
    maximum_ = codeMaximum;
    if (!table_.open(0, 1, 0)) return false;
    if (mode_ != 3) return true;
    if (!table_.selectIndex(order_) || !table_.readAt(position_)) return false;
    const auto& r = table_.rec;
    loaded_.code = r.Kod;
    loaded_.person = r.Typ == 0;
    if (loaded_.person) {
        loaded_.firstName = r.Jmeno;
        loaded_.surname = r.Prijmeni;
        loaded_.card = r.Karta;
        loaded_.personNumber = r.UniCislo;
    } else {
        loaded_.description = r.Jmeno;
        loaded_.eventNumber = r.UniCislo;
        loaded_.arrival = r.Pritomen;
    }
    rememberedCard_ = r.Karta;
    rememberedNumber_ = r.UniCislo;
    return true;
}

std::vector<int> CodeEditor::freeCodes() {
    // Index k of `used` stands for code k, so the vector has `maximum_`+1 entries; a maximum of 0
    // or less gives no free codes. With a maximum of 5 and codes 1 and 3 in use, the result is
    // [2,4,5]. Editing code 3 puts it first: [3,2,4,5].
    std::vector<bool> used(static_cast<size_t>(maximum_ > 0 ? maximum_ + 1 : 1), false);
    // Any order serves to mark the codes in use; save() selects the list's order again.
    [[maybe_unused]] const bool primary = table_.selectIndex(0);
    for (bool more = table_.first() && !table_.eof(); more; more = table_.next()) {
        if (table_.rec.Kod >= 1 && table_.rec.Kod <= maximum_) used[static_cast<size_t>(table_.rec.Kod)] = true;
    }
    std::vector<int> out;
    if (mode_ == 3) out.push_back(loaded_.code);
    for (int k = 1; k <= maximum_; ++k) {
        if (!used[static_cast<size_t>(k)]) out.push_back(k);
    }
    return out;
}

// The checks run in order: the unique number on index 5, then names and card on index 3, then
// placement. Because the lookups switch the index, `positionRow` selects `order_` again and, in
// mode 3, moves back to `position_` before the record is filled.
std::string CodeEditor::save(const CodeInput& in) {
    const std::string number = trimmed(in.person ? in.personNumber : in.eventNumber);
    if (!number.empty() && number != rememberedNumber_) {
        if (table_.selectIndex(5) && table_.findCode(0, nullptr, nullptr, nullptr, number.c_str()))
            return "Unikátní číslo je již obsazeno."_cz;
    }
    auto positionRow = [&] { return table_.selectIndex(order_) && (mode_ != 3 || table_.goTo(position_)); };
    if (in.person) {
        if (in.firstName.empty()) return "Není zadáno jméno."_cz;
        if (in.surname.empty()) return "Není zadáno příjmení."_cz;
        if (!in.card.empty() && in.card != rememberedCard_) {
            if (table_.selectIndex(3) && table_.findCode(0, nullptr, nullptr, in.card.c_str()))
                return "Duplicitní číslo karty."_cz;
        }
        if (!positionRow()) return "Kód nelze zapsat."_cz;
        // Editing keeps the row's presence fields.
        if (mode_ == 3) {
            if (!table_.reload()) return "Kód nelze zapsat."_cz;
        } else {
            table_.clearRecord();
        }
        auto& r = table_.rec;
        r.Kod = in.code;
        r.Typ = 0;
        setText(r.Jmeno, in.firstName);
        setText(r.Prijmeni, in.surname);
        setText(r.Karta, in.card);
        setText(r.UniCislo, number);
    } else {
        if (!positionRow()) return "Kód nelze zapsat."_cz;
        // An event row is cleared even in mode 3, so only the fields set below survive.
        table_.clearRecord();
        auto& r = table_.rec;
        r.Kod = in.code;
        r.Typ = 1;
        setText(r.Jmeno, in.description);
        r.Pritomen = in.arrival;
        if (!in.arrival && in.description.empty()) return "Není zadán popis události."_cz;
        setText(r.UniCislo, number);
        // The number is checked after the record is filled but before `save`. With a maximum of
        // 100, "250" returns the range message and nothing is written.
        const long value = number.empty() ? 0 : text::readLong(number);
        if (value < 1 || value > maximum_)
            return text::format("Unikátní číslo události musí být v rozsahu 1 až %d."_cz, maximum_);
    }
    const std::string first = table_.rec.Jmeno, surname = table_.rec.Prijmeni;
    const bool person = in.person;
    // Mode 3 passes 0 to `save` and the other modes pass 1. The audit line follows only when both
    // the save and the flush succeed.
    if (!table_.save(mode_ == 3 ? 0 : 1) || !table_.flush()) return "Kód nelze zapsat."_cz;
    if (person)
        writeAudit("Přidání nebo oprava kódu %s %s"_cz, first.c_str(), surname.c_str());
    else
        writeAudit("Přidání nebo oprava kódu %s"_cz, first.c_str());
    return {};
}

// ---- readers ----

bool ReaderList::open() {
    return table_.open(0, 1, 0) && table_.selectIndex(0);
}

std::vector<std::string> ReaderList::lines() {
    std::vector<std::string> out;
    for (bool more = table_.first() && !table_.eof(); more; more = table_.next()) out.push_back(readerLine(table_.rec));
    return out;
}

long ReaderList::count() {
    return table_.recordCount();
}

// Unlike `CodeList::remove`, the audit line is written only after the delete and the flush
// succeed.
bool ReaderList::remove(long position) {
    if (!table_.readAt(position)) return false;
    const int number = table_.rec.Cislo;
    if (!table_.deleteCurrent() || !table_.flush()) return false;
    writeAudit("Smazání čtečky %d"_cz, number);
    return true;
}

// Position 0 means a new reader, so nothing is loaded.
bool ReaderEditor::open(long position, int panelType) {
    position_ = position;
    panelType_ = panelType;
    if (!table_.open(0, 1, 0) || !table_.selectIndex(0)) return false;
    if (position_ == 0) return true;
    if (!table_.readAt(position_)) return false;
    loaded_.number = std::to_string(table_.rec.Cislo);
    loaded_.description = table_.rec.Popis;
    loaded_.attendance = table_.rec.Dochazka;
    loaded_.purpose = table_.rec.Ucel;
    return true;
}

std::string ReaderEditor::save(const ReaderInput& in) {
    // At most four characters of the trimmed input are read. "12345" becomes 1234, which every
    // panel type rejects.
    const std::string digits = trimmed(in.number).substr(0, 4);
    const int number = digits.empty() ? 0 : static_cast<int>(text::readLong(digits));
    if (!validReaderNumber(panelType_, number)) return "Neplatné číslo čtečky."_cz;
    if (in.description.empty()) return "Chybí popis čtečky."_cz;
    // A failed move to the row and a failed save both return the duplicate-number message.
    if (position_ != 0 && !table_.goTo(position_)) return "Duplicitní číslo čtečky."_cz;
    table_.clearRecord();
    table_.rec.Cislo = number;
    table_.rec.Dochazka = in.attendance;
    table_.rec.Ucel = in.purpose;
    setText(table_.rec.Popis, in.description);
    if (!table_.save(position_ == 0 ? 1 : 0) || !table_.flush()) return "Duplicitní číslo čtečky."_cz;
    writeAudit("Přidání nebo změna čtečky %d"_cz, number);
    return {};
}

}  // namespace vrx::attendance
