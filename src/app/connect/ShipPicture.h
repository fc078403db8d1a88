#pragma once

#include <QImage>

namespace joken {

// The connect dialog's picture, drawn here: a sailing ship against an
// evening sky, 80 x 189 pixels in 24-bit colour.
QImage DrawShipPicture();

// The same ship as a square window icon of side x side pixels.
QImage DrawShipIcon(int side);

} // namespace joken
