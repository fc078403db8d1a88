#include "platform/odbc/DataSourceList.h"

#include "platform/Error.h"
#include "platform/odbc/Diagnostics.h"

#include <QScopeGuard>
#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <sql.h>
#include <sqlext.h>

namespace joken::odbc {
namespace {
constexpr short kBufferChars = 1024;
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the driver manager's wide characters are UTF-16");

// unixODBC's wide call widens each byte of odbc.ini on its own, so a name
// written in UTF-8 arrives as one character per byte. Such a name is read
// again as the UTF-8 it was; anything else stays as the driver manager gave it.
QString undoByteWidening(const QString& name)
{
    QByteArray bytes;
    bytes.reserve(name.size());
    bool wide = false;
    for (const QChar c : name) {
        if (c.unicode() > 0xFF) {
            return name;
        }
        wide = wide || c.unicode() > 0x7F;
        bytes.append(static_cast<char>(c.unicode()));
    }
    if (!wide) {
        return name;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8.decode(bytes);
    return utf8.hasError() ? name : decoded;
}

} // namespace

QStringList collectDataSourceNames(const NextDataSource& next)
{
    QStringList names;
    std::array<char16_t, kBufferChars> name {};
    short length = 0; // a call that sets no length keeps the one before it
    int rc = SQL_SUCCESS;
    while (rc == SQL_SUCCESS) {
        name.fill(u' ');
        rc = next(name.data(), kBufferChars, &length);
        const qsizetype taken = std::clamp<qsizetype>(length, 0, kBufferChars - 1);
        const auto end = std::find(name.cbegin(), name.cbegin() + taken, u'\0');
        const QString text = QString::fromUtf16(name.data(), end - name.cbegin());
        if (!text.trimmed().isEmpty()) {
            names << text;
        }
    }
    return names;
}

QStringList dataSourceNames()
{
    SQLHENV env = SQL_NULL_HENV;
    if (SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env) == SQL_ERROR || env == SQL_NULL_HENV) {
        throw Error(
            ErrorKind::Database, QStringLiteral("ODBC ドライバー マネージャーを初期化できませんでした。"));
    }
    // Nothing to tell when it cannot be freed: the list is complete or thrown.
    const auto freeEnvironment = qScopeGuard([env] { (void)SQLFreeHandle(SQL_HANDLE_ENV, env); });
    detail::check(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
        QStringLiteral("ODBC ドライバー マネージャーが ODBC 3 を使えません。"), SQL_HANDLE_ENV, env);
    std::array<SQLWCHAR, kBufferChars> description {};
    QStringList names = collectDataSourceNames([&](char16_t* name, short capacity, short* length) {
        description.fill(SQLWCHAR(u' '));
        SQLSMALLINT descriptionLength = 0;
        return static_cast<int>(SQLDataSourcesW(env, SQL_FETCH_NEXT, reinterpret_cast<SQLWCHAR*>(name),
            capacity, length, description.data(), kBufferChars, &descriptionLength));
    });
    for (QString& name : names) {
        name = undoByteWidening(name);
    }
    return names;
}

} // namespace joken::odbc
