#include "service/restore.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "db/engine.h"
#include "db/pg_engine.h"
#include "operators/audit.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "settings/inisoubor.h"
#include "text/cz.h"
#include "text/strutil.h"

namespace vrx::service {
namespace {

// The regular files of a directory whose names end in ".DB" in any case (a copy from another
// system may carry "kody.db"), sorted by name; false when the directory cannot be read.
bool listTableFiles(const std::string& directory, std::vector<std::string>& out) {
    const std::string folder = platform::fsPath(directory);
    DIR* d = ::opendir(folder.c_str());
    if (!d) return false;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name.size() <= 3 || !text::equalsNoCase(name.substr(name.size() - 3), ".DB")) continue;
        struct stat st;
        if (::stat((folder + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) out.push_back(name);
    }
    ::closedir(d);
    std::sort(out.begin(), out.end());
    return true;
}

// Copies one backed-up table back through the engine; a table file that a station holds open is
// not replaced under it (the engine refuses).
bool restoreFile(const std::string& source, const std::string& table, const std::string& destination,
                 std::string& error) {
    return db::engine().table(source, table)->backupTo(destination, table, error);
}

// The copies of `wanted` held in a schema on the server, in the order of their names, as
// "<name>.DB" like the files of a directory; false with the cause when the server cannot tell.
bool listServerTables(const std::string& location, std::vector<std::string> wanted, std::vector<std::string>& out,
                      std::string& error) {
    std::sort(wanted.begin(), wanted.end());
    for (const auto& file : wanted) {
        auto table = db::engine().table(location, file.substr(0, file.size() - 3));
        if (table->exists()) {
            out.push_back(file);
        } else if (table->lastError()) {
            error = table->lastError().text();
            return false;
        }
    }
    return true;
}

}  // namespace

bool restoreTables(RestoreKind kind, const std::string& destination, const ProgressLine& progress) {
    bool shared = kind == RestoreKind::Shared;
    std::string source = settings().readString("ADRESARE", shared ? "SpolZaloha" : "PrivZaloha", "", 249);
    if (source.empty()) {
        platform::error("Není specifikován záložní adresář"_cz);
        return false;
    }
    // DOZOR (the supervision rules) and POTVRZ (the answers to alarms) are restored when the backup
    // holds them.
    const std::vector<std::string> wanted =
        shared ? std::vector<std::string>{"HESLA.DB", "KODY.DB", "CTECKY.DB", "DOZOR.DB", "POTVRZ.DB"}
               : std::vector<std::string>{"FILTRY.DB"};
    // A backup alias on the server holds the copies as tables of its schema (beside the period-named
    // archives, which are never restored); one in a directory holds them as files.
    const bool onServer = db::isServerLocation(source);
    std::vector<std::string> files;
    std::string cause;
    if (onServer) {
        // A table the server could not be asked about is not passed over: nothing is restored, and
        // the message carries the server's cause.
        if (!listServerTables(source, wanted, files, cause)) files.clear();
    } else
        listTableFiles(source, files);
    if (files.empty()) {
        std::string message = shared ? "Není nalezen žádný soubor k zálohování"_cz
                                     : "Není nalezen žádný záložní soubor"_cz;
        if (!cause.empty()) message += "\n(" + cause + ")";
        platform::error(message);
        return false;
    }
    bool all = true, any = false;
    for (const auto& file : files) {
        if (std::find(wanted.begin(), wanted.end(), file) == wanted.end()) {
            // Names are compared exactly; a copy whose name differs only in case is said, not
            // passed over in silence.
            const auto alike = std::find_if(wanted.begin(), wanted.end(),
                                            [&](const std::string& w) { return text::equalsNoCase(w, file); });
            if (alike != wanted.end() && progress)
                progress(text::format("%-12s - nelze obnovit, jméno neodpovídá tabulce %s"_cz, file.c_str(),
                                      alike->c_str()));
            continue;
        }
        std::string error;
        bool ok = destination.empty() ? (error = "není nastaven adresář tabulek"_cz, false)
                                      : restoreFile(source, file.substr(0, file.size() - 3), destination, error);
        all = all && ok;
        any = true;
        if (progress) {
            // A table of the server is named as the backup names it, without the file's ending.
            const std::string shown = onServer ? file.substr(0, file.size() - 3) : file;
            progress(text::format("%-12s - %s", shown.c_str(), ok ? "OK" : "nelze kopírovat"_cz));
            if (!ok) progress("  " + error);
        }
    }
    indexTables(progress);
    writeAuditText(shared ? "Obnova společných tabulek"_cz : "Obnova privátních tabulek"_cz);
    return any && all;
}

}  // namespace vrx::service
