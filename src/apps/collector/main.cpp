// vorax-collector: the station's data collection without a window. It reads "VORAX.INI" in its
// working directory, stores every event of the panel in the shared full operating log, keeps the
// logs and runs the filters' program actions, and ends in order on SIGTERM or SIGINT.
#include <sys/statvfs.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "supervision/supervisor.h"
#include "app/aplikace.h"
#include "app/journal.h"
#include "app/operation.h"
#include "app/scheduler.h"
#include "app/station_logs.h"
#include "app/strings.h"
#include "attendance/exporter.h"
#include "backup/backup.h"
#include "operators/audit.h"
#include "platform/app_error.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/service_manager.h"
#include "printing/onlntisk.h"
#include "serial/open_port.h"
#include "settings/damage.h"
#include "settings/inisoubor.h"
#include "text/charset.h"
#include "text/cz.h"
#include "text/strutil.h"

namespace {

// Section "PORT" as the collector needs it: the key at fault when the settings can never collect,
// empty when they may (a missing or busy device is retried instead).
std::string unusablePortSettings(std::string& why) {
    const vrx::INISOUBOR& ini = vrx::settings();
    const bool buffer = ini.readNumber("PORT", "Buffer", 0) != 0;
    if (!buffer && ini.readNumber("PORT", "Online", 0) == 0) {
        why = "Online=0 a Buffer=0: port se nečte";
        return "Online";
    }
    vrx::PortSettings p;
    std::string key;
    if (!vrx::readPortSettings(p, &key)) {
        why = "chybí nebo má neplatnou hodnotu";
        return key;
    }
    if (buffer && !p.online) {
        why = "Online=0: HW-buffer se čte jen ručně z okna programu";
        return "Online";
    }
    key = vrx::unusablePortKey(p);
    if (!key.empty()) why = "hodnota nemůže otevřít žádný port";
    return key;
}

// A directory of the station on a full disk, for the message of a failed start; empty when none.
std::string fullDirectory(const vrx::app::APLIKACE& app) {
    for (const std::string& d : {app.privateDirectory, app.sharedDirectory, std::string(".")}) {
        struct statvfs st;
        if (!d.empty() && ::statvfs(vrx::platform::fsPath(d).c_str(), &st) == 0 && st.f_bavail == 0) return d;
    }
    return {};
}

// How long the end waits for a reply the buffer unit still owes.
constexpr int kFinishWaitMs = 2000;
// How often the service manager hears the collector's status when no watchdog asks for more.
constexpr int kStatusPeriodMs = 5000;

// Timer 9: the monthly backup of the full operating log. Its failures come through the messages;
// a successful backup is reported here, as the window shows nothing for it.
class CollectorObserver : public vrx::app::OperationObserver {
  public:
    explicit CollectorObserver(vrx::app::Journal& journal) : journal_(journal) {}
    void backupTick() override {
        if (vrx::backup::automaticBackup() == vrx::backup::Outcome::Done)
            journal_.line(vrx::text::cp1250ToUtf8("Automatická záloha historie úspěšně provedena."_cz));
    }

  private:
    vrx::app::Journal& journal_;
};

// What the service manager shows of the running collector ("systemctl status").
std::string collectionStatus(const vrx::app::Operation& op) {
    std::string s = vrx::text::format("sběr běží, další záznam %ld", op.nextRecordNumber());
    if (const size_t waiting = op.waitingEvents(); waiting > 0) s += vrx::text::format(", čeká %zu událostí", waiting);
    return s;
}

// The notifications to the service manager; a failed one is told once in the journal, as one
// failing is likely to fail again at every tick.
class ServiceNotifier {
  public:
    explicit ServiceNotifier(vrx::app::Journal& journal) : journal_(journal) {}
    vrx::platform::ServiceManager& manager() { return manager_; }
    void result(bool ok, const std::string& error) {
        if (ok) {
            failed_ = false;
        } else if (!failed_) {
            failed_ = true;
            journal_.line("správci služeb nelze poslat zprávu: " + error, vrx::app::Journal::Priority::Warning);
        }
    }

