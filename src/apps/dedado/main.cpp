// Dedado, the service tool. With a command it is a command-line tool that needs no display;
// without one it opens its window. "--directory DIR" before the command (or alone) makes DIR the
// working directory, where DEDADO.INI is read, as vorax has it.
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli.h"
#include "gui/dedado/dedado_window.h"
#include "gui/frame/czech.h"
#include "gui/frame/end_signals.h"
#include "gui/frame/icons.h"
#include "gui/help/help.h"
#include "gui/frame/qt_messages.h"
#include "gui/frame/start_settings.h"
#include "operators/audit.h"
#include "platform/messages.h"
#include "service/service_tool.h"
#include "settings/inisoubor.h"
#include "text/charset.h"
#include "text/cz.h"

namespace {

bool haveDisplay() {
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* s = std::getenv(v);
        if (s && *s) return true;
    }
    return false;
}

// The station's directory given with --directory: it becomes the working directory. The cause in
// Czech when it cannot.
std::string enterDirectory(const char* directory) {
    if (::chdir(directory) == 0) return {};
    return std::string("adresář ") + directory + " nelze použít: " + std::strerror(errno);
}

int runWindow(int argc, char** argv, const char* directory) {
    QApplication qapp(argc, argv);
    QApplication::setWindowIcon(vrx::gui::productIcon(vrx::gui::ProductIcon::Dedado));
    if (QString why; !vrx::gui::installCzechTranslations(&why)) std::fprintf(stderr, "Dedado: %s\n", qPrintable(why));
    vrx::gui::installHelpKey();
    // Started from the desktop menu nobody reads standard error: a directory that cannot be used is
    // said in a box.
    if (directory) {
        if (const std::string why = enterDirectory(directory); !why.empty()) {
            std::fprintf(stderr, "Dedado: %s\n", why.c_str());
            QApplication::beep();
            QMessageBox::warning(nullptr, QStringLiteral("Chyba"), QString::fromStdString(why));
            return 2;
        }
    }
    // SIGTERM and SIGINT close the window, as the end of the desktop session does; one that comes
    // before the window exists closes it as soon as it is there.
    if (QString why; !vrx::gui::takeEndSignals(&why)) std::fprintf(stderr, "Dedado: %s\n", qPrintable(why));
    vrx::setSettingsFile("DEDADO.INI");
    // A settings file that cannot serve is named and left as it is, as by the command line.
    if (!vrx::gui::settingsServeAtStart()) return 1;
    vrx::gui::QtMessages messages;
    vrx::platform::setMessages(&messages);
    vrx::service::serviceTool().start();
    // Started where the station's settings are not (the home directory of a desktop menu, a new
    // station): one message that says what is missing and how to go on, instead of the audit's
    // failure in the table layer's words. The audit is written once its directory is there.
    const std::string& working = vrx::service::serviceTool().workingDirectory;
    if (const std::string problem = vrx::service::tablesDirectoryProblem(working); !problem.empty())
        vrx::platform::notifyInformation(problem);  // beside the window, which it leads to
    else
        vrx::writeAuditText("Start programu");  // nobody is logged in yet: no operator
    int rc = 0;
    {
        vrx::gui::DedadoWindow window;
        window.show();
        vrx::gui::EndSignals endSignals([&window](int) { window.close(); });
        rc = qapp.exec();
    }
    if (vrx::service::tablesDirectoryProblem(working).empty()) vrx::writeAuditText("Konec programu");
    vrx::platform::setMessages(nullptr);
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    const char* directory = nullptr;
    if (argc >= 2 && std::strcmp(argv[1], "--directory") == 0) {
        if (argc < 3 || !*argv[2]) {
            std::fprintf(stderr, "Dedado: --directory potřebuje adresář stanice (Dedado --help).\n");
            return 2;
        }
        directory = argv[2];
        // The rest as if started in that directory: the program's name, then the command.
        argv[2] = argv[0];
        argv += 2;
        argc -= 2;
    }
    if (argc < 2) {
        if (haveDisplay()) return runWindow(argc, argv, directory);
        std::fprintf(stderr, "Dedado: bez displeje zadejte příkaz (Dedado --help).\n");
        return 2;
    }
    if (directory) {
        if (const std::string why = enterDirectory(directory); !why.empty()) {
            std::fprintf(stderr, "Dedado: %s\n", why.c_str());
            return 2;
        }
    }
    int rc = vrx::dedado::runCommandLine(argc, argv);
    if (rc >= 0) return rc;
    std::fprintf(stderr, "Dedado: neznámý příkaz %s (Dedado --help).\n", argv[1]);
    return 2;
}
