// The conditions demo (demo/conditions) through joken-batch on SQLite,
// PostgreSQL and MariaDB, each with the demo's rows and its own PRINT.SQL:
// last month's dates from their formulas, the customer list following the
// chosen region, and a CHECKLIST of product groups filled by a query whose
// ticked entries fill `IN (?)`. Every database gives the rows SQLite counts
// for the same conditions.

#include "support/OdbcSandbox.h"
#include "support/Require.h"
#include "support/TestData.h"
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

const QStringList kTables { QStringLiteral("customers"), QStringLiteral("products"),
    QStringLiteral("sales") };

struct Database
{
    QString dsn;
    QString user;
    QString password;
    QString dialect; // the folder of demo/conditions with its PRINT.SQL; empty: SQLite's own
};

struct Run
{
    int status = -1;
    QString out;
    QString err;
};

} // namespace

class TestBatchConditionsDemo : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::OdbcSandbox> m_odbc;
    std::unique_ptr<test::OdbcSandbox::PostgresDatabase> m_postgres;
    std::unique_ptr<test::OdbcSandbox::MariadbDatabase> m_mariadb;
    QTemporaryDir m_tmp;
    QString m_database;
    QMap<QString, Database> m_databases;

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

    Run runBatch(const Database& db, const QStringList& args)
    {
        const QString folder = m_tmp.filePath(QStringLiteral("report-") + db.dsn);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        const QString demo = test::sourcePath(QStringLiteral("demo/conditions"));
        test::writeFile(
            folder + QStringLiteral("/MAIN.INI"), test::readAll(demo + QStringLiteral("/MAIN.INI")));
        test::writeFile(folder + QStringLiteral("/PRINT.SQL"),
            test::readAll(demo + (db.dialect.isEmpty() ? QString() : QLatin1Char('/') + db.dialect)
                + QStringLiteral("/PRINT.SQL")));
        test::writeFile(folder + QStringLiteral("/CONNECT.INI"),
            QStringLiteral("[CONNECT]\nDSN=%1\nUID=%2\n").arg(db.dsn, db.user).toUtf8());
        QProcess p;
        p.start(test::binaryPath(QStringLiteral("src/batch/joken-batch")),
            QStringList { QStringLiteral("--password-stdin") } << args << folder);
        p.write(db.password.toUtf8() + "\n");
        p.closeWriteChannel();
        Run run;
        if (!p.waitForFinished(300000)) {
            p.kill();
            p.waitForFinished();
            return run;
        }
        run.status = p.exitCode();
        run.out = QString::fromUtf8(p.readAllStandardOutput());
        run.err = QString::fromUtf8(p.readAllStandardError());
        return run;
    }

    void loadPostgres()
    {
        m_postgres = std::make_unique<test::OdbcSandbox::PostgresDatabase>();
        QString load = test::readText(test::sourcePath(QStringLiteral("demo/postgresql/create-tables.sql")));
        for (const QString& table : kTables) {
            QProcess dump;
            dump.start(QStringLiteral("sqlite3"),
                { QStringLiteral("-csv"), m_database, QStringLiteral("SELECT * FROM ") + table });
            QVERIFY(dump.waitForFinished());
            load += QStringLiteral("COPY %1 FROM STDIN WITH (FORMAT csv);\n").arg(table)
                + QString::fromUtf8(dump.readAllStandardOutput()) + QStringLiteral("\\.\n");
        }
        test::OdbcSandbox::psql(load, m_postgres->name());
        QVERIFY(m_odbc->addPostgresDsn(QStringLiteral("FormsPostgres"), m_postgres->name()));
        m_databases.insert(QStringLiteral("PostgreSQL"),
            Database { QStringLiteral("FormsPostgres"), test::OdbcSandbox::postgresUser(),
                test::OdbcSandbox::postgresPassword(), QStringLiteral("postgresql") });
    }

    void loadMariadb()
    {
        m_mariadb = std::make_unique<test::OdbcSandbox::MariadbDatabase>();
        QString load = test::readText(test::sourcePath(QStringLiteral("demo/mariadb/create-tables.sql")));
        for (const QString& table : kTables) {
            QProcess dump;
            dump.start(QStringLiteral("sqlite3"),
                { QStringLiteral("-cmd"), QStringLiteral(".mode insert ") + table, m_database,
                    QStringLiteral("SELECT * FROM ") + table });
            QVERIFY(dump.waitForFinished());
            load += QString::fromUtf8(dump.readAllStandardOutput());
        }
        test::OdbcSandbox::mariadb(load, m_mariadb->name());
        QVERIFY(m_odbc->addMariadbDsn(QStringLiteral("FormsMariadb"), m_mariadb->name()));
        m_databases.insert(QStringLiteral("MariaDB"),
            Database { QStringLiteral("FormsMariadb"), test::OdbcSandbox::mariadbUser(),
                test::OdbcSandbox::mariadbPassword(), QStringLiteral("mariadb") });
    }

    const Database* database(const QString& name) const
    {
        const auto found = m_databases.constFind(name);
        return found == m_databases.cend() ? nullptr : &*found;
    }

    static void addDatabaseRows()
    {
        QTest::addColumn<QString>("name");
        for (const char* name : { "SQLite", "PostgreSQL", "MariaDB" }) {
            QTest::newRow(name) << QString::fromLatin1(name);
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_odbc = std::make_unique<test::OdbcSandbox>();
        m_database = m_tmp.filePath(QStringLiteral("demo.db"));
        test::OdbcSandbox::sqlite(
            m_database, test::readText(test::sourcePath(QStringLiteral("demo/create-demo-db.sql"))));
        m_odbc->addSqliteDsn(QStringLiteral("FormsSqlite"), m_database);
        m_databases.insert(QStringLiteral("SQLite"), Database { QStringLiteral("FormsSqlite"), {}, {}, {} });
        if (test::OdbcSandbox::postgresAvailable()) {
            loadPostgres();
        }
        if (test::OdbcSandbox::mariadbAvailable()) {
            loadMariadb();
        }
    }

    // A region, two ticked product groups, last month: the rows SQLite counts.
    void regionAndGroupsOfLastMonth_data() { addDatabaseRows(); }
    void regionAndGroupsOfLastMonth()
    {
        QFETCH(QString, name);
        if (name == QLatin1String("PostgreSQL")) {
            JOKEN_REQUIRE_POSTGRES();
        } else if (name == QLatin1String("MariaDB")) {
            JOKEN_REQUIRE_MARIADB();
        }
        const Database* db = database(name);
        QVERIFY(db);
        const QDate today = QDate::currentDate();
        const QDate first = QDate(today.year(), today.month(), 1).addMonths(-1);
        const QDate last = first.addMonths(1).addDays(-1);
        const QString expected
            = sqliteCount(QStringLiteral(
                "s.sale_date BETWEEN '%1' AND '%2' AND c.region = '九州' AND p.category IN ('飲料', '菓子')")
                              .arg(first.toString(Qt::ISODate), last.toString(Qt::ISODate)));

        const QString out = m_tmp.filePath(name + QStringLiteral(".xlsx"));
        const Run run = runBatch(*db,
            { QStringLiteral("-o"), out, QStringLiteral("--set"), QStringLiteral("6=九州"),
                QStringLiteral("--set"), QStringLiteral("11=飲料"), QStringLiteral("--set"),
                QStringLiteral("11=菓子") });
        QVERIFY2(run.status == 0, qPrintable(run.err));
        test::XlsxReader book;
        QVERIFY2(book.load(out), qPrintable(book.error()));
        QCOMPARE(QString::number(book.lastRow() - 1), expected);
        for (int row = 2; row <= book.lastRow(); ++row) {
            QCOMPARE(book.cell(row, 4)->value, QStringLiteral("九州"));
            const QString group = book.cell(row, 5)->value;
            QVERIFY2(group == QStringLiteral("飲料") || group == QStringLiteral("菓子"), qPrintable(group));
        }
    }

    // The customer list follows the region: a customer of another region is
    // refused by name, one of the region is taken.
    void customerFollowsRegion_data() { addDatabaseRows(); }
    void customerFollowsRegion()
    {
        QFETCH(QString, name);
        if (name == QLatin1String("PostgreSQL")) {
            JOKEN_REQUIRE_POSTGRES();
        } else if (name == QLatin1String("MariaDB")) {
            JOKEN_REQUIRE_MARIADB();
        }
        const Database* db = database(name);
        QVERIFY(db);
        // 高橋食品 is a customer of 西日本.
        Run run = runBatch(*db,
            { QStringLiteral("--list"), QStringLiteral("--set"), QStringLiteral("6=九州"),
                QStringLiteral("--set"), QStringLiteral("8=高橋食品") });
        QCOMPARE(run.status, 2);
        QVERIFY2(run.err.contains(QStringLiteral("高橋食品")), qPrintable(run.err));
        run = runBatch(*db,
            { QStringLiteral("--list"), QStringLiteral("--set"), QStringLiteral("6=西日本"),
                QStringLiteral("--set"), QStringLiteral("8=高橋食品") });
        QVERIFY2(run.status == 0, qPrintable(run.err));
        QVERIFY2(run.out.contains(QStringLiteral("高橋食品（一覧: (すべて)、")), qPrintable(run.out));
    }
};

QTEST_GUILESS_MAIN(TestBatchConditionsDemo)
#include "test_batch_conditions_demo.moc"
