// The collection settings dialogs: run mode, serial port, panel type, and reading and erasing the
// hardware buffer of the panel simulator on a pseudo-terminal.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QtTest>

#include <atomic>
#include <filesystem>
#include <thread>

#include "gui/operators/station_fixture.h"
#include "gui/settings/hw_buffer_dialogs.h"
#include "gui/settings/settings_commands.h"
#include "gui/settings/settings_dialogs.h"
#include "panelsim.h"
#include "serial/comio.h"
#include "serial/hw_buffer.h"
#include "service/initialization.h"

using namespace vrx;
using namespace vrx::test;

namespace {

// Qt Test suite that drives the collection station's settings dialogs through their widgets and
// checks what reaches the settings file, the audit table, the history table and the running
// station. Each test gets a fresh StationEnvironment and TestStation from init, in collection
// mode, with a new history table and an empty audit table; cleanup tears both down again. Serial
// and hardware-buffer tests talk to SimulatedUnit, which serves a panelsim buffer unit on a
// pseudo-terminal from a background thread. collectThroughBuffer points the port settings at that
// terminal and starts the operator, and historTexts and historEvents read the history records back
// for comparison.
constexpr int kGeneralDevice = 20;  // "Obecné zařízení"
constexpr int kUnspecified = 19;    // "MHU 109": lines taken as they come

// The hardware buffer unit of the simulator, answering on a pseudo-terminal until destroyed.
class SimulatedUnit {
  public:
    // The unit is built from the given lines with "\r\n" as separator. The server thread starts
    // only if the pseudo-terminal opened, and ok records that, so tests must check it before using
    // slavePath().
    explicit SimulatedUnit(const std::vector<std::string>& lines) : unit(lines, "\r\n") {
        ok = pty.open();
        // The thread captures this, so the object must outlive it; the destructor's finish() joins
        // it before the members are destroyed.
        if (ok) server = std::thread([this] { panelsim::serveBuffer(pty.master(), unit, stop); });
    }
    ~SimulatedUnit() { finish(); }
    // Raising stop and then joining ends the serving loop. A second call only sets the flag,
    // because the thread is no longer joinable after the first join. The erase test calls it early
    // to inspect the unit without racing the thread, and to leave a unit that no longer answers.
    void finish() {
        stop = true;
        if (server.joinable()) server.join();
    }
    panelsim::PseudoTerminal pty;
    panelsim::BufferUnit unit;
    std::atomic<bool> stop{false};
    std::thread server;
    bool ok = false;
};

std::string value(const char* section, const char* key) {
    return settings().readString(section, key, "<none>");
}

}  // namespace

class SettingsTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    // Runs before every test. The audit table is created after the tables are initialized, so the
    // initialization's own entry is not in it, and shown messages are cleared so each test sees
    // only its own dialog's messages.
    void init() {
        env = std::make_unique<StationEnvironment>();
        station = std::make_unique<TestStation>();
        station->app.runMode = app::RunMode::Collection;
        service::initializeTables({service::InitTable::Histor}, nullptr);
        TABAUDIT audit;  // without the entry of the initialization
        QVERIFY(audit.create());
        env->messages.shown.clear();
    }
    // The station is released before the environment, the reverse of the order in which init
    // created them.
    void cleanup() {
        station.reset();
        env.reset();
    }

    void runModeTakesEffectAtTheNextStart();
    void aFailedWriteKeepsTheDialogOpenWithoutAnAuditEntry();
    void portDialogShowsTheSettings();
    void portDialogTabOrderFollowsTheFields();
    void f1AndHelpButtonOpenTheDialogsPage();
    void portDialogWritesFieldByField_data();
    void portDialogWritesFieldByField();
    void portDialogSetsUpThePanelAndOpensThePort();
    void portDialogStaysOpenWhenThePortFails();
    void portDialogKeepsLongNamesWholeOrRefusesThem_data();
    void portDialogKeepsLongNamesWholeOrRefusesThem();
    void panelTypeDialog();
    void panelSetupFailureKeepsTheDialogOpen();
    void hwBufferCommandsNeedAnIdleBufferReader();
    void readTheHardwareBufferUntilItIsEmpty();
    void stopReadingAndEraseTheBuffer();

  private:
    // A collecting station whose decoder reads through the hardware buffer on `port`.
    void collectThroughBuffer(const std::string& port, bool online) {
        // Buffer 1 selects the hardware-buffer reader and Online selects continuous reading, as
        // the tests' isContinuous checks show. A failing QVERIFY here returns only from this
        // helper: the test is marked failed, but the caller keeps running.
        QVERIFY(settings().writeString("PORT", "Jmeno", port));
        QVERIFY(settings().writeNumber("PORT", "Rychlost", 9600));
        QVERIFY(settings().writeNumber("PORT", "DataBity", 8));
        QVERIFY(settings().writeNumber("PORT", "Buffer", 1));
        QVERIFY(settings().writeNumber("PORT", "Online", online ? 1 : 0));
        // Panel 19 takes lines as they come, so the simulator's texts reach history unchanged
        // apart from trimming.
        station->app.panels.setChosen(kUnspecified);
        QVERIFY(station->app.setupPanel());
        QVERIFY(station->app.openPort());
        QVERIFY(station->op.start());
    }
    // Yields an empty vector when the table cannot be opened or has no first record, and stops
    // early if next() fails. Record texts are converted from CP1250 to UTF-8 so they compare with
    // the tests' UTF-8 literals.
    std::vector<std::string> historTexts() {
        std::vector<std::string> out;
        TABHISTOR h;
        if (!h.open(0, 0, 0) || !h.first()) return out;
        while (!h.eof()) {
            out.push_back(text::cp1250ToUtf8(h.rec.Retezec));
            if (!h.next()) break;
        }
        return out;
    }
    // The texts of the records, the dialogs' ">>>>> date time - " and " <<<<<" cut away.
    std::vector<std::string> historEvents() {
        std::vector<std::string> out;
        for (std::string t : historTexts()) {
            // Framing is 6 + 19 + 3 + 6 = 34 characters, and the size check demands a non-empty
            // middle. For a 35-character text with middle "X", substr(28, 1) gives "X", stored as
            // "* X". Texts without the framing pass through unchanged.
            if (t.rfind(">>>>> ", 0) == 0 && t.size() > 6 + 19 + 3 + 6 && t.substr(t.size() - 6) == " <<<<<")
                t = "* " + t.substr(6 + 19 + 3, t.size() - 6 - 19 - 3 - 6);
            out.push_back(t);
        }
        return out;
    }

    std::unique_ptr<StationEnvironment> env;
    std::unique_ptr<TestStation> station;
};

// "Rezim" is unset at the start, and the dialog shows collection. Writing closes the dialog,
// stores PROHLIZEC and audits it, but app.runMode stays Collection. The second dialog reads the
// stored value back, and its help button asks for context 1.
void SettingsTest::runModeTakesEffectAtTheNextStart() {
    gui::RunModeDialog d(*station);
    d.show();
    QVERIFY(child<QRadioButton>(&d, "collection")->isChecked());  // "Rezim" missing: collection
    child<QRadioButton>(&d, "viewing")->click();
    click(&d, "write");
    QVERIFY(!d.isVisible());
    QCOMPARE(value("SYSTEM", "Rezim"), std::string("PROHLIZEC"));
    QCOMPARE(env->auditEntries(), std::vector<std::string>{"|Změna režimu na PROHLIZEC"});
    QCOMPARE(station->app.runMode, app::RunMode::Collection);  // the running program keeps its mode

    gui::RunModeDialog again(*station);
    QVERIFY(child<QRadioButton>(&again, "viewing")->isChecked());
    click(&again, "help");
    QCOMPARE(station->helpContexts, std::vector<int>{1});
}

// The settings file cannot be read (here: a folder in its place): the write fails and says so, the
// dialog stays open and no audit entry claims the change.
void SettingsTest::aFailedWriteKeepsTheDialogOpenWithoutAnAuditEntry() {
    gui::RunModeDialog d(*station);
    d.show();
    child<QRadioButton>(&d, "viewing")->click();
    // Pointing the settings at a directory makes the write fail. The real path is restored
    // straight after the click, so value() reads the real file and finds "Rezim" still unset.
    const std::string ini = settings().path();
    const std::string unreadable = ini + ".slozka";
    std::filesystem::create_directory(unreadable);
    setSettingsPath(unreadable);
    click(&d, "write");
    setSettingsPath(ini);
    QVERIFY(d.isVisible());
    QCOMPARE(env->messages.shown.size(), size_t(1));
    QVERIFY(env->messages.shown[0].rfind("Chyba|Nastavení nelze zapsat do souboru", 0) == 0);
    QCOMPARE(value("SYSTEM", "Rezim"), std::string("<none>"));
    QVERIFY(env->auditEntries().empty());
}

