/*
 * Runs Dedado's commands without a window. runCommandLine reads the command word and returns -1
 * for anything it does not handle, so the caller can report it. It then reads DEDADO.INI and
 * refuses a damaged one. It turns --shared, --private and --last into alias directories and a
 * record count, and the other arguments into table names. Finally it hands over to backup or
 * restore (their messages routed to standard output), show, index, check or init. copy-tables
 * takes its own path and skips the settings check. Text stays Windows-1250 inside and is turned
 * into UTF-8 only when printed; exit status is 0 for success, 1 for failure and 2 for a misused
 * command line.
 */
#include "cli.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <string>
#include <vector>

#include "db/locations.h"
#include "db/pg_engine.h"
#include "db/tables.h"
#include "operators/audit.h"
#include "service/initialization.h"
#include "service/restore.h"
#include "backup/backup.h"
#include "platform/messages.h"
#include "settings/damage.h"
#include "settings/inisoubor.h"
#include "text/charset.h"
#include "text/dates.h"
#include "text/strutil.h"

namespace vrx::dedado {
namespace {

// Also passed as the line callback to backup, restore, indexing and initialization, so their
// progress reaches standard output in UTF-8 like everything else.
void printLine(const std::string& cp1250) {
    std::printf("%s\n", text::cp1250ToUtf8(cp1250).c_str());
}

// Stored text as it may safely reach a terminal: control characters (an escape sequence could
// clear the screen or retitle the window) are shown as \xNN.
std::string shown(const std::string& cp1250) {
    std::string out;
    out.reserve(cp1250.size());
    for (char ch : cp1250) {
        const auto c = static_cast<unsigned char>(ch);
        // 0x81, 0x83, 0x88, 0x90 and 0x98 have no Windows-1250 character and would pass as C1 controls.
        if (c < 0x20 || c == 0x7f || c == 0x81 || c == 0x83 || c == 0x88 || c == 0x90 || c == 0x98) {
            // Each byte becomes four visible characters, so a byte 0x1B prints as \x1B and the
            // terminal never receives it.
            out += text::format("\\x%02X", c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// "<what>: <file>: SQLite <code>: <message>" on standard error; exit status 1.
int tableFailed(const char* what, const TABULKA& table) {
    // `what` is a format with one %s for the table name; it has no newline, so the error text
    // printed next finishes the same line.
    std::fprintf(stderr, what, table.tableName().c_str());
    std::fprintf(stderr, " %s\n", text::cp1250ToUtf8(table.errorText()).c_str());
    return 1;
}

// A path typed on the command line is a file-system name (UTF-8); inside the program it is
// Windows-1250. A name that Windows-1250 cannot hold whole is refused rather than changed.
bool commandLinePath(const char* option, const std::string& arg, std::string& out) {
    // On refusal the option and the argument are named as typed, and the caller stops with status
    // 1.
    if (text::utf8NameToCp1250(arg, out)) return true;
    std::fprintf(stderr, "%s %s: cestu nelze použít, obsahuje znaky mimo kódovou stránku Windows-1250.\n", option,
                 arg.c_str());
    return false;
}

// The count of "--last": a whole positive number, nothing else.
bool recordCountArgument(const std::string& arg, long& out) {
    // Checking the digits first rejects forms that strtol would accept, such as " 5", "+5" or
    // "-1".
    if (arg.empty() || arg.find_first_not_of("0123456789") != std::string::npos) return false;
    errno = 0;
    char* end = nullptr;
    const long n = std::strtol(arg.c_str(), &end, 10);
    // "0" passes the digit check but fails n < 1; a number too large for long sets ERANGE and is
    // refused rather than clamped.
    if (errno == ERANGE || *end != '\0' || n < 1) return false;
    out = n;
    return true;
}

// Before a table with records is emptied from the command line, a copy of it is kept beside it
// under a name that says what it is ("HISTOR_PRED_INICIALIZACI_20261213_064512"); an existing copy
// is never replaced. False (with the cause) when the copy cannot be made; `where` names the copy.
bool keepCopyBeforeEmptying(service::InitTable t, std::string& where, std::string& cause) {
    const std::string file = service::fileNameOf(t);
    // The table's name is its file name without the last three characters, the ".DB" that `where`
    // adds back below.
    const std::string table = file.substr(0, file.size() - 3);
    // FILTRY is kept in the private directory; every other table is in the shared one.
    const std::string directory = aliasDirectory(t == service::InitTable::Filtry ? "VRXPRIV" : "VRXSPOL");
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &local);
    std::string name = table + "_PRED_INICIALIZACI_" + stamp;
    // Two runs within the same second get distinct names: the second copy ends in "_2", the next
    // in "_3", and so on.
    for (int n = 2; db::tablePresent(directory, name); ++n)
        name = table + "_PRED_INICIALIZACI_" + stamp + "_" + std::to_string(n);
    db::DbError err;
    long long copied = 0;
    if (!db::copyTable(directory, table, directory, name, err, copied)) {
        cause = err.text();
        return false;
    }
    where = db::isServerLocation(directory) ? directory + " " + name : directory + "/" + name + ".DB";
    return true;
}

int usage(FILE* out) {
    std::fprintf(out,
                 "Použití:\n"
                 "  Dedado init [--shared DIR] [--private DIR] [--all | TABULKA ...]\n"
                 "      vytvoří tabulky znovu a prázdné; bez jmen jen chybějící a prázdné z KODY FILTRY\n"
                 "      HESLA CTECKY HISTOR AUDIT, tabulky se záznamy jen jménem nebo s --all\n"
                 "  Dedado index [--shared DIR] [--private DIR]\n"
                 "      doplní chybějící a přestaví existující indexy tabulek KODY, HISTOR, FILTRY,\n"
                 "      CTECKY a AUDIT\n"
                 "  Dedado check [--shared DIR] [--private DIR] [TABULKA ...]\n"
                 "      zkontroluje celistvost tabulek (výchozí: všech šesti), nenulový kód při poškození\n"
                 "  Dedado show [--shared DIR] [--private DIR] TABULKA [--last N]\n"
                 "      vypíše záznamy tabulky HISTOR, AUDIT, KODY, CTECKY nebo FILTRY\n"
                 "  Dedado backup log|audit|shared|private\n"
                 "      záloha úplného provozního deníku, auditu, společných nebo privátních tabulek\n"
                 "  Dedado restore shared|private\n"
                 "      obnova společných nebo privátních tabulek ze zálohy a indexování\n"
                 "  Dedado copy-tables --from DIR_NEBO_URI --to DIR_NEBO_URI [TABULKA ...]\n"
                 "      zkopíruje tabulky mezi adresáři a databázovým serverem (postgresql://...?schema=...)\n"
                 "      oběma směry a zkontroluje počty záznamů; výchozí: všechny tabulky zdroje\n"
                 "  Dedado\n"
                 "      bez příkazu (a s displejem) otevře okno servisních nástrojů\n"
                 "  Dedado --directory DIR [PŘÍKAZ ...]\n"
                 "      totéž v adresáři stanice DIR (s jeho DEDADO.INI) místo pracovního adresáře\n"
                 "Zálohy a obnova vypisují zprávy po řádcích na standardní výstup; návratový kód\n"
                 "0 znamená úspěch, 1 odmítnutí nebo chybu.\n"
                 "Adresáře tabulek se jinak berou ze souboru DEDADO.INI v pracovním adresáři (nebo v DIR)\n"
                 "(sekce ADRESARE, klíče SpolTabulky, PrivTabulky, SpolZaloha, PrivZaloha,\n"
                 "ZalohaHist a ZalohaAudit).\n");
    // Help asked for with --help goes to standard output and succeeds. The same text printed for a
    // misused command goes to standard error with status 2.
    return out == stderr ? 2 : 0;
}

// Prints the last `last` records (all when 0) of a table, one line each.
template <class T, class F>
int show(T& table, long last, F line) {
    // Shared by every table type: each T provides open, recordCount, readAt, next, lastError,
    // tableName, errorText and rec.
    if (!table.open(0, 0, 0)) return tableFailed("Tabulku %s nelze otevřít.", table);
    // A table that cannot be read is an error, never an empty table.
    const long count = table.recordCount();
    if (count < 0) return tableFailed("Tabulku %s nelze číst.", table);
    // Records are numbered from 1. With 100 records and --last 10, start is 91 and records 91 to
    // 100 are printed. With no --last, or one at least as large as the table, printing starts at
    // record 1.
    const long start = last > 0 && count > last ? count - last + 1 : 1;
    // An empty table prints nothing and succeeds; readAt(1) is never tried on it.
    if (count == 0) return 0;
    if (!table.readAt(start)) return tableFailed("Tabulku %s nelze číst.", table);
    // readAt has already placed the table on the first record to print, hence do-while rather than
    // while.
    do printLine(shown(line(table.rec)));
    while (table.next());
    // next() also returns false at the end of the table, so only lastError tells a read failure
    // from having printed everything.
    if (table.lastError()) return tableFailed("Tabulku %s nelze číst.", table);
    return 0;
}

// The name is matched regardless of case. Each table brings its own formatter, which turns one
// record into one line. An unknown name gets status 2, like a misused command.
int showTable(const std::string& name, long last) {
    if (text::equalsNoCase(name, "HISTOR")) {
        TABHISTOR t;
        return show(t, last, [](const TABHISTOR::Record& r) {
            return std::to_string(r.Cislo) + "  " + text::formatDate(r.Datum) + "  " + r.Retezec;
        });
    }
    if (text::equalsNoCase(name, "AUDIT")) {
        TABAUDIT t;
        return show(t, last, [](const TABAUDIT::Record& r) {
            return std::to_string(r.Cislo) + "  " + text::formatDate(r.Datum) + " " + text::formatTime(r.Cas) + "  " +
                   r.Operator + "  " + r.Udalost;
        });
    }
    if (text::equalsNoCase(name, "KODY")) {
        TABKODY t;
        return show(t, last, [](const TABKODY::Record& r) {
            return std::to_string(r.Kod) + "  " + std::to_string(r.Typ) + "  " + r.Jmeno + " " + r.Prijmeni + "  " +
                   r.Karta;
        });
    }
    if (text::equalsNoCase(name, "CTECKY")) {
        TABCTECKY t;
        return show(t, last, [](const TABCTECKY::Record& r) {
            return std::to_string(r.Cislo) + "  " + r.Popis + "  " + (r.Dochazka ? "1" : "0");
        });
    }
    if (text::equalsNoCase(name, "FILTRY")) {
        TABFILTRY t;
        return show(t, last, [](const TABFILTRY::Record& r) {
            return std::to_string(r.Priorita) + "  " + std::to_string(r.Denik) + "  " + r.Maska;
        });
    }
    std::fprintf(stderr, "Neznámá tabulka: %s\n", name.c_str());
    return 2;
}

// The messages of the backups and the restore, one line each on standard output.
class StdoutMessages : public platform::Messages {
  public:
    // The title is ignored. Line breaks inside a message become spaces, so every message stays one
    // line for whoever reads the output line by line.
    void show(std::string_view, std::string_view text, platform::Icon) override {
        std::string t(text);
        for (auto& c : t) {
            if (c == '\n') c = ' ';
        }
        printLine(t);
    }
    // Nobody can answer on the command line: the question is printed and taken as "no".
    bool ask(std::string_view, std::string_view text) override {
        show({}, text, platform::Icon::Question);
        return false;
    }
    void beep() override {}
};

int runBackup(const std::vector<std::string>& names) {
    // Exactly one word must follow "backup"; anything else prints the usage and returns 2.
    if (names.size() != 1) return usage(stderr);
    const std::string& what = names[0];
    backup::Outcome outcome;
    if (what == "log")
        outcome = backup::backupFullLog();
    else if (what == "audit")
        outcome = backup::backupAudit();
    else if (what == "shared")
        outcome = backup::backupSharedTables(printLine);
    else if (what == "private")
        outcome = backup::backupPrivateTables(printLine);
    else
        return usage(stderr);
    // Any outcome other than Done counts as failure.
    return outcome == backup::Outcome::Done ? 0 : 1;
}

int runRestore(const std::vector<std::string>& names) {
    if (names.size() != 1 || (names[0] != "shared" && names[0] != "private")) return usage(stderr);
    bool shared = names[0] == "shared";
    // The tables are restored into the alias directory, which --shared or --private may have set
    // for this run instead of DEDADO.INI.
    bool ok = service::restoreTables(shared ? service::RestoreKind::Shared : service::RestoreKind::Private,
                                     aliasDirectory(shared ? "VRXSPOL" : "VRXPRIV"), printLine);
    return ok ? 0 : 1;
}

// One line per table: "OK", "POŠKOZENA: <first finding>" or why it could not be checked.
int checkTables(const std::vector<service::InitTable>& tables) {
    bool sound = true;
    // Every table is checked even after one fails, so one run reports them all.
    for (auto t : tables) {
        std::vector<std::string> problems;
        std::string cause;
        if (!service::checkTable(t, problems, cause)) {
            std::printf("%-14s nelze zkontrolovat: %s\n", service::fileNameOf(t), text::cp1250ToUtf8(cause).c_str());
            sound = false;
        } else if (!problems.empty()) {
            // Only the first finding is printed, shown with control characters made visible. With
            // three findings the line ends with "(a 2 dalších nálezů)".
            std::printf("%-14s POŠKOZENA: %s%s\n", service::fileNameOf(t),
                        text::cp1250ToUtf8(shown(problems[0])).c_str(),
                        problems.size() > 1 ? text::format(" (a %zu dalších nálezů)", problems.size() - 1).c_str()
                                            : "");
            sound = false;
        } else {
            std::printf("%-14s OK\n", service::fileNameOf(t));
        }
    }
    return sound ? 0 : 1;
}

}  // namespace

// The tables a station keeps, shared and private.
const char* const kAllTables[] = {"KODY", "HISTOR", "HESLA", "CTECKY", "AUDIT", "LOGIN", "FILTRY", "PROHL", "ONLINE"};

int runCopyTables(int argc, char** argv) {
    std::string from, to;
    std::vector<std::string> names;
    // argv[1] is the command itself; options and table names start at argv[2]. --shared and
    // --private mean nothing here.
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        // A --from or --to given last with no value falls through to the next branch and prints
        // the usage.
        if ((a == "--from" || a == "--to") && i + 1 < argc)
            (a == "--from" ? from : to) = argv[++i];
        else if (!a.empty() && a[0] == '-')
            return usage(stderr);
        else
            names.push_back(text::upperCp1250(text::utf8ToCp1250(a)));
    }
    if (from.empty() || to.empty()) return usage(stderr);
    // Command-line text is UTF-8; locations inside the program are Windows-1250.
    if (!commandLinePath("--from", std::string(from), from) || !commandLinePath("--to", std::string(to), to)) return 1;
    if (!db::locationPresent(from)) {
        std::fprintf(stderr, "Zdroj %s neexistuje.\n", text::cp1250ToUtf8(from).c_str());
        return 1;
    }
    if (!db::locationPresent(to)) {
        std::fprintf(stderr, "Cíl %s neexistuje.\n", text::cp1250ToUtf8(to).c_str());
        return 1;
    }
    const bool chosen = !names.empty();
    if (!chosen) {
        // With no names given, every table of kAllTables that the source has is copied; absent
        // ones are skipped silently.
        for (const char* n : kAllTables) {
            if (db::tablePresent(from, n)) names.emplace_back(n);
        }
        if (names.empty()) {
            std::fprintf(stderr, "Zdroj %s neobsahuje žádnou tabulku.\n", text::cp1250ToUtf8(from).c_str());
            return 1;
        }
    }
    bool failed = false;
    for (const auto& n : names) {
        db::DbError err;
        long long copied = 0;
        // The table keeps its name at the destination. A failed copy is reported and the rest
        // still go ahead; the status is 1 if any failed.
        if (!db::copyTable(from, n, to, n, err, copied)) {
            std::fprintf(stderr, "%-8s nelze zkopírovat: %s\n", n.c_str(), text::cp1250ToUtf8(err.text()).c_str());
            failed = true;
            continue;
        }
        std::printf("%-8s zkopírována, %lld záznamů\n", n.c_str(), copied);
    }
    return failed ? 1 : 0;
}

int runCommandLine(int argc, char** argv) {
    // -1 makes main treat this as no command at all.
    if (argc < 2) return -1;
    std::string command = argv[1];
    if (command == "--help" || command == "-h") return usage(stdout);
    if (command == "copy-tables") {
        // copy-tables names its locations itself, so it reads settings without refusing a damaged
        // file and without setting the audit's operator.
        setSettingsFile("DEDADO.INI");
        return runCopyTables(argc, argv);
    }
    if (command != "init" && command != "index" && command != "show" && command != "check" && command != "backup" &&
        command != "restore") {
        return -1;
    }

    setSettingsFile("DEDADO.INI");
    // A damaged settings file is named and left alone, whatever the command.
    if (const std::string damage = settingsDamage(settings()); !damage.empty()) {
        std::fprintf(stderr, "%s\n", text::cp1250ToUtf8(damage).c_str());
        return 1;
    }
    // Nobody logs in on the command line: the audit entries name the account that runs it.
    setCurrentOperatorSource(systemAccountName);
    std::vector<std::string> names;
    long last = 0;
    bool all = false;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        // --all is understood only by init; for any other command it starts with '-' and prints
        // the usage.
        if (a == "--all" && command == "init") {
            all = true;
        } else if ((a == "--shared" || a == "--private" || a == "--last") && i + 1 < argc) {
            std::string v = argv[++i];
            std::string path;
            if (a == "--last") {
                if (!recordCountArgument(v, last)) {
                    std::fprintf(stderr, "--last %s: zadejte kladný počet záznamů.\n", v.c_str());
                    return 2;
                }
            } else if (!commandLinePath(a.c_str(), v, path)) {
                return 1;
            } else {
                // The directory replaces the one from DEDADO.INI for this run only.
                setAliasDirectory(a == "--shared" ? "VRXSPOL" : "VRXPRIV", path);
            }
        } else if (!a.empty() && a[0] == '-') {
            return usage(stderr);
        } else {
            // Names are kept as typed; showTable and tableByName do their own matching.
            names.push_back(a);
        }
    }

    if (command == "backup" || command == "restore") {
        // Line buffering makes each message appear as soon as it is written, even when standard
        // output is a pipe or a file.
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
        StdoutMessages out;
        // The messages object lives on this stack frame, so it is unregistered before it goes out
        // of scope.
        platform::setMessages(&out);
        int rc = command == "backup" ? runBackup(names) : runRestore(names);
        platform::setMessages(nullptr);
        return rc;
    }
    if (command == "show") {
        if (names.size() != 1) return usage(stderr);
        return showTable(names[0], last);
    }
    if (command == "index") {
        if (!names.empty()) return usage(stderr);
        return service::indexTables(printLine) ? 0 : 1;
    }
    if (all && !names.empty()) return usage(stderr);
    std::vector<service::InitTable> chosen;
    if (names.empty()) {
        // The six tables that check and init use by default, in the order they are processed.
        chosen = {service::InitTable::Kody,   service::InitTable::Filtry, service::InitTable::Hesla,
                  service::InitTable::Ctecky, service::InitTable::Histor, service::InitTable::Audit};
    }
    for (const auto& n : names) {
        service::InitTable t;
        if (!service::tableByName(n, t)) {
            std::fprintf(stderr, "Neznámá tabulka: %s\n", n.c_str());
            return 2;
        }
        chosen.push_back(t);
    }
    // check does not need the directories set: a table that cannot be reached reports its own
    // cause.
    if (command == "check") return checkTables(chosen);
    if (aliasDirectory("VRXSPOL").empty() || aliasDirectory("VRXPRIV").empty()) {
        bool needShared = false, needPrivate = false;
        // Only the directories the chosen tables need are required. "init FILTRY" works with only
        // the private directory set.
        for (auto t : chosen) (t == service::InitTable::Filtry ? needPrivate : needShared) = true;
        if ((needShared && aliasDirectory("VRXSPOL").empty()) || (needPrivate && aliasDirectory("VRXPRIV").empty())) {
            std::fprintf(stderr, "Není nastaven adresář tabulek (--shared/--private nebo DEDADO.INI).\n");
            return 2;
        }
    }
    // Records are emptied only when asked for: by the table's name or with --all.
    const bool asked = all || !names.empty();
    bool failed = false;
    std::vector<service::InitTable> create;
    std::vector<std::pair<service::InitTable, long>> emptied;
    for (auto t : chosen) {
        std::string cause;
        // A negative count means the table could not be read; cause then says why.
        const long n = service::recordsIn(t, cause);
        // Without asking, an unreadable table is left alone and counts as a failure.
        if (n < 0 && !asked) {
            std::fprintf(stderr, "%-14s nelze číst, ponechána: %s\n", service::fileNameOf(t),
                         text::cp1250ToUtf8(cause).c_str());
            failed = true;
            continue;
        }
        // Without asking, a table with records is left alone and reported. It is not a failure.
        if (n > 0 && !asked) {
            std::printf("%-14s ponechána, má %ld záznamů (znovu ji vytvoří jen její jméno nebo --all)\n",
                        service::fileNameOf(t), n);
            continue;
        }
        if (n > 0) {
            // A table with records is emptied only with a copy of it beside it.
            std::string where, copyFailure;
            if (!keepCopyBeforeEmptying(t, where, copyFailure)) {
                std::fprintf(stderr, "%-14s ponechána, kopii před vyprázdněním nelze vytvořit: %s\n",
                             service::fileNameOf(t), text::cp1250ToUtf8(copyFailure).c_str());
                failed = true;
                continue;
            }
            std::printf("%-14s kopie před vyprázdněním: %s\n", service::fileNameOf(t),
                        text::cp1250ToUtf8(where).c_str());
        }
        // Both the emptied tables and the unreadable ones (n < 0, asked for by name) are reported
        // after creation. An empty table is recreated without a line.
        if (n != 0) emptied.emplace_back(t, n);
        create.push_back(t);
    }
    // All tables go to one call, which reports per table through printLine; its failure only sets
    // the status, and the report below still runs.
    if (!create.empty() && !service::initializeTables(create, printLine)) failed = true;
    for (const auto& [t, n] : emptied) {
        // A table that could not be created is not emptied: its line above says why.
        std::string cause;
        // A count other than zero here means the table was not recreated, so it is not claimed as
        // emptied.
        if (service::recordsIn(t, cause) != 0) continue;
        if (n > 0)
            std::printf("%-14s vyprázdněna, měla %ld záznamů\n", service::fileNameOf(t), n);
        else
            std::printf("%-14s nečitelná, vytvořena znovu\n", service::fileNameOf(t));
    }
    return failed ? 1 : 0;
}

}  // namespace vrx::dedado
