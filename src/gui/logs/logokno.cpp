/*
 * Qt windows for the logs: LOGOKNO is a scroll area that passes keys, wheel, mouse and scroll-bar
 * actions to its LOGVIEW and paints the rows the view returns. The view holds all position state
 * (top line, selection, following the end, horizontal offset). The window keeps the scroll bars in
 * step with the view, and uses syncing_ to mark when it is setting them itself. The subclasses
 * differ only in the LogSource they build (an in-memory LOG with HISTOR texts, the AUDIT table, or
 * an archive copy) and in the AppError code thrown when that source cannot be opened.
 */
#include "gui/logs/logokno.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include "gui/frame/qtext.h"
#include "platform/app_error.h"
#include "platform/messages.h"
#include "text/cz.h"

namespace vrx::gui {
namespace {

// Only these eight navigation keys reach the view; every other key maps to Other and goes to the
// base class.
LogKey keyOf(int key) {
    switch (key) {
        case Qt::Key_PageUp:
            return LogKey::PageUp;
        case Qt::Key_PageDown:
            return LogKey::PageDown;
        case Qt::Key_End:
            return LogKey::End;
        case Qt::Key_Home:
            return LogKey::Home;
        case Qt::Key_Up:
            return LogKey::Up;
        case Qt::Key_Down:
            return LogKey::Down;
        case Qt::Key_Left:
            return LogKey::Left;
        case Qt::Key_Right:
            return LogKey::Right;
        default:
            return LogKey::Other;
    }
}

// Scroll bar actions as the scroll request codes of the log view.
int codeOf(int action) {
    switch (action) {
        case QAbstractSlider::SliderSingleStepSub:
            return kLineUp;
        case QAbstractSlider::SliderSingleStepAdd:
            return kLineDown;
        case QAbstractSlider::SliderPageStepSub:
            return kPageUp;
        case QAbstractSlider::SliderPageStepAdd:
            return kPageDown;
        case QAbstractSlider::SliderMove:
            return kThumbTrack;
        case QAbstractSlider::SliderToMinimum:
            return kTop;
        case QAbstractSlider::SliderToMaximum:
            return kBottom;
        default:
            return kEndScroll;
    }
}

// The table name of an archive file: its name without the ".DB" ending.
std::string tableNameOf(const std::string& name) {
    // Strips only an exact ".DB" or ".db" ending, so "01020304.DB" gives "01020304". Names of
    // three characters or fewer, and other casings such as ".Db", are returned unchanged.
    if (name.size() > 3 &&
        (name.compare(name.size() - 3, 3, ".DB") == 0 || name.compare(name.size() - 3, 3, ".db") == 0)) {
        return name.substr(0, name.size() - 3);
    }
    return name;
}

// Opens an archive copy shared and read-only, after adding the indexes an older copy may lack
// where the copy can be written (an archive on read-only media is viewed as it is).
template <class Table>
std::unique_ptr<Table> openArchive(const std::string& directory, const std::string& name, int error) {
    // The result of addMissingIndexes only picks the error text. On a failed open, the table error
    // is shown first and then AppError is thrown with the caller's code (14 for history, 10 for
    // audit).
    auto table = std::make_unique<Table>(TABULKA::InDirectory{directory}, tableNameOf(name));
    const bool indexed = table->addMissingIndexes();
    if (!table->open(0, 0, 0)) {
        showTableError(*table, indexed ? "Nelze otevřít archiv"_cz : "Nelze otevřít ani indexovat archiv"_cz);
        throw AppError{error};
    }
    return table;
}

// The HISTOR table supplies the texts for the LOG's record numbers. If it cannot be opened,
// AppError 8 escapes from the window's constructor.
std::unique_ptr<LogSource> inMemorySource(const LOG& log) {
    auto table = std::make_unique<TABHISTOR>();
    if (!table->open(0, 0, 0)) throw AppError{8};
    return std::make_unique<InMemoryLogSource>(log, std::move(table));
}

}  // namespace

// source_ is declared before view_, so it is constructed first and *source_ is valid when view_
// takes its reference. Swapping the two members would bind the view to an empty pointer.
LOGOKNO::LOGOKNO(LogKind kind, std::unique_ptr<LogSource> source, const QString& caption, QWidget* parent)
    : QAbstractScrollArea(parent), source_(std::move(source)), view_(kind, *source_) {
    setWindowTitle(caption);
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setAutoFillBackground(false);
    setFont(screenFont());
    verticalScrollBar()->setRange(0, kVScrollMax);
    verticalScrollBar()->setSingleStep(1);
    verticalScrollBar()->setPageStep(100);
    horizontalScrollBar()->setRange(0, kHOffsetMax);
    horizontalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setPageStep(10);
    // When actionTriggered fires, the slider position already reflects the action but the value
    // does not yet. This lets the slots read the requested position as the thumb and overwrite it.
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, &LOGOKNO::vAction);
    connect(horizontalScrollBar(), &QAbstractSlider::actionTriggered, this, &LOGOKNO::hAction);
    takeMetrics();
}

