#pragma once
// The station's backup commands: the backups of the full operating log (20117), the shared tables
// (20119), the private tables (20120) and the audit (20121), and the directory dialogs 20133 to
// 20138. The refusals in viewing mode come from the command table before these run.
#include <functional>

class QWidget;

namespace vrx::app {
class StationServices;
}

namespace vrx::gui {

void runLogBackupCommand(QWidget* parent, app::StationServices& services);
void runSharedBackupCommand(QWidget* parent, app::StationServices& services);
void runPrivateBackupCommand(QWidget* parent, app::StationServices& services);
// `emptied` runs after the audit was backed up and emptied (the audit window is repainted).
void runAuditBackupCommand(QWidget* parent, app::StationServices& services, const std::function<void()>& emptied);
// Commands 20133 to 20138.
void runDirectoryCommand(int number, QWidget* parent, app::StationServices& services);

}  // namespace vrx::gui
