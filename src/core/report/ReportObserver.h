#pragma once

#include <QtGlobal>

namespace joken {

// What a front end hears while a report is written. Every call comes from
// the thread that runs the report (which need not be the front end's own:
// the window runs reports on a worker thread and forwards what it hears).
class ReportObserver
{
public:
    virtual ~ReportObserver() = default;

    // The workbook is being written: until writingEnded() the front end
    // takes no input from the user (except a cancel).
    virtual void writingStarted() { }
    // Rows written so far; called after every block of rows.
    virtual void rowsWritten(qint64 rows) { Q_UNUSED(rows); }
    // Sheet `sheet` (1, 2, ...) is begun: a result longer than a sheet goes
    // on on the next one.
    virtual void sheetStarted(int sheet) { Q_UNUSED(sheet); }
    virtual void writingEnded() { }

    // Asked between blocks of rows (and before the query runs): true stops
    // the report, closes its result and leaves no file. May be asked from the
    // report's thread while the front end sets it from another: keep it
    // thread-safe (an atomic flag).
    virtual bool cancelRequested() { return false; }
};

} // namespace joken
