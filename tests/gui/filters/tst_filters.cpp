// The filter dialogs, the search over the log windows, the deletion of records of the full
// operating log and the presentation settings, driven offscreen through their controls.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QtTest>

#include <filesystem>
#include <fstream>

#include "gui/filters/filter_commands.h"
#include "gui/filters/filter_dialogs.h"
#include "gui/filters/presentation_dialogs.h"
#include "gui/logs/logokno.h"
#include "gui/operators/station_fixture.h"
#include "logs/deniky.h"
#include "logs/filtermgr.h"
#include "platform/app_error.h"
#include "text/cz.h"
#include "text/dates.h"

using namespace vrx;
using namespace vrx::test;

namespace {

// Lines "line 0", "line 1", ... with "ALARM" in lines 5, 50 and 97.
class Lines : public gui::LogSource {
  public:
    // Fixed count of 100, so the search test can run past the last match at 97.
    int count() override { return 100; }
    // Returns up to n lines starting at first, clipped at count(); out is cleared first so no
    // lines of an earlier request remain.
    void lines(int first, int n, gui::LineForm, std::vector<gui::LogLine>& out) override {
        out.clear();
        for (int i = first; i < first + n && i < count(); ++i) {
            std::string t = "line " + std::to_string(i);
            if (i == 5 || i == 50 || i == 97) t += " ALARM";
            out.push_back(gui::LogLine{t, 0, 0xFFFFFF});
        }
    }
};

// An operation's online printer that only keeps the pointer.
struct Printer : app::OnlinePrinter {
    // Holds whatever setLastRecordNumber last wrote, so the deletion test can read where the
    // pointer was moved.
    long last = 0;
    bool active() override { return false; }
    void print() override {}
    long lastRecordNumber() const override { return last; }
    void setLastRecordNumber(long n) override { last = n; }
};

// Short helper for UTF-8 literals with Czech letters.
QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

}  // namespace

// Each test gets a fresh environment, a station with full rights, freshly created FILTRY and
// HISTOR tables and a media directory with two pictures, two sounds and one other file in mixed
// letter case.
class FiltersTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void init() {
        env = std::make_unique<StationEnvironment>();
        station = std::make_unique<TestStation>();
        station->rights = operators::fullRights();
        TABFILTRY f;
        QVERIFY(f.create());
        TABHISTOR h;
        QVERIFY(h.create());
        media = env->dir.path() + "/media";
        std::filesystem::create_directories(media);
        // Each file holds one byte; only the names matter to the dialogs.
        for (const char* name : {"poplach.bmp", "KAMERA.GIF", "zvuk.wav", "SIRENA.WAV", "jiny.txt"})
            std::ofstream(media + "/" + name) << "x";
        // Picture and sound lists of the filter detail dialog are filled from this directory.
        station->app.soundDirectory_ = media;
    }
    void cleanup() {
        station.reset();
        env.reset();
    }

    void viewOnlyWithoutWriteRight();
    void detailWritesFlagsAndRefusesBadMasks();
    void listDeletesAndSearches();
    void selectionDialogsMoveAndWrite();
    void searchStepsFromMatchToMatch();
    void deletionRenumbersWithIntakePaused();
    void deletionRefusesDatesItCannotUse_data();
    void deletionRefusesDatesItCannotUse();
    void toolsAndMediaSettings();
    void mediaNamesTooLongForTheTableAreRefused_data();
    void mediaNamesTooLongForTheTableAreRefused();
    void storedToolNamesLongerThanTypingAreKept_data();
    void storedToolNamesLongerThanTypingAreKept();

  private:
    // Records 1 to 31, one a day of January 2026, "den 1" to "den 31".
    void january() {
        // Record number d gets day d, so after a deletion a record's text shows which original day
        // it was.
        TABHISTOR h;
        QVERIFY(h.open(0, 1, 0));
        for (int d = 1; d <= 31; ++d) {
            h.clearRecord();
            h.rec.Cislo = d;
            h.rec.Datum = text::dayFromParts(d, 1, 2026);
            setText(h.rec.Retezec, "den " + std::to_string(d));
            QVERIFY(h.save(1));
        }
    }
    // Appends a filter with the given mask; logs is written into Denik unchanged.
    void addFilter(const char* mask, int logs) {
        TABFILTRY t;
        QVERIFY(t.open(0, 1, 0));
        t.clearRecord();
        setText(t.rec.Maska, mask);
        t.rec.Denik = logs;
        QVERIFY(t.save(1));
    }
    // Text of every row in display order.
    QStringList items(QListWidget* l) {
        QStringList out;
        for (int i = 0; i < l->count(); ++i) out << l->item(i)->text();
        return out;
    }

    std::unique_ptr<StationEnvironment> env;
    std::unique_ptr<TestStation> station;
    std::string media;
};

