#pragma once
// The commands that open the filter, search, deletion and presentation settings dialogs. The
// main window runs what follows each of them (reloading the filters, rebuilding the logs).
#include "gui/filters/presentation_dialogs.h"

class QWidget;

namespace vrx {
class QUIETLOG;
}

namespace vrx::gui {

class SoundPlayer;

// 20111: "Filtry"; the changed flags end up in the operation's flags.
void runFilterTableCommand(QWidget* parent, app::StationServices& services, SoundPlayer* sound);
// 20112: "Nastavení úplného provozního deníku".
void runUpdFiltersCommand(QWidget* parent, app::StationServices& services);
// 20113: "Nastavení extraktu provozního deníku"; the EPD log takes the new options.
void runEpdSettingsCommand(QWidget* parent, app::StationServices& services, QUIETLOG* epd);
// 20116: "Hledání" over the open log windows.
void runSearchCommand(QWidget* parent, app::StationServices& services, const SearchTargets& targets);
// 20118: "Smazání úplného provozního deníku".
void runDeleteFullLogCommand(QWidget* parent, app::StationServices& services);
// 20139: "Nastavení zvuků a obrázků".
void runMediaSettingsCommand(QWidget* parent, app::StationServices& services);
// 20140: "Nastavení nástrojů".
void runToolsCommand(QWidget* parent, app::StationServices& services);

}  // namespace vrx::gui
