#pragma once

#include <QSizeF>

namespace joken {

// A rectangle in twips.
struct TwipsRect
{
    float left = 0;
    float top = 0;
    float width = 0;
    float height = 0;
};

// Where the tab strip goes on the client area: 50 below the toolbar, 50 from
// the left edge, 200 short of the right edge, down to the status bar. A size
// that would be negative (a very small or minimized window) becomes 0.
TwipsRect tabStripLayout(
    float clientWidth, float clientHeight, float toolbarTop, float toolbarHeight, float statusHeight);

// The template page's size from the tab strip's size as read back: the
// strip's width, its height less 600 (at least 0).
QSizeF templatePageSize(float tabWidth, float tabHeight);

} // namespace joken
