#pragma once

#include <QWidget>

namespace joken::ui {

// pixels = twips x logical DPI / 1440 (15 twips a pixel at 96 DPI).
int twipsToPixelsX(double twips, const QWidget* reference = nullptr);
int twipsToPixelsY(double twips, const QWidget* reference = nullptr);
double pixelsToTwipsX(int pixels, const QWidget* reference = nullptr);
double pixelsToTwipsY(int pixels, const QWidget* reference = nullptr);

} // namespace joken::ui
