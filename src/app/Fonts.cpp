/*
 * Gives the window font by its Japanese name, after telling Qt which IPA and Noto families to draw
 * with where that name is not installed.
 */
#include "app/Fonts.h"

#include <QFont>
#include <QStringList>

namespace joken {
namespace {

void installSubstitutes()
{
    // The initializer of a static runs on the first call only.
    static const bool installed = [] {
        const QString notoJp = QStringLiteral("Noto Sans CJK JP");
        QFont::insertSubstitutions(QStringLiteral("ＭＳ ゴシック"), { QStringLiteral("IPAGothic"), notoJp });
        QFont::insertSubstitutions(
            QStringLiteral("ＭＳ Ｐゴシック"), { QStringLiteral("IPAPGothic"), notoJp });
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

QFont windowFont()
{
    installSubstitutes();
    QFont font(QStringLiteral("ＭＳ ゴシック"));
    font.setPointSizeF(9.75);
    return font;
}

} // namespace joken
