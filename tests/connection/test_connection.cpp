/*
 * Drives BuildConnectionString, OpenConnection and CloseConnection through the shared gConnection,
 * against data sources set up in an ODBC sandbox. Each test, and each data row, starts with a new
 * closed Connection from init and ends with CloseConnection in cleanup, which leaves gConnection
 * null. A RecordingPresenter declared before the calls under test collects the message boxes, so
 * that their number and wording can be checked.
 */
#include "connection/Connection.h"
#include "platform/ui/MessageBox.h"
#include "support/OdbcSandbox.h"

#include <QTest>

using namespace joken;

// The program's one connection: opened in place, closed without a word.
class TestConnection : public QObject
{
    Q_OBJECT

    test::OdbcSandbox* m_odbc = nullptr; // made before the first ODBC call of the process

private Q_SLOTS:
    void initTestCase()
    {
        m_odbc = new test::OdbcSandbox;
        // Only these three names are registered. SALES, 販売 and GONE_AWAY are left out on purpose
        // of the tests that need an open to fail, so adding one of them here would break those
        // tests.
        m_odbc->addSqliteDsn(QStringLiteral("REPORTS"));
        m_odbc->addSqliteDsn(QStringLiteral("ARCHIVE"));
        m_odbc->addPostgresDsn(QStringLiteral("PGREPORTS"));
    }
    // Runs after the last cleanup(), so the connection is closed before the sandbox goes.
    void cleanupTestCase() { delete m_odbc; }
    void init() { gConnection = std::make_unique<odbc::Connection>(); }
    void cleanup() { CloseConnection(); }

    void failedOpenShowsTheDriversWords_data()
    {
        QTest::addColumn<QString>("dsn");
        QTest::addColumn<QString>("uid");
        QTest::addColumn<QString>("pwd");
        QTest::addColumn<QString>("connectionString");
        QTest::newRow("empty password") << "SALES"
                                        << "report"
                                        << ""
                                        << "DSN=SALES;UID=report;PWD=;";
        QTest::newRow("all empty") << ""
                                   << ""
                                   << ""
                                   << "DSN=;UID=;PWD=;";
        // Values are joined verbatim, neither trimmed nor quoted: the blanks round SALES stay, and
        // p;w}d goes in with its semicolon and brace.
        QTest::newRow("values as they stand") << " SALES "
                                              << " u "
                                              << "p;w}d"
                                              << "DSN= SALES ;UID= u ;PWD=p;w}d;";
        QTest::newRow("japanese") << "販売"
                                  << "担当"
                                  << "合言葉"
                                  << "DSN=販売;UID=担当;PWD=合言葉;";
    }
    void failedOpenShowsTheDriversWords()
    {
        QFETCH(QString, dsn);
        QFETCH(QString, uid);
        QFETCH(QString, pwd);
        QFETCH(QString, connectionString);
        QCOMPARE(BuildConnectionString(dsn, uid, pwd), connectionString);

        ui::RecordingPresenter boxes;
        // Kept only to compare addresses; gConnection still owns the object.
        odbc::Connection* object = gConnection.get();
        QVERIFY(!OpenConnection(dsn, uid, pwd));
        QCOMPARE(boxes.messages.size(), std::size_t(1));
        QCOMPARE(boxes.messages.front().kind, ui::MessageKind::Error);
        QCOMPARE(boxes.messages.front().title, QStringLiteral("エラー"));
        QVERIFY(!boxes.messages.front().text.isEmpty());
        // QString::contains is true for an empty string, so without this condition the rows with
        // no password would fail.
        if (!pwd.isEmpty()) {
            QVERIFY2(!boxes.messages.front().text.contains(pwd), qPrintable(boxes.messages.front().text));
        }
        QCOMPARE(gConnection.get(), object); // never replaced
        QCOMPARE(gConnection->State(), 0);
        QCOMPARE(gConnection->Provider(), QStringLiteral("MSDASQL"));
        // The string stays readable on the object after the failure, though State() is back to 0.
        QCOMPARE(gConnection->ConnectionString(), connectionString);
    }

