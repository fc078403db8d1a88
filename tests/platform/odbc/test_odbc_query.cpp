// Statements and cursors on real SQLite and PostgreSQL data sources: values
// of every type both ways, row counts around the 100-row block, Japanese
// text, statement reuse, and the errors a report author meets.

#include "TestDatabases.h"

#include <QTest>
#include <functional>
#include <limits>
#include <map>

using namespace joken;
using namespace joken::odbc;
using joken::test::describe;
using joken::test::postgresDb;
using joken::test::sqliteDb;

namespace {

// 1000 bytes that run from 0 to 255 again and again, the last being 999 % 256 = 231. The zero
// bytes show a read that stops at a terminator, and the changing values a piece lost or repeated
// between two reads.
QByteArray longBlob()
{
    QByteArray bytes;
    for (int k = 0; k < 1000; ++k) {
        bytes.append(static_cast<char>(k % 256));
    }
    return bytes;
}

// FieldValue holds one of several types, and the type counts in the comparison: the integer 3 is
// not equal to the floating 3.0. On a mismatch QVERIFY2 leaves this helper only, so the calling
// test goes on to its next line with the failure recorded.
void verifyValue(const FieldValue& actual, const FieldValue& expected)
{
    QVERIFY2(actual == expected,
        qPrintable(QStringLiteral("got %1, expected %2").arg(describe(actual), describe(expected))));
}

} // namespace

Q_DECLARE_METATYPE(joken::ErrorKind)

class OdbcQueryTest : public QObject
{
    Q_OBJECT

private:
    // One set of databases for all the tests of the class: what one test does to a table or a
    // shared connection, the later ones meet.
    std::unique_ptr<test::TestDatabases> m_databases;

    // A test that closes this connection has to open it again, as oneStatementServesManyReports
    // does; a test that wants a connection to lose takes its own from connect().
    Connection& connection(const QString& db) { return m_databases->shared(db); }
    // Adds rows only; the caller adds the db column first, because a row takes its values by the
    // columns that exist.
    static void addBothDatabases(const char* name)
    {
        QTest::newRow(qPrintable(sqliteDb + QLatin1Char(' ') + QLatin1String(name))) << sqliteDb;
        QTest::newRow(qPrintable(postgresDb + QLatin1Char(' ') + QLatin1String(name))) << postgresDb;
    }

private Q_SLOTS:
    void initTestCase() { m_databases = std::make_unique<test::TestDatabases>(); }
    void cleanupTestCase() { m_databases.reset(); }

