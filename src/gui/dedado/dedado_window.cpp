/*
 * Builds the service tool's main window: a grey window whose menu comes from the static table
 * below, with each command number used as the action's object name and as its key in the action
 * map. Every action calls command with its number. Command refuses any number the service tool
 * says needs a login until the user is logged in, then opens the matching dialog or action and
 * shows any AppError from it as a message. Every dialog goes through run, which owns and deletes
 * it once the runner or exec returns, so a test runner sees the same dialogs the user does.
 */
#include "gui/dedado/dedado_window.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMenuBar>
#include <QUrl>
#include <memory>

#include "app/strings.h"
#include "backup/backup.h"
#include "gui/backup/backup_dialogs.h"
#include "gui/dedado/dedado_dialogs.h"
#include "gui/help/help.h"
#include "gui/operators/dialog_util.h"
#include "platform/app_error.h"
#include "platform/messages.h"
#include "service/initialization.h"
#include "service/restore.h"
#include "service/service_tool.h"
#include "settings/inisoubor.h"
#include "text/charset.h"
#include "text/cz.h"

namespace vrx::gui {
namespace {

struct MenuItem {
    // An item's number is the command it triggers and the name of its action.
    int number;  // 0: a separator
    const char* text;
};

struct MenuGroup {
    const char* title;
    std::vector<MenuItem> items;
};

const std::vector<MenuGroup>& menuGroups() {
    // Built once on first use and shared by every window; a separator entry has number 0 and no
    // text.
    static const std::vector<MenuGroup> groups = {
        {"&Systém", {{20101, "&Přihlášení ..."}, {20102, "&Konec ..."}}},
        {"&Nastavení",
         {{20103, "Spo&lečné tabulky ..."},
          {20104, "Pri&vátní tabulky ..."},
          {0, nullptr},
          {20106, "Záloha sp&olečných tabulek ..."},
          {20107, "Záloha pr&ivátních tabulek ..."},
          {0, nullptr},
          {20105, "Záloha úplného prov. &den ..."},
          {20108, "Záloha &auditu ..."}}},
        {"S&ervis",
         {{20110, "Záloha &spol. tabulek ..."},
          {20111, "Záloha &priv. tabulek ..."},
          {0, nullptr},
          {20113, "&Obnova společných tabulek ..."},
          {20114, "Obnova p&rivátních tabulek ..."},
          {0, nullptr},
          {20109, "&Záloha úplného prov. den ..."},
          {20112, "Záloha &auditu ..."},
          {0, nullptr},
          {20115, "Inde&xování ..."},
          {20116, "&Inicializace"}}},
        {"&Nápověda", {{20117, "&O programu"}, {20118, "&Příručka"}}},
    };
    return groups;
}

}  // namespace

DedadoWindow::DedadoWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("HLAVNIOKNO"));
    setWindowTitle(fromCp("VORAX - servisní nástroje"_cz));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(128, 128, 128));  // colour value 8421504
    setPalette(p);
    auto* centre = new QWidget(this);
    centre->setAutoFillBackground(true);
    centre->setPalette(p);
    setCentralWidget(centre);
    buildMenu();
    resize(480, 320);
}

void DedadoWindow::buildMenu() {
    for (const MenuGroup& g : menuGroups()) {
        QMenu* menu = menuBar()->addMenu(QString::fromUtf8(g.title));
        for (const MenuItem& item : g.items) {
            if (item.number == 0) {
                menu->addSeparator();
                continue;
            }
            QAction* a = menu->addAction(QString::fromUtf8(item.text));
            a->setObjectName(QString::number(item.number));
            const int number = item.number;
            connect(a, &QAction::triggered, this, [this, number] { command(number); });
            actions_[number] = a;
        }
    }
    // The accelerators: F1 the manual, F2 the login.
    actions_[20118]->setShortcut(QKeySequence(Qt::Key_F1));
    actions_[20101]->setShortcut(QKeySequence(Qt::Key_F2));
}

QAction* DedadoWindow::menuAction(int number) const {
    auto it = actions_.find(number);
    // Null for a number without an action, which includes separators and any number outside the
    // table.
    return it == actions_.end() ? nullptr : it->second;
}