// With only the read right, the filter list opens view-only: two buttons disabled, the edit button
// relabelled "Zobrazit", and in the detail the write button disabled while the mask is still
// shown.
void FiltersTest::viewOnlyWithoutWriteRight() {
    addFilter("ALARM", 3);
    station->rights[10] = operators::kRightRead;  // 20111: "Čtení"
    // Both flags start true so the test can see the list clear them on opening.
    filters::LogChanges changes{true, true};
    gui::DLGFILTRY list(*station, changes, nullptr);
    QVERIFY(list.tableOpen());
    QVERIFY(!changes.upd && !changes.epd);  // cleared on opening
    QVERIFY(!child<QPushButton>(&list, "41202")->isEnabled());
    QVERIFY(!child<QPushButton>(&list, "41203")->isEnabled());
    QCOMPARE(child<QPushButton>(&list, "41201")->text(), QString("Zobrazit"));
    // 41505 shows the number of filters, here 1.
    QCOMPARE(child<QLabel>(&list, "41505")->text(), QString("1"));
    // Change mode at position 1, the only filter.
    gui::DLGFILTRDETAIL detail(*station, changes, filters::FilterEditor::kChange, 1, nullptr);
    QVERIFY(!child<QPushButton>(&detail, "40303")->isEnabled());
    QCOMPARE(child<QLineEdit>(&detail, "41301")->text(), QString("ALARM"));
}

// The filter detail refuses previews without a file, an empty mask, a duplicate mask and a regular
// expression that would catch no event, keeping the input each time; a valid filter is stored and
// audited.
void FiltersTest::detailWritesFlagsAndRefusesBadMasks() {
    addFilter("ALARM", 0);
    filters::LogChanges changes;
    gui::DLGFILTRDETAIL d(*station, changes, filters::FilterEditor::kNew, 0, nullptr);
    d.show();
    auto* pictures = child<QComboBox>(&d, "41307");
    auto* sounds = child<QComboBox>(&d, "41308");
    QCOMPARE(pictures->itemText(0), u("ŽÁDNÝ"));
    // The .txt file is left out and names are matched regardless of case, so each list holds
    // "ŽÁDNÝ" plus two files.
    QCOMPARE(pictures->count(), 3);  // ŽÁDNÝ, KAMERA.GIF, poplach.bmp
    QCOMPARE(sounds->count(), 3);    // ŽÁDNÝ, SIRENA.WAV, zvuk.wav
    QCOMPARE(pictures->currentIndex(), 0);

    // Index 0 is "ŽÁDNÝ", so the preview button reports that no picture is chosen.
    click(&d, "41402");  // no picture chosen
    QCOMPARE(QString::fromStdString(env->messages.last()), u("Chyba|Není vybrán soubor s obrázkem."));
    click(&d, "41309");
    QCOMPARE(QString::fromStdString(env->messages.last()), u("Chyba|Není vybrán soubor se zvukem."));
    std::string previewed;
    // The preview hook is replaced so no window opens; it receives the chosen file name.
    d.previewPicture = [&](const std::string& name) { previewed = name; };
    pictures->setCurrentIndex(pictures->findText("poplach.bmp"));
    click(&d, "41402");
    QCOMPARE(previewed, std::string("poplach.bmp"));

    click(&d, "40303");  // empty mask
    QCOMPARE(QString::fromStdString(env->messages.last()), u("Chyba|Není zadána maska."));
    type(&d, "41301", "ALARM");
    child<QCheckBox>(&d, "41311")->setChecked(true);
    click(&d, "40303");
    QCOMPARE(QString::fromStdString(env->messages.last()), u("Chyba|Duplicitní maska."));
    QVERIFY(d.isVisible());  // the input is kept
    QCOMPARE(child<QLineEdit>(&d, "41301")->text(), QString("ALARM"));
    // An 80-character mask with the regular expression option is refused with a message that it
    // would catch no event, and the dialog stays open.
    type(&d, "41301", QString(80, 'x'));
    child<QRadioButton>(&d, "41315")->setChecked(true);  // regular expression
    click(&d, "40303");
    QVERIFY(QString::fromStdString(env->messages.last()).contains(u("nezachytila by žádnou událost")));
    QVERIFY(d.isVisible());

    // Replaces the colour picker: sets the colour and returns true as if the operator accepted.
    d.chooseColour = [](int& c) {
        c = 0x0000FF;
        return true;
    };
    click(&d, "41305");
    QCOMPARE(d.foreground(), 0x0000FF);
    // 0x0000FF is shown as QColor(255, 0, 0): the low byte is taken as red.
    QCOMPARE(child<QLabel>(&d, "41303")->palette().color(QPalette::Window), QColor(255, 0, 0));
    // Replaces the program chooser; its result lands in field 41314.
    d.chooseProgram = [] { return QStringLiteral("/usr/bin/siren"); };
    click(&d, "41312");
    QCOMPARE(child<QLineEdit>(&d, "41314")->text(), QStringLiteral("/usr/bin/siren"));
    type(&d, "41301", "POPLACH");
    child<QRadioButton>(&d, "41317")->setChecked(true);
    sounds->setCurrentIndex(sounds->findText("SIRENA.WAV"));
    click(&d, "40303");
    // A successful write closes the dialog; only the UPD flag is set, matching Denik == kScopeUpd
    // checked below.
    QVERIFY(!d.isVisible());
    QVERIFY(changes.upd);
    QVERIFY(!changes.epd);
    TABFILTRY t;
    QVERIFY(t.open(0, 0, 0));
    QVERIFY(t.findMask("POPLACH"));
    QCOMPARE(std::string(t.rec.Obrazek), std::string("poplach.bmp"));
    QCOMPARE(std::string(t.rec.Zvuk), std::string("SIRENA.WAV"));
    QCOMPARE(std::string(t.rec.Program), std::string("/usr/bin/siren"));
    QCOMPARE(t.rec.Popredi, 0x0000FF);
    QCOMPARE(t.rec.Denik, kScopeUpd);
    QCOMPARE(env->auditEntries().back(), std::string("|Přidání nebo změna filtru POPLACH"));

    // A picture-only change of that UPD filter sets no flag.
    filters::LogChanges again;
    // Position 2 is POPLACH, written after ALARM.
    gui::DLGFILTRDETAIL e(*station, again, filters::FilterEditor::kChange, 2, nullptr);
    auto* p2 = child<QComboBox>(&e, "41307");
    QCOMPARE(p2->currentText(), QString("poplach.bmp"));
    QCOMPARE(child<QComboBox>(&e, "41308")->currentText(), QString("SIRENA.WAV"));
    p2->setCurrentIndex(p2->findText("KAMERA.GIF"));
    click(&e, "40303");
    // Changing only the picture sets neither flag.
    QVERIFY(!again.upd && !again.epd);
}

