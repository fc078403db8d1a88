#pragma once

#include <QString>
#include <QTemporaryDir>

namespace joken::test {

// A private ODBC set-up in a temporary folder: odbcinst.ini naming the real
// SQLite3 and PostgreSQL Unicode drivers, and an odbc.ini of our own data
// sources. ODBCINI / ODBCSYSINI point at it until the sandbox is destroyed.
// Make it before the first ODBC call of the process.
class OdbcSandbox
{
public:
    OdbcSandbox();
    ~OdbcSandbox();
    OdbcSandbox(const OdbcSandbox&) = delete;
    OdbcSandbox& operator=(const OdbcSandbox&) = delete;

    QString dir() const { return m_dir.path(); }
    QString odbcIniPath() const;

    // Adds a SQLite3 data source over a database file (made empty when it
    // does not exist; default: <dir>/<name>.db). Returns the database path.
    QString addSqliteDsn(const QString& name, const QString& database = {}, bool stepApi = true);

    // Adds a PostgreSQL data source for the test server that the test command
    // started (JOKEN_TEST_PG_* variables). False when there is none.
    bool addPostgresDsn(const QString& name);

    // Runs SQL on a SQLite database file with the sqlite3 shell.
    static void sqlite(const QString& database, const QString& sql);
    // Runs SQL on the test server's database with psql as the test user.
    static void psql(const QString& sql);

    // The test server's login, for connection strings.
    static bool postgresAvailable();
    static QString postgresUser();
    static QString postgresPassword();

private:
    void appendDsn(const QString& name, const QString& body);

    QTemporaryDir m_dir;
    QByteArray m_oldOdbcIni;
    QByteArray m_oldOdbcSysIni;
    bool m_hadOdbcIni;
    bool m_hadOdbcSysIni;
};

} // namespace joken::test
