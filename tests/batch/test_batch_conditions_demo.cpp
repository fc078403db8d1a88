// The conditions demo (demo/conditions) through joken-batch on SQLite,
// PostgreSQL and MariaDB, each with the demo's rows and its own PRINT.SQL:
// last month's dates from their formulas, the customer list following the
// chosen region, and a CHECKLIST of product groups filled by a query whose
// ticked entries fill `IN (?)`. Every database gives the rows SQLite counts
// for the same conditions.

#include "support/OdbcSandbox.h"
#include "support/Require.h"
#include "support/TestData.h"
#include "support/TestDatabases.h"
#include "support/TestFiles.h"
#include "support/XlsxReader.h"

#include <QDate>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace joken;

namespace {

// Loading order for the servers: sales rows name a customer code and a product id, so the two
// tables they point to come first.
const QStringList kTables { QStringLiteral("customers"), QStringLiteral("products"),
    QStringLiteral("sales") };

// The folder of demo/conditions with the database's PRINT.SQL; SQLite's is the demo's own.
QString dialectOf(const QString& database)
{
    // A name other than the two servers gives an empty text, so the path becomes
    // demo/conditions/PRINT.SQL itself.
    return database == QLatin1String("PostgreSQL") ? QStringLiteral("/postgresql")
        : database == QLatin1String("MariaDB")     ? QStringLiteral("/mariadb")
                                                   : QString();
}

} // namespace

