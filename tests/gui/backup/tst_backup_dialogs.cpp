// The backup, directory and restore dialogs of both programs and the service tool's window.
#include <QRegularExpression>
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QtTest>

#include <filesystem>

#include "backup/backup.h"
#include "gui/backup/backup_dialogs.h"
#include "gui/dedado/dedado_dialogs.h"
#include "gui/dedado/dedado_window.h"
#include "gui/operators/station_fixture.h"
#include "service/initialization.h"
#include "service/service_tool.h"
#include "text/cz.h"
#include "text/dates.h"

using namespace vrx;
using namespace vrx::test;

namespace {

// Collects the text of every row of a list widget in display order, so a whole dialog log can be
// checked with one QCOMPARE against a literal list.
QStringList lines(QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

// Finds a push button by its object name, such as "run" or "write", not by its caption; findChild
// searches all descendants and returns null when no child has that name.
QPushButton* button(QWidget* w, const char* name) {
    return w->findChild<QPushButton*>(QString::fromLatin1(name));
}

}  // namespace

// Each test gets a fresh StationEnvironment and a freshly started service tool, so captured
// messages, settings and login state from one test do not reach the next.
class BackupDialogsTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    // The environment is built first, then the service-tool singleton is overwritten with a
    // default-constructed value and started, so a login made in an earlier test does not carry
    // over.
    void init() {
        env = std::make_unique<StationEnvironment>();
        env->messages.shown.clear();
        service::serviceTool() = service::ServiceTool{};
        service::serviceTool().start();
    }
    // Clears the global operator source first, then destroys the environment.
    void cleanup() {
        setCurrentOperatorSource(nullptr);
        env.reset();
    }

    void serviceCommandsNeedTheLoginFirst();
    void onlySystemWithItsPasswordLogsIn();
    void serviceMenuGroupsAndAccelerators();
    void indexingAndInitializationFromTheMenu();
    void directoryDialogNavigatesAndStoresAFullPath();
    void directoryDialogTakesATypedPath();
    void logDirectoryDialogStoresTheAutomaticBackup();
    void tablesDirectoryWarnsWhenTheTableIsMissing();
    void logBackupDialogClosesOnlyAfterABackup();
    void restoreFromTheServiceTool();
    void serviceToolHoldsTheNewTablesDirectory();

  private:
    // Created in init and reset in cleanup, so every test runs against its own environment.
    std::unique_ptr<StationEnvironment> env;
};

// While nobody is logged in, each command from 20103 to 20116 must refuse with exactly one
// information message and open no dialog, while 20101 and 20117 still open theirs.
void BackupDialogsTest::serviceCommandsNeedTheLoginFirst() {
    gui::DedadoWindow w;
    int dialogs = 0;
    // The runner stands in for modal execution: each dialog the window would show only bumps the
    // counter, so the test never blocks on an event loop.
    w.setDialogRunner([&](QDialog&) { ++dialogs; });
    // Inclusive range, 14 commands; the message list is cleared each time so the size check sees
    // only this command's output.
    for (int n = 20103; n <= 20116; ++n) {
        env->messages.shown.clear();
        w.command(n);
        QCOMPARE(env->messages.shown.size(), size_t(1));
        QCOMPARE(QString::fromStdString(env->messages.last()),
                 QString::fromUtf8("Informace|Nejdříve se musíte přihlásit"));
    }
    QCOMPARE(dialogs, 0);
    env->messages.shown.clear();
    for (int n : {20101, 20117}) w.command(n);  // login and about need no login
    // Each of the two commands opens exactly one dialog, giving 2, and neither shows a message.
    QCOMPARE(dialogs, 2);
    QVERIFY(env->messages.shown.empty());
}

