#include "logs/operating_logs.h"

#include "platform/messages.h"
#include "settings/inisoubor.h"
#include "text/cz.h"

namespace vrx {

void applyEpdSettings(QUIETLOG& epd, const INISOUBOR& ini) {
    epd.SetOptions(ini.readLong("EPD", "PouzeFiltrovane", 1) != 0, ini.readLong("EPD", "PouzitCasoveOkno", 0) != 0,
                   static_cast<int>(ini.readLong("EPD", "OdData", 0)),
                   static_cast<int>(ini.readLong("EPD", "DoData", 0)));
}

OperatingLogSet::OperatingLogSet(logs::AlarmActions* actions)
    : filters_(std::make_unique<FILTERMANAGER>()),
      upd_(std::make_unique<ALARMLOG>(*filters_, kScopeUpd)),
      epd_(std::make_unique<QUIETLOG>(*filters_, kScopeEpd)),
      byNumber_(std::make_unique<TABHISTOR>()),
      byDay_(std::make_unique<TABHISTOR>()),
      place_(std::make_unique<HistorPlace>(*byNumber_, *byDay_)) {
    // Shared and read-only, as the logs' own cursors.
    if (!byNumber_->open(0, 0, 0) || !byDay_->open(0, 0, 0) || !byDay_->selectIndex(1)) {
        byNumber_->close();
        byDay_->close();
    }
    upd_->setActions(actions);
    upd_->SetOptions(false, false, 0, 0);
    applyEpdSettings(*epd_, settings());
}

OperatingLogSet::~OperatingLogSet() {
    // The UPD log first, then the EPD log, then the filter manager.
    upd_.reset();
    epd_.reset();
    filters_.reset();
}

bool OperatingLogSet::valid() const {
    return filters_->isOpen() && upd_->tableOpen() && epd_->tableOpen() && byNumber_->isOpen() && byDay_->isOpen();
}

void OperatingLogSet::reportPassErrors() {
    // A pass that could not read on stops where it is; the next one starts there again. The cause
    // is told once, until the passes read again.
    const std::string& cause = upd_->passError().empty() ? epd_->passError() : upd_->passError();
    if (!cause.empty() && cause != reported_)
        platform::notifyError("Provozní deník nelze dočíst z tabulky HISTOR:\n"_cz + cause);
    reported_ = cause;
}

void OperatingLogSet::placeAtLastProcessed() {
    const long processed = upd_->LastProcessed();
    if (processed < place_->last()) {
        // A pending match given up: its records are read again.
        place_->set(processed);
        return;
    }
    if (processed == place_->last()) return;
    if (place_->last() == 0 || processed - place_->last() > 4096) {
        // A whole log (a rebuild, a long absence): marked from the table at once.
        place_->set(processed);
        return;
    }
    // New records: each noted as it is in the table.
    if (!byNumber_->findEntry(static_cast<int>(place_->last() + 1))) {
        place_->set(processed);
        return;
    }
    while (byNumber_->rec.Cislo <= processed) {
        const int number = byNumber_->rec.Cislo;
        place_->take(number, byNumber_->rec.Datum, byNumber_->rec.Retezec);
        if (number == processed) return;
        // A mark read anew from the table walked the cursor back: on from the record taken.
        if (byNumber_->rec.Cislo != number && !byNumber_->findEntry(number)) break;
        if (!byNumber_->next()) break;
    }
    place_->set(processed);
}

bool OperatingLogSet::followRenumbering(bool& renumbered) {
    renumbered = false;
    bool moved = false;
    if (!place_->follow(moved)) {
        const std::string cause = byNumber_->errorText().empty() ? byDay_->errorText() : byNumber_->errorText();
        if (cause != reported_) platform::notifyError("Provozní deník nelze dočíst z tabulky HISTOR:\n"_cz + cause);
        reported_ = cause;
        return false;
    }
    if (!moved) return true;
    renumbered = true;
    // The records the logs had taken now end at this number: the logs anew up to it, without
    // actions; the records after it are new.
    const int kept = static_cast<int>(place_->last());
    upd_->Reset();
    epd_->Reset();
    if (kept > 0) {
        upd_->StopAfter(kept);
        epd_->StopAfter(kept);
        upd_->Update(false);
        epd_->Update();
        upd_->StopAfter(0);
        epd_->StopAfter(0);
    }
    return true;
}

void OperatingLogSet::rebuildUpd() {
    upd_->Reset();
    upd_->Update(false);
    reportPassErrors();
    placeAtLastProcessed();
}

void OperatingLogSet::rebuildEpd() {
    epd_->Reset();
    epd_->Update();
    reportPassErrors();
}

void OperatingLogSet::rebuild() {
    rebuildTogether(*upd_, *epd_);
    reportPassErrors();
    placeAtLastProcessed();
}

void OperatingLogSet::filtersChanged(bool updChanged, bool epdChanged) {
    filters_->Load();
    // A log that is not rebuilt may be in the middle of a multi-line match of the old filters.
    if (epdChanged)
        rebuildEpd();
    else
        epd_->RestartPending();
    if (updChanged)
        rebuildUpd();
    else
        upd_->RestartPending();
    placeAtLastProcessed();
}

bool OperatingLogSet::update(bool withActions) {
    bool renumbered = false;
    if (!followRenumbering(renumbered)) return false;
    upd_->Update(withActions);
    const bool completed = epd_->Update();
    reportPassErrors();
    placeAtLastProcessed();
    return completed || renumbered;
}

void OperatingLogSet::clear() {
    upd_->Reset();
    epd_->Reset();
    place_->set(0);
}

}  // namespace vrx