// One SQLite file, m_database, plays three parts: it is a database under test, the source of the
// rows loaded into the servers, and the reference whose counts the reports are compared with.
class TestBatchConditionsDemo : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::OdbcSandbox> m_odbc;
    std::unique_ptr<test::TestDatabases> m_databases;
    QTemporaryDir m_tmp;
    QString m_database;

    // Joins the tables in the sqlite3 program, past joken-batch and ODBC, and pastes `where` into
    // the statement as it is. The count comes back as text; if sqlite3 fails, the text is empty
    // and matches no row count.
    QString sqliteCount(const QString& where) const
    {
        QProcess p;
        p.start(QStringLiteral("sqlite3"),
            { m_database,
                QStringLiteral("SELECT count(*) FROM sales s JOIN customers c ON c.code = s.customer_code "
                               "JOIN products p ON p.id = s.product_id WHERE ")
                    + where });
        p.waitForFinished();
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    // `name` has to be a registered database, which the callers verify first. Each data source
    // gets its own folder, with the same MAIN.INI throughout and only PRINT.SQL and CONNECT.INI
    // differing.
    test::BatchResult runBatch(const QString& name, const QStringList& args)
    {
        const test::TestDatabase& db = *m_databases->find(name);
        const QString folder = m_tmp.filePath(QStringLiteral("report-") + db.dsn);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        const QString demo = test::sourcePath(QStringLiteral("demo/conditions"));
        test::writeFile(
            folder + QStringLiteral("/MAIN.INI"), test::readAll(demo + QStringLiteral("/MAIN.INI")));
        test::writeFile(folder + QStringLiteral("/PRINT.SQL"),
            test::readAll(demo + dialectOf(name) + QStringLiteral("/PRINT.SQL")));
        test::writeFile(folder + QStringLiteral("/CONNECT.INI"), test::connectIni(db));
        return test::runBatchWithPassword(db, QStringList(args) << folder);
    }

    // The demo's rows from the SQLite file, for a server's own tables.
    QString tableRows(const QString& table, const QStringList& mode) const
    {
        // `mode` goes before the file name because sqlite3 takes its options there. SELECT * gives
        // the columns in SQLite's order, so each server's create-tables.sql has to declare them in
        // the same order.
        QProcess dump;
        dump.start(QStringLiteral("sqlite3"), QStringList(mode) << m_database << QStringLiteral("SELECT * FROM ") + table);
        dump.waitForFinished();
        return QString::fromUtf8(dump.readAllStandardOutput());
    }

    void loadPostgres(const QString& name) const
    {
        QString load = test::readText(test::sourcePath(QStringLiteral("demo/postgresql/create-tables.sql")));
        for (const QString& table : kTables) {
            // The rows follow their COPY statement inside the script, and a line with only \. ends
            // them. Without that line psql would read the next COPY as data.
            load += QStringLiteral("COPY %1 FROM STDIN WITH (FORMAT csv);\n").arg(table)
                + tableRows(table, { QStringLiteral("-csv") }) + QStringLiteral("\\.\n");
        }
        test::OdbcSandbox::psql(load, name);
    }

    void loadMariadb(const QString& name) const
    {
        QString load = test::readText(test::sourcePath(QStringLiteral("demo/mariadb/create-tables.sql")));
        for (const QString& table : kTables) {
            // .mode insert makes sqlite3 print each row as an INSERT into the table named after
            // it, so the output joins the script as it is.
            load += tableRows(table, { QStringLiteral("-cmd"), QStringLiteral(".mode insert ") + table });
        }
        test::OdbcSandbox::mariadb(load, name);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_odbc = std::make_unique<test::OdbcSandbox>();
        m_databases = std::make_unique<test::TestDatabases>(*m_odbc);
        m_database = m_tmp.filePath(QStringLiteral("demo.db"));
        // SQLite must come first: loadPostgres and loadMariadb read their rows from the file this
        // call fills.
        m_databases->addSqlite(QStringLiteral("Forms"), m_database,
            test::readText(test::sourcePath(QStringLiteral("demo/create-demo-db.sql"))));
        m_databases->addPostgres(QStringLiteral("Forms"), [this](const QString& name) { loadPostgres(name); });
        m_databases->addMariadb(QStringLiteral("Forms"), [this](const QString& name) { loadMariadb(name); });
    }

    // A region, two ticked product groups, last month: the rows SQLite counts.
    void regionAndGroupsOfLastMonth_data() { test::TestDatabases::addRows(); }
    void regionAndGroupsOfLastMonth()
    {
        QFETCH(QString, database);
        const QString& name = database;
        // The macros come before the lookup, so a server that is not there is told by them and not
        // as a failed find.
        if (name == QLatin1String("PostgreSQL")) {
            JOKEN_REQUIRE_POSTGRES();
        } else if (name == QLatin1String("MariaDB")) {
            JOKEN_REQUIRE_MARIADB();
        }
        QVERIFY(m_databases->find(name));
        const QDate today = QDate::currentDate();
        // Going to the first of the month before stepping back keeps the day valid in each month.
        // On 15 March 2026 this gives 1 February, and a month later less a day gives 28 February.
        const QDate first = QDate(today.year(), today.month(), 1).addMonths(-1);
        const QDate last = first.addMonths(1).addDays(-1);
        const QString expected
            = sqliteCount(QStringLiteral(
                "s.sale_date BETWEEN '%1' AND '%2' AND c.region = '九州' AND p.category IN ('飲料', '菓子')")
                              .arg(first.toString(Qt::ISODate), last.toString(Qt::ISODate)));

        const QString out = m_tmp.filePath(name + QStringLiteral(".xlsx"));
        // No date is set, so last month has to come from MAIN.INI's own formulas. 6 is the region
        // and 11 the product groups, ticked twice.
        const test::BatchResult run = runBatch(name,
            { QStringLiteral("-o"), out, QStringLiteral("--set"), QStringLiteral("6=九州"),
                QStringLiteral("--set"), QStringLiteral("11=飲料"), QStringLiteral("--set"),
                QStringLiteral("11=菓子") });
        QVERIFY2(run.status == 0, qPrintable(run.err));
        test::XlsxReader book;
        QVERIFY2(book.load(out), qPrintable(book.error()));
        QCOMPARE(QString::number(book.lastRow() - 1), expected);
        // An equal count could still be made of wrong rows, so each row's region and group are
        // checked too. With an expected count of 0 the loop does not run.
        for (int row = 2; row <= book.lastRow(); ++row) {
            QCOMPARE(book.cell(row, 4)->value, QStringLiteral("九州"));
            const QString group = book.cell(row, 5)->value;
            QVERIFY2(group == QStringLiteral("飲料") || group == QStringLiteral("菓子"), qPrintable(group));
        }
    }

    // The customer list follows the region: a customer of another region is
    // refused by name, one of the region is taken.
    void customerFollowsRegion_data() { test::TestDatabases::addRows(); }
    void customerFollowsRegion()
    {
        QFETCH(QString, database);
        const QString& name = database;
        if (name == QLatin1String("PostgreSQL")) {
            JOKEN_REQUIRE_POSTGRES();
        } else if (name == QLatin1String("MariaDB")) {
            JOKEN_REQUIRE_MARIADB();
        }
        QVERIFY(m_databases->find(name));
        // 高橋食品 is a customer of 西日本.
        test::BatchResult run = runBatch(name,
            { QStringLiteral("--list"), QStringLiteral("--set"), QStringLiteral("6=九州"),
                QStringLiteral("--set"), QStringLiteral("8=高橋食品") });
        QCOMPARE(run.status, 2);
        QVERIFY2(run.err.contains(QStringLiteral("高橋食品")), qPrintable(run.err));
        // Only the region changes and the customer stays, so the refusal above is tied to the
        // region and not to the name.
        run = runBatch(name,
            { QStringLiteral("--list"), QStringLiteral("--set"), QStringLiteral("6=西日本"),
                QStringLiteral("--set"), QStringLiteral("8=高橋食品") });
        QVERIFY2(run.status == 0, qPrintable(run.err));
        QVERIFY2(run.out.contains(QStringLiteral("高橋食品（一覧: (すべて)、")), qPrintable(run.out));
    }
};

QTEST_GUILESS_MAIN(TestBatchConditionsDemo)
#include "test_batch_conditions_demo.moc"
