#pragma once
// The state of the service tool for the program's life and its rules: the login, which commands
// need it, and the directories held since the start.
#include <string>

namespace vrx::service {

struct ServiceTool {
    std::string workingDirectory;  // at start
    std::string sharedDirectory;   // "SpolTabulky" at start; where the shared tables are restored
    std::string privateDirectory;  // "PrivTabulky" at start; where the private tables are restored
    bool loggedIn = false;
    std::string loginName;  // "system" after the login; the operator of the audit entries

    // Reads the working directory and the table directories from the program's settings file.
    void start();
    // The login: only "system" with its password is accepted; true when it was.
    bool login(const std::string& name, const std::string& password);
    // The commands that need the login (20103 to 20116).
    static bool needsLogin(int command) { return command >= 20103 && command <= 20116; }
};

// The process's service tool; its login name is the audit's operator.
ServiceTool& serviceTool();

// What keeps the service tool from its tables, read from the settings file now: the file is not in
// `workingDirectory`, it names no directory of the shared tables, or that directory is not there.
// One Windows-1250 message in the administrator's words that says how to go on; empty when the
// tables' directory is there (a table server is the engine's to judge).
std::string tablesDirectoryProblem(const std::string& workingDirectory);

}  // namespace vrx::service
