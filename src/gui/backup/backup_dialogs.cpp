/*
 * Builds the backup and directory dialogs and the factories that fill them. ProgressDialog runs a
 * table backup inside the "Spustit" click and appends each reported line to its list.
 * ConfirmDialog runs the log or audit backup on "Vykonat" and closes only when the outcome is
 * Done. DirectoryDialog lists subdirectories and .DB tables, lets a path be picked or typed, and
 * on "Zapsat" checks it and writes it, plus the optional auto-backup flag, to the settings before
 * writing an audit text. The DirectorySetting factories fix each dialog's title, settings key,
 * length limit and audit text.
 */
#include "gui/backup/backup_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "db/pg_engine.h"
#include "gui/operators/dialog_util.h"
#include "operators/audit.h"
#include "platform/messages.h"
#include "settings/inisoubor.h"
#include "text/cz.h"
#include "text/strutil.h"

namespace vrx::gui {
namespace {

// The help function is copied into the slot, and an empty one makes the button do nothing.
QPushButton* helpButtonFor(QWidget* dialog, int context, const HelpFn& help) {
    auto* b = makeButton("Nápověda"_cz, "help", dialog);
    QObject::connect(b, &QPushButton::clicked, dialog, [help, context] {
        if (help) help(context);
    });
    return b;
}

}  // namespace

// ---- progress ----

ProgressDialog::ProgressDialog(const std::string& caption, int helpContext, HelpFn help, Run run, QWidget* parent)
    : QDialog(parent), runFn_(std::move(run)) {
    setObjectName(QStringLiteral("progress"));
    setModal(true);
    setWindowTitle(fromCp(caption));
    auto* label = new QLabel(fromCp("Průběh"_cz), this);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("list"));
    list_->setFont(listFont());
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    label->setBuddy(list_);
    run_ = makeButton("Spustit", "run", this);
    auto* back = makeButton("Zpět"_cz, "back", this);
    run_->setDefault(true);
    connect(run_, &QPushButton::clicked, this, &ProgressDialog::start);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(run_);
    buttons->addWidget(back);
    buttons->addWidget(helpButtonFor(this, helpContext, help));
    buttons->addStretch();
    auto* grid = new QGridLayout(this);
    grid->addWidget(label, 0, 0);
    grid->addWidget(list_, 1, 0);
    grid->addLayout(buttons, 1, 1);
    // The list is made as wide as 44 'M' characters in the list font.
    const int w = QFontMetrics(list_->font()).horizontalAdvance(QString(44, QLatin1Char('M')));
    list_->setMinimumSize(w, 220);
}

void ProgressDialog::start() {
    // The backup runs entirely inside runFn_, so the button stays disabled until that call
    // returns.
    run_->setEnabled(false);
    list_->clear();
    runFn_([this](const std::string& line) {
        list_->addItem(fromCp(line));
        list_->scrollToBottom();
        // This repaints the new line while the backup is still running in this call; user input is
        // not processed here, so the dialog cannot be closed or restarted mid-run.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    run_->setEnabled(true);
}

// ---- confirmation ----

ConfirmDialog::ConfirmDialog(const std::string& caption, const std::string& line1, const std::string& line2,
                             int helpContext, HelpFn help, Run run, QWidget* parent)
    : QDialog(parent), runFn_(std::move(run)) {
    setObjectName(QStringLiteral("confirm"));
    setModal(true);
    setWindowTitle(fromCp(caption));
    auto* l1 = new QLabel(fromCp(line1), this);
    auto* l2 = new QLabel(fromCp(line2), this);
    l1->setObjectName(QStringLiteral("line1"));
    l2->setObjectName(QStringLiteral("line2"));
    run_ = makeButton("Vykonat", "run", this);
    auto* back = makeButton("Zpět"_cz, "back", this);
    run_->setDefault(true);
    connect(run_, &QPushButton::clicked, this, &ConfirmDialog::execute);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(run_);
    buttons->addWidget(back);
    buttons->addWidget(helpButtonFor(this, helpContext, help));
    auto* box = new QVBoxLayout(this);
    box->addWidget(l1);
    box->addWidget(l2);
    box->addSpacing(12);
    box->addLayout(buttons);
}

// On any outcome other than Done the dialog stays open with the button enabled again, so the
// operator can retry or go back.
void ConfirmDialog::execute() {
    run_->setEnabled(false);
    backup::Outcome outcome = runFn_();
    run_->setEnabled(true);
    if (outcome == backup::Outcome::Done) accept();
}

// ---- directory ----

DirectoryDialog::DirectoryDialog(DirectorySetting setting, HelpFn help, QWidget* parent)
    : QDialog(parent), setting_(std::move(setting)) {
    setObjectName(QStringLiteral("directory"));
    setModal(true);
    setWindowTitle(fromCp(setting_.caption));
    auto* label = new QLabel(fromCp("Jméno adresáře"_cz), this);
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("name"));
    // A path may be typed as well as picked: Enter moves there, "Zapsat" takes it.
    field_->installEventFilter(this);
    label->setBuddy(field_);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("list"));
    list_->setFont(listFont());
    connect(list_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { enter(item->text()); });
    auto* write = makeButton("Zapsat", "write", this);
    auto* back = makeButton("Zpět"_cz, "back", this);
    connect(write, &QPushButton::clicked, this, [this] {
        if (store()) accept();
    });
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(write);
    buttons->addWidget(back);
    buttons->addWidget(helpButtonFor(this, setting_.helpContext, help));
    buttons->addStretch();
    auto* grid = new QGridLayout(this);
    grid->addWidget(label, 0, 0);
    grid->addWidget(field_, 1, 0);
    grid->addWidget(list_, 2, 0);
    grid->addLayout(buttons, 1, 1, 2, 1);
    if (setting_.autoBackup) {
        auto* row = new QHBoxLayout;
        auto_ = new QCheckBox(fromCp("Automaticky zálohovat na konci"_cz), this);
        auto_->setObjectName(QStringLiteral("auto"));
        // A missing key reads as 0 and leaves the box unchecked.
        auto_->setChecked(settings().readNumber(backup::kAutoSection, backup::kAutoKey, 0) != 0);
        row->addWidget(auto_);
        row->addWidget(new QLabel(fromCp("měsíce"_cz), this));
        row->addStretch();
        grid->addLayout(row, 3, 0);
    }
    list_->setMinimumSize(360, 240);
    field_->setMinimumWidth(360);

    // The stored directory (a relative one taken from the working directory), else the working
    // directory; a directory that cannot be listed gives way to the working directory.
    QString value = fromCp(settings().readString(setting_.section, setting_.key, ""));
    // Example: with the working directory /srv/st, an empty value gives "." and thus /srv/st after
    // cleanPath, while "zal" gives /srv/st/zal.
    QString start = QDir::current().absoluteFilePath(value.isEmpty() ? QStringLiteral(".") : value);
    start = QDir::cleanPath(start);
    if (!fill(start)) {
        start = QDir::currentPath();
        fill(start);
    }
    field_->setText(start);
}