void SettingsTest::portDialogShowsTheSettings() {
    // PosledniPort 4 fills the list with four entries. Online and Buffer are not written, so both
    // boxes start unchecked, and the stored "SUDA" is shown as "sudá".
    QVERIFY(settings().writeNumber("PORT", "PosledniPort", 4));
    QVERIFY(settings().writeString("PORT", "Jmeno", "COM3"));
    QVERIFY(settings().writeNumber("PORT", "Rychlost", 4800));
    QVERIFY(settings().writeNumber("PORT", "DataBity", 7));
    QVERIFY(settings().writeReal("PORT", "StopBity", 1.5));
    QVERIFY(settings().writeString("PORT", "Parita", "SUDA"));
    QVERIFY(settings().writeNumber("PORT", "DebugBuffer", 1));
    gui::SerialPortDialog d(*station);
    auto* port = child<QComboBox>(&d, "port");
    QCOMPARE(port->count(), 4);  // COM1 to COM4 whether they exist or not
    QCOMPARE(port->itemText(3), QString("COM4"));
    QCOMPARE(port->currentText(), QString("COM3"));
    QCOMPARE(child<QComboBox>(&d, "speed")->currentText(), QString("4800"));
    QCOMPARE(child<QComboBox>(&d, "dataBits")->currentText(), QString("7"));
    QCOMPARE(child<QComboBox>(&d, "stopBits")->currentText(), QString("1.5"));
    QCOMPARE(child<QComboBox>(&d, "parity")->currentText(), QString::fromUtf8("sudá"));
    QVERIFY(child<QCheckBox>(&d, "debugBuffer")->isChecked());
    QVERIFY(!child<QCheckBox>(&d, "online")->isChecked());
    QVERIFY(!child<QCheckBox>(&d, "buffer")->isChecked());

    // The search lists what exists and remembers the highest COM number found.
    QVERIFY(settings().writeNumber("PORT", "MaxPortu", 3));
    // expected comes from the same findPorts(3) call as the search, with MaxPortu 3, so the check
    // holds whatever serial ports the machine has.
    d.searchPorts();
    const PortSearch expected = findPorts(3);
    QCOMPARE(port->count(), static_cast<int>(expected.names.size()));
    QCOMPARE(settings().readNumber("PORT", "PosledniPort", -1), expected.lastComNumber);

    // A port name that does not read back whole is not taken.
    port->setEditText(QString());
    port->lineEdit()->insert("COM12345");
    port->lineEdit()->insert("6");
    QCOMPARE(port->currentText(), QString("COM12345"));
    // Appending a path to a short name gives "COM12345/dev/ttyUSB0", which is refused whole. A
    // name that starts as a device path is accepted at 12 characters.
    port->lineEdit()->insert("/dev/ttyUSB0");  // only a device path may be longer
    QCOMPARE(port->currentText(), QString("COM12345"));
    port->setEditText(QString());
    port->lineEdit()->insert("/dev/ttyUSB0");
    QCOMPARE(port->currentText(), QString("/dev/ttyUSB0"));
}

// Each row empties one field and lists the keys expected written before the dialog stops at it.
// Fields are checked in the order port, speed, data bits, stop bits, parity, and earlier ones are
// written before a later one fails, so each row adds one key to the row before.
void SettingsTest::portDialogWritesFieldByField_data() {
    QTest::addColumn<QString>("emptyField");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("written");
    QTest::newRow("port") << "port" << QString::fromUtf8("Není zadáno jméno portu") << QStringList{};
    QTest::newRow("speed") << "speed" << QString::fromUtf8("Není zadána rychlost") << QStringList{"Jmeno"};
    QTest::newRow("data bits") << "dataBits" << QString::fromUtf8("Není zadán počet datových bitů")
                               << QStringList{"Jmeno", "Rychlost"};
    QTest::newRow("stop bits") << "stopBits" << QString::fromUtf8("Není zadán počet stop bitů")
                               << QStringList{"Jmeno", "Rychlost", "DataBity"};
    QTest::newRow("parity") << "parity" << QString::fromUtf8("Není zadána parita")
                            << QStringList{"Jmeno", "Rychlost", "DataBity", "StopBity"};
}

