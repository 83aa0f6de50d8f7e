/*
 * Keeps the LOGIN table's records of logged-in stations, in which P1 holds the operator name and
 * P2 the station name. The free functions each open their own TABLOGIN to replace or remove one
 * station's records, while StationList keeps one open for the management dialog. The dialog calls
 * lines() to fill its list, then disconnect() with a line index; disconnect looks up the pair
 * stored by lines() again, because records move as other stations log in and out.
 */
#include "stations/registry.h"

#include <cstdint>

#include "text/cz.h"
#include "text/strutil.h"

namespace vrx::stations {

std::string stationName(const std::string& host) {
    if (host.size() <= kStationNameChars) return host;
    // FNV-1a over the whole name, 30 of its bits in 6 characters of a 32-letter alphabet.
    std::uint64_t h = 14695981039346656037ull;
    for (char c : host) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    static constexpr char kDigits[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
    // Example: a 20-character host gives 8 characters, a '~' and 6 hash characters, 15 in all,
    // which is the most the registry keeps.
    std::string name = host.substr(0, 8) + "~";
    for (int i = 0; i < 6; ++i) {
        // Each character takes the lowest 5 bits still left, so the 6 characters use the low 30
        // bits of the hash, lowest first.
        name += kDigits[h & 31u];
        h >>= 5;
    }
    return name;
}

bool removeStationRecords(TABLOGIN& registry, const std::string& station) {
    // Stations that ended abnormally or raced at login may have left more than one record.
    bool ok = true;
    int guard = 0;
    // findStation is asked again after each deletion, so the loop ends when no record of the
    // station is left or after 1000 deletions.
    while (registry.findStation(station.c_str()) && guard++ < 1000) {
        if (!registry.deleteCurrent()) {
            ok = false;
            break;
        }
    }
    return ok;
}

bool registerStation(const std::string& operatorName, const std::string& station) {
    TABLOGIN registry;
    if (!registry.open(0, 1, 1)) return false;
    // Old records are deleted before the new one is stored; a failed deletion returns false with
    // nothing stored.
    if (!removeStationRecords(registry, station)) return false;
    registry.clearRecord();
    setText(registry.rec.P1, operatorName);
    setText(registry.rec.P2, station);
    registry.rec.flag1 = false;
    registry.rec.flag2 = false;
    if (!registry.save(1)) return false;
    // The record is committed; folding the log into the file can wait for the next flush.
    if (!registry.flush()) showTableError(registry, "Nelze zapsat tabulku LOGIN"_cz);
    return true;
}

bool unregisterStation(const std::string& station) {
    TABLOGIN registry;
    if (!registry.open(0, 1, 1)) return false;
    if (!removeStationRecords(registry, station)) return false;
    if (!registry.flush()) showTableError(registry, "Nelze zapsat tabulku LOGIN"_cz);
    return true;
}

bool StationList::open() {
    return table_.open(0, 1, 1);
}

long StationList::count() {
    const long n = table_.recordCount();
    if (n >= 0) return n;
    showTableError(table_, "Nelze číst tabulku LOGIN"_cz);
    return 0;
}

void StationList::setOwnStation(const std::string& station, const std::string& host) {
    ownStation_ = station;
    ownHost_ = host;
}

std::vector<std::string> StationList::lines() {
    std::vector<std::string> out;
    // shown_ is rebuilt in step with out, so shown_[i] holds the pair of out[i] for disconnect.
    shown_.clear();
    if (!table_.first()) return out;
    while (!table_.eof()) {
        std::string line = text::format("%-20s %s", table_.rec.P1, table_.rec.P2);
        if (!ownStation_.empty() && ownStation_ == table_.rec.P2 && !ownHost_.empty() && ownHost_ != ownStation_)
            line += " (" + ownHost_ + ")";
        out.push_back(std::move(line));
        shown_.push_back({table_.rec.P1, table_.rec.P2});
        if (!table_.next()) break;
    }
    return out;
}

bool StationList::find(const std::string& operatorName, const std::string& station) {
    // Each search starts at the first record and stops on the match, leaving the table's current
    // record there for deleteCurrent.
    if (!table_.first()) return false;
    while (!table_.eof()) {
        if (operatorName == table_.rec.P1 && station == table_.rec.P2) return true;
        if (!table_.next()) break;
    }
    return false;
}

StationList::Disconnect StationList::disconnect(int line) {
    if (line < 0 || static_cast<size_t>(line) >= shown_.size()) return Disconnect::Gone;
    const Shown s = shown_[static_cast<size_t>(line)];
    if (!find(s.operatorName, s.station)) {
        // find returns false both at the end of the table and on a read error; lastError tells the
        // two apart.
        if (!table_.lastError()) return Disconnect::Gone;
        showTableError(table_, "Nelze číst tabulku LOGIN"_cz);
        return Disconnect::Failed;
    }
    // A station that ended abnormally may have left the same record twice: all of them go.
    int guard = 0;
    // After each deletion the pair is searched again from the start, so every duplicate goes, up
    // to 1000 deletions.
    do {
        if (!table_.deleteCurrent()) {
            showTableError(table_, "Záznam nelze smazat."_cz);
            return Disconnect::Failed;
        }
    } while (++guard < 1000 && find(s.operatorName, s.station));
    shown_.erase(shown_.begin() + line);
    if (!table_.flush()) showTableError(table_, "Nelze zapsat tabulku LOGIN"_cz);
    return Disconnect::Done;
}

}  // namespace vrx::stations
