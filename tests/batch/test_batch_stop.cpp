// joken-batch stopped while it waits, the real program against real
// servers: SIGINT or SIGTERM ends a run that is connecting, waiting for
// its first row or reading a list that never ends, with nothing left behind
// and the query gone from the server; TIMEOUT bounds the connect and the
// query on every driver, with a message that names it.

#include "support/OdbcSandbox.h"
#include "support/Require.h"
#include "support/TestData.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <functional>
#include <memory>

using namespace joken;

namespace {

// A report without conditions, so that PRINT.SQL has no markers.
const QByteArray kMainIni = "[CAPTION]\nCAPTION=停止\n[FORM]\nHEIGHT=3000\nWIDTH=5000\n"
                            "[TAB_COUNT]\nCOUNT=1\n[TAB1]\nCAPTION=条件\n"
                            "[CONTROL_COUNT]\nCOUNT=1\n"
                            "[CONTROL1]\nTYPE=LABEL\nTOP=300\nLEFT=300\nTAB=1\nCAPTION=条件なし\n";

// A multi-choice list whose ITEM_SQL gives rows without end, one for every
// 16 steps of its count (so that a run that would not stop grows slowly),
// each as soon as it is counted; it holds a read lock on the database file
// from its first row on, which a writer sees.
const QByteArray kCountingListMainIni
    = "[CAPTION]\nCAPTION=停止\n[FORM]\nHEIGHT=3000\nWIDTH=5000\n"
      "[TAB_COUNT]\nCOUNT=1\n[TAB1]\nCAPTION=条件\n"
      "[CONTROL_COUNT]\nCOUNT=1\n"
      "[CONTROL1]\nTYPE=CHECKLIST\nTOP=300\nLEFT=300\nTAB=1\nWIDTH=2500\nHEIGHT=1200\n"
      "ITEM_SQL=WITH RECURSIVE n(i) AS (SELECT x FROM one UNION ALL SELECT i + 1 FROM n) "
      "SELECT 'x' || i FROM n WHERE i % 16 = 1\n";

// Generous: a run that does not stop would go on for minutes.
constexpr int kEndMs = 30000;

} // namespace

