/*
 * Provides the silver MDI area that holds the station's windows, and the about window shown in it.
 * Frames added through addWindow delete themselves and their content on close. When no frame is
 * visible, the area paints a hint text taken from a callback, and resizes are passed on through
 * the resized signal. ABOUTOKNO paints its emblem and text itself, and openAbout puts it in a
 * frame placed by the desktop's size.
 */
#include "gui/frame/workplace.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QScreen>

#include "gui/frame/qtext.h"
#include "text/cz.h"

namespace vrx::gui {

WORKPLACEOKNO::WORKPLACEOKNO(QWidget* parent) : QMdiArea(parent) {
    setObjectName(QStringLiteral("WORKPLACEOKNO"));
    setBackground(QColor(192, 192, 192));
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
}

QMdiSubWindow* WORKPLACEOKNO::addWindow(QWidget* w, Qt::WindowFlags flags) {
    QMdiSubWindow* sub = addSubWindow(w, flags);
    // Closing the frame then destroys it together with w, which the frame owns.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    return sub;
}

void WORKPLACEOKNO::resizeEvent(QResizeEvent* e) {
    QMdiArea::resizeEvent(e);
    // Emitted after the base class has handled the resize, so receivers see the area's new size.
    Q_EMIT resized();
}

void WORKPLACEOKNO::paintEvent(QPaintEvent* e) {
    QMdiArea::paintEvent(e);
    // Any visible window suppresses the hint, so it only appears on a workplace that looks empty.
    for (const QMdiSubWindow* w : subWindowList()) {
        if (w->isVisible()) return;
    }
    const QString text = hint();
    if (text.isEmpty()) return;
    // The hint is laid out over the whole workplace: painted into a part alone (where the splash or
    // a window was) it would show cut off, so the whole workplace is painted again.
    if (!(QRegion(viewport()->rect()) - e->region()).isEmpty()) {
        viewport()->update();
        return;
    }
    QPainter p(viewport());
    QFont f = font();
    f.setPointSizeF(f.pointSizeF() * 1.2);
    p.setFont(f);
    p.setPen(QColor(32, 32, 96));
    // The text wraps within a 40-pixel margin on each side, so a 600 by 400 viewport gives it 520
    // by 320.
    const QRect area = viewport()->rect().adjusted(40, 40, -40, -40);
    p.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, text);
}

ABOUTOKNO::ABOUTOKNO(bool withButton, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ABOUTOKNO"));
    setWindowTitle(qs("O aplikaci"_cz));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(pal);
    setFixedSize(350, 320);
    if (withButton) {
        auto* b = new QPushButton(qs("Zpět"_cz), this);
        b->setObjectName(QStringLiteral("101"));
        // The 80-pixel button starts at x = 175 - 40 = 135, which centres it, and its top at 320 -
        // 60 = 260 leaves 35 pixels below it.
        b->setGeometry(350 / 2 - 40, 320 - 35 - 25, 80, 25);
        connect(b, &QPushButton::clicked, this, [this] {
            // The parent is the frame from openAbout; closing it deletes the frame and this window
            // because addWindow sets delete on close.
            if (QWidget* frame = parentWidget()) frame->close();
        });
    }
}

void ABOUTOKNO::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The emblem: a shield with a signal wave.
    const QRect shield(125, 20, 100, 110);
    QPainterPath path;
    // The outline runs from the top middle to the right shoulder 20 pixels lower, curves to the
    // bottom point and back to the left shoulder; the wave across it is flat at y = 80 with one
    // peak at 55 and one trough at 105.
    path.moveTo(shield.center().x(), shield.top());
    path.lineTo(shield.right(), shield.top() + 20);
    path.cubicTo(shield.right(), shield.top() + 70, shield.center().x() + 20, shield.bottom() - 10, shield.center().x(),
                 shield.bottom());
    path.cubicTo(shield.center().x() - 20, shield.bottom() - 10, shield.left(), shield.top() + 70, shield.left(),
                 shield.top() + 20);
    path.closeSubpath();
    p.setPen(QPen(QColor(0, 0, 96), 3));
    p.setBrush(QColor(0, 64, 160));
    p.drawPath(path);
    p.setPen(QPen(QColor(255, 200, 0), 4));
    p.drawPolyline(QPolygon(
        {QPoint(140, 80), QPoint(160, 80), QPoint(168, 55), QPoint(182, 105), QPoint(190, 80), QPoint(210, 80)}));
    QFont f = font();
    f.setPixelSize(26);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(0, 0, 96));
    p.drawText(QRect(0, 140, width(), 34), Qt::AlignHCenter, QStringLiteral("VORAX"));
    f.setPixelSize(12);
    f.setBold(false);
    p.setFont(f);
    p.setPen(Qt::black);
    const QString lines[] = {
        qs("Záznam událostí zabezpečovacích systémů"_cz),
        qs("Provozní deníky, filtry, alarmy, docházka, tisk a zálohy"_cz),
        qs("Verze 0.1"_cz),
    };
    for (int i = 0; i < 3; ++i) p.drawText(QRect(0, 185 + 20 * i, width(), 20), Qt::AlignHCenter, lines[i]);
}

void ABOUTOKNO::mousePressEvent(QMouseEvent*) {
    // A click anywhere in the window brings its frame in front of the other windows.
    if (QWidget* frame = parentWidget()) frame->raise();
}

QMdiSubWindow* openAbout(WORKPLACEOKNO& workplace, bool withButton) {
    auto* about = new ABOUTOKNO(withButton);
    // Only a title bar is requested, so the frame has no close, minimise or maximise buttons;
    // without the button the window does not stay on top, and Qt::WindowType(0) adds no flag.
    auto* sub = workplace.addWindow(about, Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                               (withButton ? Qt::WindowStaysOnTopHint : Qt::WindowType(0)));
    sub->setObjectName(QStringLiteral("about"));
    sub->adjustSize();
    const QScreen* s = QGuiApplication::primaryScreen();
    const QSize desk = s ? s->geometry().size() : QSize(1024, 768);
    // The position uses the desktop's centre as workplace coordinates: 175 is half the window's
    // width, so on the 1024 by 768 fallback the frame goes to (337, 184), and small desktops clamp
    // to 0.
    sub->move(std::max(0, desk.width() / 2 - 175), std::max(0, desk.height() / 2 - 200));
    sub->show();
    sub->raise();
    return sub;
}

}  // namespace vrx::gui