void SettingsTest::portDialogWritesFieldByField() {
    QFETCH(QString, emptyField);
    QFETCH(QString, message);
    QFETCH(QStringList, written);
    // PosledniPort 2 gives the entries COM1 and COM2, so index 1 in the port list yields "COM2".
    QVERIFY(settings().writeNumber("PORT", "PosledniPort", 2));
    gui::SerialPortDialog d(*station);
    d.show();
    child<QComboBox>(&d, "port")->setCurrentIndex(1);
    child<QComboBox>(&d, "speed")->setCurrentIndex(3);
    child<QComboBox>(&d, "dataBits")->setCurrentIndex(1);
    child<QComboBox>(&d, "stopBits")->setCurrentIndex(2);
    child<QComboBox>(&d, "parity")->setCurrentIndex(2);
    auto* empty = child<QComboBox>(&d, emptyField.toLatin1().constData());
    empty->setCurrentIndex(-1);
    // An editable combo keeps its edit text after setCurrentIndex(-1), so the text is cleared as
    // well to make the field really empty.
    if (empty->isEditable()) empty->setEditText(QString());
    click(&d, "write");
    QVERIFY(d.isVisible());
    QCOMPARE(env->messages.shown, std::vector<std::string>{"Chyba|" + message.toStdString()});
    // Expected values for the chosen indexes: speed 3 gives "9600", data bits 1 gives "8", parity
    // 2 gives "suda". StopBity index 2 is compared as the real 2.0, so its string entry is never
    // used.
    const std::map<std::string, std::string> values{
        {"Jmeno", "COM2"}, {"Rychlost", "9600"}, {"DataBity", "8"}, {"StopBity", ""}, {"Parita", "suda"}};
    for (const auto& [key, v] : values) {
        const bool isWritten = written.contains(QString::fromStdString(key));
        if (key == "StopBity" && isWritten)
            QCOMPARE(settings().readReal("PORT", "StopBity", 0), 2.0);
        else
            QCOMPARE(value("PORT", key.c_str()), isWritten ? v : std::string("<none>"));
    }
    // A refused write never gets as far as Buffer, the intake stop or the audit entry, so the
    // running station is left as it was.
    QCOMPARE(value("PORT", "Buffer"), std::string("<none>"));
    QCOMPARE(station->intakeStops, 0);
    QVERIFY(env->auditEntries().empty());
}

// Before the dialog opens, the operator runs without a port and the intake timer is off. Speed
// index 4 gives "19200", stop bits 0 gives 1.0 and parity 0 gives "zadna". Buffer checked with
// Online unchecked yields an open hardware-buffer reader that does not read continuously. Intake
// is stopped and restarted once each, and the audit gets a single entry.
void SettingsTest::portDialogSetsUpThePanelAndOpensThePort() {
    SimulatedUnit sim({"ALARM 1"});
    QVERIFY(sim.ok);
    QVERIFY(settings().writeNumber("PORT", "PosledniPort", 1));
    QVERIFY(settings().writeString("PORT", "Jmeno", sim.pty.slavePath()));
    station->app.panels.setChosen(kUnspecified);
    QVERIFY(station->app.setupPanel());
    QVERIFY(station->op.start());
    QVERIFY(!station->timerSet.isActive(app::kTimerIntake));  // no port yet

    gui::SerialPortDialog d(*station);
    d.show();
    QCOMPARE(child<QComboBox>(&d, "port")->currentText(), QString::fromStdString(sim.pty.slavePath()));
    child<QComboBox>(&d, "speed")->setCurrentIndex(4);
    child<QComboBox>(&d, "dataBits")->setCurrentIndex(1);
    child<QComboBox>(&d, "stopBits")->setCurrentIndex(0);
    child<QComboBox>(&d, "parity")->setCurrentIndex(0);
    child<QCheckBox>(&d, "buffer")->setChecked(true);
    click(&d, "write");
    QVERIFY(!d.isVisible());
    QVERIFY(env->messages.shown.empty());
    QCOMPARE(value("PORT", "Rychlost"), std::string("19200"));
    QCOMPARE(settings().readReal("PORT", "StopBity", 0), 1.0);
    QCOMPARE(value("PORT", "Parita"), std::string("zadna"));
    QCOMPARE(value("PORT", "Buffer"), std::string("1"));
    QCOMPARE(value("PORT", "Online"), std::string("0"));
    QVERIFY(station->app.device);
    LINE_READER* reader = station->app.device->reader();
    QVERIFY(reader->isHardwareBuffer());
    QVERIFY(reader->isOpen());
    QVERIFY(!reader->isContinuous());
    QCOMPARE(station->intakeStops, 1);
    QCOMPARE(station->intakeRestarts, 1);
    QVERIFY(station->timerSet.isActive(app::kTimerIntake));
    QCOMPARE(env->auditEntries(), std::vector<std::string>{"|Nastavení sériového portu."});
}

