// vorax: the station at the operator's workplace. It reads "VORAX.INI" in its working directory
// (or in the directory given with --directory), shows the operating logs, collects the panel's
// events or follows a collecting station, and ends in order on "Konec", on the end of the desktop
// session, and on SIGTERM or SIGINT.
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QSessionManager>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "app/aplikace.h"
#include "attendance/exporter.h"
#include "commands.h"
#include "app/strings.h"
#include "gui/alarms/alarms.h"
#include "gui/frame/czech.h"
#include "gui/frame/end_signals.h"
#include "gui/frame/hlavniokno.h"
#include "gui/frame/icons.h"
#include "gui/help/help.h"
#include "gui/frame/log_windows.h"
#include "gui/frame/qt_messages.h"
#include "gui/frame/qtext.h"
#include "gui/frame/start_settings.h"
#include "gui/frame/startup.h"
#include "gui/frame/station.h"
#include "gui/printing/page_printer.h"
#include "operators/audit.h"
#include "platform/app_error.h"
#include "platform/messages.h"
#include "printing/onlntisk.h"
#include "settings/inisoubor.h"
#include "supervision/supervisor.h"
#include "text/charset.h"
#include "text/cz.h"

namespace {

int usage(FILE* out = stderr) {
    std::fprintf(out,
                 "Použití: vorax [--directory DIR]\n"
                 "Stanice záznamu událostí ústředen podle souboru VORAX.INI v pracovním adresáři (nebo v DIR).\n");
    return out == stderr ? 2 : 0;
}

void say(const std::string& cp1250) {
    std::fprintf(stderr, "vorax: %s\n", vrx::text::cp1250ToUtf8(cp1250).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    // The options first: the help and a wrong use need no display (Qt aborts without one).
    const char* directory = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--directory") == 0 && i + 1 < argc) {
            directory = argv[++i];
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            return usage(stdout);
        } else {
            return usage();
        }
    }
    QApplication qapp(argc, argv);
    QApplication::setWindowIcon(vrx::gui::productIcon(vrx::gui::ProductIcon::Vorax));
    if (QString why; !vrx::gui::installCzechTranslations(&why)) std::fprintf(stderr, "vorax: %s\n", qPrintable(why));
    vrx::gui::installHelpKey();
    // Started from the desktop menu nobody reads standard error: a directory that cannot be used is
    // said in a box as well.
    if (directory && ::chdir(directory) != 0) {
        const std::string why = std::string("adresář ") + directory + " nelze použít: " + std::strerror(errno);
        std::fprintf(stderr, "vorax: %s\n", why.c_str());
        QApplication::beep();
        QMessageBox::warning(nullptr, QStringLiteral("Chyba"), QString::fromStdString(why));
        return 2;
    }
    std::setvbuf(stderr, nullptr, _IOLBF, 0);

    using namespace vrx;
    using namespace vrx::gui;
    vrx::gui::QtMessages messages;
    platform::setMessages(&messages);
    setSettingsFile("VORAX.INI");
    // A settings file that cannot serve is named and left as it is: the station does not run on guesses.
    if (!settingsServeAtStart()) return 3;
    setCurrentOperatorSource([] { return app::aplikace().operatorName; });
    app::APLIKACE& application = app::aplikace();

    // The database engine (SQLite) needs no initialisation. The filter manager and the logs: when
    // their tables cannot be opened yet (directories not set) they are made again at "Start".
    Station station;

    application.runMode = app::APLIKACE::readRunMode();
    QtSoundPlayer sound;
    std::unique_ptr<HLAVNIOKNO> window;
    try {
        window = std::make_unique<HLAVNIOKNO>(application, station, sound);
    } catch (const AppError& e) {
        platform::error(app::stringTable(e.message));
        platform::error("Nelze aktivovat hlavní okno programu."_cz);
        return 1;
    }
    installDialogCommands(*window);

    // "Online" of section "EXPORT" makes the panel setup create the attendance exporter.
    application.exporterFactory = attendance::onlineExporterFactory;
    // Online printing: started whatever the settings say; it prints while they say online.
    QtPagePrinter pagePrinter;
    printing::ONLINETISK onlinePrinter(&pagePrinter);
    // Supervision of the line and of the records: judged while this station collects, shown always.
    supervision::Supervisor supervisor(application.hostName, application.runMode == app::RunMode::Collection);
    supervisor.setJudgingSource([&application] { return application.runMode == app::RunMode::Collection; });
    supervisor.setRegistryName(application.computerName);
    supervisor.setActions(&window->alarms());
    window->operation().setSupervision(&supervisor);
    StartSteps steps;
    // SIGTERM and SIGINT end the program in order, as the desktop session's end does. Set before
    // the start is announced: the announcement means the program is ready for them (a signal
    // before would be lost where it is ignored, as SIGINT is for a background job of a script).
    // What comes before the event loop runs waits in the pipe.
    steps.beforeOperation = [] {
        if (QString why; !gui::takeEndSignals(&why)) platform::error(gui::cp(why));
    };
    steps.afterOperation = [&](bool running) {
        if (running) {
            say(std::string("provoz běží, režim "_cz) + app::APLIKACE::runModeName(application.runMode));
        } else {
            say("provoz neběží (nejsou splněny podmínky pro běh programu)"_cz);
        }
        printing::setOnlineTisk(&onlinePrinter);
        window->operation().setPrinter(&onlinePrinter);
        (void)onlinePrinter.start();
    };
    bool endedAtStart = false;
    steps.endedAtStart = [&](int sig) {
        say(sig == SIGINT ? "SIGINT" : "SIGTERM");
        endedAtStart = true;
    };
    startStation(*window, application, steps);

    gui::EndSignals endSignals([&](int sig) {
        say(sig == SIGINT ? "SIGINT" : "SIGTERM");
        window->endProgram();
    });
    QObject::connect(&qapp, &QGuiApplication::commitDataRequest, [&](QSessionManager&) { window->endProgram(); });
    qapp.setQuitOnLastWindowClosed(false);

    const int code = endedAtStart ? 0 : QApplication::exec();

    // The end, in order: the panel (which closes the port), the log windows, the main window with
    // its workplace, then the logs and the filter manager.
    window->stopOperation();
    window->operation().setSupervision(nullptr);
    window->operation().setPrinter(nullptr);
    printing::setOnlineTisk(nullptr);
    onlinePrinter.stop();
    application.releasePanel();
    window->logWindows().closeAll();
    window.reset();
    station.releaseLogs();
    platform::setMessages(nullptr);
    say("konec");
    return code;
}
