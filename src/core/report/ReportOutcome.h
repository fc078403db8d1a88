#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

namespace joken {

// A message a front end shows: the window as a modal box, joken-batch as a
// line on standard error.
struct ReportMessage
{
    enum class Severity { Error, Warning };
    Severity severity = Severity::Error;
    QString text;

    static ReportMessage error(QString text) { return { Severity::Error, std::move(text) }; }
    static ReportMessage warning(QString text) { return { Severity::Warning, std::move(text) }; }
    bool operator==(const ReportMessage&) const = default;
};

// How one run of a report ended, with what to tell the user, in order.
struct ReportOutcome
{
    enum class Kind {
        Written, // the workbook holds every row
        Refused, // a condition cannot be used; nothing ran
        ConnectionFailed, // no connection, or it broke before the query returned
        QueryFailed, // PRINT.SQL could not be read, prepared or run
        WorkbookFailed, // the workbook could not be written in full; no file was left
        Cancelled, // the user (or a signal) stopped it; no file was left
        Busy, // another run is writing the same file; nothing ran, that file is untouched
    };
    Kind kind = Kind::Written;
    QList<ReportMessage> messages;

    // Written: the file. Every other kind leaves no file: a workbook is
    // complete or absent.
    QString workbookPath;
    // Written: every file, workbookPath first (CSV writes one file per sheet).
    QStringList outputFiles;
    bool csv = false; // the files are CSV, one per sheet, not a workbook
    qint64 rows = 0; // rows written to the workbook (or read before a failure)
    int sheets = 0; // sheets of the workbook (more than one past 1,048,575 rows)
    // Written: each query's sheet (the first of a group past a full sheet)
    // with the rows it got, in the workbook's order.
    QList<std::pair<QString, qint64>> sheetRows;

    // Refused: the condition and the tab that MAIN.INI names for it now
    // (nothing when that tab number cannot be read; messages say why).
    int refusedIndex = 0;
    std::optional<int> refusedTab;
};

} // namespace joken
