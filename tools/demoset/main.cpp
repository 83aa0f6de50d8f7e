// vorax-demoset: writes the demo set (filters with colours, an alarm with a picture and a sound,
// card users) into the tables of a station, as an operator would enter them in the dialogs.
#include <cstdio>
#include <cstring>
#include <string>

#include "db/tabulka.h"
#include "demoset.h"
#include "operators/audit.h"
#include "settings/damage.h"
#include "settings/inisoubor.h"
#include "text/charset.h"

namespace {

const char kHelp[] =
    "Usage: vorax-demoset [--directory DIR] SET\n"
    "\n"
    "Writes the demo set in the directory SET (FILTRY.CSV, KODY.CSV, media/) into the tables of the\n"
    "station whose settings file VORAX.INI is in DIR (default: the working directory): the filters\n"
    "into FILTRY of its private tables, their pictures and sounds into its \"Multimedia\" directory,\n"
    "the card users into KODY of its shared tables. A filter or card user that is there already is\n"
    "left as it is. Exit status 0 when the whole set is in the tables, 1 otherwise.\n";

}  // namespace

int main(int argc, char** argv) {
    std::string directory, set;
    // Takes one SET argument and an optional --directory value. A second positional argument, an
    // unknown option, or --directory as the last argument prints the help to stderr and exits with
    // 2.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (a == "--directory" && i + 1 < argc) {
            directory = argv[++i];
        } else if (!a.empty() && a[0] != '-' && set.empty()) {
            set = a;
        } else {
            std::fputs(kHelp, stderr);
            return 2;
        }
    }
    if (set.empty()) {
        std::fputs(kHelp, stderr);
        return 2;
    }
    if (!directory.empty()) {
        std::string path;
        // The settings path is kept in Windows-1250, so the directory must convert to it; without
        // --directory the settings file of the working directory is used.
        if (!vrx::text::utf8NameToCp1250(directory + "/VORAX.INI", path)) {
            std::fprintf(stderr,
                         "--directory %s: cestu nelze použít, obsahuje znaky mimo kódovou stránku Windows-1250.\n",
                         directory.c_str());
            return 1;
        }
        vrx::setSettingsPath(path);
    }
    // A non-empty damage report means the settings file cannot be used, and nothing is loaded.
    if (const std::string damage = vrx::settingsDamage(vrx::settings()); !damage.empty()) {
        std::fprintf(stderr, "%s\n", vrx::text::cp1250ToUtf8(damage).c_str());
        return 1;
    }
    // Filters go to VRXPRIV and card users to VRXSPOL, so both aliases must resolve before
    // anything is written.
    if (vrx::aliasDirectory("VRXSPOL").empty() || vrx::aliasDirectory("VRXPRIV").empty()) {
        std::fprintf(stderr, "%s: SpolTabulky a PrivTabulky (sekce ADRESARE) nejsou nastaveny.\n",
                     vrx::text::cp1250ToUtf8(vrx::settings().path()).c_str());
        return 1;
    }
    // Nobody logs in here: the audit entries name the account that runs it.
    vrx::setCurrentOperatorSource(vrx::systemAccountName);
    auto say = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
    vrx::demoset::Counts filters, users;
    // Both loads run even when the first fails, so every cause is said and both counts are
    // printed.
    const bool filtersLoaded = vrx::demoset::loadFilters(set, filters, say);
    const bool usersLoaded = vrx::demoset::loadCardUsers(set, users, say);
    std::printf("filtry: %d zapsáno, %d ponecháno; uživatelé karet: %d zapsáno, %d ponecháno\n", filters.added,
                filters.kept, users.added, users.kept);
    return filtersLoaded && usersLoaded ? 0 : 1;
}