QString DirectoryDialog::path() const {
    return field_->text();
}

bool DirectoryDialog::fill(const QString& directory) {
    QDir d(directory);
    // On failure the list and listed_ are left untouched, so the caller can fall back or beep.
    if (!d.exists() || !d.isReadable()) return false;
    // listed_ is the last directory actually shown; enterTyped puts it back into the field after a
    // bad typed path.
    listed_ = directory;
    list_->clear();
    // The root gets no parent entry.
    if (!d.isRoot()) list_->addItem(QStringLiteral("[..]"));
    // "[..]" first, then the directories and the tables, each in the order of their names.
    for (const QString& sub : d.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        list_->addItem(QStringLiteral("[%1]").arg(sub));
    }
    // The match is case sensitive, so only names ending in upper-case ".DB" appear.
    for (const QString& f : d.entryList({QStringLiteral("*.DB")}, QDir::Files | QDir::CaseSensitive, QDir::Name)) {
        list_->addItem(f);
    }
    return true;
}

void DirectoryDialog::enter(const QString& entry) {
    if (!entry.startsWith(QLatin1Char('[')) || !entry.endsWith(QLatin1Char(']'))) return;  // a table file
    // The brackets are stripped: "[..]" gives "..", and "[ZAL]" gives "ZAL".
    QString name = entry.mid(1, entry.size() - 2);
    QString current = field_->text();
    // Navigation is relative to the path in the field; ".." takes its parent, so /a/b gives /a.
    QString next = name == QLatin1String("..") ? QFileInfo(current).path() : QDir(current).absoluteFilePath(name);
    next = QDir::cleanPath(next);
    if (fill(next)) {
        field_->setText(next);
    } else {
        // When the target cannot be listed, the field and the list stay as they were.
        platform::messages().beep();
    }
}

bool DirectoryDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter in the field moves to the typed path; it does not press "Zapsat".
            enterTyped();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

QString DirectoryDialog::typed() const {
    const QString entry = field_->text().trimmed();
    // A server location is returned as typed; any other entry is resolved against the working
    // directory, with an empty entry meaning the working directory itself.
    if (db::isServerLocation(toCp(entry))) return entry;
    return QDir::cleanPath(QDir::current().absoluteFilePath(entry.isEmpty() ? QStringLiteral(".") : entry));
}

void DirectoryDialog::enterTyped() {
    const QString path = typed();
    // A server location is never browsed, so Enter on one beeps and restores the last listed
    // directory.
    if (!db::isServerLocation(toCp(path)) && fill(path)) {
        field_->setText(path);
        return;
    }
    platform::messages().beep();
    field_->setText(listed_);
}

