// The attendance dialogs over a test station: codes and readers with their detail dialogs, the
// presence view with its timer and correction, the export settings and the batch export.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "attendance/exporter.h"
#include "devices/device.h"
#include "gui/attendance/attendance_commands.h"
#include "gui/attendance/attendance_dialogs.h"
#include "gui/operators/station_fixture.h"
#include "platform/app_error.h"
#include "text/cz.h"
#include "text/dates.h"

using namespace vrx;
using namespace vrx::test;

namespace {
// Turns a UTF-8 literal into a QString, so expected texts with Czech letters compare equal to what
// the dialogs show.
QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}
}  // namespace

// Each test slot runs against a fresh station: Qt calls init before every slot and cleanup after
// it, so no table, setting or message carries over between tests.
class AttendanceTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    // Builds the environment first and the station over it, then points the export directory
    // setting at a new folder and fills the codes and readers tables that every test starts from.
    void init() {
        env = std::make_unique<StationEnvironment>();
        station = std::make_unique<TestStation>();
        station->rights = operators::fullRights();
        station->app.panels.setChosen(24);  // PC 4020 V3.0: 1500 codes, readers 11–162
        exportDir = env->dir.path() + "/export";
        QDir().mkpath(QString::fromStdString(exportDir));
        // The export settings dialog shows this path (checked in exportSettings), and the batch
        // export writes its day files into it.
        QVERIFY(settings().writeString("ADRESARE", "Export", exportDir));
        TABKODY k;
        QVERIFY(k.create());
        QVERIFY(k.open(0, 1, 0));
        // Three codes: Eva (7, absent), Jan (12, present, reader "31") and "Lékař" (40, type 1).
        // The presence view lists only the two of type 0, and code 40's name is the reason offered
        // in Jan's correction.
        struct {
            int kod, typ;
            const char *jmeno, *prijmeni, *uni;
            bool in;
            const char* ctecka;
        } rows[] = {{7, 0, "Eva", "Malá", "77", false, ""},
                    {12, 0, "Jan", "Novák", "0012", true, "31"},
                    {40, 1, "Lékař", "", "5", false, ""}};
        for (const auto& r : rows) {
            k.clearRecord();
            k.rec.Kod = r.kod;
            k.rec.Typ = r.typ;
            // Names are stored converted to CP1250, while list lines are compared as UTF-8 through
            // u().
            setText(k.rec.Jmeno, text::utf8ToCp1250(r.jmeno));
            setText(k.rec.Prijmeni, text::utf8ToCp1250(r.prijmeni));
            // Jan's "0012" shows up as a field of the exported line. His reader "31" matches no
            // reader in the readers table, which the correction dialog has to handle.
            setText(k.rec.UniCislo, r.uni);
            setText(k.rec.Ctecka, r.ctecka);
            k.rec.Pritomen = r.in;
            QVERIFY(k.save(1));
        }
        TABCTECKY c;
        QVERIFY(c.create());
        QVERIFY(c.open(0, 1, 0));
        c.clearRecord();
        // Reader 11 is the only defined reader, with attendance on and purpose 1. The readers test
        // adds 162 and sets its purpose to 2.
        c.rec.Cislo = 11;
        setText(c.rec.Popis, "Vchod");
        c.rec.Dochazka = true;
        c.rec.Ucel = 1;
        QVERIFY(c.save(1));
    }
    // Releases the objects in the reverse order of creation, so the station goes before the
    // environment it was built over.
    void cleanup() {
        station.reset();
        env.reset();
    }

    void codesListAndDetail();
    void codesFullTableAndViewOnly();
    void readers();
    void presenceTimerAndCorrection();
    void exportSettings();
    void batchExport();
    void aLostAuditEntryIsReportedOnce();
    // Supplies the rows for emptyTablesListNothing by Qt's "_data" naming rule.
    void emptyTablesListNothing_data();
    void emptyTablesListNothing();

  private:
    // Gives each test its temporary directory, the recorded messages with their preset answers,
    // and the audit entries.
    std::unique_ptr<StationEnvironment> env;
    std::unique_ptr<TestStation> station;
    std::string exportDir;
};

