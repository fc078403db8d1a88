#pragma once

#include <QString>

namespace joken {

// About how wide the window draws a label's text, in twips: 120 a narrow
// (ASCII) character, 210 a full-width one in the window's font. An
// estimate without a screen: it places the starter's fields to the right
// of its labels and drives the check's warnings.
int labelWidth(const QString& caption);

} // namespace joken
