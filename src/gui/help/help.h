#pragma once
// The help of the programs: one Czech HTML page per context number ("<number>.html") and the
// contents ("index.html") in a directory per program, shown in a help window with contents and an
// index. The pages are found beside the installed program ("../share/vorax/help/<program>"), in the
// source tree the program was built from, or where VORAX_HELP points.
#include <QString>
#include <QStringList>
#include <QWidget>
#include <map>
#include <vector>

class QLineEdit;
class QListWidget;
class QTextBrowser;

namespace vrx::gui {

// The directory of a program's pages ("vorax", "Dedado", "VoraxTisk"); empty when none is found.
QString helpDirectory(const QString& program);

// The pages of one program as read from its directory.
class HelpBook {
  public:
    struct Page {
        int context = 0;
        QString file;
        QString title;
        QStringList keywords;
    };
    // Reads every page's title and keywords; false when the directory holds no contents page.
    bool load(const QString& directory);
    const QString& directory() const { return directory_; }
    // The page of a context ("index.html" for 0); empty when the context has none.
    QString fileFor(int context) const;
    const std::vector<Page>& pages() const { return pages_; }
    // Keyword -> file, sorted in Czech order.
    std::vector<std::pair<QString, QString>> index() const;

  private:
    QString directory_;
    std::vector<Page> pages_;
};

// The help window: contents and index on the left, the page on the right.
class HelpWindow : public QWidget {
    Q_OBJECT
  public:
    HelpWindow(const HelpBook& book, const QString& program, QWidget* parent);
    // Shows the page of a context; false when the book has no page for it (the contents are shown).
    bool showContext(int context);
    QTextBrowser* browser() const { return browser_; }
    QString currentFile() const;

  private:
    void filterIndex(const QString& text);

    HelpBook book_;
    QTextBrowser* browser_;
    QListWidget* contents_;
    QListWidget* index_;
    QLineEdit* indexSearch_;
};

// F1 in any dialog that has a "Nápověda" button (object name "help") presses that button, so that
// every dialog of the program opens its own page; dialogs with an F1 shortcut of their own keep it.
// Installed once per program, after the application object exists.
void installHelpKey();

// Whether `owner`'s window, or a window above it, keeps on top of other windows.
bool ownerKeepsOnTop(const QWidget* owner);
// The help window keeps on top of other windows or not, as its owner does (a window manager does
// not lift the help above a main window that keeps on top only because the help belongs to it).
void keepHelpOnTop(HelpWindow& help, bool onTop);

// Opens the help of `program` at `context` in a window owned by `owner` (so that it stays usable
// above a modal dialog and above a main window that keeps on top, keeping on top as that does); an
// open one is reused. When no pages are installed or the context has none, says so in a message
// box. Returns the window.
HelpWindow* showHelp(const QString& program, int context, QWidget* owner);

}  // namespace vrx::gui