// The port name is already written when the open of the missing device fails. Intake is not
// restarted and no audit entry is made, and the dialog stays open for another try.
void SettingsTest::portDialogStaysOpenWhenThePortFails() {
    QVERIFY(settings().writeNumber("PORT", "PosledniPort", 1));
    station->app.panels.setChosen(kUnspecified);
    gui::SerialPortDialog d(*station);
    d.show();
    child<QComboBox>(&d, "port")->setEditText("/dev/nenitu");
    child<QComboBox>(&d, "speed")->setCurrentIndex(3);
    child<QComboBox>(&d, "dataBits")->setCurrentIndex(1);
    child<QComboBox>(&d, "stopBits")->setCurrentIndex(0);
    child<QComboBox>(&d, "parity")->setCurrentIndex(0);
    child<QCheckBox>(&d, "online")->setChecked(true);
    click(&d, "write");
    QVERIFY(d.isVisible());
    QCOMPARE(env->messages.shown, std::vector<std::string>{"Chyba|Nelze otevřít sériový port"});
    QCOMPARE(value("PORT", "Jmeno"), std::string("/dev/nenitu"));
    QCOMPARE(station->intakeRestarts, 0);
    QVERIFY(env->auditEntries().empty());
}

void SettingsTest::portDialogKeepsLongNamesWholeOrRefusesThem_data() {
    QTest::addColumn<QString>("stored");   // "Jmeno" before the dialog opens
    QTest::addColumn<QString>("typed");    // typed into the name field; empty: nothing typed
    QTest::addColumn<QString>("written");  // "Jmeno" after "Zapsat"
    QTest::addColumn<QString>("message");  // empty: the dialog closes
    // byId is 62 characters and longest is 5 + 254 = 259. One more character is refused with the
    // 259-character message, and a stored 9-character name that is not a device path is refused
    // with the 8-character message.
    const QString byId = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";  // 62 characters
    const QString longest = "/dev/" + QString(254, 'x');                                    // 259 characters
    QTest::newRow("stored by-id path, written unchanged") << byId << QString() << byId << QString();
    QTest::newRow("by-id path typed") << "COM1" << byId << byId << QString();
    QTest::newRow("259 characters typed") << "COM1" << longest << longest << QString();
    QTest::newRow("260 characters typed refused") << "COM1" << longest + "y"
                                                  << "COM1" << QString::fromUtf8("Jméno portu je delší než 259 znaků");
    QTest::newRow("stored name of 9 characters refused")
        << "ttyUSB100" << QString() << "ttyUSB100" << QString::fromUtf8("Jméno portu je delší než 8 znaků");
}

void SettingsTest::portDialogKeepsLongNamesWholeOrRefusesThem() {
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QFETCH(QString, message);
    QVERIFY(settings().writeNumber("PORT", "PosledniPort", 2));
    QVERIFY(settings().writeString("PORT", "Jmeno", stored.toStdString()));
    QVERIFY(settings().writeNumber("PORT", "Rychlost", 9600));
    QVERIFY(settings().writeNumber("PORT", "DataBity", 8));
    QVERIFY(settings().writeString("PORT", "Parita", "zadna"));
    station->app.panels.setChosen(kUnspecified);
    gui::SerialPortDialog d(*station);
    d.show();
    auto* port = child<QComboBox>(&d, "port");
    QCOMPARE(port->currentText(), stored);  // shown whole
    if (!typed.isEmpty()) {
        port->setEditText(QString());
        // Inserting character by character makes the validator see every prefix, as when typing,
        // so a limit hit on the way would show as a shorter text.
        for (QChar c : typed) port->lineEdit()->insert(QString(c));
        QCOMPARE(port->currentText(), typed);  // typing does not stop short of the name
    }
    click(&d, "write");
    // "Jmeno" is compared in every row: a refused row keeps the stored name, e.g. "COM1" when 260
    // characters were typed.
    QCOMPARE(value("PORT", "Jmeno"), written.toStdString());
    if (message.isEmpty()) {
        QVERIFY(env->messages.shown.empty());
        QVERIFY(!d.isVisible());
    } else {
        QCOMPARE(env->messages.shown, std::vector<std::string>{"Chyba|" + message.toStdString()});
        QVERIFY(d.isVisible());
        QVERIFY(env->auditEntries().empty());
    }
}

