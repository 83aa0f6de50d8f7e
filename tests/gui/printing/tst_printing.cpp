// The print dialogs, the start of the report program, and the report itself written as PDF by
// VoraxTisk and read back with the poppler tools.
#include <sys/stat.h>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QRadioButton>
#include <QtTest>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "gui/logs/logokno.h"
#include "gui/operators/station_fixture.h"
#include "gui/printing/page_printer.h"
#include "gui/printing/print_dialogs.h"
#include "printing/onlntisk.h"
#include "report.h"
#include "report_layout.h"
#include "service/initialization.h"
#include "text/cz.h"

using namespace vrx;
using namespace vrx::test;
using vrx::gui::DLGNASTTISK;
using vrx::gui::DLGTISK;
using vrx::gui::DLGTISKDB;
using vrx::gui::DLGTISKDEN;
using vrx::gui::LogWindowSet;

namespace {

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Returns the rows of PROHL converted from CP1250 to UTF-8, in table order. The result is empty
// when the table cannot be opened or has no first record, and a failed next() ends the loop early.
std::vector<std::string> viewRows() {
    std::vector<std::string> out;
    TABPROHL p;
    if (!p.open(0, 0, 0) || !p.first()) return out;
    while (!p.eof()) {
        out.push_back(text::cp1250ToUtf8(p.rec.Radek));
        if (!p.next()) break;
    }
    return out;
}

// A failing QVERIFY here records the failure and returns from fillView only, not from the calling
// test.
void fillView(const std::vector<std::string>& utf8Rows) {
    TABPROHL p;
    QVERIFY(p.open(0, 1, 1));
    // The checks expect PROHL to be empty right after this open, even when an earlier fill in the
    // same test came first.
    QVERIFY(p.empty());
    for (const auto& r : utf8Rows) {
        p.clearRecord();
        setText(p.rec.Radek, text::utf8ToCp1250(r));
        QVERIFY(p.save(1));
    }
}

// Runs a program to its end; its standard output.
QString run(const QString& program, const QStringList& args, const QString& dir, int* exitCode = nullptr) {
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(program, args);
    // After 60 seconds the result is "<timeout>" and exitCode stays untouched; standard error is
    // never returned.
    if (!p.waitForFinished(60000)) return QStringLiteral("<timeout>");
    if (exitCode) *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The report of PROHL as PDF through "VoraxTisk --pdf" in the station's directory.
QString reportPdf(StationEnvironment& env, int* exitCode = nullptr) {
    // Any old PDF is removed first, so a file that is missing afterwards means this run wrote
    // none.
    const QString pdf = QString::fromStdString(env.dir.file("sestava.pdf"));
    QFile::remove(pdf);
    // The program runs in the station's directory so that it works on that station's files; its
    // standard output is discarded.
    run(QStringLiteral(VORAXTISK_PROGRAM), {QStringLiteral("--pdf"), pdf}, QString::fromStdString(env.dir.path()),
        exitCode);
    return pdf;
}

// Reads the page count from pdfinfo's "Pages:" line; a missing file or a timeout gives -1.
int pdfPages(const QString& pdf) {
    const QString info = run(QStringLiteral("pdfinfo"), {pdf}, QDir::tempPath());
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QString pdfText(const QString& pdf, int page) {
    // -f and -l with the same number limit the text to one page, -layout keeps the columns in
    // place, and "-" sends the text to standard output, which run() returns.
    return run(QStringLiteral("pdftotext"),
               {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                QString::number(page), pdf, QStringLiteral("-")},
               QDir::tempPath());
}

}  // namespace

// init() creates the Histor table, recreates the audit table empty, clears the messages and
// installs a report starter that only counts its calls. cleanup() removes that starter and the
// online printer hook, so nothing carries over into later tests.
class PrintingTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void init() {
        env = std::make_unique<StationEnvironment>();
        station = std::make_unique<TestStation>();
        service::initializeTables({service::InitTable::Histor}, nullptr);
        TABAUDIT audit;  // without the entry of the initialization
        // Creating the audit table again drops the entry written by the initialization, so each
        // test's audit checks see only its own entries.
        QVERIFY(audit.create());
        env->messages.shown.clear();
        // The default starter counts each start and reports success without running any program,
        // so only the tests that choose to produce PDF output run VoraxTisk.
        DLGTISK::setDefaultReportStarter([this](std::string&) {
            ++reportStarts;
            return true;
        });
        reportStarts = 0;
    }
    void cleanup() {
        DLGTISK::setDefaultReportStarter(nullptr);
        printing::setOnlineTisk(nullptr);
        station.reset();
        env.reset();
    }

    void settingsDialogShowsAndStoresTheSettings();
    void outputToDiskNeverOverwrites();
    void screenAndPrinterStartTheReportProgram();
    void reportProgramIsStartedByNameWithoutArguments();
    void printLogsOffersTheOpenWindows();
    void printTablesFillsTheViewAndOpensTheOutput();
    void logPrintReachesTheReportEndToEnd();
    void reportPagesWrapAndCarryTheFooter();
    void pagePrinterThatIsAwayKeepsThePage();
    void reportProgramSpeaksCzech();

  private:
    std::unique_ptr<StationEnvironment> env;
    std::unique_ptr<TestStation> station;
    int reportStarts = 0;
};

void PrintingTest::settingsDialogShowsAndStoresTheSettings() {
    const INISOUBOR& ini = settings();
    QVERIFY(ini.writeString("TISK", "CiloveZarizeni", "DISK"));
    QVERIFY(ini.writeString("TISK", "RezimTisku", "OFFLINE"));
    QVERIFY(ini.writeString("TISK", "RezimVystupu", "STRANKOVY"));
    QVERIFY(ini.writeString("TISK", "Tiskarna", "HP_LaserJet"));
    QVERIFY(ini.writeString("TISK", "Port", "usb"));
    QVERIFY(ini.writeNumber("TISK", "PocetRadku", 60));
    // The dialog restarts the online printer it is given here; started() and active() are checked
    // after the dialog is accepted.
    printing::ONLINETISK online;
    printing::setOnlineTisk(&online);

    DLGNASTTISK d(*station);
    QVERIFY(child<QRadioButton>(&d, "42704")->isChecked());
    QVERIFY(!child<QRadioButton>(&d, "42703")->isChecked());
    QVERIFY(child<QRadioButton>(&d, "40803")->isChecked());
    QVERIFY(child<QRadioButton>(&d, "40805")->isChecked());
    QCOMPARE(child<QLineEdit>(&d, "40806")->text(), QStringLiteral("HP_LaserJet na usb"));
    QVERIFY(child<QLineEdit>(&d, "40806")->isReadOnly());
    QCOMPARE(child<QLineEdit>(&d, "42504")->text(), QStringLiteral("60"));
    // RadkovaTiskarna was not written above, so the field shows "/dev/usb/lp0" for an unset key.
    QCOMPARE(child<QLineEdit>(&d, "RadkovaTiskarna")->text(), QStringLiteral("/dev/usb/lp0"));

    const std::string file = env->dir.file("online.txt");
    // Both choosers are replaced, so no real file or printer dialog opens. After clicking 42501,
    // the printer field shows the chosen name and port joined by " na ".
    d.setFileChooser([&](QWidget*, const QString&) { return QString::fromStdString(file); });
    d.setPrinterChooser([](QWidget*, QString& name, QString& port) {
        name = QStringLiteral("Epson_LX");
        port = QStringLiteral("Kancelář");
        return true;
    });
    click(&d, "42502");
    click(&d, "42501");
    QCOMPARE(child<QLineEdit>(&d, "40806")->text(), QStringLiteral("Epson_LX na Kancelář"));
    // Checking 42703 unchecks 42704, so the two buttons are alternatives within one group.
    child<QRadioButton>(&d, "42703")->setChecked(true);
    QVERIFY(!child<QRadioButton>(&d, "42704")->isChecked());
    child<QRadioButton>(&d, "40802")->setChecked(true);
    child<QRadioButton>(&d, "40804")->setChecked(true);
    type(&d, "42504", QStringLiteral("1234"));  // four characters, the first three count
    type(&d, "RadkovaTiskarna", QStringLiteral("Epson_raw"));
    click(&d, "40303");
    QCOMPARE(d.result(), int(QDialog::Accepted));

    QCOMPARE(ini.readString("TISK", "CiloveZarizeni", ""), std::string("TISKARNA"));
    QCOMPARE(ini.readString("TISK", "RezimTisku", ""), std::string("ONLINE"));
    QCOMPARE(ini.readString("TISK", "RezimVystupu", ""), std::string("RADKOVY"));
    QCOMPARE(ini.readString("ADRESARE", "Tisk", ""), file);
    QCOMPARE(ini.readString("TISK", "Tiskarna", ""), std::string("Epson_LX"));
    // The port is stored in CP1250, so the Czech letters are read back through cp1250ToUtf8.
    QCOMPARE(text::cp1250ToUtf8(ini.readString("TISK", "Port", "")), std::string("Kancelář"));
    QCOMPARE(ini.readNumber("TISK", "PocetRadku", 0), 123);
    QCOMPARE(ini.readString("TISK", "RadkovaTiskarna", ""), std::string("Epson_raw"));
    // Restarted with the new settings: online now.
    QVERIFY(online.started());
    QVERIFY(online.active());
    const auto audit = env->auditEntries();
    QVERIFY(!audit.empty());
    QCOMPARE(audit.back(), std::string("|Změna nastavení tisku"));

    // "Zpět" stores nothing; "Nápověda" opens context 6.
    DLGNASTTISK d2(*station);
    // A change followed by 40104 and 40103 leaves RezimTisku at ONLINE, so the change was never
    // stored. Help context 6 is recorded in station->helpContexts.
    child<QRadioButton>(&d2, "40803")->setChecked(true);
    click(&d2, "40104");
    click(&d2, "40103");
    QCOMPARE(ini.readString("TISK", "RezimTisku", ""), std::string("ONLINE"));
    QCOMPARE(station->helpContexts, std::vector<int>{6});
}

// Output to a file needs a name, refuses one that already exists, and leaves that file unchanged.
// A new name writes the rows in CP1250, each ending in CRLF, and starts no report program.
void PrintingTest::outputToDiskNeverOverwrites() {
    fillView({"první řádek", "druhý"});
    const std::string dir = env->dir.path() + "/tisk";
    std::filesystem::create_directories(dir);
    // Only the directory of this setting is used: with ".../tisk/online.txt" stored, the name
    // "novy.txt" is written as ".../tisk/novy.txt".
    QVERIFY(settings().writeString("ADRESARE", "Tisk", dir + "/online.txt"));
    { std::ofstream(dir + "/stary.txt") << "puvodni"; }

    DLGTISK d(*station);
    QVERIFY(child<QRadioButton>(&d, "42701")->isChecked());
    child<QRadioButton>(&d, "42704")->setChecked(true);
    click(&d, "42705");  // no name
    QCOMPARE(env->messages.last(), std::string("Chyba|Zadejte jméno souboru."));
    type(&d, "42503", QStringLiteral("stary.txt"));
    click(&d, "42705");
    QCOMPARE(env->messages.last(), std::string("Informace|Soubor s tímto jménem již existuje."));
    QCOMPARE(readFile(dir + "/stary.txt"), std::string("puvodni"));
    // The dialog was never shown, so isVisible() is false here and the check really rests on the
    // result not being Accepted.
    QVERIFY(d.isVisible() || d.result() != QDialog::Accepted);
    type(&d, "42503", QStringLiteral("novy.txt"));
    click(&d, "42705");
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(readFile(dir + "/novy.txt"), "první řádek"_cz + std::string("\r\n") + "druhý"_cz + "\r\n");
    QCOMPARE(reportStarts, 0);
}

// Both 42701 and 42703 go through the default starter, which counts two starts. The starter's
// error text follows the fixed message after a newline, and the dialog stays open.
void PrintingTest::screenAndPrinterStartTheReportProgram() {
    for (const char* choice : {"42701", "42703"}) {
        DLGTISK d(*station);
        child<QRadioButton>(&d, choice)->setChecked(true);
        click(&d, "42705");
        QCOMPARE(d.result(), int(QDialog::Accepted));
    }
    QCOMPARE(reportStarts, 2);
    // A program that does not start keeps the dialog open and says why.
    DLGTISK failing(*station);
    failing.setReportStarter([](std::string& error) {
        error = "program VoraxTisk nenalezen";
        return false;
    });
    failing.show();
    click(&failing, "42705");
    QVERIFY(failing.isVisible());
    QCOMPARE(env->messages.last(), std::string("Chyba|Nelze spustit program VoraxTisk.\nprogram VoraxTisk nenalezen"));
}

// A script named VoraxTisk is put first on PATH. It writes its argument count to a temporary file
// and then renames that file, so the marker only appears once it is complete.
void PrintingTest::reportProgramIsStartedByNameWithoutArguments() {
    // A stand-in "VoraxTisk" on the PATH notes how it was started.
    const std::string bin = env->dir.path() + "/bin";
    std::filesystem::create_directories(bin);
    const std::string marker = env->dir.file("started");
    {
        std::ofstream s(bin + "/VoraxTisk");
        s << "#!/bin/sh\necho \"args:$#\" > '" << marker << ".tmp' && mv '" << marker << ".tmp' '" << marker << "'\n";
    }
    ::chmod((bin + "/VoraxTisk").c_str(), 0755);
    const QByteArray oldPath = qgetenv("PATH");
    // PATH is restored right after each call, so the change touches only that one start.
    qputenv("PATH", QByteArray::fromStdString(bin) + ":" + oldPath);
    std::string error;
    const bool started = gui::startReportProgram(error);
    qputenv("PATH", oldPath);
    QVERIFY2(started, error.c_str());
    // startReportProgram returns without waiting for the program, so the marker is polled for up
    // to 10 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(marker), 10000);
    // "args:0" shows that the program was started by name with no arguments.
    QCOMPARE(readFile(marker), std::string("args:0\n"));

    // PATH names only a directory that does not exist, so the program cannot be found and the
    // error text says so.
    qputenv("PATH", QByteArray::fromStdString(env->dir.path() + "/nothing"));
    const bool none = gui::startReportProgram(error);
    qputenv("PATH", oldPath);
    QVERIFY(!none);
    QCOMPARE(error, std::string("program VoraxTisk nenalezen"));
}

// Only the audit slot of LogWindowSet is filled. Buttons 42605 and 42607 are enabled and the other
// three are disabled. Choosing the empty audit shows its message, opens no output dialog and keeps
// the dialog open.
void PrintingTest::printLogsOffersTheOpenWindows() {
    gui::AUDITOKNO audit;
    LogWindowSet open{nullptr, nullptr, &audit, nullptr, nullptr};
    DLGTISKDEN d(
        *station, [&] { return open; }, [] { return nullptr; });
    const std::pair<const char*, bool> enabled[] = {
        {"42605", true}, {"42606", false}, {"42607", true}, {"42608", false}, {"42609", false}};
    for (auto [name, on] : enabled) QCOMPARE(child<QRadioButton>(&d, name)->isEnabled(), on);
    QVERIFY(child<QRadioButton>(&d, "42605")->isChecked());
    QVERIFY(child<QRadioButton>(&d, "42506")->isChecked());
    // An empty audit: its message, no output dialog, the dialog stays.
    child<QRadioButton>(&d, "42607")->setChecked(true);
    d.show();
    click(&d, "42101");
    QCOMPARE(env->messages.last(), std::string("Chyba|Audit je prázdný"));
    QVERIFY(d.isVisible());
}

// The readers table is created empty and the old PROHL row is replaced. The 15-character heading
// "Databáze čteček" gets an underline of 15 "=" signs, a blank line and "Žádný záznam".
void PrintingTest::printTablesFillsTheViewAndOpensTheOutput() {
    TABCTECKY readers;
    QVERIFY(readers.create());
    fillView({"stará úloha"});
    DLGTISKDB d(*station);
    child<QCheckBox>(&d, "40503")->setChecked(true);
    bool outputShown = false;
    // The output dialog opens modally with objectName "423"; rejecting it still leaves the tables
    // dialog accepted.
    whenModal([&](QDialog* out) {
        outputShown = out->objectName() == QLatin1String("423");
        out->reject();
    });
    click(&d, "42705");
    QVERIFY(outputShown);
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(viewRows(), (std::vector<std::string>{"Databáze čteček", "===============", "", "Žádný záznam"}));
}

void PrintingTest::logPrintReachesTheReportEndToEnd() {
    // The operator name is kept in CP1250, hence the _cz literal.
    station->app.operatorName = "Novák"_cz;
    for (int i = 1; i <= 3; ++i) QVERIFY(writeAudit("Událost číslo %d"_cz, i));
    gui::AUDITOKNO audit;
    LogWindowSet open{nullptr, nullptr, &audit, nullptr, nullptr};
    DLGTISKDEN d(
        *station, [&] { return open; }, [] { return nullptr; });
    child<QRadioButton>(&d, "42607")->setChecked(true);
    // "Monitor" in the output dialog: the report program shows the job; here it writes it as PDF.
    QString pdf;
    int exitCode = -1;
    // The qobject_cast confirms that the modal dialog is the DLGTISK output dialog before its
    // starter is replaced with one that writes the PDF synchronously.
    whenModal([&](QDialog* out) {
        auto* o = qobject_cast<DLGTISK*>(out);
        QVERIFY(o);
        o->setReportStarter([&](std::string&) {
            pdf = reportPdf(*env, &exitCode);
            return true;
        });
        click(out, "42705");
    });
    click(&d, "42101");
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(exitCode, 0);
    QCOMPARE(pdfPages(pdf), 1);
    const QString page = pdfText(pdf, 1);
    // The page must carry the header with the operator's name, the last of the three events, and
    // the footer with the print stamp and page number.
    QVERIFY2(page.contains(QStringLiteral("Audit - vytisknul Novák")), qPrintable(page));
    QVERIFY2(page.contains(QStringLiteral("Událost číslo 3")), qPrintable(page));
    QVERIFY(page.contains(QStringLiteral("Vytisknuto ")));
    QVERIFY(page.contains(QStringLiteral("Strana 1")));
}

void PrintingTest::reportPagesWrapAndCarryTheFooter() {
    // 150 rows and one of 230 characters (three lines): 153 lines on pages of 73.
    QCOMPARE(report::linesPerPage(), 73);
    std::vector<std::string> rows;
    // 150 rows plus the long row that fills three lines make 153 lines. At 73 lines per page, that
    // is 73, 73 and 7 lines, which is three pages.
    for (int i = 1; i <= 150; ++i) rows.push_back("řádek " + std::to_string(i));
    std::string longRow;
    // Words are added until the row reaches 240 bytes, then the row is cut at 224 and " KONEC"
    // adds 6 more, which makes 230; all the characters are ASCII, so bytes equal characters.
    for (int w = 1; longRow.size() < 240; ++w) longRow += "slovo" + std::to_string(w) + " ";
    longRow = longRow.substr(0, 224) + " KONEC";
    QCOMPARE(longRow.size(), size_t(230));
    // Inserted at index 10, the long row falls on the first page.
    rows.insert(rows.begin() + 10, longRow);
    fillView(rows);
    int exitCode = -1;
    const QString pdf = reportPdf(*env, &exitCode);
    QCOMPARE(exitCode, 0);
    QCOMPARE(pdfPages(pdf), 3);
    for (int page = 1; page <= 3; ++page) {
        const QString t = pdfText(pdf, page);
        QVERIFY2(t.contains(QStringLiteral("Strana %1").arg(page)), qPrintable(t));
        // The stamp must have the form dd.mm.yyyy hh:mm:ss on every page.
        QVERIFY2(QRegularExpression(QStringLiteral("Vytisknuto \\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d"))
                     .match(t)
                     .hasMatch(),
                 qPrintable(t));
    }
    const QString first = pdfText(pdf, 1);
    QVERIFY(first.contains(QStringLiteral("KONEC")));  // wrapped, not cut
    // Requiring a newline or a space after "řádek 1" keeps "řádek 10" and higher from matching by
    // themselves.
    QVERIFY(first.contains(QStringLiteral("řádek 1\n")) || first.contains(QStringLiteral("řádek 1 ")));
    QVERIFY(pdfText(pdf, 3).contains(QStringLiteral("řádek 150")));

    // An empty job gives no page and no file.
    fillView({});
    const QString none = reportPdf(*env, &exitCode);
    // An empty job ends with exit code 1, and because reportPdf removed the old file, its absence
    // shows that nothing was written.
    QCOMPARE(exitCode, 1);
    QVERIFY(!QFile::exists(none));
}

// The printer's error texts come back in CP1250. With rows arriving for online page printing, the
// missing printer keeps all four rows queued and shows the error once.
void PrintingTest::pagePrinterThatIsAwayKeepsThePage() {
    // No printer of the name: the page is refused with the reason, online printing keeps its rows.
    gui::QtPagePrinter pages;
    std::string error;
    QVERIFY(!pages.printPage("Neni_Takova", "Online tisk historie      Strana: 1", {"     1 01.01.26 x"}, 64, error));
    QCOMPARE(text::cp1250ToUtf8(error), std::string("Neni_Takova: tiskárna nenalezena"));
    QVERIFY(!pages.printPage("", "h", {}, 64, error));
    QCOMPARE(text::cp1250ToUtf8(error), std::string("není zvolena tiskárna"));

    QVERIFY(settings().writeString("TISK", "RezimTisku", "ONLINE"));
    QVERIFY(settings().writeString("TISK", "RezimVystupu", "STRANKOVY"));
    QVERIFY(settings().writeString("TISK", "Tiskarna", "Neni_Takova"));
    // Three lines per page is set, so four history rows are enough to fill more than one page.
    QVERIFY(settings().writeNumber("TISK", "PocetRadku", 3));
    printing::ONLINETISK online(&pages);
    QVERIFY(online.start());
    TABHISTOR h;
    QVERIFY(h.open(0, 1, 0));
    for (int i = 1; i <= 4; ++i) {
        h.clearRecord();
        h.rec.Cislo = i;
        h.rec.Datum = 46000;
        setText(h.rec.Retezec, "udalost");
        QVERIFY(h.save(1));
    }
    online.print();
    QCOMPARE(online.queuedRows(), 4L);
    QCOMPARE(env->messages.last(), std::string("Chyba|Nelze inicializovat tiskárnu pro online stránkový tisk\n"
                                               "Neni_Takova: tiskárna nenalezena"));
}

// The report program's own messages reach the operator in Czech as written (converted once), and
// Qt's texts of its preview and print dialog come in Czech too.
void PrintingTest::reportProgramSpeaksCzech() {
    // Without PROHL.DB the program exits with code 1 and writes its own line to standard error.
    std::filesystem::remove(env->priv + "/PROHL.DB");
    QProcess p;
    p.setWorkingDirectory(QString::fromStdString(env->dir.path()));
    p.start(QStringLiteral(VORAXTISK_PROGRAM),
            {QStringLiteral("--pdf"), QString::fromStdString(env->dir.file("x.pdf"))});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 1);
    // Its line among whatever Qt itself says on standard error.
    const QString error = QString::fromUtf8(p.readAllStandardError());
    // The first line containing "VoraxTisk: " is picked and checked by its start, since the rest
    // of the line may vary.
    QVERIFY2(error.split(QLatin1Char('\n'))
                 .filter(QStringLiteral("VoraxTisk: "))
                 .value(0)
                 .startsWith(QStringLiteral("VoraxTisk: Nelze otevřít tabulku PROHL (")),
             qPrintable(error));

