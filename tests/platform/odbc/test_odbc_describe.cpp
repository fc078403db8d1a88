// What a report author's check asks of a data source before anything runs:
// the markers and result columns of a prepared statement, the tables and the
// database product, on the real SQLite and PostgreSQL drivers.

#include "TestDatabases.h"

#include <QTest>
#include <map>

using namespace joken;
using namespace joken::odbc;
using joken::test::postgresDb;
using joken::test::sqliteDb;

class OdbcDescribeTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::TestDatabases> m_databases;

    Connection& connection(const QString& db) { return m_databases->shared(db); }
    static void addBothDatabases()
    {
        QTest::addColumn<QString>("db");
        QTest::newRow("sqlite") << sqliteDb;
        QTest::newRow("postgres") << postgresDb;
    }

private Q_SLOTS:
    void initTestCase() { m_databases = std::make_unique<test::TestDatabases>(); }
    void cleanupTestCase() { m_databases.reset(); }

    // The columns come with names, types and the way a cursor reads them,
    // and the markers are counted, all without running the statement.
    void columnsOfAPreparedQuery_data() { addBothDatabases(); }
    void columnsOfAPreparedQuery()
    {
        QFETCH(QString, db);
        JOKEN_REQUIRE_DATABASE(db);
        test::guarded([&] {
            Statement statement = connection(db).prepare(QStringLiteral(
                "SELECT id, f, dec, \"品名\", d, ts FROM typed WHERE id >= ? AND \"品名\" <> ?"));
            QCOMPARE(statement.parameterCount(), 2);
            const std::vector<ResultColumn> columns = statement.resultColumns();
            QCOMPARE(columns.size(), std::size_t { 6 });
            const QStringList names = { QStringLiteral("id"), QStringLiteral("f"), QStringLiteral("dec"),
                QStringLiteral("品名"), QStringLiteral("d"), QStringLiteral("ts") };
            // The SQLite driver describes NUMERIC as DOUBLE: a number all the same.
            const ValueType exact = db == sqliteDb ? ValueType::Floating : ValueType::Decimal;
            const ValueType types[] = { ValueType::Integer, ValueType::Floating, exact, ValueType::Text,
                ValueType::Date, ValueType::Timestamp };
            for (std::size_t i = 0; i < columns.size(); ++i) {
                QCOMPARE(columns[i].name, names[static_cast<qsizetype>(i)]);
                QVERIFY2(columns[i].valueType == types[i],
                    qPrintable(columns[i].name + QLatin1Char(' ') + columns[i].typeName + QLatin1Char(' ')
                        + QString::number(columns[i].sqlType)));
                QVERIFY2(!columns[i].typeName.isEmpty(), qPrintable(columns[i].name));
            }
            QVERIFY(columns[2].typeName.contains(QLatin1String("NUMERIC"), Qt::CaseInsensitive));
        });
    }

    // A statement that gives no result set describes none, and describing
    // it does not run it: the rows it would delete are still there.
    void aStatementWithoutResultIsNotRun_data() { addBothDatabases(); }
    void aStatementWithoutResultIsNotRun()
    {
        QFETCH(QString, db);
        JOKEN_REQUIRE_DATABASE(db);
        test::guarded([&] {
            Connection& c = connection(db);
            const auto before = test::query(c, QStringLiteral("SELECT COUNT(*) FROM typed"));
            QVERIFY2(before.error.isEmpty(), qPrintable(before.error));
            Statement statement = c.prepare(QStringLiteral("DELETE FROM typed WHERE id > ?"));
            QCOMPARE(statement.parameterCount(), 1);
            QVERIFY(statement.resultColumns().empty());
            const auto after = test::query(c, QStringLiteral("SELECT COUNT(*) FROM typed"));
            QCOMPARE(test::describe(after.rows.at(0).at(0)), test::describe(before.rows.at(0).at(0)));
        });
    }

    // The tables of the data source, tables before views; the product's name.
    void tablesAndProduct_data()
    {
        QTest::addColumn<QString>("db");
        QTest::addColumn<QString>("product");
        QTest::newRow("sqlite") << sqliteDb << QStringLiteral("SQLite");
        QTest::newRow("postgres") << postgresDb << QStringLiteral("PostgreSQL");
    }
    void tablesAndProduct()
    {
        QFETCH(QString, db);
        QFETCH(QString, product);
        JOKEN_REQUIRE_DATABASE(db);
        m_databases->run(db, QStringLiteral("CREATE VIEW typed_view AS SELECT id FROM typed;"));
        test::guarded([&] {
            Connection& c = connection(db);
            QVERIFY2(
                c.databaseProduct().contains(product, Qt::CaseInsensitive), qPrintable(c.databaseProduct()));
            QStringList names;
            QStringList types;
            for (const TableName& t : c.tables()) {
                names << t.name;
                types << t.type;
            }
            QVERIFY2(names.contains(QStringLiteral("typed")), qPrintable(names.join(QLatin1Char(','))));
            QVERIFY2(names.contains(QStringLiteral("nums")), qPrintable(names.join(QLatin1Char(','))));
            const qsizetype view = names.indexOf(QStringLiteral("typed_view"));
            QVERIFY2(view >= 0, qPrintable(names.join(QLatin1Char(','))));
            QCOMPARE(types.at(view), QStringLiteral("VIEW"));
            QVERIFY(types.lastIndexOf(QStringLiteral("TABLE")) < view);
        });
    }

    // Closed connections answer with an error, not a crash.
    void closedConnectionRefuses()
    {
        test::guarded([&] {
            auto c = m_databases->connect(sqliteDb);
            Statement statement = c->prepare(QStringLiteral("SELECT 1"));
            c->close();
            QVERIFY_THROWS_EXCEPTION(Error, statement.resultColumns());
            QVERIFY_THROWS_EXCEPTION(Error, c->tables());
        });
    }
};

QTEST_GUILESS_MAIN(OdbcDescribeTest)
#include "test_odbc_describe.moc"
