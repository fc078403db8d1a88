#pragma once

#include <QImage>

namespace joken {

// The connect dialog's picture: a sailing ship against an evening sky,
// 80 x 189 pixels in 24-bit colour. The file is data/images/connect-ship.png,
// compiled into the program.
QImage shipPicture();

// The same ship as a square window icon of side x side pixels.
QImage shipIcon(int side);

} // namespace joken
