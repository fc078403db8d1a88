/*
 * Reads the diagnostic records of an ODBC handle, turns them into text and throws them as an
 * Error. raise() ties the steps together and keeps the records in the error beside the text, so
 * that callers can still decide on a SQLSTATE.
 */
#include "platform/odbc/Diagnostics.h"

#include "platform/odbc/Wide.h"

#include <QStringList>
#include <algorithm>
#include <array>

namespace joken::odbc::detail {

QList<Diagnostic> diagnosticRecords(SQLSMALLINT handleType, SQLHANDLE handle)
{
    QList<Diagnostic> records;
    if (handle == SQL_NULL_HANDLE) {
        return records;
    }
    // A driver may stack many records (one per row of a failed block);
    // the first few say what went wrong.
    constexpr SQLSMALLINT maxRecords = 8;
    // Records are numbered from 1. Repeats count towards the limit too, so fewer than eight may
    // come back.
    for (SQLSMALLINT record = 1; record <= maxRecords; ++record) {
        std::array<SQLWCHAR, 6> state {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        QString message(512, Qt::Uninitialized);
        SQLRETURN rc = SQLGetDiagRecW(handleType, handle, record, state.data(), &native,
            reinterpret_cast<SQLWCHAR*>(message.data()), static_cast<SQLSMALLINT>(message.size()), &length);
        // The length is that of the whole message without its terminator. A message of 700 units
        // does not fit in 512, so the buffer grows to 701 and the same record is read again;
        // reading does not remove it.
        if (rc == SQL_SUCCESS_WITH_INFO && length >= message.size()) {
            message.resize(length + 1);
            rc = SQLGetDiagRecW(handleType, handle, record, state.data(), &native,
                reinterpret_cast<SQLWCHAR*>(message.data()), static_cast<SQLSMALLINT>(message.size()),
                &length);
        }
        // SQL_NO_DATA after the last record ends the loop here, as does a real failure.
        if (!SQL_SUCCEEDED(rc)) {
            break;
        }
        // Cuts off the unused rest of the buffer, which was never initialized.
        message.resize(std::clamp<qsizetype>(length, 0, message.size() - 1));
        Diagnostic d { fromWide(state.data(), 5), native, message.trimmed() };
        const bool repeated = std::any_of(records.cbegin(), records.cend(), [&](const Diagnostic& r) {
            return r.sqlState == d.sqlState && r.nativeCode == d.nativeCode && r.message == d.message;
        });
        if (!repeated) {
            records << std::move(d);
        }
    }
    return records;
}

QString diagnosticText(const QList<Diagnostic>& records)
{
    QStringList lines;
    for (const Diagnostic& d : records) {
        lines << QStringLiteral("SQLSTATE %1, ネイティブ コード %2: %3")
                     .arg(d.sqlState)
                     .arg(d.nativeCode)
                     .arg(d.message);
    }
    return lines.join(QLatin1Char('\n'));
}

void raise(const QString& what, SQLSMALLINT handleType, SQLHANDLE handle, SQLRETURN rc)
{
    // Read before any other call on this handle, since the next ODBC call on it discards its
    // records.
    QList<Diagnostic> records = diagnosticRecords(handleType, handle);
    QString details = diagnosticText(records);
    if (details.isEmpty()) {
        details = rc == SQL_INVALID_HANDLE
            ? QStringLiteral("ODBC のハンドルが無効です。")
            : QStringLiteral("ドライバーは理由を返しませんでした（戻り値 %1）。").arg(rc);
    }
    throw Error(ErrorKind::Database, what + QLatin1Char('\n') + details, {}, std::move(records));
}

} // namespace joken::odbc::detail
