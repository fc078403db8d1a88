#pragma once

// The wait for a query's first row: from the run (SQLExecute) until the
// first fetch has returned. Drivers wait in either: PostgreSQL's and
// MariaDB's in the run, SQLite's in the fetch when it runs with autocommit
// and without parameters. Meanwhile a cancel reaches the statement, and the connection's
// query timeout is a deadline of our own: when it passes, the statement is
// cancelled and the step fails with a timeout error (SQLSTATE HYT00) that
// says so, whatever the driver answered to the cancel.

#include "platform/Error.h"
#include "platform/odbc/Deadline.h"
#include "platform/odbc/Handles.h"

#include <QList>

namespace joken::odbc::detail {

class FirstRowWait
{
public:
    explicit FirstRowWait(Statement& statement);
    ~FirstRowWait();
    FirstRowWait(const FirstRowWait&) = delete;
    FirstRowWait& operator=(const FirstRowWait&) = delete;

    // Runs one step of the wait (the run, the first fetch). Throws the
    // timeout error when the time is up by its end, else what the step threw.
    template <typename Step> void run(Step&& step)
    {
        try {
            step();
        } catch (const Error& e) {
            if (m_deadline.passed()) {
                timedOut(e.diagnostics());
            }
            throw;
        }
        // A cancelled query may still end well (what it gave is cut short).
        if (m_deadline.passed()) {
            timedOut({});
        }
    }

private:
    [[noreturn]] void timedOut(const QList<Diagnostic>& driverRecords) const;

    Statement& m_statement;
    Deadline m_deadline;
};

} // namespace joken::odbc::detail
