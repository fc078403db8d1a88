// A multi-choice list through the real joken-batch: --set repeated ticks
// entries and the report gives exactly their rows on SQLite, PostgreSQL and
// MariaDB (the workbook read back); --list shows what is ticked; a value
// that is no entry, nothing ticked and a PRINT.SQL without the list's marker
// are told, naming the list. A long list (70,000 entries from ITEM_SQL, or
// the 32,767 that ITEM_COUNT allows) takes 3,000 ticks alike.

#include "support/CheckListMainIni.h"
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

// Five shops in four regions, with 東京 held by both a and d, so one ticked entry can bring two
// rows. The leading DROP lets the script run where a shop table already exists.
const char* const kShops
    = "DROP TABLE IF EXISTS shop; CREATE TABLE shop(name varchar(10), region varchar(10), "
      "code varchar(10)); INSERT INTO shop VALUES ('a', '東京', '1'), ('b', '大阪', '2'), "
      "('c', '名古屋', '3'), ('d', '東京', '4'), ('e', '札幌', '5');";

// Text never compared with a number, so that every driver binds it alike.
const char* const kQuery
    = "SELECT name FROM shop WHERE name <> COALESCE(?, '-') AND region IN (?) AND code >= ? "
      "ORDER BY name";

// The long list's table: customer n is named 顧客 and n in six digits.
constexpr int kCustomers = 70000;
// The 70000 in the recursive query is written out and has to equal kCustomers, and %06d has to
// give the same text as customer(). If they differ, the tests tick names that the table does not
// hold.
const char* const kCustomersSql
    = "CREATE TABLE customer(n INTEGER PRIMARY KEY, name TEXT); "
      "WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < 70000) "
      "INSERT INTO customer SELECT n, printf('顧客 %06d', n) FROM k;";

// Pads the number with zeros to six digits: 42 becomes 顧客 000042. The text serves as list entry,
// ticked value and expected cell alike.
QString customer(int n)
{
    return QStringLiteral("顧客 %1").arg(n, 6, 10, QLatin1Char('0'));
}

// A report whose one condition is a multi-choice list of customers with
// `listKeys` (ITEM_SQL, or ITEM_COUNT and ITEM_TEXTk); the query gives the
// ticked customers' rows.
QByteArray customerListMainIni(const QByteArray& listKeys)
{
    // [CONTROL1] is the last section, so the keys appended at the end belong to the list itself.
    // `listKeys` therefore has to be plain key lines without a section heading.
    return "[CAPTION]\nCAPTION=顧客\n[FORM]\nHEIGHT=4635\nWIDTH=7905\n"
           "[TAB_COUNT]\nCOUNT=1\n[TAB1]\nCAPTION=条件\n[CONTROL_COUNT]\nCOUNT=1\n"
           "[CONTROL1]\nTYPE=CHECKLIST\nTOP=300\nLEFT=300\nTAB=1\nWIDTH=2500\nHEIGHT=1200\n"
        + listKeys;
}

} // namespace

