#pragma once

#include <QString>
#include <optional>

namespace joken::odbc::detail {

struct Login
{
    QString dsn;
    QString uid;
    QString pwd;
};

// Reads the data source, user and password out of a connection string of
// the form "DSN=<dsn>;UID=<uid>;PWD=<pwd>;" (attribute names in any letter
// case). Empty when the text has another form.
std::optional<Login> parseConnectionString(const QString& text);

} // namespace joken::odbc::detail
