// The operator list and detail dialogs: the rights editor, saving, duplicate names, the view-only
// mode, deleting and the search.
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QtTest>

#include <filesystem>

#include "gui/operators/operator_commands.h"
#include "gui/operators/operator_dialogs.h"
#include "gui/operators/station_fixture.h"
#include "platform/app_error.h"

using namespace vrx;
using namespace vrx::test;

// init() gives every test full rights, so the dialogs open in writable mode unless a test lowers
// the operators right itself.
class OperatorsTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void init() {
        env = std::make_unique<StationEnvironment>();
        station = std::make_unique<TestStation>();
        station->rights = operators::fullRights();
    }
    void cleanup() {
        station.reset();
        env.reset();
    }

    void rightsEditorCycles();
    void newOperatorAndDuplicateNames();
    void passwordCheckBox();
    void viewOnlyWithoutWriteRight();
    void deleteMovesTheSelectionAndSearchWraps();
    void tableThatCannotBeOpened();
    void theLastOperatorWhoManagesOperatorsStays();

  private:
    // A row's text is a five-character value column, two spaces, then the description, so the
    // tests compare left(5) to read a right's value.
    static QString rightText(QListWidget* rights, int row) { return rights->item(row)->text(); }

    std::unique_ptr<StationEnvironment> env;
    std::unique_ptr<TestStation> station;
};

// Toggling steps the operators right through none, read and write and back to none. An on/off
// right alternates between yes and no, whether toggled or double-clicked. Row 0 has no value and
// never changes. setAll sets each right to its highest value, and clearAll to its lowest.
void OperatorsTest::rightsEditorCycles() {
    env->makeOperators({{"Novák", "a"}});
    gui::OperatorDetailDialog d(*station, 1);
    QVERIFY(d.tableOpen());
    d.show();
    auto* rights = child<QListWidget>(&d, "rights");
    QCOMPARE(rights->count(), operators::kRightCount);
    QCOMPARE(rightText(rights, operators::kRightOperators), QString::fromUtf8("Žádné  Tabulka operátorů programu"));
    // Row 0 shows seven spaces before its description: an empty five-character value plus the
    // two-space separator.
    QCOMPARE(rightText(rights, 0), QString::fromUtf8("       Přihlášení operátora do programu"));

    const int beeps = env->messages.beeps;
    click(&d, "toggle");  // nothing selected: only a beep
    QCOMPARE(env->messages.beeps, beeps + 1);

    rights->setCurrentRow(operators::kRightOperators);
    QStringList seen;
    for (int i = 0; i < 3; ++i) {
        click(&d, "toggle");
        seen << rightText(rights, operators::kRightOperators).left(5);
    }
    QCOMPARE(seen, (QStringList{QString::fromUtf8("Čtení"), QString::fromUtf8("Zápis"), QString::fromUtf8("Žádné")}));
    // Toggling rewrites the row's text but keeps the selection, so repeated clicks keep acting on
    // the same right.
    QCOMPARE(rights->currentRow(), operators::kRightOperators);  // the selection stays

    // rightIndex maps the identifier 20130 to its row; the values that appear show it is an on/off
    // right.
    const int serialPort = operators::rightIndex(20130);
    rights->setCurrentRow(serialPort);
    click(&d, "toggle");
    QCOMPARE(rightText(rights, serialPort).left(5), QString("Ano  "));
    doubleClick(rights, serialPort);
    QCOMPARE(rightText(rights, serialPort).left(5), QString("Ne   "));
    rights->setCurrentRow(0);
    click(&d, "toggle");  // always allowed: no change
    QCOMPARE(rightText(rights, 0).left(5), QString("     "));

    click(&d, "setAll");
    QCOMPARE(rightText(rights, operators::kRightOperators).left(5), QString::fromUtf8("Zápis"));
    QCOMPARE(rightText(rights, serialPort).left(5), QString("Ano  "));
    click(&d, "clearAll");
    // clearAll also moves the selection back to row 0.
    QCOMPARE(rights->currentRow(), 0);
    // rightKind decides what clearAll leaves in each row: blank for kind 1, "Ne" for kind 2, and
    // "Žádné" for every other kind.
    for (int i = 0; i < operators::kRightCount; ++i) {
        const QString v = rightText(rights, i).left(5);
        switch (operators::rightKind(i)) {
            case 1:
                QCOMPARE(v, QString("     "));
                break;
            case 2:
                QCOMPARE(v, QString("Ne   "));
                break;
            default:
                QCOMPARE(v, QString::fromUtf8("Žádné"));
                break;
        }
    }
    // One toggle after clearAll makes the saved rights differ from loggedOutRights() in exactly
    // one right: stations set to read.
    rights->setCurrentRow(operators::kRightStations);
    click(&d, "toggle");
    click(&d, "write");
    QVERIFY(!d.isVisible());
    operators::OperatorCheck check;
    check.open();
    TABHESLA::Record r;
    QVERIFY(check.find(text::utf8ToCp1250("Novák"), r));
    operators::Rights expected = operators::loggedOutRights();
    expected[operators::kRightStations] = operators::kRightRead;
    QVERIFY(operators::rightsFromBytes(r.Opravneni) == expected);
    // Nobody is logged in, so the audit entry carries an empty operator name before the "|"
    // separator.
    QCOMPARE(env->auditEntries(), std::vector<std::string>{"|Přidání nebo oprava hesla Novák"});
}

