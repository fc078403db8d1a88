#pragma once

#include <QtGlobal>

namespace joken {

// What a front end hears while a report is written. Every call comes from
// the thread that runs the report.
class ReportObserver
{
public:
    virtual ~ReportObserver() = default;

    // The workbook is being written: until writingEnded() the front end
    // takes no input from the user.
    virtual void writingStarted() { }
    // Rows written so far; called after every block of rows.
    virtual void rowsWritten(qint64 rows) { Q_UNUSED(rows); }
    virtual void writingEnded() { }
};

} // namespace joken
