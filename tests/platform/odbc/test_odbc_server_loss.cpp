// A PostgreSQL server that goes away while a result is being read: the next
// read raises an error (no crash, no hang), and the objects close cleanly.
// The test starts and kills a server of its own, so the shared test server
// keeps serving the other tests.

#include "TestDatabases.h"
#include "support/Require.h"
#include "support/TestData.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace joken;
using namespace joken::odbc;
using joken::test::OdbcSandbox;

namespace {

// Reads the "export NAME=value" lines the server script writes.
QMap<QString, QString> readEnvFile(const QString& path)
{
    // A file that cannot be opened gives an empty map, so lookups through value() then yield empty
    // strings instead of an error.
    QMap<QString, QString> values;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return values;
    }
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        // Trimming comes first, because the pattern matches "export " only at the very start of
        // the line.
        const QString assignment = line.trimmed().remove(QRegularExpression(QStringLiteral("^export ")));
        const qsizetype eq = assignment.indexOf(QLatin1Char('='));
        // Skips lines without "=" (-1) and lines with nothing before it (0). Only the first "="
        // splits, so export A='x=y' gives A the value x=y.
        if (eq > 0) {
            QString value = assignment.mid(eq + 1);
            // A lone quote both starts and ends the text; the size check leaves such a value as it
            // is.
            if (value.size() >= 2 && value.startsWith(QLatin1Char('\''))
                && value.endsWith(QLatin1Char('\''))) {
                value = value.mid(1, value.size() - 2);
            }
            values.insert(assignment.left(eq), value);
        }
    }
    return values;
}

} // namespace

class OdbcServerLossTest : public QObject
{
    Q_OBJECT

private:
    OdbcSandbox m_sandbox;
    QTemporaryDir m_dir;
    QString serverDir() const { return QDir(m_dir.path()).filePath(QStringLiteral("pg")); }
    // True only when the script exits with 0. Otherwise its error output goes to the test log, and
    // the caller decides whether that fails the test.
    bool server(const QString& command)
    {
        QString out;
        QString err;
        const int rc = test::runProgram(QStringLiteral("bash"),
            { test::sourcePath(QStringLiteral("scripts/pg-test-server.sh")), command, serverDir() }, &out,
            &err, 180000);
        if (rc != 0) {
            qWarning("pg-test-server.sh %s failed (%d): %s", qPrintable(command), rc, qPrintable(err));
        }
        return rc == 0;
    }

private Q_SLOTS:
    // Runs even when the test stopped early at a failed check, so the server does not outlive it.
    // The result is ignored: after a full run the server has already been stopped.
    void cleanupTestCase() { server(QStringLiteral("stop")); }

    void serverStoppedWhileReading()
    {
        JOKEN_REQUIRE_POSTGRES();
        // The server runs as another user, who must reach its folder.
        QFile::setPermissions(
            m_dir.path(), QFile::permissions(m_dir.path()) | QFile::ExeOther | QFile::ReadOther);
        QVERIFY(server(QStringLiteral("start")));
        const auto env = readEnvFile(QDir(serverDir()).filePath(QStringLiteral("env")));
        // UseDeclareFetch makes the driver read through a server-side cursor, 100 rows at a time.
        // Without it the whole result could already be in client memory, and reading on would
        // never need the server.
        m_sandbox.addDsn(QStringLiteral("doomed"),
            QStringLiteral("Driver=PostgreSQL Unicode\nServername=127.0.0.1\nPort=%1\nDatabase=%2\n"
                           "UseDeclareFetch=1\nFetch=100\n")
                .arg(env.value(QStringLiteral("JOKEN_TEST_PG_PORT")),
                    env.value(QStringLiteral("JOKEN_TEST_PG_DB"))));

        // A failed QVERIFY or QCOMPARE in here returns from the lambda only; the cursor, statement
        // and connection are then destroyed in that order.
        test::guarded([&] {
            Connection connection;
            connection.open({ QStringLiteral("doomed"), env.value(QStringLiteral("JOKEN_TEST_PG_USER")),
                env.value(QStringLiteral("JOKEN_TEST_PG_PASSWORD")) });
            Statement statement = connection.prepare(
                QStringLiteral("SELECT g, repeat('行', 50) AS filler FROM generate_series(1, 1000000) AS g"));
            Cursor cursor = statement.execute({});
            // Stops in the middle of a block: rows 1 to 100 were the first, 101 to 200 the second,
            // so about 50 fetched rows are still unread when the server goes.
            for (int n = 1; n <= 150; ++n) {
                QVERIFY(cursor.next());
                QCOMPARE(std::get<std::int64_t>(cursor.value(0)), std::int64_t { n });
            }
            QVERIFY(server(QStringLiteral("stop")));

            // Reading on needs the next block from the server: that read fails.
            std::optional<Error> failure;
            int reads = 0;
            try {
                // The count keeps the loop finite. If next() returns false instead of throwing,
                // failure stays empty and the check below reports it.
                while (cursor.next() && reads < 1000000) {
                    cursor.value(0);
                    ++reads;
                }
            } catch (const Error& e) {
                failure = e;
            }
            QVERIFY2(failure.has_value(), "reading on after the server stopped raised no error");
            // The rest of the fetched block may still be delivered, about 50 rows here; more than
            // one full block would mean rows kept coming without the server.
            QVERIFY2(
                reads <= 100, qPrintable(QStringLiteral("%1 rows read after the server stopped").arg(reads)));
            const QString& description = failure->description();
            QVERIFY2(description.contains(QStringLiteral("結果の行を読み込めませんでした。"))
                    && description.contains(QStringLiteral("SQLSTATE")),
                qPrintable(description));
            QCOMPARE(failure->kind(), ErrorKind::Database);
            // An SQLSTATE is five characters long by definition.
            QVERIFY2(failure->sqlState().size() == 5, qPrintable(description));

            cursor.close();
            QVERIFY(!cursor.isOpen());
            // Nothing runs on the lost connection any more.
            try {
                // Either prepare or execute may raise the error, so both stand inside the try.
                Statement again = connection.prepare(QStringLiteral("SELECT 1"));
                again.execute({});
                QFAIL("a statement ran after the server stopped");
            } catch (const Error& e) {
                QCOMPARE(e.kind(), ErrorKind::Database);
            }
            // Closed while the statement object still exists, to check that the statement turns
            // unusable along with its connection.
            connection.close();
            QVERIFY(!connection.isOpen());
            QVERIFY(!statement.isUsable());
        });
    }
};

QTEST_GUILESS_MAIN(OdbcServerLossTest)
#include "test_odbc_server_loss.moc"