// List lines are fixed-width columns in code order: code, kind, first name, surname. The label
// shows the count of 3, and the first row is selected on opening.
void AttendanceTest::codesListAndDetail() {
    gui::DLGKODY d(*station);
    QVERIFY(d.tableOpen());
    d.show();
    auto* list = child<QListWidget>(&d, "41503");
    QCOMPARE(list->count(), 3);
    QCOMPARE(list->item(1)->text(), u("12     OP    Jan             Novák                "));
    QCOMPARE(child<QLabel>(&d, "41505")->text(), QString("3"));
    QCOMPARE(list->currentRow(), 0);

    // The detail of Eva: a person; switching to an event code enables its fields and picks "Odchod".
    d.openDetail = [&](int mode, long position) {
        QCOMPARE(mode, 3);
        QCOMPARE(position, 1L);
        gui::DLGKODDETAIL detail(*station, mode, position, 0, &d);
        QVERIFY(detail.tableOpen());
        auto* code = child<QComboBox>(&detail, "41808");
        QCOMPARE(code->itemText(0), QString("7"));
        QCOMPARE(code->itemText(1), QString("1"));
        QCOMPARE(child<QLineEdit>(&detail, "40101")->text(), QString("Eva"));
        // For a person, the event text field is disabled. Checking the event radio swaps which
        // fields are enabled and preselects "Odchod" (41804).
        QVERIFY(!child<QLineEdit>(&detail, "43301")->isEnabled());
        child<QRadioButton>(&detail, "41807")->setChecked(true);
        QVERIFY(child<QLineEdit>(&detail, "43301")->isEnabled());
        QVERIFY(!child<QLineEdit>(&detail, "40101")->isEnabled());
        QVERIFY(child<QRadioButton>(&detail, "41804")->isChecked());
        type(&detail, "43301", u("Služebně"));
        // 1501 is one past the 1500 codes of the chosen panel, so saving is refused with the range
        // message and the dialog stays open. 1500, the upper bound, is accepted.
        type(&detail, "41809", "1501");
        click(&detail, "40303");
        QCOMPARE(QString::fromStdString(env->messages.last()),
                 u("Chyba|Unikátní číslo události musí být v rozsahu 1 až 1500."));
        QVERIFY(detail.result() != QDialog::Accepted);
        type(&detail, "41809", "1500");
        click(&detail, "40303");
        QCOMPARE(detail.result(), int(QDialog::Accepted));
    };
    // After the detail is accepted, row 0 is reloaded as the event code "Služebně" with kind "DO",
    // and the selection stays on row 0.
    click(&d, "41201");
    QCOMPARE(list->item(0)->text(), u("7      DO    Služebně                             "));
    QCOMPARE(list->currentRow(), 0);

    // Order by surname, search, delete with its question and audit.
    child<QComboBox>(&d, "41501")->setCurrentIndex(2);
    QCOMPARE(list->item(2)->text().left(6), QString("12    "));
    type(&d, "41504", "nov");
    click(&d, "41502");
    QCOMPARE(list->currentRow(), 2);
    // Answers yes in advance to the question "Zrušit záznam ?". After the delete, 2 rows remain,
    // the selection moves to row 1, and an audit entry names the deleted person.
    env->messages.answers = {true};
    click(&d, "41203");
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->currentRow(), 1);
    QCOMPARE(env->messages.asked.back(), std::string("Zrušit záznam ?"));
    QVERIFY(env->auditEntries().back().find("Smazání kódu Jan Novák") != std::string::npos);

    // "Zpět" stores the name insertion flag.
    child<QCheckBox>(&d, "40901")->setChecked(true);
    // "Zpět" stores the checkbox both in the station's flag and in the setting VkladaniJmen.
    // setInsertNames(false) then resets the flag that insertNames() reads.
    click(&d, "40103");
    QVERIFY(station->app.insertNamesFlag);
    QVERIFY(insertNames());
    setInsertNames(false);
    QCOMPARE(settings().readNumber("SYSTEM", "VkladaniJmen", 0), 1);
}

