/*
 * Finds an installed help book, reads its HTML pages and shows them in a browser window with a
 * contents list and a filtered keyword index. helpDirectory picks the directory, and
 * HelpBook::load collects each page's context number, title and keywords. showHelp joins them: it
 * loads the book, reuses or builds the owner's HelpWindow, matches its stay-on-top flag to the
 * owner's and opens the page for a context. installHelpKey adds an application-wide F1 filter that
 * presses a dialog's "help" button.
 */
#include "gui/help/help.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <algorithm>

#include "gui/frame/icons.h"
#include "platform/messages.h"
#include "text/charset.h"
#include "text/cz.h"

namespace vrx::gui {
namespace {

QString metaContent(const QString& html, const QString& name) {
    // The attributes must appear as name and then content in double quotes; the first match is
    // taken, and a page without one gives an empty string.
    const QRegularExpression re(QStringLiteral("<meta\\s+name=\"%1\"\\s+content=\"([^\"]*)\"").arg(name),
                                QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(html);
    return m.hasMatch() ? m.captured(1) : QString();
}

QString titleOf(const QString& html) {
    // The static expression is compiled once for all calls; a page without a title gets an empty
    // entry in the contents.
    static const QRegularExpression re(QStringLiteral("<title>([^<]*)</title>"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(html);
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

void say(const QString& text) {
    platform::messages().beep();
    // The message service takes Windows-1250, so the UTF-8 text is converted first.
    platform::messages().show("Nápověda"_cz, text::utf8ToCp1250(text.toStdString()), platform::Icon::Warning);
}

// Presses the "Nápověda" button of the dialog that gets F1.
class HelpKey : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(e)->key() != Qt::Key_F1) return false;
        auto* w = qobject_cast<QWidget*>(watched);
        // Only a key pressed inside a dialog counts; F1 anywhere else goes on to its receiver.
        auto* dialog = w ? qobject_cast<QDialog*>(w->window()) : nullptr;
        if (!dialog) return false;
        auto* button = dialog->findChild<QPushButton*>(QStringLiteral("help"));
        // A hidden or disabled button leaves F1 to the normal handling; returning true after the
        // click stops the key from travelling further.
        if (!button || !button->isVisible() || !button->isEnabled()) return false;
        button->click();
        return true;
    }
};

}  // namespace

void installHelpKey() {
    static HelpKey* key = nullptr;
    // The static pointer keeps a second call from installing a second filter; without an
    // application object nothing is installed, and a later call can still try. The filter is the
    // application's child and is destroyed with it.
    if (key || !QCoreApplication::instance()) return;
    key = new HelpKey(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(key);
}

QString helpDirectory(const QString& program) {
    QStringList candidates;
    const QString env = qEnvironmentVariable("VORAX_HELP");
    // The directories are tried in this order: the VORAX_HELP directory, the share tree beside the
    // program's directory, then a source tree fixed at build time, each followed by the program's
    // name.
    if (!env.isEmpty()) candidates << env + QLatin1Char('/') + program;
    const QString appDir = QCoreApplication::applicationDirPath();
    candidates << appDir + QStringLiteral("/../share/vorax/help/") + program;
#ifdef VRX_SOURCE_HELP_DIR
    candidates << QStringLiteral(VRX_SOURCE_HELP_DIR "/") + program;
#endif
    for (const QString& c : candidates) {
        // The first candidate holding index.html wins; canonicalPath resolves the "..", so a
        // program in dir/bin gets dir/share/vorax/help/ plus its name.
        if (QFileInfo::exists(c + QStringLiteral("/index.html"))) return QDir(c).canonicalPath();
    }
    return {};
}

bool HelpBook::load(const QString& directory) {
    directory_ = directory;
    // The book is emptied before the check, so a directory without index.html leaves no pages and
    // returns false.
    pages_.clear();
    const QDir dir(directory);
    if (!dir.exists(QStringLiteral("index.html"))) return false;
    for (const QString& name : dir.entryList({QStringLiteral("*.html")}, QDir::Files)) {
        QFile f(dir.filePath(name));
        // Unreadable pages are skipped without notice.
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QString html = QString::fromUtf8(f.readAll());
        Page p;
        p.file = name;
        bool number = false;
        // completeBaseName drops only the last suffix: "1203.html" gives context 1203,
        // "index.html" gives 0, and any other name that is not a number gives -1.
        p.context = QFileInfo(name).completeBaseName().toInt(&number);
        // "index.html" is the contents (context 0); other named pages describe the windows.
        if (!number) p.context = name == QStringLiteral("index.html") ? 0 : -1;
        p.title = titleOf(html);
        for (const QString& k : metaContent(html, QStringLiteral("keywords")).split(QLatin1Char(';'))) {
            // Keywords are split at semicolons and trimmed, so "alarm; ;tisk" yields two keywords.
            if (!k.trimmed().isEmpty()) p.keywords << k.trimmed();
        }
        pages_.push_back(p);
    }
    // The contents page first, then the pages of the windows (named), then the dialogs by number.
    auto rank = [](const Page& p) { return p.file == QStringLiteral("index.html") ? -2 : p.context; };
    std::sort(pages_.begin(), pages_.end(),
              [&](const Page& a, const Page& b) { return rank(a) != rank(b) ? rank(a) < rank(b) : a.file < b.file; });
    return true;
}

QString HelpBook::fileFor(int context) const {
    for (const Page& p : pages_) {
        // The first page with the context in sorted order wins; an unknown context gives an empty
        // name.
        if (p.context == context) return p.file;
    }
    return {};
}

std::vector<std::pair<QString, QString>> HelpBook::index() const {
    std::vector<std::pair<QString, QString>> out;
    for (const Page& p : pages_) {
        // There is one entry per keyword per page, so a keyword found on two pages gives two
        // entries.
        for (const QString& k : p.keywords) out.emplace_back(k, p.file);
    }
    QCollator czech{QLocale(QLocale::Czech)};
    czech.setCaseSensitivity(Qt::CaseInsensitive);
    // The stable sort compares keywords by Czech rules without regard to case and keeps equal
    // keywords in the order of their pages.
    std::stable_sort(out.begin(), out.end(),
                     [&](const auto& a, const auto& b) { return czech.compare(a.first, b.first) < 0; });
    return out;
}

HelpWindow::HelpWindow(const HelpBook& book, const QString& program, QWidget* parent)
    : QWidget(parent, Qt::Window), book_(book) {
    setObjectName(QStringLiteral("help"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Nápověda – %1").arg(program));
    setWindowIcon(productIcon(ProductIcon::Help));
    resize(900, 640);

    browser_ = new QTextBrowser(this);
    browser_->setObjectName(QStringLiteral("page"));
    // Page names are relative file names, so the browser resolves them against the book's
    // directory.
    browser_->setSearchPaths({book_.directory()});
    browser_->setOpenExternalLinks(false);

    contents_ = new QListWidget(this);
    contents_->setObjectName(QStringLiteral("contents"));
    for (const HelpBook::Page& p : book_.pages()) {
        auto* item = new QListWidgetItem(p.title, contents_);
        item->setData(Qt::UserRole, p.file);
    }
    // Both activation (Enter or a double-click) and a single click open the page.
    connect(contents_, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* i) { browser_->setSource(QUrl(i->data(Qt::UserRole).toString())); });
    connect(contents_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* i) { browser_->setSource(QUrl(i->data(Qt::UserRole).toString())); });

    auto* indexPage = new QWidget(this);
    indexSearch_ = new QLineEdit(indexPage);
    indexSearch_->setObjectName(QStringLiteral("indexSearch"));
    indexSearch_->setPlaceholderText(QStringLiteral("Hledat heslo"));
    index_ = new QListWidget(indexPage);
    index_->setObjectName(QStringLiteral("index"));
    for (const auto& [keyword, file] : book_.index()) {
        auto* item = new QListWidgetItem(keyword, index_);
        item->setData(Qt::UserRole, file);
    }
    connect(indexSearch_, &QLineEdit::textChanged, this, &HelpWindow::filterIndex);
    connect(index_, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* i) { browser_->setSource(QUrl(i->data(Qt::UserRole).toString())); });
    connect(index_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* i) { browser_->setSource(QUrl(i->data(Qt::UserRole).toString())); });
    auto* indexLayout = new QVBoxLayout(indexPage);
    indexLayout->setContentsMargins(0, 0, 0, 0);
    indexLayout->addWidget(indexSearch_);
    indexLayout->addWidget(index_);

    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("tabs"));
    tabs->addTab(contents_, QStringLiteral("Obsah"));
    tabs->addTab(indexPage, QStringLiteral("Rejstřík"));

