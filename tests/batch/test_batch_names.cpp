// joken-batch on data sources, users and passwords named in any script:
// Japanese, with an underscore and digits, with blanks. Every name connects
// on every driver as it does with isql, and the user arrives at the server
// as written.

#include "support/OdbcSandbox.h"
#include "support/Require.h"
#include "support/TestData.h"
#include "support/TestFiles.h"
#include "support/XlsxReader.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace joken;

namespace {

// The password mixes Japanese, an accented letter and a blank with the semicolon, closing brace
// and equals sign, which have a meaning of their own in an ODBC connection string. A driver gets
// it whole only if they are quoted on the way.
const QString kPassword = QStringLiteral("合言葉 é;}=%");

} // namespace

class TestBatchNames : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::OdbcSandbox> m_odbc; // its odbcinst.ini names the drivers
    // Null when the server is not available. The test body therefore reaches for it after
    // JOKEN_REQUIRE_POSTGRES, and for its MariaDB twin after JOKEN_REQUIRE_MARIADB.
    std::unique_ptr<test::OdbcSandbox::PostgresLogin> m_postgresLogin;
    std::unique_ptr<test::OdbcSandbox::MariadbLogin> m_mariadbLogin;
    QTemporaryDir m_tmp;

private Q_SLOTS:
    void initTestCase()
    {
        m_odbc = std::make_unique<test::OdbcSandbox>();
        if (test::OdbcSandbox::postgresAvailable()) {
            m_postgresLogin
                = std::make_unique<test::OdbcSandbox::PostgresLogin>(QStringLiteral("受注担当"), kPassword);
        }
        if (test::OdbcSandbox::mariadbAvailable()) {
            m_mariadbLogin
                = std::make_unique<test::OdbcSandbox::MariadbLogin>(QStringLiteral("受注担当"), kPassword);
        }
    }
    void cleanupTestCase()
    {
        // The logins are released here while m_odbc still exists; the sandbox itself goes later,
        // with the test object.
        m_postgresLogin.reset();
        m_mariadbLogin.reset();
    }

    void connectsAsIsqlDoes_data()
    {
        QTest::addColumn<QString>("driver");
        QTest::addColumn<QString>("dsn");
        QTest::addColumn<bool>("ownLogin"); // a user and password in Japanese
        // Three drivers times three names give nine rows with the server's standard user; the
        // second loop adds two with a login of its own, eleven in all. SQLite has no users, so it
        // is left out there.
        for (const char* driver : { "SQLite", "PostgreSQL", "MariaDB" }) {
            for (const char* dsn : { "受注DB", "売上_2026", "name with blank" }) {
                QTest::addRow("%s: %s", driver, dsn)
                    << QString::fromLatin1(driver) << QString::fromUtf8(dsn) << false;
            }
        }
        for (const char* driver : { "PostgreSQL", "MariaDB" }) {
            QTest::addRow("%s: 受注DB, Japanese user and password", driver)
                << QString::fromLatin1(driver) << QStringLiteral("受注DB") << true;
        }
    }
    void connectsAsIsqlDoes()
    {
        QFETCH(QString, driver);
        QFETCH(QString, dsn);
        QFETCH(bool, ownLogin);

        // A folder of its own per row: odbc.ini with this one data source,
        // the report, the workbook.
        const QString dir = m_tmp.filePath(QString::fromLatin1(QByteArray(QTest::currentDataTag()).toHex()));
        // The row's tag holds a colon, blanks and Japanese, so its bytes are written as hex: a tag
        // that begins "SQLite: " gives a folder that begins 53514c6974653a20. One mkpath makes
        // that folder and the report folder in it.
        QVERIFY(QDir().mkpath(dir + QStringLiteral("/report")));
        QString body;
        // Both stay empty for SQLite, and the last comparison takes an empty user as the sign that
        // no login was involved.
        QString user;
        QString password;
        QByteArray sql;
        if (driver == QLatin1String("SQLite")) {
            body = QStringLiteral("Driver=SQLite3\nDatabase=%1/data.db\n").arg(dir);
            sql = "SELECT 'ok' AS who";
        } else if (driver == QLatin1String("PostgreSQL")) {
            JOKEN_REQUIRE_POSTGRES();
            body = QStringLiteral("Driver=PostgreSQL Unicode\nServername=127.0.0.1\nPort=%1\nDatabase=%2\n")
                       .arg(qEnvironmentVariable("JOKEN_TEST_PG_PORT"),
                           qEnvironmentVariable("JOKEN_TEST_PG_DB"));
            user = ownLogin ? m_postgresLogin->name() : test::OdbcSandbox::postgresUser();
            password = ownLogin ? kPassword : test::OdbcSandbox::postgresPassword();
            // The server itself is asked who is connected, so a user name garbled on the way shows
            // up in the workbook even when the connection succeeds.
            sql = "SELECT current_user AS who";
        } else {
            JOKEN_REQUIRE_MARIADB();
            // The own login may use no database: none is named.
            body = QStringLiteral("Driver=MariaDB Unicode\nServer=127.0.0.1\nPort=%1\n%2")
                       .arg(qEnvironmentVariable("JOKEN_TEST_MARIADB_PORT"),
                           ownLogin ? QString()
                                    : QStringLiteral("Database=%1\n")
                                          .arg(qEnvironmentVariable("JOKEN_TEST_MARIADB_DB")));
            user = ownLogin ? m_mariadbLogin->name() : test::OdbcSandbox::mariadbUser();
            password = ownLogin ? kPassword : test::OdbcSandbox::mariadbPassword();
            // CURRENT_USER() gives user and host in one string; the part before the first @ is the
            // name, so 'u@localhost' becomes 'u'.
            sql = "SELECT SUBSTRING_INDEX(CURRENT_USER(), '@', 1) AS who";
        }
        test::writeFile(dir + QStringLiteral("/odbc.ini"), QStringLiteral("[%1]\n%2").arg(dsn, body).toUtf8());

        const QString report = dir + QStringLiteral("/report");
        // One tab without controls: the report asks for nothing, which fits a PRINT.SQL without
        // parameters.
        test::writeFile(report + QStringLiteral("/MAIN.INI"),
            "[CAPTION]\nCAPTION=names\n[FORM]\nHEIGHT=4635\nWIDTH=7905\n[TAB_COUNT]\nCOUNT=1\n[TAB1]"
            "\nCAPTION=t\n"
            "[CONTROL_COUNT]\nCOUNT=0\n");
        // The user is written here but the password is not; it reaches the program through
        // standard input further down.
        test::writeFile(report + QStringLiteral("/CONNECT.INI"),
            QStringLiteral("[CONNECT]\nDSN=%1\nUID=%2\n").arg(dsn, user).toUtf8());
        test::writeFile(report + QStringLiteral("/PRINT.SQL"), sql);

        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // unixODBC reads the user's data sources from the file in ODBCINI, so the child finds this
        // row's name there. The variable is set for the child alone.
        env.insert(QStringLiteral("ODBCINI"), dir + QStringLiteral("/odbc.ini"));
        p.setProcessEnvironment(env);
        const QString workbook = dir + QStringLiteral("/out.xlsx");
        p.start(test::binaryPath(QStringLiteral("src/batch/joken-batch")),
            { QStringLiteral("--password-stdin"), QStringLiteral("-q"), QStringLiteral("-o"), workbook,
                report });
        // The password is one line of UTF-8, and closing the channel gives the child an end of
        // input, so it cannot wait for more. For SQLite the line is empty.
        p.write(password.toUtf8() + "\n");
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(120000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        // An exit code means something only after a normal exit, so a crash is ruled out first.
        // Standard error is the message on failure.
        QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, qPrintable(err));

        test::XlsxReader book;
        QVERIFY2(book.load(workbook), qPrintable(book.error()));
        // The query returns one row with one column, and its value is expected in cell (2, 1).
        const std::optional<test::XlsxCell> who = book.cell(2, 1);
        QVERIFY(who);
        QCOMPARE(who->value, user.isEmpty() ? QStringLiteral("ok") : user);
    }
};

QTEST_GUILESS_MAIN(TestBatchNames)
#include "test_batch_names.moc"
