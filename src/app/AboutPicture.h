#pragma once

#include <QImage>

namespace joken {

// The About box's decorative picture: an underwater scene with a dolphin,
// tropical fish and sea plants, 80 x 189 pixels in 24-bit colour. The file
// is data/images/about.png, compiled into the program.
QImage aboutPicture();

} // namespace joken