    auto* home = new QPushButton(QStringLiteral("Obsah"), this);
    home->setObjectName(QStringLiteral("home"));
    auto* back = new QPushButton(QStringLiteral("Zpět"), this);
    back->setObjectName(QStringLiteral("backward"));
    auto* forward = new QPushButton(QStringLiteral("Vpřed"), this);
    forward->setObjectName(QStringLiteral("forward"));
    auto* close = new QPushButton(QStringLiteral("Zavřít"), this);
    close->setObjectName(QStringLiteral("close"));
    back->setEnabled(false);
    forward->setEnabled(false);
    connect(home, &QPushButton::clicked, this, [this] { showContext(0); });
    // Back and forward start disabled and then follow the browser's history through its
    // availability signals.
    connect(back, &QPushButton::clicked, browser_, &QTextBrowser::backward);
    connect(forward, &QPushButton::clicked, browser_, &QTextBrowser::forward);
    connect(browser_, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward, &QPushButton::setEnabled);
    connect(close, &QPushButton::clicked, this, &QWidget::close);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {home, back, forward}) buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* split = new QSplitter(this);
    split->addWidget(tabs);
    split->addWidget(browser_);
    split->setStretchFactor(1, 3);
    // The initial 240 and 660 pixel sides add up to the window's 900-pixel width.
    split->setSizes({240, 660});
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(split, 1);
}