// Four attempts: wrong password, unknown name, the right name differing only in letter case, and
// the right pair; only the last logs in, so the name check is case-sensitive.
void BackupDialogsTest::onlySystemWithItsPasswordLogsIn() {
    struct {
        const char* name;
        const char* password;
        bool in;
    } cases[] = {{"system", "spatne", false},
                 {"jiny", "kolvina", false},
                 {"System", "kolvina", false},
                 {"system", "kolvina", true}};
    for (const auto& c : cases) {
        // Reset before each case so an earlier success cannot make a later failure pass the
        // loggedIn check.
        service::serviceTool().loggedIn = false;
        gui::ServiceLoginDialog d(nullptr);
        d.nameField()->setText(QString::fromLatin1(c.name));
        d.passwordField()->setText(QString::fromLatin1(c.password));
        env->messages.shown.clear();
        // confirm closes the dialog on every attempt; the result code alone tells success
        // (Accepted) from failure (Rejected).
        d.confirm();
        QCOMPARE(service::serviceTool().loggedIn, c.in);
        QCOMPARE(d.result(),
                 c.in ? int(QDialog::Accepted) : int(QDialog::Rejected));  // closes after every attempt
        // A success shows no message, a failure shows at least one, whose last text is checked
        // below.
        QCOMPARE(env->messages.shown.empty(), c.in);
        if (!c.in) {
            QCOMPARE(QString::fromStdString(env->messages.last()),
                     QString::fromUtf8("Informace|Nejste oprávněn vstoupit do programu."));
        }
    }
    // The last case is the successful one, so loginName holds its name when the loop ends.
    QCOMPARE(QString::fromStdString(service::serviceTool().loginName), QString("system"));
    // Audit text written after the login is stored with the login name and a bar in front, giving
    // "system|zkouska".
    QVERIFY(writeAuditText("zkouska"));
    QVERIFY(env->auditEntries().back() == "system|zkouska");
}

// Checks the window title, the four menu groups in order, the Servis menu's items by object name
// with "-" for each separator, and two accelerators.
void BackupDialogsTest::serviceMenuGroupsAndAccelerators() {
    gui::DedadoWindow w;
    QCOMPARE(w.windowTitle(), QString::fromUtf8("VORAX - servisní nástroje"));
    QStringList groups;
    QStringList service;
    for (QAction* a : w.menuBar()->actions()) {
        groups << a->text();
        if (a->text() == QString::fromUtf8("S&ervis")) {
            // Items carry their command number as object name, so the expected list doubles as the
            // menu order; separators are recorded as "-".
            for (QAction* item : a->menu()->actions()) service << (item->isSeparator() ? "-" : item->objectName());
        }
    }
    QCOMPARE(groups,
             (QStringList{QString::fromUtf8("&Systém"), "&Nastavení", "S&ervis", QString::fromUtf8("&Nápověda")}));
    QCOMPARE(service,
             (QStringList{"20110", "20111", "-", "20113", "20114", "-", "20109", "20112", "-", "20115", "20116"}));
    // F1 and F2 are bound to commands 20118 and 20101, looked up through menuAction.
    QCOMPARE(w.menuAction(20118)->shortcut(), QKeySequence(Qt::Key_F1));
    QCOMPARE(w.menuAction(20101)->shortcut(), QKeySequence(Qt::Key_F2));
}