class TestBatchStop : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::OdbcSandbox> m_odbc;
    QTemporaryDir m_tmp;
    int m_folders = 0;
    QString m_sqliteFile;
    // A server that accepts and never says a word.
    QTcpServer m_silent;

    QString path(const QString& name) const { return QDir(m_tmp.path()).filePath(name); }

    // A report folder on the data source with PRINT.SQL, and an empty
    // output folder next to it.
    QString report(const QString& dsn, const QString& user, const QByteArray& sql, QString* outFolder)
    {
        const QString folder = path(QStringLiteral("report-%1").arg(++m_folders));
        *outFolder = path(QStringLiteral("out-%1").arg(m_folders));
        QDir().mkpath(folder);
        QDir().mkpath(*outFolder);
        test::writeFile(folder + QStringLiteral("/MAIN.INI"), kMainIni);
        test::writeFile(folder + QStringLiteral("/PRINT.SQL"), sql);
        test::writeFile(folder + QStringLiteral("/CONNECT.INI"),
            QStringLiteral("[CONNECT]\nDSN=%1\nUID=%2\n").arg(dsn, user).toUtf8());
        return folder;
    }

    // Whether a query holds a read lock on the SQLite test database: a
    // writer cannot take the database then.
    int sqliteReading() const
    {
        QProcess writer;
        writer.start(
            QStringLiteral("sqlite3"), { m_sqliteFile, QStringLiteral("BEGIN EXCLUSIVE; ROLLBACK;") });
        return writer.waitForFinished() && writer.exitCode() == 0 ? 0 : 1;
    }

    static QString password(const QString& db)
    {
        return db == QLatin1String("postgres") ? test::OdbcSandbox::postgresPassword()
            : db == QLatin1String("mariadb")   ? test::OdbcSandbox::mariadbPassword()
                                               : QStringLiteral("none");
    }

    // Starts joken-batch on the folder, writing into `out`, the password on
    // standard input.
    static void start(QProcess& batch, const QString& folder, const QString& out, const QString& pwd,
        const QStringList& extra = {})
    {
        batch.start(test::binaryPath(QStringLiteral("src/batch/joken-batch")),
            QStringList { QStringLiteral("-q"), QStringLiteral("--password-stdin"), QStringLiteral("-o"),
                QDir(out).filePath(QStringLiteral("report.xlsx")) }
                + extra + QStringList { folder });
        QVERIFY(batch.waitForStarted());
        batch.write(pwd.toUtf8() + "\n");
        QVERIFY(batch.waitForBytesWritten());
        batch.closeWriteChannel();
    }

    // Waits for the end of the run; its exit status and standard error.
    static int finish(QProcess& batch, QString* err)
    {
        if (!batch.waitForFinished(kEndMs)) {
            batch.kill();
            batch.waitForFinished();
            return -1;
        }
        *err = QString::fromUtf8(batch.readAllStandardError());
        return batch.exitStatus() == QProcess::NormalExit ? batch.exitCode() : -2;
    }

    static QStringList filesIn(const QString& folder)
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // A data source named `dsn` of the driver `db` on the server that never answers.
    void addSilentDsn(const QString& db, const QString& dsn)
    {
        const QString port = QString::number(m_silent.serverPort());
        m_odbc->addDsn(dsn,
            db == QLatin1String("postgres")
                ? QStringLiteral("Driver=PostgreSQL Unicode\nServername=127.0.0.1\nPort=%1\nDatabase=x\n")
                      .arg(port)
                : QStringLiteral("Driver=MariaDB Unicode\nServer=127.0.0.1\nPort=%1\nDatabase=x\n")
                      .arg(port));
    }

    // Hangs up on every client of the silent server, so that the next
    // client is a new one.
    void hangUpSilentClients()
    {
        while (m_silent.hasPendingConnections() || m_silent.waitForNewConnection(0)) {
            QTcpSocket* client = m_silent.nextPendingConnection();
            if (!client) {
                break;
            }
            client->abort();
            delete client;
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_odbc = std::make_unique<test::OdbcSandbox>();
        m_sqliteFile = m_odbc->addSqliteDsn(QStringLiteral("StopLite"));
        test::OdbcSandbox::sqlite(
            m_sqliteFile, QStringLiteral("CREATE TABLE one (x); INSERT INTO one VALUES (1);"));
        m_odbc->addPostgresDsn(QStringLiteral("StopPg"));
        m_odbc->addMariadbDsn(QStringLiteral("StopMaria"));
        QVERIFY(m_silent.listen(QHostAddress::LocalHost));
    }
    void cleanup() { hangUpSilentClients(); }

    // A signal while the query waits for its first row: the query is
    // cancelled on the server, the run ends with 128 + the signal and leaves
    // no file.
    void signalStopsAWaitingQuery_data()
    {
        QTest::addColumn<QString>("db");
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("status");
        QTest::newRow("PostgreSQL, SIGINT") << QStringLiteral("postgres") << int(SIGINT) << 130;
        QTest::newRow("PostgreSQL, SIGTERM") << QStringLiteral("postgres") << int(SIGTERM) << 143;
        QTest::newRow("MariaDB, SIGINT") << QStringLiteral("mariadb") << int(SIGINT) << 130;
        QTest::newRow("MariaDB, SIGTERM") << QStringLiteral("mariadb") << int(SIGTERM) << 143;
        QTest::newRow("SQLite, SIGINT") << QStringLiteral("sqlite") << int(SIGINT) << 130;
    }
    void signalStopsAWaitingQuery()
    {
        QFETCH(QString, db);
        QFETCH(int, signal);
        QFETCH(int, status);
        JOKEN_REQUIRE_DATABASE(db);
        // The marker finds the query in the server's own view.
        const QString marker
            = QStringLiteral("joken_stop_%1_%2").arg(QCoreApplication::applicationPid()).arg(m_folders + 1);
        QString out;
        QString folder;
        std::function<int()> running;
        if (db == QLatin1String("postgres")) {
            folder = report(QStringLiteral("StopPg"), test::OdbcSandbox::postgresUser(),
                QStringLiteral("SELECT pg_sleep(600) AS %1").arg(marker).toUtf8(), &out);
            running = [&] { return test::OdbcSandbox::postgresRunning(marker); };
        } else if (db == QLatin1String("mariadb")) {
            folder = report(QStringLiteral("StopMaria"), test::OdbcSandbox::mariadbUser(),
                QStringLiteral("SELECT SLEEP(600) AS %1").arg(marker).toUtf8(), &out);
            running = [&] { return test::OdbcSandbox::mariadbRunning(marker); };
        } else {
            // Counts for ever and returns nothing. While it runs it holds a
            // read lock on the database file, which a writer sees.
            folder = report(QStringLiteral("StopLite"), QString(),
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT i FROM n, one WHERE "
                "i < 0",
                &out);
            running = [&] { return sqliteReading(); };
        }

        QProcess batch;
        start(batch, folder, out, password(db));
        QTRY_VERIFY_WITH_TIMEOUT(running() == 1 || batch.state() == QProcess::NotRunning, kEndMs);
        QVERIFY2(batch.state() == QProcess::Running, batch.readAllStandardError().constData());
        ::kill(static_cast<pid_t>(batch.processId()), signal);
        QString err;
        QCOMPARE(finish(batch, &err), status);
        QVERIFY2(err.contains(QStringLiteral("キャンセル")), qPrintable(err));
        QCOMPARE(filesIn(out), QStringList());
        QVERIFY(batch.readAllStandardOutput().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(running(), 0, kEndMs);
    }

    // A signal while a list is read, with 3,000 ticks waiting for it: the
    // rows have begun, so no cancel reaches the query; the run stops between
    // rows, ends with 128 + the signal, says so (in its JSON line too) and
    // leaves no file.
    void signalStopsAListBeingRead_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("status");
        QTest::newRow("SIGTERM") << int(SIGTERM) << 143;
        QTest::newRow("SIGINT") << int(SIGINT) << 130;
    }
    void signalStopsAListBeingRead()
    {
        QFETCH(int, signal);
        QFETCH(int, status);
        QString out;
        const QString folder
            = report(QStringLiteral("StopLite"), QString(), "SELECT x FROM one WHERE 'x' || x IN (?)", &out);
        test::writeFile(folder + QStringLiteral("/MAIN.INI"), kCountingListMainIni);
        QStringList extra { QStringLiteral("--json") };
        for (int i = 1; i <= 3000; ++i) {
            extra << QStringLiteral("--set=1=x%1").arg(i);
        }

        QProcess batch;
        start(batch, folder, out, QStringLiteral("none"), extra);
        QTRY_VERIFY_WITH_TIMEOUT(sqliteReading() == 1 || batch.state() == QProcess::NotRunning, kEndMs);
        QVERIFY2(batch.state() == QProcess::Running, batch.readAllStandardError().constData());
        QVERIFY(batch.processId() > 0); // never kill(0, ...)
        ::kill(static_cast<pid_t>(batch.processId()), signal);
        QString err;
        QCOMPARE(finish(batch, &err), status);
        QVERIFY2(err.contains(QStringLiteral(
                     "条件 1 の一覧を読み込む途中でキャンセルしました。ブックは作成していません。")),
            qPrintable(err));
        QCOMPARE(filesIn(out), QStringList());
        const QJsonObject result = QJsonDocument::fromJson(batch.readAllStandardOutput()).object();
        QCOMPARE(result[QStringLiteral("outcome")].toString(), QStringLiteral("cancelled"));
        QCOMPARE(result[QStringLiteral("exit_status")].toInt(), status);
        QTRY_COMPARE_WITH_TIMEOUT(sqliteReading(), 0, kEndMs);
    }

    // A server that accepts the connection and never answers: a signal
    // ends the run at once (the connect is given up), and so does TIMEOUT,
    // as a failed connection that names it.
    void serverThatNeverAnswers_data()
    {
        QTest::addColumn<QString>("db");
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        const QStringList timeout { QStringLiteral("--timeout"), QStringLiteral("2") };
        QTest::newRow("PostgreSQL, SIGINT") << QStringLiteral("postgres") << QStringList() << 130
                                            << QStringLiteral("接続をキャンセルしました");
        QTest::newRow("MariaDB, SIGINT") << QStringLiteral("mariadb") << QStringList() << 130
                                         << QStringLiteral("接続をキャンセルしました");
        QTest::newRow("PostgreSQL, --timeout 2") << QStringLiteral(
            "postgres") << timeout << 4 << QStringLiteral("TIMEOUT の 2 秒が過ぎても応答がありません");
        QTest::newRow("MariaDB, --timeout 2") << QStringLiteral("mariadb") << timeout << 4
                                              << QStringLiteral("TIMEOUT の 2 秒が過ぎても応答がありません");
    }
    void serverThatNeverAnswers()
    {
        QFETCH(QString, db);
        QFETCH(QStringList, extra);
        QFETCH(int, status);
        QFETCH(QString, message);
        const QString dsn = QStringLiteral("Silent%1").arg(m_folders + 1);
        addSilentDsn(db, dsn);
        QString out;
        const QString folder = report(dsn, QStringLiteral("report"), "SELECT 1 AS one", &out);

        QProcess batch;
        start(batch, folder, out, QStringLiteral("any"), extra);
        if (extra.isEmpty()) {
            QVERIFY2(m_silent.waitForNewConnection(kEndMs), "joken-batch never connected");
            QVERIFY(batch.processId() > 0); // never kill(0, ...): this test's own process group
            ::kill(static_cast<pid_t>(batch.processId()), SIGINT);
        }
        QString err;
        QCOMPARE(finish(batch, &err), status);
        QVERIFY2(err.contains(message), qPrintable(err));
        QCOMPARE(filesIn(out), QStringList());
    }

    // A query that has not given its first row when TIMEOUT passes is
    // cancelled: exit 5, a message that names the limit, no file.
    void timeoutEndsAWaitingQuery_data()
    {
        QTest::addColumn<QString>("db");
        QTest::addColumn<int>(
            "seconds"); // bounds the login too: PostgreSQL's takes a second under the sanitizers
        QTest::newRow("PostgreSQL") << QStringLiteral("postgres") << 3;
        QTest::newRow("MariaDB") << QStringLiteral("mariadb") << 2;
    }
    void timeoutEndsAWaitingQuery()
    {
        QFETCH(QString, db);
        QFETCH(int, seconds);
        JOKEN_REQUIRE_DATABASE(db);
        QString out;
        const QString folder = db == QLatin1String("postgres")
            ? report(
                QStringLiteral("StopPg"), test::OdbcSandbox::postgresUser(), "SELECT pg_sleep(30) AS s", &out)
            : report(
                QStringLiteral("StopMaria"), test::OdbcSandbox::mariadbUser(), "SELECT SLEEP(30) AS s", &out);
        QProcess batch;
        start(batch, folder, out, password(db), { QStringLiteral("--timeout"), QString::number(seconds) });
        QString err;
        QCOMPARE(finish(batch, &err), 5);
        QVERIFY2(err.contains(QStringLiteral("クエリが TIMEOUT の %1 秒を過ぎても").arg(seconds)),
            qPrintable(err));
        QVERIFY2(err.contains(QStringLiteral("HYT00")), qPrintable(err));
        QCOMPARE(filesIn(out), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestBatchStop)
#include "test_batch_stop.moc"
