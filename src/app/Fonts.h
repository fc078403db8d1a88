#pragma once

class QFont;

namespace joken {

// The window font, "ＭＳ ゴシック" 9.75 pt, asked for by its name and drawn
// with an installed Japanese gothic font of the same kind.
QFont windowFont();

} // namespace joken
