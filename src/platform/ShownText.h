#pragma once

#include <QString>

namespace joken {

// A message as a person can see it whole: a control character (a NUL read
// from a file, say) would cut the text short or act on a terminal, so each
// is shown as its picture (U+2400 "␀" ... U+241F, U+2421 for DEL); line
// ends and tabs stay.
inline QString shownText(QString text)
{
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\n' && u != u'\t') || u == 0x7f) {
            c = QChar(u == 0x7f ? char16_t(0x2421) : char16_t(0x2400 + u));
        }
    }
    return text;
}

} // namespace joken
