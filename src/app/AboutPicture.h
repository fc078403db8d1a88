#pragma once

#include <QImage>

namespace joken {

// The About box's decorative picture: an underwater scene with a dolphin,
// tropical fish and sea plants, 80 x 189 pixels in 24-bit colour. Drawn in
// code so that the program carries no image files of its own.
QImage paintAboutPicture();

} // namespace joken
