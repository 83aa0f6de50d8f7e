/*
 * Runs the print commands. The settings dialog reads and writes the TISK and ADRESARE keys of the
 * settings file. The output choice either writes the current view to disk or starts the separate
 * report program. The log and table dialogs fill the print view and then open that output choice
 * modally. startReportProgram finds the report program and passes it the owning window through its
 * environment. The run functions build each dialog on the stack and execute it modally.
 */
#include "gui/printing/print_dialogs.h"

#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "app/station_services.h"
#include "gui/logs/logokno.h"
#include "operators/audit.h"
#include "platform/messages.h"
#include "platform/program_start.h"
#include "printing/onlntisk.h"
#include "printing/view_print.h"
#include "settings/inisoubor.h"
#include "text/cz.h"
#include "text/charset.h"
#include "text/strutil.h"

namespace vrx::gui {
namespace {

QRadioButton* makeRadio(const char* cp1250Text, const char* objectName, QWidget* parent) {
    auto* r = new QRadioButton(fromCp(cp1250Text), parent);
    r->setObjectName(QString::fromLatin1(objectName));
    return r;
}

QGroupBox* group(const char* cp1250Title, std::initializer_list<QWidget*> widgets, QWidget* parent) {
    auto* g = new QGroupBox(fromCp(cp1250Title), parent);
    auto* l = new QVBoxLayout(g);
    for (QWidget* w : widgets) l->addWidget(w);
    return g;
}

QHBoxLayout* buttonRow(std::initializer_list<QPushButton*> buttons) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (QPushButton* b : buttons) row->addWidget(b);
    return row;
}

char firstUpper(const std::string& s, size_t i) {
    // Uppercases one byte with the Windows-1250 table; a string too short for index i gives '\0',
    // which matches no letter tested below.
    return s.size() > i ? static_cast<char>(text::upperCp1250(static_cast<unsigned char>(s[i]))) : '\0';
}

QString printerText(const std::string& name, const std::string& port) {
    // No chosen printer shows an empty field rather than a bare " na port".
    return name.empty() ? QString() : fromCp(text::format("%s na %s", name.c_str(), port.c_str()));
}

DLGTISK::ReportStarter& defaultStarter() {
    // Empty until setDefaultReportStarter fills it; each DLGTISK copies it at construction, so a
    // later change reaches only dialogs made afterwards.
    static DLGTISK::ReportStarter s;
    return s;
}

}  // namespace

bool startReportProgram(std::string& error) {
    // Beside this program (an installation or the build tree), else on the PATH.
    QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/VoraxTisk");
    // The program beside this one is tried first, then a PATH search, which returns an empty
    // string when nothing matches.
    if (!QFileInfo(program).isExecutable()) program = QStandardPaths::findExecutable(QStringLiteral("VoraxTisk"));
    if (program.isEmpty()) {
        error = "program VoraxTisk nenalezen"_cz;
        return false;
    }
    // The preview opens in front of the station's main window, also when that keeps on top of the
    // other windows: the report program is told the window (the top-level one that owns the
    // window the command came from) and whether it keeps on top, in its environment only.
    QWidget* owner = QApplication::activeWindow();
    while (owner && owner->parentWidget()) owner = owner->parentWidget()->window();
    const QByteArray windowBefore = qgetenv(platform::kReportOwnerWindow),
                     onTopBefore = qgetenv(platform::kReportOwnerOnTop);
    const bool hadWindow = qEnvironmentVariableIsSet(platform::kReportOwnerWindow);
    const bool hadOnTop = qEnvironmentVariableIsSet(platform::kReportOwnerOnTop);
    if (owner) {
        // Set in this process just before the start so the child inherits them; with no active
        // window, the child inherits whatever values were already set.
        qputenv(platform::kReportOwnerWindow, QByteArray::number(static_cast<qulonglong>(owner->winId())));
        qputenv(platform::kReportOwnerOnTop, owner->windowFlags().testFlag(Qt::WindowStaysOnTopHint) ? "1" : "0");
    }
    // A negative pid means the start failed; it is reported only after the environment is put
    // back.
    const pid_t started = platform::startDetached({toCp(program)});
    // Restoring the old value, or unsetting when there was none, keeps later starts and this
    // process unaffected by this launch.
    if (owner) {
        if (hadWindow)
            qputenv(platform::kReportOwnerWindow, windowBefore);
        else
            qunsetenv(platform::kReportOwnerWindow);
        if (hadOnTop)
            qputenv(platform::kReportOwnerOnTop, onTopBefore);
        else
            qunsetenv(platform::kReportOwnerOnTop);
    }
    if (started < 0) {
        error = toCp(program) + ": " + "program nelze spustit"_cz;
        return false;
    }
    return true;
}