  private:
    vrx::platform::ServiceManager manager_;
    vrx::app::Journal& journal_;
    bool failed_ = false;
};

int usage(FILE* out = stderr) {
    std::fprintf(out,
                 "Použití: vorax-collector [--directory DIR] [--port-retry-ms MS]\n"
                 "Sbírá události ústředny podle souboru VORAX.INI v pracovním adresáři (nebo v DIR)\n"
                 "a zapisuje je do úplného provozního deníku. Končí signálem SIGTERM nebo SIGINT.\n"
                 "Chybějící, obsazený nebo ztracený port se znovu otevírá každých MS milisekund\n"
                 "(výchozí 2000).\n");
    return out == stderr ? 2 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    int portRetryMs = vrx::app::Operation::kPortRetryMs;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--directory") == 0 && i + 1 < argc) {
            if (::chdir(argv[++i]) != 0) {
                std::perror("vorax-collector: chdir");
                return 2;
            }
        } else if (std::strcmp(argv[i], "--port-retry-ms") == 0 && i + 1 < argc) {
            char* end = nullptr;
            const long ms = std::strtol(argv[++i], &end, 10);
            if (end == argv[i] || *end != '\0' || ms < 1 || ms > 3600000) return usage();
            portRetryMs = static_cast<int>(ms);
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            return usage(stdout);
        } else {
            return usage();
        }
    }
    std::setvbuf(stderr, nullptr, _IOLBF, 0);
    // A closed standard error (the reader went away) must not end collection.
    std::signal(SIGPIPE, SIG_IGN);
    // Nor a file size limit: the write fails instead, and the events wait as on a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    using vrx::app::Journal;
    Journal journal(stderr, "vorax-collector");
    vrx::platform::setMessages(&journal);
    vrx::setSettingsFile("VORAX.INI");
    // A damaged settings file does not mend itself by waiting: it is named and left as it is.
    if (const std::string damage = vrx::settingsDamage(vrx::settings()); !damage.empty()) {
        vrx::platform::error(damage);
        journal.line("sběr dat se nespouští", Journal::Priority::Error);
        return 3;
    }

    using namespace vrx::app;
    APLIKACE& app = aplikace();
    app.runMode = APLIKACE::readRunMode();
    if (app.runMode != RunMode::Collection) {
        journal.line("režim PROHLÍŽEČ v VORAX.INI - sběr dat se nespouští", Journal::Priority::Error);
        return 2;
    }
    // Settings that can never work end the collector at once; a device that is missing or busy is
    // waited for.
    {
        std::string why;
        const std::string key = unusablePortSettings(why);
        if (!key.empty()) {
            journal.line("chybné nastavení portu v VORAX.INI, sekce PORT, klíč " + key + ": " + why +
                             " - sběr dat se nespouští",
                         Journal::Priority::Error);
            return 3;
        }
    }
    // "Online" of section "EXPORT" makes the panel setup create the attendance exporter.
    app.exporterFactory = vrx::attendance::onlineExporterFactory;
    try {
        app.initialize();
    } catch (const vrx::AppError& e) {
        vrx::platform::error(stringTable(e.message));
        return 1;
    }
    auto failedStart = [&] {
        const std::string full = fullDirectory(app);
        if (!full.empty())
            journal.line("na disku s adresářem " + vrx::text::cp1250ToUtf8(full) + " není volné místo",
                         Journal::Priority::Error);
        journal.line("sběr dat se nespustil", Journal::Priority::Error);
        return 1;
    };
    // The filters and both logs; of the filters' actions only program start has a meaning without
    // a window.
    vrx::logs::HeadlessAlarmActions actions;
    StationLogs logs(&actions);

    // Under a service manager (a unit of Type=notify) the loop that runs the intake also tells it
    // that the collector lives (the watchdog) and how far it is: a loop that hangs stops telling,
    // and the manager restarts the collector.
    ServiceNotifier notifier(journal);
    Operation* operation = nullptr;
    Scheduler scheduler([&](int id) {
        if (id == kTimerServiceManager) {
            std::string error;
            bool ok = notifier.manager().watchdogPeriodMs() <= 0 || notifier.manager().alive(error);
            if (ok && operation) ok = notifier.manager().status(collectionStatus(*operation), error);
            notifier.result(ok, error);
            return;
        }
        if (operation) operation->onTimer(id);
    });
    Operation op(app, scheduler);
    op.setPortRetryMs(portRetryMs);
    op.setLogs(&logs);
    CollectorObserver observer(journal);
    op.setObserver(&observer);
    operation = &op;
    // Supervision of the line and of the records: the collector judges and says what it finds.
    vrx::supervision::Supervisor supervisor(app.hostName, true);
    supervisor.setRegistryName(app.computerName);
    supervisor.setActions(&actions);
    op.setSupervision(&supervisor);
    if (!op.startByCommand()) {
        op.setSupervision(nullptr);
        return failedStart();
    }
    // Online printing to a file or a line printer; page printing needs the windowed program. Started
    // before collection is announced: the announcement means the collector is ready for signals.
    vrx::printing::ONLINETISK onlinePrinter;
    vrx::printing::setOnlineTisk(&onlinePrinter);
    op.setPrinter(&onlinePrinter);
    if (onlinePrinter.start() && onlinePrinter.active()) journal.line("online tisk běží");
    journal.line(vrx::text::format("sběr dat běží (%s), další záznam %ld, čeká %zu událostí",
                                   vrx::text::cp1250ToUtf8(app.panels.chosenName()).c_str(), op.nextRecordNumber(),
                                   op.waitingEvents()));
    // Ready: the tables are open and the port is read (or waited for, as the journal says).
    {
        std::string error;
        notifier.result(notifier.manager().ready(collectionStatus(op), error), error);
    }
    if (notifier.manager().present()) {
        const long period = notifier.manager().watchdogPeriodMs();
        scheduler.startTimer(kTimerServiceManager,
                             period > 0 && period < kStatusPeriodMs ? static_cast<int>(period) : kStatusPeriodMs);
    }
    // Collection steps of other features plug in here (online export, printing, backups).
    scheduler.run(true);
    {
        std::string error;
        notifier.result(notifier.manager().stopping("sběr dat končí", error), error);
    }

    // The orderly end: everything the port still holds is taken in, a reply the buffer unit still
    // owes is waited for, then the tables are closed. Events the table did not take stay in the
    // queue for the next start and make the exit status non-zero.
    int status = 0;
    const size_t left = op.finish(true, kFinishWaitMs);
    if (left > 0) {
        journal.line(vrx::text::format("%zu událostí nebylo možné zapsat do úplného provozního deníku; čekají ve "
                                       "frontě a zapíší se po dalším spuštění",
                                       left),
                     Journal::Priority::Warning);
        status = 1;
    }
    op.stop();
    op.setSupervision(nullptr);
    op.setPrinter(nullptr);
    vrx::printing::setOnlineTisk(nullptr);
    onlinePrinter.stop();
    app.releasePanel();
    journal.line("konec");
    journal.flush();
    return status;
}
