#pragma once

// The test databases a report runs on side by side: SQLite always,
// PostgreSQL and MariaDB when the test command started their servers, each
// a data source of the sandbox with a database of its own; and joken-batch
// run on a report folder with the database's password on standard input.

#include "support/OdbcSandbox.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace joken::test {

// A data source and the login a report's CONNECT.INI and password give.
struct TestDatabase
{
    QString dsn;
    QString user;
    QString password;
};

// What a joken-batch process ended with (status -1: it did not end in time).
struct BatchResult
{
    int status = -1;
    QString out;
    QString err;
};

class TestDatabases
{
public:
    // "SQLite", "PostgreSQL", "MariaDB": the names of the rows of a test.
    static const QStringList& names();
    // Adds the "database" column with a row per name.
    static void addRows();

    explicit TestDatabases(OdbcSandbox& odbc) : m_odbc(odbc) { }
    ~TestDatabases();

    // Data source `dsnPrefix` + "Sqlite" over `file`, loaded with `sql`.
    void addSqlite(const QString& dsnPrefix, const QString& file, const QString& sql);
    // Data source `dsnPrefix` + "Postgres" (or "Mariadb") on a database of
    // its own, which `load` fills given its name; false when there is no server.
    bool addPostgres(const QString& dsnPrefix, const std::function<void(const QString& database)>& load);
    bool addMariadb(const QString& dsnPrefix, const std::function<void(const QString& database)>& load);

    // The database of that name, or nothing when its server does not run.
    const TestDatabase* find(const QString& name) const;

private:
    OdbcSandbox& m_odbc;
    std::unique_ptr<OdbcSandbox::PostgresDatabase> m_postgres;
    std::unique_ptr<OdbcSandbox::MariadbDatabase> m_mariadb;
    QMap<QString, TestDatabase> m_databases;
};

// CONNECT.INI naming the database's data source and user.
QByteArray connectIni(const TestDatabase& database);

// Runs the built joken-batch with `arguments`, giving the database's
// password on standard input (--password-stdin is put first).
BatchResult runBatchWithPassword(const TestDatabase& database, const QStringList& arguments, int timeoutMs = 300000);

} // namespace joken::test
