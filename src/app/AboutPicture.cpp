#include "app/AboutPicture.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <numbers>
#include <vector>

namespace joken {
namespace {

constexpr int kWidth = 80;
constexpr int kHeight = 189;

void paintWater(QPainter& p)
{
    QLinearGradient water(0, 0, 0, kHeight);
    water.setColorAt(0.0, QColor(0xa8, 0xe8, 0xf7));
    water.setColorAt(0.16, QColor(0x3f, 0xb2, 0xdf));
    water.setColorAt(0.55, QColor(0x15, 0x6b, 0xa8));
    water.setColorAt(1.0, QColor(0x08, 0x2a, 0x55));
    p.fillRect(QRectF(0, 0, kWidth, kHeight), water);
}

// Shafts of sunlight fanning down from the surface, fading with depth.
void paintLightRays(QPainter& p)
{
    struct Ray
    {
        double top0, top1, bottom0, bottom1;
    };
    const Ray rays[] = { { 4, 12, -16, 6 }, { 24, 31, 16, 34 }, { 44, 53, 50, 74 }, { 64, 70, 80, 98 } };
    QLinearGradient fade(0, 0, 0, 150);
    fade.setColorAt(0.0, QColor(255, 255, 255, 75));
    fade.setColorAt(1.0, QColor(255, 255, 255, 0));
    for (const Ray& r : rays) {
        QPainterPath ray;
        ray.moveTo(r.top0, 0);
        ray.lineTo(r.top1, 0);
        ray.lineTo(r.bottom1, 150);
        ray.lineTo(r.bottom0, 150);
        ray.closeSubpath();
        p.fillPath(ray, fade);
    }
}

// The ripples of the surface seen from below.
void paintSurface(QPainter& p)
{
    for (int row = 0; row < 3; ++row) {
        const double y = 2.5 + row * 4.5;
        const double shift = row * 3.0;
        QPainterPath wave;
        wave.moveTo(-10 + shift, y);
        for (double x = -10 + shift; x < kWidth + 10; x += 10) {
            wave.quadTo(x + 2.5, y - 1.6, x + 5, y);
            wave.quadTo(x + 7.5, y + 1.6, x + 10, y);
        }
        p.strokePath(wave, QPen(QColor(255, 255, 255, 150 - row * 40), 0.9));
    }
}

void paintBubbles(QPainter& p)
{
    struct Bubble
    {
        double x, y, r;
    };
    const Bubble bubbles[] = { { 33, 150, 1.6 }, { 35, 141, 1.2 }, { 32, 133, 1.4 }, { 34, 125, 0.9 },
        { 31, 118, 1.1 }, { 8, 96, 1.0 }, { 10, 88, 1.4 }, { 7, 79, 0.9 }, { 66, 40, 1.1 }, { 69, 31, 1.5 },
        { 66, 22, 0.9 } };
    for (const Bubble& b : bubbles) {
        QRadialGradient shine(b.x - b.r * 0.4, b.y - b.r * 0.4, b.r * 1.3);
        shine.setColorAt(0.0, QColor(255, 255, 255, 200));
        shine.setColorAt(1.0, QColor(255, 255, 255, 30));
        p.setPen(QPen(QColor(255, 255, 255, 170), 0.6));
        p.setBrush(shine);
        p.drawEllipse(QPointF(b.x, b.y), b.r, b.r);
    }
}

void paintSeabed(QPainter& p)
{
    // A rock on the left, half buried in the sand.
    QPainterPath rock;
    rock.moveTo(-2, 178);
    rock.cubicTo(-2, 160, 10, 154, 19, 160);
    rock.cubicTo(26, 164, 27, 172, 25, 178);
    rock.closeSubpath();
    QLinearGradient rockShade(4, 156, 20, 178);
    rockShade.setColorAt(0.0, QColor(0x5e, 0x6e, 0x7c));
    rockShade.setColorAt(1.0, QColor(0x25, 0x30, 0x3c));
    p.fillPath(rock, rockShade);

    QPainterPath sand;
    sand.moveTo(0, 175);
    sand.cubicTo(20, 167, 48, 179, 80, 169);
    sand.lineTo(80, kHeight);
    sand.lineTo(0, kHeight);
    sand.closeSubpath();
    QLinearGradient sandShade(0, 167, 0, kHeight);
    sandShade.setColorAt(0.0, QColor(0xe6, 0xd3, 0x9c));
    sandShade.setColorAt(1.0, QColor(0x98, 0x7c, 0x48));
    p.fillPath(sand, sandShade);

    p.setPen(Qt::NoPen);
    struct Pebble
    {
        double x, y, w, h;
        QColor colour;
    };
    const Pebble pebbles[] = { { 12, 181, 3.5, 2.0, QColor(0x8a, 0x7a, 0x66) },
        { 44, 183, 2.5, 1.6, QColor(0xb9, 0xa7, 0x85) }, { 57, 179, 3.0, 1.8, QColor(0x7d, 0x6d, 0x5a) },
        { 28, 185, 2.0, 1.3, QColor(0xc8, 0xb4, 0x8c) }, { 71, 184, 2.8, 1.6, QColor(0xa0, 0x8c, 0x70) } };
    for (const Pebble& s : pebbles) {
        p.setBrush(s.colour);
        p.drawEllipse(QPointF(s.x, s.y), s.w, s.h);
    }
    // A starfish on the sand.
    QPainterPath star;
    const double cx = 50, cy = 180.5;
    for (int i = 0; i < 10; ++i) {
        const double angle = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
        const double radius = (i % 2 == 0) ? 4.2 : 1.6;
        const QPointF at(cx + radius * std::cos(angle), cy + radius * std::sin(angle) * 0.7);
        if (i == 0) {
            star.moveTo(at);
        } else {
            star.lineTo(at);
        }
    }
    star.closeSubpath();
    p.fillPath(star, QColor(0xf0, 0x7a, 0x3a));
}

// A tall swaying kelp strand with leaves on alternate sides.
void paintKelp(QPainter& p, double baseX, double baseY, double topY, double sway, const QColor& colour)
{
    const double height = baseY - topY;
    QPainterPath stem;
    stem.moveTo(baseX, baseY);
    stem.cubicTo(
        baseX + sway, baseY - height * 0.35, baseX - sway, baseY - height * 0.7, baseX + sway * 0.4, topY);
    p.strokePath(stem, QPen(colour.darker(140), 1.6, Qt::SolidLine, Qt::RoundCap));

    const int leaves = static_cast<int>(height / 9);
    for (int i = 0; i <= leaves; ++i) {
        const double t = 0.12 + 0.88 * i / leaves;
        const double side = (i % 2 == 0) ? 1.0 : -1.0;
        const double length = 11.0 - 4.0 * t;
        p.save();
        p.translate(stem.pointAtPercent(t));
        p.rotate(-stem.angleAtPercent(t) + side * 38.0);
        QPainterPath leaf;
        leaf.moveTo(0, 0);
        leaf.quadTo(length * 0.45, -2.6 * side, length, 0.6 * side);
        leaf.quadTo(length * 0.5, 1.8 * side, 0, 0);
        QLinearGradient shade(0, 0, length, 0);
        shade.setColorAt(0.0, colour.darker(125));
        shade.setColorAt(1.0, colour.lighter(135));
        p.fillPath(leaf, shade);
        p.restore();
    }
}

// A thin tapering blade of sea grass.
void paintBlade(QPainter& p, QPointF base, double height, double bend, double width, const QColor& colour)
{
    const QPointF tip(base.x() + bend, base.y() - height);
    QPainterPath blade;
    blade.moveTo(base.x() - width / 2, base.y());
    blade.quadTo(base.x() - width / 2, base.y() - height * 0.6, tip.x(), tip.y());
    blade.quadTo(base.x() + width / 2, base.y() - height * 0.55, base.x() + width / 2, base.y());
    blade.closeSubpath();
    QLinearGradient shade(base, tip);
    shade.setColorAt(0.0, colour.darker(160));
    shade.setColorAt(1.0, colour.lighter(125));
    p.fillPath(blade, shade);
}

// Branching coral, drawn as ever thinner limbs that end in pale buds.
void paintCoral(
    QPainter& p, QPointF from, double angle, double length, double width, int depth, const QColor& colour)
{
    const double radians = angle * std::numbers::pi / 180.0;
    const QPointF to(from.x() + std::cos(radians) * length, from.y() - std::sin(radians) * length);
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(from, to);
    if (depth == 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(colour.lighter(135));
        p.drawEllipse(to, width * 0.7, width * 0.7);
        return;
    }
    paintCoral(p, to, angle + 30.0, length * 0.78, width * 0.72, depth - 1, colour);
    paintCoral(p, to, angle - 26.0, length * 0.70, width * 0.72, depth - 1, colour);
}

void paintPlants(QPainter& p)
{
    const QColor kelp(0x3f, 0x9a, 0x3c);
    paintKelp(p, 14, 172, 92, 7, kelp);
    paintKelp(p, 72, 172, 116, -6, QColor(0x5a, 0xa8, 0x3a));

    const QColor grass(0x52, 0xb0, 0x58);
    paintBlade(p, QPointF(22, 173), 26, -5, 2.2, grass);
    paintBlade(p, QPointF(25, 173), 20, 4, 2.0, grass.darker(110));
    paintBlade(p, QPointF(38, 174), 18, -3, 1.8, grass);
    paintBlade(p, QPointF(41, 174), 24, 5, 2.2, grass.lighter(110));
    paintBlade(p, QPointF(78, 171), 22, -4, 2.0, grass);
    paintBlade(p, QPointF(5, 176), 16, 3, 1.8, grass.darker(115));

    paintCoral(p, QPointF(58, 176), 92, 10, 3.0, 3, QColor(0xff, 0x6f, 0x61));
    paintCoral(p, QPointF(31, 176), 80, 7, 2.4, 2, QColor(0xe8, 0x5c, 0xb4));
}

// A bottlenose dolphin swimming up to the right. Designed facing right along
// the x axis, about 62 units long, centred on the origin.
void paintDolphin(QPainter& p, QPointF centre, double rotation)
{
    p.save();
    p.translate(centre);
    p.rotate(rotation);

    const QColor back(0x4a, 0x6a, 0x8a);
    const QColor outline(0x27, 0x3f, 0x58);

    QPainterPath dorsal;
    dorsal.moveTo(2, -7.8);
    dorsal.cubicTo(-1, -10.5, -5, -13.5, -10.5, -14.2);
    dorsal.cubicTo(-8, -12, -8, -9, -10, -6.6);
    dorsal.closeSubpath();

    QPainterPath fluke;
    fluke.moveTo(-24, -1.2);
    fluke.cubicTo(-27, -3, -30, -7, -33, -8);
    fluke.cubicTo(-32, -4, -30, -1, -29, 0);
    fluke.cubicTo(-30, 1, -32, 4, -33, 8);
    fluke.cubicTo(-30, 7, -27, 3, -24, 1.2);
    fluke.closeSubpath();

    QPainterPath farFlipper;
    farFlipper.moveTo(12, 3.2);
    farFlipper.cubicTo(10, 7, 7, 10.5, 2.5, 12.5);
    farFlipper.cubicTo(4.5, 9, 5, 6, 6, 3.8);
    farFlipper.closeSubpath();

    for (const QPainterPath* fin : { &dorsal, &fluke }) {
        p.fillPath(*fin, back);
        p.strokePath(*fin, QPen(outline, 0.5));
    }

    QPainterPath body;
    body.moveTo(-24, -1.2);
    body.cubicTo(-16, -5, -6, -8.5, 4, -8.4);
    body.cubicTo(12, -8.4, 19.5, -8, 21.6, -4.2);
    body.cubicTo(22.3, -2.8, 23.5, -2.1, 25, -1.9);
    body.lineTo(31, -1.1);
    body.cubicTo(31.5, -0.2, 31, 0.6, 30, 0.8);
    body.cubicTo(26, 1.2, 23, 1.4, 20, 3);
    body.cubicTo(12, 7, 2, 8, -8, 6);
    body.cubicTo(-15, 4.5, -20, 2.5, -24, 1.2);
    body.closeSubpath();

    QLinearGradient shade(0, -8.5, 0, 7.5);
    shade.setColorAt(0.0, back);
    shade.setColorAt(0.45, QColor(0x84, 0x9f, 0xb8));
    shade.setColorAt(0.7, QColor(0xcd, 0xda, 0xe5));
    shade.setColorAt(1.0, QColor(0xf2, 0xf6, 0xf9));
    p.fillPath(body, shade);
    p.strokePath(body, QPen(outline, 0.6));

    // Sheen along the back.
    QPainterPath sheen;
    sheen.moveTo(-14, -4.2);
    sheen.cubicTo(-6, -7, 6, -7.6, 15, -5.6);
    p.strokePath(sheen, QPen(QColor(255, 255, 255, 90), 0.9, Qt::SolidLine, Qt::RoundCap));

    p.fillPath(farFlipper, back.darker(110));
    p.strokePath(farFlipper, QPen(outline, 0.5));

    // Mouth line and eye.
    QPainterPath mouth;
    mouth.moveTo(30.5, 0.1);
    mouth.cubicTo(27, 0.2, 23.5, 0.4, 21.5, -0.2);
    p.strokePath(mouth, QPen(outline, 0.5, Qt::SolidLine, Qt::RoundCap));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x10, 0x18, 0x22));
    p.drawEllipse(QPointF(18.2, -2.6), 1.1, 1.0);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(18.5, -2.9), 0.35, 0.35);
    p.restore();
}

