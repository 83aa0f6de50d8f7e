// The list of alarm acknowledgements: its lines, the reason dialog, the print through the view
// table and a table that cannot be read.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include "gui/acknowledgements/acknowledgement_dialogs.h"
#include "gui/operators/station_fixture.h"
#include "gui/printing/print_dialogs.h"
#include "operators/acknowledgement.h"
#include "operators/audit.h"
#include "service/initialization.h"
#include "text/charset.h"
#include "text/cz.h"

using namespace vrx;
using namespace vrx::test;
using vrx::gui::DLGDUVOD;
using vrx::gui::DLGPOTVRZENI;
using vrx::gui::DLGTISK;

namespace {

// Supplies the current operator's name in Windows-1250; the list lines and the audit entries show
// it as the author.
std::string dispatcher() {
    return "Dispečer"_cz;
}

std::vector<std::string> viewRows() {
    std::vector<std::string> out;
    TABPROHL p;
    // Returns an empty list when the view table cannot be opened or has no first row; the loop
    // also stops when next() fails, so a broken table cannot loop forever.
    if (!p.open(0, 0, 0) || !p.first()) return out;
    while (!p.eof()) {
        out.push_back(text::cp1250ToUtf8(p.rec.Radek));
        if (!p.next()) break;
    }
    return out;
}

}  // namespace

class AcknowledgementsTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void init() {
        // Each test gets a fresh environment and station before the operator source and report
        // starter hooks are set.
        env = std::make_unique<StationEnvironment>();
        station = std::make_unique<TestStation>();
        setCurrentOperatorSource(dispatcher);
        // The report starter is replaced by one that always reports success.
        DLGTISK::setDefaultReportStarter([](std::string&) { return true; });
    }
    void cleanup() {
        // The static hooks are cleared before the objects are destroyed, so nothing set here
        // reaches the next test.
        DLGTISK::setDefaultReportStarter(nullptr);
        setCurrentOperatorSource(nullptr);
        station.reset();
        env.reset();
    }

    void listShowsWhoWhenHowLongAndWhy();
    void reasonAndFalseAlarmAreWrittenToTheEntry();
    void printGoesThroughTheViewTable();
    void unreadableTableIsSaid();

  private:
    std::unique_ptr<StationEnvironment> env;
    std::unique_ptr<TestStation> station;
};

void AcknowledgementsTest::listShowsWhoWhenHowLongAndWhy() {
    // The last argument is the alarm's duration in seconds, as the expected texts show: 95 reads
    // as 1 min 35 s, and 4000 reads as 1 h 06 min with the leftover 40 s dropped.
    QVERIFY(operators::writeAcknowledgement({12, "PORUCHA*"}, TABPOTVRZ::kConfirmed, 95));
    QVERIFY(operators::writeAcknowledgement({13, "DVERE"}, TABPOTVRZ::kSilenced, 4000));
    std::string error;
    // Entry 1 is the first one written; true marks it as a false alarm, which the line shows as
    // Ano.
    QVERIFY(operators::setAcknowledgementReason(1, "Výpadek proudu"_cz, true, error));
    DLGPOTVRZENI d(*station);
    QVERIFY(d.opened());
    auto* list = child<QListWidget>(&d, "44101");
    QCOMPARE(list->count(), 2);
    QCOMPARE(child<QLabel>(&d, "44102")->text(), QStringLiteral("2"));
    QCOMPARE(list->currentRow(), 1);  // the newest
    const QString first = list->item(0)->text();
    for (const char* part : {"Dispečer", "12", "1 min 35 s", "potvrzení", "Ano", "PORUCHA*", "Výpadek proudu"})
        QVERIFY2(first.contains(QString::fromUtf8(part)), qPrintable(first + " / " + QString::fromUtf8(part)));
    const QString second = list->item(1)->text();
    QVERIFY2(second.contains(QStringLiteral("1 h 06 min")) && second.contains(QStringLiteral("umlčení")),
             qPrintable(second));
    child<QPushButton>(&d, "40104")->click();
    QCOMPARE(station->helpContexts, std::vector<int>{92});
}

