// The supervision rules dialog, driven offscreen through its controls.
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QtTest>

#include "db/tables.h"
#include "gui/operators/station_fixture.h"
#include "gui/supervision/supervision_dialog.h"
#include "supervision/rules.h"
#include "text/charset.h"
#include "text/cz.h"

using namespace vrx;
using namespace vrx::test;

// Before each test, init() creates a filter table with one record (mask POPLACH, Denik 2) and an
// empty audit table.
class SupervisionDialogTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void init() {
        env = std::make_unique<StationEnvironment>();
        station = std::make_unique<TestStation>();
        station->rights = operators::fullRights();
        TABFILTRY f;
        QVERIFY(f.create());
        QVERIFY(f.open(0, 1, 0));
        f.clearRecord();
        setText(f.rec.Maska, "POPLACH");
        f.rec.Denik = 2;
        QVERIFY(f.save(1));
        TABAUDIT a;
        QVERIFY(a.create());
    }
    void cleanup() {
        station.reset();
        env.reset();
    }

    void storesRuleAndItsChange();
    void refusesWithReason_data();
    void refusesWithReason();
    void viewOnlyWithoutWriteRight();

  private:
    // Reads the rules back through supervision::loadRules. On failure it logs the error and
    // returns whatever was loaded, so the tests see a failed load as missing rules.
    std::vector<supervision::Rule> stored() {
        std::vector<supervision::Rule> rules;
        std::string error;
        if (!supervision::loadRules(rules, error)) qWarning("%s", error.c_str());
        return rules;
    }
    std::unique_ptr<StationEnvironment> env;
    std::unique_ptr<TestStation> station;
};

// Fills the dialog, stores a rule, then changes its time and stores it again. There must still be
// one rule, no messages, and the new limit.
void SupervisionDialogTest::storesRuleAndItsChange() {
    gui::DLGDOZOR d(*station);
    QVERIFY(d.tableOpen());
    auto* kind = child<QComboBox>(&d, "49002");
    // Choosing index 2 enables 49008 and disables 49004, as the next two checks show.
    kind->setCurrentIndex(2);  // "Chybějící obnova"
    QVERIFY(child<QLineEdit>(&d, "49008")->isEnabled());
    QVERIFY(!child<QLineEdit>(&d, "49004")->isEnabled());
    type(&d, "49003", QString::fromUtf8("Výpadek sítě"));
    // The time is in minutes with a decimal comma: 0,5 minutes gives 30 in limitSeconds.
    type(&d, "49005", "0,5");
    type(&d, "49006", "VYPADEK SITE");
    type(&d, "49008", "OBNOVA SITE");
    // Index 0 picks the filter created in init(), and its mask POPLACH is stored as actionFilter.
    child<QComboBox>(&d, "49010")->setCurrentIndex(0);
    // Clicking 49013 stores the rule, and list 49001 then shows it by name.
    click(&d, "49013");
    auto rules = stored();
    QCOMPARE(rules.size(), size_t(1));
    QCOMPARE(rules[0].kind, supervision::RuleKind::MissingRestore);
    // The name is stored in CP1250, so it is converted back to UTF-8 for the comparison.
    QCOMPARE(text::cp1250ToUtf8(rules[0].name), std::string("Výpadek sítě"));
    QCOMPARE(rules[0].limitSeconds, 30LL);
    QCOMPARE(rules[0].actionFilter, std::string("POPLACH"));
    auto* list = child<QListWidget>(&d, "49001");
    QCOMPARE(list->count(), 1);
    QVERIFY(list->item(0)->text().contains(QString::fromUtf8("Výpadek sítě")));

    // Storing "10" over the same rule updates it in place: still one rule, now 600 seconds.
    type(&d, "49005", "10");
    click(&d, "49013");
    rules = stored();
    QCOMPARE(rules.size(), size_t(1));
    QCOMPARE(rules[0].limitSeconds, 600LL);
    QVERIFY(env->messages.shown.empty());
}

// Each row breaks one field and gives text that the refusal message must contain.
void SupervisionDialogTest::refusesWithReason_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("minutes");
    QTest::addColumn<QString>("maskA");
    QTest::addColumn<QString>("message");
    QTest::newRow("no name") << ""
                             << "5"
                             << "X" << QString::fromUtf8("Zadejte název");
    QTest::newRow("minutes not a number") << "A"
                                          << "pět"
                                          << "X" << QString::fromUtf8("Doba musí být počet minut");
    QTest::newRow("no minutes") << "A"
                                << "0"
                                << "X" << QString::fromUtf8("Doba musí být od 1 sekundy");
    QTest::newRow("bad expression") << "A"
                                    << "5"
                                    << "*X" << QString::fromUtf8("Maska A není platný výraz");
}

// Whatever field is bad, storing must save nothing and must report the expected reason. QVERIFY2
// prints the actual last message if it does not.
void SupervisionDialogTest::refusesWithReason() {
    QFETCH(QString, name);
    QFETCH(QString, minutes);
    QFETCH(QString, maskA);
    QFETCH(QString, message);
    gui::DLGDOZOR d(*station);
    child<QComboBox>(&d, "49002")->setCurrentIndex(1);  // "Ticho filtru"
    type(&d, "49003", name);
    type(&d, "49005", minutes);
    type(&d, "49006", maskA);
    child<QComboBox>(&d, "49007")->setCurrentIndex(2);
    child<QComboBox>(&d, "49010")->setCurrentIndex(0);
    click(&d, "49013");
    QVERIFY(stored().empty());
    QVERIFY2(QString::fromStdString(env->messages.last()).contains(message), env->messages.last().c_str());
}

void SupervisionDialogTest::viewOnlyWithoutWriteRight() {
    // With entry 10 of the rights set to read only, the three buttons 49012–49014 are disabled.
    station->rights[10] = operators::kRightRead;
    gui::DLGDOZOR d(*station);
    for (const char* b : {"49012", "49013", "49014"}) QVERIFY(!child<QPushButton>(&d, b)->isEnabled());
}

QTEST_MAIN(SupervisionDialogTest)
#include "tst_supervision.moc"
