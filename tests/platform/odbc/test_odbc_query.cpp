// Commands and recordsets on real SQLite and PostgreSQL data sources: values
// of every type both ways, row counts around the 100-row block, Japanese
// text, command reuse, and the errors a report author meets.

#include "TestDatabases.h"

#include <QTest>

using namespace joken;
using namespace joken::odbc;
using joken::test::describe;
using joken::test::postgresDb;
using joken::test::sqliteDb;

namespace {

QByteArray longBlob()
{
    QByteArray bytes;
    for (int k = 0; k < 1000; ++k) {
        bytes.append(static_cast<char>(k % 256));
    }
    return bytes;
}

void verifyValue(const FieldValue& actual, const FieldValue& expected)
{
    QVERIFY2(actual == expected,
        qPrintable(QStringLiteral("got %1, expected %2").arg(describe(actual), describe(expected))));
}

} // namespace

class OdbcQueryTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::TestDatabases> m_databases;
    std::map<QString, std::unique_ptr<Connection>> m_connections;

    Connection& connection(const QString& db)
    {
        auto& c = m_connections[db];
        if (!c) {
            c = m_databases->connect(db);
        }
        return *c;
    }
    static void addBothDatabases(const char* name)
    {
        QTest::newRow(qPrintable(sqliteDb + QLatin1Char(' ') + QLatin1String(name))) << sqliteDb;
        QTest::newRow(qPrintable(postgresDb + QLatin1Char(' ') + QLatin1String(name))) << postgresDb;
    }