struct FishLook
{
    QColor body;
    QColor belly;
    QColor fins;
    QColor tail;
    QColor stripe;
    QColor stripeEdge;
    std::vector<double> stripes; // x positions of the bands, -7 (tail) to 8 (head)
    double stripeWidth;
};

// A small reef fish, designed facing right about 21 units long.
void paintFish(QPainter& p, QPointF centre, double length, bool facingLeft, const FishLook& look)
{
    p.save();
    p.translate(centre);
    const double scale = length / 21.0;
    p.scale(facingLeft ? -scale : scale, scale);

    QPainterPath tail;
    tail.moveTo(-6, 0);
    tail.cubicTo(-9, -2, -11, -4, -13, -5.5);
    tail.quadTo(-11, 0, -13, 5.5);
    tail.cubicTo(-11, 4, -9, 2, -6, 0);
    p.fillPath(tail, look.tail);

    QPainterPath fins;
    fins.moveTo(-5, -3.5);
    fins.cubicTo(-3, -8.5, 2, -8.5, 5, -4);
    fins.closeSubpath();
    fins.moveTo(-4, 3.5);
    fins.cubicTo(-3, 7, 1, 7, 3, 4);
    fins.closeSubpath();
    p.fillPath(fins, look.fins);

    QPainterPath body;
    body.moveTo(8.5, 0.5);
    body.cubicTo(7, -6.5, -4, -6.5, -7, 0);
    body.cubicTo(-4, 6, 7, 6, 8.5, 0.5);
    body.closeSubpath();
    QLinearGradient shade(0, -5, 0, 5);
    shade.setColorAt(0.0, look.body);
    shade.setColorAt(0.6, look.body);
    shade.setColorAt(1.0, look.belly);
    p.fillPath(body, shade);

    p.save();
    p.setClipPath(body);
    for (double x : look.stripes) {
        const QRectF band(x - look.stripeWidth / 2, -7, look.stripeWidth, 14);
        p.fillRect(band.adjusted(-0.6, 0, 0.6, 0), look.stripeEdge);
        p.fillRect(band, look.stripe);
    }
    p.restore();
    p.strokePath(body, QPen(look.body.darker(170), 0.5));

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x10, 0x10, 0x10));
    p.drawEllipse(QPointF(5.2, -1.2), 1.2, 1.2);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(5.5, -1.5), 0.4, 0.4);
    p.restore();
}

