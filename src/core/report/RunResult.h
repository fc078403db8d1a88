#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

namespace joken {

// What one scheduled run came to, for the program that started it: a
// single JSON object on one line. Its fields are kept stable (see
// docs/run-result.md): new ones may be added, none renamed or dropped.
struct RunResult
{
    QString outcome; // written, refused, busy, connection_failed, ... (docs/run-result.md)
    int exitStatus = 0;
    bool retry = false; // whether running it again unchanged may succeed
    QString report; // the report folder, absolute; empty: not known (null)
    QDateTime started; // invalid: not started (null)
    double seconds = 0;
    QString workbook; // the file written, absolute; empty: none (null)
    QStringList files; // every file written, absolute, the workbook first (CSV: one per sheet)
    QList<std::pair<QString, qint64>> sheets; // name and rows, in the workbook's order
    qint64 rows = 0;
    QStringList warnings;
    QStringList errors;
    QStringList messages; // warnings and errors as said, in order
    QStringList mailedTo; // recipients the mail was handed over for
};

// The result as one line of compact JSON, without the line end.
QByteArray runResultJson(const RunResult& result);

} // namespace joken