// The tests share one sandbox, one set of databases and one output path. A test that reads the
// workbook, or asserts that there is none, deletes the old file first; otherwise a run that wrote
// nothing would be judged by an earlier one.
class TestBatchCheckList : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::OdbcSandbox> m_odbc;
    std::unique_ptr<test::TestDatabases> m_databases;
    QTemporaryDir m_tmp;

    // Writes the report afresh into the one folder named report. A second call replaces what the
    // first one wrote, so a returned path is good only until the next call.
    QString folderFor(const test::TestDatabase& db, const QByteArray& sql, const QString& noneChecked = {})
    {
        const QString folder = m_tmp.filePath(QStringLiteral("report"));
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        test::writeFile(folder + QStringLiteral("/MAIN.INI"), test::checkListMainIni(noneChecked).toUtf8());
        test::writeFile(folder + QStringLiteral("/CONNECT.INI"), test::connectIni(db));
        test::writeFile(folder + QStringLiteral("/PRINT.SQL"), sql);
        return folder;
    }

    QString outPath() const { return m_tmp.filePath(QStringLiteral("out.xlsx")); }

    QString longListFolder(const QByteArray& listKeys)
    {
        const QString folder = m_tmp.filePath(QStringLiteral("customers"));
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        test::writeFile(folder + QStringLiteral("/MAIN.INI"), customerListMainIni(listKeys));
        test::writeFile(folder + QStringLiteral("/CONNECT.INI"), "[CONNECT]\nDSN=Customers\nUID=\n");
        // The one ? stands for the whole list of ticks. ORDER BY n makes the order of the rows
        // independent of the order of the ticks.
        test::writeFile(folder + QStringLiteral("/PRINT.SQL"),
            "SELECT n, name FROM customer WHERE name IN (?) ORDER BY n");
        return folder;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_odbc = std::make_unique<test::OdbcSandbox>();
        m_databases = std::make_unique<test::TestDatabases>(*m_odbc);
        m_databases->addSqlite(
            QStringLiteral("Shop"), m_tmp.filePath(QStringLiteral("shops.db")), QString::fromUtf8(kShops));
        m_databases->addPostgres(QStringLiteral("Shop"),
            [](const QString& name) { test::OdbcSandbox::psql(QString::fromUtf8(kShops), name); });
        m_databases->addMariadb(QStringLiteral("Shop"),
            [](const QString& name) { test::OdbcSandbox::mariadb(QString::fromUtf8(kShops), name); });
        // Customers is registered with the sandbox alone and not in m_databases, so the long lists
        // run on SQLite only. What addSqliteDsn returns tells sqlite which database to fill.
        test::OdbcSandbox::sqlite(
            m_odbc->addSqliteDsn(QStringLiteral("Customers")), QString::fromUtf8(kCustomersSql));
    }

    // 3,000 ticks on a long list, every 23rd (or 10th) customer from the
    // last one back and 50 of them twice: the workbook holds exactly their
    // rows, each once; --list marks them; a last value that is no entry is
    // refused, naming it.
    void longListTakesThousandsOfTicks_data()
    {
        QTest::addColumn<QByteArray>("listKeys");
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("step");
        // The step must keep the lowest tick above 0: here 70,000 - 2,949 × 23 = 2,173, and for
        // the typed list 32,767 - 2,949 × 10 = 3,277.
        QTest::newRow("ITEM_SQL, 70,000 entries")
            << QByteArray("ITEM_SQL=SELECT name FROM customer ORDER BY n\n") << kCustomers << 23;
        // The most that ITEM_COUNT takes.
        constexpr int kTyped = 32767;
        QByteArray typed = "ITEM_COUNT=" + QByteArray::number(kTyped) + '\n';
        for (int n = 1; n <= kTyped; ++n) {
            typed += QStringLiteral("ITEM_TEXT%1=%2\n").arg(n).arg(customer(n)).toUtf8();
        }
        QTest::newRow("ITEM_TEXTk, 32,767 entries") << typed << kTyped << 10;
    }
    void longListTakesThousandsOfTicks()
    {
        QFETCH(QByteArray, listKeys);
        QFETCH(int, entries);
        QFETCH(int, step);
        constexpr int kDistinct = 2950;
        QStringList ticks;
        QStringList expected; // in the query's order
        for (int k = 0; k < kDistinct; ++k) {
            // k = 0 gives the last entry of the list. Ticks go from high to low while `expected`
            // is filled from the front, so it ends up ascending, as the query sorts.
            const int n = entries - k * step;
            ticks << QStringLiteral("--set=1=%1").arg(customer(n));
            expected.prepend(customer(n));
        }
        // Repeats ticks 0, 7, 14 up to 343, which makes 2,950 + 50 = 3,000 arguments. `expected`
        // does not grow, so a repeated tick must not repeat its row.
        for (int k = 0; k < 50; ++k) {
            ticks << ticks.at(k * 7);
        }
        QCOMPARE(ticks.size(), 3000);
        const QString folder = longListFolder(listKeys);
        const test::TestDatabase db { QStringLiteral("Customers"), QString(), QString() };

        QFile::remove(outPath());
        const test::BatchResult run = test::runBatchWithPassword(
            db, ticks + QStringList { QStringLiteral("-q"), QStringLiteral("-o"), outPath(), folder });
        QVERIFY2(run.status == 0, qPrintable(run.err.left(2000)));
        test::XlsxReader book;
        QVERIFY2(book.load(outPath()), qPrintable(book.error()));
        QStringList names;
        // Row 1 holds the headings, and name is the second column of the SELECT. A missing cell
        // becomes an empty text, which then fails the comparison.
        for (int row = 2; row <= book.lastRow(); ++row) {
            names << book.cell(row, 2).value_or(test::XlsxCell {}).value;
        }
        QCOMPARE(names.size(), expected.size());
        QCOMPARE(names, expected);

        const test::BatchResult listed
            = test::runBatchWithPassword(db, ticks + QStringList { QStringLiteral("--list"), folder });
        QVERIFY2(listed.status == 0, qPrintable(listed.err.left(2000)));
        // The 50 repeats leave their entries ticked once, so 2,950 marks are expected and not
        // 3,000. The rest are open: 67,050 of 70,000, or 29,817 of 32,767.
        QCOMPARE(listed.out.count(QStringLiteral("[x] ")), kDistinct);
        QCOMPARE(listed.out.count(QStringLiteral("[ ] ")), entries - kDistinct);
        // The counts alone would not show that the marks sit on the right entries. With 70,000
        // entries, 69,977 is ticked (k = 1) and its neighbour 69,978 is not.
        QVERIFY(listed.out.contains(
            QStringLiteral("[x] %1、[ ] %2").arg(customer(entries - step), customer(entries - step + 1))));

        // In the typed case this is customer 32,768, who has a row in the table but is not in the
        // list, so the refusal must come from the list and not from the query. In the ITEM_SQL
        // case 70,001 is in neither.
        const QString stranger = customer(entries + 1);
        QFile::remove(outPath());
        const test::BatchResult refused = test::runBatchWithPassword(db,
            ticks
                + QStringList { QStringLiteral("--set=1=%1").arg(stranger), QStringLiteral("-q"),
                    QStringLiteral("-o"), outPath(), folder });
        QCOMPARE(refused.status, 2);
        QVERIFY2(refused.err.contains(QStringLiteral("条件 1 の値「%1」は使えません").arg(stranger)),
            qPrintable(refused.err.left(2000)));
        // One bad value refuses the whole run, though 3,000 valid ticks stand before it.
        QVERIFY(!QFile::exists(outPath()));
    }

    // Two entries ticked: the rows of those two regions, on each database.
    void twoTickedGiveTheirRows_data() { test::TestDatabases::addRows(); }
    // Control 3 is the list. The ticks use both spellings, --set with a separate value and --set=,
    // and name 名古屋 before 東京, while the rows still come by name: a and d from 東京, c from 名古屋.
    void twoTickedGiveTheirRows()
    {
        QFETCH(QString, database);
        const test::TestDatabase* found = m_databases->find(database);
        // find gives null for a database that is not there, which skips this row instead of
        // failing it.
        if (!found) {
            QSKIP("test server not running");
        }
        const test::TestDatabase db = *found;
        QFile::remove(outPath());
        const test::BatchResult run = test::runBatchWithPassword(db,
            { QStringLiteral("-q"), QStringLiteral("-o"), outPath(), QStringLiteral("--set"),
                QStringLiteral("3=名古屋"), QStringLiteral("--set=3=東京"), folderFor(db, kQuery) });
        QVERIFY2(run.status == 0, qPrintable(run.err));
        test::XlsxReader book;
        QVERIFY2(book.load(outPath()), qPrintable(book.error()));
        QStringList names;
        for (int row = 2; row <= book.lastRow(); ++row) {
            names << book.cell(row, 1).value_or(test::XlsxCell {}).value;
        }
        QCOMPARE(names, (QStringList { QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("d") }));
    }

    // What a user of joken-batch meets without a database answer.
    void toldAtTheCommandLine_data()
    {
        QTest::addColumn<QString>("noneChecked");
        QTest::addColumn<QByteArray>("sql");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("said"); // in standard output and error
        // `status` is joken-batch's exit code. The rows expect 0 for --list, 2 for an unusable
        // value, 3 when nothing is ticked and 5 when PRINT.SQL lacks the list's marker.
        QTest::newRow("--list shows the ticks")
            << QString() << QByteArray(kQuery)
            << QStringList { QStringLiteral("--list"), QStringLiteral("--set"), QStringLiteral("3=大阪") }
            << 0
            << QStringList { QStringLiteral("CHECKLIST"), QStringLiteral("[ ] 東京、[x] 大阪、[ ] 名古屋") };
        QTest::newRow("--list with nothing ticked and ALL")
            << QStringLiteral("ALL") << QByteArray(kQuery) << QStringList { QStringLiteral("--list") } << 0
            << QStringList { QStringLiteral("チェックなし＝すべての項目") };
        // 東京 is a valid entry, yet one wrong value beside it is enough for the refusal. The
        // message has to hold the wrong value, the list's name and 名古屋, an entry that would have
        // been accepted.
        QTest::newRow("a value that is no entry")
            << QString() << QByteArray(kQuery)
            << QStringList { QStringLiteral("--set"), QStringLiteral("3=東京"), QStringLiteral("--set"),
                   QStringLiteral("3=福岡") }
            << 2 << QStringList { QStringLiteral("福岡"), QStringLiteral("地域"), QStringLiteral("名古屋") };
        QTest::newRow("nothing ticked is refused") << QString() << QByteArray(kQuery) << QStringList() << 3
                                                   << QStringList { QStringLiteral("「地域」") };
        QTest::newRow("no marker for the list")
            << QString() << QByteArray("SELECT name FROM shop WHERE region IN (?) AND code >= ?")
            << QStringList { QStringLiteral("--set"), QStringLiteral("3=東京") } << 5
            << QStringList { QStringLiteral("「地域」"), QStringLiteral("PRINT.SQL") };
    }
    void toldAtTheCommandLine()
    {
        QFETCH(QString, noneChecked);
        QFETCH(QByteArray, sql);
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QStringList, said);
        const test::TestDatabase db = *m_databases->find(QStringLiteral("SQLite"));
        const test::BatchResult run = test::runBatchWithPassword(db,
            args << QStringLiteral("-q") << QStringLiteral("-o") << outPath()
                 << folderFor(db, sql, noneChecked));
        QCOMPARE(run.status, status);
        for (const QString& words : said) {
            QVERIFY2((run.out + run.err).contains(words), qPrintable(run.out + run.err));
        }
    }

    // --check knows the type and its keys, measures the list by WIDTH x
    // HEIGHT, and names the list whose marker is missing.
    void check_data()
    {
        QTest::addColumn<QString>("from"); // replaced in the MAIN.INI above
        QTest::addColumn<QString>("to");
        QTest::addColumn<QByteArray>("sql");
        QTest::addColumn<QStringList>("found"); // "code:key" of each finding past notes
        const QByteArray sql(kQuery);
        QTest::newRow("clean") << QString() << QString() << sql << QStringList();
        // The missing marker is found twice, by the general count and by the check for lists.
        // Neither finding has a key, hence the bare colon.
        QTest::newRow("no marker for the list")
            << QString() << QString() << QByteArray("SELECT name FROM shop WHERE region IN (?) AND code >= ?")
            << QStringList { QStringLiteral("marker-count:"), QStringLiteral("checklist-marker:") };
        QTest::newRow("taller list covers the number field")
            << QStringLiteral("HEIGHT=1200") << QStringLiteral("HEIGHT=1500") << sql
            << QStringList { QStringLiteral("overlap:LEFT") };
        QTest::newRow("height 0") << QStringLiteral("HEIGHT=1200") << QStringLiteral("HEIGHT=0") << sql
                                  << QStringList { QStringLiteral("zero-height:HEIGHT") };
        // The last entry's line is matched with its line end and written back, so the new key
        // lands on a line of its own in the same section.
        QTest::newRow("other NONE_CHECKED word")
            << QStringLiteral("ITEM_TEXT3=名古屋\n")
            << QStringLiteral("ITEM_TEXT3=名古屋\nNONE_CHECKED=ANY\n") << sql
            << QStringList { QStringLiteral("none-checked:NONE_CHECKED") };
    }
    void check()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QByteArray, sql);
        QFETCH(QStringList, found);
        const test::TestDatabase db = *m_databases->find(QStringLiteral("SQLite"));
        const QString folder = folderFor(db, sql);
        if (!from.isEmpty()) {
            // Overwrites the MAIN.INI that folderFor has just written. If `from` no longer occurs
            // in that text, nothing changes and the row fails for want of its finding.
            test::writeFile(
                folder + QStringLiteral("/MAIN.INI"), test::checkListMainIni().replace(from, to).toUtf8());
        }
        const test::BatchResult run = test::runBatchWithPassword(db, { QStringLiteral("--check"), QStringLiteral("--json"), folder });
        QStringList codes;
        for (const QJsonValue& f :
            QJsonDocument::fromJson(run.out.toUtf8()).object()[QStringLiteral("findings")].toArray()) {
            // Findings are kept in the order reported, so a row that expects two must list them in
            // that order.
            if (f[QStringLiteral("severity")].toString() != QLatin1String("note")) {
                codes << f[QStringLiteral("code")].toString() + QLatin1Char(':')
                        + f[QStringLiteral("key")].toString();
            }
        }
        QCOMPARE(codes, found);
        // Errors stop the report; warnings do not.
        const bool error = found.contains(QStringLiteral("checklist-marker:"))
            || found.contains(QStringLiteral("none-checked:NONE_CHECKED"));
        // An overlap or a height of 0 is reported with exit code 0; only the two findings tested
        // above make it 1.
        QCOMPARE(run.status, error ? 1 : 0);
    }
};

// Runs the tests on a QCoreApplication, so no display is needed. The .moc include below is
// required because the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestBatchCheckList)
#include "test_batch_checklist.moc"
