// vorax-soakview: a viewing station without a window, for long runs beside a collector. It reads
// "VORAX.INI" in its working directory (run mode PROHLÍŽEČ), follows the shared full operating log
// as the windowed station does in that mode (the same operation, refresh every 5 s, the filters
// and both logs), and at SIGTERM or SIGINT checks its full log: every record from the first on,
// each once, in the order of the numbers. Prints the figures; exit status 0 when all holds.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/aplikace.h"
#include "app/journal.h"
#include "app/operation.h"
#include "app/scheduler.h"
#include "app/station_logs.h"
#include "app/strings.h"
#include "logs/alarm_actions.h"
#include "platform/app_error.h"
#include "platform/messages.h"
#include "settings/inisoubor.h"
#include "text/strutil.h"

namespace {

// After every refresh the full log must have grown by whole records, in order, without a gap.
class Follower : public vrx::app::OperationObserver {
  public:
    explicit Follower(vrx::app::StationLogs& logs, vrx::app::Journal& journal) : logs_(logs), journal_(journal) {}
    void logsUpdated(bool) override { check(); }
    // Checks the entries not checked yet; false (reported once) at the first one out of order.
    bool check() {
        vrx::OperatingLogSet* set = logs_.logs();
        if (!set) return ok_;
        const vrx::ALARMLOG& upd = set->upd();
        for (; checked_ < upd.Count(); ++checked_) {
            int number = 0, fg = 0, bg = 0;
            if (!upd.Get(checked_, number, fg, bg) || number != checked_ + 1) {
                if (ok_)
                    journal_.line(vrx::text::format("záznam na řádku %d má číslo %d místo %d", checked_ + 1, number,
                                                    checked_ + 1));
                ok_ = false;
                break;
            }
        }
        ++refreshes_;
        return ok_;
    }
    int checked() const { return checked_; }
    long refreshes() const { return refreshes_; }

  private:
    vrx::app::StationLogs& logs_;
    vrx::app::Journal& journal_;
    int checked_ = 0;
    long refreshes_ = 0;
    bool ok_ = true;
};

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--directory") == 0 && i + 1 < argc) {
            if (::chdir(argv[++i]) != 0) {
                std::perror("vorax-soakview: chdir");
                return 2;
            }
        } else {
            std::fprintf(stderr, "Použití: vorax-soakview [--directory DIR]\n");
            return 2;
        }
    }
    std::setvbuf(stderr, nullptr, _IOLBF, 0);
    std::signal(SIGPIPE, SIG_IGN);
    vrx::app::Journal journal(stderr, "vorax-soakview");
    vrx::platform::setMessages(&journal);
    vrx::setSettingsFile("VORAX.INI");

    using namespace vrx::app;
    APLIKACE& app = aplikace();
    app.runMode = APLIKACE::readRunMode();
    if (app.runMode != RunMode::Viewing) {
        journal.line("režim SBĚRAČ v VORAX.INI - prohlížení se nespouští");
        return 2;
    }
    try {
        app.initialize();
    } catch (const vrx::AppError& e) {
        vrx::platform::error(stringTable(e.message));
        return 1;
    }
    vrx::logs::HeadlessAlarmActions actions;
    StationLogs logs(&actions);
    Operation* operation = nullptr;
    Scheduler scheduler([&](int id) {
        if (operation) operation->onTimer(id);
    });
    Operation op(app, scheduler);
    op.setLogs(&logs);
    Follower follower(logs, journal);
    op.setObserver(&follower);
    operation = &op;
    if (!op.startByCommand()) {
        journal.line("prohlížení se nespustilo");
        return 1;
    }
    journal.line(vrx::text::format("prohlížení běží, poslední záznam %ld", op.nextRecordNumber() - 1));
    scheduler.run(true);

    // The last records too, then the whole log once more.
    op.refresh(true);
    const bool inOrder = follower.check();
    vrx::OperatingLogSet* set = logs.logs();
    const long last = logs.lastProcessed();
    const bool complete = set && set->upd().Count() == last;
    journal.line(vrx::text::format("konec: poslední záznam %ld, v deníku %d řádků (%zu B), obnovení %ld, %s", last,
                                   set ? set->upd().Count() : -1, set ? set->upd().memoryBytes() : 0,
                                   follower.refreshes(),
                                   inOrder && complete ? "všechny záznamy jednou a v pořadí" : "CHYBA POŘADÍ"));
    op.stop();
    journal.flush();
    return inOrder && complete ? 0 : 1;
}
