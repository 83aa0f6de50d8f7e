#pragma once
// The application object: run mode, directories, the logged-in operator, this station's name, the
// run conditions, and the panel decoder the station collects with.
#include <memory>
#include <string>

#include "devices/device.h"
#include "devices/factory.h"
#include "devices/ustrlist.h"
#include "serial/open_port.h"

namespace vrx::app {

enum class RunMode { Collection = 0, Viewing = 1 };

// Where the attendance exporter plugs into intake; the station runs without one until online
// export is configured.
class EventExporter {
  public:
    virtual ~EventExporter() = default;
    virtual void event(long day, const std::string& text) = 0;
    virtual bool dataReady() = 0;
    virtual void writeOutput() = 0;
};

// Creates the online exporter for the panel type when "Online" of section "EXPORT" is set; an empty
// result with `failed` set means construction failed, and `cause` says why.
using ExporterFactory = std::unique_ptr<EventExporter> (*)(int panelType, bool& failed, std::string& cause);

class APLIKACE {
  public:
    APLIKACE();

    // "Rezim" of section "SYSTEM": viewing when its first letter, upper-cased, is "P".
    static RunMode readRunMode();
    // "SBĚRAČ" or "PROHLÍŽEČ".
    static const char* runModeName(RunMode m);
    // The machine's host name, whole.
    static std::string readHostName();
    // The station name of this machine in the registry (`stations::stationName` of its host name).
    static std::string readComputerName();

    // Reads the settings, checks the directories (each failure shown), and in data collection sets
    // up the panel and opens the port.
    void initialize();
    // Run conditions 1 to 3: reads "SpolTabulky", "PrivTabulky" and "Multimedia" and checks them,
    // showing each failure when `report` is set. Also after a directory was set in the program, so
    // that "Start" takes it without a restart.
    void checkDirectories(bool report);
    // After a directory was set in the program while operation does not run: conditions 1 to 3
    // anew (without messages; the dialog has warned already) and, in data collection, once they
    // hold, the panel set up again where it could not be without the tables (the card users of
    // the shared tables) and the port opened as at the start.
    void directoriesChanged();
    // Creates the decoder (and the exporter) for the chosen panel; false, with the message shown,
    // when that fails. Condition 4 takes the result.
    bool setupPanel();
    // Opens the decoder's port from the settings ("Buffer" or "Online" set); false when not opened.
    bool openPort();
    // The same without messages, for intake, which reports (and retries) itself.
    PortOpenResult openPortQuietly();
    // "Buffer" or "Online" of section "PORT" is set: the station reads the port.
    static bool portWanted();
    bool runConditionsHold() const { return sharedTables && privateTables && soundDirectory && panelReady; }
    // Destroys exporter and decoder (which closes the port).
    void releasePanel();

    RunMode runMode = RunMode::Viewing;
    std::string startDirectory, sharedDirectory, privateDirectory, soundDirectory_;
    bool loggedIn = false;
    std::string operatorName;
    std::string computerName;  // the station name in the registry
    std::string hostName;      // the whole host name, which the station list shows
    int pictureSize = 0;
    bool loopingSound = false;
    bool insertNamesFlag = false;
    bool sharedTables = false, privateTables = false, soundDirectory = false, panelReady = false;
    bool running = false;

    USTRLIST panels;
    std::unique_ptr<DEVICE> device;
    std::unique_ptr<EventExporter> exporter;
    // How decoders get their reader and card-user table (tests substitute them).
    DeviceSources deviceSources;
    ExporterFactory exporterFactory = nullptr;
};

// The process's application object.
APLIKACE& aplikace();

}  // namespace vrx::app