// The filter list shows one line per filter, searches from the line after the selection with a
// wrap-around question, deletes after a confirmation and opens the detail of the selected line.
void FiltersTest::listDeletesAndSearches() {
    addFilter("A-NIKDE", 0);
    addFilter("B-OBA", 3);
    addFilter("C-UPD", 2);
    filters::LogChanges changes;
    gui::DLGFILTRY d(*station, changes, nullptr);
    d.show();
    auto* list = child<QListWidget>(&d, "41503");
    QCOMPARE(list->count(), 3);
    // Each line lists the logs, then the mask left-justified in 30 characters (arg width -30),
    // then "-/-/-".
    QCOMPARE(list->item(1)->text(), QString("UPD EPD   %1   -/-/-").arg("B-OBA", -30));
    QCOMPARE(list->currentRow(), 0);

    // The search: from the line after the selected one, letters without case.
    type(&d, "41504", "c-upd");
    // Searching from row 0 finds C-UPD at row 2.
    click(&d, "41502");
    QCOMPARE(list->currentRow(), 2);
    // From row 2 the search passes the end; the queued yes answer restarts from the top and lands
    // on row 1.
    type(&d, "41504", "b-oba");
    env->messages.answers = {true};  // "Nenalezeno. Zahájit hledání od začátku seznamu ?"
    click(&d, "41502");
    QCOMPARE(list->currentRow(), 1);

    env->messages.answers = {false};
    // Answering no to "Zrušit záznam ?" keeps all three filters.
    click(&d, "41203");
    QCOMPARE(env->messages.asked.back(), std::string("Zrušit záznam ?"));
    QCOMPARE(list->count(), 3);
    env->messages.answers = {true};
    // Deleting B-OBA leaves row 1 selected (now C-UPD); B-OBA applied to both logs, so both flags
    // are set and the count shows 2.
    click(&d, "41203");
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->currentRow(), 1);
    QVERIFY(changes.upd && changes.epd);
    QCOMPARE(child<QLabel>(&d, "41505")->text(), QString("2"));
    QCOMPARE(env->auditEntries().back(), std::string("|Smazání filtru B-OBA"));

    // "Opravit" opens the filter at the selected line.
    long opened = 0;
    // Hook in place of the detail dialog; records the mode and the position it would open.
    d.openDetail = [&](int mode, long position) {
        QCOMPARE(mode, 3);
        opened = position;
    };
    list->setCurrentRow(1);
    click(&d, "41201");
    // Row 1 after the deletion is the record at position 2.
    QCOMPARE(opened, 2L);
    // With no row selected, "Opravit" only beeps.
    list->setCurrentRow(-1);
    const int beeps = env->messages.beeps;
    click(&d, "41201");
    QCOMPARE(env->messages.beeps, beeps + 1);
}

