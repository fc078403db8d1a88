// joken-batch with lists filled from a query (region -> customer) on SQLite,
// PostgreSQL and MariaDB: --list shows the lists as the given parents fill
// them, --set is checked against the list so filled, a list not set takes
// its first entry (ITEM_ALL: no condition), and --check prepares every
// ITEM_SQL without running it.

#include "support/OdbcSandbox.h"
#include "support/TestDatabases.h"
#include "support/TestData.h"
#include "support/TestFiles.h"
#include "support/XlsxReader.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace joken;

namespace {

// Builds a two-condition report folder and runs the batch program on it, once per scenario and
// database. initTestCase loads the same small table into each database, and the tests look their
// database up by name and skip the row when it is absent. The INI text is generated per test, so
// the customer list's query and parameters can vary while the region list stays fixed. The results
// are then read from the --list text, the written workbook or the JSON findings.
const char* const kTable = "CREATE TABLE lc(region varchar(20), name varchar(20))";
// The leading ASCII letters all differ, so ORDER BY gives the same order under each database's
// collation. One region has a single customer and the other has two, which lets a filtered list be
// told from the full one.
const char* const kRows = "INSERT INTO lc VALUES ('E東', 'A青木'), ('W西', 'B佐藤'), ('W西', 'C鈴木')";

// Both arguments land on single INI lines, so neither may contain a line break. Only CONTROL1 has
// ITEM_ALL; CONTROL2 therefore falls back to its first real customer.
QByteArray mainIni(const QByteArray& customerSql, const QByteArray& customerParams)
{
    return "[CAPTION]\nCAPTION=lists\n[FORM]\nHEIGHT=4635\nWIDTH=7905\n[TAB_COUNT]\nCOUNT=1\n[TAB1]\nCAPTION=t\n"
           "[CONTROL_COUNT]\nCOUNT=2\n"
           "[CONTROL1]\nTYPE=COMBO\nTOP=100\nLEFT=100\nTAB=1\nWIDTH=1800\nITEM_ALL=(すべて)\n"
           "ITEM_SQL=SELECT DISTINCT region FROM lc ORDER BY region\n"
           "[CONTROL2]\nTYPE=COMBO\nTOP=600\nLEFT=100\nTAB=1\nWIDTH=1800\nITEM_SQL="
        + customerSql + "\nITEM_PARAMS=" + customerParams + "\n";
}

// With NULL in the marker the test becomes region = region, which holds for every row here; with
// W西 it keeps B佐藤 and C鈴木.
const QByteArray kCustomers = "SELECT name FROM lc WHERE region = COALESCE(?, region) ORDER BY name";

} // namespace

class TestBatchLists : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::OdbcSandbox> m_odbc;
    // Built on *m_odbc, so it is declared after it: members are destroyed in reverse order, and
    // this one must go first.
    std::unique_ptr<test::TestDatabases> m_databases;
    QTemporaryDir m_tmp;

    test::BatchResult runBatch(const test::TestDatabase& db, const QByteArray& main, const QStringList& args)
    {
        const QString folder = m_tmp.filePath(QStringLiteral("report"));
        // Every run reuses the same folder name, so it is emptied first to keep one run's files
        // out of the next.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        test::writeFile(folder + QStringLiteral("/MAIN.INI"), main);
        test::writeFile(folder + QStringLiteral("/CONNECT.INI"), test::connectIni(db));
        // The markers follow the order of the conditions: region first, which may be NULL, then
        // name.
        test::writeFile(folder + QStringLiteral("/PRINT.SQL"),
            "SELECT name, region FROM lc WHERE region = COALESCE(?, region) AND name = ?");
        return test::runBatchWithPassword(db, QStringList(args) << folder, 120000);
    }

    // The --list line of condition `index`.
    static QString listLine(const QString& out, int index)
    {
        for (const QString& line : out.split(QLatin1Char('\n'))) {
            // The tab after the number keeps index 1 from matching a line that begins with 10.
            if (line.startsWith(QString::number(index) + QLatin1Char('\t'))) {
                return line;
            }
        }
        // An empty string makes the caller's contains() check fail, and that check then prints the
        // whole output.
        return {};
    }

    // Null when the database was not set up; callers must test for it before running anything.
    const test::TestDatabase* database(const QString& name) const { return m_databases->find(name); }

