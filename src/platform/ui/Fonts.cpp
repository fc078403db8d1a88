/*
 * Builds fonts that keep their Windows family name while Qt draws them with installed substitutes,
 * registered on the first request.
 */
#include "platform/ui/Fonts.h"

#include <QStringList>

namespace joken::ui {
namespace {

void installSubstitutes()
{
    // The static's initializer runs once per process, so later fonts skip the registration.
    static const bool installed = [] {
        const QString notoJp = QStringLiteral("Noto Sans CJK JP");
        QFont::insertSubstitutions(kGothic, { QStringLiteral("IPAGothic"), notoJp });
        QFont::insertSubstitutions(kProportionalGothic, { QStringLiteral("IPAPGothic"), notoJp });
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

QFont japaneseFont(const QString& family, double points)
{
    installSubstitutes();
    QFont font(family);
    font.setPointSizeF(points);
    return font;
}

QFont windowFont()
{
    // 9.75 pt is 13 pixels at 96 DPI (9.75 x 96 / 72).
    return japaneseFont(kGothic, 9.75);
}

} // namespace joken::ui
