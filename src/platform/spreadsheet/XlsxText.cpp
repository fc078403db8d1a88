#include "platform/spreadsheet/XlsxText.h"

namespace joken::spreadsheet {
namespace {

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// "_xHHHH_" starting at `pos`.
bool isEscapeAt(const QByteArray& text, qsizetype pos)
{
    if (pos + 7 > text.size() || text[pos] != '_' || text[pos + 1] != 'x' || text[pos + 6] != '_') {
        return false;
    }
    for (qsizetype i = pos + 2; i < pos + 6; ++i) {
        if (!isHexDigit(text[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

QByteArray xlsxText(const QString& text)
{
    QByteArray utf8 = text.toUtf8();
    if (!utf8.contains("_x")) {
        return utf8;
    }
    QByteArray out;
    out.reserve(utf8.size() + 12);
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (isEscapeAt(utf8, i)) {
            out += "_x005F";
        }
        out += utf8[i];
    }
    return out;
}

} // namespace joken::spreadsheet
