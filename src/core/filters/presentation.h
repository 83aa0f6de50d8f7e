#pragma once
// The presentation settings: the toolbar's three program buttons ("Nastavení nástrojů") and the
// sounds-and-pictures directory with the picture size ("Nastavení zvuků a obrázků").
#include <array>
#include <string>
#include <vector>

namespace vrx::app {
class APLIKACE;
}

namespace vrx::filters {

// One program button: section "TLACITKO1" to "TLACITKO3".
struct ProgramButton {
    std::string name;     // "Nazev", "Tlačítko n" when absent
    std::string program;  // "Program"
    std::string param;    // "Param"
};
// Group n (1 to 3) as the dialog shows it: the name whole, program and parameters up
// to 259.
ProgramButton readProgramButton(int n);
// Writes the three groups (the name whole, program and parameters up to 259); false at
// the first write that fails (the groups before it stay written).
bool writeProgramButtons(const std::array<ProgramButton, 3>& buttons);

// The directory chooser of the sounds-and-pictures dialog. Entries: "[..]" when the directory has
// a parent, "[name]" for each subdirectory, then the files (all of them, or those ending in
// `suffix` compared without case), each group sorted. Directories are '/'-joined paths.
std::vector<std::string> directoryEntries(const std::string& directory, const std::string& suffix = {});
// A double click on an entry: "[..]" removes the last '/' and what follows (the root stays), a
// bracketed name appends "/" and the name; a file changes nothing. True when the directory changed.
bool enterEntry(std::string& directory, const std::string& entry);
// Whether the name is an existing directory.
bool isDirectory(const std::string& directory);

// "Multimedia" of section "ADRESARE" and "RozmerBitmap" of section "SYSTEM" (0 normal, 1 small,
// 2 large).
struct MediaSettings {
    std::string directory;
    int pictureSize = 0;
};
MediaSettings readMediaSettings();
// Writes both and puts them in force for the next sound, picture and preview; false (nothing put
// in force) when a write fails.
bool writeMediaSettings(const MediaSettings& m, app::APLIKACE& a);

}  // namespace vrx::filters