// Full rights are set for this dialog; the failure test below does without them. Typing "1x23"
// into endChar gives "12", because the letter is dropped and the third digit refused. Both fields
// emptied are stored as -1, and the second dialog shows -1 as an empty field. "Ustredna" stores
// the list index, here 20.
void SettingsTest::panelTypeDialog() {
    station->rights = operators::fullRights();
    gui::PanelTypeDialog d(*station);
    d.show();
    auto* panel = child<QComboBox>(&d, "panel");
    QCOMPARE(panel->count(), 30);
    QCOMPARE(panel->currentText(), QString("GALAXY 504"));
    QCOMPARE(panel->itemText(kGeneralDevice), QString::fromUtf8("Obecné zařízení"));
    QVERIFY(child<QCheckBox>(&d, "galaxy125")->text() == QString::fromUtf8("GALAXY verze 1.15 až 1.25"));
    auto* endChar = child<QLineEdit>(&d, "endChar");
    auto* ignored = child<QLineEdit>(&d, "ignoredChar");
    QCOMPARE(endChar->text(), QString("10"));
    QCOMPARE(ignored->text(), QString("13"));
    type(&d, "endChar", "1x23");  // digits only, at most two
    QCOMPARE(endChar->text(), QString("12"));
    type(&d, "endChar", "");
    type(&d, "ignoredChar", "");
    child<QCheckBox>(&d, "galaxy125")->setChecked(true);
    panel->setCurrentIndex(kGeneralDevice);
    click(&d, "write");
    QVERIFY(!d.isVisible());
    QVERIFY(env->messages.shown.empty());
    QCOMPARE(value("USTREDNA", "EndChar"), std::string("-1"));
    QCOMPARE(value("USTREDNA", "IgnoChar"), std::string("-1"));
    QCOMPARE(value("USTREDNA", "Galaxy125"), std::string("1"));
    QCOMPARE(value("USTREDNA", "Ustredna"), std::string("20"));
    QVERIFY(station->app.device);
    // With neither Buffer nor Online set, the device is set up but its reader stays closed. The
    // caption is refreshed once and intake stopped once.
    QVERIFY(!station->app.device->reader()->isOpen());  // no buffer, not online: no port
    QVERIFY(station->app.panelReady);
    QCOMPARE(station->captions, 1);
    QCOMPARE(station->intakeStops, 1);
    QCOMPARE(env->auditEntries(), std::vector<std::string>{"|Nastavení typu ústředny"});

    gui::PanelTypeDialog again(*station);
    QCOMPARE(child<QComboBox>(&again, "panel")->currentIndex(), kGeneralDevice);
    QVERIFY(child<QLineEdit>(&again, "endChar")->text().isEmpty());
}

void SettingsTest::panelSetupFailureKeepsTheDialogOpen() {
    // A Galaxy decoder needs the card-user table, which this station lacks.
    gui::PanelTypeDialog d(*station);
    d.show();
    // Index 8 is a Galaxy entry. Its setup fails, so nothing is stored under "Ustredna", the
    // caption is not refreshed and no audit entry is made.
    child<QComboBox>(&d, "panel")->setCurrentIndex(8);
    click(&d, "write");
    QVERIFY(d.isVisible());
    QCOMPARE(env->messages.shown, std::vector<std::string>{"Chyba|Nelze inicializovat ústřednu."});
    QCOMPARE(value("USTREDNA", "Ustredna"), std::string("<none>"));
    QCOMPARE(station->captions, 0);
    QVERIFY(env->auditEntries().empty());
}

void SettingsTest::hwBufferCommandsNeedAnIdleBufferReader() {
    // The lambda returns the last message shown, or "not refused" when a reader was handed out. It
    // clears the messages first, so each check sees only its own refusal.
    auto refusal = [this] {
        env->messages.shown.clear();
        if (gui::hwBufferReaderForCommand(*station)) return std::string("not refused");
        return env->messages.last();
    };
    // The refusals are tried in order: viewing mode, no panel, a direct reader ("Buffer" 0), then
    // a buffer reader that reads continuously.
    station->app.runMode = app::RunMode::Viewing;
    QCOMPARE(refusal(), std::string("Informace|Funkce není k dispozici\nv režimu prohlížeč"));
    station->app.runMode = app::RunMode::Collection;
    QCOMPARE(refusal(),
             std::string("Informace|Není nastavena ústředna. Nastavení se provádí v menu Nastavení/Ústředna"));
    station->app.panels.setChosen(kUnspecified);
    QVERIFY(station->app.setupPanel());  // "Buffer" 0: a direct reader
    QCOMPARE(refusal(),
             std::string("Informace|Není nastaven HW-buffer. Nastavení se provádí v menu Nastavení/Sériový port"));

    SimulatedUnit sim({});
    QVERIFY(sim.ok);
    collectThroughBuffer(sim.pty.slavePath(), true);
    QVERIFY(station->app.device->reader()->isContinuous());
    QCOMPARE(refusal(), std::string("Informace|Vypněte průběžné čtení HW-bufferu v menu Nastavení/Sériový port"));
    env->messages.shown.clear();
    // The erase command with a null parent goes through the same refusal and shows one message and
    // no dialog.
    gui::runHwBufferEraseCommand(nullptr, *station);  // refused the same way: no dialog
    QCOMPARE(env->messages.shown.size(), size_t(1));
}

