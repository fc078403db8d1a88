/*
 * Opens ODBC data sources with openConnection on a Connection that each test owns as a local, then
 * checks its state, the Error thrown and, on a server, which user was logged in. openError turns
 * the exception into an optional, so an empty result means that the open succeeded. The sandbox
 * and the server logins are made once in initTestCase and shared by the tests. The login pointers
 * stay null when their server is not available, so a test has to require the server before it uses
 * them.
 */
#include "core/connection/Connection.h"
#include "support/OdbcSandbox.h"
#include "support/Require.h"

#include <QTest>

using namespace joken;

// Opening the report's connection: the driver's words on failure, never the password.
class TestConnection : public QObject
{
    Q_OBJECT

    test::OdbcSandbox* m_odbc = nullptr; // made before the first ODBC call of the process
    // Both logins are owned here and freed in cleanupTestCase.
    test::OdbcSandbox::PostgresLogin* m_postgresLogin = nullptr;
    test::OdbcSandbox::MariadbLogin* m_mariadbLogin = nullptr;
    // Mixes Japanese, an accented letter and a blank with ; } and =, which have a meaning of their
    // own in a connection string. If they were not escaped on the way to the driver, the login
    // would fail.
    const QString kJapanesePassword = QStringLiteral("合言葉 é;}=%");

    // Returns the Error by value, so it can still be read after the handler has ended. Only Error
    // is caught; any other exception escapes and fails the test.
    static std::optional<Error> openError(odbc::Connection& connection, const ConnectSettings& settings)
    {
        try {
            openConnection(connection, settings);
        } catch (const Error& e) {
            return e;
        }
        return std::nullopt;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_odbc = new test::OdbcSandbox;
        // SALES, 販売 and GONE_AWAY must stay unregistered, since the failure tests rely on their
        // not being found.
        m_odbc->addSqliteDsn(QStringLiteral("REPORTS"));
        m_odbc->addSqliteDsn(QStringLiteral("ARCHIVE"));
        m_odbc->addPostgresDsn(QStringLiteral("PGREPORTS"));
        // Names in any script, one driver each.
        m_odbc->addSqliteDsn(QStringLiteral("受注DB"));
        m_odbc->addPostgresDsn(QStringLiteral("売上_2026"));
        m_odbc->addMariadbDsn(QStringLiteral("name with blank"));
        m_odbc->addMariadbServerDsn(QStringLiteral("受注 サーバー"));
        // Without this check a machine with no server would be asked to create a login, and the
        // tests that need only SQLite could not run either.
        if (test::OdbcSandbox::postgresAvailable()) {
            m_postgresLogin
                = new test::OdbcSandbox::PostgresLogin(QStringLiteral("担当者"), kJapanesePassword);
        }
        if (test::OdbcSandbox::mariadbAvailable()) {
            m_mariadbLogin = new test::OdbcSandbox::MariadbLogin(QStringLiteral("担当者"), kJapanesePassword);
        }
    }
    void cleanupTestCase()
    {
        // The logins go before the sandbox they were made under. Deleting a null pointer does
        // nothing, so a server that was not available needs no check.
        delete m_postgresLogin;
        delete m_mariadbLogin;
        delete m_odbc;
    }

    void failedOpenGivesTheDriversWords_data()
    {
        QTest::addColumn<QString>("dsn");
        QTest::addColumn<QString>("uid");
        QTest::addColumn<QString>("pwd");
        QTest::newRow("empty password") << "SALES"
                                        << "report"
                                        << "";
        QTest::newRow("all empty") << ""
                                   << ""
                                   << "";
        // The blanks belong to the name, and neither " SALES " nor SALES is registered.
        QTest::newRow("values as they stand") << " SALES "
                                              << " u "
                                              << "p;w}d";
        QTest::newRow("japanese") << "販売"
                                  << "担当"
                                  << "合言葉";
    }
    void failedOpenGivesTheDriversWords()
    {
        QFETCH(QString, dsn);
        QFETCH(QString, uid);
        QFETCH(QString, pwd);
        odbc::Connection connection;
        // The braces fill ConnectSettings in the order dsn, uid, pwd.
        const std::optional<Error> error = openError(connection, { dsn, uid, pwd });
        QVERIFY(error);
        QCOMPARE(error->kind(), ErrorKind::Database);
        QVERIFY(!error->description().isEmpty());
        // The driver manager's own record: data source not found.
        QCOMPARE(error->sqlState(), QStringLiteral("IM002"));
        // Every text contains the empty string, so the check makes sense only for a row that has a
        // password.
        if (!pwd.isEmpty()) {
            QVERIFY2(!error->description().contains(pwd), qPrintable(error->description()));
        }
        QVERIFY(!connection.isOpen());
    }

    // Opened again on other settings it closes first; a failure leaves it closed.
    void opensAndReopensTheSameConnection()
    {
        odbc::Connection connection;
        QVERIFY(!openError(connection, { QStringLiteral("REPORTS"), {}, {} }));
        QVERIFY(connection.isOpen());
        QVERIFY(!openError(connection, { QStringLiteral("ARCHIVE"), QStringLiteral("u"), {} }));
        QVERIFY(connection.isOpen());
        // ARCHIVE is still open at this point. It is closed before the new open fails, so the
        // connection does not fall back to it.
        QVERIFY(openError(connection, { QStringLiteral("GONE_AWAY"), {}, {} }));
        QVERIFY(!connection.isOpen());
        // A failed open must not spoil the object for the next one.
        QVERIFY(!openError(connection, { QStringLiteral("REPORTS"), {}, {} }));
        QVERIFY(connection.isOpen());
    }