// The selection dialog lists filters without the log's bit as available and those with it as
// selected; moves change only the lists, and writing sets the bits, the flag, the EPD settings and
// the log.
void FiltersTest::selectionDialogsMoveAndWrite() {
    filters::LogChanges changes;
    // For UPD an empty filter table makes the constructor throw AppError with message 24.
    try {
        gui::DLGNASTFILTRY none(*station, kScopeUpd, changes, nullptr, nullptr);
        QFAIL("409 opened with an empty filter table");
    } catch (const AppError& e) {
        QCOMPARE(e.message, 24);
    }
    {
        // For EPD an empty table opens with both lists empty.
        gui::DLGNASTFILTRY empty(*station, kScopeEpd, changes, nullptr, nullptr);
        QCOMPARE(child<QListWidget>(&empty, "41001")->count(), 0);
        QCOMPARE(child<QListWidget>(&empty, "41002")->count(), 0);
    }
    addFilter("M1", kScopeUpd);
    addFilter("M2", 0);
    addFilter("M3", kScopeUpd);
    addFilter("M4", kScopeEpd);
    {
        gui::DLGNASTFILTRY d(*station, kScopeUpd, changes, nullptr, nullptr);
        d.show();
        auto* available = child<QListWidget>(&d, "41001");
        auto* selected = child<QListWidget>(&d, "41002");
        // Lists keep table order: M1 and M3 carry the UPD bit, M2 and M4 do not.
        QCOMPARE(items(available), (QStringList{"M2", "M4"}));
        QCOMPARE(items(selected), (QStringList{"M1", "M3"}));
        selected->setCurrentRow(1);
        click(&d, "41203");  // "<": M3 back
        QCOMPARE(items(selected), (QStringList{"M1"}));
        QCOMPARE(selected->currentRow(), 0);  // past the end: the last line
        // A filter moved back is appended at the end of the available list.
        QCOMPARE(items(available), (QStringList{"M2", "M4", "M3"}));
        doubleClick(available, 0);  // M2 over
        QCOMPARE(items(selected), (QStringList{"M1", "M2"}));
        QCOMPARE(available->currentRow(), 0);
        click(&d, "41003");  // ">>"
        QCOMPARE(available->count(), 0);
        click(&d, "41004");  // "<<"
        QCOMPARE(selected->count(), 0);
        // ">>" and "<<" append in list order, giving M1, M2, M4, M3.
        QCOMPARE(items(available), (QStringList{"M1", "M2", "M4", "M3"}));
        available->setCurrentRow(2);
        const QString moved = available->item(2)->text();
        click(&d, "41202");
        QCOMPARE(items(selected), (QStringList{moved}));
        click(&d, "40303");
        QVERIFY(!d.isVisible());
        QVERIFY(changes.upd);
        TABFILTRY t;
        QVERIFY(t.open(0, 0, 0));
        for (const char* m : {"M1", "M2", "M3", "M4"}) {
            QVERIFY(t.findMask(m));
            // Only the one filter moved last keeps the UPD bit.
            QCOMPARE((t.rec.Denik & kScopeUpd) != 0, moved == m);
        }
        QCOMPARE(env->auditEntries().back(), std::string("|Změna nastavení ÚPD"));
    }
    {
        // 410 with no dates set and a non-empty log shows the first and last record's dates.
        TABHISTOR h;
        QVERIFY(h.open(0, 1, 0));
        for (int i = 1; i <= 2; ++i) {
            h.clearRecord();
            h.rec.Cislo = i;
            // Record 1 on 3 February, record 2 on 28 February 2026.
            h.rec.Datum = text::dayFromParts(i == 1 ? 3 : 28, 2, 2026);
            QVERIFY(h.save(1));
        }
    }
    FILTERMANAGER m;
    // The EPD log over a filter manager; the dialog applies its new settings to it.
    QUIETLOG epd(m);
    gui::DLGNASTFILTRY d(*station, kScopeEpd, changes, &epd, nullptr);
    d.show();
    QVERIFY(!changes.epd);
    // Days and months below 10 are padded with a space.
    QCOMPARE(child<QLineEdit>(&d, "41006")->text(), QString(" 3. 2.2026"));
    QCOMPARE(child<QLineEdit>(&d, "41007")->text(), QString("28. 2.2026"));
    QVERIFY(!child<QCheckBox>(&d, "41008")->isChecked());  // 0 here, unlike the start-up
    QCOMPARE(items(child<QListWidget>(&d, "41002")), (QStringList{"M4"}));
    child<QCheckBox>(&d, "41005")->setChecked(true);
    child<QCheckBox>(&d, "41008")->setChecked(true);
    // Only the start is typed; the end keeps 28.2.2026, stored below.
    type(&d, "41006", "10.2.2026");
    click(&d, "41003");  // ">>"
    click(&d, "40303");
    QVERIFY(changes.epd);
    QCOMPARE(settings().readLong("EPD", "OdData", 0), text::dayFromParts(10, 2, 2026));
    QCOMPARE(settings().readLong("EPD", "DoData", 0), text::dayFromParts(28, 2, 2026));
    QCOMPARE(settings().readLong("EPD", "PouzitCasoveOkno", 0), 1L);
    QCOMPARE(settings().readLong("EPD", "PouzeFiltrovane", 0), 1L);
    QVERIFY(epd.onlyMatching() && epd.useWindow());
    QCOMPARE(epd.fromDay(), int(text::dayFromParts(10, 2, 2026)));
    TABFILTRY t;
    QVERIFY(t.open(0, 0, 0));
    QVERIFY(t.findMask("M2"));
    QVERIFY(t.rec.Denik & kScopeEpd);
    QCOMPARE(env->auditEntries().back(), std::string("|Změna nastavení EPD"));
}