private Q_SLOTS:
    void initTestCase()
    {
        m_odbc = std::make_unique<test::OdbcSandbox>();
        m_databases = std::make_unique<test::TestDatabases>(*m_odbc);
        const QString rows = QString::fromUtf8(kRows);
        const QString table = QString::fromUtf8(kTable);
        m_databases->addSqlite(QStringLiteral("List"), m_tmp.filePath(QStringLiteral("lists.db")),
            QStringLiteral("%1; %2;").arg(table, rows));
        // The lambda holds table and rows by reference, so it has to be called before initTestCase
        // returns.
        m_databases->addPostgres(QStringLiteral("List"), [&](const QString& name) {
            test::OdbcSandbox::psql(QStringLiteral("%1; %2;").arg(table, rows), name);
        });
        m_databases->addMariadb(QStringLiteral("List"), [&](const QString& name) {
            // The character set follows the closing parenthesis of CREATE TABLE, making it a table
            // option, so the Japanese values do not depend on the server's default.
            test::OdbcSandbox::mariadb(QStringLiteral("%1 CHARACTER SET utf8mb4; %2;").arg(table, rows), name);
        });
    }

    // --list fills the customer list with the region given, or every
    // customer under ITEM_ALL; --set is checked against that list.
    void listAndSet_data() { test::TestDatabases::addRows(); }
    void listAndSet()
    {
        QFETCH(QString, database);
        // The local variable from QFETCH hides the method of the same name, hence this->.
        const test::TestDatabase* db = this->database(database);
        if (!db) {
            QSKIP("test server not running");
        }
        const QByteArray main = mainIni(kCustomers, "1");

        test::BatchResult all = runBatch(*db, main, { QStringLiteral("--list") });
        QVERIFY2(all.status == 0, qPrintable(all.err));
        QVERIFY2(listLine(all.out, 1).contains(QStringLiteral("(すべて)（一覧: (すべて)、E東、W西）")), qPrintable(all.out));
        QVERIFY2(listLine(all.out, 2).contains(QStringLiteral("A青木（一覧: A青木、B佐藤、C鈴木）")), qPrintable(all.out));

        // Choosing W西 drops A青木 from the second list, so the unset customer moves on to B佐藤.
        test::BatchResult west = runBatch(*db, main, { QStringLiteral("--set"), QStringLiteral("1=W西"), QStringLiteral("--list") });
        QVERIFY2(west.status == 0, qPrintable(west.err));
        QVERIFY2(listLine(west.out, 2).contains(QStringLiteral("B佐藤（一覧: B佐藤、C鈴木）")), qPrintable(west.out));

        // A青木 exists in the table but belongs to E東, so this fails only if the value is checked
        // against the filtered list.
        test::BatchResult refused = runBatch(*db, main,
            { QStringLiteral("--set"), QStringLiteral("1=W西"), QStringLiteral("--set"), QStringLiteral("2=A青木"),
                QStringLiteral("--list") });
        QCOMPARE(refused.status, 2);
        QVERIFY2(refused.err.contains(QStringLiteral("「A青木」は使えません")), qPrintable(refused.err));

        const QString out = m_tmp.filePath(QStringLiteral("west.xlsx"));
        test::BatchResult printed = runBatch(*db, main,
            { QStringLiteral("--set"), QStringLiteral("1=W西"), QStringLiteral("--set"), QStringLiteral("2=C鈴木"),
                QStringLiteral("-q"), QStringLiteral("-o"), out });
        QVERIFY2(printed.status == 0, qPrintable(printed.err));
        test::XlsxReader book;
        QVERIFY2(book.load(out), qPrintable(book.error()));
        QCOMPARE(book.cell(2, 1)->value, QStringLiteral("C鈴木"));
        QCOMPARE(book.cell(2, 2)->value, QStringLiteral("W西"));
        // Row 1 is the header and row 2 the single match; no cell in row 3 proves that both
        // conditions reached the query.
        QVERIFY(!book.cell(3, 1));
    }

    // --check prepares each ITEM_SQL and names what the database refuses
    // (with its SQLSTATE) and a count of markers that ITEM_PARAMS does not fill.
    void check_data()
    {
        QTest::addColumn<QString>("database");
        QTest::addColumn<QByteArray>("sql");
        QTest::addColumn<QByteArray>("params");
        QTest::addColumn<QString>("code");
        for (const char* name : { "SQLite", "PostgreSQL", "MariaDB" }) {
            const QString db = QString::fromLatin1(name);
            // An empty code means that no error finding is expected.
            QTest::newRow(qPrintable(db + QStringLiteral(": fine"))) << db << kCustomers << QByteArray("1") << QString();
            QTest::newRow(qPrintable(db + QStringLiteral(": no such table")))
                << db << QByteArray("SELECT name FROM no_such_table WHERE region = ?") << QByteArray("1")
                << QStringLiteral("list-prepare");
            // ITEM_PARAMS names one condition for two markers. The SQL itself is valid, so the
            // mismatch has to be reported under its own code.
            QTest::newRow(qPrintable(db + QStringLiteral(": two markers, one condition")))
                << db << QByteArray("SELECT name FROM lc WHERE region = ? OR name = ?") << QByteArray("1")
                << QStringLiteral("list-marker-count");
        }
    }
    void check()
    {
        QFETCH(QString, database);
        QFETCH(QByteArray, sql);
        QFETCH(QByteArray, params);
        QFETCH(QString, code);
        const test::TestDatabase* db = this->database(database);
        if (!db) {
            QSKIP("test server not running");
        }
        const test::BatchResult run = runBatch(*db, mainIni(sql, params), { QStringLiteral("--check"), QStringLiteral("--json") });
        const QJsonObject root = QJsonDocument::fromJson(run.out.toUtf8()).object();
        QStringList codes;
        QString message;
        for (const QJsonValue& f : root[QStringLiteral("findings")].toArray()) {
            // Findings of other severities are passed over, so they cannot upset the exact
            // comparison of codes below.
            if (f[QStringLiteral("severity")].toString() == QLatin1String("error")) {
                codes << f[QStringLiteral("code")].toString();
                message = f[QStringLiteral("message")].toString();
            }
        }
        if (code.isEmpty()) {
            QVERIFY2(codes.isEmpty() && run.status == 0, qPrintable(run.out + run.err));
            return;
        }
        // Comparing whole lists also rejects extra or repeated errors, so message belongs to this
        // one finding.
        QCOMPARE(codes, QStringList { code });
        QCOMPARE(run.status, 1);
        // Only this case is refused by the database itself, so only here is an SQLSTATE expected
        // in the message.
        if (code == QLatin1String("list-prepare")) {
            QVERIFY2(message.contains(QStringLiteral("SQLSTATE")), qPrintable(message));
            QVERIFY2(message.contains(QStringLiteral("[CONTROL2] ITEM_SQL")), qPrintable(message));
        }
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The .moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestBatchLists)
#include "test_batch_lists.moc"
