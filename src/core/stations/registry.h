#pragma once
// The station registry: the shared table LOGIN lists the stations that have an operator logged in,
// one record per station, with the operator's name and the station's computer name.
//
// A station enters itself at login (replacing its old record), removes itself at logout and at its
// orderly end, and checks every minute that its record is still there; an administrator disconnects
// a station by deleting its record (the minute check itself is part of operation).
#include <string>
#include <vector>

#include "db/tables.h"

namespace vrx::stations {

// Characters of a station name that the registry keeps.
constexpr size_t kStationNameChars = 15;

// The station name of a computer in the registry: its host name when that fits in 15 characters;
// a longer host name gets its first 8 characters, a '~' and 6 characters of a hash of the whole
// name, so that two hosts whose names begin alike are two stations (unless their 30-bit hashes
// meet, about one pair in a thousand million). The name is the same at every start, and the '~'
// (which no host name holds) keeps it apart from every host name that fits.
std::string stationName(const std::string& host);

// Removes every record of the station from the open registry; false when one could not be deleted.
bool removeStationRecords(TABLOGIN& registry, const std::string& station);

// Opens the registry (shared, writable, created when missing), replaces this station's record with
// one for the operator, both flags clear, and closes it. False when the registry cannot be opened or
// the record cannot be stored.
bool registerStation(const std::string& operatorName, const std::string& station);

// Opens the registry (shared, writable, created when missing), deletes this station's record if
// there is one and closes it. False only when the registry cannot be opened.
bool unregisterStation(const std::string& station);

// The list of the management dialog: the registry records in table order.
class StationList {
  public:
    // Opens the registry shared and writable (created when missing); false when it cannot be opened.
    bool open();
    bool isOpen() const { return table_.isOpen(); }
    long count();
    // This station's name in the registry and its whole host name, which its line shows.
    void setOwnStation(const std::string& station, const std::string& host);
    // One line per record, "%-20s %s" of the operator name and the station name; this station's
    // line, when its host name is not its station name, with " (host name)" after it. The lines
    // are remembered for `disconnect`.
    std::vector<std::string> lines();
    enum class Disconnect {
        Done,    // the record of the line is deleted
        Gone,    // the registry no longer holds the operator and station of that line
        Failed,  // the record could not be deleted (the cause is shown)
    };
    // Deletes the record of the operator and station shown on the 0-based line of the last
    // `lines()`, wherever it stands now: other stations log in and out while the list is shown.
    Disconnect disconnect(int line);

  private:
    // The first record of the operator and station from the start of the table.
    bool find(const std::string& operatorName, const std::string& station);

    struct Shown {
        std::string operatorName, station;
    };
    TABLOGIN table_;
    std::vector<Shown> shown_;
    std::string ownStation_, ownHost_;
};

}  // namespace vrx::stations