// The search dialog enables one radio button per open log window, picks the first open one, and
// steps from match to match in either direction, with or without letter case.
void FiltersTest::searchStepsFromMatchToMatch() {
    {
        // No window open: nothing is checked, "Hledat" searches nowhere.
        gui::DLGHLEDANI d(*station, {});
        QVERIFY(!d.target());
        for (const char* n : {"42605", "42606", "42607", "42608", "42609"})
            QVERIFY(!child<QRadioButton>(&d, n)->isEnabled());
        type(&d, "42603", "ALARM");
        click(&d, "42101");
        QVERIFY(env->messages.shown.empty());
    }
    // Two log windows over the same 100 lines; only the extract window is shown.
    gui::LOGOKNO extract(gui::LogKind::Extract, std::make_unique<Lines>(), "EPD");
    gui::LOGOKNO audit(gui::LogKind::Audit, std::make_unique<Lines>(), "Audit");
    extract.resize(400, 300);
    extract.show();
    // Null entries stand for closed windows; their radio buttons are disabled.
    gui::DLGHLEDANI d(*station, {nullptr, &extract, &audit, nullptr, nullptr});
    d.show();
    QVERIFY(!child<QRadioButton>(&d, "42605")->isEnabled());
    QVERIFY(child<QRadioButton>(&d, "42606")->isChecked());  // the first open one
    QVERIFY(child<QRadioButton>(&d, "42602")->isChecked());
    QVERIFY(child<QCheckBox>(&d, "42604")->isChecked());
    QCOMPARE(d.target(), &extract);

    click(&d, "42101");
    QCOMPARE(QString::fromStdString(env->messages.last()), u("Instrukce|Zadejte hledaný řetězec."));
    type(&d, "42603", "ALARM");
    std::vector<int> steps;
    // Each search starts after the current selection, so three clicks step through 5, 50 and 97.
    for (int i = 0; i < 3; ++i) {
        click(&d, "42101");
        steps.push_back(extract.view().selected());
    }
    QCOMPARE(steps, (std::vector<int>{5, 50, 97}));
    QVERIFY(d.isVisible());
    click(&d, "42101");  // no further match
    QCOMPARE(QString::fromStdString(env->messages.last()), u("Informace|Řetězec nenalezen."));
    // From 97 the next search finds 50, so 42601 searches backward.
    child<QRadioButton>(&d, "42601")->setChecked(true);
    click(&d, "42101");
    QCOMPARE(extract.view().selected(), 50);
    // With letter case on, "alarm" matches nothing and the selection stays at 50.
    type(&d, "42603", "alarm");
    click(&d, "42101");  // case matters
    QCOMPARE(extract.view().selected(), 50);
    // With letter case off, searching backward from 50 finds 5.
    child<QCheckBox>(&d, "42604")->setChecked(false);
    click(&d, "42101");
    QCOMPARE(extract.view().selected(), 5);
    child<QRadioButton>(&d, "42607")->setChecked(true);
    click(&d, "42101");  // backward from the audit's line 0
    QCOMPARE(audit.view().selected(), 0);
}

