#include "platform/odbc/ConnectionString.h"

namespace joken::odbc::detail {

// The connection string is built by joining "DSN=", dsn, ";UID=", uid,
// ";PWD=", pwd and ";" with the values inserted as they were typed: nothing
// is quoted, braced or escaped. Splitting it at every ";" would cut a
// password such as "a;b" in two, and handing the whole text to a driver's own
// parser would let a password add or change attributes (drivers differ: some
// take braces literally, some URL-decode, some trim). So the text is cut by
// position, from what the builder guarantees:
//   - the data-source name ends at the first ";UID=" (an ODBC data-source
//     name cannot contain ";");
//   - the user name ends at the first ";PWD=" after that;
//   - the password is everything after it, less the one ";" that ends the
//     string, so a password holding ";", "=", "}" or even ";PWD=" arrives
//     whole.
// A user name that itself contains ";PWD=" cannot be told apart; the
// password is the value that must survive.
std::optional<Login> parseConnectionString(const QString& text)
{
    const QLatin1String dsnKey("DSN=");
    const QLatin1String uidKey(";UID=");
    const QLatin1String pwdKey(";PWD=");
    if (!text.startsWith(dsnKey, Qt::CaseInsensitive)) {
        return std::nullopt;
    }
    const qsizetype uidAt = text.indexOf(uidKey, dsnKey.size(), Qt::CaseInsensitive);
    if (uidAt < 0) {
        return std::nullopt;
    }
    const qsizetype uidStart = uidAt + uidKey.size();
    const qsizetype pwdAt = text.indexOf(pwdKey, uidStart, Qt::CaseInsensitive);
    if (pwdAt < 0) {
        return std::nullopt;
    }
    const qsizetype pwdStart = pwdAt + pwdKey.size();
    qsizetype pwdEnd = text.size();
    if (text.endsWith(QLatin1Char(';')) && pwdEnd > pwdStart) {
        --pwdEnd;
    }
    return Login { text.mid(dsnKey.size(), uidAt - dsnKey.size()), text.mid(uidStart, pwdAt - uidStart),
        text.mid(pwdStart, pwdEnd - pwdStart) };
}

} // namespace joken::odbc::detail