    void valuesKeepTheirType_data()
    {
        QTest::addColumn<QString>("db");
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("column");
        QTest::addColumn<FieldValue>("expected");
        for (const QString& db : { sqliteDb, postgresDb }) {
            // The column text is put into the SELECT as it stands, so a name that needs quotes
            // brings them along. The database in the row's name keeps the rows of the two apart.
            auto row = [&](const char* name, int id, const char* column, FieldValue expected) {
                QTest::addRow("%s %s", qPrintable(db), name)
                    << db << id << QString::fromUtf8(column) << expected;
            };
            row("integer", 1, "i", std::int64_t { 42 });
            // One beyond 2 to the power of 53 in size: as a double it would turn into
            // -9007199254740992.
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
            // Starts with a zero byte, which a read as text would take for the end.
            row("binary", 1, "b", QByteArray::fromHex("00ff10"));
            row("null integer", 2, "i", Null {});
            row("null floating", 2, "f", Null {});
            row("null decimal", 2, "dec", Null {});
            row("null text", 2, "\"品名\"", Null {});
            // Built from an empty QLatin1String because a default QString is null, and the row is
            // about the difference between empty and Null.
            row("empty text is not null", 2, "v", QString(QLatin1String("")));
            row("null date", 2, "d", Null {});
            row("null timestamp", 2, "ts", Null {});
            row("null binary", 2, "b", Null {});
            // Three characters repeated 400 times are 1200 UTF-16 units but 3600 bytes in UTF-8,
            // so a mix-up of the two counts would show as a text cut short or too long.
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
        JOKEN_REQUIRE_DATABASE(db);
        // A marker cannot stand for a column name, so the column goes in by arg and only the id is
        // bound.
        const auto result = test::query(connection(db),
            QStringLiteral("SELECT %1 FROM typed WHERE id = ?").arg(column), { QString::number(id) });
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        QCOMPARE(result.rows.size(), std::size_t { 1 });
        verifyValue(result.rows[0][0], expected);
    }

    // SQLite lets any column hold any value; each arrives as it is stored.
    void sqliteValuesThatDoNotFitTheirColumn_data()
    {
        // Each row names one cell of the table loose by id and column; the expected type tells
        // whether the value was converted or handed over as text.
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("column");
        QTest::addColumn<FieldValue>("expected");
        QTest::newRow("text in an integer column") << 1 << "i" << FieldValue(QStringLiteral("abc"));
        // Cutting to 12 would lose the fraction, so the cell arrives as a floating number although
        // its column is an integer one.
        QTest::newRow("fraction in an integer column") << 2 << "i" << FieldValue(12.7);
        QTest::newRow("text in a real column") << 1 << "f" << FieldValue(QStringLiteral("x"));
        QTest::newRow("integer in a real column") << 2 << "f" << FieldValue(3.0);
        QTest::newRow("text in a date column") << 1 << "d" << FieldValue(QStringLiteral("garbage"));
        QTest::newRow("date in a date column") << 2 << "d" << FieldValue(Date { 2024, 2, 1 });
        QTest::newRow("text in a timestamp column") << 1 << "ts" << FieldValue(QStringLiteral("bad"));
        QTest::newRow("null in an integer column") << 3 << "i" << FieldValue(Null {});
        QTest::newRow("null in a date column") << 3 << "d" << FieldValue(Null {});
        // Numbers, dates and timestamps as text the layer reads itself, and
        // text the driver reads as before, with the same results.
        const auto text = [](const char* s) { return FieldValue(QString::fromLatin1(s)); };
        // Compared exactly, so reading the text has to give the very double that the literal 0.3
        // gives.
        QTest::newRow("real as its text") << 4 << "f" << FieldValue(0.3);
        QTest::newRow("real with a space") << 5 << "f" << FieldValue(1.5);
        // 900719925474099 times ten: 15 digits that count and a zero, still below 2 to the power
        // of 53 (9007199254740992) and therefore exact as a double.
        QTest::newRow("real of 15 digits") << 6 << "f" << FieldValue(9007199254740990.0);
        QTest::newRow("real with an exponent") << 7 << "f" << FieldValue(-2.5e-5);
        QTest::newRow("infinity") << 8 << "f" << FieldValue(std::numeric_limits<double>::infinity());
        QTest::newRow("leap day") << 4 << "d" << FieldValue(Date { 2024, 2, 29 });
        // 2023 is no leap year. A text that names no real day stays text rather than moving to
        // March 1.
        QTest::newRow("no such day") << 5 << "d" << text("2023-02-29");
        QTest::newRow("date without zeros") << 6 << "d" << FieldValue(Date { 2024, 1, 5 });
        QTest::newRow("year zero") << 7 << "d" << FieldValue(Date { 0, 1, 1 });
        QTest::newRow("empty date") << 8 << "d" << text("");
        // The last member counts nanoseconds, so half a second is 500000000. In the next row the
        // seconds left out are taken as 0.
        QTest::newRow("timestamp with a fraction")
            << 4 << "ts" << FieldValue(Timestamp { 2024, 2, 29, 23, 59, 59, 500000000 });
        QTest::newRow("timestamp without seconds")
            << 5 << "ts" << FieldValue(Timestamp { 2024, 1, 5, 10, 0, 0, 0 });
        QTest::newRow("hour 24") << 6 << "ts" << text("2024-01-01 24:00:00");
        QTest::newRow("T and nanoseconds")
            << 7 << "ts" << FieldValue(Timestamp { 2024, 6, 15, 8, 9, 10, 123456789 });
        // April has 30 days, so the whole text is kept, the valid time with it.
        QTest::newRow("no such day and time") << 8 << "ts" << text("2024-04-31 12:00:00");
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

    // A Null in a typed SQLite column is read a second time as text (it may
    // be a value the driver could not convert). Read among cells that are
    // read again for other reasons, it must still come back Null, and an
    // empty text must stay the empty text.
    void sqliteNullsAmongReadAgainCells_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<std::vector<ParameterValue>>("parameters");
        const QString select = QStringLiteral("SELECT id, i, f, d, ts, t FROM mixed");
        // Without parameters the driver steps through the result; with one it holds all of it.
        QTest::newRow("stepping") << select + QStringLiteral(" ORDER BY id")
                                  << std::vector<ParameterValue> {};
        // The ids start at 1, so the condition keeps every row and both runs share one expected
        // table.
        QTest::newRow("with a parameter") << select + QStringLiteral(" WHERE id >= ? ORDER BY id")
                                          << std::vector<ParameterValue> { QStringLiteral("1") };
    }
    void sqliteNullsAmongReadAgainCells()
    {
        QFETCH(QString, sql);
        QFETCH(std::vector<ParameterValue>, parameters);
        const QString empty(QLatin1String(""));
        const QString longText = test::TestDatabases::mixedLongText();
        // One entry per id. Row 2 has only Nulls beside its id, row 3 values that fit their
        // columns, row 4 Nulls between texts that are long or do not fit, row 5 empty texts in
        // every column but the id, and row 6 Nulls followed by an empty text. The mix shows a
        // value or a Null carried over from a neighbouring cell or row.
        const std::vector<std::vector<FieldValue>> expected {
            { std::int64_t { 1 }, QStringLiteral("abc"), QStringLiteral("x"), QStringLiteral("garbage"),
                QStringLiteral("bad"), longText },
            { std::int64_t { 2 }, Null {}, Null {}, Null {}, Null {}, Null {} },
            { std::int64_t { 3 }, std::int64_t { 7 }, 2.5, Date { 2024, 2, 1 },
                Timestamp { 2024, 1, 31, 12, 34, 56, 0 }, empty },
            { std::int64_t { 4 }, Null {}, longText, Null {}, QStringLiteral("bad"), longText },
            { std::int64_t { 5 }, empty, empty, empty, empty, empty },
            { std::int64_t { 6 }, Null {}, Null {}, Null {}, Null {}, empty },
        };
        const auto result = test::query(connection(sqliteDb), sql, parameters);
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        QCOMPARE(result.rows.size(), expected.size());
        for (std::size_t r = 0; r < expected.size(); ++r) {
            for (std::size_t j = 0; j < expected[r].size(); ++j) {
                const FieldValue& actual = result.rows[r][j];
                // The two described values go in by one arg call, so a percent sign with a digit
                // inside the first is not taken for a place to fill.
                QVERIFY2(actual == expected[r][j],
                    qPrintable(QStringLiteral("row %1 column %2: got %3, expected %4")
                                   .arg(r + 1)
                                   .arg(j + 1)
                                   .arg(test::describe(actual), test::describe(expected[r][j]))));
            }
        }
    }

    // Parameters are text; the driver converts them to the column's type.
    void parametersSelectRows_data()
    {
        // These are the values that valuesKeepTheirType reads from row 1, sent back as text,
        // except for the binary column, which has no row here.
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
        JOKEN_REQUIRE_DATABASE(db);
        // Row 1 and no other must match; an empty result would mean that the text lost something
        // or was not converted to the column's type.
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
            // nullopt is sent as an SQL null, which COALESCE in the query turns into the text
            // (null). An empty text is not null and has to come back empty, so the two cannot be
            // mixed up unseen.
            row("null", std::nullopt, QStringLiteral("(null)"));
            row("empty text", QString(QLatin1String("")), QString(QLatin1String("")));
            row("japanese", QStringLiteral("日本語と漢字"), QStringLiteral("日本語と漢字"));
            row("blanks kept", QStringLiteral("  ab"), QStringLiteral("  ab"));
            // The first character is U+20BB7 and takes two UTF-16 units (D842 DFB7), so the text
            // has three characters but four units; a length counted in characters would cut it.
            row("character beyond the basic plane", QStringLiteral("𠮷野家"), QStringLiteral("𠮷野家"));
            // Comes back whole only if it is bound as a value; pasted into the SQL, its quote
            // would end the literal.
            row("quotes and semicolons", QStringLiteral("O'Brien; DROP TABLE nums; --"),
                QStringLiteral("O'Brien; DROP TABLE nums; --"));
            // 2000 characters, or 6000 bytes in UTF-8, tried in both directions: as the parameter
            // sent and as the result read.
            row("longer than a buffer", QString(QStringLiteral("値")).repeated(2000),
                QString(QStringLiteral("値")).repeated(2000));
        }
    }
    void parameterTextComesBackUnchanged()
    {
        QFETCH(QString, db);
        QFETCH(ParameterValue, parameter);
        QFETCH(FieldValue, expected);
        JOKEN_REQUIRE_DATABASE(db);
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
        JOKEN_REQUIRE_DATABASE(db);
        test::guarded([&] {
            // Carriage returns, a line end at the close, Japanese aliases and a Japanese literal
            // in one text; text() must give it back unchanged, line ends included.
            const QString text = QStringLiteral(
                "SELECT n AS \"番号\", label AS \"ラベル\"\r\nFROM nums\r\nWHERE label = 'ラベル7'\r\n");
            Statement statement = connection(db).prepare(text);
            QCOMPARE(statement.text(), text);
            QCOMPARE(statement.parameterCount(), 0);
            Cursor cursor = statement.execute({});
            QCOMPARE(cursor.columnCount(), 2);
            QCOMPARE(cursor.columnName(0), QStringLiteral("番号"));
            QCOMPARE(cursor.columnName(1), QStringLiteral("ラベル"));
            // The two positions just outside the valid 0 and 1. The kind is compared as well, so
            // QVERIFY_THROWS_EXCEPTION would not be enough.
            for (const int j : { -1, 2 }) {
                try {
                    cursor.columnName(j);
                    QFAIL(qPrintable(QStringLiteral("column %1 has a name").arg(j)));
                } catch (const Error& e) {
                    QCOMPARE(e.kind(), ErrorKind::Usage);
                }
            }
            QVERIFY(cursor.next());
            verifyValue(cursor.value(1), QStringLiteral("ラベル7"));
            // Asked while a row is current, so it is the column number that is refused and not a
            // missing row.
            QVERIFY_THROWS_EXCEPTION(Error, cursor.value(2));
            QVERIFY(!cursor.next());
            cursor.close();
        });
    }