void DedadoWindow::run(QDialog* dialog) {
    // The dialog is deleted when run returns, after a runner or exec is done with it. Signal
    // handlers connected to it, such as the accepted handler in directory, therefore fire while it
    // still exists.
    std::unique_ptr<QDialog> owner(dialog);
    if (runner_)
        runner_(*dialog);
    else
        dialog->exec();
}

void DedadoWindow::help(int context) {
    // The page of the context in the help window, owned by the dialog that asked or by this window.
    QWidget* owner = QApplication::activeModalWidget();
    showHelp(QStringLiteral("Dedado"), context, owner ? owner : this);
}

void DedadoWindow::directory(int number) {
    HelpFn helpFn = [this](int c) { help(c); };
    DirectorySetting s;
    // Maps each menu number to its setting and help context; command only calls this with 20103 to
    // 20108, and any other number opens nothing.
    switch (number) {
        case 20103:
            s = sharedTablesDirectory(6);
            break;
        case 20104:
            s = privateTablesDirectory(2);
            break;
        case 20105:
            s = logArchiveDirectory(10);
            break;
        case 20106:
            s = sharedBackupDirectory(7);
            break;
        case 20107:
            s = privateBackupDirectory(3);
            break;
        case 20108:
            s = auditArchiveDirectory(12);
            break;
        default:
            return;
    }
    auto* d = new DirectoryDialog(std::move(s), helpFn, this);
    // Only accepted, that is stored, paths reach the service tool; "Zpět" leaves the directories
    // it holds unchanged.
    connect(d, &QDialog::accepted, this, [d, number] {
        // The table directories are also held by the program: the restores go there.
        service::ServiceTool& tool = service::serviceTool();
        if (number == 20103) tool.sharedDirectory = toCp(d->path());
        if (number == 20104) tool.privateDirectory = toCp(d->path());
    });
    run(d);
}

void DedadoWindow::command(int number) {
    service::ServiceTool& tool = service::serviceTool();
    // The login check comes before anything else, so a refused command opens no dialog and changes
    // nothing.
    if (service::ServiceTool::needsLogin(number) && !tool.loggedIn) {
        platform::messages().show("Informace", "Nejdříve se musíte přihlásit"_cz, platform::Icon::Information);
        return;
    }
    HelpFn helpFn = [this](int c) { help(c); };
    try {
        switch (number) {
            case 20101:
                run(new ServiceLoginDialog(helpFn, this));
                break;
            case 20102:
                close();
                break;
            case 20103:
            case 20104:
            case 20105:
            case 20106:
            case 20107:
            case 20108:
                directory(number);
                break;
            case 20109:
                run(makeLogBackupDialog(11, helpFn, this));
                break;
            case 20110:
                run(makeTablesBackupDialog(true, 8, helpFn, this));
                break;
            case 20111:
                run(makeTablesBackupDialog(false, 4, helpFn, this));
                break;
            case 20112:
                // The service tool passes no emptied callback, having no audit window to repaint.
                run(makeAuditBackupDialog(13, helpFn, nullptr, this));
                break;
            case 20113:
            case 20114: {
                bool shared = number == 20113;
                // The directory is read from the service tool each time "Spustit" is pressed
                // rather than captured, so a table directory stored through 20103 or 20104 earlier
                // in the session is where the restore goes.
                auto restore = [shared](const backup::ProgressLine& line) {
                    service::ServiceTool& t = service::serviceTool();
                    (void)service::restoreTables(shared ? service::RestoreKind::Shared : service::RestoreKind::Private,
                                                 shared ? t.sharedDirectory : t.privateDirectory, line);
                };
                run(new ProgressDialog(shared ? "Obnova společných tabulek"_cz : "Obnova privátních tabulek"_cz,
                                       shared ? 9 : 5, helpFn, restore, this));
                break;
            }
            case 20115:
                run(new ProgressDialog(
                    "Indexování"_cz, 14, helpFn, [](const backup::ProgressLine& line) { service::indexTables(line); },
                    this));
                break;
            case 20116:
                run(new InitializationDialog(helpFn, this));
                break;
            case 20117:
                run(new ServiceAboutDialog(this));
                break;
            case 20118:
                // Context 0 opens the manual itself; F1 reaches this through its shortcut.
                help(0);
                break;
            default:
                break;
        }
    } catch (const AppError& e) {
        // An AppError from any dialog, restore or indexing ends the command here, and its message
        // number is turned into text through the string table.
        platform::error(app::stringTable(e.message));
    }
}

}  // namespace vrx::gui