// Record 0 opens the dialog for a new operator, and a record number opens that operator; Svoboda
// was saved second, so he is record 2. Three messages are expected in all, one for the missing
// name and two for duplicates; the successful saves add none.
void OperatorsTest::newOperatorAndDuplicateNames() {
    env->makeOperators({{"Novák", "a"}, {"Svoboda", ""}});
    {
        gui::OperatorDetailDialog d(*station, 0);
        d.show();
        // A new operator starts without a password, with the password field disabled.
        QVERIFY(!child<QCheckBox>(&d, "usePassword")->isChecked());
        QVERIFY(!child<QLineEdit>(&d, "password")->isEnabled());
        click(&d, "write");
        QCOMPARE(env->messages.last(), std::string("Informace|Není zadáno jméno."));
        type(&d, "name", "Novák");
        click(&d, "write");
        QCOMPARE(env->messages.last(), std::string("Informace|Duplicitní jméno."));
        QVERIFY(d.isVisible());
        type(&d, "name", "Dvořák");
        click(&d, "write");
        QVERIFY(!d.isVisible());
    }
    {
        // Saving an operator unchanged is no duplicate; renaming onto another one is.
        gui::OperatorDetailDialog d(*station, 2);
        d.show();
        QCOMPARE(child<QLineEdit>(&d, "name")->text(), QString("Svoboda"));
        type(&d, "name", "Dvořák");
        click(&d, "write");
        QCOMPARE(env->messages.last(), std::string("Informace|Duplicitní jméno."));
        type(&d, "name", "Svoboda");
        click(&d, "write");
        QVERIFY(!d.isVisible());
    }
    QCOMPARE(env->messages.shown.size(), size_t(3));
}

// Unchecking clears and disables both password fields. Checking again enables them but leaves them
// empty. An empty password and a differing verification are each refused before the matching pair
// is saved.
void OperatorsTest::passwordCheckBox() {
    env->makeOperators({{"Novák", "tajne"}});
    gui::OperatorDetailDialog d(*station, 1);
    d.show();
    auto* use = child<QCheckBox>(&d, "usePassword");
    auto* password = child<QLineEdit>(&d, "password");
    auto* verification = child<QLineEdit>(&d, "verification");
    QVERIFY(use->isChecked());
    QCOMPARE(password->text(), QString("tajne"));
    QCOMPARE(verification->text(), QString("tajne"));
    use->click();
    QVERIFY(password->text().isEmpty() && verification->text().isEmpty());
    QVERIFY(!password->isEnabled() && !verification->isEnabled());
    use->click();
    QVERIFY(password->isEnabled() && verification->isEnabled());
    click(&d, "write");
    QCOMPARE(env->messages.last(), std::string("Informace|Není zadáno heslo."));
    type(&d, "password", "nove");
    type(&d, "verification", "nova");
    click(&d, "write");
    QCOMPARE(env->messages.last(), std::string("Informace|Text hesla je jiný než text ověření."));
    type(&d, "verification", "nove");
    click(&d, "write");
    QVERIFY(!d.isVisible());
    operators::OperatorCheck check;
    check.open();
    QVERIFY(check.matches(text::utf8ToCp1250("Novák"), "nove"));
}