// Runs initialization (20116) and then indexing (20115) through the dialog runner and checks their
// combined log lines and the order of the two audit entries.
void BackupDialogsTest::indexingAndInitializationFromTheMenu() {
    gui::DedadoWindow w;
    service::serviceTool().login("system", "kolvina");
    QStringList seen;
    // The runner plays the operator: in the initialization dialog it ticks KODY and FILTRY and
    // starts it; in the indexing dialog it clicks "run"; each dialog's list is appended to seen in
    // the order the dialogs appear.
    w.setDialogRunner([&](QDialog& d) {
        if (auto* init = qobject_cast<gui::InitializationDialog*>(&d)) {
            init->box("kody")->setChecked(true);
            init->box("filtry")->setChecked(true);
            init->start();
            seen << lines(init->list());
        } else if (auto* progress = qobject_cast<gui::ProgressDialog*>(&d)) {
            QCOMPARE(progress->windowTitle(), QString::fromUtf8("Indexování"));
            button(progress, "run")->click();
            seen << lines(progress->list());
            // After the run ends, the run button is enabled again.
            QVERIFY(button(progress, "run")->isEnabled());
        }
    });
    w.command(20116);
    w.command(20115);
    // A table that cannot be opened has its cause on an indented line below its own.
    const QStringList causes = seen.filter(QRegularExpression("^    "));
    // Two tables, HISTOR and CTECKY, were never created, so exactly two cause lines are expected,
    // each naming SQLite.
    QCOMPARE(causes.size(), 2);
    for (const QString& c : causes) QVERIFY2(c.contains("SQLite"), qPrintable(c));
    // With the indented causes removed, the remaining lines can be compared exactly without
    // depending on SQLite's wording.
    seen.removeIf([](const QString& l) { return l.startsWith("    "); });
    // The first two lines come from initialization (the two ticked tables), the rest from
    // indexing; tables that do not exist report "nelze otevřít", while KODY, FILTRY and AUDIT are
    // indexed.
    QCOMPARE(seen, (QStringList{"KODY.DB        OK", "FILTRY.DB      OK", "KODY.DB      - index OK.",
                                QString::fromUtf8("HISTOR.DB    - nelze otevřít."), "FILTRY.DB    - index OK.",
                                QString::fromUtf8("CTECKY.DB    - nelze otevřít."), "AUDIT.DB     - index OK."}));
    auto audit = env->auditEntries();
    // Initialization is audited before indexing, so its entry is second to last and indexing's is
    // last.
    QVERIFY(audit.size() >= 2);
    QCOMPARE(QString::fromStdString(audit[audit.size() - 2]), QString::fromUtf8("system|Inicializace tabulek"));
    QCOMPARE(QString::fromStdString(audit.back()), QString::fromUtf8("system|Indexování tabulek"));
}

// The directory dialog opens at the stored path, moves by bracketed list entries, and "write"
// stores the directory it ends in, not one visited earlier.
void BackupDialogsTest::directoryDialogNavigatesAndStoresAFullPath() {
    TempDir base;
    QDir().mkpath(QString::fromStdString(base.path() + "/zalohy/leden"));
    // The stored value under ADRESARE/SpolZaloha is where the dialog starts.
    QVERIFY(settings().writeString("ADRESARE", "SpolZaloha", base.path()));
    gui::DirectoryDialog d(gui::sharedBackupDirectory(27), nullptr);
    QCOMPARE(d.windowTitle(), QString::fromUtf8("Nastavení adresáře zálohy společných tabulek"));
    QCOMPARE(d.path(), QString::fromStdString(base.path()));
    // Subdirectories appear in square brackets, as "[zalohy]".
    QVERIFY(lines(d.list()).contains("[zalohy]"));
    d.enter("[zalohy]");
    d.enter("[leden]");
    QCOMPARE(d.path(), QString::fromStdString(base.path() + "/zalohy/leden"));
    // "[..]" moves one level up, from leden back to zalohy.
    d.enter("[..]");
    QCOMPARE(d.path(), QString::fromStdString(base.path() + "/zalohy"));
    d.enter("HESLA.DB");  // a file: nothing
    QCOMPARE(d.path(), QString::fromStdString(base.path() + "/zalohy"));
    // Writing accepts the dialog and stores /zalohy, the current path, not the deeper leden
    // visited before.
    button(&d, "write")->click();
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(QString::fromStdString(settings().readString("ADRESARE", "SpolZaloha", "")),
             QString::fromStdString(base.path() + "/zalohy"));
    // Nobody is logged in in this test, so the audit entry has an empty name before the bar.
    QCOMPARE(QString::fromStdString(env->auditEntries().back()),
             QString::fromUtf8("|Nastavení zálohy společných tabulek"));

    // An empty or vanished setting starts from the working directory.
    QVERIFY(settings().writeString("ADRESARE", "SpolZaloha", base.path() + "/neni"));
    // The stored path /neni does not exist, so the new dialog falls back to QDir::currentPath().
    gui::DirectoryDialog d2(gui::sharedBackupDirectory(27), nullptr);
    QCOMPARE(d2.path(), QDir::currentPath());
}