// Picks the panel type with the smallest positive capacity, so the table fills up quickly.
void AttendanceTest::codesFullTableAndViewOnly() {
    // The panel type with the fewest codes, its table filled up.
    int smallest = -1;
    for (int i = 0; i < station->app.panels.count(); ++i) {
        int type = 0, capacity = 0;
        const char* name = nullptr;
        if (station->app.panels.entry(i, type, name, capacity) && capacity > 0 &&
            (smallest < 0 || capacity < station->app.panels.at(smallest)->capacity))
            smallest = i;
    }
    station->app.panels.setChosen(smallest);
    const int maximum = station->app.panels.chosenCapacity();
    {
        TABKODY k;
        QVERIFY(k.open(0, 1, 0));
        QVERIFY(k.beginTransaction());
        // New codes start at 100 so they never collide with 7, 12 and 40. The loop stops when
        // recordCount reaches the capacity, so the three existing rows count toward it.
        for (int code = 100; k.recordCount() < maximum; ++code) {
            k.clearRecord();
            k.rec.Kod = code;
            setText(k.rec.Jmeno, "X");
            QVERIFY(k.save(1));
        }
        QVERIFY(k.commitTransaction());
    }
    gui::DLGKODY d(*station);
    bool opened = false;
    d.openDetail = [&](int, long) { opened = true; };
    // With the table full, "add" (41202) shows an information message and never calls the detail
    // hook.
    click(&d, "41202");
    QVERIFY(!opened);
    QCOMPARE(QString::fromStdString(env->messages.last()), u("Informace|Tabulka kódů je již plná."));

    // With right 20106 set to read-only, add and delete are disabled, the edit button reads
    // "Zobrazit", and the detail dialog's save button is disabled.
    station->rights = operators::defaultRights();
    station->rights[operators::rightIndex(20106)] = operators::kRightRead;
    gui::DLGKODY view(*station);
    QVERIFY(!child<QPushButton>(&view, "41202")->isEnabled());
    QVERIFY(!child<QPushButton>(&view, "41203")->isEnabled());
    QCOMPARE(child<QPushButton>(&view, "41201")->text(), QString("Zobrazit"));
    gui::DLGKODDETAIL detail(*station, 3, 1, 0);
    QVERIFY(!child<QPushButton>(&detail, "40303")->isEnabled());
}

void AttendanceTest::readers() {
    gui::DLGCTECKY d(*station);
    QVERIFY(d.tableOpen());
    auto* list = child<QListWidget>(&d, "41503");
    QCOMPARE(list->item(0)->text(), QString("11     ANO        Vchod"));
    // Adding passes position 0. Reader 13 is refused as invalid; 162, together with purpose radio
    // 41804, is accepted and stored with Ucel 2.
    d.openDetail = [&](long position) {
        QCOMPARE(position, 0L);
        gui::DLGCTECKADETAIL detail(*station, position, &d);
        QVERIFY(child<QCheckBox>(&detail, "43305")->isChecked());
        type(&detail, "43303", "13");
        type(&detail, "43301", "Brána");
        click(&detail, "40303");
        QCOMPARE(QString::fromStdString(env->messages.last()), u("Chyba|Neplatné číslo čtečky."));
        type(&detail, "43303", "162");
        child<QRadioButton>(&detail, "41804")->setChecked(true);
        click(&detail, "40303");
        QCOMPARE(detail.result(), int(QDialog::Accepted));
    };
    // After the add, the list shows 2 readers, the count label reads 2, and an audit entry names
    // reader 162.
    click(&d, "41202");
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->item(1)->text(), u("162     ANO        Brána"));
    QCOMPARE(child<QLabel>(&d, "41505")->text(), QString("2"));
    QVERIFY(env->auditEntries().back().find("Přidání nebo změna čtečky 162") != std::string::npos);
    TABCTECKY c;
    QVERIFY(c.open(0, 0, 0));
    QVERIFY(c.findReader(162));
    QCOMPARE(c.rec.Ucel, 2);
}

