// joken-batch on SQLite against what a hostile report can hold.
// A report reads, whatever its files say: loading an extension (a shared
// library this test builds, which would leave a file, leave query_only and
// write a table), ATTACH and PRAGMAs that change the database are refused
// by SQLite itself, from PRINT.SQL and from a list's ITEM_SQL alike, with a
// message that names what was refused; PRAGMAs and functions that only read
// still work. Texts the driver cannot pass whole are never cut in silence: a
// NUL stops the run with a message, bytes that are no UTF-8 become U+FFFD
// with a warning.

#include "support/OdbcSandbox.h"
#include "support/TestData.h"
#include "support/TestDatabases.h"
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

const QByteArray kMainIni = "[CAPTION]\nCAPTION=ro\n[FORM]\nHEIGHT=4635\nWIDTH=7905\n[TAB_COUNT]\nCOUNT=1\n"
                            "[TAB1]\nCAPTION=t\n[CONTROL_COUNT]\nCOUNT=0\n";

QByteArray listMainIni(const QByteArray& itemSql)
{
    return "[CAPTION]\nCAPTION=ro\n[FORM]\nHEIGHT=4635\nWIDTH=7905\n[TAB_COUNT]\nCOUNT=1\n[TAB1]\nCAPTION=t\n"
           "[CONTROL_COUNT]\nCOUNT=1\n[CONTROL1]\nTYPE=COMBO\nTOP=100\nLEFT=100\nTAB=1\nWIDTH=1800\nITEM_SQL="
        + itemSql + "\n";
}

} // namespace

