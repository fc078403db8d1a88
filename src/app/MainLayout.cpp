/*
 * Works out in twips where the tab strip goes and how large the page in it is.
 */
#include "app/MainLayout.h"

#include <algorithm>

namespace joken {

TwipsRect tabStripLayout(
    float clientWidth, float clientHeight, float toolbarTop, float toolbarHeight, float statusHeight)
{
    TwipsRect r;
    r.top = (toolbarHeight + toolbarTop) + 50.0f;
    r.left = 50.0f;
    r.width = std::max(0.0f, clientWidth - 250.0f);
    // Client height 4635, toolbar 360 at top 0, status bar 375: 4635 - 785 = 3850.
    r.height = std::max(0.0f, clientHeight - (statusHeight + (toolbarTop + toolbarHeight) + 50.0f));
    return r;
}

QSizeF templatePageSize(float tabWidth, float tabHeight)
{
    return QSizeF(std::max(0.0f, tabWidth), std::max(0.0f, tabHeight - 600.0f));
}

} // namespace joken