bool DirectoryDialog::store() {
    const QString path = typed();
    const bool server = db::isServerLocation(toCp(path));
    // Only local paths must be existing directories; server locations skip the check.
    if (!server && !QFileInfo(path).isDir()) {
        platform::error(text::format("Adresář %s neexistuje."_cz, toCp(path).c_str()));
        return false;
    }
    // The field shows the resolved path even if the length check below then refuses it.
    field_->setText(path);
    std::string value = toCp(path);
    // The length is counted in bytes of the converted string, so with maxChars 259 a 260-byte path
    // is refused and nothing is written.
    if (static_cast<int>(value.size()) > setting_.maxChars) {
        platform::error(text::format("Jméno adresáře je delší než %d znaků"_cz, setting_.maxChars));
        return false;
    }
    // A missing required table only warns, and the directory is still stored.
    if (!server && !setting_.requiredFile.empty() &&
        !QFileInfo::exists(QDir(field_->text()).absoluteFilePath(fromCp(setting_.requiredFile)))) {
        platform::error(setting_.missingWarning);
    }
    const INISOUBOR& ini = settings();
    // The auto-backup flag is written only after the directory was stored, and only by dialogs
    // that show the checkbox.
    bool ok = ini.writeString(setting_.section, setting_.key, value);
    if (ok && auto_) ok = ini.writeNumber(backup::kAutoSection, backup::kAutoKey, auto_->isChecked() ? 1 : 0);
    if (!ok) {
        platform::error(text::format("Nelze zapsat do souboru %s"_cz, ini.path().c_str()));
        return false;
    }
    // The audit text is written only when every settings write succeeded.
    writeAuditText(setting_.auditText);
    return true;
}

// The positional fields are the title, settings section, key, maximum length, audit text and help
// context, the same ones the dialog and store read.
DirectorySetting sharedBackupDirectory(int help) {
    return {"Nastavení adresáře zálohy společných tabulek"_cz,
            backup::kSection,
            backup::kSharedKey,
            259,
            "Nastavení zálohy společných tabulek"_cz,
            help};
}
DirectorySetting privateBackupDirectory(int help) {
    return {"Nastavení adresáře zálohy privátních tabulek"_cz,
            backup::kSection,
            backup::kPrivateKey,
            259,
            "Nastavení zálohy privátních tabulek"_cz,
            help};
}
DirectorySetting logArchiveDirectory(int help) {
    DirectorySetting s{"Nastavení adresáře zálohy úplného provozního deníku"_cz,
                       backup::kSection,
                       backup::kLogKey,
                       199,
                       "Nastavení zálohy ÚPD"_cz,
                       help};
    // Of these factories, only the log archive turns on the auto-backup checkbox, and its length
    // limit of 199 is lower than the others' 259.
    s.autoBackup = true;
    return s;
}
DirectorySetting auditArchiveDirectory(int help) {
    return {"Nastavení adresáře zálohy auditu"_cz,
            backup::kSection,
            backup::kAuditKey,
            259,
            "Změna nastavení zálohování auditu"_cz,
            help};
}
// The table directories are kept in the ADRESARE section rather than the backup section;
// runDirectoryCommand adds their required table and warning.
DirectorySetting sharedTablesDirectory(int help) {
    return {"Nastavení adresáře společných tabulek"_cz,       "ADRESARE", "SpolTabulky", 259,
            "Změna nastavení adresáře společných tabulek"_cz, help};
}
DirectorySetting privateTablesDirectory(int help) {
    return {"Nastavení adresáře privátních tabulek"_cz,       "ADRESARE", "PrivTabulky", 259,
            "Změna nastavení adresáře privátních tabulek"_cz, help};
}

// The second text ends with a space as given.
ConfirmDialog* makeLogBackupDialog(int helpContext, HelpFn help, QWidget* parent) {
    return new ConfirmDialog(
        "Záloha úplného provozního deníku"_cz, "Zálohování neruší obsah ÚPD"_cz, "v adresáři společných tabulek. "_cz,
        helpContext, std::move(help), [] { return backup::backupFullLog(); }, parent);
}

ConfirmDialog* makeAuditBackupDialog(int helpContext, HelpFn help, std::function<void()> emptied, QWidget* parent) {
    return new ConfirmDialog(
        "Zálohování auditu"_cz, "Zálohováním bude smazán obsah"_cz, "auditu ve společném adresáři"_cz, helpContext,
        std::move(help),
        [emptied] {
            // emptied was copied into the lambda, so it is still valid when the button runs it,
            // and it is called only when the audit backup reports Done.
            backup::Outcome o = backup::backupAudit();
            if (o == backup::Outcome::Done && emptied) emptied();
            return o;
        },
        parent);
}

// The shared flag is captured once to choose the routine, and the line callback that
// ProgressDialog::start supplies is passed straight to it.
ProgressDialog* makeTablesBackupDialog(bool shared, int helpContext, HelpFn help, QWidget* parent) {
    return new ProgressDialog(
        shared ? "Záloha společných tabulek"_cz : "Záloha priv. tabulek"_cz, helpContext, std::move(help),
        [shared](const backup::ProgressLine& line) {
            // The lines and messages tell the outcome.
            if (shared)
                (void)backup::backupSharedTables(line);
            else
                (void)backup::backupPrivateTables(line);
        },
        parent);
}

}  // namespace vrx::gui