    // Opened in place; opened again on other settings it closes first.
    void opensAndReopensTheSameObject()
    {
        ui::RecordingPresenter boxes;
        odbc::Connection* object = gConnection.get();
        QVERIFY(OpenConnection(QStringLiteral("REPORTS"), QString(), QString()));
        QVERIFY(gConnection->State() != 0);
        // No CloseConnection in between: the open itself has to drop REPORTS and take over the new
        // string.
        QVERIFY(OpenConnection(QStringLiteral("ARCHIVE"), QStringLiteral("u"), QString()));
        QVERIFY(gConnection->State() != 0);
        QCOMPARE(gConnection->ConnectionString(), QStringLiteral("DSN=ARCHIVE;UID=u;PWD=;"));
        // ARCHIVE is closed before the new open fails, so the object ends up closed instead of
        // falling back to the old source. The next open shows that it can still be used.
        QVERIFY(!OpenConnection(QStringLiteral("GONE_AWAY"), QString(), QString()));
        QCOMPARE(gConnection->State(), 0);
        QVERIFY(OpenConnection(QStringLiteral("REPORTS"), QString(), QString()));
        QCOMPARE(gConnection.get(), object);
        // Four opens, one box: the one for GONE_AWAY.
        QCOMPARE(boxes.messages.size(), std::size_t(1));
    }

    // Made by the program's start when it was never made (the batch front end).
    void opensWithoutAnObjectMadeBeforehand()
    {
        // Drops the object that init() made, so OpenConnection has to create one.
        gConnection.reset();
        QVERIFY(OpenConnection(QStringLiteral("REPORTS"), QString(), QString()));
        QVERIFY(gConnection && gConnection->State() != 0);
    }

    void closeNeverComplains_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("never opened") << "closed";
        QTest::newRow("open") << "open";
        QTest::newRow("after a failed open") << "failed";
        QTest::newRow("no object") << "none";
    }
    void closeNeverComplains()
    {
        QFETCH(QString, state);
        ui::RecordingPresenter boxes;
        // "closed" has no branch, since init() already supplies an object that was never opened.
        if (state == QLatin1String("open")) {
            QVERIFY(OpenConnection(QStringLiteral("REPORTS"), QString(), QString()));
        } else if (state == QLatin1String("failed")) {
            QVERIFY(!OpenConnection(QStringLiteral("GONE_AWAY"), QString(), QString()));
        } else if (state == QLatin1String("none")) {
            gConnection.reset();
        }
        // The failed open has recorded its own box; clearing it leaves only what the closes add.
        boxes.clear();
        CloseConnection();
        QVERIFY(!gConnection);
        // The second call meets a null gConnection, and cleanup() makes a third.
        CloseConnection();
        QCOMPARE(boxes.texts(), QStringList());
    }

    // A password the server refuses: its words, never the password.
    void refusedPasswordIsNotRepeated()
    {
        if (!test::OdbcSandbox::postgresAvailable()) {
            // A developer without the server may skip, but a CI run has to fail, or the missing
            // check would go unnoticed.
            if (qEnvironmentVariable("CI") == QLatin1String("true")) {
                QFAIL("the PostgreSQL test server is missing");
            }
            QSKIP("no PostgreSQL test server (run through scripts/test.sh)");
        }
        ui::RecordingPresenter boxes;
        const QString wrong = QStringLiteral("Not;The}Pass+word%");
        QVERIFY(!OpenConnection(QStringLiteral("PGREPORTS"), test::OdbcSandbox::postgresUser(), wrong));
        QCOMPARE(boxes.messages.size(), std::size_t(1));
        // Looks for the part before the brace only, so a message that cuts the password short at
        // the brace is caught too.
        QVERIFY2(!boxes.messages.front().text.contains(QStringLiteral("Not;The")),
            qPrintable(boxes.texts().join(u'\n')));
        // The same user gets in with the right password, so the refusal above was about the
        // password. The count stays at 1 because a successful open shows no box.
        QVERIFY(OpenConnection(QStringLiteral("PGREPORTS"), test::OdbcSandbox::postgresUser(),
            test::OdbcSandbox::postgresPassword()));
        QCOMPARE(boxes.messages.size(), std::size_t(1));
    }
};

QTEST_GUILESS_MAIN(TestConnection)
#include "test_connection.moc"
