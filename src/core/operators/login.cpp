/*
 * Decides login, logout, exit, password change and minimize requests against the operator table
 * and two built-in logins, and applies the outcome to a LoginStation. OperatorCheck opens the
 * table and caches whether it is readable, empty or unreadable. Login, logout and minimize rely on
 * that cached state, while exitAllowed opens a table of its own. Logins pass through
 * registerLogin, which enters the station in the registry before the rights and login state
 * change.
 */
#include "operators/login.h"

#include "operators/audit.h"
#include "platform/messages.h"
#include "settings/inisoubor.h"
#include "stations/registry.h"
#include "text/cz.h"

namespace vrx::operators {
namespace {

void refuse(const char* text) {
    platform::messages().beep();
    platform::messages().show("Informace", text, platform::Icon::Error);
}

void registryError() {
    platform::messages().beep();
    platform::messages().show("Chyba", "Nelze otevřít tabulku LOGIN"_cz, platform::Icon::Error);
}

}  // namespace

bool serviceLoginAllowed() {
    // Falls back to 1, so the service login stays allowed when the setting is absent, and any
    // nonzero value allows it.
    return settings().readNumber("SYSTEM", "ServisniPrihlaseni", 1) != 0;
}

bool isServiceLogin(const std::string& name, const std::string& password) {
    // The setting is read last, only once the name and password match.
    return name == kServiceLogin && password == kServicePassword && serviceLoginAllowed();
}

bool isStartupLogin(const std::string& name, const std::string& password) {
    return name == kStartupLogin && password == kStartupPassword;
}

bool isBuiltInName(const std::string& name) {
    return name == kServiceLogin || name == kStartupLogin;
}

TableState OperatorCheck::open() {
    // Closes first so that each call re-reads the table. The cached state is Unreadable when
    // opening fails and Empty at zero records.
    table_.close();
    if (!table_.open(0, 0, 0))
        state_ = TableState::Unreadable;
    else
        state_ = table_.recordCount() > 0 ? TableState::Readable : TableState::Empty;
    return state_;
}

bool OperatorCheck::find(const std::string& name, TABHESLA::Record& out) {
    // No lookup is made without a readable table, so find and matches are false for an empty or
    // unreadable table.
    if (state_ != TableState::Readable || !table_.findOperator(name.c_str())) return false;
    out = table_.rec;
    return true;
}

bool OperatorCheck::matches(const std::string& name, const std::string& password) {
    TABHESLA::Record r;
    return find(name, r) && password == r.Heslo;
}

void showTableState(TableState state) {
    const char* text = nullptr;
    if (state == TableState::Unreadable)
        text = "Tabulka hesel je poškozená."_cz;
    else if (state == TableState::Empty)
        text = "Tabulka hesel je prázdná."_cz;
    if (!text) return;
    platform::messages().beep();
    platform::messages().show("Informace", text, platform::Icon::Warning);
}

bool registerLogin(LoginStation& station, const std::string& name, const Rights& rights) {
    // Registration comes first. When it fails, the rights and login state stay as they were,
    // except in the built-in case below.
    if (!stations::registerStation(name, station.stationName())) {
        if (isBuiltInName(name) && station.tableDirectoriesMissing()) {
            // No tables to register in or to audit to: a built-in login only sets the directories.
            // (The start-up login comes here only while the operator table cannot be read.)
            station.applyRights(rights);
            station.setLoginState(true, name);
            station.rightsAppliedAtLogin();
            return true;
        }
        registryError();
        return false;
    }
    station.applyRights(rights);
    station.setLoginState(true, name);
    station.rightsAppliedAtLogin();
    // The audit entry follows setLoginState, so it carries the operator who has just logged in.
    writeAudit("%s", "Přihlášení"_cz);
    return true;
}

bool login(LoginStation& station, OperatorCheck& table, const std::string& name, const std::string& password) {
    // The service login is checked before the table state, so it works whatever the table holds.
    if (isServiceLogin(name, password)) return registerLogin(station, kServiceLogin, fullRights());
    if (table.state() != TableState::Readable) {
        if (isStartupLogin(name, password)) return registerLogin(station, kStartupLogin, fullRights());
        refuse("Nejste oprávněn vstoupit do programu."_cz);
        return false;
    }
    TABHESLA::Record r;
    // An unknown name and a wrong password get the same refusal.
    if (!table.find(name, r) || password != r.Heslo) {
        refuse("Nejste oprávněn vstoupit do programu."_cz);
        return false;
    }
    // The stored name is registered, not the typed one.
    return registerLogin(station, r.Jmeno, rightsFromBytes(r.Opravneni));
}

void emergencyLogout(LoginStation& station) {
    registryError();
    station.applyRights(loggedOutRights());
    // The audit entry is written before the login state is cleared, so it still names the
    // operator.
    writeAudit("%s", "Nouzové odhlášení"_cz);
    station.setLoginState(false, "");
}

LogoutResult logout(LoginStation& station, OperatorCheck& table, const std::string& name, const std::string& password) {
    TABLOGIN registry;
    if (!registry.open(0, 1, 1)) {
        // The registry failure is handled before any credentials are checked, so any entry, even a
        // wrong one, logs out here.
        emergencyLogout(station);
        return LogoutResult::Emergency;
    }
    if (isServiceLogin(name, password)) {
        // A failed removal or flush is reported, but it does not stop the logout.
        if (!stations::removeStationRecords(registry, station.stationName()) || !registry.flush())
            showTableError(registry, "Nelze zapsat tabulku LOGIN"_cz);
        registry.close();
        station.applyRights(loggedOutRights());
        writeAudit("%s", "Odhlášení"_cz);
        station.setLoginState(false, "");
        return LogoutResult::LoggedOut;
    }
    // matches is false unless the table was Readable when it was opened, so an empty or unreadable
    // table refuses every logout except the service one.
    if (!table.matches(name, password)) {
        registry.close();
        refuse("Nejste oprávněn provést odhlášení."_cz);
        return LogoutResult::Refused;
    }
    if (!stations::removeStationRecords(registry, station.stationName()) || !registry.flush())
        showTableError(registry, "Nelze zapsat tabulku LOGIN"_cz);
    registry.close();
    station.applyRights(loggedOutRights());
    station.setLoginState(false, "");
    writeAudit("%s", "Odhlášení"_cz);
    return LogoutResult::LoggedOut;
}

bool exitAllowed(const std::string& name, const std::string& password, std::string& message) {
    message.clear();
    OperatorCheck table;
    // An empty or unreadable table lets anyone end the program, and the state's text is returned
    // for exitProgram to show.
    switch (table.open()) {
        case TableState::Unreadable:
            message = "Tabulka hesel je poškozená."_cz;
            return true;
        case TableState::Empty:
            message = "Tabulka hesel je prázdná."_cz;
            return true;
        case TableState::Readable:
            break;
    }
    if (isServiceLogin(name, password) || table.matches(name, password)) return true;
    refuse("Nejste oprávněn ukončit program."_cz);
    return false;
}

void exitProgram(LoginStation& station, const std::string& message) {
    writeAudit("%s", "Ukončení programu"_cz);
    if (!stations::unregisterStation(station.stationName())) registryError();
    if (!message.empty()) {
        platform::messages().beep();
        platform::messages().show("Chyba", message, platform::Icon::Warning);
    }
}

PasswordChange changePassword(LoginStation& station, TABHESLA& table, const std::string& current,
                              const std::string& newPassword, const std::string& verification) {
    const std::string name = station.currentOperator();
    // A built-in name with its fixed password is refused before any table lookup. A built-in name
    // with any other password goes on to the table.
    if ((name == kServiceLogin && current == kServicePassword) ||
        (name == kStartupLogin && current == kStartupPassword)) {
        refuse("Toto heslo nelze změnit."_cz);
        return PasswordChange::Fixed;
    }
    // findOperator makes the operator's record current in table.rec, and the save below writes
    // that record back.
    if (!table.findOperator(name.c_str()) || current != table.rec.Heslo) {
        refuse("Nejste oprávněn změnit heslo."_cz);
        return PasswordChange::NotAuthorized;
    }
    if (newPassword != verification) {
        platform::messages().beep();
        platform::messages().show("Informace", "Zadané heslo není shodné s ověřením hesla."_cz,
                                  platform::Icon::Warning);
        return PasswordChange::Mismatch;
    }
    setText(table.rec.Heslo, newPassword);
    // The entry is written only for a password that was really stored.
    if (!table.save(0)) {
        platform::messages().beep();
        platform::messages().show("Chyba", "Heslo nelze zapsat."_cz, platform::Icon::Warning);
        return PasswordChange::WriteFailed;
    }
    // Once the record is saved, a failed flush is only reported: the change still counts and is
    // audited.
    if (!table.flush()) showTableError(table, "Nelze zapsat tabulku HESLA"_cz);
    writeAudit("%s", "Změna hesla přihlášeného uživatele."_cz);
    return PasswordChange::Changed;
}

bool minimizeAllowed(LoginStation& station, OperatorCheck& table, const std::string& password) {
    if (password == kServicePassword && serviceLoginAllowed()) return true;
    TABHESLA::Record r;
    // The operator is looked up under the station's current name. With an empty or unreadable
    // table, only the service password above passes.
    if (table.find(station.currentOperator(), r) && password == r.Heslo) return true;
    refuse("Minimalizovat program může pouze aktuálně přihlášený uživatel."_cz);
    return false;
}

}  // namespace vrx::operators
