#include "service/service_tool.h"

#include "operators/audit.h"
#include "operators/login.h"
#include "settings/inisoubor.h"

namespace vrx::service {

void ServiceTool::start() {
    workingDirectory = currentDirectory().substr(0, 199);
    sharedDirectory = settings().readString("ADRESARE", "SpolTabulky", "", 200);
    privateDirectory = settings().readString("ADRESARE", "PrivTabulky", "", 200);
    setCurrentOperatorSource([] { return serviceTool().loginName; });
}

bool ServiceTool::login(const std::string& name, const std::string& password) {
    if (name != operators::kStartupLogin || password != operators::kStartupPassword) return false;
    loggedIn = true;
    loginName = operators::kStartupLogin;
    return true;
}

ServiceTool& serviceTool() {
    static ServiceTool tool;
    return tool;
}

}  // namespace vrx::service
