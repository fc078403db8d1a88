#include "app/DefinitionNotice.h"

#include "core/check/ReportCheck.h"

#include <QStringList>

namespace joken {

DefinitionNotice noticeOfDefinition(const QString& mainIniPath)
{
    QStringList lines;
    for (const CheckFinding& f : checkDefinitionFile(mainIniPath)) {
        // Notes are information, not something to mend.
        if (f.severity != CheckFinding::Severity::Note) {
            lines << checkFindingLine(f);
        }
    }
    DefinitionNotice notice;
    if (!lines.isEmpty()) {
        notice.summary = QStringLiteral("MAIN.INI に注意が %1 件あります: %2 (joken-batch --check で全部を見られます)")
                             .arg(lines.size())
                             .arg(lines.first());
        notice.details = lines.join(QLatin1Char('\n'));
    }
    return notice;
}

} // namespace joken
