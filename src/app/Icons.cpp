#include "app/Icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace joken {
namespace {

QPixmap canvas(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QPixmap printer()
{
    QPixmap pm = canvas(16);
    QPainter p(&pm);
    const QColor outline(40, 40, 40);
    p.setPen(outline);
    // Paper going in at the back.
    p.setBrush(Qt::white);
    p.drawRect(4, 1, 7, 5);
    // Body.
    p.setBrush(QColor(150, 150, 160));
    p.drawRect(1, 6, 13, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 200, 210));
    p.drawRect(2, 7, 12, 2);
    // Ready lamp.
    p.setBrush(QColor(40, 180, 60));
    p.drawRect(11, 10, 2, 1);
    // Printed sheet coming out at the front.
    p.setPen(outline);
    p.setBrush(Qt::white);
    p.drawRect(4, 11, 7, 4);
    p.setPen(QColor(120, 120, 120));
    p.drawLine(5, 13, 9, 13);
    return pm;
}

QPixmap exitDoor()
{
    QPixmap pm = canvas(16);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, false);
    // Door frame and the open door.
    p.setPen(QColor(60, 40, 20));
    p.setBrush(QColor(235, 225, 205));
    p.drawRect(1, 1, 8, 14);
    p.setBrush(QColor(150, 95, 45));
    QPolygon door;
    door << QPoint(1, 1) << QPoint(6, 3) << QPoint(6, 15) << QPoint(1, 15);
    p.drawPolygon(door);
    p.setPen(QColor(230, 200, 60));
    p.drawPoint(5, 9);
    // Arrow leading out.
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 30, 30));
    QPainterPath arrow;
    arrow.moveTo(8, 7);
    arrow.lineTo(11, 7);
    arrow.lineTo(11, 4);
    arrow.lineTo(15.5, 8.5);
    arrow.lineTo(11, 13);
    arrow.lineTo(11, 10);
    arrow.lineTo(8, 10);
    arrow.closeSubpath();
    p.drawPath(arrow);
    return pm;
}

QPixmap sheet(int size)
{
    QPixmap pm = canvas(size);
    QPainter p(&pm);
    const qreal s = size / 32.0;
    p.scale(s, s);
    p.setRenderHint(QPainter::Antialiasing, true);
    // Page with a folded corner.
    QPainterPath page;
    page.moveTo(5, 2);
    page.lineTo(21, 2);
    page.lineTo(27, 8);
    page.lineTo(27, 30);
    page.lineTo(5, 30);
    page.closeSubpath();
    p.setPen(QPen(QColor(60, 60, 60), 1.2));
    p.setBrush(Qt::white);
    p.drawPath(page);
    p.setBrush(QColor(210, 210, 210));
    QPolygonF fold;
    fold << QPointF(21, 2) << QPointF(21, 8) << QPointF(27, 8);
    p.drawPolygon(fold);
    // Header row and grid of a table.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(33, 115, 70));
    p.drawRect(QRectF(8, 11, 16, 4));
    p.setPen(QPen(QColor(33, 115, 70), 1.0));
    for (int y = 19; y <= 27; y += 4) {
        p.drawLine(QPointF(8, y), QPointF(24, y));
    }
    p.drawLine(QPointF(8, 15), QPointF(8, 27));
    p.drawLine(QPointF(16, 15), QPointF(16, 27));
    p.drawLine(QPointF(24, 15), QPointF(24, 27));
    return pm;
}

} // namespace

QIcon toolbarImage(const QString& key)
{
    if (key == QLatin1String("PRINT")) {
        return QIcon(printer());
    }
    if (key == QLatin1String("CLOSE")) {
        return QIcon(exitDoor());
    }
    return QIcon();
}

QIcon windowIconImage()
{
    QIcon icon;
    for (int size : { 16, 32, 48 }) {
        icon.addPixmap(sheet(size));
    }
    return icon;
}

} // namespace joken
