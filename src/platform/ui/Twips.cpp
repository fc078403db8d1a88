/*
 * Converts between twips and pixels with the logical DPI of a reference widget, or of the primary
 * screen when none is given, separately for each axis.
 */
#include "platform/ui/Twips.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace joken::ui {
namespace {
double dpiX(const QWidget* w)
{
    if (w) {
        return w->logicalDpiX();
    }
    const QScreen* s = QGuiApplication::primaryScreen();
    // With no screen either, 96 DPI is assumed, which makes 15 twips a pixel.
    return s ? s->logicalDotsPerInchX() : 96.0;
}
double dpiY(const QWidget* w)
{
    if (w) {
        return w->logicalDpiY();
    }
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->logicalDotsPerInchY() : 96.0;
}
} // namespace

int twipsToPixelsX(double twips, const QWidget* reference)
{
    // Rounds to the nearest pixel, halves away from zero: at 96 DPI 100 twips are 6.67, so 7
    // pixels. Converting those back gives 105 twips, not 100.
    return static_cast<int>(std::lround(twips * dpiX(reference) / 1440.0));
}
int twipsToPixelsY(double twips, const QWidget* reference)
{
    return static_cast<int>(std::lround(twips * dpiY(reference) / 1440.0));
}
double pixelsToTwipsX(int pixels, const QWidget* reference)
{
    return pixels * 1440.0 / dpiX(reference);
}
double pixelsToTwipsY(int pixels, const QWidget* reference)
{
    return pixels * 1440.0 / dpiY(reference);
}

} // namespace joken::ui