QString HelpWindow::currentFile() const {
    // Only the file name is returned, without the book's directory.
    return QFileInfo(browser_->source().path()).fileName();
}

bool HelpWindow::showContext(int context) {
    QString file = book_.fileFor(context);
    const bool found = !file.isEmpty();
    // An unknown context shows the contents page and returns false so the caller can tell the
    // user; context 0 finds index.html through fileFor.
    if (!found) file = QStringLiteral("index.html");
    browser_->setSource(QUrl(file));
    return found;
}

void HelpWindow::filterIndex(const QString& text) {
    QListWidgetItem* first = nullptr;
    for (int i = 0; i < index_->count(); ++i) {
        QListWidgetItem* item = index_->item(i);
        // Prefixes always match, and a text of three or more characters also matches inside
        // keywords, so "tisk" finds "Denní tisk" while "ti" does not; an empty text shows every
        // entry.
        const bool shown = item->text().startsWith(text, Qt::CaseInsensitive) ||
                           (text.size() > 2 && item->text().contains(text, Qt::CaseInsensitive));
        item->setHidden(!shown);
        if (shown && !first) first = item;
    }
    // The first shown entry becomes current; when nothing matches, the current entry stays.
    if (first) index_->setCurrentItem(first);
}

bool ownerKeepsOnTop(const QWidget* owner) {
    // Walks from the owner's window to the window of its parent and on upward; a null owner gives
    // false.
    for (const QWidget* w = owner ? owner->window() : nullptr; w;
         w = w->parentWidget() ? w->parentWidget()->window() : nullptr) {
        if (w->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) return true;
    }
    return false;
}

void keepHelpOnTop(HelpWindow& help, bool onTop) {
    // The flag is changed only when it really differs, because changing window flags hides a shown
    // window; the window is shown again afterwards.
    if (help.windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop) return;
    const bool shown = help.isVisible();
    help.setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (shown) help.show();
}

HelpWindow* showHelp(const QString& program, int context, QWidget* owner) {
    const QString dir = helpDirectory(program);
    HelpBook book;
    // The book is read afresh on every call; a missing directory or index.html ends with a warning
    // and nullptr.
    if (dir.isEmpty() || !book.load(dir)) {
        say(QStringLiteral("Nápověda programu %1 není nainstalována (chybí adresář share/vorax/help/%1).")
                .arg(program));
        return nullptr;
    }
    // A help window that is a direct child of the owner is reused, so one owner keeps one help
    // window; with no owner, each call makes a new top-level window.
    HelpWindow* window = owner ? owner->findChild<HelpWindow*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (!window) window = new HelpWindow(book, program, owner);
    // An owner (or the main window above it) that keeps on top of other windows would cover the
    // help, which the window manager stacks with the ordinary windows: the help keeps on top too.
    keepHelpOnTop(*window, ownerKeepsOnTop(owner));
    if (!window->showContext(context)) {
        say(QStringLiteral("Nápověda neobsahuje stránku %1; zobrazuje se obsah.").arg(context));
    }
    // Showing, raising and activating bring a reused window that was hidden or behind others to
    // the front with focus.
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

}  // namespace vrx::gui
