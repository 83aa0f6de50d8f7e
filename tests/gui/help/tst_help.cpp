// The help: every context number the programs open has its page, the pages are well formed Czech
// pages with a title, the window shows the page of a context with the contents and the index, and
// the main window's F1 and a dialog's "Nápověda" reach the window.
#include <QDialog>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QtTest>
#include <set>

#include "gui/help/help.h"
#include "platform/messages.h"

using namespace vrx;
using namespace vrx::gui;

namespace {

// The context numbers of the dialogs of the station and of the service tool.
const std::set<int> kVorax = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
                              23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 60, 79, 82, 83, 85, 86, 87, 88, 89, 90, 91};
const std::set<int> kDedado = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// Context numbers the sources pass to the dialogs' base or to the help directly.
std::set<int> contextsInSources() {
    std::set<int> found;
    const QRegularExpression patterns[] = {
        QRegularExpression(QStringLiteral("StationDialog\\(\\s*[\\w.*]+\\s*,\\s*(\\d+)")),
        QRegularExpression(QStringLiteral("\\bhelp\\(\\s*(\\d+)\\s*\\)")),
        QRegularExpression(QStringLiteral("kHelpContext\\w*\\s*=\\s*(\\d+)")),
    };
    QDirIterator it(QStringLiteral(VRX_SOURCE_DIR "/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The service tool's pages are checked from their own table.
        if (path.contains(QStringLiteral("dedado"), Qt::CaseInsensitive)) continue;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QString source = QString::fromUtf8(f.readAll());
        for (const auto& re : patterns) {
            for (auto m = re.globalMatch(source); m.hasNext();) found.insert(m.next().captured(1).toInt());
        }
    }
    return found;
}

struct Quiet : platform::Messages {
    std::vector<std::string> shown;
    void show(std::string_view, std::string_view t, platform::Icon) override { shown.emplace_back(t); }
    bool ask(std::string_view, std::string_view) override { return false; }
    void beep() override {}
};

}  // namespace

class TestHelp : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void everyContextHasAPage() {
        const std::set<int> used = contextsInSources();
        QVERIFY2(used.size() >= 10, "the dialogs' context numbers are no longer found in the sources");
        for (const auto& [program, contexts] :
             {std::pair{QStringLiteral("vorax"), kVorax}, std::pair{QStringLiteral("Dedado"), kDedado}}) {
            const QString dir = helpDirectory(program);
            QVERIFY2(!dir.isEmpty(), qPrintable(program));
            HelpBook book;
            QVERIFY(book.load(dir));
            std::set<int> wanted = contexts;
            if (program == QStringLiteral("vorax")) wanted.insert(used.begin(), used.end());
            for (int c : wanted) {
                QVERIFY2(!book.fileFor(c).isEmpty(), qPrintable(QStringLiteral("%1 %2").arg(program).arg(c)));
            }
            // Every page has a title, keywords for the index, and is linked from the contents page.
            QFile index(dir + QStringLiteral("/index.html"));
            QVERIFY(index.open(QIODevice::ReadOnly));
            const QString contents = QString::fromUtf8(index.readAll());
            for (const HelpBook::Page& p : book.pages()) {
                QVERIFY2(!p.title.isEmpty(), qPrintable(p.file));
                if (p.file == QStringLiteral("index.html")) continue;
                QVERIFY2(!p.keywords.isEmpty(), qPrintable(p.file));
                QVERIFY2(contents.contains(QStringLiteral("href=\"%1\"").arg(p.file)), qPrintable(p.file));
            }
        }
    }

    void windowShowsTheContextWithContentsAndIndex() {
        Quiet quiet;
        platform::setMessages(&quiet);
        QWidget owner;
        HelpWindow* w = showHelp(QStringLiteral("vorax"), 11, &owner);
        QVERIFY(w);
        QCOMPARE(w->currentFile(), QStringLiteral("11.html"));
        QVERIFY(w->browser()->toPlainText().contains(QStringLiteral("Parita")));
        auto* contents = w->findChild<QListWidget*>(QStringLiteral("contents"));
        auto* index = w->findChild<QListWidget*>(QStringLiteral("index"));
        QVERIFY(contents && contents->count() >= int(kVorax.size()));
        QVERIFY(index && index->count() > contents->count());
        // The index leads to a page.
        auto* search = w->findChild<QLineEdit*>(QStringLiteral("indexSearch"));
        search->setText(QStringLiteral("sériový port"));
        QVERIFY(index->currentItem());
        Q_EMIT index->itemClicked(index->currentItem());
        QCOMPARE(w->currentFile(), QStringLiteral("11.html"));
        // A second request reuses the window; a context without a page shows the contents and says so.
        QCOMPARE(showHelp(QStringLiteral("vorax"), 0, &owner), w);
        QCOMPARE(w->currentFile(), QStringLiteral("index.html"));
        QVERIFY(quiet.shown.empty());
        QCOMPARE(showHelp(QStringLiteral("vorax"), 999, &owner), w);
        QCOMPARE(w->currentFile(), QStringLiteral("index.html"));
        QCOMPARE(quiet.shown.size(), size_t(1));
        // Without pages: a message instead of silence.
        qputenv("VORAX_HELP", "/nonexistent");
        QVERIFY(!helpDirectory(QStringLiteral("neni")).size());
        QVERIFY(!showHelp(QStringLiteral("neni"), 1, &owner));
        QCOMPARE(quiet.shown.size(), size_t(2));
        qunsetenv("VORAX_HELP");
        platform::setMessages(nullptr);
    }

    // F1 in a dialog without a shortcut of its own presses its "Nápověda" button.
    void f1PressesTheHelpButton() {
        installHelpKey();
        QDialog d;
        auto* field = new QLineEdit(&d);
        auto* help = new QPushButton(QStringLiteral("Nápověda"), &d);
        help->setObjectName(QStringLiteral("help"));
        auto* layout = new QVBoxLayout(&d);
        layout->addWidget(field);
        layout->addWidget(help);
        int pressed = 0;
        connect(help, &QPushButton::clicked, [&] { ++pressed; });
        d.show();
        d.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        field->setFocus();
        QTest::keyClick(field, Qt::Key_F1);
        QCOMPARE(pressed, 1);
        QTest::keyClick(field, Qt::Key_F2);
        QCOMPARE(pressed, 1);
        // Without a help button F1 goes on as any key.
        QDialog plain;
        auto* other = new QLineEdit(&plain);
        plain.show();
        plain.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&plain));
        other->setFocus();
        QTest::keyClick(other, Qt::Key_F1);
        QCOMPARE(pressed, 1);
    }
};

QTEST_MAIN(TestHelp)
#include "tst_help.moc"
