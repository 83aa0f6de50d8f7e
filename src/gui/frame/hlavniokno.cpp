/*
 * The main window builds its menu, toolbar, status line and alarm handling, and owns the timers
 * and the app::Operation that drives the station. Commands from menu actions, keys, the toolbar
 * and the close box all go through command(). Operator rights arrive as per-command flags, and
 * updateEnabled combines them with whether the command can run at all. The window acts as the
 * operation's observer, forwarding clock ticks, log updates and end requests to the status bar,
 * alarms and log windows. While resizing is locked, changeEvent undoes minimize and restore, and
 * the caption is kept against the captions of maximized log windows.
 */
#include "gui/frame/hlavniokno.h"

#include <cstdio>

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>

#include "app/strings.h"
#include "platform/app_error.h"
#include "platform/messages.h"
#include "gui/alarms/alarms.h"
#include "gui/frame/icons.h"
#include "gui/frame/log_windows.h"
#include "gui/frame/qt_timers.h"
#include "gui/frame/qtext.h"
#include "gui/frame/statbar.h"
#include "gui/frame/station.h"
#include "gui/frame/toolbar.h"
#include "text/charset.h"
#include "gui/frame/workplace.h"
#include "gui/help/help.h"
#include "text/cz.h"
#include "text/strutil.h"

namespace vrx::gui {

HLAVNIOKNO::HLAVNIOKNO(app::APLIKACE& app, Station& station, SoundPlayer& sound, QWidget* parent)
    : QMainWindow(parent), app_(app), station_(station) {
    setObjectName(QStringLiteral("HLAVNIOKNO"));
    setWindowIcon(productIcon(ProductIcon::Vorax));
    // The timers exist before operation_ does, so the callback checks it before passing the id on.
    timers_ = std::make_unique<QtTimers>([this](int id) {
        if (operation_) operation_->onTimer(id);
    });
    // The operation takes the timers by reference, so timers_ must be created first and outlive
    // it.
    operation_ = std::make_unique<app::Operation>(app_, *timers_);
    operation_->setLogs(&station_);
    operation_->setObserver(this);

    rebuildCaption();
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(128, 128, 128));
    setPalette(pal);
    if (const QScreen* s = QGuiApplication::primaryScreen()) setGeometry(s->availableGeometry());

    statbar_ = new STATBAR(this);
    setStatusBar(statbar_);
    setReceiveActivity(statbar_);
    // Toolbar buttons go through command(), so they get the same availability and refusal checks
    // as the menu.
    toolbar_ = new TOOLBAR([this](int number) { command(number); }, this);
    addToolBar(Qt::TopToolBarArea, toolbar_);
    buildMenu();

    alarms_ = std::make_unique<ALARMS>(
        app_, sound,
        [this] {
            if (isMinimized()) showNormal();
            raise();
            activateWindow();
        },
        [this](bool on) { enableAlarmButton(on); });
    alarms_->setFailureReport([this](const std::string& text) { reportFailure(text); });
    station_.setActions(alarms_.get());

    app::menu().setTarget(this);
    // The alarm button starts disabled; it is enabled only through the alarms' own callback.
    app::menu().applyDefaults();
    enableAlarmButton(false);
    // A clock timer every 1000 ms, handled by the operation through onTimer.
    timers_->startTimer(app::kTimerClock, 1000);
}

HLAVNIOKNO::~HLAVNIOKNO() {
    // The operation is stopped first so that no timer or log update reaches parts already torn
    // down below.
    if (operation_) operation_->stop();
    if (logWindows_) logWindows_->closeAll();
    // The station and the global menu drop their pointers before the alarms and the window go
    // away; the menu target is cleared only if it still points here.
    station_.setActions(nullptr);
    if (app::menu().target() == this) app::menu().setTarget(nullptr);
    if (receiveActivity() == statbar_) setReceiveActivity(nullptr);
    // The alarms are destroyed explicitly here, after the station no longer refers to them.
    alarms_.reset();
}

void HLAVNIOKNO::createWorkplace() {
    workplace_ = new WORKPLACEOKNO(this);
    workplace_->setHint([this] { return qs(workplaceHint()); });
    setCentralWidget(workplace_);
    // The log windows live in the workplace, so this must run before any command that opens or
    // closes a log window.
    logWindows_ = std::make_unique<LogWindows>(*workplace_);
    alarms_->setWorkplace(workplace_);
}

