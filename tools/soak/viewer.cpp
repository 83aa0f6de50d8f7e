// vorax-soakview: a viewing station without a window, for long runs beside a collector. It reads
// "VORAX.INI" in its working directory (run mode PROHLÍŽEČ), follows the shared full operating log
// as the windowed station does in that mode (the same operation, refresh every 5 s, the filters
// and both logs), and at SIGTERM or SIGINT checks its full log: every record from the first on,
// each once, in the order of the numbers. Prints the figures; exit status 0 when all holds.
//
// For runs of several stations:
//   --station NAME      the station's computer name (several stations on one machine), entered in
//                       the station registry with an operator logged in, so the station check runs
//   --progress FILE     after every refresh FILE holds the number of records followed in order
//   SIGUSR1             runs the station check now (besides its period)
//   --stations [--disconnect NAME]   prints the station registry, one line per station; with
//                       --disconnect removes that station's record first, as the management dialog
//                       does; ends at once
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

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
#include "stations/registry.h"
#include "text/strutil.h"

namespace {

// After every refresh the full log must have grown by whole records, in order, without a gap.
class Follower : public vrx::app::OperationObserver {
  public:
    Follower(vrx::app::StationLogs& logs, vrx::app::Journal& journal, std::string progressFile)
        : logs_(logs), journal_(journal), progressFile_(std::move(progressFile)) {}
    void logsUpdated(bool) override {
        check();
        writeProgress();
    }
    // The station check found the station disconnected (or the registry unreadable).
    std::function<void()> onEnd;
    void endRequested() override {
        ended_ = true;
        if (onEnd) onEnd();
    }
    bool ended() const { return ended_; }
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
    // Written aside and renamed, so a reader never sees half a number.
    void writeProgress() {
        if (progressFile_.empty()) return;
        const std::string aside = progressFile_ + ".new";
        {
            std::ofstream out(aside, std::ios::trunc);
            out << (ok_ ? checked_ : -1) << "\n";
            if (!out.flush()) {
                journal_.line("zápis " + aside + " selhal");
                return;
            }
        }
        if (std::rename(aside.c_str(), progressFile_.c_str()) != 0)
            journal_.line("přejmenování " + aside + ": " + std::strerror(errno));
    }

    vrx::app::StationLogs& logs_;
    vrx::app::Journal& journal_;
    std::string progressFile_;
    bool ended_ = false;
    int checked_ = 0;
    long refreshes_ = 0;
    bool ok_ = true;
};

std::atomic<bool> g_checkNow{false};
void onCheckSignal(int) {
    g_checkNow = true;
}

// The registry as the management dialog lists it; with `disconnect` that station's line removed
// first. Exit status 0 when the station was there and its record is gone.
int listStations(const std::string& disconnect) {
    vrx::stations::StationList list;
    if (!list.open()) {
        std::fprintf(stderr, "vorax-soakview: registr stanic nelze otevřít\n");
        return 1;
    }
    if (!disconnect.empty()) {
        bool found = false;
        const std::vector<std::string> lines = list.lines();
        for (size_t i = 0; i < lines.size() && !found; ++i) {
            // "%-20s %s": the station name from the 22nd character on.
            if (lines[i].size() > 21 && lines[i].substr(21) == disconnect) {
                found = true;
                if (list.disconnect(static_cast<int>(i)) != vrx::stations::StationList::Disconnect::Done) return 1;
            }
        }
        if (!found) {
            std::fprintf(stderr, "vorax-soakview: stanice %s není v registru\n", disconnect.c_str());
            return 1;
        }
    }
    for (const std::string& line : list.lines()) std::printf("%s\n", line.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string station, progressFile, disconnect;
    bool stations = false;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--directory") == 0 && hasValue) {
            if (::chdir(argv[++i]) != 0) {
                std::perror("vorax-soakview: chdir");
                return 2;
            }
        } else if (std::strcmp(argv[i], "--station") == 0 && hasValue) {
            station = argv[++i];
        } else if (std::strcmp(argv[i], "--progress") == 0 && hasValue) {
            progressFile = argv[++i];
        } else if (std::strcmp(argv[i], "--stations") == 0) {
            stations = true;
        } else if (std::strcmp(argv[i], "--disconnect") == 0 && hasValue) {
            disconnect = argv[++i];
        } else {
            std::fprintf(stderr,
                         "Použití: vorax-soakview [--directory DIR] [--station JMENO] [--progress SOUBOR]\n"
                         "        vorax-soakview [--directory DIR] --stations [--disconnect JMENO]\n");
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
    if (stations) return listStations(disconnect);
    if (!station.empty()) {
        app.computerName = station;
        if (!vrx::stations::registerStation("SOAK", station)) {
            vrx::TABLOGIN probe;  // the cause, as far as a second look still meets it
            journal.line("stanici " + station + " nelze zapsat do registru stanic" +
                         (probe.open(0, 1, 1) ? std::string() : ": " + probe.errorText()));
            return 1;
        }
        app.loggedIn = true;
    }
    vrx::logs::HeadlessAlarmActions actions;
    StationLogs logs(&actions);
    Operation* operation = nullptr;
    // A timer of this program: the station check asked for by SIGUSR1.
    constexpr int kTimerCheckNow = 100;
    Scheduler scheduler([&](int id) {
        if (!operation) return;
        if (id != kTimerCheckNow)
            operation->onTimer(id);
        else if (g_checkNow.exchange(false))
            operation->onTimer(kTimerStationCheck);
    });
    Operation op(app, scheduler);
    op.setLogs(&logs);
    Follower follower(logs, journal, progressFile);
    follower.onEnd = [&] { scheduler.quit(); };
    op.setObserver(&follower);
    operation = &op;
    if (!op.startByCommand()) {
        journal.line("prohlížení se nespustilo");
        return 1;
    }
    journal.line(vrx::text::format("prohlížení běží, poslední záznam %ld", op.nextRecordNumber() - 1));
    follower.logsUpdated(false);  // the progress of the start-up rebuild
    std::signal(SIGUSR1, onCheckSignal);
    scheduler.startTimer(kTimerCheckNow, 200);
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
