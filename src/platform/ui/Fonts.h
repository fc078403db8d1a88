#pragma once

#include <QFont>
#include <QString>

namespace joken::ui {

// The Windows gothic faces the windows ask for by name.
inline const QString kGothic = QStringLiteral("ＭＳ ゴシック");
inline const QString kProportionalGothic = QStringLiteral("ＭＳ Ｐゴシック");

// A font asked for by its name and drawn with an installed Japanese gothic
// of the same kind (IPAGothic / IPAPGothic, else Noto Sans CJK JP).
QFont japaneseFont(const QString& family, double points);

// The windows' font, "ＭＳ ゴシック" 9.75 pt.
QFont windowFont();

} // namespace joken::ui
