/*
 * Places and tracks the log windows inside the workplace, at most one of each kind. place wraps a
 * window in a subwindow, sizes it to the whole viewport or to its right half, and remembers that
 * assigned rectangle. On each workplace resize, windows still at their assigned rectangle follow
 * the new size, while ones the operator moved, maximized or minimized are left alone. The pause
 * flag is kept here so that windows opened later start in the current state.
 */
#include "gui/frame/log_windows.h"

#include <QMdiSubWindow>

#include "gui/frame/icons.h"
#include "gui/frame/workplace.h"

namespace vrx::gui {

LogWindows::LogWindows(WORKPLACEOKNO& workplace) : workplace_(workplace) {
    QObject::connect(&workplace_, &WORKPLACEOKNO::resized, &workplace_, [this] { workplaceResized(); });
}

QRect LogWindows::areaFor(bool rightHalf) const {
    const QSize area = workplace_.viewport()->size();
    // The right half takes the odd pixel: a viewport 1001 wide gives x = 500 and width 501.
    if (rightHalf) return QRect(area.width() / 2, 0, area.width() - area.width() / 2, area.height());
    return QRect(QPoint(0, 0), area);
}

void LogWindows::workplaceResized() {
    std::vector<Placement> kept;
    for (Placement& p : placements_) {
        // Entries whose frame reads as null are dropped from the list here.
        if (!p.frame) continue;
        if (p.frame->geometry() == p.assigned && !p.frame->isMaximized() && !p.frame->isMinimized()) {
            p.assigned = areaFor(p.rightHalf);
            p.frame->setGeometry(p.assigned);
        }
        kept.push_back(p);
    }
    placements_ = std::move(kept);
}

QMdiSubWindow* LogWindows::frameOf(LOGOKNO* w) {
    return w ? qobject_cast<QMdiSubWindow*>(w->parentWidget()) : nullptr;
}

void LogWindows::place(LOGOKNO* w, bool rightHalf) {
    QMdiSubWindow* sub = workplace_.addWindow(w);
    sub->setObjectName(w->metaObject()->className());
    sub->setWindowIcon(productIcon(ProductIcon::LogWindow));
    // A window opened while paused starts paused, like the ones already open.
    w->setPaused(paused_);
    sub->show();
    const QRect r = areaFor(rightHalf);
    sub->setGeometry(r);
    placements_.push_back(Placement{sub, rightHalf, r});
    bringToFront(w);
}

DENIKOKNO* LogWindows::openFullLog(const LOG& upd) {
    if (!fullLog_) {
        fullLog_ = new DENIKOKNO(upd);
        place(fullLog_, false);
    }
    return fullLog_;
}

EXTRAKTOKNO* LogWindows::openExtract(const LOG& epd) {
    if (!extract_) {
        extract_ = new EXTRAKTOKNO(epd);
        place(extract_, true);
    } else {
        bringToFront(extract_);
    }
    return extract_;
}

AUDITOKNO* LogWindows::openAudit() {
    if (!audit_) {
        audit_ = new AUDITOKNO();
        place(audit_, true);
    } else {
        bringToFront(audit_);
    }
    return audit_;
}

ARCHIVUPDOKNO* LogWindows::openFullLogArchive(const std::string& directory, const std::string& name) {
    // An archive window replaces the one already open rather than being brought to front, so a
    // newly picked archive is shown in a fresh window.
    close(fullLogArchive_);
    fullLogArchive_ = new ARCHIVUPDOKNO(directory, name);
    place(fullLogArchive_, false);
    return fullLogArchive_;
}

ARCHIVAUDITOKNO* LogWindows::openAuditArchive(const std::string& directory, const std::string& name) {
    close(auditArchive_);
    auditArchive_ = new ARCHIVAUDITOKNO(directory, name);
    place(auditArchive_, true);
    return auditArchive_;
}

void LogWindows::close(LOGOKNO* w) {
    if (!w) return;
    if (QMdiSubWindow* sub = frameOf(w)) {
        // Deleted at once, so the window's pointer is empty when close() returns.
        sub->setAttribute(Qt::WA_DeleteOnClose, false);
        sub->close();
        delete sub;
    } else {
        delete w;
    }
}

void LogWindows::bringToFront(LOGOKNO* w) {
    QMdiSubWindow* sub = frameOf(w);
    if (!sub) return;
    // A minimized frame is restored first, since raising it alone would leave it minimized.
    if (sub->isMinimized()) sub->showNormal();
    sub->raise();
    workplace_.setActiveSubWindow(sub);
    w->setFocus();
}

void LogWindows::setPaused(bool on) {
    paused_ = on;
    for (LOGOKNO* w : std::initializer_list<LOGOKNO*>{fullLog_, audit_, extract_, fullLogArchive_, auditArchive_}) {
        if (!w) continue;
        w->setPaused(on);
        // Each open window is refreshed after its pause changes.
        w->command(kCommandRefresh);
    }
}

void LogWindows::logsUpdated(bool extractTookNew) {
    if (fullLog_) fullLog_->command(kCommandRefresh);
    // The extract window is refreshed only when the extract took new records.
    if (extractTookNew && extract_) extract_->command(kCommandRefresh);
}

void LogWindows::closeAll() {
    close(fullLogArchive_);
    close(auditArchive_);
    close(audit_);
    close(fullLog_);
    close(extract_);
}

}  // namespace vrx::gui
