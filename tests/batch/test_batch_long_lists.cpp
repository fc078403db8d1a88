// joken-batch with a multi-choice list as long as a database can hold, on
// SQLite, PostgreSQL and MariaDB. A list's ticked values go to the query
// one marker each, and drivers fail beyond their limit (PostgreSQL's lost
// its way beyond 7,498 and crashed with 40,000): up to the limit the right
// rows come back, beyond it the run is refused before the query reaches
// the driver, with a message that names the list, the counts and the
// limit, exit status 3 and a JSON line. Nothing ticked under
// NONE_CHECKED=ALL passes every entry however many: beyond the limit the
// list's own query stands in for them, for text and integer columns alike.

#include "support/OdbcSandbox.h"
#include "support/TestData.h"
#include "support/TestDatabases.h"
#include "support/TestFiles.h"
#include "support/XlsxReader.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace joken;

namespace {

constexpr int kItems = 70000;

// A list of the first `entries` items' `columns`; PRINT.SQL counts the
// items whose `column` is among the values passed.
QByteArray mainIni(int entries, const QByteArray& columns = "t")
{
    return "[CAPTION]\nCAPTION=long\n[FORM]\nHEIGHT=4635\nWIDTH=7905\n[TAB_COUNT]\nCOUNT=1\n[TAB1]\nCAPTION=t\n"
           "[CONTROL_COUNT]\nCOUNT=2\n[CONTROL1]\nTYPE=LABEL\nTOP=100\nLEFT=100\nTAB=1\nCAPTION=品目\n"
           "[CONTROL2]\nTYPE=CHECKLIST\nTOP=100\nLEFT=1200\nTAB=1\nWIDTH=1800\nHEIGHT=1200\nNONE_CHECKED=ALL\n"
           "ITEM_SQL=SELECT "
        + columns + " FROM items WHERE k <= " + QByteArray::number(entries) + " ORDER BY k;\n";
}

// The most values each database takes in one statement through its driver.
int limitOf(const QString& database)
{
    if (database == QLatin1String("PostgreSQL")) {
        return 7498;
    }
    return database == QLatin1String("MariaDB") ? 32767 : 32766;
}

} // namespace

