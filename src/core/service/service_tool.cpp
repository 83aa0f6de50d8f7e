/*
 * Holds the service tool's state for the whole process and checks whether its tables can be
 * reached. start copies the working directory and both table directories from the settings file,
 * and makes the tool's login name the operator of audit entries. login accepts only the startup
 * name and password. tablesDirectoryProblem reads the settings file again at each call and returns
 * the first obstacle found, with advice appended, or an empty string.
 */
#include "service/service_tool.h"

#include <sys/stat.h>

#include "db/pg_engine.h"
#include "operators/audit.h"
#include "operators/login.h"
#include "platform/files.h"
#include "settings/inisoubor.h"
#include "text/cz.h"
#include "text/strutil.h"

namespace vrx::service {

void ServiceTool::start() {
    // Longer values are cut: the working directory to 199 characters, each table directory to 200.
    workingDirectory = currentDirectory().substr(0, 199);
    sharedDirectory = settings().readString("ADRESARE", "SpolTabulky", "", 200);
    privateDirectory = settings().readString("ADRESARE", "PrivTabulky", "", 200);
    // The name is read at each audit entry, so entries before a successful login carry an empty
    // name.
    setCurrentOperatorSource([] { return serviceTool().loginName; });
}

bool ServiceTool::login(const std::string& name, const std::string& password) {
    if (name != operators::kStartupLogin || password != operators::kStartupPassword) return false;
    loggedIn = true;
    loginName = operators::kStartupLogin;
    return true;
}

std::string tablesDirectoryProblem(const std::string& workingDirectory) {
    const std::string way =
        "\nPo přihlášení (F2) nastavte adresáře tabulek v menu Nastavení, nebo spusťte Dedado v adresáři "
        "stanice: Dedado --directory ADRESÁŘ (např. /var/lib/vorax)."_cz;
    struct stat st {};
    const std::string& file = settings().path();
    if (::stat(platform::fsPath(file).c_str(), &st) != 0)
        return text::format("V adresáři %s není soubor DEDADO.INI s adresáři tabulek stanice."_cz,
                            workingDirectory.c_str()) +
               way;
    std::string shared = settings().readString("ADRESARE", "SpolTabulky", "", 4095);
    // A Windows-style value such as "data\shared" becomes "data/shared" before it is checked.
    for (auto& c : shared) {
        if (c == '\\') c = '/';
    }
    if (shared.empty())
        return text::format(
                   "V souboru %s není nastaven adresář společných tabulek (sekce ADRESARE, klíč SpolTabulky)."_cz,
                   file.c_str()) +
               way;
    // A server location is not checked here.
    if (db::isServerLocation(shared)) return {};
    if (::stat(platform::fsPath(shared).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return text::format("Adresář společných tabulek %s (soubor %s, klíč SpolTabulky) neexistuje."_cz,
                            shared.c_str(), file.c_str()) +
               way;
    return {};
}

ServiceTool& serviceTool() {
    static ServiceTool tool;
    return tool;
}

}  // namespace vrx::service
