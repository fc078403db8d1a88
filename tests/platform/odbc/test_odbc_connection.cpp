// Opening and closing connections on real data sources, logins whose values
// hold any character, and the errors a user meets when the settings are
// wrong.

#include "TestDatabases.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <dlfcn.h>
#include <optional>
#include <thread>

using namespace joken;
using namespace joken::odbc;
using joken::test::OdbcSandbox;
using joken::test::postgresDb;
using joken::test::sqliteDb;

Q_DECLARE_METATYPE(joken::odbc::Login)

namespace {

// Opens a connection on the login; the error when that fails.
std::optional<Error> openError(const Login& login)
{
    Connection connection;
    try {
        connection.open(login);
    } catch (const Error& e) {
        if (connection.isOpen()) {
            return Error(
                ErrorKind::Usage, QStringLiteral("(the connection reads as open after a failed open)"));
        }
        return e;
    }
    return std::nullopt;
}

// The SQLSTATEs of a refused login: the server's own (28P01 for a wrong
// password, 28000 in general), or 08001 ("cannot connect"), which psqlODBC
// reports for every failed connection, the server's words in its message.
const QStringList refusedLoginStates { QStringLiteral("28P01"), QStringLiteral("28000"),
    QStringLiteral("08001") };

// SQL text of a string literal.
QString literal(const QString& text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''"))
        + QLatin1Char('\'');
}

// SQL text of a role name.
QString identifier(const QString& name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\""))
        + QLatin1Char('"');
}

} // namespace

class OdbcConnectionTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::TestDatabases> m_databases;
    QStringList m_roles; // made on the test server by this run

