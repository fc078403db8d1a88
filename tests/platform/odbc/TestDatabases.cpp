/*
 * Fills a SQLite database, and a PostgreSQL one where a server is available, with the same basic
 * tables, and gives tests the means to connect, query and compare. The constructor registers the
 * data sources and then runs the scripts through OdbcSandbox, not through odbc::Connection, so the
 * data does not depend on the code under test. Tests connect by the database's name, and query and
 * describe turn results and errors into plain values that are easy to compare.
 */
#include "TestDatabases.h"

#include <QTest>

namespace joken::test {
namespace {

// SQLite keeps a value that does not fit the declared type, so "loose" can hold text in an INTEGER
// column or impossible dates such as 2023-02-29. Numbers sit at the limits of a double:
// 9007199254740993 is 2^53 + 1 and becomes 9007199254740992 in a REAL column.
const QString sqliteTables = QStringLiteral(R"(
CREATE TABLE typed(id INTEGER, i INTEGER, big INTEGER, f REAL, dec NUMERIC(10,2), "品名" TEXT,
                   v VARCHAR(20), d DATE, tm TIME, ts TIMESTAMP, b BLOB);
CREATE TABLE loose(id INTEGER, i INTEGER, f REAL, d DATE, ts TIMESTAMP);
INSERT INTO loose VALUES (1, 'abc', 'x', 'garbage', 'bad');
INSERT INTO loose VALUES (2, 12.7, 3, '2024-02-01', NULL);
INSERT INTO loose VALUES (3, NULL, NULL, NULL, '2024-01-31 12:34:56');
INSERT INTO loose VALUES (4, NULL, 0.1 + 0.2, '2024-02-29', '2024-02-29 23:59:59.5');
INSERT INTO loose VALUES (5, NULL, '1.5 ', '2023-02-29', '2024-01-05 10:00');
INSERT INTO loose VALUES (6, NULL, 9007199254740993, '2024-1-5', '2024-01-01 24:00:00');
INSERT INTO loose VALUES (7, NULL, '-2.5e-5', '0000-01-01', '2024-06-15T08:09:10.123456789');
INSERT INTO loose VALUES (8, NULL, 'inf', '', '2024-04-31 12:00:00');
CREATE TABLE nums(n INTEGER, label TEXT);
CREATE TABLE mixed(id INTEGER, i INTEGER, f REAL, d DATE, ts TIMESTAMP, t TEXT);
)");

// No "loose" or "mixed" here: PostgreSQL refuses values that do not match the column's type.
const QString postgresTables = QStringLiteral(R"(
CREATE TABLE typed(id integer, i integer, big bigint, f double precision, dec numeric(10,2), "品名" text,
                   v varchar(20), d date, tm time, ts timestamp, b bytea);
CREATE TABLE nums(n integer, label text);
)");

// Rows of "typed": 1 holds a value of every type, 2 only Nulls (and the
// empty text in v), 3 values longer than any bound buffer.
QString typedRows(const QString& db)
{
    // Only the binary literals differ between the two databases; both forms of the short one mean
    // the bytes 00 ff 10.
    const bool pg = db == postgresDb;
    // 3 characters 400 times: 1200 characters, or 3600 bytes in UTF-8.
    const QString longText = QString(QStringLiteral("長い値")).repeated(400);
    const QString blob = pg ? QStringLiteral("'\\x00ff10'") : QStringLiteral("x'00FF10'");
    QString longBlob = pg ? QStringLiteral("'\\x") : QStringLiteral("x'");
    for (int k = 0; k < 1000; ++k) {
        // Two hex digits for each byte, padded with a zero: 10 gives "0a", and 256 starts again at
        // "00". Without the padding the digits would no longer pair up into 1000 bytes.
        longBlob += QStringLiteral("%1").arg(k % 256, 2, 16, QLatin1Char('0'));
    }
    longBlob += QLatin1Char('\'');
    // One arg call with all three values fills the places in a single pass, so nothing inside a
    // value is taken for a placeholder. Row 3 names only three columns; the rest stay Null.
    return QStringLiteral(
        "INSERT INTO typed VALUES (1, 42, -9007199254740993, 1.5, 12345.67, '日本語のテキスト', "
        "'abc', '2024-01-31', '12:34:56', '2024-01-31 12:34:56', %1);\n"
        "INSERT INTO typed VALUES (2, NULL, NULL, NULL, NULL, NULL, '', NULL, NULL, NULL, NULL);\n"
        "INSERT INTO typed (id, \"品名\", b) VALUES (3, '%2', %3);\n")
        .arg(blob, longText, longBlob);
}

// Rows of the SQLite table "mixed": Nulls in typed columns next to cells
// that are read a second time (text in a typed column, text longer than a
// buffer) and to empty texts.
QString mixedRows()
{
    const QString longText = TestDatabases::mixedLongText();
    return QStringLiteral("INSERT INTO mixed VALUES (1, 'abc', 'x', 'garbage', 'bad', '%1');\n"
                          "INSERT INTO mixed VALUES (2, NULL, NULL, NULL, NULL, NULL);\n"
                          "INSERT INTO mixed VALUES (3, 7, 2.5, '2024-02-01', '2024-01-31 12:34:56', '');\n"
                          "INSERT INTO mixed VALUES (4, NULL, '%1', NULL, 'bad', '%1');\n"
                          "INSERT INTO mixed VALUES (5, '', '', '', '', '');\n"
                          "INSERT INTO mixed VALUES (6, NULL, NULL, NULL, NULL, '');\n")
        .arg(longText);
}

QString numsRows()
{
    // One transaction for all 250 rows; otherwise each INSERT would be committed by itself, which
    // is slow in a SQLite file.
    QString sql = QStringLiteral("BEGIN;\n");
    for (int n = 1; n <= 250; ++n) {
        sql += QStringLiteral("INSERT INTO nums VALUES (%1, '%2');\n").arg(n).arg(TestDatabases::label(n));
    }
    return sql + QStringLiteral("COMMIT;\n");
}

} // namespace

// The file name and the PostgreSQL database must be set before createTables, because run uses
// them. Without a server m_postgres stays null and no "pg" source exists, so callers must then not
// ask for postgresDb.
TestDatabases::TestDatabases()
{
    m_sqliteFile = m_sandbox.addSqliteDsn(QStringLiteral("lite"));
    createTables(sqliteDb);
    if (OdbcSandbox::postgresAvailable()) {
        m_postgres = std::make_unique<OdbcSandbox::PostgresDatabase>();
        m_sandbox.addPostgresDsn(QStringLiteral("pg"), m_postgres->name());
        createTables(postgresDb);
    }
}

TestDatabases::~TestDatabases() = default;

void TestDatabases::createTables(const QString& db)
{
    run(db,
        db == postgresDb ? postgresTables + typedRows(db) + numsRows()
                         : sqliteTables + typedRows(db) + numsRows() + mixedRows());
}

// Any name other than postgresDb goes to the SQLite file.
void TestDatabases::run(const QString& db, const QString& sql)
{
    if (db == postgresDb) {
        OdbcSandbox::psql(sql, m_postgres->name());
    } else {
        OdbcSandbox::sqlite(m_sqliteFile, sql);
    }
}

// The source names must be the ones the constructor registered.
odbc::Login TestDatabases::login(const QString& db) const
{
    if (db == postgresDb) {
        return { QStringLiteral("pg"), OdbcSandbox::postgresUser(), OdbcSandbox::postgresPassword() };
    }
    return { QStringLiteral("lite"), QString(), QString() };
}

// A new connection at each call, owned by the caller; an error from open passes through.
std::unique_ptr<odbc::Connection> TestDatabases::connect(const QString& db) const
{
    auto connection = std::make_unique<odbc::Connection>();
    connection->open(login(db));
    return connection;
}

// Opens the connection at first use and keeps it for later calls, so callers share its state. If
// connect throws, the entry stays null and the next call tries again.
odbc::Connection& TestDatabases::shared(const QString& db)
{
    std::unique_ptr<odbc::Connection>& c = m_shared[db];
    if (!c) {
        c = connect(db);
    }
    return *c;
}

// Every fortieth label is long: label(40) has 404 characters and label(39) is just "ラベル39". Among
// 250 rows that makes 6 long ones between short ones. Tests can call this for the expected text,
// so rows and expectation agree.
QString TestDatabases::label(int n)
{
    if (n % 40 == 0) {
        return QStringLiteral("行%1:").arg(n) + QString(QStringLiteral("とても長いラベル")).repeated(50);
    }
    return QStringLiteral("ラベル%1").arg(n);
}

QString TestDatabases::mixedLongText()
{
    // 4 characters 100 times: 400 characters, or 1200 bytes in UTF-8.
    return QString(QStringLiteral("長い備考")).repeated(100);
}

// The type comes first, so the integer 1 and the text "1" read differently, as do Null and an
// empty text.
QString describe(const odbc::FieldValue& value)
{
    return std::visit(
        [](const auto& v) -> QString {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, odbc::Null>) {
                return QStringLiteral("Null");
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                return QStringLiteral("integer %1").arg(v);
            } else if constexpr (std::is_same_v<T, double>) {
                // 17 significant digits tell any two doubles apart: 0.1 + 0.2 shows as
                // 0.30000000000000004, not 0.3.
                return QStringLiteral("double %1").arg(v, 0, 'g', 17);
            } else if constexpr (std::is_same_v<T, odbc::Decimal>) {
                return QStringLiteral("decimal %1").arg(v.text);
            } else if constexpr (std::is_same_v<T, QString>) {
                // Cut to 40 characters for readable messages; texts that differ only further on
                // look the same here, so compare long ones by value.
                return QStringLiteral("text \"%1\"").arg(v.left(40));
            } else if constexpr (std::is_same_v<T, odbc::Date>) {
                return QStringLiteral("date %1-%2-%3").arg(v.year).arg(v.month).arg(v.day);
            } else if constexpr (std::is_same_v<T, odbc::Time>) {
                return QStringLiteral("time %1:%2:%3").arg(v.hour).arg(v.minute).arg(v.second);
            } else if constexpr (std::is_same_v<T, odbc::Timestamp>) {
                // No part is padded with zeros, and the fraction is the plain integer of the
                // field, not decimal places.
                return QStringLiteral("timestamp %1-%2-%3 %4:%5:%6.%7")
                    .arg(v.year)
                    .arg(v.month)
                    .arg(v.day)
                    .arg(v.hour)
                    .arg(v.minute)
                    .arg(v.second)
                    .arg(v.fraction);
            } else {
                // Takes whatever type is left: the bytes 00 ff 10 give "binary 3 bytes 00ff10",
                // and longer values show their full size but only the first 8 bytes.
                return QStringLiteral("binary %1 bytes %2")
                    .arg(v.size())
                    .arg(QString::fromLatin1(v.left(8).toHex()));
            }
        },
        value);
}

// Runs a statement and reads all its rows. A joken::Error ends up in the result instead of being
// thrown, next to the rows read before it; a row that fails partway is not added. Closing inside
// the try makes an error from close count too.
QueryResult query(
    odbc::Connection& connection, const QString& sql, const std::vector<odbc::ParameterValue>& parameters)
{
    QueryResult result;
    try {
        odbc::Statement statement = connection.prepare(sql);
        odbc::Cursor cursor = statement.execute(parameters);
        while (cursor.next()) {
            std::vector<odbc::FieldValue> row;
            for (int j = 0; j < cursor.columnCount(); ++j) {
                row.push_back(cursor.value(j));
            }
            result.rows.push_back(std::move(row));
        }
        cursor.close();
    } catch (const Error& e) {
        result.error = e.description();
        result.failure = e;
    }
    return result;
}

} // namespace joken::test
