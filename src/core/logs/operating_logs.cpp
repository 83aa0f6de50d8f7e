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
      epd_(std::make_unique<QUIETLOG>(*filters_, kScopeEpd)) {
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
    return filters_->isOpen() && upd_->tableOpen() && epd_->tableOpen();
}

void OperatingLogSet::reportPassErrors() {
    // A pass that could not read on stops where it is; the next one starts there again. The cause
    // is told once, until the passes read again.
    const std::string& cause = upd_->passError().empty() ? epd_->passError() : upd_->passError();
    if (!cause.empty() && cause != reported_)
        platform::notifyError("Provozní deník nelze dočíst z tabulky HISTOR:\n"_cz + cause);
    reported_ = cause;
}

void OperatingLogSet::rebuildUpd() {
    upd_->Reset();
    upd_->Update(false);
    reportPassErrors();
}

void OperatingLogSet::rebuildEpd() {
    epd_->Reset();
    epd_->Update();
    reportPassErrors();
}

void OperatingLogSet::rebuild() {
    rebuildTogether(*upd_, *epd_);
    reportPassErrors();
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
}

bool OperatingLogSet::update(bool withActions) {
    upd_->Update(withActions);
    const bool completed = epd_->Update();
    reportPassErrors();
    return completed;
}

void OperatingLogSet::clear() {
    upd_->Reset();
    epd_->Reset();
}

}  // namespace vrx
