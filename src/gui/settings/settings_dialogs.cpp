/*
 * Settings dialogs for run mode, serial port and panel type. Each loads its fields from the
 * settings file and writes them back key by key on "Zapsat", stopping at the first failed write,
 * which written reports. The serial port and panel type dialogs then rebuild the panel decoder:
 * stopIntake, setupPanel, openPort when the port flags ask for it, and restartIntake. Any failing
 * step returns and leaves the dialog open, with the keys already written kept in the file. The
 * audit entry and accept come only after every step succeeds.
 */
#include "gui/settings/settings_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/station_services.h"
#include "operators/audit.h"
#include "platform/messages.h"
#include "serial/comio.h"
#include "serial/open_port.h"
#include "settings/inisoubor.h"
#include "text/charset.h"
#include "text/cz.h"
#include "text/strutil.h"

namespace vrx::gui {

namespace {
// A failed write of the settings file is said; the dialog's write stops there and the dialog
// stays open, with no audit entry for a change that was not made.
bool written(bool ok) {
    // The file's path is converted to cp1250 so the message stays in the one encoding that
    // platform::error is given here.
    if (!ok) platform::error("Nastavení nelze zapsat do souboru "_cz + text::utf8ToCp1250(settings().path()));
    return ok;
}
}  // namespace
namespace {

QHBoxLayout* buttonRow(std::initializer_list<QPushButton*> buttons) {
    auto* row = new QHBoxLayout;
    // The stretch pushes the buttons to the right edge of the row.
    row->addStretch();
    for (QPushButton* b : buttons) row->addWidget(b);
    return row;
}

QComboBox* makeCombo(const char* objectName, QWidget* parent, std::initializer_list<const char*> items) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(objectName));
    for (const char* i : items) c->addItem(fromCp(i));
    // No item is preselected, so a settings value that matches no item leaves the combo empty and
    // "Zapsat" refuses it until one is chosen.
    c->setCurrentIndex(-1);
    return c;
}

QCheckBox* makeCheck(const char* cp1250Text, const char* objectName, bool checked, QWidget* parent) {
    auto* c = new QCheckBox(fromCp(cp1250Text), parent);
    c->setObjectName(QString::fromLatin1(objectName));
    c->setChecked(checked);
    return c;
}

// A port name: "COM%d" and other names as the port opens them (up to 8 characters), or a device
// path, typed whole (a path too long for the port to be opened by is refused at "Zapsat").
class PortNameValidator : public QValidator {
  public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        // Any character outside printable ASCII makes the input Invalid at any length, including
        // spaces. Qt then rejects the keystroke instead of letting the text be typed.
        for (QChar c : input) {
            if (c.unicode() <= ' ' || c.unicode() > '~') return Invalid;
        }
        // A device path may have any length while it is being typed; its limit is checked only in
        // writeFields. Any other name is blocked as soon as it would pass kPortNameChars.
        if (input.startsWith(QLatin1Char('/'))) return Acceptable;
        return input.size() <= static_cast<qsizetype>(kPortNameChars) ? Acceptable : Invalid;
    }
};

// The longest name the port can be opened by, as the settings give it to the port.
size_t portNameLimit(const std::string& name) {
    // For example, "/dev/ttyS0" gets kPortPathChars, while "COM3" and an empty name get
    // kPortNameChars.
    return !name.empty() && name[0] == '/' ? kPortPathChars : kPortNameChars;
}

// Indexed the same as parity_'s items ("žádná", "lichá", "sudá", "značka"); these ASCII words are
// what the settings file holds.
constexpr const char* kParityWords[] = {"zadna", "licha", "suda", "znacka"};

}  // namespace

// ---- run mode ----

RunModeDialog::RunModeDialog(app::StationServices& services, QWidget* parent) : StationDialog(services, 1, parent) {
    setObjectName(QStringLiteral("runMode"));
    setWindowTitle(fromCp("Volba režimu programu"_cz));
    collection_ = new QRadioButton(fromCp("Sběr dat"_cz), this);
    collection_->setObjectName(QStringLiteral("collection"));
    viewing_ = new QRadioButton(fromCp("Prohlížení"_cz), this);
    viewing_->setObjectName(QStringLiteral("viewing"));
    // The mode the settings hold: after a change it is the one the next start takes.
    (app::APLIKACE::readRunMode() == app::RunMode::Viewing ? viewing_ : collection_)->setChecked(true);

    auto* write = makeButton("Zapsat", "write", this);
    auto* back = makeButton("Zpět"_cz, "back", this);
    connect(write, &QPushButton::clicked, this, &RunModeDialog::write);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(collection_);
    layout->addWidget(viewing_);
    layout->addLayout(buttonRow({write, back, helpButton()}));
}