void paintFishes(QPainter& p)
{
    const FishLook clownfish { QColor(0xff, 0x7a, 0x12), QColor(0xff, 0xb0, 0x5c), QColor(0xf0, 0x60, 0x10),
        QColor(0xf0, 0x6a, 0x10), QColor(0xff, 0xff, 0xff), QColor(0x1a, 0x1a, 0x1a), { 4.0, -1.5, -6.0 },
        2.2 };
    const FishLook butterflyfish { QColor(0xff, 0xd6, 0x1f), QColor(0xff, 0xf0, 0x9a),
        QColor(0xf2, 0xb8, 0x00), QColor(0xf5, 0xc8, 0x10), QColor(0x22, 0x22, 0x22),
        QColor(0x22, 0x22, 0x22), { 5.2 }, 1.8 };
    const FishLook blueTang { QColor(0x1f, 0x5f, 0xe0), QColor(0x5c, 0x9c, 0xf5), QColor(0x12, 0x2c, 0x7a),
        QColor(0xff, 0xd0, 0x1a), QColor(0x12, 0x2c, 0x7a), QColor(0x12, 0x2c, 0x7a), { -2.5 }, 1.2 };

    paintFish(p, QPointF(58, 102), 17, true, butterflyfish);
    paintFish(p, QPointF(24, 121), 16, false, clownfish);
    paintFish(p, QPointF(53, 141), 14, true, blueTang);
}

} // namespace

QImage paintAboutPicture()
{
    QImage canvas(kWidth, kHeight, QImage::Format_RGB32);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing);
    paintWater(p);
    paintLightRays(p);
    paintSurface(p);
    paintSeabed(p);
    paintPlants(p);
    paintBubbles(p);
    paintFishes(p);
    paintDolphin(p, QPointF(41, 60), -30);
    p.end();
    return canvas.convertToFormat(QImage::Format_RGB888);
}

} // namespace joken