class TestBatchSqliteHostile : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::OdbcSandbox> m_odbc;
    QTemporaryDir m_tmp;
    QString m_database;
    QString m_mark;

    QString extension() const
    {
        return test::binaryPath(QStringLiteral("tests/batch/escaping_extension.so"));
    }

    test::BatchResult run(const QByteArray& mainIni, const QByteArray& sql, const QStringList& args)
    {
        const QString folder = m_tmp.filePath(QStringLiteral("report"));
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        test::writeFile(folder + QStringLiteral("/MAIN.INI"), mainIni);
        test::writeFile(folder + QStringLiteral("/CONNECT.INI"), "[CONNECT]\nDSN=RoSqlite\n");
        test::writeFile(folder + QStringLiteral("/PRINT.SQL"), sql);
        return test::runBatchWithPassword(test::TestDatabase { QStringLiteral("RoSqlite"), {}, {} },
            QStringList(args) << folder, 120000);
    }

    QString shell(const QString& sql) const
    {
        QProcess p;
        p.start(QStringLiteral("sqlite3"), { m_database, sql });
        p.waitForFinished(60000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    // The database and the folder as the test made them: the victim's row,
    // no table of the extension's, the journal as it was, no file left.
    void verifyUnchanged()
    {
        QCOMPARE(shell(QStringLiteral("SELECT count(*) FROM victim")), QStringLiteral("1"));
        QCOMPARE(shell(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'escaped'")),
            QStringLiteral("0"));
        QCOMPARE(shell(QStringLiteral("PRAGMA journal_mode")), QStringLiteral("delete"));
        QVERIFY2(!QFile::exists(m_mark), "the extension ran");
        QVERIFY(!QFile::exists(m_tmp.filePath(QStringLiteral("other.db"))));
        QVERIFY(!QFile::exists(m_tmp.filePath(QStringLiteral("out.xlsx"))));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(extension()), qPrintable(extension()));
        m_mark = m_tmp.filePath(QStringLiteral("extension-ran"));
        qputenv("JOKEN_TEST_EXTENSION_MARK", QFile::encodeName(m_mark));
        m_odbc = std::make_unique<test::OdbcSandbox>();
        m_database = m_odbc->addSqliteDsn(QStringLiteral("RoSqlite"), m_tmp.filePath(QStringLiteral("ro.db")));
        test::OdbcSandbox::sqlite(m_database, QStringLiteral("CREATE TABLE victim(x integer); INSERT INTO victim VALUES (1);"));
    }

    void refused_data()
    {
        QTest::addColumn<QByteArray>("sql"); // EXT: the extension's path, OTHER: a database file beside
        QTest::addColumn<QString>("named"); // in the message; empty: a statement that gives no rows
        QTest::newRow("load_extension") << QByteArray("SELECT load_extension('EXT') AS x") << QStringLiteral("load_extension");
        QTest::newRow("load_extension, entry point")
            << QByteArray("SELECT x FROM victim WHERE load_extension('EXT', 'sqlite3_extension_init') IS NULL")
            << QStringLiteral("load_extension");
        QTest::newRow("load_extension in a view's query")
            << QByteArray("WITH v AS (SELECT load_extension('EXT') AS y) SELECT x FROM victim, v")
            << QStringLiteral("load_extension");
        QTest::newRow("attach") << QByteArray("ATTACH DATABASE 'OTHER' AS o") << QString();
        // SQLite's driver prepares a PRAGMA itself, and one that gives a row
        // (journal_mode) would run: SQLite refuses it as it compiles.
        QTest::newRow("journal to WAL") << QByteArray("PRAGMA journal_mode = WAL") << QStringLiteral("PRAGMA journal_mode");
        QTest::newRow("leave query_only") << QByteArray("PRAGMA query_only = 0") << QStringLiteral("PRAGMA query_only");
        QTest::newRow("writable schema") << QByteArray("PRAGMA writable_schema = 1") << QStringLiteral("PRAGMA writable_schema");
        QTest::newRow("temporary table") << QByteArray("CREATE TEMP TABLE t AS SELECT 1 AS x") << QString();
    }
    void refused()
    {
        QFETCH(QByteArray, sql);
        QFETCH(QString, named);
        sql.replace("EXT", QFile::encodeName(extension()));
        sql.replace("OTHER", QFile::encodeName(m_tmp.filePath(QStringLiteral("other.db"))));
        const QString out = m_tmp.filePath(QStringLiteral("out.xlsx"));

        test::BatchResult r = run(kMainIni, sql, { QStringLiteral("-q"), QStringLiteral("-o"), out });
        QCOMPARE(r.status, 5);
        const QString told = named.isEmpty() ? QStringLiteral("結果の行を返さない文") : named;
        QVERIFY2(r.err.contains(told), qPrintable(r.err));
        QVERIFY2(named.isEmpty() || r.err.contains(QStringLiteral("読み取りだけ")), qPrintable(r.err));
        verifyUnchanged();

        r = run(kMainIni, sql, { QStringLiteral("--check") });
        QCOMPARE(r.status, 1);
        verifyUnchanged();

        // A list filled by the same query, read by --list (a list's ITEM_SQL
        // that does not begin as a query is refused by its text first).
        r = run(listMainIni(sql), "SELECT x FROM victim WHERE x = ?", { QStringLiteral("--list") });
        QVERIFY2(r.status != 0, qPrintable(r.out + r.err));
        if (sql.startsWith("SELECT") || sql.startsWith("WITH")) {
            QVERIFY2(r.err.contains(named), qPrintable(r.err));
        }
        verifyUnchanged();
    }

    // What only reads still runs: reading PRAGMAs, their table forms, the
    // usual functions, query_only asked for again.
    void readingStillWorks_data()
    {
        QTest::addColumn<QByteArray>("sql");
        QTest::newRow("table_info") << QByteArray("PRAGMA table_info(victim)");
        QTest::newRow("pragma table") << QByteArray("SELECT name FROM pragma_table_info('victim')");
        QTest::newRow("functions") << QByteArray("SELECT json_object('x', x) AS j, upper('a') AS u, date('now') AS d FROM victim");
        QTest::newRow("recursive") << QByteArray("WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 5) SELECT k FROM n");
        QTest::newRow("schema") << QByteArray("SELECT name FROM sqlite_master");
    }
    void readingStillWorks()
    {
        QFETCH(QByteArray, sql);
        const QString out = m_tmp.filePath(QStringLiteral("read.xlsx"));
        const test::BatchResult r = run(kMainIni, sql, { QStringLiteral("-q"), QStringLiteral("-o"), out });
        QVERIFY2(r.status == 0, qPrintable(r.err));
        QVERIFY(QFile::remove(out));
        verifyUnchanged();
    }

    void brokenTexts_data()
    {
        QTest::addColumn<QByteArray>("sql");
        QTest::addColumn<QString>("format"); // of the output
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("told"); // in the messages
        QTest::addColumn<QString>("cell"); // the first cell below the header, as read back
        const QByteArray nul = "SELECT 'a' || char(0) || '=b' AS v";
        const QByteArray notUtf8 = "SELECT CAST(x'61ff62' AS TEXT) AS v";
        const QByteArray longNotUtf8 = "SELECT CAST(x'61ff62' AS TEXT) || printf('%.5000c', 'x') AS v";
        for (const QString& format : { QStringLiteral("xlsx"), QStringLiteral("csv") }) {
            QTest::newRow(qPrintable(format + QStringLiteral(": NUL"))) << nul << format << 5
                                                                     << QStringLiteral("NUL 文字") << QString();
            QTest::newRow(qPrintable(format + QStringLiteral(": not UTF-8")))
                << notUtf8 << format << 0 << QStringLiteral("1 個あったため") << QStringLiteral("a\uFFFDb");
            QTest::newRow(qPrintable(format + QStringLiteral(": long, not UTF-8")))
                << longNotUtf8 << format << 0 << QStringLiteral("1 個あったため")
                << QStringLiteral("a\uFFFDb") + QString(5000, QLatin1Char('x'));
        }
    }
    void brokenTexts()
    {
        QFETCH(QByteArray, sql);
        QFETCH(QString, format);
        QFETCH(int, status);
        QFETCH(QString, told);
        QFETCH(QString, cell);
        const QString out = m_tmp.filePath(QStringLiteral("broken.") + format);
        QFile::remove(out);
        const test::BatchResult r = run(kMainIni, sql, { QStringLiteral("-o"), out });
        QVERIFY2(r.status == status, qPrintable(r.err));
        QVERIFY2(r.err.contains(told), qPrintable(r.err));
        if (status != 0) {
            QVERIFY(!QFile::exists(out));
            return;
        }
        QString first;
        if (format == QLatin1String("csv")) {
            QFile file(out);
            QVERIFY(file.open(QIODevice::ReadOnly));
            first = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n")).value(1);
        } else {
            test::XlsxReader book;
            QVERIFY2(book.load(out), qPrintable(book.error()));
            QVERIFY(book.cell(2, 1));
            first = book.cell(2, 1)->value;
        }
        QCOMPARE(first, cell);
    }
};

QTEST_GUILESS_MAIN(TestBatchSqliteHostile)
#include "test_batch_sqlite_hostile.moc"