void RunModeDialog::write() {
    // Only the settings key changes; the running mode stays as it is. The chosen word is also what
    // the audit entry names.
    const char* value = viewing_->isChecked() ? "PROHLIZEC" : "SBERAC";
    if (!written(settings().writeString("SYSTEM", "Rezim", value))) return;
    writeAudit("Změna režimu na %s"_cz, value);
    accept();
}

// ---- serial port ----

SerialPortDialog::SerialPortDialog(app::StationServices& services, QWidget* parent)
    : StationDialog(services, 11, parent) {
    setObjectName(QStringLiteral("serialPort"));
    setWindowTitle(fromCp("Nastavení sériového portu"_cz));
    const INISOUBOR& ini = settings();

    port_ = new QComboBox(this);
    port_->setObjectName(QStringLiteral("port"));
    port_->setEditable(true);
    // The typed name is not added to the list; writeFields reads it back through currentText.
    port_->setInsertPolicy(QComboBox::NoInsert);
    port_->lineEdit()->setValidator(new PortNameValidator(port_));
    speed_ = makeCombo("speed", this, {"1200", "2400", "4800", "9600", "19200"});
    dataBits_ = makeCombo("dataBits", this, {"7", "8"});
    stopBits_ = makeCombo("stopBits", this, {"1", "1.5", "2"});
    parity_ = makeCombo("parity", this, {"žádná"_cz, "lichá"_cz, "sudá"_cz, "značka"_cz});
    online_ = makeCheck("Průběžné čtení portu. Není-li zaškrtnuto,"_cz, "online",
                        ini.readNumber("PORT", "Online", 0) != 0, this);
    buffer_ = makeCheck("Buffer", "buffer", ini.readNumber("PORT", "Buffer", 0) != 0, this);
    debugPort_ = makeCheck("Zapisovat ladicí informace portu"_cz, "debugPort",
                           ini.readNumber("PORT", "DebugPort", 0) != 0, this);
    debugBuffer_ = makeCheck("Zapisovat ladící informace bufferu"_cz, "debugBuffer",
                             ini.readNumber("PORT", "DebugBuffer", 0) != 0, this);

    // The port list: searched when no search has found a port yet, else COM1 up to the last found.
    const int lastPort = ini.readNumber("PORT", "PosledniPort", 0);
    // For example, PosledniPort 4 lists COM1 to COM4 without probing. Zero runs a search, which
    // also stores a new PosledniPort for the next opening.
    if (lastPort == 0) {
        searchPorts();
    } else {
        for (int i = 1; i <= lastPort; ++i) port_->addItem(QStringLiteral("COM%1").arg(i));
    }
    // Shown whole, also a name too long to be used: "Zapsat" then says so instead of cutting it.
    const std::string name = ini.readString("PORT", "Jmeno", "", std::string::npos);
    const int found = port_->findText(fromCp(name));
    // findText needs an exact match, and -1 clears the selection before the edit text is set.
    port_->setCurrentIndex(found);
    // A name the list does not hold (a device path, a port beyond the last one found) stays shown.
    if (found < 0) port_->setEditText(fromCp(name));

    // A missing key reads as 0, which matches no item, so the combo stays empty and "Zapsat" asks
    // for the speed.
    speed_->setCurrentIndex(speed_->findText(QString::number(ini.readNumber("PORT", "Rychlost", 0))));
    dataBits_->setCurrentIndex(dataBits_->findText(QString::number(ini.readNumber("PORT", "DataBity", 0))));
    // The value is compared in tenths so a real read back from text never has to be matched
    // exactly. For example, 1.5 gives 15.5, which becomes 15 and selects "1.5"; 2.0 gives 20 and
    // selects "2". Any other value, such as 1.7, selects "1".
    const int stopTenths = static_cast<int>(ini.readReal("PORT", "StopBity", 1.0) * 10 + 0.5);
    stopBits_->setCurrentIndex(stopTenths == 15 ? 1 : stopTenths == 20 ? 2 : 0);
    // Matched without regard to case; a word not in kParityWords leaves parity unselected.
    const std::string parity = ini.readString("PORT", "Parita", "", 8);
    for (int i = 0; i < 4; ++i) {
        if (text::equalsNoCase(parity, kParityWords[i])) parity_->setCurrentIndex(i);
    }

    auto* searchButton = makeButton("Zjistit porty", "searchPorts", this);
    auto* write = makeButton("Zapsat", "write", this);
    auto* back = makeButton("Zpět"_cz, "back", this);
    connect(searchButton, &QPushButton::clicked, this, &SerialPortDialog::searchPorts);
    connect(write, &QPushButton::clicked, this, &SerialPortDialog::write);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);

    auto* form = new QFormLayout;
    form->addRow(fromCp("Jméno portu"_cz), port_);
    form->addRow(fromCp("Rychlost"), speed_);
    form->addRow(fromCp("Parita"), parity_);
    form->addRow(fromCp("Datové bity"_cz), dataBits_);
    form->addRow(fromCp("Stop bity"), stopBits_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(online_);
    layout->addWidget(new QLabel(fromCp("předpokládá se pouze čtení HW bufferu\nspouštěné ručně z menu."_cz), this));
    layout->addWidget(buffer_);
    layout->addWidget(debugPort_);
    layout->addWidget(debugBuffer_);
    layout->addLayout(buttonRow({searchButton, write, back, helpButton()}));
    // Tab walks the fields in the order they are shown.
    QWidget* const order[] = {port_,      speed_,       parity_,      dataBits_, stopBits_, online_,     buffer_,
                              debugPort_, debugBuffer_, searchButton, write,     back,      helpButton()};
    // Each pass links one widget to the next, so Tab follows the array from the port field to the
    // help button.
    for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

void SerialPortDialog::searchPorts() {
    // The wait cursor covers the probing, which findPorts bounds by MaxPortu (default 128).
    QApplication::setOverrideCursor(Qt::WaitCursor);
    port_->clear();
    const PortSearch found = findPorts(settings().readNumber("PORT", "MaxPortu", 128));
    for (const std::string& n : found.names) port_->addItem(fromCp(n));
    // Stores the highest COM number found, so later openings list COM1 up to it instead of
    // searching. A result of 0 makes the next opening search again. A failed write is reported,
    // but the list stays filled.
    written(settings().writeNumber("PORT", "PosledniPort", found.lastComNumber));
    QApplication::restoreOverrideCursor();
}

// Each field is checked and written immediately, in order: name, speed, data bits, stop bits,
// parity, the two debug flags, buffer, online. A refusal or failed write at one field leaves the
// earlier fields already stored.
bool SerialPortDialog::writeFields() {
    const INISOUBOR& ini = settings();
    const std::string name = toCp(port_->currentText());
    if (name.empty()) {
        platform::error("Není zadáno jméno portu"_cz);
        return false;
    }
    // A name the port would be opened by cut is refused, never stored cut.
    if (const size_t limit = portNameLimit(name); name.size() > limit) {
        platform::error(text::format("Jméno portu je delší než %d znaků"_cz, static_cast<int>(limit)));
        return false;
    }
    if (!written(ini.writeString("PORT", "Jmeno", name))) return false;
    if (speed_->currentText().isEmpty()) {
        platform::error("Není zadána rychlost"_cz);
        return false;
    }
    if (!written(ini.writeNumber("PORT", "Rychlost", speed_->currentText().toInt()))) return false;
    if (dataBits_->currentText().isEmpty()) {
        platform::error("Není zadán počet datových bitů"_cz);
        return false;
    }
    if (!written(ini.writeNumber("PORT", "DataBity", dataBits_->currentText().toInt()))) return false;
    if (stopBits_->currentText().isEmpty()) {
        platform::error("Není zadán počet stop bitů"_cz);
        return false;
    }
    // "1.5" is stored as the real 1.5, which the constructor reads back through the tenths
    // rounding.
    if (!written(ini.writeReal("PORT", "StopBity", stopBits_->currentText().toDouble()))) return false;
    // The index is -1 when nothing is chosen, for example after an unmatched parity word was read.
    const int parity = parity_->currentIndex();
    if (parity < 0 || parity > 3) {
        platform::error("Není zadána parita"_cz);
        return false;
    }
    if (!written(ini.writeString("PORT", "Parita", kParityWords[parity]))) return false;
    if (!written(ini.writeNumber("PORT", "DebugPort", debugPort_->isChecked() ? 1 : 0))) return false;
    if (!written(ini.writeNumber("PORT", "DebugBuffer", debugBuffer_->isChecked() ? 1 : 0))) return false;
    if (!written(ini.writeNumber("PORT", "Buffer", buffer_->isChecked() ? 1 : 0))) return false;
    if (!written(ini.writeNumber("PORT", "Online", online_->isChecked() ? 1 : 0))) return false;
    return true;
}

void SerialPortDialog::write() {
    if (!writeFields()) return;
    // The decoder is made anew with the new settings, which closes the old port first.
    services_.stopIntake();
    app::APLIKACE& a = services_.application();
    if (!a.setupPanel()) return;
    // The port is opened only when reading continuously or reading the buffer is asked for;
    // otherwise the new settings take effect without opening it.
    if ((buffer_->isChecked() || online_->isChecked()) && !a.openPort()) return;
    services_.restartIntake();
    writeAudit("%s", "Nastavení sériového portu."_cz);
    accept();
}

// ---- panel type ----

PanelTypeDialog::PanelTypeDialog(app::StationServices& services, QWidget* parent)
    : StationDialog(services, 10, parent) {
    setObjectName(QStringLiteral("panelType"));
    setWindowTitle(fromCp("Nastavení typu ústředny"_cz));
    const INISOUBOR& ini = settings();
    const USTRLIST& panels = services.application().panels;

    panel_ = new QComboBox(this);
    panel_->setObjectName(QStringLiteral("panel"));
    for (int i = 0; i < panels.count(); ++i) panel_->addItem(fromCp(panels.at(i)->name));
    panel_->setCurrentIndex(panels.chosenIndex());
    galaxy125_ =
        makeCheck("GALAXY verze 1.15 až 1.25"_cz, "galaxy125", ini.readNumber("USTREDNA", "Galaxy125", 0) != 0, this);
    // Values from 0 to 99 with at most two digits. A stored -1 shows an empty field.
    auto charField = [this](const char* objectName, int value) {
        auto* f = new QLineEdit(this);
        f->setObjectName(QString::fromLatin1(objectName));
        f->setMaxLength(2);
        f->setValidator(new QIntValidator(0, 99, f));
        if (value != -1) f->setText(QString::number(value));
        return f;
    };
    // When the keys are missing, 10 and 13 are shown.
    endChar_ = charField("endChar", ini.readNumber("USTREDNA", "EndChar", 10));
    ignoredChar_ = charField("ignoredChar", ini.readNumber("USTREDNA", "IgnoChar", 13));

    auto* write = makeButton("Zapsat", "write", this);
    auto* back = makeButton("Zpět"_cz, "back", this);
    connect(write, &QPushButton::clicked, this, &PanelTypeDialog::write);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);

    auto* form = new QFormLayout;
    form->addRow(fromCp("Typ ústředny:"_cz), panel_);
    form->addRow(galaxy125_);
    form->addRow(fromCp("Znak konce řádku"_cz), endChar_);
    form->addRow(fromCp("Ignorovat znak"), ignoredChar_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttonRow({write, back, helpButton()}));
}