void HLAVNIOKNO::createProgramButtons() {
    programButtons_ = new TOOLBAROKNO(toolbar_);
    programButtons_->setFailureReport([this](const std::string& text) { reportFailure(text); });
    toolbar_->addSeparator();
    toolbar_->addWidget(programButtons_);
    // Applied again once the program buttons exist.
    app::menu().reapply();
}

void HLAVNIOKNO::reportFailure(const std::string& text) {
    // On the status line for the operator, and on standard error for the journal.
    if (statbar_) statbar_->setHint(text);
    // Text is kept in CP1250 and converted to UTF-8 for standard error.
    std::fprintf(stderr, "vorax: %s\n", text::cp1250ToUtf8(text).c_str());
}

void HLAVNIOKNO::setProgramButtonCaption(int button, const std::string& caption) {
    if (programButtons_) programButtons_->setCaption(button, caption);
}

void HLAVNIOKNO::buildMenu() {
    for (const app::MenuInfo& m : app::menus()) {
        QMenu* menu = menuBar()->addMenu(qs(m.title));
        menus_[m.group] = menu;
        connect(menu, &QMenu::hovered, this, [this](QAction* a) {
            const int number = a->data().toInt();
            // The hint is cleared for separators, submenus and actions with no command number in
            // their data.
            statbar_->setHint(number && !a->isSeparator() && !a->menu() ? app::commandHint(number) : std::string());
        });
        connect(menu, &QMenu::aboutToHide, this, [this] { statbar_->setHint(std::string()); });
        for (int number : app::menuItems(m.group)) {
            // A zero in a group's item list stands for a separator.
            if (number == 0) {
                menu->addSeparator();
                continue;
            }
            const app::CommandInfo* c = app::commandInfo(number);
            QAction* a = menu->addAction(qs(app::menuLabel(*c)));
            a->setObjectName(QString::number(number));
            a->setData(number);
            if (c->key) {
                // Keys are numbered from 1: key 1 gives F1, key 4 gives F4.
                a->setShortcut(QKeySequence(Qt::Key_F1 + (c->key - 1)));
                // The keys work wherever the focus is: in the workplace, a log or a picture window.
                a->setShortcutContext(Qt::ApplicationShortcut);
            }
            connect(a, &QAction::triggered, this, [this, number] { command(number); });
            actions_[number] = a;
            // Every action is also added to the window itself.
            addAction(a);
        }
    }
}

QAction* HLAVNIOKNO::addMenuItem(app::MenuGroup group, const std::string& text, const QString& objectName,
                                 std::function<void()> run) {
    auto it = menus_.find(group);
    // Returns null when buildMenu made no menu for the group.
    if (it == menus_.end()) return nullptr;
    QAction* a = it->second->addAction(qs(text));
    a->setObjectName(objectName);
    // Errors from the added item are shown the same way command() shows them.
    connect(a, &QAction::triggered, this, [run = std::move(run)] {
        try {
            run();
        } catch (const AppError& e) {
            platform::error(app::stringTable(e.message));
        }
    });
    return a;
}

QAction* HLAVNIOKNO::menuAction(int number) const {
    auto it = actions_.find(number);
    return it != actions_.end() ? it->second : nullptr;
}

// ---- rights ----

void HLAVNIOKNO::updateEnabled(int number) {
    const bool can = available(number);
    // A command whose menu right was never set counts as not allowed.
    if (QAction* a = menuAction(number)) a->setEnabled(can && rightsMenu_[number]);
    // The alarm button follows the pictures as well; the rights only switch it with the menu.
    if (toolbar_ && toolbar_->hasButton(number) && rightsToolbar_.count(number)) {
        toolbar_->enableButton(number, can && rightsToolbar_[number]);
    }
}

void HLAVNIOKNO::enableMenuItem(int number, bool on) {
    rightsMenu_[number] = on;
    updateEnabled(number);
}

void HLAVNIOKNO::enableToolbarButton(int number, bool on) {
    rightsToolbar_[number] = on;
    updateEnabled(number);
}