LOGOKNO::~LOGOKNO() = default;

void LOGOKNO::takeMetrics() {
    const QFontMetrics fm(font());
    // The floor of 1 keeps the divisions by lineHeight_ here and in mousePressEvent from dividing
    // by zero.
    lineHeight_ = std::max(1, fm.height());
    charWidth_ = std::max(1, fm.averageCharWidth());
    // Only whole lines count, rounded down: a 200-pixel viewport with 16-pixel lines gives 12
    // visible lines.
    view_.setVisible(viewport()->height() / lineHeight_);
    syncScrollBars();
}

// The view's vertical position can exceed kVScrollMax, so it is clamped before it reaches the bar.
// syncing_ makes vAction and hAction ignore any action that arrives while the bars are being set
// here.
void LOGOKNO::syncScrollBars() {
    syncing_ = true;
    verticalScrollBar()->setSliderPosition(std::min(view_.vPosition(), kVScrollMax));
    verticalScrollBar()->setValue(std::min(view_.vPosition(), kVScrollMax));
    horizontalScrollBar()->setSliderPosition(view_.hOffset());
    horizontalScrollBar()->setValue(view_.hOffset());
    syncing_ = false;
}

void LOGOKNO::command(int number) {
    if (number != kCommandRefresh) return;
    // refresh returns false only for an audit archive, so that window is never repositioned or
    // repainted by command 101.
    if (view_.refresh()) {
        syncScrollBars();
        viewport()->update();
    }
}

void LOGOKNO::setPaused(bool on) {
    // The repaint shows the paused view as a single fill.
    view_.setPaused(on);
    viewport()->update();
}

// The bar's slider position, already moved by the action, is passed as the thumb for the two thumb
// codes. The other codes do not use it.
void LOGOKNO::vAction(int action) {
    if (syncing_) return;
    const int code = codeOf(action);
    const bool moved = view_.vScroll(code, verticalScrollBar()->sliderPosition());
    // The bar shows the view's position, not where the request would have put it.
    verticalScrollBar()->setSliderPosition(std::min(view_.vPosition(), kVScrollMax));
    if (moved) viewport()->update();
}

void LOGOKNO::hAction(int action) {
    if (syncing_) return;
    // hScroll returns the clamped change, so zero means the offset was already at that edge and no
    // repaint is needed.
    const int delta = view_.hScroll(codeOf(action), horizontalScrollBar()->sliderPosition());
    horizontalScrollBar()->setSliderPosition(view_.hOffset());
    if (delta != 0) viewport()->update();
}

void LOGOKNO::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    // A new height changes the number of visible lines, which can also move a view that follows
    // the end.
    takeMetrics();
    viewport()->update();
}

void LOGOKNO::showEvent(QShowEvent* e) {
    QAbstractScrollArea::showEvent(e);
    // The size at construction may not be final, so the metrics are taken again when the window is
    // first shown.
    takeMetrics();
}

void LOGOKNO::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    const QRect area = viewport()->rect();
    if (view_.paused()) {
        // While paused, no lines are read or drawn; the whole area gets the selection colour.
        p.fillRect(area, winColor(kSelectedBackground));
        return;
    }
    // rows() already applies the horizontal offset and the selection colours, so painting only
    // places each row lineHeight_ pixels below the previous one.
    const std::vector<DrawRow> rows = view_.rows();
    if (rows.empty()) {
        p.fillRect(area, Qt::white);
        return;
    }
    p.setFont(font());
    const QFontMetrics fm(font());
    for (size_t j = 0; j < rows.size(); ++j) {
        const QRect r(0, static_cast<int>(j) * lineHeight_, area.width(), lineHeight_);
        p.fillRect(r, winColor(rows[j].background));
        if (rows[j].text.empty()) continue;
        p.setPen(winColor(rows[j].foreground));
        // The clip keeps long text and descenders inside the row's rectangle; clipping is switched
        // off again before the next row is filled.
        p.setClipRect(r);
        p.drawText(r.x(), r.y() + fm.ascent(), qs(rows[j].text));
        p.setClipping(false);
    }
    const int below = static_cast<int>(rows.size()) * lineHeight_;
    // Everything below the last row, including a partly visible row's remainder, is painted white.
    if (below < area.height()) p.fillRect(QRect(0, below, area.width(), area.height() - below), Qt::white);
    // A drawing that reached the end of the audit decides whether it follows; keep the bar in step.
    if (view_.kind() == LogKind::Audit) syncScrollBars();
}

void LOGOKNO::keyPressEvent(QKeyEvent* e) {
    const LogKey key = keyOf(e->key());
    if (key == LogKey::Other) {
        QAbstractScrollArea::keyPressEvent(e);
        return;
    }
    // Beep means the view is paused. Moved covers both vertical and horizontal movement, so both
    // bars are synced.
    switch (view_.keyDown(key)) {
        case LOGVIEW::KeyResult::Beep:
            platform::messages().beep();
            break;
        case LOGVIEW::KeyResult::Moved:
            syncScrollBars();
            viewport()->update();
            break;
        case LOGVIEW::KeyResult::Ignored:
            break;
    }
}