// Deleting a date range of the full operating log stops and restarts intake once, renumbers the
// remaining records and moves the printer pointer; deleting the whole log empties it and resets
// the pointer.
void FiltersTest::deletionRenumbersWithIntakePaused() {
    january();
    // In collection mode the deletion pauses intake, counted by the station.
    station->app.runMode = app::RunMode::Collection;
    Printer printer;
    printer.last = 15;  // inside the deleted range
    station->op.setPrinter(&printer);
    gui::DLGSMAZUPD d(*station);
    d.show();
    // The fields default to the dates of the first and last record.
    QCOMPARE(child<QLineEdit>(&d, "41902")->text(), QString(" 1. 1.2026"));
    QCOMPARE(child<QLineEdit>(&d, "41901")->text(), QString("31. 1.2026"));
    type(&d, "41902", "10.01.2026");
    type(&d, "41901", "20.01.2026");
    env->messages.answers = {false};
    click(&d, "42101");
    QVERIFY(d.isVisible());  // Cancel leaves the dialog open
    // The question names the range it will delete on a line of its own.
    QCOMPARE(env->messages.asked.back(),
             std::string("Opravdu chcete nenávratně smazat vybrané záznamy úplného provozního deníku ?\n"
                         "od 10.01.2026 do 20.01.2026"));
    env->messages.answers = {true};
    click(&d, "42101");
    QVERIFY(!d.isVisible());
    QCOMPARE(station->intakeStops, 1);
    QCOMPARE(station->intakeRestarts, 1);
    // The pointer at 15 lies in the deleted range 10 to 20 and moves to 9, the last record kept
    // before it.
    QCOMPARE(printer.last, 9L);
    QCOMPARE(env->auditEntries().back(), std::string("|Mazání záznamů ÚPD od 10.01.2026 do 20.01.2026"));
    TABHISTOR h;
    QVERIFY(h.open(0, 0, 0));
    // 31 records minus the 11 deleted leaves 20; renumbering puts day 21's record at number 10.
    QCOMPARE(h.recordCount(), 20L);
    QVERIFY(h.findEntry(10));
    QCOMPARE(std::string(h.rec.Retezec), std::string("den 21"));

    gui::DLGSMAZUPD all(*station);
    // The whole-log checkbox; the range fields are then ignored.
    child<QCheckBox>(&all, "43801")->setChecked(true);
    env->messages.answers = {true};
    click(&all, "42101");
    QCOMPARE(env->messages.asked.back(),
             std::string("Opravdu chcete nenávratně smazat vybrané záznamy úplného provozního deníku ?\ncelý deník"));
    QCOMPARE(h.recordCount(), 0L);
    // With the log empty the pointer goes back to 0.
    QCOMPARE(printer.last, 0L);
    // The audit says what went: the whole log, not the range in the disabled fields.
    QCOMPARE(env->auditEntries().back(), std::string("|Mazání celého ÚPD"));
    station->op.setPrinter(nullptr);
}

// Each row is a pair of date texts and the single error message they must produce.
void FiltersTest::deletionRefusesDatesItCannotUse_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("message");
    const QString fromBad = u("Počáteční den není platné datum (den.měsíc.rok).");
    const QString toBad = u("Konečný den není platné datum (den.měsíc.rok).");
    QTest::newRow("no such start day") << "32.1.2026"
                                       << "31.01.2026" << fromBad;
    QTest::newRow("empty start") << ""
                                 << "31.01.2026" << fromBad;
    QTest::newRow("start without a year") << "10.01."
                                          << "31.01.2026" << fromBad;
    QTest::newRow("no such end day") << "01.01.2026"
                                     << "32.1.2026" << toBad;
    QTest::newRow("empty end") << "01.01.2026"
                               << "" << toBad;
    QTest::newRow("end before start") << "20.01.2026"
                                      << "10.01.2026" << u("Počáteční den je pozdější než konečný den.");
}

