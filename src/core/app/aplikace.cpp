/*
 * Holds the process-wide station state and derives the four run conditions: three directory checks
 * and a ready panel decoder. initialize runs the checks once with messages and, in data
 * collection, builds the decoder and opens its port. directoriesChanged repeats the checks quietly
 * and builds the decoder late once the tables appear. setupPanel tears down the previous exporter
 * and decoder before building new ones.
 */
#include "app/aplikace.h"

#include <unistd.h>

#include "app/strings.h"
#include "platform/app_error.h"
#include "db/locations.h"
#include "db/pg_engine.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "serial/open_port.h"
#include "settings/inisoubor.h"
#include "stations/registry.h"
#include "text/charset.h"
#include "text/cz.h"

namespace vrx::app {
// The host name is read twice: once kept whole, once turned into the registry's station name.
APLIKACE::APLIKACE() : computerName(stations::stationName(readHostName())), hostName(readHostName()) {}

APLIKACE& aplikace() {
    // Built on the first call; every later call returns the same object.
    static APLIKACE a;
    return a;
}

RunMode APLIKACE::readRunMode() {
    std::string mode = text::upperCp1250(settings().readString("SYSTEM", "Rezim", "S", 19));
    // The default "S", an empty value, or any first letter other than P means data collection;
    // only a value starting with P after upper-casing means viewing.
    return !mode.empty() && mode[0] == 'P' ? RunMode::Viewing : RunMode::Collection;
}

const char* APLIKACE::runModeName(RunMode m) {
    return m == RunMode::Viewing ? "PROHLÍŽEČ"_cz : "SBĚRAČ"_cz;
}

std::string APLIKACE::readHostName() {
    char host[256] = {};
    // One byte is held back so that the zeroed buffer stays terminated even when the name is
    // truncated; a failing call gives an empty name.
    if (::gethostname(host, sizeof host - 1) != 0) return {};
    return host;
}

std::string APLIKACE::readComputerName() {
    return stations::stationName(readHostName());
}

void APLIKACE::initialize() {
    const INISOUBOR& ini = settings();
    panels.setChosen(ini.readNumber("USTREDNA", "Ustredna", USTRLIST::kDefaultChosen));
    pictureSize = ini.readNumber("SYSTEM", "RozmerBitmap", 0);
    insertNamesFlag = ini.readNumber("SYSTEM", "VkladaniJmen", 0) != 0;
    setInsertNames(insertNamesFlag);
    // Read before the directory check and panel setup; the port is opened below only when one of
    // them is set.
    const bool buffer = ini.readNumber("PORT", "Buffer", 0) != 0;
    const bool online = ini.readNumber("PORT", "Online", 0) != 0;
    startDirectory = currentDirectory();

    checkDirectories(true);

    if (runMode == RunMode::Viewing) {
        // A viewing station collects nothing, so condition 4 holds without a decoder.
        panelReady = true;
        return;
    }
    panelReady = setupPanel();
    // A port that cannot be opened is reported there; operation still starts without intake.
    if (panelReady && (buffer || online)) openPort();
}

void APLIKACE::checkDirectories(bool report) {
    const INISOUBOR& ini = settings();
    auto fail = [report](const char* text) {
        if (report) platform::error(text);
    };
    sharedDirectory = ini.readString("ADRESARE", "SpolTabulky", "", 259);
    if (sharedDirectory.empty()) {
        fail("Chybí adresář společných tabulek."_cz);
        sharedTables = false;
    } else {
        // A server that cannot be reached cannot say whether the table is there: that is for the
        // start of operation to find out, which names the server's cause (and in data collection
        // waits for it).
        db::DbError why;
        // Present when HISTOR is found, or when the lookup failed with an error and the directory
        // names a server; a failed lookup on a local directory counts as missing.
        sharedTables = db::tablePresent(sharedDirectory, "HISTOR", why) ||
                       (why && db::isServerLocation(sharedDirectory));
        if (!sharedTables) fail("Ve společném adresáři chybí tabulka HISTOR."_cz);
    }
    privateDirectory = ini.readString("ADRESARE", "PrivTabulky", "", 259);
    if (privateDirectory.empty()) {
        fail("Chybí adresář soukromých tabulek."_cz);
        privateTables = false;
    } else if (!db::tablePresent(privateDirectory, "FILTRY")) {
        fail("V privátním adresáři chybí tabulka FILTRY."_cz);
        privateTables = false;
    } else {
        privateTables = true;
    }
    soundDirectory_ = ini.readString("ADRESARE", "Multimedia", "", 259);
    // soundDirectory_ holds the path, soundDirectory only whether it is set; the directory itself
    // is not looked at.
    soundDirectory = !soundDirectory_.empty();
    if (!soundDirectory) fail("Chybí adresář zvuků a obrázků."_cz);
}

void APLIKACE::directoriesChanged() {
    checkDirectories(false);
    // Nothing to do in viewing mode, when the panel is already set up, or while any directory
    // condition still fails.
    if (runMode != RunMode::Collection || panelReady || !sharedTables || !privateTables || !soundDirectory) return;
    panelReady = setupPanel();
    // A port that cannot be opened is reported there; operation still starts without intake.
    if (panelReady && portWanted()) openPort();
}

void APLIKACE::releasePanel() {
    exporter.reset();
    device.reset();
}

bool APLIKACE::setupPanel() {
    // Cleared, and the old exporter and decoder released, first, so every failing path below
    // leaves no panel and condition 4 false.
    panelReady = false;
    releasePanel();
    const INISOUBOR& ini = settings();
    const bool buffer = ini.readNumber("PORT", "Buffer", 0) != 0;
    const int type = panels.chosenType();
    const bool atis = ini.readNumber("USTREDNA", "Atis", 0) != 0;
    const long date = ini.readDate("SYSTEM", "Datum", 1);
    try {
        device = createDevice(type, atis, buffer, date, deviceSources);
    } catch (const AppError&) {
        // An AppError from the factory counts as no decoder and is reported by the message below.
        device.reset();
    }
    if (!device) {
        platform::error("Nelze inicializovat ústřednu."_cz);
        return false;
    }
    if (ini.readNumber("EXPORT", "Online", 0) != 0 && exporterFactory) {
        bool failed = false;
        std::string cause;
        exporter = exporterFactory(type, failed, cause);
        // A failed exporter leaves the decoder in place but returns false, so panelReady stays
        // false.
        if (failed) {
            exporter.reset();
            platform::error("Nelze inicializovat export docházkových údajů."_cz + (cause.empty() ? "" : "\n" + cause));
            return false;
        }
    }
    panelReady = true;
    return true;
}

bool APLIKACE::portWanted() {
    const INISOUBOR& ini = settings();
    return ini.readNumber("PORT", "Buffer", 0) != 0 || ini.readNumber("PORT", "Online", 0) != 0;
}

PortOpenResult APLIKACE::openPortQuietly() {
    // Without a decoder or reader, a default PortOpenResult is returned and nothing is opened.
    if (!device || !device->reader()) return {};
    return vrx::openPortQuietly(*device->reader(), [this](const PortSettings& p) {
        return device->openPort(p.name, p.speed, p.dataBits, p.stopBitsCode, p.parityCode, p.receiveQueue,
                                p.transmitQueue, p.flowControl, p.debug);
    });
}

bool APLIKACE::openPort() {
    if (!device || !device->reader()) return false;
    // Through the decoder: some panels want a handshake on the freshly opened port.
    return openPortFromSettings(*device->reader(), [this](const PortSettings& p) {
        return device->openPort(p.name, p.speed, p.dataBits, p.stopBitsCode, p.parityCode, p.receiveQueue,
                                p.transmitQueue, p.flowControl, p.debug);
    });
}

}  // namespace vrx::app