// A path typed into the field and confirmed with Enter moves the dialog; an invalid one beeps and
// leaves it where it was; "write" also accepts a typed path.
void BackupDialogsTest::directoryDialogTakesATypedPath() {
    TempDir base;
    QDir().mkpath(QString::fromStdString(base.path() + "/spol/archiv"));
    QDir().mkpath(QString::fromStdString(base.path() + "/jinde"));
    QVERIFY(settings().writeString("ADRESARE", "SpolZaloha", base.path()));
    struct Case {
        QString typed;  // then Enter in the field
        QString shown;  // the path afterwards; empty: unchanged, with a beep
    };
    // All cases build on the temporary base directory so they do not depend on the machine's tree.
    const QString root = QString::fromStdString(base.path());
    const Case cases[] = {
        {root + "/spol", root + "/spol"},
        {root + "/spol/archiv/../", root + "/spol"},  // cleaned
        {root + "/neni", ""},                         // no such directory: stays where it was
        {"  " + root + "/jinde  ", root + "/jinde"},  // blanks around it do not count
    };
    gui::DirectoryDialog d(gui::sharedBackupDirectory(27), nullptr);
    d.show();
    QLineEdit* field = d.field();
    QVERIFY(!field->isReadOnly());
    // Tracks the path the dialog should show; a refused case keeps the value of the previous case,
    // so case three expects root + "/spol".
    QString expected = root;
    for (const Case& c : cases) {
        // Beep count taken before each case, so a refused case must add exactly one beep.
        const int beeps = env->messages.beeps;
        field->setText(c.typed);
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY2(d.isVisible(), qPrintable(c.typed));  // Enter in the field moves, it does not store
        if (c.shown.isEmpty()) {
            QCOMPARE(env->messages.beeps, beeps + 1);
        } else {
            expected = c.shown;
        }
        QCOMPARE(d.path(), expected);
        // Reaching spol must refresh the list, which then shows its subdirectory "[archiv]".
        if (expected.endsWith("/spol")) QVERIFY(lines(d.list()).contains("[archiv]"));
    }
    // "Zapsat" stores a path typed without Enter as well; one that is no directory is refused.
    field->setText(root + "/neni");
    // The field holds a path that is no directory: the dialog stays open, the setting keeps root
    // and the shown message contains the refused path.
    button(&d, "write")->click();
    QVERIFY(d.isVisible());
    QCOMPARE(QString::fromStdString(settings().readString("ADRESARE", "SpolZaloha", "")), root);
    QVERIFY(env->messages.last().find(base.path() + "/neni") != std::string::npos);
    // A valid path typed but not confirmed with Enter is stored by "write" directly.
    field->setText(root + "/spol/archiv");
    button(&d, "write")->click();
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(QString::fromStdString(settings().readString("ADRESARE", "SpolZaloha", "")), root + "/spol/archiv");
}

