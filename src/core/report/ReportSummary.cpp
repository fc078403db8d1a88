/*
 * Tests the special cases first and ends with the plain sentence: no rows, several CSV files,
 * several sheets, one file.
 */
#include "core/report/ReportSummary.h"

#include <QLocale>

namespace joken {

QString writtenSummary(const ReportOutcome& outcome)
{
    if (outcome.kind != ReportOutcome::Kind::Written || outcome.workbookPath.isEmpty()) {
        return {};
    }
    if (outcome.rows == 0) {
        return QStringLiteral("該当する行はありませんでした (0 行)。見出しだけの%1を %2 に書き出しました。")
            .arg(outcome.csv ? QStringLiteral(" CSV ファイル") : QStringLiteral("ブック"), outcome.workbookPath);
    }
    const QString rows = QLocale(QLocale::Japanese, QLocale::Japan).toString(outcome.rows);
    // Comes before the sheet test, so a CSV run with 3 files and 3 sheets is told as 3 files.
    if (outcome.csv && outcome.outputFiles.size() > 1) {
        // The path is filled in last, since a "%2" inside it would be replaced by a later arg().
        return QStringLiteral("%1 行を %2 個の CSV ファイル（%3 ほか）に書き出しました。")
            .arg(rows)
            .arg(outcome.outputFiles.size())
            .arg(outcome.workbookPath);
    }
    if (outcome.sheets > 1) {
        return QStringLiteral("%1 行を %2 枚のシートに分けて %3 に書き出しました。")
            .arg(rows)
            .arg(outcome.sheets)
            .arg(outcome.workbookPath);
    }
    return QStringLiteral("%1 行を %2 に書き出しました。").arg(rows, outcome.workbookPath);
}

} // namespace joken