// ---- "Nastavení tisku" (408) ----

DLGNASTTISK::DLGNASTTISK(app::StationServices& services, QWidget* parent) : StationDialog(services, 6, parent) {
    setObjectName(QStringLiteral("408"));
    setWindowTitle(fromCp("Nastavení tisku"_cz));
    const INISOUBOR& ini = settings();
    printer_ = makeRadio("Tiskárna"_cz, "42703", this);
    disk_ = makeRadio("Disk", "42704", this);
    online_ = makeRadio("Online", "40802", this);
    offline_ = makeRadio("Offline", "40803", this);
    lineMode_ = makeRadio("Řádkový"_cz, "40804", this);
    pageMode_ = makeRadio("Stránkový"_cz, "40805", this);
    // Each pair is its own group of choices.
    for (const auto& pair : {std::pair{printer_, disk_}, {online_, offline_}, {lineMode_, pageMode_}}) {
        // Plain pointers, not structured bindings: clang 14 cannot capture those in a lambda.
        QRadioButton* a = pair.first;
        QRadioButton* b = pair.second;
        a->setAutoExclusive(false);
        b->setAutoExclusive(false);
        // Checking one unchecks its partner and unchecking one checks it; the echo stops because
        // toggled fires only on a change. With auto-exclusivity off, clicking the checked button
        // flips the choice to its partner.
        connect(a, &QRadioButton::toggled, b, [b](bool on) { b->setChecked(!on); });
        connect(b, &QRadioButton::toggled, a, [a](bool on) { a->setChecked(!on); });
    }
    // When a key is missing, the defaults TISKARNA, OFFLINE and RADKOVY select printer, offline
    // and line mode.
    const std::string target = ini.readString("TISK", "CiloveZarizeni", "TISKARNA", 49);
    (firstUpper(target, 0) == 'D' ? disk_ : printer_)->setChecked(true);
    const std::string mode = ini.readString("TISK", "RezimTisku", "OFFLINE", 49);
    (firstUpper(mode, 1) == 'N' ? online_ : offline_)->setChecked(true);
    const std::string output = ini.readString("TISK", "RezimVystupu", "RADKOVY", 49);
    (firstUpper(output, 0) == 'R' ? lineMode_ : pageMode_)->setChecked(true);

    file_ = new QLineEdit(this);
    file_->setObjectName(QStringLiteral("42503"));
    limitField(file_, 254);
    file_->setText(fromCp(ini.readString("ADRESARE", "Tisk", "", 258)));
    printerName_ = ini.readString("TISK", "Tiskarna", "", 149);
    // Name and port live in members rather than in an editable field, and showPrinter shows them
    // combined.
    port_ = ini.readString("TISK", "Port", "???", 49);
    printerField_ = new QLineEdit(this);
    printerField_->setObjectName(QStringLiteral("40806"));
    printerField_->setReadOnly(true);
    showPrinter();
    linePrinter_ = new QLineEdit(this);
    linePrinter_->setObjectName(QStringLiteral("RadkovaTiskarna"));
    limitField(linePrinter_, 259);
    linePrinter_->setText(fromCp(ini.readString("TISK", "RadkovaTiskarna", printing::kDefaultLinePrinter, 259)));
    linePrinter_->setToolTip(fromCp("Zařízení tiskárny (např. /dev/usb/lp0) nebo jméno fronty CUPS"_cz));
    lines_ = new QLineEdit(this);
    lines_->setObjectName(QStringLiteral("42504"));
    lines_->setMaxLength(4);
    lines_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), lines_));
    // Only digits, at most four, can be typed; the stored count is shown as read.
    lines_->setText(QString::number(ini.readNumber("TISK", "PocetRadku", 65)));

    auto* chooseFile = makeButton("Volba souboru", "42502", this);
    auto* choosePrinter = makeButton("Volba tiskárny"_cz, "42501", this);
    auto* write = makeButton("Zapsat", "40303", this);
    auto* back = makeButton("Zpět"_cz, "40103", this);
    helpButton()->setObjectName(QStringLiteral("40104"));
    connect(chooseFile, &QPushButton::clicked, this, &DLGNASTTISK::chooseFile);
    connect(choosePrinter, &QPushButton::clicked, this, &DLGNASTTISK::choosePrinter);
    connect(write, &QPushButton::clicked, this, &DLGNASTTISK::write);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);

    fileChooser_ = [](QWidget* p, const QString& current) {
        QFileDialog d(p, fromCp("Název souboru pro tisk"_cz), current, fromCp("Soubory (*.txt)"));
        d.setAcceptMode(QFileDialog::AcceptSave);
        d.setFileMode(QFileDialog::AnyFile);
        // Online printing appends to the file: choosing an existing one is no overwrite.
        d.setOption(QFileDialog::DontConfirmOverwrite);
        d.setDefaultSuffix(QStringLiteral("txt"));
        if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return QString();
        const QString chosen = d.selectedFiles().front();
        // A cancelled dialog or a file in a folder that does not exist gives an empty string,
        // which chooseFile ignores; otherwise the path is cut to 200 characters.
        return QFileInfo(chosen).dir().exists() ? chosen.left(200) : QString();
    };
    printerChooser_ = [](QWidget* p, QString& name, QString& port) {
        QPrinter printer;
        QPrintDialog d(&printer, p);
        d.setWindowTitle(fromCp("Volba tiskárny"_cz));
        if (d.exec() != QDialog::Accepted) return false;
        name = printer.printerName();
        const QPrinterInfo info = QPrinterInfo::printerInfo(name);
        // A printer without a location is shown on the port "CUPS".
        port = info.location().isEmpty() ? QStringLiteral("CUPS") : info.location();
        return true;
    };

    auto* top = new QHBoxLayout;
    top->addWidget(group("Cílové zařízení"_cz, {printer_, disk_}, this));
    top->addWidget(group("Režim tisku"_cz, {online_, offline_}, this));
    top->addWidget(group("Výstup"_cz, {lineMode_, pageMode_}, this));
    auto* form = new QGridLayout;
    form->addWidget(new QLabel(fromCp("Soubor pro tisk"), this), 0, 0);
    form->addWidget(file_, 0, 1);
    form->addWidget(chooseFile, 0, 2);
    form->addWidget(new QLabel(fromCp("Tiskárna pro stránkový tisk"_cz), this), 1, 0);
    form->addWidget(printerField_, 1, 1);
    form->addWidget(choosePrinter, 1, 2);
    form->addWidget(new QLabel(fromCp("Tiskárna pro řádkový tisk"_cz), this), 2, 0);
    form->addWidget(linePrinter_, 2, 1);
    form->addWidget(new QLabel(fromCp("Počet řádků na stránku"_cz), this), 3, 0);
    form->addWidget(lines_, 3, 1, Qt::AlignLeft);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(form);
    layout->addLayout(buttonRow({write, back, helpButton()}));
    // The width is fixed at 620, and the height follows the layout's size hint.
    resize(620, sizeHint().height());
}