void LOGOKNO::wheelEvent(QWheelEvent* e) {
    // Each 40 units of wheel delta is one line step. A notch of 120 gives three kLineUp calls, and
    // -240 gives six kLineDown calls. Positive deltas scroll towards the start.
    const int steps = e->angleDelta().y() / 40;  // three lines per notch
    for (int i = 0; i < std::abs(steps); ++i) view_.vScroll(steps > 0 ? kLineUp : kLineDown, 0);
    syncScrollBars();
    viewport()->update();
    e->accept();
}

// Turns an entry index into a row of the viewport. The row equal to visible() is included because
// rows() draws one row beyond the whole lines.
void LOGOKNO::redrawLine(int index) {
    const int j = index - view_.top();
    if (j >= 0 && j <= view_.visible()) viewport()->update(0, j * lineHeight_, viewport()->width(), lineHeight_);
}

void LOGOKNO::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // The row under the pointer: with 16-pixel lines, y = 50 is row 3. The view rejects rows
    // outside 0..visible-1.
    const int line = static_cast<int>(e->position().y()) / lineHeight_;
    switch (view_.mouseDown(line)) {
        case LOGVIEW::ClickResult::Beep:
            platform::messages().beep();
            // A paused view beeps and leaves focus and stacking as they are. Ignored clicks and
            // selections both raise and focus the window.
            return;
        case LOGVIEW::ClickResult::Ignored:
            break;
        case LOGVIEW::ClickResult::Selected:
            // Only the rows of the old and new selection are repainted, not the whole viewport.
            redrawLine(view_.previous());
            redrawLine(view_.selected());
            break;
    }
    raise();
    setFocus(Qt::MouseFocusReason);
    activateWindow();
}

bool LOGOKNO::search(const QString& text, bool forward, bool caseSensitive) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The text is converted with cp before matching, because the view compares it with the byte
    // strings of the log lines.
    const bool found = view_.search(cp(text), forward, caseSensitive);
    // The wait cursor is restored before any message box, so the box is not shown under the wait
    // cursor.
    QApplication::restoreOverrideCursor();
    if (found) {
        syncScrollBars();
        viewport()->update();
    } else {
        platform::messages().beep();
        platform::messages().show("Informace", "Řetězec nenalezen."_cz, platform::Icon::Information);
    }
    return found;
}

bool LOGOKNO::printToView(bool whole, const std::string& operatorName) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = gui::printToView(view_, whole, operatorName);
    QApplication::restoreOverrideCursor();
    return ok;
}

DENIKOKNO::DENIKOKNO(const LOG& updLog, QWidget* parent)
    : LOGOKNO(LogKind::FullLog, inMemorySource(updLog), qs("Úplný provozní deník"_cz), parent) {}

EXTRAKTOKNO::EXTRAKTOKNO(const LOG& epdLog, QWidget* parent)
    : LOGOKNO(LogKind::Extract, inMemorySource(epdLog), qs("Extrakt provozního deníku"_cz), parent) {}

namespace {
std::unique_ptr<LogSource> auditSource() {
    auto table = std::make_unique<TABAUDIT>();
    if (!table->open(0, 0, 0)) throw AppError{10};
    // Audit lines have one form, so the same formatter serves for both shown and printed lines.
    return std::make_unique<PagedTableSource<TABAUDIT>>(std::move(table), auditLine, auditLine);
}
}  // namespace

AUDITOKNO::AUDITOKNO(QWidget* parent) : LOGOKNO(LogKind::Audit, auditSource(), QStringLiteral("Audit"), parent) {}

// History archives use different shown and printed formatters (archiveLine and
// archivePrintedLine). The caption is built from the table name without its ".DB" ending.
ARCHIVUPDOKNO::ARCHIVUPDOKNO(const std::string& directory, const std::string& name, QWidget* parent)
    : LOGOKNO(LogKind::FullLogArchive,
              std::make_unique<PagedTableSource<TABHISTOR>>(openArchive<TABHISTOR>(directory, name, 14), archiveLine,
                                                            archivePrintedLine),
              qs(archiveCaption("Archív historie od %c%c.%c%c do %c%c.%c%c."_cz, tableNameOf(name))), parent) {}

ARCHIVAUDITOKNO::ARCHIVAUDITOKNO(const std::string& directory, const std::string& name, QWidget* parent)
    : LOGOKNO(LogKind::AuditArchive,
              std::make_unique<PagedTableSource<TABAUDIT>>(openArchive<TABAUDIT>(directory, name, 10), auditLine,
                                                           auditLine),
              qs(archiveCaption("Archív auditu od %c%c.%c%c do %c%c.%c%c."_cz, tableNameOf(name))), parent) {}

}  // namespace vrx::gui
