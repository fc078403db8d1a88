// Connects to a server that accepts and never answers: given up when the
// login timeout passes or when the caller abandons them, with errors that
// code can decide on; the thread of a connect given up ends (and frees its
// session) when the driver finally returns.

#include "platform/odbc/Odbc.h"
#include "support/OdbcSandbox.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <optional>
#include <stop_token>
#include <thread>

using namespace joken;

class OdbcConnectWaitTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::OdbcSandbox> m_odbc;

private Q_SLOTS:
    void initTestCase() { m_odbc = std::make_unique<test::OdbcSandbox>(); }

    void givenUpConnectEndsLater_data()
    {
        QTest::addColumn<QString>("driver");
        QTest::addColumn<bool>("abandon"); // else the login timeout
        QTest::addColumn<QString>("sqlState");
        QTest::newRow("MariaDB, timeout") << QStringLiteral("MariaDB") << false << QStringLiteral("HYT01");
        QTest::newRow("MariaDB, abandoned") << QStringLiteral("MariaDB") << true << QStringLiteral("HY008");
        QTest::newRow("PostgreSQL, timeout")
            << QStringLiteral("PostgreSQL") << false << QStringLiteral("HYT01");
        QTest::newRow("PostgreSQL, abandoned")
            << QStringLiteral("PostgreSQL") << true << QStringLiteral("HY008");
    }
    void givenUpConnectEndsLater()
    {
        QFETCH(QString, driver);
        QFETCH(bool, abandon);
        QFETCH(QString, sqlState);
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        const QString dsn = QStringLiteral("Silent%1%2").arg(driver).arg(abandon);
        m_odbc->addDsn(dsn,
            driver == QLatin1String("MariaDB")
                ? QStringLiteral("Driver=MariaDB Unicode\nServer=127.0.0.1\nPort=%1\nDatabase=x\n")
                      .arg(silent.serverPort())
                : QStringLiteral("Driver=PostgreSQL Unicode\nServername=127.0.0.1\nPort=%1\nDatabase=x\n")
                      .arg(silent.serverPort()));

        odbc::Connection connection;
        odbc::ConnectionOptions options;
        std::stop_source stop;
        options.abandon = stop.get_token();
        options.loginTimeoutSeconds = abandon ? 0 : 1;
        std::optional<Error> error;
        std::thread opener([&] {
            try {
                connection.open(odbc::Login { dsn, QStringLiteral("report"), QStringLiteral("pw") }, options);
            } catch (const Error& e) {
                error = e;
            }
        });
        // The driver has reached the server and waits for its greeting.
        const bool reached = silent.waitForNewConnection(30000);
        if (abandon) {
            stop.request_stop();
        }
        opener.join();
        QVERIFY(reached);
        QVERIFY(error);
        QCOMPARE(error->kind(), ErrorKind::Database);
        QCOMPARE(error->sqlState(), sqlState);
        QVERIFY(!connection.isOpen());
        QVERIFY(odbc::Connection::connectThreadsRunning() > 0);

        // The server hangs up: the driver returns and the thread ends.
        while (QTcpSocket* client = silent.nextPendingConnection()) {
            client->abort();
        }
        QTRY_COMPARE_WITH_TIMEOUT(odbc::Connection::connectThreadsRunning(), 0, 30000);
    }
};

QTEST_GUILESS_MAIN(OdbcConnectWaitTest)
#include "test_odbc_connect_wait.moc"