void DLGNASTTISK::showPrinter() {
    printerField_->setText(printerText(printerName_, port_));
}

void DLGNASTTISK::chooseFile() {
    const QString chosen = fileChooser_(this, file_->text());
    if (!chosen.isEmpty()) file_->setText(chosen);
}

void DLGNASTTISK::choosePrinter() {
    QString name, port;
    if (!printerChooser_(this, name, port)) return;
    // Cut to the same byte lengths the settings are read with, 149 and 49.
    printerName_ = text::cut(toCp(name), 149);
    port_ = text::cut(toCp(port), 49);
    showPrinter();
}

void DLGNASTTISK::write() {
    const INISOUBOR& ini = settings();
    const std::string linePrinter = toCp(linePrinter_->text().trimmed());
    // The count field "1234" is stored as 123, and an empty field as 0.
    const struct {
        const char* section;
        const char* key;
        std::string value;
    } values[] = {
        {"TISK", "CiloveZarizeni", printer_->isChecked() ? "TISKARNA" : "DISK"},
        {"TISK", "RezimTisku", online_->isChecked() ? "ONLINE" : "OFFLINE"},
        {"TISK", "RezimVystupu", lineMode_->isChecked() ? "RADKOVY" : "STRANKOVY"},
        {"ADRESARE", "Tisk", toCp(file_->text())},
        {"TISK", "Tiskarna", printerName_},
        {"TISK", "Port", port_},
        // The number formed by the first three characters of the field.
        {"TISK", "PocetRadku", std::to_string(lines_->text().left(3).toInt())},
        {"TISK", "RadkovaTiskarna", linePrinter.empty() ? std::string(printing::kDefaultLinePrinter) : linePrinter},
    };
    // Keys are written in table order; the first failure shows the file path and returns with the
    // dialog open, keeping any keys already written.
    for (const auto& v : values) {
        if (!ini.writeString(v.section, v.key, v.value)) {
            platform::error(text::format("Nastavení tisku nelze zapsat do souboru %s."_cz, ini.path().c_str()));
            return;
        }
    }
    // Online printing is restarted when it exists; neither its result nor the audit write's result
    // stops the dialog from closing.
    if (printing::ONLINETISK* p = printing::onlineTisk()) (void)p->restart();
    (void)writeAudit("%s", "Změna nastavení tisku"_cz);
    accept();
}