// Every bad pair is refused with exactly one error, before any question, with intake untouched, no
// audit entry and all 31 records kept.
void FiltersTest::deletionRefusesDatesItCannotUse() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, message);
    january();
    station->app.runMode = app::RunMode::Collection;
    gui::DLGSMAZUPD d(*station);
    d.show();
    type(&d, "41902", from);
    type(&d, "41901", to);
    env->messages.answers = {true};
    click(&d, "42101");
    QCOMPARE(env->messages.shown, std::vector<std::string>{"Chyba|" + message.toStdString()});
    QVERIFY(env->messages.asked.empty());  // refused before the question
    QVERIFY(d.isVisible());
    QCOMPARE(station->intakeStops, 0);
    QVERIFY(env->auditEntries().empty());
    TABHISTOR h;
    QVERIFY(h.open(0, 0, 0));
    QCOMPARE(h.recordCount(), 31L);
}

// Tool buttons keep at most 12 typed characters, store name, program and parameters per button and
// update the station's captions; the media dialog stores the picture size and the sound directory.
void FiltersTest::toolsAndMediaSettings() {
    {
        gui::DLGNASTROJE d(*station);
        QCOMPARE(child<QLineEdit>(&d, "43602")->text(), u("Tlačítko 2"));
        type(&d, "43601", "Kamera u vrat");  // 13 characters: the 13th cannot be typed
        QCOMPARE(child<QLineEdit>(&d, "43601")->text(), QString("Kamera u vra"));
        d.chooseProgram = [] { return QStringLiteral("/opt/kamery/ukaz"); };
        click(&d, "43612");
        type(&d, "43609", "--okno 2");
        click(&d, "40303");
        QVERIFY(!d.isVisible());
    }
    // Button 1's name and button 3's program and parameters are stored; button 2 keeps its default
    // caption.
    QCOMPARE(settings().readString("TLACITKO1", "Nazev", ""), std::string("Kamera u vra"));
    QCOMPARE(settings().readString("TLACITKO3", "Program", ""), std::string("/opt/kamery/ukaz"));
    QCOMPARE(settings().readString("TLACITKO3", "Param", ""), std::string("--okno 2"));
    QCOMPARE(station->buttonCaptions[1], std::string("Kamera u vra"));
    QCOMPARE(station->buttonCaptions[2], std::string("Tlačítko 2"_cz));

    // Media directory and picture size are set before opening, so the dialog starts from them.
    QVERIFY(settings().writeString("ADRESARE", "Multimedia", media));
    QVERIFY(settings().writeNumber("SYSTEM", "RozmerBitmap", 2));
    std::filesystem::create_directories(media + "/obrazky");
    std::ofstream(media + "/VORAX.DB") << "x";
    gui::DLGNASTZVUKADR d(*station);
    d.show();
    QVERIFY(child<QRadioButton>(&d, "40403")->isChecked());
    auto* list = child<QListWidget>(&d, "40406");
    // The list starts with "[..]", then bracketed directories, then files.
    QCOMPARE(items(list), (QStringList{"[..]", "[obrazky]", "VORAX.DB"}));
    doubleClick(list, 1);
    QCOMPARE(child<QLineEdit>(&d, "40401")->text(), QString::fromStdString(media + "/obrazky"));
    doubleClick(list, 0);  // "[..]"
    QCOMPARE(child<QLineEdit>(&d, "40401")->text(), QString::fromStdString(media));
    QVERIFY(items(list).contains("zvuk.wav"));  // all files now
    // 40405 stores picture size 1, applied to the station too.
    child<QRadioButton>(&d, "40405")->setChecked(true);
    click(&d, "40303");
    QCOMPARE(settings().readLong("SYSTEM", "RozmerBitmap", 0), 1L);
    QCOMPARE(station->app.pictureSize, 1);
    QCOMPARE(station->app.soundDirectory_, media);
}

// The table field holds at most 19 characters: "vchod-sever-kamera2.bmp" has 23,
// "vchod-sever-hlasic.wav" 22, "kratky-nazev-19.bmp" exactly 19.
void FiltersTest::mediaNamesTooLongForTheTableAreRefused_data() {
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("chosenByOperator");  // else only at "Zapsat"
    QTest::addColumn<QString>("message");
    const QString picture = u("Chyba|Jméno souboru s obrázkem je delší než 19 znaků.");
    const QString sound = u("Chyba|Jméno souboru se zvukem je delší než 19 znaků.");
    QTest::newRow("picture chosen") << "41307"
                                    << "vchod-sever-kamera2.bmp" << true << picture;
    QTest::newRow("picture at Zapsat") << "41307"
                                       << "vchod-sever-kamera2.bmp" << false << picture;
    QTest::newRow("sound chosen") << "41308"
                                  << "vchod-sever-hlasic.wav" << true << sound;
    QTest::newRow("sound at Zapsat") << "41308"
                                     << "vchod-sever-hlasic.wav" << false << sound;
}

