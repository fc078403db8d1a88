#pragma once

#include <QString>

namespace joken {

// Plain decimal numbers: optional sign, digits with at most one ".", at
// least one digit; blanks around the number are allowed.
bool isNumberText(const QString& text);

// A 16-bit integer, a fraction rounded half to even. Throws joken::Error with
// "型が一致しません。" for the empty text or a non-number and
// "オーバーフローしました。" outside -32768..32767.
qint16 toInt16(const QString& text);

// A finite single-precision number; the same errors as toInt16.
float toFloat(const QString& text);

// "YYYY/MM/DD" naming a real Gregorian date, year 1..9999.
bool isSlashedDate(const QString& slashedText);

} // namespace joken