void AttendanceTest::presenceTimerAndCorrection() {
    // An interval of 5 seconds in the settings becomes a timer of 5000 ms once the dialog opens.
    QVERIFY(settings().writeNumber("EXPORT", "Interval", 5));
    gui::DLGEVID d(*station);
    QVERIFY(d.tableOpen());
    auto* list = child<QListWidget>(&d, "41503");
    QCOMPARE(list->count(), 2);  // no event codes
    QCOMPARE(list->item(0)->text(), u("007 Eva             Malá            N                                 "));
    QCOMPARE(child<QLabel>(&d, "41505")->text(), QString("2"));
    // Label 42202 counts the people present. At first only Jan is present.
    QCOMPARE(child<QLabel>(&d, "42202")->text(), QString("1"));
    QVERIFY(d.timer()->isActive());
    QCOMPARE(d.timer()->interval(), 5000);

    // Eva arrives at another station.
    {
        TABKODY k;
        QVERIFY(k.open(0, 1, 0));
        QVERIFY(k.findCode(7));
        k.rec.Pritomen = true;
        QVERIFY(k.save(0));
    }
    // A tick changes nothing unless automatic update (42204) is checked and the interval is
    // nonzero. With an interval of 0, the timer keeps running anyway.
    d.timerTick();  // not ticked: no change
    QVERIFY(list->item(0)->text().contains(u("Malá            N")));
    child<QCheckBox>(&d, "42204")->setChecked(true);
    type(&d, "42203", "0");
    d.timerTick();  // interval 0: no change, the timer keeps running
    QVERIFY(list->item(0)->text().contains(u("Malá            N")));
    QVERIFY(d.timer()->isActive());
    // With 7 seconds, the tick reloads the list: Eva is now "P", 2 people are present, row 1 stays
    // selected, and the timer is reset to 7000 ms.
    type(&d, "42203", "7");
    list->setCurrentRow(1);
    d.timerTick();
    QVERIFY(list->item(0)->text().contains(u("Malá            P")));
    QCOMPARE(child<QLabel>(&d, "42202")->text(), QString("2"));
    QCOMPARE(list->currentRow(), 1);
    QCOMPARE(d.timer()->interval(), 7000);

    // The search does not wrap.
    type(&d, "41504", "eva");
    click(&d, "41502");
    QCOMPARE(QString::fromStdString(env->messages.last()), QString("Informace|Nenalezeno"));

    // Jan's reader "31" is no defined reader: no selection, cleared when saved.
    d.openCorrection = [&](int orderIndex, long position) {
        gui::DLGEVIDETAIL detail(*station, orderIndex, position, &d);
        QVERIFY(detail.tableOpen());
        QCOMPARE(child<QLineEdit>(&detail, "41802")->text(), u("Novák"));
        auto* reader = child<QComboBox>(&detail, "43102");
        QCOMPARE(reader->currentIndex(), -1);
        QCOMPARE(reader->count(), 2);
        auto* reason = child<QComboBox>(&detail, "43104");
        QCOMPARE(reason->itemText(1), u("Lékař"));
        reason->setCurrentIndex(1);
        child<QCheckBox>(&detail, "43103")->setChecked(false);
        click(&detail, "40303");
        QCOMPARE(detail.result(), int(QDialog::Accepted));
    };
    list->setCurrentRow(1);
    click(&d, "41201");
    QVERIFY(list->item(1)->text().endsWith(u("Lékař")));
    QVERIFY(list->item(1)->text().contains(u("Novák           N")));
    QVERIFY(env->auditEntries().back().find("Jan Novák odchod ručně") != std::string::npos);

    // Closing stores the automatic update flag and the 7-second interval in the settings and stops
    // the timer.
    click(&d, "40103");
    QCOMPARE(settings().readNumber("EXPORT", "AutoAktualizace", 0), 1);
    QCOMPARE(settings().readNumber("EXPORT", "Interval", 0), 7);
    QVERIFY(!d.timer()->isActive());
}

