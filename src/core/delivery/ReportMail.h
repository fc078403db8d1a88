#pragma once

#include "core/delivery/MailMessage.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

namespace joken {

// What a mail about one run of a report tells.
struct ReportMailFacts
{
    QString caption; // the report's title (MAIN.INI's CAPTION); empty: the folder's name
    QString folder; // the report folder
    QDateTime started;
    double seconds = 0;
    QList<std::pair<QString, qint64>> sheets; // name and rows
    qint64 rows = 0;
    QStringList files; // written: the files sent (the workbook, or one CSV file per sheet)
    QStringList messages; // failed: what went wrong, as told
};

// The mail of a written report, in Japanese: 「売上」を出力しました (12,345 行),
// the report, the time of the run and the rows per sheet, and the workbook
// attached. Throws joken::Error (File) when the workbook cannot be read.
MailContent writtenReportMail(const ReportMailFacts& facts);

// The mail of a run that failed: what went wrong, no attachment.
MailContent failedReportMail(const ReportMailFacts& facts);

} // namespace joken
