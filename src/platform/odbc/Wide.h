#pragma once

// QString <-> ODBC wide text. unixODBC's SQLWCHAR is UTF-16, like QString,
// so both directions are plain copies of code units.

#include <QString>
#include <sql.h>
#include <sqlext.h>

namespace joken::odbc::detail {

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "unixODBC must use 2-byte SQLWCHAR");

// A pointer to the text's UTF-16 units for an input argument. The driver
// does not write through it; the text must outlive the call.
inline SQLWCHAR* wideArgument(const QString& text)
{
    return const_cast<SQLWCHAR*>(reinterpret_cast<const SQLWCHAR*>(text.utf16()));
}

inline QString fromWide(const SQLWCHAR* units, qsizetype count)
{
    return QString(reinterpret_cast<const QChar*>(units), count);
}

// Text lengths for arguments of type SQLSMALLINT / SQLINTEGER.
inline SQLSMALLINT shortLength(const QString& text)
{
    return static_cast<SQLSMALLINT>(text.size());
}

} // namespace joken::odbc::detail