    void closeNeverComplains_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("never opened") << "closed";
        QTest::newRow("open") << "open";
        QTest::newRow("after a failed open") << "failed";
    }
    void closeNeverComplains()
    {
        QFETCH(QString, state);
        odbc::Connection connection;
        // "closed" needs no branch, as a new Connection has never been opened.
        if (state == QLatin1String("open")) {
            QVERIFY(!openError(connection, { QStringLiteral("REPORTS"), {}, {} }));
        } else if (state == QLatin1String("failed")) {
            QVERIFY(openError(connection, { QStringLiteral("GONE_AWAY"), {}, {} }));
        }
        connection.close();
        QVERIFY(!connection.isOpen());
        // Closing twice is allowed. An exception from either call would escape the slot and fail
        // the test, so no further check is needed.
        connection.close();
    }

    // Data sources, users and passwords in any script reach the driver as
    // written: the user the server sees is the one given.
    void namesInAnyScriptConnect_data()
    {
        QTest::addColumn<QString>("server"); // "" for SQLite
        QTest::addColumn<QString>("dsn");
        QTest::addColumn<bool>("ownLogin"); // a Japanese user and password
        QTest::newRow("SQLite: 受注DB") << ""
                                        << "受注DB" << false;
        QTest::newRow("PostgreSQL: 売上_2026") << "PostgreSQL"
                                               << "売上_2026" << false;
        QTest::newRow("MariaDB: name with blank") << "MariaDB"
                                                  << "name with blank" << false;
        // Uses the same data source as the row with the plain login, so a failure in this row
        // alone points to the user name or the password.
        QTest::newRow("PostgreSQL: Japanese user and password") << "PostgreSQL"
                                                                << "売上_2026" << true;
        QTest::newRow("MariaDB: Japanese user and password") << "MariaDB"
                                                             << "受注 サーバー" << true;
    }
    void namesInAnyScriptConnect()
    {
        QFETCH(QString, server);
        QFETCH(QString, dsn);
        QFETCH(bool, ownLogin);
        // SQLite takes neither branch below, so its user and password stay empty.
        ConnectSettings settings { dsn, {}, {} };
        // For SQLite a constant takes the place of a user name; it shows that the connection can
        // run a query.
        QString whoSql = QStringLiteral("SELECT 'ok' AS who");
        if (server == QLatin1String("PostgreSQL")) {
            // Has to come before the login is used, because m_postgresLogin is null when there is
            // no server.
            JOKEN_REQUIRE_POSTGRES();
            settings.uid = ownLogin ? m_postgresLogin->name() : test::OdbcSandbox::postgresUser();
            settings.pwd = ownLogin ? kJapanesePassword : test::OdbcSandbox::postgresPassword();
            whoSql = QStringLiteral("SELECT current_user AS who");
        } else if (server == QLatin1String("MariaDB")) {
            JOKEN_REQUIRE_MARIADB();
            settings.uid = ownLogin ? m_mariadbLogin->name() : test::OdbcSandbox::mariadbUser();
            settings.pwd = ownLogin ? kJapanesePassword : test::OdbcSandbox::mariadbPassword();
            whoSql = QStringLiteral("SELECT SUBSTRING_INDEX(CURRENT_USER(), '@', 1) AS who");
        }
        odbc::Connection connection;
        const std::optional<Error> error = openError(connection, settings);
        // The message is chosen by the same test, since an empty optional must not be
        // dereferenced.
        QVERIFY2(!error, error ? qPrintable(error->description()) : "");
        odbc::Cursor cursor = connection.prepare(whoSql).execute({});
        // Moves onto the first row; the value is read only after that.
        QVERIFY(cursor.next());
        // Held in a local because get_if returns a pointer into it. The pointer is null if the
        // field is not text, which is checked before it is used.
        const odbc::FieldValue value = cursor.value(0);
        const auto* who = std::get_if<QString>(&value);
        QVERIFY(who);
        // An empty uid marks the SQLite row, which expects ok; the server rows expect exactly the
        // user they were given.
        QCOMPARE(*who, settings.uid.isEmpty() ? QStringLiteral("ok") : settings.uid);
    }

    // A password the server refuses: its words and SQLSTATE, never the password.
    void refusedPasswordIsNotRepeated()
    {
        JOKEN_REQUIRE_POSTGRES();
        odbc::Connection connection;
        const QString wrong = QStringLiteral("Not;The}Pass+word%");
        const std::optional<Error> error = openError(
            connection, { QStringLiteral("PGREPORTS"), test::OdbcSandbox::postgresUser(), wrong });
        QVERIFY(error);
        // Only the part before the brace is searched for, so a password cut short at that point is
        // found as well.
        QVERIFY2(!error->description().contains(QStringLiteral("Not;The")), qPrintable(error->description()));
        // Class 28 stands for a refused authorization and class 08 for a failed connection. Either
        // is accepted, for example 28000 or 08001.
        QVERIFY2(error->sqlState().startsWith(QLatin1String("28"))
                || error->sqlState().startsWith(QLatin1String("08")),
            qPrintable(error->sqlState()));
        // Each record carries a message of its own, so a clean description would not prove that
        // the password is absent from all of them.
        for (const Diagnostic& d : error->diagnostics()) {
            QVERIFY(!d.message.contains(QStringLiteral("Not;The")));
        }
        // Same object, source and user with the right password: this shows that the refusal was
        // due to the password and that the connection can be used again.
        QVERIFY(!openError(connection,
            { QStringLiteral("PGREPORTS"), test::OdbcSandbox::postgresUser(),
                test::OdbcSandbox::postgresPassword() }));
        QVERIFY(connection.isOpen());
    }
};

QTEST_GUILESS_MAIN(TestConnection)
#include "test_connection.moc"
