/*
 * Tests run from top to bottom and the first one that fails decides the message, so a name with
 * several problems reports one at a time. An empty optional means that no test failed.
 */
#include "platform/spreadsheet/SheetNames.h"

namespace joken::spreadsheet {

std::optional<QString> sheetNameProblem(const QString& name)
{
    if (name.isEmpty()) {
        return QStringLiteral("シート名が空です。");
    }
    if (name.size() > kSheetNameLimit) {
        return QStringLiteral("シート名が長すぎます (%1 文字)。%2 文字までにしてください。")
            .arg(name.size())
            .arg(kSheetNameLimit);
    }
    for (const QChar c : name) {
        if (QStringLiteral("[]:*?/\\").contains(c)) {
            return QStringLiteral("シート名に「%1」は使えません ([ ] : * ? / \\ は使えません)。").arg(c);
        }
        if (c.unicode() < 0x20) {
            return QStringLiteral("シート名に制御文字は使えません。");
        }
    }
    // Only the two ends matter: "it's" passes, while "'it" and "it'" are turned down.
    if (name.startsWith(QLatin1Char('\'')) || name.endsWith(QLatin1Char('\''))) {
        return QStringLiteral("シート名の最初と最後に「'」は使えません。");
    }
    if (name.compare(QLatin1String("History"), Qt::CaseInsensitive) == 0) {
        return QStringLiteral("「History」は表計算ソフトが使う名前なので、シート名にできません。");
    }
    return std::nullopt;
}

} // namespace joken::spreadsheet