// The stored format is "Resort" in mixed case, which does not select the Resort radio. With no
// "Kod" setting, the Latin2 radio is chosen.
void AttendanceTest::exportSettings() {
    QVERIFY(settings().writeString("EXPORT", "Format", "Resort"));
    {
        gui::DLGNASTEXPORT d(*station);
        QVERIFY(child<QRadioButton>(&d, "40412")->isChecked());  // only "RESORT" exactly shows Resort
        QVERIFY(child<QRadioButton>(&d, "40411")->isChecked());  // no "Kod": Latin2
        QCOMPARE(child<QLineEdit>(&d, "40401")->text(), QString::fromStdString(exportDir));
        child<QCheckBox>(&d, "43401")->setChecked(true);
        child<QRadioButton>(&d, "40413")->setChecked(true);
        child<QRadioButton>(&d, "40410")->setChecked(true);
        child<QRadioButton>(&d, "41904")->setChecked(true);
        // Saving with online export on writes "RESORT" in capitals, code page 1250, fragmentation
        // and detection, and creates the station's exporter.
        click(&d, "40303");
        QCOMPARE(d.result(), int(QDialog::Accepted));
    }
    QCOMPARE(settings().readNumber("EXPORT", "Online", 0), 1);
    QCOMPARE(settings().readString("EXPORT", "Format", "", 20), std::string("RESORT"));
    QCOMPARE(settings().readNumber("EXPORT", "Kod", 0), 1250);
    QCOMPARE(settings().readNumber("EXPORT", "Fragmentace", 0), 1);
    QCOMPARE(settings().readNumber("EXPORT", "Detekce", 0), 1);
    QVERIFY(station->app.exporter != nullptr);
    QVERIFY(env->auditEntries().back().find("Změna nastavení exportu") != std::string::npos);

    // Off again: the running exporter goes.
    gui::DLGNASTEXPORT d(*station);
    child<QCheckBox>(&d, "43401")->setChecked(false);
    click(&d, "40303");
    QVERIFY(station->app.exporter == nullptr);
}

// "Zapsat" of the export settings and a batch export with the audit table gone: the entry that
// cannot be written is reported once, with its cause, and the action is done.
void AttendanceTest::aLostAuditEntryIsReportedOnce() {
    {
        // A history row gives the later batch export something to process.
        TABHISTOR h;
        QVERIFY(h.create());
        QVERIFY(h.open(0, 1, 0));
        h.clearRecord();
        h.rec.Cislo = 1;
        h.rec.Datum = text::dayFromParts(5, 3, 2003);
        setText(h.rec.Retezec, "07:58 Alarm zona 3");
        QVERIFY(h.save(1));
    }
    // With the audit table's file deleted, every audit write fails from here on.
    QVERIFY(std::filesystem::remove(env->shared + "/AUDIT.DB"));
    auto auditMessages = [this] {
        return std::count_if(env->messages.shown.begin(), env->messages.shown.end(),
                             [](const std::string& m) { return m.find("AUDIT") != std::string::npos; });
    };
    {
        gui::DLGNASTEXPORT d(*station);
        click(&d, "40303");
        QCOMPARE(d.result(), int(QDialog::Accepted));
    }
    // The settings are still saved, and exactly one error message appears. It begins with the
    // AUDIT error line and names the missing file.
    QCOMPARE(env->messages.shown.size(), size_t(1));
    QVERIFY(env->messages.last().rfind("Chyba|Nelze zapsat do tabulky AUDIT\n", 0) == 0);
    QVERIFY(env->messages.last().find("AUDIT.DB") != std::string::npos);
    gui::DLGEXPORT d(*station);
    QVERIFY(d.tableOpen());
    // Button "1" runs the export. Its failed audit entry adds exactly one more message, so both
    // shown messages mention AUDIT.
    click(&d, "1");
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(env->messages.shown.size(), size_t(2));
    QCOMPARE(auditMessages(), 2);
}