void PanelTypeDialog::write() {
    const INISOUBOR& ini = settings();
    // An empty field is stored as -1, which charField shows as empty again, so a cleared field
    // stays cleared across openings.
    auto value = [](QLineEdit* f) { return f->text().isEmpty() ? -1 : f->text().toInt(); };
    if (!written(ini.writeNumber("USTREDNA", "EndChar", value(endChar_)))) return;
    if (!written(ini.writeNumber("USTREDNA", "IgnoChar", value(ignoredChar_)))) return;
    if (!written(ini.writeNumber("USTREDNA", "Galaxy125", galaxy125_->isChecked() ? 1 : 0))) return;
    app::APLIKACE& a = services_.application();
    // The choice is set in memory before setupPanel, so the decoder is built for the new panel. If
    // a later step fails, the memory holds the new choice while the file keeps the old "Ustredna".
    a.panels.setChosen(panel_->currentIndex());

    services_.stopIntake();
    if (!a.setupPanel()) return;
    // The port flags come from the stored PORT keys, since this dialog has no port fields of its
    // own.
    const bool port = ini.readNumber("PORT", "Buffer", 0) != 0 || ini.readNumber("PORT", "Online", 0) != 0;
    if (port && !a.openPort()) return;
    services_.restartIntake();
    // The panel index is stored only after the decoder and its port are up, and the caption is
    // rebuilt after that.
    if (!written(ini.writeNumber("USTREDNA", "Ustredna", a.panels.chosenIndex()))) return;
    services_.rebuildCaption();
    writeAudit("%s", "Nastavení typu ústředny"_cz);
    accept();
}

}  // namespace vrx::gui
