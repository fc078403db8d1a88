#include "app/DefinitionNotice.h"

#include "core/check/ReportCheck.h"

#include <QStringList>

namespace joken {

DefinitionNotice noticeOfDefinition(const QString& mainIniPath)
{
    // A tool tip shows a screenful; a huge MAIN.INI may have many thousand
    // findings, and wording them all would hold up the window's start.
    constexpr int kShownLines = 20;
    QStringList lines;
    int count = 0;
    for (const CheckFinding& f : checkDefinitionFile(mainIniPath)) {
        // Notes are information, not something to mend.
        if (f.severity == CheckFinding::Severity::Note) {
            continue;
        }
        if (++count <= kShownLines) {
            lines << checkFindingLine(f);
        }
    }
    DefinitionNotice notice;
    if (count > 0) {
        notice.summary = QStringLiteral("MAIN.INI に注意が %1 件あります: %2 (joken-batch --check で全部を見られます)")
                             .arg(count)
                             .arg(lines.first());
        if (count > kShownLines) {
            lines << QStringLiteral("…ほか %1 件").arg(count - kShownLines);
        }
        notice.details = lines.join(QLatin1Char('\n'));
    }
    return notice;
}

} // namespace joken
