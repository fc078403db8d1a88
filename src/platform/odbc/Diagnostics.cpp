#include "platform/odbc/Diagnostics.h"

#include "platform/odbc/Wide.h"

#include <QStringList>
#include <array>

namespace joken::odbc::detail {

QString diagnosticText(SQLSMALLINT handleType, SQLHANDLE handle)
{
    if (handle == SQL_NULL_HANDLE) {
        return {};
    }
    QStringList lines;
    // A driver may stack many records (one per row of a failed block);
    // the first few say what went wrong.
    constexpr SQLSMALLINT maxRecords = 8;
    for (SQLSMALLINT record = 1; record <= maxRecords; ++record) {
        std::array<SQLWCHAR, 6> state {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        QString message(512, Qt::Uninitialized);
        SQLRETURN rc = SQLGetDiagRecW(handleType, handle, record, state.data(), &native,
            reinterpret_cast<SQLWCHAR*>(message.data()), static_cast<SQLSMALLINT>(message.size()), &length);
        if (rc == SQL_SUCCESS_WITH_INFO && length >= message.size()) {
            message.resize(length + 1);
            rc = SQLGetDiagRecW(handleType, handle, record, state.data(), &native,
                reinterpret_cast<SQLWCHAR*>(message.data()), static_cast<SQLSMALLINT>(message.size()),
                &length);
        }
        if (!SQL_SUCCEEDED(rc)) {
            break;
        }
        message.resize(qMin<qsizetype>(length, message.size() - 1));
        const QString line = QStringLiteral("SQLSTATE %1, ネイティブ コード %2: %3")
                                 .arg(fromWide(state.data(), 5))
                                 .arg(native)
                                 .arg(message.trimmed());
        if (!lines.contains(line)) {
            lines << line;
        }
    }
    return lines.join(QLatin1Char('\n'));
}

void raise(const QString& what, SQLSMALLINT handleType, SQLHANDLE handle, SQLRETURN rc)
{
    QString details = diagnosticText(handleType, handle);
    if (details.isEmpty()) {
        details = rc == SQL_INVALID_HANDLE
            ? QStringLiteral("ODBC のハンドルが無効です。")
            : QStringLiteral("ドライバーは理由を返しませんでした（戻り値 %1）。").arg(rc);
    }
    throw Error(what + QLatin1Char('\n') + details);
}

} // namespace joken::odbc::detail
