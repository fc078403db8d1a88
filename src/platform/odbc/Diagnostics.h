#pragma once

// Turning ODBC diagnostic records into joken::Error.

#include "platform/Error.h"

#include <QList>
#include <QString>
#include <sql.h>

namespace joken::odbc::detail {

// The diagnostic records of a handle (the first few, repeats dropped).
QList<Diagnostic> diagnosticRecords(SQLSMALLINT handleType, SQLHANDLE handle);

// The records one line each: "SQLSTATE 28P01, ネイティブ コード 210: <driver's message>".
QString diagnosticText(const QList<Diagnostic>& records);

// Throws an Error (Database) whose description is `what` followed by the
// handle's diagnostic records (or the return code when there are none).
[[noreturn]] void raise(const QString& what, SQLSMALLINT handleType, SQLHANDLE handle, SQLRETURN rc);

inline void check(SQLRETURN rc, const QString& what, SQLSMALLINT handleType, SQLHANDLE handle)
{
    if (!SQL_SUCCEEDED(rc)) {
        raise(what, handleType, handle, rc);
    }
}

} // namespace joken::odbc::detail