// The log archive variant of the dialog has an automatic-backup checkbox; storing writes the flag
// as 1 and the directory, and a new dialog reads the flag back.
void BackupDialogsTest::logDirectoryDialogStoresTheAutomaticBackup() {
    // Flag 0 so the checkbox starts unchecked.
    QVERIFY(settings().writeNumber("UPD", "AutoZalohaUPD", 0));
    gui::DirectoryDialog d(gui::logArchiveDirectory(29), nullptr);
    QVERIFY(d.autoBox());
    QCOMPARE(d.autoBox()->text(), QString::fromUtf8("Automaticky zálohovat na konci"));
    QVERIFY(!d.autoBox()->isChecked());
    d.autoBox()->setChecked(true);
    QVERIFY(d.store());
    QCOMPARE(settings().readNumber("UPD", "AutoZalohaUPD", 0), 1);
    // The directory is stored in CP1250 and converted to UTF-8 before comparing; with no stored
    // value the dialog had started at the current directory.
    QCOMPARE(QString::fromStdString(text::cp1250ToUtf8(settings().readString("ADRESARE", "ZalohaHist", ""))),
             QDir::currentPath());
    QCOMPARE(QString::fromStdString(env->auditEntries().back()), QString::fromUtf8("|Nastavení zálohy ÚPD"));
    gui::DirectoryDialog again(gui::logArchiveDirectory(29), nullptr);
    QVERIFY(again.autoBox()->isChecked());
}

// Storing a tables directory that lacks the required file still stores it, but shows the
// configured warning and then a failed audit write.
void BackupDialogsTest::tablesDirectoryWarnsWhenTheTableIsMissing() {
    TempDir empty;
    // A copy of the standard setting with the required file and its warning replaced for this
    // test.
    gui::DirectorySetting s = gui::sharedTablesDirectory(31);
    s.requiredFile = "HISTOR.DB";
    s.missingWarning = "Ve společném adresáři chybí tabulka HISTOR."_cz;
    QVERIFY(settings().writeString("ADRESARE", "SpolTabulky", empty.path()));
    gui::DirectoryDialog d(s, nullptr);
    // Message count taken before storing so exactly the two new messages are checked by index.
    const size_t before = env->messages.shown.size();
    QVERIFY(d.store());
    // The warning, then the audit entry of the change, which cannot be stored in the new, empty
    // directory: that loss is said too, with SQLite's cause.
    QCOMPARE(env->messages.shown.size(), before + 2);
    QCOMPARE(QString::fromStdString(env->messages.shown[before]),
             QString::fromUtf8("Chyba|Ve společném adresáři chybí tabulka HISTOR."));
    QVERIFY(QString::fromStdString(env->messages.last())
                .startsWith(QString::fromUtf8("Chyba|Nelze zapsat do tabulky AUDIT\n")));
    QVERIFY(QString::fromStdString(env->messages.last()).contains("AUDIT.DB: SQLite"));
    QCOMPARE(QString::fromStdString(settings().readString("ADRESARE", "SpolTabulky", "")),
             QString::fromStdString(empty.path()));  // stored all the same
}

// The log backup dialog accepts after a first successful backup; a second dialog over the same
// data reports the backup as already done and stays open.
void BackupDialogsTest::logBackupDialogClosesOnlyAfterABackup() {
    TempDir archive;
    QVERIFY(settings().writeString("ADRESARE", "ZalohaHist", archive.path()));
    // Creates HISTOR and writes one record inside a scope, so the table is closed before the
    // backup reads it.
    service::initializeTables({service::InitTable::Histor}, nullptr);
    {
        TABHISTOR h;
        QVERIFY(h.open(0, 1, 0));
        h.clearRecord();
        h.rec.Cislo = 1;
        h.rec.Datum = text::dayFromParts(4, 5, 2026);
        QVERIFY(h.save(1));
    }
    // The dialog is owned here and run without a window by clicking its run button directly.
    std::unique_ptr<gui::ConfirmDialog> d(gui::makeLogBackupDialog(30, nullptr, nullptr));
    QCOMPARE(d->windowTitle(), QString::fromUtf8("Záloha úplného provozního deníku"));
    QCOMPARE(d->findChild<QLabel*>("line1")->text(), QString::fromUtf8("Zálohování neruší obsah ÚPD"));
    QCOMPARE(d->findChild<QLabel*>("line2")->text(), QString::fromUtf8("v adresáři společných tabulek. "));
    d->runButton()->click();
    QCOMPARE(d->result(), int(QDialog::Accepted));
    // The backup leaves its file in the archive directory.
    QVERIFY(std::filesystem::exists(archive.path() + "/05040504.DB"));
    // A second dialog over unchanged data, to check the repeated backup.
    std::unique_ptr<gui::ConfirmDialog> again(gui::makeLogBackupDialog(30, nullptr, nullptr));
    again->runButton()->click();
    // Rejected is the default result of a dialog not yet closed, so this shows it did not close.
    QCOMPARE(again->result(), int(QDialog::Rejected));  // still open
    QVERIFY(again->runButton()->isEnabled());
    QCOMPARE(QString::fromStdString(env->messages.last()), QString::fromUtf8("Informace|Záloha již byla provedena"));
}