void SettingsTest::readTheHardwareBufferUntilItIsEmpty() {
    // The leading spaces of the first line do not reach history, where it appears as "ALARM ZONA
    // 1".
    SimulatedUnit sim({"  ALARM ZONA 1", "PORUCHA 2", "ALARM ZONA 3"});
    QVERIFY(sim.ok);
    collectThroughBuffer(sim.pty.slavePath(), false);
    // The timer is checked as running first, so the check after show() proves the dialog stopped
    // it.
    station->op.updateIntakeTimer();
    QVERIFY(station->timerSet.isActive(app::kTimerIntake));
    auto* reader = gui::hwBufferReaderForCommand(*station);
    QVERIFY(reader);

    gui::HwBufferReadDialog d(*station, *reader);
    d.show();
    QVERIFY(!station->timerSet.isActive(app::kTimerIntake));  // the dialog reads, not the main window
    auto* status = child<QLabel>(&d, "status");
    QCOMPARE(status->text(), QString::fromUtf8("Čekám na povel"));
    QVERIFY(!child<QPushButton>(&d, "stop")->isEnabled());

    // While reading, only stop is enabled, and reject() is ignored so the dialog cannot be closed
    // mid-read. QTRY polls the event loop for up to 30 s until the status says the read is done.
    click(&d, "continue");
    QVERIFY(d.reading());
    QVERIFY(!child<QPushButton>(&d, "continue")->isEnabled());
    QVERIFY(!child<QPushButton>(&d, "fromStart")->isEnabled());
    QVERIFY(!child<QPushButton>(&d, "back")->isEnabled());
    QVERIFY(child<QPushButton>(&d, "stop")->isEnabled());
    d.reject();  // no way out while reading
    QVERIFY(d.isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(status->text(), QString::fromUtf8("HW-buffer byl úspěšně přečten"), 30000);
    QVERIFY(!d.reading());
    QVERIFY(child<QPushButton>(&d, "continue")->isEnabled());
    QVERIFY(child<QPushButton>(&d, "back")->isEnabled());
    QVERIFY(!child<QPushButton>(&d, "stop")->isEnabled());
    QVERIFY(!reader->isContinuous());
    // History then holds five entries: the start marker, the three records and the success marker.
    QCOMPARE(historEvents(), (std::vector<std::string>{"* Zahájeno čtení HW-bufferu", "ALARM ZONA 1", "PORUCHA 2",
                                                       "ALARM ZONA 3", "* HW-buffer byl úspěšně přečten"}));

    // From the start of the unit's memory: the same records once more.
    click(&d, "fromStart");
    // The "first record" status is set at once on the click, before the second read finishes. That
    // read adds 5 more entries: a start-from-the-beginning marker at [5], the three records from
    // [6] and success at [9], 10 in all.
    QCOMPARE(status->text(), QString::fromUtf8("Ukazatel paměti bufferu byl nastaven na první záznam"));
    QTRY_COMPARE_WITH_TIMEOUT(status->text(), QString::fromUtf8("HW-buffer byl úspěšně přečten"), 30000);
    const auto events = historEvents();
    QCOMPARE(events.size(), size_t(10));
    QCOMPARE(events[5], std::string("* Zahájeno čtení HW-bufferu od začátku paměti"));
    QCOMPARE(events[6], std::string("ALARM ZONA 1"));
    QCOMPARE(events[9], std::string("* HW-buffer byl úspěšně přečten"));
    QCOMPARE(env->auditEntries(),
             (std::vector<std::string>{"|Čtení HW-bufferu", "|HW-buffer byl úspěšně přečten",
                                       "|Čtení HW-bufferu od začátku", "|HW-buffer byl úspěšně přečten"}));
    QVERIFY(!station->timerSet.isActive(app::kTimerIntake));  // left stopped
    click(&d, "back");
    QVERIFY(!d.isVisible());
}

void SettingsTest::stopReadingAndEraseTheBuffer() {
    std::vector<std::string> lines;
    // 200 records keep the read going long enough for stop to land mid-read. The wait for three
    // history texts means the start marker and at least two records are in.
    for (int i = 1; i <= 200; ++i) lines.push_back("UDALOST " + std::to_string(i));
    SimulatedUnit sim(lines);
    QVERIFY(sim.ok);
    collectThroughBuffer(sim.pty.slavePath(), false);
    auto* reader = gui::hwBufferReaderForCommand(*station);
    QVERIFY(reader);
    {
        gui::HwBufferReadDialog d(*station, *reader);
        d.show();
        click(&d, "continue");
        QTRY_VERIFY_WITH_TIMEOUT(historTexts().size() >= 3, 30000);
        // Stop acts at once: reading() is false and the interruption appears in status, history
        // and audit without waiting.
        click(&d, "stop");
        QVERIFY(!d.reading());
        QCOMPARE(child<QLabel>(&d, "status")->text(), QString::fromUtf8("Čtení HW-bufferu bylo přerušeno uživatelem"));
        QCOMPARE(historEvents().back(), std::string("* Čtení HW-bufferu bylo přerušeno uživatelem"));
        QCOMPARE(env->auditEntries().back(), std::string("|Čtení HW-bufferu bylo přerušeno uživatelem"));
        QVERIFY(child<QPushButton>(&d, "back")->isEnabled());
    }
    {
        // Each dialog lives in its own block, so it is destroyed before the next uses the same
        // reader. After a successful erase the erase button stays disabled.
        gui::HwBufferEraseDialog d(*station, *reader);
        d.show();
        click(&d, "erase");
        QCOMPARE(child<QLabel>(&d, "status")->text(), QString::fromUtf8("HW-Buffer byl úspěšně smazán"));
        QVERIFY(!child<QPushButton>(&d, "erase")->isEnabled());
        QCOMPARE(historEvents().back(), std::string("* HW-Buffer byl úspěšně smazán"));
        QCOMPARE(env->auditEntries().back(), std::string("|Mazání HW-bufferu"));
    }
    // Joining the server first means the unit's record count and erase counter are read with no
    // thread serving it.
    sim.finish();
    QCOMPARE(sim.unit.recordCount(), size_t(0));
    QCOMPARE(sim.unit.stats().erased, 1L);

    // A unit that does not answer: the erase fails after its wait.
    {
        // With the server stopped, nothing answers on the terminal, so the erase reports a
        // communication failure and history records it.
        gui::HwBufferEraseDialog d(*station, *reader);
        d.show();
        click(&d, "erase");
        QCOMPARE(child<QLabel>(&d, "status")->text(), QString::fromUtf8("Komunikace s HW-bufferem selhala"));
        QCOMPARE(historEvents().back(), std::string("* Mazání HW-bufferu selhalo"));
    }
}

// The window must be active before focus and Tab keys behave. Eight Tab presses walk the chain,
// and the expected order puts parity before the data and stop bits.
void SettingsTest::portDialogTabOrderFollowsTheFields() {
    gui::SerialPortDialog d(*station);
    d.show();
    d.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&d));
    d.findChild<QComboBox*>(QStringLiteral("port"))->setFocus();
    QStringList order;
    for (int i = 0; i < 8; ++i) {
        QWidget* w = QApplication::focusWidget();
        QVERIFY(w);
        // The editable port name's own field counts as the port.
        if (w->parentWidget() && w->parentWidget()->objectName() == QStringLiteral("port")) w = w->parentWidget();
        order << w->objectName();
        QTest::keyClick(w, Qt::Key_Tab);
    }
    QCOMPARE(order, QStringList({"port", "speed", "parity", "dataBits", "stopBits", "online", "buffer", "debugPort"}));
}

void SettingsTest::f1AndHelpButtonOpenTheDialogsPage() {
    gui::RunModeDialog mode(*station);
    gui::SerialPortDialog port(*station);
    for (QDialog* d : {static_cast<QDialog*>(&mode), static_cast<QDialog*>(&port)}) {
        d->show();
        d->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(d));
        // F1 goes to the focused widget, or to the dialog if nothing has focus. Together with the
        // help button each dialog adds two contexts: 1 for the run mode, 11 for the serial port.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : d, Qt::Key_F1);
        d->findChild<QPushButton*>(QStringLiteral("help"))->click();
        d->hide();
    }
    QCOMPARE(station->helpContexts, std::vector<int>({1, 1, 11, 11}));
}

// QTEST_MAIN supplies main() with an application object. The .moc include is needed because the
// Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(SettingsTest)
#include "tst_settings.moc"
