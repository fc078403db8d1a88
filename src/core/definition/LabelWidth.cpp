/*
 * Sums a fixed width per character: "A名" gives 120 + 210 = 330.
 */
#include "core/definition/LabelWidth.h"

namespace joken {

int labelWidth(const QString& caption)
{
    int width = 0;
    for (const QChar c : caption) {
        width += c.unicode() < 0x80 ? 120 : 210;
    }
    return width;
}

} // namespace joken