// Restoring through command 20113 brings back a shared table removed after the backup and lists
// HESLA and KODY as OK.
void BackupDialogsTest::restoreFromTheServiceTool() {
    TempDir backupDir;
    QVERIFY(settings().writeString("ADRESARE", "SpolZaloha", backupDir.path()));
    service::initializeTables({service::InitTable::Kody, service::InitTable::Hesla}, nullptr);
    // The backup as a whole reports Failed because CTECKY is missing, yet the later restore of
    // HESLA and KODY shows that the tables present were copied.
    QCOMPARE(backup::backupSharedTables(nullptr), backup::Outcome::Failed);  // CTECKY is missing
    // Removing the shared KODY.DB makes the restore's effect visible in the file system.
    std::filesystem::remove(env->shared + "/KODY.DB");
    gui::DedadoWindow w;
    service::serviceTool().login("system", "kolvina");
    QStringList seen;
    // The only dialog expected is the restore progress dialog; the runner starts it and keeps its
    // log lines.
    w.setDialogRunner([&](QDialog& d) {
        auto* progress = qobject_cast<gui::ProgressDialog*>(&d);
        QVERIFY(progress);
        QCOMPARE(progress->windowTitle(), QString::fromUtf8("Obnova společných tabulek"));
        progress->start();
        seen = lines(progress->list());
    });
    w.command(20113);
    // HESLA is listed first, then KODY.
    QVERIFY(seen.size() >= 2);
    QCOMPARE(seen[0], QString("HESLA.DB     - OK"));
    QCOMPARE(seen[1], QString("KODY.DB      - OK"));
    QVERIFY(std::filesystem::exists(env->shared + "/KODY.DB"));
    QCOMPARE(QString::fromStdString(env->auditEntries().back()), QString::fromUtf8("system|Obnova společných tabulek"));
}

// Writing a new tables directory from the service tool updates both the stored setting and the
// service tool's in-memory sharedDirectory.
void BackupDialogsTest::serviceToolHoldsTheNewTablesDirectory() {
    TempDir other;
    // The subdirectory is entered as "[spol2]" in the dialog.
    QDir().mkpath(QString::fromStdString(other.path() + "/spol2"));
    QVERIFY(settings().writeString("ADRESARE", "SpolTabulky", other.path()));
    gui::DedadoWindow w;
    service::serviceTool().login("system", "kolvina");
    w.setDialogRunner([&](QDialog& d) {
        auto* dir = qobject_cast<gui::DirectoryDialog*>(&d);
        QVERIFY(dir);
        QCOMPARE(dir->windowTitle(), QString::fromUtf8("Nastavení adresáře společných tabulek"));
        dir->enter("[spol2]");
        button(dir, "write")->click();
    });
    w.command(20103);
    QCOMPARE(QString::fromStdString(service::serviceTool().sharedDirectory),
             QString::fromStdString(other.path() + "/spol2"));
    QCOMPARE(QString::fromStdString(settings().readString("ADRESARE", "SpolTabulky", "")),
             QString::fromStdString(other.path() + "/spol2"));
}

QTEST_MAIN(BackupDialogsTest)
#include "tst_backup_dialogs.moc"