void HLAVNIOKNO::enableProgramButton(int button, bool on) {
    if (!programButtons_) return;
    if (QPushButton* b = programButtons_->button(button)) b->setEnabled(on);
}

void HLAVNIOKNO::enableAlarmButton(bool on) {
    if (toolbar_) toolbar_->enableButton(20141, on);
}

void HLAVNIOKNO::allowResize(bool allowed, bool forceMaximized) {
    // The lock follows forceMaximized alone, not `allowed`.
    resizeLocked_ = forceMaximized;
    const Qt::WindowFlags wanted = allowed
                                       ? windowFlags() | Qt::WindowMinMaxButtonsHint
                                       : (windowFlags() & ~Qt::WindowMinMaxButtonsHint) | Qt::CustomizeWindowHint |
                                             Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    // Changing the flags hides a visible window, so it is shown again; unchanged flags are not
    // set, which avoids that hide and show.
    if (wanted != windowFlags()) {
        const bool shown = isVisible();
        setWindowFlags(wanted);
        if (shown) show();
    }
    if (forceMaximized) showMaximized();
}

void HLAVNIOKNO::keepOnTop(bool onTop) {
    // Already in the wanted state: nothing is changed, so the window is not hidden and shown
    // again.
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop) return;
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (shown) show();
    // An open help window follows, so that it is neither covered nor left above other programs.
    for (HelpWindow* help : findChildren<HelpWindow*>(QString(), Qt::FindDirectChildrenOnly))
        keepHelpOnTop(*help, onTop);
}

void HLAVNIOKNO::changeEvent(QEvent* e) {
    QMainWindow::changeEvent(e);
    // A maximized log window would add its own caption to the main window's: the caption stays.
    if (e->type() == QEvent::WindowTitleChange && !caption_.isEmpty() && windowTitle() != caption_) {
        setWindowTitle(caption_);
    }
    // While resizing is not allowed, minimize and restore requests are undone; a minimize stands
    // when the logged-in operator's password is given in the prompt.
    // Minimizing keeps the maximized flag in the window state, so a minimized window counts as not
    // maximized here.
    if (e->type() == QEvent::WindowStateChange && resizeLocked_ && (isMinimized() || !isMaximized()) && isVisible() &&
        !stateCheckQueued_) {
        // One check for a burst of state changes (the platform may report one change twice):
        // otherwise a minimize the operator has just allowed would ask for the password again.
        stateCheckQueued_ = true;
        QTimer::singleShot(0, this, [this] {
            stateCheckQueued_ = false;
            // The lock may have been lifted before this queued check runs.
            if (!resizeLocked_) return;
            // A minimize stands only when the prompt exists and returns true; otherwise the window
            // is maximized again.
            if (isMinimized() && minimizePrompt_ && minimizePrompt_()) return;
            showMaximized();
        });
    }
}

void HLAVNIOKNO::applyRights(const operators::Rights& rights) {
    // The workplace is repainted because its hint depends on the application's state.
    app::menu().applyAll(rights.data());
    if (workplace_) workplace_->viewport()->update();
}

std::string HLAVNIOKNO::workplaceHint() const {
    // The cases are checked in order: missing directories or tables, then no operator logged in,
    // then the normal hint.
    if (!app_.sharedTables || !app_.privateTables || !app_.soundDirectory) {
        return std::string(
                   "Chybí adresáře tabulek nebo tabulky v nich. V souboru VORAX.INI v části [ADRESARE] "
                   "nastavte klíče SpolTabulky (společné tabulky, HISTOR.DB), PrivTabulky (privátní "
                   "tabulky, FILTRY.DB) a Multimedia (zvuky a obrázky); tabulky založí příkaz „Dedado "
                   "init“. Adresáře může nastavit i přihlášení system (heslo kolvina)"_cz) +
               (operators::serviceLoginAllowed() ? " nebo servisní přihlášení"_cz : "") +
               ": klávesa F2, pak menu Nastavení; provoz pak spustí Systém – Start."_cz;
    }
    if (!app_.loggedIn) {
        return "Přihlaste se klávesou F2 (menu Systém – Přihlášení). Po přihlášení se otevře úplný "
               "provozní deník; nápovědu otevře klávesa F1."_cz;
    }
    return "Úplný provozní deník otevřete v menu Deníky, extrakt klávesou F4, audit klávesou F5."_cz;
}

