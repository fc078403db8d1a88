// Reading single cells with SQLGetData, the way the cursor reads the cells
// its bound buffers cannot hold, on the real SQLite driver: a Null stays
// Null and an empty value stays empty, also when the driver answers that it
// has nothing (left) to give for a cell.

#include "TestDatabases.h"
#include "platform/odbc/Columns.h"
#include "platform/odbc/Handles.h"
#include "platform/odbc/Wide.h"

#include <QTest>

using namespace joken;
using namespace joken::odbc;
using joken::test::OdbcSandbox;

namespace {

// One row of "cells" on a statement of its own, fetched and ready for SQLGetData.
struct FetchedRow
{
    std::shared_ptr<detail::Session> session;
    std::unique_ptr<detail::Statement> statement;
    std::vector<detail::Column> columns;

    FetchedRow(const QString& dataSource, int id)
        : session(std::make_shared<detail::Session>())
    {
        session->connect(dataSource, QString(), QString());
        statement = std::make_unique<detail::Statement>(session);
        const QString sql = QStringLiteral("SELECT t, f, d, b FROM cells WHERE id = %1").arg(id);
        statement->check(SQLExecDirectW(statement->handle(), detail::wideArgument(sql),
                             static_cast<SQLINTEGER>(sql.size())),
            QStringLiteral("select"));
        columns = detail::describeColumns(*statement, true);
        statement->check(SQLFetch(statement->handle()), QStringLiteral("fetch"));
    }
    // Takes the whole cell out of the driver as text, as a first reader would.
    SQLRETURN takeOut(SQLUSMALLINT ordinal)
    {
        // In the C type the layer reads text with on this driver's path.
        const bool utf8 = statement->session()->traits().textPath == detail::TextPath::Utf8;
        std::vector<SQLWCHAR> buffer(4096);
        SQLLEN indicator = 0;
        return SQLGetData(statement->handle(), ordinal, utf8 ? SQL_C_CHAR : SQL_C_WCHAR, buffer.data(),
            static_cast<SQLLEN>(buffer.size() * sizeof(SQLWCHAR)), &indicator);
    }
};

} // namespace

class OdbcColumnsTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<OdbcSandbox> m_sandbox;
    QString m_dataSource = QStringLiteral("cells");
    static QString longText() { return QString(QStringLiteral("長い値")).repeated(300); }

    // Columns of a data set naming one cell: the row's id and the 0-based
    // column (t TEXT, f REAL, d DATE, b BLOB).
    static void addCellColumns()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("column");
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_sandbox = std::make_unique<OdbcSandbox>();
        const QString db = m_sandbox->addSqliteDsn(m_dataSource);
        OdbcSandbox::sqlite(db,
            QStringLiteral("CREATE TABLE cells(id INTEGER, t TEXT, f REAL, d DATE, b BLOB);\n"
                           "INSERT INTO cells VALUES (1, NULL, NULL, NULL, NULL);\n"
                           "INSERT INTO cells VALUES (2, '', '', '', x'');\n"
                           "INSERT INTO cells VALUES (3, 'abc', 'x', 'garbage', x'00ff10');\n"
                           "INSERT INTO cells VALUES (4, '%1', '%1', '%1', x'00');\n")
                .arg(longText()));
    }
    void cleanupTestCase() { m_sandbox.reset(); }

    void cellsReadAsStored_data()
    {
        addCellColumns();
        QTest::addColumn<FieldValue>("stored");
        const QString empty(QLatin1String(""));
        const char* names[] = { "text", "real", "date", "blob" };
        for (int column = 0; column < 4; ++column) {
            QTest::addRow("null in %s", names[column]) << 1 << column << FieldValue(Null {});
        }
        QTest::addRow("empty text") << 2 << 0 << FieldValue(empty);
        QTest::addRow("empty text in real") << 2 << 1 << FieldValue(empty);
        QTest::addRow("empty text in date") << 2 << 2 << FieldValue(empty);
        QTest::addRow("empty blob") << 2 << 3 << FieldValue(QByteArray(""));
        QTest::addRow("text") << 3 << 0 << FieldValue(QStringLiteral("abc"));
        QTest::addRow("text in real") << 3 << 1 << FieldValue(QStringLiteral("x"));
        QTest::addRow("text in date") << 3 << 2 << FieldValue(QStringLiteral("garbage"));
        QTest::addRow("blob") << 3 << 3 << FieldValue(QByteArray::fromHex("00ff10"));
        QTest::addRow("long text in real") << 4 << 1 << FieldValue(longText());
    }
    // The cell read once, in the reading its column calls for.
    void cellsReadAsStored()
    {
        QFETCH(int, id);
        QFETCH(int, column);
        QFETCH(FieldValue, stored);
        test::guarded([&] {
            FetchedRow row(m_dataSource, id);
            const auto ordinal = static_cast<SQLUSMALLINT>(column + 1);
            const FieldValue value = detail::readValue(
                *row.statement, ordinal, row.columns[static_cast<std::size_t>(column)], true);
            QVERIFY2(value == stored,
                qPrintable(QStringLiteral("got %1, expected %2")
                               .arg(test::describe(value), test::describe(stored))));
        });
    }

    // A cell the driver has handed out already: it answers SQL_NO_DATA at
    // the first call. There is no value to read, and the reading says Null,
    // never an empty text or binary it made up.
    void cellTheDriverHasNothingLeftForIsNull_data()
    {
        addCellColumns();
        QTest::addRow("empty text") << 2 << 0;
        QTest::addRow("empty text in date") << 2 << 2;
        QTest::addRow("text") << 3 << 0;
        QTest::addRow("text in real") << 3 << 1;
        QTest::addRow("long text") << 4 << 0;
        QTest::addRow("blob") << 3 << 3;
    }
    void cellTheDriverHasNothingLeftForIsNull()
    {
        QFETCH(int, id);
        QFETCH(int, column);
        test::guarded([&] {
            FetchedRow row(m_dataSource, id);
            const auto ordinal = static_cast<SQLUSMALLINT>(column + 1);
            QCOMPARE(row.takeOut(ordinal), SQLRETURN { SQL_SUCCESS });
            const detail::Column& c = row.columns[static_cast<std::size_t>(column)];
            const FieldValue value = c.kind == detail::ColumnKind::Binary
                ? detail::readValue(*row.statement, ordinal, c, true)
                : detail::readStoredText(*row.statement, ordinal);
            QVERIFY2(
                value == FieldValue(Null {}), qPrintable(QStringLiteral("got ") + test::describe(value)));
        });
    }
};

QTEST_GUILESS_MAIN(OdbcColumnsTest)
#include "test_odbc_columns.moc"