// With only read access to operators, adding, removing and writing are disabled and the edit
// button reads "Zobrazit". With write access, the same button reads "Opravit" and adding is
// enabled.
void OperatorsTest::viewOnlyWithoutWriteRight() {
    env->makeOperators({{"Novák", "a"}});
    station->rights[operators::kRightOperators] = operators::kRightRead;
    gui::OperatorListDialog list(*station);
    QVERIFY(!child<QPushButton>(&list, "add")->isEnabled());
    QVERIFY(!child<QPushButton>(&list, "remove")->isEnabled());
    QCOMPARE(child<QPushButton>(&list, "edit")->text(), QString("Zobrazit"));
    gui::OperatorDetailDialog detail(*station, 1);
    QVERIFY(!child<QPushButton>(&detail, "write")->isEnabled());

    station->rights[operators::kRightOperators] = operators::kRightWrite;
    gui::OperatorListDialog writable(*station);
    QCOMPARE(child<QPushButton>(&writable, "edit")->text(), QString("Opravit"));
    QVERIFY(child<QPushButton>(&writable, "add")->isEnabled());
}

// Rows are the name padded to 40 characters, then " Ano" when a password is set or a single space
// when not. The count label follows every change to the list.
void OperatorsTest::deleteMovesTheSelectionAndSearchWraps() {
    env->makeOperators({{"Novák", "a"}, {"Svoboda", ""}, {"Novotný", "c"}});
    gui::OperatorListDialog d(*station);
    d.show();
    auto* list = child<QListWidget>(&d, "list");
    auto* count = child<QLabel>(&d, "count");
    QCOMPARE(list->count(), 3);
    QCOMPARE(count->text(), QString("3"));
    QCOMPARE(list->currentRow(), 0);
    QCOMPARE(list->item(0)->text(), QString::fromUtf8("Novák").leftJustified(40) + " Ano");
    QCOMPARE(list->item(1)->text(), QString("Svoboda").leftJustified(40) + " ");

    // "NOV" finds both "Novák" and "Novotný", so letter case is ignored. The first search starts
    // after the current row 0 and lands on row 2.
    type(&d, "searchText", "NOV");
    click(&d, "search");
    QCOMPARE(list->currentRow(), 2);
    // Each queued answer replies to the next question; true says yes, so the search starts again
    // from the top and finds row 0.
    env->messages.answers = {true};
    click(&d, "search");  // the end of the list: wraps after the question
    QCOMPARE(env->messages.asked, std::vector<std::string>{"Nenalezeno. Zahájit hledání od začátku seznamu ?"});
    QCOMPARE(list->currentRow(), 0);

    list->setCurrentRow(2);
    // With no answer queued, the confirmation is answered no and the list keeps all three rows.
    click(&d, "remove");  // Cancel: nothing happens
    QCOMPARE(list->count(), 3);
    env->messages.answers = {true};
    click(&d, "remove");
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->currentRow(), 1);  // the last line was removed: the new last line
    QCOMPARE(count->text(), QString("2"));
    QCOMPARE(env->auditEntries(), std::vector<std::string>{"|Smazání hesla Novotný"});

    // "Přidat" opens the detail and selects the new last line afterwards.
    d.openDetail = [](long record) {
        QCOMPARE(record, 0L);
        TABHESLA t;
        QVERIFY(t.open(0, 1, 0));
        QVERIFY(t.resetCurrent());
        setText(t.rec.Jmeno, "Dvorak");
        QVERIFY(t.save(1));
    };
    click(&d, "add");
    QCOMPARE(list->count(), 3);
    QCOMPARE(list->currentRow(), 2);
    long opened = -1;
    d.openDetail = [&opened](long record) { opened = record; };
    list->setCurrentRow(1);
    click(&d, "edit");
    // "edit" passes the selected row's record number; row 1 is Svoboda, saved as record 2, and the
    // selection stays on row 1.
    QCOMPARE(opened, 2L);
    QCOMPARE(list->currentRow(), 1);
}