void AttendanceTest::batchExport() {
    {
        TABHISTOR h;
        QVERIFY(h.create());
        QVERIFY(h.open(0, 1, 0));
        // Each history line is built in fixed columns: the time at the start, door text padded
        // from column 29, then code "12" and text from column 55. The same line is saved for 5 and
        // 6 March 2003.
        const long day = text::dayFromParts(5, 3, 2003);
        std::string line = "07:58";
        line.resize(29, ' ');
        line += "01 Dvere 1 PRICHOD";
        line.resize(55, ' ');
        line += "12 PRISTUP POVOLEN";
        int n = 0;
        for (long d : {day, day + 1}) {
            h.clearRecord();
            h.rec.Cislo = ++n;
            h.rec.Datum = d;
            setText(h.rec.Retezec, line);
            QVERIFY(h.save(1));
        }
    }
    QVERIFY(settings().writeNumber("EXPORT", "Kod", 1250));
    // A stale file for 6 March must be replaced, not appended to.
    std::ofstream(exportDir + "/20030306.DAT") << "stale\r\n";
    gui::DLGEXPORT d(*station);
    QVERIFY(d.tableOpen());
    // The date range fields start out as the first and last day in the history: 5.3.2003 to
    // 6.3.2003.
    QCOMPARE(child<QLineEdit>(&d, "41902")->text(), QString(" 5. 3.2003"));
    QCOMPARE(child<QLineEdit>(&d, "41901")->text(), QString(" 6. 3.2003"));
    click(&d, "1");
    QCOMPARE(d.result(), int(QDialog::Accepted));
    std::ifstream in(exportDir + "/20030306.DAT", std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The 6 March file holds only its own day's single line, in code page 1250, with Jan's "0012"
    // and name.
    QCOMPARE(QString::fromStdString(text::cp1250ToUtf8(content)), u("6;3;2003;7;58;11;0012;1;Příchod;Jan;Novák\r\n"));
    QVERIFY(env->auditEntries().back().find("Export proveden") != std::string::npos);

    // The directory checks of the command.
    QVERIFY(settings().writeString("ADRESARE", "Export", ""));
    try {
        gui::runBatchExportCommand(nullptr, *station);
        QFAIL("no error");
    } catch (const AppError& e) {
        QCOMPARE(e.message, 17);
    }
    QVERIFY(settings().writeString("ADRESARE", "Export", exportDir + "/none"));
    try {
        gui::runBatchExportCommand(nullptr, *station);
        QFAIL("no error");
    } catch (const AppError& e) {
        QCOMPARE(e.message, 18);
    }
}

// Each row names a dialog and, optionally, the text of the order combo entry to choose after
// opening.
void AttendanceTest::emptyTablesListNothing_data() {
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("order");  // the entry of the order combo chosen after opening; empty: none
    QTest::newRow("codes") << "codes" << QString();
    QTest::newRow("codes by surname") << "codes" << u("Příjmení");
    QTest::newRow("readers") << "readers" << QString();
    QTest::newRow("presence") << "presence" << QString();
    QTest::newRow("presence by code") << "presence" << u("Kód");
}

void AttendanceTest::emptyTablesListNothing() {
    QFETCH(QString, dialog);
    QFETCH(QString, order);
    {
        // Recreates both tables empty before the dialog opens, replacing the rows from init.
        TABKODY k;
        QVERIFY(k.create());  // empty
        TABCTECKY c;
        QVERIFY(c.create());
    }
    std::unique_ptr<QDialog> d;
    if (dialog == "codes") d = std::make_unique<gui::DLGKODY>(*station);
    if (dialog == "readers") d = std::make_unique<gui::DLGCTECKY>(*station);
    if (dialog == "presence") d = std::make_unique<gui::DLGEVID>(*station);
    d->show();
    // Changing the order reloads the list, which must stay empty too.
    if (!order.isEmpty()) {
        auto* combo = child<QComboBox>(d.get(), "41501");
        combo->setCurrentIndex(combo->findText(order));
    }
    auto* list = child<QListWidget>(d.get(), "41503");
    QStringList lines;
    for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
    QCOMPARE(lines, QStringList{});
    // Label 41505 must read "0" in every dialog, and the presence dialog's present-count label
    // (42202) must read "0" as well.
    QCOMPARE(child<QLabel>(d.get(), "41505")->text(), QString("0"));
    if (dialog == "presence") QCOMPARE(child<QLabel>(d.get(), "42202")->text(), QString("0"));
}

QTEST_MAIN(AttendanceTest)
#include "tst_attendance.moc"
