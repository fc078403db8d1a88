#include "app/connect/ShipPicture.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>

namespace joken {
namespace {

constexpr int kHorizon = 122; // the sea's edge, from the top
constexpr int kSunX = 62;

void paintSky(QPainter& p, const QSize& size)
{
    QLinearGradient sky(0, 0, 0, kHorizon);
    sky.setColorAt(0.00, QColor(24, 22, 64)); // night coming from above
    sky.setColorAt(0.35, QColor(78, 46, 110)); // violet
    sky.setColorAt(0.62, QColor(196, 84, 96)); // rose
    sky.setColorAt(0.85, QColor(244, 148, 72)); // orange
    sky.setColorAt(1.00, QColor(255, 210, 120));
    p.fillRect(QRect(0, 0, size.width(), kHorizon), sky);

    // A few early stars.
    p.setPen(QColor(236, 232, 255));
    for (const QPoint star : { QPoint(9, 8), QPoint(31, 17), QPoint(58, 6), QPoint(71, 25), QPoint(17, 33),
             QPoint(47, 28), QPoint(66, 44) }) {
        p.drawPoint(star);
    }

    // Thin clouds lit from below.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 170, 120, 110));
    p.drawEllipse(QRectF(4, 78, 34, 4));
    p.drawEllipse(QRectF(44, 88, 30, 3));
    p.drawEllipse(QRectF(20, 98, 40, 3));

    // The sun, half set, with its glow.
    QRadialGradient glow(QPointF(kSunX, kHorizon), 34);
    glow.setColorAt(0.0, QColor(255, 236, 170, 220));
    glow.setColorAt(1.0, QColor(255, 190, 110, 0));
    p.setBrush(glow);
    p.drawEllipse(QPointF(kSunX, kHorizon), 34, 34);
    p.setBrush(QColor(255, 226, 140));
    p.drawEllipse(QPointF(kSunX, kHorizon), 10, 10);
}

void paintSea(QPainter& p, const QSize& size)
{
    QLinearGradient sea(0, kHorizon, 0, size.height());
    sea.setColorAt(0.0, QColor(120, 60, 80));
    sea.setColorAt(0.3, QColor(48, 36, 78));
    sea.setColorAt(1.0, QColor(12, 16, 42));
    p.fillRect(QRect(0, kHorizon, size.width(), size.height() - kHorizon), sea);

    // The sun's path on the water: short strokes that fade as they come near.
    for (int row = 0; kHorizon + 2 + row * 5 < size.height(); ++row) {
        const int y = kHorizon + 2 + row * 5;
        const int half = 6 + row * 2;
        const int alpha = std::max(40, 230 - row * 15);
        p.setPen(QPen(QColor(255, 176, 96, alpha), 1));
        p.drawLine(kSunX - half + (row % 2) * 3, y, kSunX - half / 3, y);
        p.drawLine(kSunX + half / 4, y, std::min(79, kSunX + half - (row % 3) * 2), y);
    }
}

void paintShip(QPainter& p)
{
    const QColor hull(34, 20, 26);
    // The sun is behind the sails: dark cloth, glowing towards the sun.
    const QColor sailLit(236, 160, 112);
    const QColor sailShade(96, 52, 70);

    // Hull, bow to the left, riding a little below the horizon.
    QPainterPath body;
    body.moveTo(6, 132);
    body.lineTo(66, 130);
    body.lineTo(72, 126);
    body.lineTo(64, 141);
    body.lineTo(16, 142);
    body.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(hull);
    p.drawPath(body);
    p.setPen(QColor(120, 60, 50));
    p.drawLine(12, 135, 64, 134); // the rail catches the light

    // Bowsprit and masts.
    p.setPen(QPen(hull, 1));
    p.drawLine(6, 132, 0, 124);
    p.setPen(QPen(hull, 2));
    p.drawLine(26, 131, 26, 58);
    p.drawLine(48, 130, 48, 48);

    // Square sails on both masts, shaded on the side away from the sun.
    auto sail = [&](int mastX, int top, int bottom, int halfWidth) {
        QPainterPath s;
        s.moveTo(mastX - halfWidth, top);
        s.lineTo(mastX + halfWidth, top);
        s.quadTo(mastX + halfWidth + 2, (top + bottom) / 2.0, mastX + halfWidth, bottom);
        s.lineTo(mastX - halfWidth, bottom);
        s.quadTo(mastX - halfWidth + 2, (top + bottom) / 2.0, mastX - halfWidth, top);
        QLinearGradient shade(mastX - halfWidth, 0, mastX + halfWidth, 0);
        shade.setColorAt(0.0, sailShade);
        shade.setColorAt(1.0, sailLit);
        p.setPen(QPen(QColor(60, 30, 40), 1));
        p.setBrush(shade);
        p.drawPath(s);
    };
    sail(26, 64, 80, 8);
    sail(26, 84, 102, 10);
    sail(26, 106, 124, 11);
    sail(48, 54, 70, 9);
    sail(48, 74, 94, 11);
    sail(48, 98, 122, 13);

    // Jib from the foremast to the bowsprit.
    QPainterPath jib;
    jib.moveTo(24, 66);
    jib.lineTo(4, 124);
    jib.lineTo(15, 124);
    jib.closeSubpath();
    p.setBrush(sailShade);
    p.drawPath(jib);

    // A pennant at the main top.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(190, 40, 40));
    p.drawPolygon(QPolygon({ QPoint(48, 48), QPoint(58, 50), QPoint(48, 52) }));

    // The ship's shadow on the water.
    p.setBrush(QColor(10, 8, 20, 140));
    p.drawEllipse(QRectF(8, 141, 60, 5));
}

QImage paint(const QSize& size)
{
    QImage image(size, QImage::Format_RGB888);
    image.fill(Qt::black);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    paintSky(p, size);
    paintSea(p, size);
    paintShip(p);
    return image;
}

} // namespace

QImage DrawShipPicture()
{
    return paint(QSize(80, 189));
}

QImage DrawShipIcon(int side)
{
    // The picture's middle, where the ship is, made square.
    const QImage whole = paint(QSize(80, 189));
    return whole.copy(QRect(0, 58, 80, 80))
        .scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace joken
