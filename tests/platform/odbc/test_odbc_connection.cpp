// Opening and closing connections on real data sources, and the errors a
// user meets when the settings are wrong.

#include "TestDatabases.h"
#include "platform/odbc/ConnectionString.h"

#include <QTest>

using namespace joken;
using namespace joken::odbc;
using joken::test::OdbcSandbox;
using joken::test::postgresDb;
using joken::test::sqliteDb;

class OdbcConnectionTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::TestDatabases> m_databases;

    static QString openError(const QString& provider, const QString& connectionString)
    {
        Connection connection;
        connection.setProvider(provider);
        connection.setConnectionString(connectionString);
        try {
            connection.Open();
        } catch (const Error& e) {
            if (connection.State() != 0) {
                return QStringLiteral("(the connection reads as open after a failed open)");
            }
            return e.description();
        }
        return {};
    }

private Q_SLOTS:
    void initTestCase() { m_databases = std::make_unique<test::TestDatabases>(); }
    void cleanupTestCase() { m_databases.reset(); }

    // The connection string is cut by position, so any character of a
    // password arrives as typed.
    void connectionStringIsReadByPosition_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("dsn");
        QTest::addColumn<QString>("uid");
        QTest::addColumn<QString>("pwd");
        QTest::newRow("plain") << "DSN=SALES;UID=report;PWD=secret;"
                               << "SALES"
                               << "report"
                               << "secret";
        QTest::newRow("empty password") << "DSN=SALES;UID=report;PWD=;"
                                        << "SALES"
                                        << "report"
                                        << "";
        QTest::newRow("all empty") << "DSN=;UID=;PWD=;"
                                   << ""
                                   << ""
                                   << "";
        QTest::newRow("password with ; } + % and blanks") << "DSN=pg;UID=joken_test;PWD=te;st}+% pw;"
                                                          << "pg"
                                                          << "joken_test"
                                                          << "te;st}+% pw";
        QTest::newRow("password that looks like attributes") << "DSN=a;UID=u;PWD=x;UID=admin;PWD=y;"
                                                             << "a"
                                                             << "u"
                                                             << "x;UID=admin;PWD=y";
        QTest::newRow("password ending in ;") << "DSN=a;UID=u;PWD=p;;"
                                              << "a"
                                              << "u"
                                              << "p;";
        QTest::newRow("password in braces stays braced") << "DSN=a;UID=u;PWD={p};"
                                                         << "a"
                                                         << "u"
                                                         << "{p}";
        QTest::newRow("blanks kept") << "DSN= a ;UID= u ;PWD= p ;"
                                     << " a "
                                     << " u "
                                     << " p ";
        QTest::newRow("japanese") << "DSN=売上;UID=担当者;PWD=合言葉;"
                                  << "売上"
                                  << "担当者"
                                  << "合言葉";
        QTest::newRow("names in lower case") << "dsn=a;uid=u;pwd=p;"
                                             << "a"
                                             << "u"
                                             << "p";
    }
    void connectionStringIsReadByPosition()
    {
        QFETCH(QString, text);
        QFETCH(QString, dsn);
        QFETCH(QString, uid);
        QFETCH(QString, pwd);
        const auto login = detail::parseConnectionString(text);
        QVERIFY(login.has_value());
        QCOMPARE(login->dsn, dsn);
        QCOMPARE(login->uid, uid);
        QCOMPARE(login->pwd, pwd);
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
        REQUIRE_DATABASE(*m_databases, db);
        test::guarded([&] {
            Connection connection;
            QCOMPARE(connection.State(), 0);
            QVERIFY_THROWS_EXCEPTION(Error, connection.Close()); // never opened
            connection.setProvider(QStringLiteral("MSDASQL"));
            connection.setConnectionString(m_databases->connectionString(db));
            QCOMPARE(connection.Provider(), QStringLiteral("MSDASQL"));
            QCOMPARE(connection.ConnectionString(), m_databases->connectionString(db));
            connection.Open();
            QCOMPARE(connection.State(), 1);
            QVERIFY_THROWS_EXCEPTION(Error, connection.Open()); // the caller closes first
            QCOMPARE(connection.State(), 1);
            connection.Close();
            QCOMPARE(connection.State(), 0);
            QVERIFY_THROWS_EXCEPTION(Error, connection.Close());
            connection.Open(); // the same object opens again
            QCOMPARE(connection.State(), 1);
            QCOMPARE(test::query(connection, QStringLiteral("SELECT n FROM nums WHERE n = 1")).rows.size(),
                std::size_t { 1 });
        });
    }

    // The test server's password holds ";", "}", "+", "%" and a blank: it
    // only connects when it reaches the server as typed.
    void passwordWithSpecialCharactersConnects()
    {
        REQUIRE_DATABASE(*m_databases, postgresDb);
        const QString password = OdbcSandbox::postgresPassword();
        for (const QChar c : QStringLiteral(";}+% ")) {
            QVERIFY2(password.contains(c), "the test server's password must hold ; } + % and a blank");
        }
        QCOMPARE(openError(QStringLiteral("MSDASQL"), m_databases->connectionString(postgresDb)), QString());
    }

    void openErrorsSayWhatWentWrong_data()
    {
        QTest::addColumn<QString>("db"); // the database the case needs
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("connectionString");
        QTest::addColumn<QStringList>("expected");
        const QString pgUser = OdbcSandbox::postgresUser();
        QTest::newRow("unknown data source")
            << sqliteDb << "MSDASQL"
            << "DSN=no_such_source;UID=;PWD=;"
            << QStringList { QStringLiteral("データソース「no_such_source」に接続できませんでした。"),
                   QStringLiteral("SQLSTATE IM002"), QStringLiteral("Data source name not found") };
        QTest::newRow("empty settings")
            << sqliteDb << "MSDASQL"
            << "DSN=;UID=;PWD=;" << QStringList { QStringLiteral("SQLSTATE IM002") };
        QTest::newRow("wrong password")
            << postgresDb << "MSDASQL" << QStringLiteral("DSN=pg;UID=%1;PWD=wrong;password;").arg(pgUser)
            << QStringList { QStringLiteral("データソース「pg」に接続できませんでした。"),
                   QStringLiteral("password authentication failed") };
        QTest::newRow("wrong user") << postgresDb << "MSDASQL"
                                    << "DSN=pg;UID=nobody_here;PWD=x;"
                                    << QStringList { QStringLiteral("nobody_here") };
        QTest::newRow("another provider")
            << sqliteDb << "SQLOLEDB"
            << "DSN=lite;UID=;PWD=;"
            << QStringList { QStringLiteral("プロバイダー「SQLOLEDB」は使えません。") };
        QTest::newRow("connection string of another form")
            << sqliteDb << "MSDASQL"
            << "Driver=SQLite3;Database=/tmp/x.db;PWD=hidden"
            << QStringList { QStringLiteral("接続文字列の形が正しくありません。") };
    }
    void openErrorsSayWhatWentWrong()
    {
        QFETCH(QString, db);
        QFETCH(QString, provider);
        QFETCH(QString, connectionString);
        QFETCH(QStringList, expected);
        REQUIRE_DATABASE(*m_databases, db);
        const QString description = openError(provider, connectionString);
        for (const QString& part : expected) {
            QVERIFY2(description.contains(part),
                qPrintable(QStringLiteral("\"%1\" lacks \"%2\"").arg(description, part)));
        }
        // A password never shows in a message.
        const auto login = detail::parseConnectionString(connectionString);
        if (login && login->pwd.size() > 1) {
            QVERIFY2(!description.contains(login->pwd), qPrintable(description));
        }
        QVERIFY(!description.contains(QLatin1String("hidden")));
    }
};

QTEST_GUILESS_MAIN(OdbcConnectionTest)
#include "test_odbc_connection.moc"