// ---- "Volba výstupního zařízení" (423) ----

void DLGTISK::setDefaultReportStarter(ReportStarter s) {
    defaultStarter() = std::move(s);
}

DLGTISK::DLGTISK(app::StationServices& services, QWidget* parent) : StationDialog(services, 4, parent) {
    setObjectName(QStringLiteral("423"));
    setWindowTitle(fromCp("Volba výstupního zařízení"_cz));
    monitor_ = makeRadio("Monitor", "42701", this);
    printer_ = makeRadio("Tiskárna"_cz, "42703", this);
    disk_ = makeRadio("Disk", "42704", this);
    // Monitor is the preselected output.
    monitor_->setChecked(true);
    file_ = new QLineEdit(this);
    file_->setObjectName(QStringLiteral("42503"));
    limitField(file_, 260);
    auto* print = makeButton("Tisknout", "42705", this);
    auto* back = makeButton("Zpět"_cz, "40103", this);
    helpButton()->setObjectName(QStringLiteral("40104"));
    connect(print, &QPushButton::clicked, this, &DLGTISK::print);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    // A starter set through setDefaultReportStarter wins; without one, startReportProgram is used.
    starter_ = defaultStarter() ? defaultStarter() : ReportStarter(startReportProgram);

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(fromCp("Jméno souboru"_cz), this));
    fileRow->addWidget(file_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group("Výstup"_cz, {monitor_, printer_, disk_}, this));
    layout->addLayout(fileRow);
    layout->addLayout(buttonRow({print, back, helpButton()}));
}

void DLGTISK::print() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool done = false;
    std::string error;
    if (disk_->isChecked()) {
        // The path is cut to 258 bytes after conversion to Windows-1250.
        done = printing::writeViewToDisk(text::cut(toCp(file_->text()), 258)) == printing::DiskResult::Written;
    } else {
        // Screen and printer alike: the report program opens its preview, which prints.
        done = starter_(error);
    }
    // The wait cursor is restored before any message box, so the box shows the normal cursor.
    QApplication::restoreOverrideCursor();
    // Only the report-program branch fills error; a failed disk write shows nothing here.
    if (!error.empty()) platform::error("Nelze spustit program VoraxTisk.\n"_cz + error);
    // Any failure leaves the dialog open for another choice.
    if (done) accept();
}

// ---- "Tisk deníku" (425) ----

