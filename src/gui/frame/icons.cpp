/*
 * Draws the product's icons with QPainter instead of loading image files. Each private draw
 * function paints in a fixed 64-unit square. drawProductIcon makes a transparent square image of
 * the requested pixel size, scales the painter so that square fills it, and dispatches on the
 * kind. productIcon caches one QIcon per kind in a function-static map and fills it with seven
 * sizes on the first request.
 */
#include "gui/frame/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <array>
#include <map>

namespace vrx::gui {
namespace {

// Everything is drawn in a 64-unit square and scaled.
void shield(QPainter& p, const QColor& fill, const QColor& edge) {
    // The outline runs from the top point to the right shoulder, curves down to the bottom point
    // at (32, 61), then mirrors back up to the left shoulder, giving a shape symmetric about x =
    // 32.
    QPainterPath path;
    path.moveTo(32, 3);
    path.lineTo(57, 12);
    path.cubicTo(57, 38, 44, 53, 32, 61);
    path.cubicTo(20, 53, 7, 38, 7, 12);
    path.closeSubpath();
    p.setPen(QPen(edge, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(fill);
    p.drawPath(path);
}

void signalWave(QPainter& p, const QColor& colour) {
    p.setPen(QPen(colour, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF(
        {QPointF(13, 32), QPointF(22, 32), QPointF(27, 18), QPointF(36, 46), QPointF(41, 32), QPointF(51, 32)}));
}

void sheet(QPainter& p, const QRectF& r, int lines) {
    p.setPen(QPen(QColor(60, 60, 60), 2.5));
    p.setBrush(QColor(250, 250, 245));
    p.drawRoundedRect(r, 3, 3);
    p.setPen(QPen(QColor(0, 64, 160), 3, Qt::SolidLine, Qt::RoundCap));
    // The lines share the height left after 8 units at the top and 4 at the bottom. For the log
    // window's sheet (height 56, 6 lines) the step is 44 / 6 ≈ 7.33, and the first line sits at 4
    // + 8 + 3.67 ≈ 15.7.
    const qreal step = (r.height() - 12) / lines;
    for (int i = 0; i < lines; ++i) {
        const qreal y = r.top() + 8 + step * (i + 0.5);
        // Every third line (i = 2 and 5) ends 10 units short of the others.
        p.drawLine(QPointF(r.left() + 6, y), QPointF(r.right() - (i % 3 == 2 ? 16 : 6), y));
    }
}

void drawVorax(QPainter& p) {
    shield(p, QColor(0, 64, 160), QColor(0, 0, 96));
    signalWave(p, QColor(255, 200, 0));
}

void drawDedado(QPainter& p) {
    // The tables (a drum of records) with a wrench across them.
    p.setPen(QPen(QColor(40, 40, 40), 2.5));
    p.setBrush(QColor(0, 96, 64));
    p.drawRoundedRect(QRectF(10, 10, 44, 44), 9, 9);
    p.setBrush(QColor(230, 230, 230));
    p.setPen(QPen(QColor(30, 30, 30), 2));
    p.drawRect(QRectF(19, 20, 26, 24));
    p.drawEllipse(QRectF(19, 15, 26, 10));
    p.drawArc(QRectF(19, 27, 26, 10), 180 * 16, 180 * 16);
    p.drawEllipse(QRectF(19, 39, 26, 10));
    p.setPen(QPen(QColor(255, 200, 0), 6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(20, 52), QPointF(48, 22));
    p.setBrush(QColor(255, 200, 0));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(49, 20), 7, 7);
    p.setBrush(QColor(0, 96, 64));
    p.drawEllipse(QPointF(52, 17), 3.5, 3.5);
}

void drawVoraxTisk(QPainter& p) {
    sheet(p, QRectF(17, 4, 30, 26), 3);
    p.setPen(QPen(QColor(40, 40, 40), 2.5));
    p.setBrush(QColor(0, 64, 160));
    p.drawRoundedRect(QRectF(6, 26, 52, 24), 5, 5);
    sheet(p, QRectF(17, 42, 30, 18), 2);
    p.setBrush(QColor(255, 200, 0));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(50, 33), 3, 3);
}

void drawLogWindow(QPainter& p) {
    sheet(p, QRectF(10, 4, 44, 56), 6);
}

void drawHelp(QPainter& p) {
    p.setPen(QPen(QColor(0, 0, 96), 3));
    p.setBrush(QColor(0, 64, 160));
    p.drawEllipse(QRectF(5, 5, 54, 54));
    QFont f;
    f.setPixelSize(44);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(255, 200, 0));
    p.drawText(QRectF(5, 5, 54, 54), Qt::AlignCenter, QStringLiteral("?"));
}

}  // namespace

QImage drawProductIcon(ProductIcon kind, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Scaling maps the 64-unit drawing onto the image: at size 16 the factor is 0.25, and at 256
    // it is 4.
    p.scale(size / 64.0, size / 64.0);
    switch (kind) {
        case ProductIcon::Vorax:
            drawVorax(p);
            break;
        case ProductIcon::Dedado:
            drawDedado(p);
            break;
        case ProductIcon::VoraxTisk:
            drawVoraxTisk(p);
            break;
        case ProductIcon::LogWindow:
            drawLogWindow(p);
            break;
        case ProductIcon::Help:
            drawHelp(p);
            break;
    }
    return image;
}

const QIcon& productIcon(ProductIcon kind) {
    // Function-static, so each kind is drawn only on its first request; returning a reference is
    // valid because map entries keep their address.
    static std::map<ProductIcon, QIcon> icons;
    QIcon& icon = icons[kind];
    // operator[] inserts a null icon for a kind not yet seen, and that null icon is the sign that
    // its sizes still have to be drawn.
    if (icon.isNull()) {
        for (int size : {16, 24, 32, 48, 64, 128, 256}) icon.addPixmap(QPixmap::fromImage(drawProductIcon(kind, size)));
    }
    return icon;
}

}  // namespace vrx::gui