    // Results of every size around the 100-row block arrive whole and in order.
    void rowCounts_data()
    {
        QTest::addColumn<QString>("db");
        QTest::addColumn<int>("count");
        for (const QString& db : { sqliteDb, postgresDb }) {
            // 99, 100 and 101 lie on both sides of the first block's end, 250 ends in the middle
            // of the third block, and 0 gives a result with no row.
            for (int count : { 0, 1, 99, 100, 101, 250 }) {
                QTest::addRow("%s %d rows", qPrintable(db), count) << db << count;
            }
        }
    }
    void rowCounts()
    {
        QFETCH(QString, db);
        QFETCH(int, count);
        JOKEN_REQUIRE_DATABASE(db);
        test::guarded([&] {
            Statement statement
                = connection(db).prepare(QStringLiteral("SELECT n, label FROM nums WHERE n <= ? ORDER BY n"));
            QCOMPARE(statement.parameterCount(), 1);
            Cursor cursor = statement.execute({ QString::number(count) });
            // Holds for count 0 too: an empty result still opens a cursor with its columns.
            QVERIFY(cursor.isOpen());
            QCOMPARE(cursor.columnCount(), 2);
            // No row before the first next().
            QVERIFY_THROWS_EXCEPTION(Error, cursor.value(0));
            int n = 0;
            // nums counts its rows from 1 without gaps, so n, raised before the checks, is both
            // the row number and the value expected; a row skipped, doubled or out of order fails
            // here.
            while (cursor.next()) {
                ++n;
                verifyValue(cursor.value(0), std::int64_t { n });
                verifyValue(cursor.value(1), test::TestDatabases::label(n));
            }
            QCOMPARE(n, count);
            // The end stays the end, and has no current row.
            QVERIFY(!cursor.next());
            QVERIFY_THROWS_EXCEPTION(Error, cursor.value(0));
            QVERIFY(cursor.isOpen());
            cursor.close();
            QVERIFY(!cursor.isOpen());
            cursor.close(); // nothing happens on a closed cursor
            // Three calls through one loop, so each is tried alone: the exception of the first
            // does not keep the others from being made.
            for (const auto& call : std::vector<std::function<void()>> {
                     [&] { cursor.next(); }, [&] { cursor.columnCount(); }, [&] { cursor.value(0); } }) {
                try {
                    call();
                    QFAIL("a closed cursor was read");
                } catch (const Error& e) {
                    QCOMPARE(e.kind(), ErrorKind::Usage);
                }
            }
        });
    }