DLGTISKDEN::DLGTISKDEN(app::StationServices& services, std::function<LogWindowSet()> windows,
                       std::function<LOGOKNO*()> openFullLog, QWidget* parent)
    : StationDialog(services, 3, parent), windows_(std::move(windows)), openFullLog_(std::move(openFullLog)) {
    setObjectName(QStringLiteral("425"));
    setWindowTitle(fromCp("Tisk deníku"_cz));
    const char* names[5][2] = {{"Úplný provozní deník"_cz, "42605"},
                               {"Extrakt provozního deníku"_cz, "42606"},
                               {"Audit", "42607"},
                               {"Archiv UPD", "42608"},
                               {"Archiv auditu", "42609"}};
    // The window set is read once here for enabling and again at print time, since a window may
    // close in between.
    const LogWindowSet open = windows_();
    for (size_t i = 0; i < 5; ++i) {
        logs_[i] = makeRadio(names[i][0], names[i][1], this);
        // The full operating log is always offered; the others while their window exists.
        logs_[i]->setEnabled(i == 0 || open[i] != nullptr);
    }
    whole_ = makeRadio("Celý obsah"_cz, "42506", this);
    page_ = makeRadio("Stránku od aktuální pozice"_cz, "42505", this);
    auto* print = makeButton("Tisknout", "42101", this);
    auto* back = makeButton("Zpět"_cz, "40103", this);
    helpButton()->setObjectName(QStringLiteral("40104"));
    connect(print, &QPushButton::clicked, this, &DLGTISKDEN::print);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);

    auto* logBox = new QGroupBox(fromCp("Deník"_cz), this);
    auto* logLayout = new QVBoxLayout(logBox);
    for (QRadioButton* r : logs_) logLayout->addWidget(r);
    auto* top = new QHBoxLayout;
    top->addWidget(logBox);
    top->addWidget(group("Rozsah", {whole_, page_}, this), 0, Qt::AlignTop);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttonRow({print, back, helpButton()}));
    // Checked in their own groups, once placed.
    logs_[0]->setChecked(true);
    whole_->setChecked(true);
}

void DLGTISKDEN::print() {
    size_t chosen = 0;
    for (size_t i = 0; i < logs_.size(); ++i) {
        // The last checked button wins; the group box's exclusivity leaves at most one checked.
        if (logs_[i]->isChecked()) chosen = i;
    }
    LOGOKNO* window = windows_()[chosen];
    // Only the full operating log can be opened on demand when its window is missing.
    if (!window && chosen == 0 && openFullLog_) window = openFullLog_();
    if (!window) return;  // the window went away meanwhile
    // A failed fill of the print view returns with the dialog still open.
    if (!window->printToView(whole_->isChecked(), services_.application().operatorName)) return;
    // The output dialog gets this dialog's parent, and this dialog is accepted whatever the output
    // dialog's result.
    DLGTISK output(services_, parentWidget());
    output.exec();
    accept();
}

// ---- "Tisk databází" (406) ----

DLGTISKDB::DLGTISKDB(app::StationServices& services, QWidget* parent) : StationDialog(services, 2, parent) {
    setObjectName(QStringLiteral("406"));
    setWindowTitle(fromCp("Tisk databází"_cz));
    // Check boxes start unchecked; printing with none checked still calls printTables with all
    // three false.
    auto check = [this](const char* t, const char* name) {
        auto* c = new QCheckBox(fromCp(t), this);
        c->setObjectName(QString::fromLatin1(name));
        return c;
    };
    codes_ = check("Kódy"_cz, "40601");
    filters_ = check("Filtry", "40602");
    readers_ = check("Čtečky"_cz, "40503");
    auto* print = makeButton("Tisknout", "42705", this);
    auto* back = makeButton("Zpět"_cz, "40103", this);
    helpButton()->setObjectName(QStringLiteral("40104"));
    connect(print, &QPushButton::clicked, this, &DLGTISKDB::print);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group("Tabulky", {codes_, filters_, readers_}, this));
    layout->addLayout(buttonRow({print, back, helpButton()}));
}

void DLGTISKDB::print() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool filled = printing::printTables(codes_->isChecked(), filters_->isChecked(), readers_->isChecked());
    QApplication::restoreOverrideCursor();
    // The output choice appears only when printTables reports filled tables; the dialog closes
    // either way.
    if (filled) {
        DLGTISK output(services_, this);
        output.exec();
    }
    accept();
}

// ---- commands ----

void runPrintLogsCommand(QWidget* parent, app::StationServices& services, std::function<LogWindowSet()> windows,
                         std::function<LOGOKNO*()> openFullLog) {
    DLGTISKDEN d(services, std::move(windows), std::move(openFullLog), parent);
    d.exec();
}

void runPrintTablesCommand(QWidget* parent, app::StationServices& services) {
    DLGTISKDB d(services, parent);
    d.exec();
}

void runPrintSettingsCommand(QWidget* parent, app::StationServices& services) {
    DLGNASTTISK d(services, parent);
    d.exec();
}

}  // namespace vrx::gui
