#pragma once
// The main window's attendance commands (menu "Docházka"). The dispatcher has already refused what
// the command table refuses (panel types without attendance, viewing mode, an empty log, a running
// online export); failures that stop a command are raised as AppError with a string-table number.
class QWidget;

namespace vrx::app {
class StationServices;
}

namespace vrx::gui {

// 20106 "Uživatelé karet": "Kódy". AppError{6} when the codes table cannot be opened.
void runCodesCommand(QWidget* parent, app::StationServices& services);
// 20107 "Čtečky". AppError{28} when the readers table cannot be opened.
void runReadersCommand(QWidget* parent, app::StationServices& services);
// 20108 "Přítomnost": "Evidence přítomnosti". AppError{6}.
void runPresenceCommand(QWidget* parent, app::StationServices& services);
// 20109 "Export": the export directory checked (AppError{17} not set, AppError{18} not there),
// then "Provedení exportu". AppError{8} when the full operating log cannot be opened.
void runBatchExportCommand(QWidget* parent, app::StationServices& services);
// 20110 "Nastavení exportu".
void runExportSettingsCommand(QWidget* parent, app::StationServices& services);

}  // namespace vrx::gui