void HLAVNIOKNO::rightsAppliedAtLogin() {
    // With no alarm pictures the alarm button stays disabled, whatever the rights set.
    if (alarms_->pictures().count() == 0) enableAlarmButton(false);
}

app::Timers& HLAVNIOKNO::timers() {
    return *timers_;
}

unsigned char HLAVNIOKNO::rightValue(int index) {
    // `index` counts from app::kFirstCommand; the menu's value is narrowed to unsigned char.
    return static_cast<unsigned char>(app::menu().value(app::kFirstCommand + index));
}

void HLAVNIOKNO::rebuildCaption() {
    // The caption is kept in caption_ so that changeEvent can restore it.
    caption_ = qs(text::format("Terminál pro: %s   Režim: %s   "_cz, app_.panels.chosenName(),
                               app::APLIKACE::runModeName(app_.runMode)));
    setWindowTitle(caption_);
}

void HLAVNIOKNO::placeAlarmPictures() {
    alarms_->pictures().layout();
}

void HLAVNIOKNO::openFullLogWindow() {
    // Does nothing without log windows or when the full log is already open; station_.logs() may
    // also be null.
    if (!logWindows_ || logWindows_->fullLog()) return;
    if (OperatingLogSet* logs = station_.logs()) logWindows_->openFullLog(logs->upd());
}

void HLAVNIOKNO::closeFullLogWindow() {
    if (logWindows_) logWindows_->close(logWindows_->fullLog());
}

// Closes every log window except the full log.
void HLAVNIOKNO::closeSecondaryLogWindows() {
    if (!logWindows_) return;
    logWindows_->close(logWindows_->extract());
    logWindows_->close(logWindows_->audit());
    logWindows_->close(logWindows_->fullLogArchive());
    logWindows_->close(logWindows_->auditArchive());
}

void HLAVNIOKNO::setPause(bool on) {
    // Toggles only on a real change, so a request for the current state does nothing.
    if (paused() != on) setPaused(on);
}

// ---- operation ----

bool HLAVNIOKNO::startOperation() {
    return operation_->startByCommand();
}

void HLAVNIOKNO::stopOperation() {
    operation_->stop();
}

void HLAVNIOKNO::endProgramWith(int exitCode) {
    // The flag makes repeated calls do nothing and lets closeEvent accept the close.
    if (ending_) return;
    ending_ = true;
    stopOperation();
    alarms_->stopSounds();
    QCoreApplication::exit(exitCode);
}

bool HLAVNIOKNO::paused() const {
    return operation_->paused();
}

void HLAVNIOKNO::setPaused(bool on) {
    operation_->setPaused(on);
    // The operation and the log windows are kept in step.
    if (logWindows_) logWindows_->setPaused(on);
}

void HLAVNIOKNO::clockTick() {
    statbar_->updateClock();
    // Each tick updates the status-bar clock and advances the alarms' escalation.
    alarms_->escalationTick();
}

void HLAVNIOKNO::logsUpdated(bool extractTookNew) {
    if (logWindows_) logWindows_->logsUpdated(extractTookNew);
}

void HLAVNIOKNO::endRequested() {
    endProgram();
}

void HLAVNIOKNO::backupTick() {
    // Does nothing until a backup check has been set.
    if (backupCheck_) backupCheck_();
}

void HLAVNIOKNO::showSplash() {
    // The same window as toggleAbout, opened with false instead of true.
    if (workplace_) splash_ = openAbout(*workplace_, false);
}

void HLAVNIOKNO::removeSplash() {
    // Deletes the splash only if it still exists.
    if (splash_) delete splash_.data();
}

void HLAVNIOKNO::closeEvent(QCloseEvent* e) {
    if (ending_) {
        e->accept();
        return;
    }
    // The close box is the command "Konec".
    e->ignore();
    // Queued, so the close event is finished before the command runs its checks and maybe its exit
    // dialog.
    QTimer::singleShot(0, this, [this] { command(20105); });
}

}  // namespace vrx::gui
