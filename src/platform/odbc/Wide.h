#pragma once

// QString <-> ODBC text. unixODBC's SQLWCHAR is UTF-16, like QString, so
// both directions of the wide path are plain copies of code units; the
// UTF-8 path (narrow calls) decodes strictly, so that a text a driver cut in
// the middle of a character is an error and never a shortened value.

#include "platform/Utf8.h"

#include <QString>
#include <QStringDecoder>
#include <cstdint>
#include <cstring>
#include <optional>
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

// UTF-8 bytes as text; nothing when they are not valid UTF-8. A byte order
// mark at the start is kept as the character it is.
inline std::optional<QString> fromUtf8Exact(const char* bytes, qsizetype count)
{
    QStringDecoder decoder(QStringConverter::Utf8,
        QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(QByteArrayView(bytes, count));
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

using joken::isValidUtf8;

// Text lengths for arguments of type SQLSMALLINT / SQLINTEGER.
inline SQLSMALLINT shortLength(const QString& text)
{
    return static_cast<SQLSMALLINT>(text.size());
}

} // namespace joken::odbc::detail