// A name too long is refused when chosen, keeping the earlier choice, or at "Zapsat", where
// nothing is stored and nothing audited.
void FiltersTest::mediaNamesTooLongForTheTableAreRefused() {
    QFETCH(QString, list);
    QFETCH(QString, file);
    QFETCH(bool, chosenByOperator);
    QFETCH(QString, message);
    std::ofstream(media + "/" + file.toStdString()) << "x";
    std::ofstream(media + "/kratky-nazev-19.bmp") << "x";  // 19 characters: fits
    std::ofstream(media + "/kratky-nazev-19.wav") << "x";
    filters::LogChanges changes;
    gui::DLGFILTRDETAIL d(*station, changes, filters::FilterEditor::kNew, 0, nullptr);
    d.show();
    type(&d, "41301", "POPLACH");
    auto* box = child<QComboBox>(&d, list.toLatin1().constData());
    const QString fits = list == "41307" ? "kratky-nazev-19.bmp" : "kratky-nazev-19.wav";
    box->setCurrentIndex(box->findText(fits));
    // setCurrentIndex does not emit activated, so the signal is emitted by hand as an operator's
    // choice would.
    Q_EMIT box->activated(box->currentIndex());
    QVERIFY(env->messages.shown.empty());
    box->setCurrentIndex(box->findText(file));
    if (chosenByOperator) {
        Q_EMIT box->activated(box->currentIndex());
        QCOMPARE(QString::fromStdString(env->messages.last()), message);
        QCOMPARE(box->currentText(), fits);  // the choice before stays
        env->messages.shown.clear();
        click(&d, "40303");
        QVERIFY(env->messages.shown.empty());
        QVERIFY(!d.isVisible());
        TABFILTRY t;
        QVERIFY(t.open(0, 0, 0));
        QVERIFY(t.findMask("POPLACH"));
        // The stored name is the one that fit, not a cut-down long one.
        QCOMPARE(QString(list == "41307" ? t.rec.Obrazek : t.rec.Zvuk), fits);
    } else {
        click(&d, "40303");
        QCOMPARE(env->messages.shown, std::vector<std::string>{message.toStdString()});
        QVERIFY(d.isVisible());
        TABFILTRY t;
        QVERIFY(t.open(0, 0, 0));
        QVERIFY(!t.findMask("POPLACH"));  // nothing stored cut
        QVERIFY(env->auditEntries().empty());
    }
}

// 12 characters is the typing limit; 13 and 20 exceed it.
void FiltersTest::storedToolNamesLongerThanTypingAreKept_data() {
    QTest::addColumn<QString>("stored");
    QTest::newRow("12 characters") << u("Kamera u vra");
    QTest::newRow("13 characters") << u("Kamera u vrat");
    QTest::newRow("20 characters") << u("Kamera u vrat sklepa");
}

void FiltersTest::storedToolNamesLongerThanTypingAreKept() {
    QFETCH(QString, stored);
    // Settings hold CP1250 text, so the UTF-8 test string is converted before writing.
    QVERIFY(settings().writeString("TLACITKO2", "Nazev", text::utf8ToCp1250(stored.toStdString())));
    gui::DLGNASTROJE d(*station);
    d.show();
    auto* name = child<QLineEdit>(&d, "43602");
    QCOMPARE(name->text(), stored);  // shown whole
    // Moves the cursor to the end without selecting, so insert adds rather than replaces.
    name->end(false);
    name->insert("x");  // typing past 12 characters stays refused
    QCOMPARE(name->text(), stored);
    click(&d, "40303");
    QVERIFY(!d.isVisible());
    // Writing unchanged keeps the whole stored name, even beyond 12 characters, in settings and in
    // the station's caption.
    QCOMPARE(QString::fromStdString(text::cp1250ToUtf8(settings().readString("TLACITKO2", "Nazev", ""))), stored);
    QCOMPARE(QString::fromStdString(text::cp1250ToUtf8(station->buttonCaptions[2])), stored);

    // A long name can still be shortened.
    gui::DLGNASTROJE again(*station);
    again.show();
    auto* field = child<QLineEdit>(&again, "43602");
    field->end(false);
    // Deleting from a name longer than the limit still works, one character at a time.
    field->backspace();
    QCOMPARE(field->text(), stored.chopped(1));
}

QTEST_MAIN(FiltersTest)
#include "tst_filters.moc"
