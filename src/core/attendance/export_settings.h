#pragma once
// The export settings as "Nastavení exportu" shows and writes them, and the directory picker of the
// directory settings dialogs.
#include <string>
#include <vector>

namespace vrx::attendance {

struct ExportForm {
    bool online = false, scramble = false, buffer = false;
    bool resort = false;    // "Resort" when "Format" is exactly "RESORT", else "Powerkey"
    bool ansi = false;      // "Kod" 1250, else Latin2
    bool oneReader = true;  // "Detekce" 1 or missing, else two readers
    bool byMonths = false;  // "Fragmentace" other than 0
    std::string directory;  // "ADRESARE"/"Export"

    static ExportForm read();
    // Writes "Online", the directory, "Format", "Kod", "Detekce", "Fragmentace", "Sifrovat", "Buffer"
    // in this order; false at the first write that fails.
    bool write() const;
};

// The picker's entries for a directory: files ending in `suffix` (compared without case), the
// sub-directories as "[name]", the parent as "[..]"; an empty path lists the working directory,
// and so does a path whose listing is empty. `shown` receives the path listed.
std::vector<std::string> directoryListing(const std::string& path, const std::string& suffix, std::string& shown);
// The path after a double click on an entry in brackets ("[..]" cuts the last component, "[name]"
// appends it); other entries leave the path unchanged.
std::string pickerStep(const std::string& path, const std::string& entry);

}  // namespace vrx::attendance
