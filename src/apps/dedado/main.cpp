// Dedado, the service tool. With a command it is a command-line tool that needs no display;
// without one it opens its window.
#include <QApplication>
#include <cstdio>
#include <cstdlib>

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
#include "text/cz.h"

namespace {

bool haveDisplay() {
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* s = std::getenv(v);
        if (s && *s) return true;
    }
    return false;
}

int runWindow(int argc, char** argv) {
    QApplication qapp(argc, argv);
    QApplication::setWindowIcon(vrx::gui::productIcon(vrx::gui::ProductIcon::Dedado));
    if (QString why; !vrx::gui::installCzechTranslations(&why)) std::fprintf(stderr, "Dedado: %s\n", qPrintable(why));
    vrx::gui::installHelpKey();
    // SIGTERM and SIGINT close the window, as the end of the desktop session does; one that comes
    // before the window exists closes it as soon as it is there.
    if (QString why; !vrx::gui::takeEndSignals(&why)) std::fprintf(stderr, "Dedado: %s\n", qPrintable(why));
    vrx::setSettingsFile("DEDADO.INI");
    // A settings file that cannot serve is named and left as it is, as by the command line.
    if (!vrx::gui::settingsServeAtStart()) return 1;
    vrx::gui::QtMessages messages;
    vrx::platform::setMessages(&messages);
    vrx::service::serviceTool().start();
    vrx::writeAuditText("Start programu");  // nobody is logged in yet: no operator
    int rc = 0;
    {
        vrx::gui::DedadoWindow window;
        window.show();
        vrx::gui::EndSignals endSignals([&window](int) { window.close(); });
        rc = qapp.exec();
    }
    vrx::writeAuditText("Konec programu");
    vrx::platform::setMessages(nullptr);
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        if (haveDisplay()) return runWindow(argc, argv);
        std::fprintf(stderr, "Dedado: bez displeje zadejte příkaz (Dedado --help).\n");
        return 2;
    }
    int rc = vrx::dedado::runCommandLine(argc, argv);
    if (rc >= 0) return rc;
    std::fprintf(stderr, "Dedado: neznámý příkaz %s (Dedado --help).\n", argv[1]);
    return 2;
}
