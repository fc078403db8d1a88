/*
 * Gives a test its data sources and logins for up to three kinds of database, and runs joken-batch
 * with one of them. The add functions load a database, register its data source in the sandbox and
 * record the login in m_databases. The caller then passes what find returns to connectIni and
 * runBatchWithPassword, so the add functions have to come first.
 */
#include "support/TestDatabases.h"

#include "support/TestData.h"

#include <QProcess>
#include <QTest>

namespace joken::test {

const QStringList& TestDatabases::names()
{
    static const QStringList all { QStringLiteral("SQLite"), QStringLiteral("PostgreSQL"), QStringLiteral("MariaDB") };
    return all;
}

void TestDatabases::addRows()
{
    QTest::addColumn<QString>("database");
    for (const QString& name : names()) {
        QTest::newRow(qPrintable(name)) << name;
    }
}

// Destroying m_postgres and m_mariadb drops the server databases, so their data sources are of use
// only while this object lives.
TestDatabases::~TestDatabases() = default;

void TestDatabases::addSqlite(const QString& dsnPrefix, const QString& file, const QString& sql)
{
    const QString dsn = dsnPrefix + QStringLiteral("Sqlite");
    OdbcSandbox::sqlite(file, sql);
    m_odbc.addSqliteDsn(dsn, file);
    m_databases.insert(QStringLiteral("SQLite"), TestDatabase { dsn, {}, {} });
}

bool TestDatabases::addPostgres(const QString& dsnPrefix, const std::function<void(const QString&)>& load)
{
    if (!OdbcSandbox::postgresAvailable()) {
        return false;
    }
    const QString dsn = dsnPrefix + QStringLiteral("Postgres");
    // The database has to exist before load can fill it by name. A second call would replace this
    // pointer and so destroy the earlier database.
    m_postgres = std::make_unique<OdbcSandbox::PostgresDatabase>();
    load(m_postgres->name());
    m_odbc.addPostgresDsn(dsn, m_postgres->name());
    m_databases.insert(QStringLiteral("PostgreSQL"),
        TestDatabase { dsn, OdbcSandbox::postgresUser(), OdbcSandbox::postgresPassword() });
    return true;
}

bool TestDatabases::addMariadb(const QString& dsnPrefix, const std::function<void(const QString&)>& load)
{
    if (!OdbcSandbox::mariadbAvailable()) {
        return false;
    }
    const QString dsn = dsnPrefix + QStringLiteral("Mariadb");
    m_mariadb = std::make_unique<OdbcSandbox::MariadbDatabase>();
    load(m_mariadb->name());
    m_odbc.addMariadbDsn(dsn, m_mariadb->name());
    m_databases.insert(QStringLiteral("MariaDB"),
        TestDatabase { dsn, OdbcSandbox::mariadbUser(), OdbcSandbox::mariadbPassword() });
    return true;
}

const TestDatabase* TestDatabases::find(const QString& name) const
{
    const auto found = m_databases.constFind(name);
    // The pointer leads into m_databases, so use it before the next add call and within this
    // object's life.
    return found == m_databases.cend() ? nullptr : &*found;
}

QByteArray connectIni(const TestDatabase& database)
{
    return QStringLiteral("[CONNECT]\nDSN=%1\nUID=%2\n").arg(database.dsn, database.user).toUtf8();
}

BatchResult runBatchWithPassword(const TestDatabase& database, const QStringList& arguments, int timeoutMs)
{
    QProcess p;
    p.start(binaryPath(QStringLiteral("src/batch/joken-batch")),
        QStringList { QStringLiteral("--password-stdin") } << arguments);
    // QProcess buffers this line, and closing the channel lets the pending bytes go out before the
    // input ends.
    p.write(database.password.toUtf8() + "\n");
    p.closeWriteChannel();
    BatchResult result;
    // This is also false when the program could not start; either way status keeps its initial -1
    // and both texts stay empty.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return result;
    }
    result.status = p.exitCode();
    result.out = QString::fromUtf8(p.readAllStandardOutput());
    result.err = QString::fromUtf8(p.readAllStandardError());
    return result;
}

} // namespace joken::test
