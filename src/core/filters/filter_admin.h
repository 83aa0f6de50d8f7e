#pragma once
// What the filter dialogs do with the filter table: the filter list ("Filtry"), one filter
// ("Filtr"), and the choice of the filters of the full operating log and of the extract with the
// extract's options. The dialogs are thin over these; every change that is written is audited and
// tells the main window, through two flags, which logs need rebuilding.
#include <string>
#include <string_view>
#include <vector>

#include "db/tables.h"

namespace vrx {
class INISOUBOR;
}

namespace vrx::filters {

// The main window's flags: the UPD or the EPD log may need rebuilding.
struct LogChanges {
    bool upd = false;
    bool epd = false;
};

// The mask as the audit names it: its first 30 characters, and "..." when it was longer.
std::string auditMask(std::string_view mask);

// One line of the filter list: "%s %s   %-30s   %c/%c/%c" of "UPD" (or three blanks), "EPD" (or
// three blanks), the mask, and "O", "Z", "A" (or "-") for a picture, a sound and the alarm flag.
std::string filterListLine(const TABFILTRY::Record& r);

// Why a filter with this mask and type would never match anything (Windows-1250), or "" when it
// can match. A wildcard or regular-expression mask matches nothing when a line of it is not a valid
// expression or when its compiled form exceeds the dialect's limit.
std::string maskProblem(std::string_view mask, int type);

// The filter table as the list dialog uses it: FILTRY opened shared and writable, in the order of
// its primary index (the mask).
class FilterList {
  public:
    // False when the table cannot be opened (error 7, "Nelze otevřít tabulku FILTRY").
    bool open();
    long count();
    std::vector<std::string> lines();
    // "Smazat" on a 0-based line: sets the flags of the logs the filter applied to, deletes it,
    // flushes the table and writes "Smazání filtru %s". False (with the message shown) when the
    // record is gone or cannot be deleted; nothing is changed then.
    bool remove(int line, LogChanges& changes);

  private:
    TABFILTRY table_;
};

// What the detail dialog shows and the operator enters; names of pictures and sounds are file
// names, empty for none.
struct FilterFields {
    std::string mask;
    int foreground = 0;
    int background = 0xFFFFFF;
    std::string picture, sound, program, parameters;
    bool repeat = false;  // "Zvuk cyklicky opakovat"
    bool alarm = false;   // "Vynést program na popředí"
    bool upd = false;     // "Úplný provoz. deník"
    bool epd = false;     // "Extrakt provoz. deníku"
    int type = 0;         // 0 plain text, 1 wildcards, 2 regular expression
};

// The longest picture and sound file name that "Obrazek" and "Zvuk" of FILTRY hold.
constexpr size_t kMediaNameChars = 19;
// Empty when the picture's (or sound's) file name fits; else the message that says the limit.
std::string pictureNameProblem(const std::string& name);
std::string soundNameProblem(const std::string& name);

// One filter being added (mode 1) or changed (mode 3, the filter at a 1-based position of the
// list's order).
class FilterEditor {
  public:
    enum Mode { kNew = 1, kChange = 3 };
    enum class SaveResult { Saved, NoMask, NeverMatches, NameTooLong, Duplicate, WriteFailed };

    // Opens the table shared and writable and loads the filter; false when the table cannot be
    // opened or the record is not there.
    bool open(int mode, long position);
    const FilterFields& loaded() const { return loaded_; }

    // "Zapsat": refuses an empty mask ("Není zadána maska."), a mask that can never match (the
    // reason), a picture or sound name longer than the table holds (`pictureNameProblem`,
    // `soundNameProblem`), a mask another filter has ("Duplicitní maska."), each with a beep and caption
    // "Chyba"; otherwise stores the filter, flushes, sets the flags as the change requires and
    // writes "Přidání nebo změna filtru %s".
    SaveResult save(const FilterFields& f, LogChanges& changes);

  private:
    bool relocate();

    TABFILTRY table_;
    int mode_ = kNew;
    long position_ = 0;
    FilterFields loaded_;
    std::string loadedKey_;  // the stored mask of the record being changed
};

// The files of the sounds-and-pictures directory the detail dialog offers, sorted by name:
// pictures end in ".BMP" or ".GIF", sounds in ".WAV" (compared without case).
std::vector<std::string> pictureFiles(const std::string& directory);
std::vector<std::string> soundFiles(const std::string& directory);

// The selection of the filters of one log (scope kScopeUpd or kScopeEpd): the masks of the filters
// that do not apply to it ("Dostupné filtry") and of those that do ("Vybrané filtry").
class FilterSelection {
  public:
    explicit FilterSelection(int scope) : scope_(scope) {}
    // False when the table cannot be opened.
    bool open();
    long count();
    void load(std::vector<std::string>& available, std::vector<std::string>& selected);
    // Sets or clears the scope bit of every filter by whether its mask is among `selected`, in one
    // transaction. False (nothing changed) when a record cannot be written.
    bool write(const std::vector<std::string>& selected);

  private:
    int scope_;
    TABFILTRY table_;
};

// Moving a line from one list to the other: removed from `from`, appended to `to`; the new
// selection of `from` is the old index, or its last line when the index is past its end (-1 when
// empty). Nothing happens for an index outside the list; the result is then `index`.
int moveEntry(std::vector<std::string>& from, std::vector<std::string>& to, int index);
// Every line of `from` moved, from the top.
void moveAll(std::vector<std::string>& from, std::vector<std::string>& to);

// The extract's options as the EPD settings dialog shows them.
struct EpdOptions {
    bool useWindow = false;     // "PouzitCasoveOkno"
    bool onlyMatching = false;  // "PouzeFiltrovane" (0 when absent here)
    long fromDay = 0;           // "OdData", or the first record's date when 0
    long toDay = 0;             // "DoData", or the last record's date when 0
};
// Reads section "EPD"; absent dates are taken from the first and last records of HISTOR when it
// has records (`histor` open).
EpdOptions readEpdOptions(const INISOUBOR& ini, TABHISTOR& histor);
// Writes "PouzitCasoveOkno", "PouzeFiltrovane", "OdData", "DoData"; false when a write fails.
bool writeEpdOptions(const INISOUBOR& ini, const EpdOptions& o);

}  // namespace vrx::filters