    // Every failure is an Error of the kind code looks at; a database's own
    // failure carries the driver's SQLSTATE ("*": any, the SQLite driver
    // answers HY000 for most), a failure of the call itself none.
    void errorsSayWhatWentWrong_data()
    {
        QTest::addColumn<QString>("db");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<std::vector<ParameterValue>>("parameters");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<ErrorKind>("kind");
        QTest::addColumn<QString>("sqlState");
        const std::vector<ParameterValue> none;
        const QString any = QStringLiteral("*");
        for (const QString& db : { sqliteDb, postgresDb }) {
            const bool pg = db == postgresDb;
            // expected holds pieces that must all occur in the description, not the whole text,
            // since the driver adds words of its own.
            auto row = [&](const char* name, const char* sql, std::vector<ParameterValue> parameters,
                           QStringList expected, ErrorKind kind, const QString& sqlState) {
                QTest::addRow("%s %s", qPrintable(db), name)
                    << db << QString::fromUtf8(sql) << parameters << expected << kind << sqlState;
            };
            row("bad sql", "SELEC n FROM nums", none,
                { QStringLiteral("SQLSTATE"), QStringLiteral("syntax error") }, ErrorKind::Database,
                pg ? QStringLiteral("42601") : any);
            row("missing table", "SELECT * FROM no_such_table", none,
                { QStringLiteral("SQLSTATE"),
                    pg ? QStringLiteral("\"no_such_table\" does not exist")
                       : QStringLiteral("no such table: no_such_table") },
                ErrorKind::Database, pg ? QStringLiteral("42P01") : any);
            // A wrong number of values is an error of kind Database but with no SQLSTATE, as no
            // driver reported it. The message names the first value that has no marker: with one
            // marker and two values that is parameter 2.
            row("too many parameter values", "SELECT n FROM nums WHERE n = ?",
                { QStringLiteral("1"), QStringLiteral("2") },
                { QStringLiteral("パラメータ 2 はありません（このクエリのパラメータは 1 個です）。") },
                ErrorKind::Database, QString());
            // Here the message names the first marker without a value: two markers and one value,
            // so parameter 2 again.
            row("too few parameter values", "SELECT n FROM nums WHERE n = ? OR n = ?",
                { QStringLiteral("1") },
                { QStringLiteral(
                    "パラメータ 2 に値が設定されていません（このクエリのパラメータは 2 個です）。") },
                ErrorKind::Database, QString());
            row("parameter values without markers", "SELECT n FROM nums", { QStringLiteral("1") },
                { QStringLiteral("パラメータ 1 はありません（このクエリのパラメータは 0 個です）。") },
                ErrorKind::Database, QString());
            // The condition matches no row of nums, whose numbers start at 1, so the table that
            // later tests read would be unchanged even if the statement ran.
            row("statement without rows", "DELETE FROM nums WHERE n < 0", none,
                { QStringLiteral("このクエリは結果の行を返さない文なので、実行しませんでした。") },
                ErrorKind::Database, QString());
            // A line end alone counts as empty. This is the one row here of kind Usage: there was
            // nothing to send to a database.
            row("empty text", "\r\n", none, { QStringLiteral("実行するクエリが空です。") }, ErrorKind::Usage,
                QString());
            // SQLite compares the column with any text and just finds no row, so only PostgreSQL
            // can give this error.
            if (pg) {
                row("value the database refuses", "SELECT n FROM nums WHERE n = ?", { QStringLiteral("abc") },
                    { QStringLiteral("クエリを実行できませんでした。"), QStringLiteral("SQLSTATE 22P02"),
                        QStringLiteral("abc") },
                    ErrorKind::Database, QStringLiteral("22P02"));
            }
        }
    }
    void errorsSayWhatWentWrong()
    {
        QFETCH(QString, db);
        QFETCH(QString, sql);
        QFETCH(std::vector<ParameterValue>, parameters);
        QFETCH(QStringList, expected);
        QFETCH(ErrorKind, kind);
        QFETCH(QString, sqlState);
        JOKEN_REQUIRE_DATABASE(db);
        const auto result = test::query(connection(db), sql, parameters);
        QVERIFY2(result.failure.has_value(), "no error");
        const Error& error = *result.failure;
        const QString& description = error.description();
        for (const QString& part : expected) {
            QVERIFY2(description.contains(part),
                qPrintable(QStringLiteral("\"%1\" lacks \"%2\"").arg(description, part)));
        }
        QCOMPARE(error.kind(), kind);
        // With * only the form is checked, the five characters that an SQLSTATE has; a row with
        // QString() demands that there is none.
        if (sqlState == QLatin1String("*")) {
            QVERIFY2(error.sqlState().size() == 5, qPrintable(error.sqlState()));
        } else {
            QCOMPARE(error.sqlState(), sqlState);
        }
        // Each record of the driver is in the description, in the driver's words.
        for (const Diagnostic& d : error.diagnostics()) {
            QVERIFY2(description.contains(d.message), qPrintable(d.message));
            QVERIFY(description.contains(QStringLiteral("SQLSTATE ") + d.sqlState));
        }
        // The connection still serves the next report.
        QCOMPARE(test::query(connection(db), QStringLiteral("SELECT n FROM nums WHERE n = 5")).rows.size(),
            std::size_t { 1 });
    }