// No table was made in this test, so the command cannot open it and throws AppError with message
// 5.
void OperatorsTest::tableThatCannotBeOpened() {
    bool raised = false;
    try {
        gui::runOperatorsCommand(nullptr, *station);
    } catch (const AppError& e) {
        raised = e.message == 5;
    }
    QVERIFY(raised);
}

void OperatorsTest::theLastOperatorWhoManagesOperatorsStays() {
    // The checks below compare only the start of the message, through rfind(refusal, 0) == 0, so
    // the message may go on after this text.
    const std::string refusal =
        "Informace|Žádný operátor by pak nemohl spravovat operátory (přihlášení „system“ platí "
        "jen při prázdné tabulce operátorů).";
    {
        // The first operator, saved with the default rights, could not manage operators.
        env->makeOperators({});
        // The default rights carry no write access to operators, so saving the first operator with
        // them is refused and the dialog stays open.
        gui::OperatorDetailDialog d(*station, 0);
        d.show();
        type(&d, "name", "Dvořák");
        click(&d, "write");
        QVERIFY(d.isVisible());
        QVERIFY(env->messages.last().rfind(refusal, 0) == 0);
        auto* rights = child<QListWidget>(&d, "rights");
        rights->setCurrentRow(operators::kRightOperators);
        click(&d, "toggle");
        // Two toggles go from none through read to write, which makes Dvořák a manager and lets
        // the save pass.
        click(&d, "toggle");
        QVERIFY(rightText(rights, operators::kRightOperators).startsWith(QString::fromUtf8("Zápis")));
        click(&d, "write");
        QVERIFY(!d.isVisible());
    }
    operators::Rights manager = operators::defaultRights();
    manager[operators::kRightOperators] = operators::kRightWrite;
    // The table file from the first block is removed before makeOperators builds a new table with
    // Novák as the only manager.
    std::filesystem::remove(env->shared + "/HESLA.DB");
    env->makeOperators({{"Novák", "a"}}, manager);
    {
        // Svoboda is added straight into the table with the default rights, so Novák remains the
        // only operator with write access to operators.
        TABHESLA t;
        QVERIFY(t.open(0, 1, 0));
        QVERIFY(t.resetCurrent());
        setText(t.rec.Jmeno, "Svoboda");
        operators::rightsToBytes(operators::defaultRights(), t.rec.Opravneni);
        QVERIFY(t.save(1));
    }
    {
        // The only manager: "Nulovat" and "Zapsat" are refused, the dialog stays open.
        env->messages.shown.clear();
        gui::OperatorDetailDialog d(*station, 1);
        d.show();
        click(&d, "clearAll");
        click(&d, "write");
        QVERIFY(d.isVisible());
        // Only the refusal is shown: clearAll itself gives no message, and the write is stopped
        // before anything is saved.
        QCOMPARE(env->messages.shown.size(), size_t(1));
        QVERIFY(env->messages.last().rfind(refusal, 0) == 0);
    }
    {
        // Nor is he removed: refused before the question.
        env->messages.shown.clear();
        gui::OperatorListDialog d(*station);
        d.show();
        auto* list = child<QListWidget>(&d, "list");
        list->setCurrentRow(0);
        // A yes is queued, so removing Novák would go through if the question were asked; the
        // empty asked list proves that the refusal comes first.
        env->messages.answers = {true};
        click(&d, "remove");
        QVERIFY(env->messages.asked.empty());
        QCOMPARE(list->count(), 2);
        QCOMPARE(env->messages.shown.size(), size_t(1));
        QVERIFY(env->messages.last().rfind(refusal, 0) == 0);
        list->setCurrentRow(1);
        // The yes queued earlier was not used, so it answers this question, and Svoboda, who is no
        // manager, is removed.
        click(&d, "remove");
        QCOMPARE(list->count(), 1);
    }
}

QTEST_MAIN(OperatorsTest)
#include "tst_operators.moc"
