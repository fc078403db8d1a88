#pragma once

#include <QString>
#include <QTemporaryDir>

namespace joken::test {

// A private ODBC set-up in a temporary folder: odbcinst.ini naming the real
// SQLite3, PostgreSQL Unicode and MariaDB Unicode drivers, and an odbc.ini of our own data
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
    // started (JOKEN_TEST_PG_* variables), on its test database or on
    // `database`. False when there is no server.
    bool addPostgresDsn(const QString& name, const QString& database = {});

    // Adds a MariaDB data source for the test server that the test command
    // started (JOKEN_TEST_MARIADB_* variables), on its test database or on
    // `database`, with the attribute lines a README reader would write.
    // False when there is no server.
    bool addMariadbDsn(const QString& name, const QString& database = {});

    // Adds a data source of any driver with the given attribute lines.
    void addDsn(const QString& name, const QString& attributes) { appendDsn(name, attributes); }

    // Runs SQL on a SQLite database file with the sqlite3 shell.
    static void sqlite(const QString& database, const QString& sql);
    // Runs SQL on the test server's database (or `database`) with psql as
    // the test user; gives what it printed (rows only, columns split by |).
    static QString psql(const QString& sql, const QString& database = {});
    // Runs SQL on the MariaDB test server's database (or `database`) with the
    // mariadb client as the test user (utf8mb4); gives what it printed (rows
    // only, columns split by tabs).
    static QString mariadb(const QString& sql, const QString& database = {});

    // How many statements holding `marker` the test server runs for other
    // sessions, by its own view (pg_stat_activity, the process list).
    static int postgresRunning(const QString& marker);
    static int mariadbRunning(const QString& marker);

    // A database of its own on the test server, so tests running side by
    // side do not see each other's tables. Dropped again by the destructor.
    class PostgresDatabase
    {
    public:
        PostgresDatabase(); // creates it; needs postgresAvailable()
        ~PostgresDatabase();
        PostgresDatabase(const PostgresDatabase&) = delete;
        PostgresDatabase& operator=(const PostgresDatabase&) = delete;
        const QString& name() const { return m_name; }

    private:
        QString m_name;
    };

    // The same on the MariaDB test server (utf8mb4, binary collation).
    class MariadbDatabase
    {
    public:
        MariadbDatabase(); // creates it; needs mariadbAvailable()
        ~MariadbDatabase();
        MariadbDatabase(const MariadbDatabase&) = delete;
        MariadbDatabase& operator=(const MariadbDatabase&) = delete;
        const QString& name() const { return m_name; }

    private:
        QString m_name;
    };

    // A login of its own on the PostgreSQL test server, its name made of
    // `stem` and the process id so that tests side by side do not meet. It
    // may connect to the server's databases. Dropped again by the destructor.
    class PostgresLogin
    {
    public:
        PostgresLogin(const QString& stem, const QString& password); // needs postgresAvailable()
        ~PostgresLogin();
        PostgresLogin(const PostgresLogin&) = delete;
        PostgresLogin& operator=(const PostgresLogin&) = delete;
        const QString& name() const { return m_name; }

    private:
        QString m_name;
    };

    // The same on the MariaDB test server, from 127.0.0.1. It has no rights
    // on any database until a test grants some: a data source for it alone
    // names none (addMariadbServerDsn).
    class MariadbLogin
    {
    public:
        MariadbLogin(const QString& stem, const QString& password); // needs mariadbAvailable()
        ~MariadbLogin();
        MariadbLogin(const MariadbLogin&) = delete;
        MariadbLogin& operator=(const MariadbLogin&) = delete;
        const QString& name() const { return m_name; }

    private:
        QString m_name;
    };

    // Adds a MariaDB data source for the test server that names no database.
    // False when there is no server.
    bool addMariadbServerDsn(const QString& name);

    // The test server's login, for connection strings.
    static bool postgresAvailable();
    static QString postgresUser();
    static QString postgresPassword();
    static bool mariadbAvailable();
    static QString mariadbUser();
    static QString mariadbPassword();

private:
    void appendDsn(const QString& name, const QString& body);

    QTemporaryDir m_dir;
    QByteArray m_oldOdbcIni;
    QByteArray m_oldOdbcSysIni;
    bool m_hadOdbcIni;
    bool m_hadOdbcSysIni;
};

} // namespace joken::test