private Q_SLOTS:
    void initTestCase() { m_databases = std::make_unique<test::TestDatabases>(); }
    void cleanupTestCase()
    {
        m_connections.clear();
        m_databases.reset();
    }

    void valuesKeepTheirType_data()
    {
        QTest::addColumn<QString>("db");
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("column");
        QTest::addColumn<FieldValue>("expected");
        for (const QString& db : { sqliteDb, postgresDb }) {
            auto row = [&](const char* name, int id, const char* column, FieldValue expected) {
                QTest::addRow("%s %s", qPrintable(db), name)
                    << db << id << QString::fromUtf8(column) << expected;
            };
            row("integer", 1, "i", std::int64_t { 42 });
            row("bigint beyond double precision", 1, "big", std::int64_t { -9007199254740993 });
            row("floating", 1, "f", 1.5);
            // SQLite keeps NUMERIC as a floating number; PostgreSQL's numeric is an exact decimal.
            row("decimal", 1, "dec",
                db == postgresDb ? FieldValue(Decimal { QStringLiteral("12345.67") }) : FieldValue(12345.67));
            row("japanese text and column name", 1, "\"品名\"", QStringLiteral("日本語のテキスト"));
            row("varchar", 1, "v", QStringLiteral("abc"));
            row("date", 1, "d", Date { 2024, 1, 31 });
            row("time", 1, "tm", Time { 12, 34, 56 });
            row("timestamp", 1, "ts", Timestamp { 2024, 1, 31, 12, 34, 56, 0 });
            row("binary", 1, "b", QByteArray::fromHex("00ff10"));
            row("null integer", 2, "i", Null {});
            row("null floating", 2, "f", Null {});
            row("null decimal", 2, "dec", Null {});
            row("null text", 2, "\"品名\"", Null {});
            row("empty text is not null", 2, "v", QString(QLatin1String("")));
            row("null date", 2, "d", Null {});
            row("null timestamp", 2, "ts", Null {});
            row("null binary", 2, "b", Null {});
            row("text longer than a buffer", 3, "\"品名\"", QString(QStringLiteral("長い値")).repeated(400));
            row("binary longer than a buffer", 3, "b", longBlob());
        }
    }
    void valuesKeepTheirType()
    {
        QFETCH(QString, db);
        QFETCH(int, id);
        QFETCH(QString, column);
        QFETCH(FieldValue, expected);
        REQUIRE_DATABASE(*m_databases, db);
        const auto result = test::query(connection(db),
            QStringLiteral("SELECT %1 FROM typed WHERE id = ?").arg(column), { QString::number(id) });
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        QCOMPARE(result.rows.size(), std::size_t { 1 });
        verifyValue(result.rows[0][0], expected);
    }

    // SQLite lets any column hold any value; each arrives as it is stored.
    void sqliteValuesThatDoNotFitTheirColumn_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("column");
        QTest::addColumn<FieldValue>("expected");
        QTest::newRow("text in an integer column") << 1 << "i" << FieldValue(QStringLiteral("abc"));
        QTest::newRow("fraction in an integer column") << 2 << "i" << FieldValue(12.7);
        QTest::newRow("text in a real column") << 1 << "f" << FieldValue(QStringLiteral("x"));
        QTest::newRow("integer in a real column") << 2 << "f" << FieldValue(3.0);
        QTest::newRow("text in a date column") << 1 << "d" << FieldValue(QStringLiteral("garbage"));
        QTest::newRow("date in a date column") << 2 << "d" << FieldValue(Date { 2024, 2, 1 });
        QTest::newRow("text in a timestamp column") << 1 << "ts" << FieldValue(QStringLiteral("bad"));
        QTest::newRow("null in an integer column") << 3 << "i" << FieldValue(Null {});
        QTest::newRow("null in a date column") << 3 << "d" << FieldValue(Null {});
    }
    void sqliteValuesThatDoNotFitTheirColumn()
    {
        QFETCH(int, id);
        QFETCH(QString, column);
        QFETCH(FieldValue, expected);
        const auto result = test::query(
            connection(sqliteDb), QStringLiteral("SELECT %1 FROM loose WHERE id = %2").arg(column).arg(id));
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        QCOMPARE(result.rows.size(), std::size_t { 1 });
        verifyValue(result.rows[0][0], expected);
    }

    // Parameters are text; the driver converts them to the column's type.
    void parametersSelectRows_data()
    {
        QTest::addColumn<QString>("db");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("parameter");
        for (const QString& db : { sqliteDb, postgresDb }) {
            auto row = [&](const char* name, const char* column, const QString& parameter) {
                QTest::addRow("%s %s", qPrintable(db), name) << db << QString::fromUtf8(column) << parameter;
            };
            row("integer", "i", QStringLiteral("42"));
            row("bigint", "big", QStringLiteral("-9007199254740993"));
            row("floating", "f", QStringLiteral("1.5"));
            row("decimal", "dec", QStringLiteral("12345.67"));
            row("japanese text", "\"品名\"", QStringLiteral("日本語のテキスト"));
            row("varchar", "v", QStringLiteral("abc"));
            // PostgreSQL converts the slashed date the program sends; SQLite keeps dates as text.
            row("date", "d", db == postgresDb ? QStringLiteral("2024/01/31") : QStringLiteral("2024-01-31"));
            row("time", "tm", QStringLiteral("12:34:56"));
            row("timestamp", "ts", QStringLiteral("2024-01-31 12:34:56"));
        }
    }
    void parametersSelectRows()
    {
        QFETCH(QString, db);
        QFETCH(QString, column);
        QFETCH(QString, parameter);
        REQUIRE_DATABASE(*m_databases, db);
        const auto result = test::query(
            connection(db), QStringLiteral("SELECT id FROM typed WHERE %1 = ?").arg(column), { parameter });
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        QCOMPARE(result.rows.size(), std::size_t { 1 });
        verifyValue(result.rows[0][0], std::int64_t { 1 });
    }

    void parameterTextComesBackUnchanged_data()
    {
        QTest::addColumn<QString>("db");
        QTest::addColumn<ParameterValue>("parameter");
        QTest::addColumn<FieldValue>("expected");
        for (const QString& db : { sqliteDb, postgresDb }) {
            auto row = [&](const char* name, ParameterValue parameter, FieldValue expected) {
                QTest::addRow("%s %s", qPrintable(db), name) << db << parameter << expected;
            };
            row("null", std::nullopt, QStringLiteral("(null)"));
            row("empty text", QString(QLatin1String("")), QString(QLatin1String("")));
            row("japanese", QStringLiteral("日本語と漢字"), QStringLiteral("日本語と漢字"));
            row("blanks kept", QStringLiteral("  ab"), QStringLiteral("  ab"));
            row("character beyond the basic plane", QStringLiteral("𠮷野家"), QStringLiteral("𠮷野家"));
            row("quotes and semicolons", QStringLiteral("O'Brien; DROP TABLE nums; --"),
                QStringLiteral("O'Brien; DROP TABLE nums; --"));
            row("longer than a buffer", QString(QStringLiteral("値")).repeated(2000),
                QString(QStringLiteral("値")).repeated(2000));
        }
    }
    void parameterTextComesBackUnchanged()
    {
        QFETCH(QString, db);
        QFETCH(ParameterValue, parameter);
        QFETCH(FieldValue, expected);
        REQUIRE_DATABASE(*m_databases, db);
        const auto result = test::query(
            connection(db), QStringLiteral("SELECT COALESCE(?, '(null)') AS \"結果\""), { parameter });
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        QCOMPARE(result.rows.size(), std::size_t { 1 });
        verifyValue(result.rows[0][0], expected);
    }

    void fieldNamesAndJapaneseSql_data()
    {
        QTest::addColumn<QString>("db");
        addBothDatabases("names");
    }
    void fieldNamesAndJapaneseSql()
    {
        QFETCH(QString, db);
        REQUIRE_DATABASE(*m_databases, db);
        test::guarded([&] {
            Command command;
            command.setActiveConnection(&connection(db));
            command.setCommandText(
                QStringLiteral("SELECT n AS \"番号\", label AS \"ラベル\"\r\nFROM nums\r\nWHERE label = '"
                               "ラベル7'\r\n"));
            Recordset rs;
            rs.Open(command);
            QCOMPARE(rs.Fields().Count(), 2);
            QCOMPARE(rs.Fields()(0).Name(), QStringLiteral("番号"));
            QCOMPARE(rs.Fields()(1).Name(), QStringLiteral("ラベル"));
            QVERIFY(!rs.Eof());
            verifyValue(rs.Fields()(1).Value(), QStringLiteral("ラベル7"));
            rs.MoveNext();
            QVERIFY(rs.Eof());
            rs.Close();
        });
    }

    // Results of every size around the 100-row block arrive whole and in order.
    void rowCounts_data()
    {
        QTest::addColumn<QString>("db");
        QTest::addColumn<int>("count");
        for (const QString& db : { sqliteDb, postgresDb }) {
            for (int count : { 0, 1, 99, 100, 101, 250 }) {
                QTest::addRow("%s %d rows", qPrintable(db), count) << db << count;
            }
        }
    }
    void rowCounts()
    {
        QFETCH(QString, db);
        QFETCH(int, count);
        REQUIRE_DATABASE(*m_databases, db);
        test::guarded([&] {
            Command command;
            command.setActiveConnection(&connection(db));
            command.setCommandText(QStringLiteral("SELECT n, label FROM nums WHERE n <= ? ORDER BY n"));
            command.Parameters(0).setValue(QString::number(count));
            Recordset rs;
            rs.Open(command);
            QCOMPARE(rs.Fields().Count(), 2);
            int n = 0;
            while (!rs.Eof()) {
                ++n;
                verifyValue(rs.Fields()(0).Value(), std::int64_t { n });
                verifyValue(rs.Fields()(1).Value(), test::TestDatabases::label(n));
                rs.MoveNext();
            }
            QCOMPARE(n, count);
            QVERIFY_THROWS_EXCEPTION(Error, rs.MoveNext());
            QVERIFY_THROWS_EXCEPTION(Error, rs.Fields()(0).Value());
            rs.Close();
            QVERIFY(!rs.IsOpen());
            QVERIFY_THROWS_EXCEPTION(Error, rs.Eof());
        });
    }

    void errorsSayWhatWentWrong_data()
    {
        QTest::addColumn<QString>("db");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<std::vector<ParameterValue>>("parameters");
        QTest::addColumn<QStringList>("expected");
        const std::vector<ParameterValue> none;
        for (const QString& db : { sqliteDb, postgresDb }) {
            const bool pg = db == postgresDb;
            auto row = [&](const char* name, const char* sql, std::vector<ParameterValue> parameters,
                           QStringList expected) {
                QTest::addRow("%s %s", qPrintable(db), name)
                    << db << QString::fromUtf8(sql) << parameters << expected;
            };
            row("bad sql", "SELEC n FROM nums", none,
                { QStringLiteral("SQLSTATE"), QStringLiteral("syntax error") });
            row("missing table", "SELECT * FROM no_such_table", none,
                { QStringLiteral("SQLSTATE"),
                    pg ? QStringLiteral("\"no_such_table\" does not exist")
                       : QStringLiteral("no such table: no_such_table") });
            row("too many parameter values", "SELECT n FROM nums WHERE n = ?",
                { QStringLiteral("1"), QStringLiteral("2") },
                { QStringLiteral("パラメータ 2 はありません（このクエリのパラメータは 1 個です）。") });
            row("too few parameter values", "SELECT n FROM nums WHERE n = ? OR n = ?",
                { QStringLiteral("1") },
                { QStringLiteral(
                    "パラメータ 2 に値が設定されていません（このクエリのパラメータは 2 個です）。") });
            row("parameter values without markers", "SELECT n FROM nums", { QStringLiteral("1") },
                { QStringLiteral("パラメータ 1 はありません（このクエリのパラメータは 0 個です）。") });
            row("statement without rows", "DELETE FROM nums WHERE n < 0", none,
                { QStringLiteral("このクエリは結果の行を返しません。") });
            row("empty text", "\r\n", none, { QStringLiteral("実行するクエリが空です。") });
            if (pg) {
                row("value the database refuses", "SELECT n FROM nums WHERE n = ?", { QStringLiteral("abc") },
                    { QStringLiteral("クエリを実行できませんでした。"), QStringLiteral("SQLSTATE 22P02"),
                        QStringLiteral("abc") });
            }
        }
    }
    void errorsSayWhatWentWrong()
    {
        QFETCH(QString, db);
        QFETCH(QString, sql);
        QFETCH(std::vector<ParameterValue>, parameters);
        QFETCH(QStringList, expected);
        REQUIRE_DATABASE(*m_databases, db);
        const QString description = test::query(connection(db), sql, parameters).error;
        for (const QString& part : expected) {
            QVERIFY2(description.contains(part),
                qPrintable(QStringLiteral("\"%1\" lacks \"%2\"").arg(description, part)));
        }
        // The connection still serves the next report.
        QCOMPARE(test::query(connection(db), QStringLiteral("SELECT n FROM nums WHERE n = 5")).rows.size(),
            std::size_t { 1 });
    }

    // The program binds the same command anew for every report.
    void oneCommandServesManyReports_data()
    {
        QTest::addColumn<QString>("db");
        addBothDatabases("reuse");
    }
    void oneCommandServesManyReports()
    {
        QFETCH(QString, db);
        REQUIRE_DATABASE(*m_databases, db);
        test::guarded([&] {
            Command command;
            auto report = [&](const QString& sql, const std::vector<QString>& values) {
                command.setActiveConnection(&connection(db));
                command.setCommandText(sql);
                for (std::size_t k = 0; k < values.size(); ++k) {
                    command.Parameters(static_cast<int>(k)).setValue(values[k]);
                }
                Recordset rs;
                rs.Open(command);
                std::vector<std::int64_t> ns;
                while (!rs.Eof()) {
                    ns.push_back(std::get<std::int64_t>(rs.Fields()(0).Value()));
                    rs.MoveNext();
                }
                rs.Close();
                return ns;
            };
            const QString one = QStringLiteral("SELECT n FROM nums WHERE n = ? ORDER BY n");
            const QString two = QStringLiteral("SELECT n FROM nums WHERE n BETWEEN ? AND ? ORDER BY n");
            QCOMPARE(report(one, { QStringLiteral("7") }), (std::vector<std::int64_t> { 7 }));
            QCOMPARE(report(one, { QStringLiteral("8") }), (std::vector<std::int64_t> { 8 }));
            QCOMPARE(report(two, { QStringLiteral("3"), QStringLiteral("5") }),
                (std::vector<std::int64_t> { 3, 4, 5 }));
            QCOMPARE(report(one, { QStringLiteral("9") }), (std::vector<std::int64_t> { 9 }));
            // Setting the text again clears the values of the previous report.
            command.setCommandText(one);
            Recordset rs;
            QVERIFY_THROWS_EXCEPTION(Error, rs.Open(command));
            // After the connection was closed and opened again the command is prepared anew.
            connection(db).Close();
            connection(db).setConnectionString(m_databases->connectionString(db));
            connection(db).Open();
            QCOMPARE(report(one, { QStringLiteral("10") }), (std::vector<std::int64_t> { 10 }));
        });
    }

    // A recordset left part-way (the writer stopped by an error) must not
    // shift the next report run on the same command.
    void recordsetsOfOneCommandDoNotDisturbEachOther_data()
    {
        QTest::addColumn<QString>("db");
        addBothDatabases("rerun");
    }
    void recordsetsOfOneCommandDoNotDisturbEachOther()
    {
        QFETCH(QString, db);
        REQUIRE_DATABASE(*m_databases, db);
        test::guarded([&] {
            Command command;
            command.setActiveConnection(&connection(db));
            command.setCommandText(QStringLiteral("SELECT n FROM nums ORDER BY n"));
            Recordset first;
            first.Open(command);
            Recordset second;
            second.Open(command);
            first.MoveNext();
            verifyValue(first.Fields()(0).Value(), std::int64_t { 2 });
            verifyValue(second.Fields()(0).Value(), std::int64_t { 1 });
            first.Close();
            second.Close();
            command.setCommandText(QStringLiteral("SELECT n FROM nums ORDER BY n"));
            Recordset third;
            third.Open(command);
            verifyValue(third.Fields()(0).Value(), std::int64_t { 1 });
            // Running the command again while a finished recordset is still
            // open takes the statement over; the old recordset reads as closed.
            while (!third.Eof()) {
                third.MoveNext();
            }
            Recordset fourth;
            fourth.Open(command);
            QVERIFY(!third.IsOpen());
            verifyValue(fourth.Fields()(0).Value(), std::int64_t { 1 });
        });
    }

    void closingTheConnectionClosesItsRecordsets_data()
    {
        QTest::addColumn<QString>("db");
        addBothDatabases("close");
    }
    void closingTheConnectionClosesItsRecordsets()
    {
        QFETCH(QString, db);
        REQUIRE_DATABASE(*m_databases, db);
        test::guarded([&] {
            auto own = m_databases->connect(db);
            Command command;
            command.setActiveConnection(own.get());
            command.setCommandText(QStringLiteral("SELECT n FROM nums ORDER BY n"));
            Recordset rs;
            rs.Open(command);
            own->Close();
            QVERIFY(!rs.IsOpen());
            QVERIFY_THROWS_EXCEPTION(Error, rs.Fields()(0).Value());
            QVERIFY_THROWS_EXCEPTION(Error, rs.Open(command));
            rs.Close();
            own.reset(); // the command outlives its connection, as the program's does
        });
    }
};

QTEST_GUILESS_MAIN(OdbcQueryTest)
#include "test_odbc_query.moc"