class TestBatchLongLists : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::OdbcSandbox> m_odbc;
    std::unique_ptr<test::TestDatabases> m_databases;
    QTemporaryDir m_tmp;

    test::BatchResult run(const test::TestDatabase& db, const QByteArray& main, const QStringList& args,
        const QByteArray& column = "t")
    {
        const QString folder = m_tmp.filePath(QStringLiteral("report"));
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        test::writeFile(folder + QStringLiteral("/MAIN.INI"), main);
        test::writeFile(folder + QStringLiteral("/CONNECT.INI"), test::connectIni(db));
        test::writeFile(folder + QStringLiteral("/PRINT.SQL"), "SELECT count(*) AS n FROM items WHERE " + column + " IN (?)");
        return test::runBatchWithPassword(db, QStringList(args) << folder, 600000);
    }

    static qint64 rowsCounted(const QString& workbook)
    {
        test::XlsxReader book;
        if (!book.load(workbook) || !book.cell(2, 1)) {
            return -1;
        }
        return book.cell(2, 1)->value.toLongLong();
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_odbc = std::make_unique<test::OdbcSandbox>();
        m_databases = std::make_unique<test::TestDatabases>(*m_odbc);
        const QString n = QString::number(kItems);
        m_databases->addSqlite(QStringLiteral("Long"), m_tmp.filePath(QStringLiteral("long.db")),
            QStringLiteral("CREATE TABLE items(k integer, t varchar(10)); "
                           "WITH RECURSIVE s(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM s WHERE k < %1) "
                           "INSERT INTO items SELECT k, 'k' || k FROM s;")
                .arg(n));
        m_databases->addPostgres(QStringLiteral("Long"), [&](const QString& name) {
            test::OdbcSandbox::psql(QStringLiteral("CREATE TABLE items(k integer, t varchar(10)); "
                                                   "INSERT INTO items SELECT g, 'k' || g FROM generate_series(1, %1) g;")
                                        .arg(n),
                name);
        });
        m_databases->addMariadb(QStringLiteral("Long"), [&](const QString& name) {
            test::OdbcSandbox::mariadb(QStringLiteral("CREATE TABLE items(k integer, t varchar(10)); "
                                                      "INSERT INTO items SELECT seq, CONCAT('k', seq) FROM seq_1_to_%1;")
                                           .arg(n),
                name);
        });
    }

    // Nothing ticked under NONE_CHECKED=ALL: every entry of the list goes,
    // written out up to the limit, as the list's query beyond it.
    void everyEntry_data()
    {
        QTest::addColumn<QString>("database");
        QTest::addColumn<int>("entries");
        QTest::addColumn<QByteArray>("column");
        for (const QString& database : test::TestDatabases::names()) {
            for (const int entries : { 1, 7498, 7499, 32766, 32767, 40000, kItems }) {
                QTest::newRow(qPrintable(QStringLiteral("%1 %2 text").arg(database).arg(entries)))
                    << database << entries << QByteArray("t");
            }
            QTest::newRow(qPrintable(QStringLiteral("%1 %2 integer").arg(database).arg(kItems)))
                << database << kItems << QByteArray("k");
        }
    }
    void everyEntry()
    {
        QFETCH(QString, database);
        QFETCH(int, entries);
        QFETCH(QByteArray, column);
        const test::TestDatabase* db = m_databases->find(database);
        if (!db) {
            QSKIP("test server not running");
        }
        const QString out = m_tmp.filePath(QStringLiteral("out.xlsx"));
        QFile::remove(out);
        const test::BatchResult r = run(*db, mainIni(entries, column),
            { QStringLiteral("--json"), QStringLiteral("-q"), QStringLiteral("-o"), out }, column);
        QVERIFY2(r.status == 0, qPrintable(r.err + r.out));
        QCOMPARE(rowsCounted(out), qint64 { entries });
    }

    // Ticked entries are written out: one more than the database takes is
    // refused with the counts, exit status 3 and a JSON line; as many as
    // it takes find their rows.
    void tickedUpToTheLimit_data() { test::TestDatabases::addRows(); }
    void tickedUpToTheLimit()
    {
        QFETCH(QString, database);
        const test::TestDatabase* db = m_databases->find(database);
        if (!db) {
            QSKIP("test server not running");
        }
        const int limit = limitOf(database);
        const QString out = m_tmp.filePath(QStringLiteral("ticked.xlsx"));
        for (const int ticked : { limit + 1, limit }) {
            QFile::remove(out);
            QStringList args { QStringLiteral("--json"), QStringLiteral("-q"), QStringLiteral("-o"), out };
            for (int k = 1; k <= ticked; ++k) {
                args << QStringLiteral("--set") << QStringLiteral("2=k%1").arg(k);
            }
            const test::BatchResult r = run(*db, mainIni(kItems), args);
            const QJsonObject result
                = QJsonDocument::fromJson(r.out.trimmed().split(QLatin1Char('\n')).last().toUtf8()).object();
            QCOMPARE(result.value(QStringLiteral("exit_status")).toInt(-1), r.status);
            if (ticked == limit) {
                QVERIFY2(r.status == 0, qPrintable(r.err + r.out));
                QCOMPARE(rowsCounted(out), qint64 { limit });
                continue;
            }
            QVERIFY2(r.status == 3, qPrintable(QString::number(r.status) + r.err + r.out));
            const QLocale locale(QLocale::Japanese, QLocale::Japan);
            const QString message = r.err + r.out;
            QVERIFY2(message.contains(QStringLiteral("「品目」")) && message.contains(locale.toString(limit))
                    && message.contains(locale.toString(ticked)),
                qPrintable(message));
            QVERIFY(!QFile::exists(out));
        }
    }

    // A list whose query gives more than its entries cannot stand in for
    // them: too long to write out, it is refused.
    void everyEntryOfATwoColumnList()
    {
        const test::TestDatabase* db = m_databases->find(QStringLiteral("SQLite"));
        const QString out = m_tmp.filePath(QStringLiteral("two.xlsx"));
        const test::BatchResult r = run(*db, mainIni(40000, "t, k"), { QStringLiteral("-q"), QStringLiteral("-o"), out });
        QVERIFY2(r.status == 3, qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("「品目」")), qPrintable(r.err));
        QVERIFY(!QFile::exists(out));
    }

    // Ticked entries at both ends of a long list find their rows.
    void tickedInALongList_data() { test::TestDatabases::addRows(); }
    void tickedInALongList()
    {
        QFETCH(QString, database);
        const test::TestDatabase* db = m_databases->find(database);
        if (!db) {
            QSKIP("test server not running");
        }
        const QString out = m_tmp.filePath(QStringLiteral("ticked.xlsx"));
        const test::BatchResult r = run(*db, mainIni(kItems),
            { QStringLiteral("--set"), QStringLiteral("2=k1"), QStringLiteral("--set"), QStringLiteral("2=k70000"),
                QStringLiteral("-q"), QStringLiteral("-o"), out });
        QVERIFY2(r.status == 0, qPrintable(r.err));
        QCOMPARE(rowsCounted(out), qint64 { 2 });
    }
};

QTEST_GUILESS_MAIN(TestBatchLongLists)
#include "test_batch_long_lists.moc"