    // The report program's application setup and settings file are used in this process, so the
    // preview and print dialog built below are made the same way the program makes them.
    report::setUpApplication();
    setSettingsPath(env->dir.file("VORAX.INI"));  // the program's own file is in its working directory
    // Any of these texts found untranslated fails the test, and the failure message lists every
    // one that was found.
    const QStringList english = {QStringLiteral("Next page"),
                                 QStringLiteral("Previous page"),
                                 QStringLiteral("First page"),
                                 QStringLiteral("Last page"),
                                 QStringLiteral("Zoom in"),
                                 QStringLiteral("Zoom out"),
                                 QStringLiteral("Fit width"),
                                 QStringLiteral("Fit page"),
                                 QStringLiteral("Portrait"),
                                 QStringLiteral("Landscape"),
                                 QStringLiteral("Show single page"),
                                 QStringLiteral("Show facing pages"),
                                 QStringLiteral("Print"),
                                 QStringLiteral("&Print"),
                                 QStringLiteral("Page setup"),
                                 QStringLiteral("Cancel"),
                                 QStringLiteral("&Options >>"),
                                 QStringLiteral("P&roperties"),
                                 QStringLiteral("&Name:"),
                                 QStringLiteral("Location:"),
                                 QStringLiteral("Type:"),
                                 QStringLiteral("Output &file:"),
                                 QStringLiteral("Copies"),
                                 QStringLiteral("Pages from"),
                                 QStringLiteral("Show overview of all pages")};
    QStringList found;
    auto look = [&](const QString& t) {
        if (english.contains(t)) found << t;
    };
    QPrinter printer(QPrinter::HighResolution);
    report::setUpPrinter(printer);
    const std::vector<std::string> rows = {"řádek 1"};
    const auto preview = report::makePreview(printer, rows);
    for (const QAction* a : preview->findChildren<QAction*>()) {
        look(a->text());
        look(a->toolTip());
    }
    // This guards against a pass with nothing looked at: the preview must actually have actions.
    QVERIFY(!preview->findChildren<QAction*>().isEmpty());
    // The dialog the preview's "print" opens.
    QPrintDialog print(&printer, preview.get());
    look(print.windowTitle());
    for (const QAbstractButton* b : print.findChildren<QAbstractButton*>()) look(b->text());
    for (const QLabel* l : print.findChildren<QLabel*>()) look(l->text());
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QStringLiteral(", "))));
}

QTEST_MAIN(PrintingTest)
#include "tst_printing.moc"