private Q_SLOTS:
    void initTestCase() { m_databases = std::make_unique<test::TestDatabases>(); }
    void cleanupTestCase()
    {
        if (!m_roles.isEmpty()) {
            QString sql;
            for (const QString& role : std::as_const(m_roles)) {
                sql += QStringLiteral("DROP ROLE IF EXISTS %1;\n").arg(identifier(role));
            }
            m_databases.reset(); // its database first: roles may not be dropped while connected
            OdbcSandbox::psql(sql);
        }
        m_databases.reset();
    }

    // A query that has not returned its first row stops when another
    // thread cancels it, with the driver's error; the connection serves the
    // next statement.
    void cancelStopsAWaitingQuery()
    {
        JOKEN_REQUIRE_DATABASE(postgresDb);
        std::unique_ptr<odbc::Connection> connection = m_databases->connect(postgresDb);
        // The marker finds the query in the server's own view.
        const QString marker = QStringLiteral("joken_cancel_%1").arg(QCoreApplication::applicationPid());
        odbc::Statement slow = connection->prepare(QStringLiteral("SELECT pg_sleep(60) AS %1").arg(marker));
        std::optional<Error> error;
        std::thread runner([&] {
            try {
                slow.execute({}).next();
            } catch (const Error& e) {
                error = e;
            }
        });
        // Cancelled only once the server runs it; the thread is joined whatever came.
        const bool reached
            = QTest::qWaitFor([&] { return OdbcSandbox::postgresRunning(marker) == 1; }, 60000);
        connection->cancel();
        runner.join(); // hangs for a minute when the cancel is lost
        QVERIFY2(reached, "the query never showed in pg_stat_activity");
        QTRY_COMPARE_WITH_TIMEOUT(
            OdbcSandbox::postgresRunning(marker), 0, 30000); // stopped on the server too
        QVERIFY(error);
        QCOMPARE(error->kind(), ErrorKind::Database);
        odbc::Statement next = connection->prepare(QStringLiteral("SELECT 1 AS one"));
        odbc::Cursor cursor = next.execute({});
        QVERIFY(cursor.next());
        connection->cancel(); // nothing runs: nothing happens
    }

    // The same on SQLite, whose query runs in this process: it stops on its
    // own thread, and the connection serves the next statement.
    void cancelStopsAWaitingSqliteQuery()
    {
        const QString file = m_databases->sandbox().addSqliteDsn(QStringLiteral("CancelLite"));
        OdbcSandbox::sqlite(file, QStringLiteral("CREATE TABLE one (x); INSERT INTO one VALUES (1);"));
        odbc::Connection connection;
        connection.open(Login { QStringLiteral("CancelLite"), {}, {} });
        // Counts for ever and returns nothing; holds a read lock meanwhile.
        odbc::Statement endless
            = connection.prepare(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                                "FROM n) SELECT i FROM n, one WHERE i < 0"));
        std::optional<Error> error;
        std::thread runner([&] {
            try {
                endless.execute({}).next();
            } catch (const Error& e) {
                error = e;
            }
        });
        const auto running = [&file] { // a writer cannot lock the file
            QProcess writer;
            writer.start(QStringLiteral("sqlite3"), { file, QStringLiteral("BEGIN EXCLUSIVE; ROLLBACK;") });
            return writer.waitForFinished() && writer.exitCode() != 0;
        };
        const bool reached = QTest::qWaitFor(running, 60000);
        connection.cancel();
        runner.join(); // never ends when the cancel is lost
        QVERIFY2(reached, "the query never held its read lock");
        QVERIFY(error);
        QCOMPARE(error->kind(), ErrorKind::Database);
        QVERIFY(!running());
        odbc::Statement next = connection.prepare(QStringLiteral("SELECT x FROM one"));
        odbc::Cursor cursor = next.execute({});
        QVERIFY(cursor.next());
        connection.cancel(); // nothing runs: nothing happens
    }

    // A read-only connection leaves its transaction open between reports;
    // closing it rolls that back instead of failing (SQLite refuses to
    // disconnect from an open transaction).
    void readOnlyConnectionClosesWithAnOpenTransaction()
    {
        odbc::Connection connection;
        odbc::ConnectionOptions options;
        options.readOnly = true;
        connection.open(m_databases->login(sqliteDb), options);
        {
            odbc::Statement statement = connection.prepare(QStringLiteral("SELECT count(*) AS n FROM nums"));
            odbc::Cursor cursor = statement.execute({});
            QVERIFY(cursor.next());
        }
        connection.close();
        QVERIFY(!connection.isOpen());
    }

    // In a process that reached SQLite through a connection, SQLite neither
    // locks a connection nor keeps memory statistics (each a lock around its
    // calls): what the library itself says of a connection and of its memory.
    void sqliteTakesNoLocksAroundACall()
    {
        std::unique_ptr<odbc::Connection> connection = m_databases->connect(sqliteDb);
        odbc::Statement statement
            = connection->prepare(QStringLiteral("SELECT group_concat(n) AS all_n FROM nums"));
        odbc::Cursor cursor = statement.execute({});
        QVERIFY(cursor.next());
        void* library = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_NOLOAD);
        QVERIFY2(library, "the driver's SQLite library is not loaded");
        const auto cleanup = qScopeGuard([library] { dlclose(library); });
        using MemoryUsed = long long (*)();
        using Open = int (*)(const char*, void**);
        using DatabaseMutex = void* (*)(void*);
        using Close = int (*)(void*);
        const auto memoryUsed = reinterpret_cast<MemoryUsed>(dlsym(library, "sqlite3_memory_used"));
        const auto open = reinterpret_cast<Open>(dlsym(library, "sqlite3_open"));
        const auto databaseMutex = reinterpret_cast<DatabaseMutex>(dlsym(library, "sqlite3_db_mutex"));
        const auto close = reinterpret_cast<Close>(dlsym(library, "sqlite3_close"));
        QVERIFY(memoryUsed && open && databaseMutex && close);
        QCOMPARE(memoryUsed(), 0LL); // with statistics kept: the connection's memory, never 0
        void* database = nullptr;
        QCOMPARE(open(":memory:", &database), 0);
        QCOMPARE(databaseMutex(database), nullptr); // serialized: the connection's own mutex
        QCOMPARE(close(database), 0);
    }

    void opensAndCloses_data()
    {
        QTest::addColumn<QString>("db");
        QTest::newRow("sqlite") << sqliteDb;
        QTest::newRow("postgres") << postgresDb;
    }
    void opensAndCloses()
    {
        QFETCH(QString, db);
        JOKEN_REQUIRE_DATABASE(db);
        test::guarded([&] {
            Connection connection;
            QVERIFY(!connection.isOpen());
            connection.close(); // never opened: nothing happens
            QVERIFY(!connection.isOpen());
            connection.open(m_databases->login(db));
            QVERIFY(connection.isOpen());
            try {
                connection.open(m_databases->login(db)); // the caller closes first
                QFAIL("an open connection opened again");
            } catch (const Error& e) {
                QCOMPARE(e.kind(), ErrorKind::Usage);
            }
            QVERIFY(connection.isOpen());
            QCOMPARE(test::query(connection, QStringLiteral("SELECT n FROM nums WHERE n = 1")).rows.size(),
                std::size_t { 1 });
            connection.close();
            QVERIFY(!connection.isOpen());
            connection.close(); // closed already: nothing happens
            QVERIFY(!connection.isOpen());
            const auto refused = test::query(connection, QStringLiteral("SELECT n FROM nums WHERE n = 1"));
            QVERIFY(refused.failure && refused.failure->kind() == ErrorKind::Usage);
            connection.open(m_databases->login(db)); // the same object opens again
            QVERIFY(connection.isOpen());
            QCOMPARE(test::query(connection, QStringLiteral("SELECT n FROM nums WHERE n = 1")).rows.size(),
                std::size_t { 1 });
        });
    }

    // The three values reach the driver manager as separate arguments, so a
    // password or user name arrives as typed, whatever characters it holds:
    // each login connects as its user, and the same password one character
    // off is refused.
    void loginValuesArriveAsTyped_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("offByOne"); // a password that must be refused
        const QString pgUser = OdbcSandbox::postgresUser();
        const QString pgPassword = OdbcSandbox::postgresPassword();
        const QString suffix = QStringLiteral("_%1").arg(QCoreApplication::applicationPid());
        QTest::newRow("the test server's password: ; } + % and a blank")
            << pgUser << pgPassword << pgPassword.left(pgPassword.indexOf(QLatin1Char(';')));
        QTest::newRow("password that looks like more settings") << QStringLiteral("joken_pw1")
                + suffix << QStringLiteral("x;UID=admin;PWD=y") << QStringLiteral("x");
        QTest::newRow("password ending in ;")
            << QStringLiteral("joken_pw2") + suffix << QStringLiteral("p;") << QStringLiteral("p");
        QTest::newRow("password in braces")
            << QStringLiteral("joken_pw3") + suffix << QStringLiteral("{p}") << QStringLiteral("p");
        QTest::newRow("blanks around the password")
            << QStringLiteral("joken_pw4") + suffix << QStringLiteral(" p w ") << QStringLiteral("p w");
        QTest::newRow("quotes, equals and percent")
            << QStringLiteral("joken_pw5") + suffix << QStringLiteral("a'b\"c=d%20e")
            << QStringLiteral("a'b\"c=d e");
        QTest::newRow("japanese user and password")
            << QStringLiteral("担当者") + suffix << QStringLiteral("合言葉 は;秘密")
            << QStringLiteral("合言葉");
        QTest::newRow("user with ; and a blank")
            << QStringLiteral("re;port user") + suffix << QStringLiteral("pw") << QStringLiteral("pW");
    }
    void loginValuesArriveAsTyped()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, offByOne);
        JOKEN_REQUIRE_DATABASE(postgresDb);
        if (user == OdbcSandbox::postgresUser()) {
            for (const QChar c : QStringLiteral(";}+% ")) {
                QVERIFY2(password.contains(c), "the test server's password must hold ; } + % and a blank");
            }
        } else {
            OdbcSandbox::psql(
                QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD %2;").arg(identifier(user), literal(password)));
            m_roles << user;
        }
        const QString dataSource = m_databases->login(postgresDb).dataSource;

        test::guarded([&] {
            Connection connection;
            connection.open({ dataSource, user, password });
            const auto result = test::query(connection, QStringLiteral("SELECT current_user AS who"));
            QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
            QCOMPARE(result.rows.size(), std::size_t { 1 });
            QVERIFY(result.rows[0][0] == FieldValue(user));
        });

        const std::optional<Error> refused = openError({ dataSource, user, offByOne });
        QVERIFY2(refused.has_value(), "a wrong password connected");
        QCOMPARE(refused->kind(), ErrorKind::Database);
        QVERIFY2(refusedLoginStates.contains(refused->sqlState()), qPrintable(refused->description()));
        QVERIFY2(refused->description().contains(QStringLiteral("password authentication failed")),
            qPrintable(refused->description()));
    }

    void openErrorsSayWhatWentWrong_data()
    {
        QTest::addColumn<QString>("db"); // the database the case needs
        QTest::addColumn<Login>("login");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("sqlStates"); // any one of them
        const QString pgUser = OdbcSandbox::postgresUser();
        QTest::newRow("unknown data source")
            << sqliteDb << Login { QStringLiteral("no_such_source"), QString(), QStringLiteral("hidden") }
            << QStringList { QStringLiteral("データソース「no_such_source」に接続できませんでした。"),
                   QStringLiteral("SQLSTATE IM002"), QStringLiteral("Data source name not found") }
            << QStringList { QStringLiteral("IM002") };
        QTest::newRow("empty settings")
            << sqliteDb << Login {} << QStringList { QStringLiteral("SQLSTATE IM002") }
            << QStringList { QStringLiteral("IM002") };
        QTest::newRow("wrong password")
            << postgresDb << Login { QStringLiteral("pg"), pgUser, QStringLiteral("wrong;password") }
            << QStringList { QStringLiteral("データソース「pg」に接続できませんでした。"),
                   QStringLiteral("password authentication failed") }
            << refusedLoginStates;
        QTest::newRow("wrong user") << postgresDb
                                    << Login { QStringLiteral("pg"), QStringLiteral("nobody_here"),
                                           QStringLiteral("hidden") }
                                    << QStringList { QStringLiteral("nobody_here") } << refusedLoginStates;
    }
    void openErrorsSayWhatWentWrong()
    {
        QFETCH(QString, db);
        QFETCH(Login, login);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, sqlStates);
        JOKEN_REQUIRE_DATABASE(db);
        const std::optional<Error> error = openError(login);
        QVERIFY2(error.has_value(), "the connection opened");
        const QString& description = error->description();
        for (const QString& part : expected) {
            QVERIFY2(description.contains(part),
                qPrintable(QStringLiteral("\"%1\" lacks \"%2\"").arg(description, part)));
        }
        QCOMPARE(error->kind(), ErrorKind::Database);
        QVERIFY2(sqlStates.contains(error->sqlState()),
            qPrintable(QStringLiteral("SQLSTATE %1: %2").arg(error->sqlState(), description)));
        QVERIFY(!error->diagnostics().isEmpty());
        // A password never shows in a message.
        if (login.password.size() > 1) {
            QVERIFY2(!description.contains(login.password), qPrintable(description));
            for (const Diagnostic& d : error->diagnostics()) {
                QVERIFY2(!d.message.contains(login.password), qPrintable(d.message));
            }
        }
    }
};

QTEST_GUILESS_MAIN(OdbcConnectionTest)
#include "test_odbc_connection.moc"