void AcknowledgementsTest::reasonAndFalseAlarmAreWrittenToTheEntry() {
    QVERIFY(operators::writeAcknowledgement({12, "PORUCHA*"}, TABPOTVRZ::kConfirmed, 5));
    DLGPOTVRZENI d(*station);
    // Without a selection only a beep.
    child<QListWidget>(&d, "44101")->setCurrentRow(-1);
    // The beep count is taken first, so a click with no row selected must add exactly one beep.
    const int beeps = env->messages.beeps;
    child<QPushButton>(&d, "44103")->click();
    QCOMPARE(env->messages.beeps, beeps + 1);

    child<QListWidget>(&d, "44101")->setCurrentRow(0);
    // The handler is registered before the click because the reason dialog runs modally and would
    // otherwise block the test; it fills the reason, ticks the false-alarm box and presses 40102.
    whenModal([](QDialog* r) {
        QCOMPARE(r->objectName(), QStringLiteral("442"));
        auto* reason = child<QLineEdit>(r, "44202");
        QCOMPARE(reason->maxLength(), 120);
        reason->setText(QStringLiteral("Kočka v chodbě"));
        child<QCheckBox>(r, "44203")->setChecked(true);
        child<QPushButton>(r, "40102")->click();
    });
    child<QPushButton>(&d, "44103")->click();
    QVERIFY(child<QListWidget>(&d, "44101")->item(0)->text().contains(QStringLiteral("Kočka v chodbě")));
    std::vector<TABPOTVRZ::Record> entries;
    std::string error;
    QVERIFY(operators::readAcknowledgements(entries, error));
    QCOMPARE(entries.size(), size_t(1));
    // The reason comes back in Windows-1250 and the ticked box sets Plany, while the record number
    // stays 12.
    QCOMPARE(entries[0].Duvod, std::string("Kočka v chodbě"_cz));
    QVERIFY(entries[0].Plany);
    QCOMPARE(entries[0].Zaznam, 12);
    const auto audit = env->auditEntries();
    // The change is audited under the current operator as the newest entry.
    QCOMPARE(audit.back(), std::string("Dispečer|Důvod potvrzení alarmu 12"));
}

void AcknowledgementsTest::printGoesThroughTheViewTable() {
    QVERIFY(operators::writeAcknowledgement({12, "PORUCHA*"}, TABPOTVRZ::kConfirmed, 5));
    DLGPOTVRZENI d(*station);
    bool outputShown = false;
    // The output dialog is only recognised and rejected; the rows checked afterwards are already
    // in the view table.
    whenModal([&](QDialog* out) {
        outputShown = out->objectName() == QLatin1String("423");
        out->reject();
    });
    child<QPushButton>(&d, "42705")->click();
    QVERIFY(outputShown);
    const auto rows = viewRows();
    QCOMPARE(rows.size(), size_t(4));
    QCOMPARE(rows[0], std::string("Potvrzení alarmů"));
    QVERIFY(rows[3].find("PORUCHA*") != std::string::npos);
}

void AcknowledgementsTest::unreadableTableIsSaid() {
    // Points the shared tables directory at a subdirectory that does not exist, so opening the
    // acknowledgement table fails.
    QVERIFY(settings().writeString("ADRESARE", "SpolTabulky", env->dir.path() + "/chybi"));
    DLGPOTVRZENI d(*station);
    QVERIFY(!d.opened());
    QVERIFY(!env->messages.shown.empty());
    QVERIFY2(env->messages.shown.back().find("Nelze otevřít tabulku POTVRZ") != std::string::npos,
             env->messages.shown.back().c_str());
}

// QTEST_MAIN provides main, and the moc include is needed because the Q_OBJECT test class is
// declared in this file.
QTEST_MAIN(AcknowledgementsTest)
#include "tst_acknowledgements.moc"
