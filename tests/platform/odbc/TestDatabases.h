#pragma once

// The two real databases the data-access tests run on: a SQLite file behind
// the SQLite3 driver and a database of its own on the PostgreSQL test server
// behind psqlODBC, each with the same tables, reached through data sources in
// a private ODBC set-up.

#include "platform/odbc/Odbc.h"
#include "support/OdbcSandbox.h"
#include "support/Require.h"

#include <QStringList>
#include <QTest>
#include <map>
#include <memory>
#include <optional>

namespace joken::test {

inline const QString sqliteDb = QStringLiteral("sqlite");
inline const QString postgresDb = QStringLiteral("postgres");

class TestDatabases
{
public:
    TestDatabases(); // makes the sandbox: create it before any ODBC call
    ~TestDatabases();

    OdbcSandbox& sandbox() { return m_sandbox; }

    // Runs set-up SQL with the database's own client.
    void run(const QString& db, const QString& sql);

    // The data source and login of this database, as the program passes them.
    odbc::Login login(const QString& db) const;
    // A new connection, opened on login(db).
    std::unique_ptr<odbc::Connection> connect(const QString& db) const;
    // One connection per database, opened on first use and kept for the run.
    odbc::Connection& shared(const QString& db);

    // The long text of row n of the table "nums" (n = 1 ... 250): mostly
    // short, every 40th row longer than any bound buffer.
    static QString label(int n);
    // The long text of the SQLite table "mixed", longer than any bound buffer.
    static QString mixedLongText();

private:
    void createTables(const QString& db);

    OdbcSandbox m_sandbox;
    QString m_sqliteFile;
    std::unique_ptr<OdbcSandbox::PostgresDatabase> m_postgres;
    std::map<QString, std::unique_ptr<odbc::Connection>> m_shared; // closed first
};

// Runs a test body; an Error it lets escape fails the test (QtTest would
// otherwise end the whole run).
template <typename Body> void guarded(Body body)
{
    try {
        body();
    } catch (const Error& e) {
        QFAIL(qPrintable(QStringLiteral("unexpected error: ") + e.description()));
    }
}

// Text for failure messages.
QString describe(const odbc::FieldValue& value);

// Prepares `sql`, runs it with `parameters` (std::nullopt = Null) and reads
// every row, as the report does; the error when it fails.
struct QueryResult
{
    std::vector<std::vector<odbc::FieldValue>> rows;
    QString error; // the error's description; empty when it ran
    std::optional<Error> failure;
};
QueryResult query(odbc::Connection& connection, const QString& sql,
    const std::vector<odbc::ParameterValue>& parameters = {});

} // namespace joken::test

Q_DECLARE_METATYPE(joken::odbc::FieldValue)
Q_DECLARE_METATYPE(joken::odbc::ParameterValue)
Q_DECLARE_METATYPE(std::vector<joken::odbc::ParameterValue>)
