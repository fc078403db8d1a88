#pragma once

// A statement prepared once for a command text, with one parameter per
// marker. It is shared by the statement that prepared it and the cursor
// reading its result, so the handle and the bound parameter values stay alive
// for as long as either needs them.

#include "platform/odbc/Handles.h"
#include "platform/odbc/Odbc.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace joken::odbc::detail {

class PreparedStatement
{
public:
    // Prepares the text and describes its markers. Throws Error.
    PreparedStatement(std::shared_ptr<Session> session, QString text);

    const QString& text() const { return m_text; }
    int parameterCount() const { return static_cast<int>(m_parameters.size()); }
    Statement& statement() { return m_statement; }
    const DriverTraits& traits() const { return m_statement.session()->traits(); }

    // Can run again: not freed by a disconnect, and its last result (if
    // any) was read to the end.
    bool reusable() const { return m_statement.alive() && !m_stoppedMidway; }

    // The driver described result columns after the prepare.
    bool describesResult() const { return m_describesResult; }

    // Closes what an earlier run left open, binds the values (one per
    // marker, as text or Null) and runs the statement. A statement that
    // describes no result is refused before anything runs. Returns the number of
    // this run; a cursor reading the result compares it with cursorRun()
    // to know whether the cursor is still its own. Throws Error.
    std::uint64_t execute(const std::vector<ParameterValue>& values);
    std::uint64_t cursorRun() const { return m_run; }
    // The cursor of the current run has fetched past its last row.
    void markReadToEnd() { m_stoppedMidway = false; }

    // Closes the cursor of the current run and drops every column binding
    // and fetch setting a cursor made. Never throws.
    void closeCursor() noexcept;

private:
    struct Parameter
    {
        SQLSMALLINT sqlType = SQL_WVARCHAR;
        SQLULEN columnSize = 0;
        SQLSMALLINT decimalDigits = 0;
        bool described = false;
        ParameterValue value;
        QByteArray utf8; // the value as bound on the UTF-8 path
        SQLLEN indicator = SQL_NULL_DATA;
    };
    bool utf8() const { return traits().textPath == TextPath::Utf8; }
    // The type of a text parameter the driver could not describe.
    SQLSMALLINT plainTextType() const { return utf8() ? SQL_VARCHAR : SQL_WVARCHAR; }
    void describeParameters();
    void reportSqliteSyntaxError();
    void bind(int ordinal);

    Statement m_statement;
    QString m_text;
    std::vector<Parameter> m_parameters;
    bool m_describesResult = false;
    std::uint64_t m_run = 0;
    bool m_cursorOpen = false;
    bool m_stoppedMidway = false;
};

} // namespace joken::odbc::detail