    // Too many or too few values stop the run before the database sees the
    // statement: a statement that changes a table leaves it unchanged. With
    // the right values it is still refused before it runs, since it
    // describes no result.
    void wrongParameterCountRunsNothing_data()
    {
        QTest::addColumn<QString>("db");
        addBothDatabases("parameter count");
    }
    void wrongParameterCountRunsNothing()
    {
        QFETCH(QString, db);
        JOKEN_REQUIRE_DATABASE(db);
        // The drop makes the table new for each run of the test, so that the counts below start at
        // 0.
        m_databases->run(
            db, QStringLiteral("DROP TABLE IF EXISTS runs; CREATE TABLE runs(a integer, b integer);"));
        // A failed query gives -1, so it cannot pass for the 0 rows that the test expects.
        const auto rowsInRuns = [&]() -> int {
            const auto result = test::query(connection(db), QStringLiteral("SELECT a FROM runs"));
            return result.failure ? -1 : static_cast<int>(result.rows.size());
        };
        test::guarded([&] {
            Statement statement = connection(db).prepare(QStringLiteral("INSERT INTO runs VALUES (?, ?)"));
            QCOMPARE(statement.parameterCount(), 2);
            // No value, one too few, one too many, and one too many with nulls: a null counts as a
            // value given, so the last list has three.
            const std::vector<std::vector<ParameterValue>> wrong {
                {},
                { QStringLiteral("1") },
                { QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3") },
                { QStringLiteral("1"), std::nullopt, std::nullopt },
            };
            for (const auto& values : wrong) {
                QVERIFY_THROWS_EXCEPTION(Error, statement.execute(values));
            }
            QCOMPARE(rowsInRuns(), 0);
            try {
                // The number of values is right this time, so the refusal comes from the missing
                // result and not from the parameters.
                statement.execute({ QStringLiteral("1"), std::nullopt });
                QFAIL("a statement without rows opened a cursor");
            } catch (const Error& e) {
                QVERIFY2(e.description().contains(
                             QStringLiteral("結果の行を返さない文なので、実行しませんでした")),
                    qPrintable(e.description()));
            }
            QCOMPARE(rowsInRuns(), 0);
        });
    }

    // The program prepares PRINT.SQL once and runs it for every report with
    // that report's values.
    void oneStatementServesManyReports_data()
    {
        QTest::addColumn<QString>("db");
        addBothDatabases("reuse");
    }
    void oneStatementServesManyReports()
    {
        QFETCH(QString, db);
        JOKEN_REQUIRE_DATABASE(db);
        test::guarded([&] {
            // The cursor is closed before the statement runs again. std::get throws if a value is
            // not an integer, so a change of type cannot slip through.
            auto report = [&](Statement& statement, const std::vector<ParameterValue>& values) {
                Cursor cursor = statement.execute(values);
                std::vector<std::int64_t> ns;
                while (cursor.next()) {
                    ns.push_back(std::get<std::int64_t>(cursor.value(0)));
                }
                cursor.close();
                return ns;
            };
            Statement one
                = connection(db).prepare(QStringLiteral("SELECT n FROM nums WHERE n = ? ORDER BY n"));
            Statement two = connection(db).prepare(
                QStringLiteral("SELECT n FROM nums WHERE n BETWEEN ? AND ? ORDER BY n"));
            QCOMPARE(one.parameterCount(), 1);
            QCOMPARE(two.parameterCount(), 2);
            // The two statements take turns on one connection, and the first runs again after the
            // second: neither may disturb the other's values or rows.
            QCOMPARE(report(one, { QStringLiteral("7") }), (std::vector<std::int64_t> { 7 }));
            QCOMPARE(report(one, { QStringLiteral("8") }), (std::vector<std::int64_t> { 8 }));
            QCOMPARE(report(two, { QStringLiteral("3"), QStringLiteral("5") }),
                (std::vector<std::int64_t> { 3, 4, 5 }));
            QCOMPARE(report(one, { QStringLiteral("9") }), (std::vector<std::int64_t> { 9 }));
            // A run takes no values from the run before.
            QVERIFY_THROWS_EXCEPTION(Error, one.execute({}));
            // n = NULL is never true in SQL, so a null parameter is a valid run that finds no row.
            // It also shows that the refused run just before left the statement usable.
            QCOMPARE(report(one, { std::nullopt }), std::vector<std::int64_t> {});
            QVERIFY(one.isUsable());

            // Closing the connection frees its statements: they say so and
            // refuse to run, and are prepared again on the reopened connection.
            connection(db).close();
            QVERIFY(!connection(db).isOpen());
            for (Statement* statement : { &one, &two }) {
                QVERIFY(!statement->isUsable());
                try {
                    // Two values are too many for the first statement, which on an open connection
                    // would give an error of kind Database. Usage shows that the closed connection
                    // is noticed before the values are counted.
                    statement->execute({ QStringLiteral("1"), QStringLiteral("2") });
                    QFAIL("a statement of a closed connection ran");
                } catch (const Error& e) {
                    QCOMPARE(e.kind(), ErrorKind::Usage);
                }
            }
            QCOMPARE(one.text(), QStringLiteral("SELECT n FROM nums WHERE n = ? ORDER BY n"));
            // Also needed by the tests that follow, which share this connection.
            connection(db).open(m_databases->login(db));
            QVERIFY(!one.isUsable()); // a new connection does not revive it
            // The old text is read before the assignment replaces the statement that holds it. The
            // second statement is not prepared again and not used any more.
            one = connection(db).prepare(one.text());
            QCOMPARE(report(one, { QStringLiteral("10") }), (std::vector<std::int64_t> { 10 }));
        });
    }

    // A cursor left part-way (the writer stopped by an error) must not shift
    // the next run of the same statement.
    void partWayCursorDoesNotShiftTheNextRun_data()
    {
        QTest::addColumn<QString>("db");
        addBothDatabases("part-way");
    }
    void partWayCursorDoesNotShiftTheNextRun()
    {
        QFETCH(QString, db);
        JOKEN_REQUIRE_DATABASE(db);
        test::guarded([&] {
            Statement statement = connection(db).prepare(QStringLiteral("SELECT n FROM nums ORDER BY n"));
            // 2 stops in the first block of 100 rows, 150 in the middle of the second, so the next
            // run is tried after a stop on either side of a block's end.
            for (const int stopAt : { 2, 150 }) {
                Cursor partWay = statement.execute({});
                for (int n = 1; n <= stopAt; ++n) {
                    QVERIFY(partWay.next());
                }
                verifyValue(partWay.value(0), std::int64_t { stopAt });
                partWay.close();
            }
            Cursor whole = statement.execute({});
            int n = 0;
            while (whole.next()) {
                ++n;
                verifyValue(whole.value(0), std::int64_t { n });
            }
            QCOMPARE(n, 250);
            QVERIFY(whole.isOpen()); // read to the end, still open
            // A cursor moved away from keeps its place.
            Cursor again = statement.execute({});
            QVERIFY(again.next());
            // Row 1 was read before the move, so the new cursor must go on with row 2; the old one
            // is not touched any more.
            Cursor moved = std::move(again);
            QVERIFY(moved.next());
            verifyValue(moved.value(0), std::int64_t { 2 });
        });
    }

    // Running a statement again takes it over from the cursor of the run
    // before, which then reads as closed, however far it was read.
    void runningAgainClosesTheCursorBefore_data()
    {
        QTest::addColumn<QString>("db");
        QTest::addColumn<int>("rowsRead"); // of the cursor before; -1: to the end
        // Not yet read, left part-way and read to the end: the states a cursor can be in when its
        // statement runs again.
        for (const QString& db : { sqliteDb, postgresDb }) {
            for (const int rowsRead : { 0, 2, -1 }) {
                QTest::addRow("%s %d rows read", qPrintable(db), rowsRead) << db << rowsRead;
            }
        }
    }
    void runningAgainClosesTheCursorBefore()
    {
        QFETCH(QString, db);
        QFETCH(int, rowsRead);
        JOKEN_REQUIRE_DATABASE(db);
        test::guarded([&] {
            Statement statement = connection(db).prepare(QStringLiteral("SELECT n FROM nums ORDER BY n"));
            Cursor before = statement.execute({});
            // With -1 the first condition is always true and the break at the end of the rows
            // stops the loop; with 0 the cursor is never read.
            for (int n = 0; rowsRead < 0 || n < rowsRead; ++n) {
                if (!before.next()) {
                    break;
                }
            }
            Cursor next = statement.execute({});
            QVERIFY(next.next());
            verifyValue(next.value(0), std::int64_t { 1 });
            QVERIFY2(!before.isOpen(), "the cursor of the run before still reads as open");
            // The refused call must not fetch from the statement that the new cursor now reads:
            // after row 1 that cursor goes on with row 2.
            QVERIFY_THROWS_EXCEPTION(Error, before.next());
            QVERIFY(next.next());
            verifyValue(next.value(0), std::int64_t { 2 });
        });
    }

    void closingTheConnectionClosesItsCursors_data()
    {
        QTest::addColumn<QString>("db");
        addBothDatabases("close");
    }
    void closingTheConnectionClosesItsCursors()
    {
        QFETCH(QString, db);
        JOKEN_REQUIRE_DATABASE(db);
        test::guarded([&] {
            // A connection of its own, because it is closed and destroyed here and the shared one
            // must stay open for other tests.
            auto own = m_databases->connect(db);
            Statement statement = own->prepare(QStringLiteral("SELECT n FROM nums ORDER BY n"));
            Cursor cursor = statement.execute({});
            QVERIFY(cursor.next());
            // The cursor still stands on row 1 and the test does not close it first; closing the
            // connection has to reach both it and the statement.
            own->close();
            QVERIFY(!own->isOpen());
            QVERIFY(!cursor.isOpen());
            QVERIFY_THROWS_EXCEPTION(Error, cursor.value(0));
            QVERIFY_THROWS_EXCEPTION(Error, cursor.next());
            QVERIFY(!statement.isUsable());
            try {
                statement.execute({});
                QFAIL("a statement of a closed connection ran");
            } catch (const Error& e) {
                QCOMPARE(e.kind(), ErrorKind::Usage);
            }
            try {
                own->prepare(QStringLiteral("SELECT 1"));
                QFAIL("a closed connection prepared a statement");
            } catch (const Error& e) {
                QCOMPARE(e.kind(), ErrorKind::Usage);
            }
            // Closing is still allowed where reading is refused, so a caller need not ask about
            // the connection first.
            cursor.close();
            // Locals are destroyed in reverse order, so without this reset the connection would go
            // last and the case would not be tried.
            own.reset(); // the statement and cursor outlive their connection, as the program's may
        });
    }
};

QTEST_GUILESS_MAIN(OdbcQueryTest)
#include "test_odbc_query.moc"
