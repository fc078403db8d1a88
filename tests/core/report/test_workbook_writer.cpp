// The workbook writer: records from a real SQLite ODBC data source into .xlsx
// files that are read back cell by cell, and by LibreOffice, Gnumeric and
// openpyxl. A workbook is complete or absent: a failed read or a cancel
// leaves no file.

#include "core/report/WorkbookWriter.h"
#include "platform/odbc/Odbc.h"
#include "support/OdbcSandbox.h"
#include "support/Require.h"
#include "support/TestData.h"
#include "support/XlsxReader.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <functional>
#include <memory>
#include <optional>

using namespace joken;
using joken::test::XlsxCell;
using joken::test::XlsxReader;

namespace {

// What the front end hears: input off and on again (as a list of states), rows written.
class FakeHost : public ReportObserver
{
public:
    // Input off and on share one list, so a test that expects { false, true } also proves that
    // each came exactly once and in that order.
    void writingStarted() override { interactive << false; }
    void rowsWritten(qint64 count) override
    {
        // The count is a running total, not the size of the last block. It is stored before the
        // hook runs, so cancelRequested() can compare the newest total with cancelAfter.
        rows << count;
        if (onRows) {
            onRows(count);
        }
    }
    void sheetStarted(int sheet) override { sheets << sheet; }
    void writingEnded() override { interactive << true; }
    // Cancels once `cancelAfter` rows were reported (-1: never).
    bool cancelRequested() override { return cancelAfter >= 0 && !rows.isEmpty() && rows.last() >= cancelAfter; }

    // False while a workbook is being written, true once writing has ended.
    QList<bool> interactive;
    QList<qint64> rows;
    QList<int> sheets;
    qint64 cancelAfter = -1;
    // Optional hook that runs inside writeWorkbook(), after a block was reported. A test uses it
    // to disturb the data source while the result is half read.
    std::function<void(qint64)> onRows;
};

// An open cursor on the test data source.
struct Query
{
    // Needs the data source "workbook", which initTestCase() sets up. The three steps build on
    // each other: the statement comes from the open connection and the cursor from the statement.
    explicit Query(const QString& sql)
    {
        connection.open(odbc::Login { QStringLiteral("workbook"), {}, {} });
        statement.emplace(connection.prepare(sql));
        cursor.emplace(statement->execute({}));
    }

    odbc::Connection connection;
    // Optional because neither can exist before the connection is open. Members are destroyed in
    // reverse order, so the cursor goes first, then the statement, and the connection last.
    std::optional<odbc::Statement> statement;
    std::optional<odbc::Cursor> cursor;
};

// Record r (1-based) of the items table, as the sheet shows it.
QString itemCode(int r)
{
    // Pads to six digits with zeros, so 42 gives "000042". It must match the printf('%06d') in the
    // table's INSERT.
    return QStringLiteral("%1").arg(r, 6, 10, QLatin1Char('0'));
}
QString itemName(int r)
{
    return QStringLiteral("品名%1号").arg(r);
}
// Null every 5th record, the empty text every 7th.
QString itemNote(int r)
{
    // Null and the empty text both give an empty string here, because the sheet shows them alike.
    // Record 35 meets both conditions and is Null in the table, where the test for 5 comes first.
    return r % 5 == 0 || r % 7 == 0 ? QString() : QStringLiteral("メモ %1").arg(r);
}

// The order by id puts record r at a known row, and the order of the columns is the one
// checkItems() counts on. Tests append a LIMIT, so nothing may follow the ORDER BY.
const QString kItems = QStringLiteral("SELECT id, code, name, amount, note FROM items ORDER BY id");
const QStringList kItemColumns { QStringLiteral("id"), QStringLiteral("code"), QStringLiteral("name"),
    QStringLiteral("amount"), QStringLiteral("note") };

// Hidden files are listed too, so a scratch file with a dot name that was left behind would show
// up. Subfolders are not listed.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// The data source is made once for the whole run, while each test and each data row gets an empty
// output folder from init(). That is why tests may compare the complete list of files in the
// folder. The check helpers are plain methods and not slots, so Qt Test does not run them as
// tests.
class TestWorkbookWriter : public QObject
{
    Q_OBJECT

private:
    // Lives from initTestCase() to cleanupTestCase(); all queries on "workbook" need it in
    // between.
    std::unique_ptr<test::OdbcSandbox> m_sandbox;
    // What addSqliteDsn() returned for the data source. It is handed to sqlite() to run SQL on the
    // same database, also later on when a test needs a table of its own.
    QString m_database;
    QTemporaryDir m_dir;
    // The output folder of the current test or data row, replaced by init().
    QString m_folder;

    // The row limit of a sheet includes the header row, so 151 leaves room for 150 records. The
    // caption contains a slash, which does no harm here because the output path is given.
    WorkbookOptions options(int sheetRows = spreadsheet::kSheetRows)
    {
        WorkbookOptions o;
        o.caption = QStringLiteral("売上/明細");
        o.outputPath = QDir(m_folder).filePath(QStringLiteral("report.xlsx"));
        o.sheetRows = sheetRows;
        return o;
    }

    XlsxReader read(const QString& path)
    {
        // A file that cannot be loaded is only logged here. The caller notices it through error()
        // or through cells that are not there.
        XlsxReader reader;
        if (!reader.load(path)) {
            qWarning() << reader.error();
        }
        return reader;
    }

    // Row 1 and the columns' text format.
    void checkHeader(const XlsxReader& file, const QStringList& names)
    {
        // A failed check returns from this helper only and the calling test runs on, though it is
        // still counted as failed. The same holds for checkItems().
        for (int c = 1; c <= names.size(); ++c) {
            const auto cell = file.cell(1, c);
            QVERIFY(cell);
            QCOMPARE(cell->kind, XlsxCell::Kind::Text);
            QCOMPARE(cell->value, names[c - 1]);
            // This is the style of the whole column, not of the header cell, so it also covers
            // rows that hold no record.
            QCOMPARE(file.numberFormat(file.columnStyle(c)), QStringLiteral("@"));
        }
        // The column after the last name must have no header cell and the default style 0. This
        // catches a writer that formats or fills one column too many.
        QVERIFY(!file.cell(1, static_cast<int>(names.size()) + 1));
        QCOMPARE(file.columnStyle(static_cast<int>(names.size()) + 1), 0);
    }

    // Records first..last of the items table in rows 1 + first ..; every cell
    // carries the text format.
    void checkItems(const XlsxReader& file, int first, int last, int topRow = 2, int leftColumn = 1)
    {
        // With no records last is 0, the loop does not run and only the header counts. On a second
        // sheet that starts at record 151, record 151 is expected in row 2, since 2 + 151 - 151 =
        // 2.
        for (int r = first; r <= last; ++r) {
            const int row = topRow + r - first;
            const QString where = QStringLiteral("record %1").arg(r);
            const auto id = file.cell(row, leftColumn);
            QVERIFY2(id && id->kind == XlsxCell::Kind::Number && id->value == QString::number(r),
                qPrintable(where));
            QCOMPARE(file.cell(row, leftColumn + 1)->value, itemCode(r));
            QCOMPARE(file.cell(row, leftColumn + 1)->kind, XlsxCell::Kind::Text);
            QCOMPARE(file.cell(row, leftColumn + 2)->value, itemName(r));
            QCOMPARE(file.cell(row, leftColumn + 3)->kind, XlsxCell::Kind::Number);
            // Compared as a number, because the digits a writer picks are not the point. Multiples
            // of 1.5 in this range are exact in binary, so no rounding gets in the way.
            QCOMPARE(file.cell(row, leftColumn + 3)->value.toDouble(), r * 1.5);
            const auto note = file.cell(row, leftColumn + 4);
            // A record without a note must still have a cell here, of the kind Blank. A missing
            // cell would have no text format.
            QVERIFY2(note, qPrintable(where));
            QCOMPARE(note->kind, itemNote(r).isEmpty() ? XlsxCell::Kind::Blank : XlsxCell::Kind::Text);
            QCOMPARE(note->value, itemNote(r));
            for (int c = leftColumn; c < leftColumn + 5; ++c) {
                QCOMPARE(file.numberFormat(file.cell(row, c)->style), QStringLiteral("@"));
            }
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_sandbox = std::make_unique<test::OdbcSandbox>();
        m_database = m_sandbox->addSqliteDsn(QStringLiteral("workbook"));
        // The recursive query numbers the records 1 to 400, and the expressions must stay in step
        // with itemCode(), itemName() and itemNote(). The 400 records are what the case of three
        // sheets needs. In kinds, the big value is 2^53 + 1, the first whole number a double
        // cannot hold.
        test::OdbcSandbox::sqlite(m_database,
            QStringLiteral(
                "CREATE TABLE items(id INTEGER, code TEXT, name TEXT, amount REAL, note TEXT);"
                "WITH RECURSIVE seq(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM seq WHERE i < 400) "
                "INSERT INTO items SELECT i, printf('%06d', i), '品名' || i || '号', i * 1.5, "
                "CASE WHEN i % 5 = 0 THEN NULL WHEN i % 7 = 0 THEN '' ELSE 'メモ ' || i END FROM seq;"
                "CREATE TABLE kinds(null_text TEXT, empty_text TEXT, japanese TEXT, leading_zeros TEXT, "
                "code20 TEXT, big BIGINT, small INTEGER, real REAL, day DATE, moment TIMESTAMP, bytes BLOB);"
                "INSERT INTO kinds VALUES(NULL, '', '日本語の文字列', '000123', '12345678901234567890', "
                "9007199254740993, 42, 3.25, '2024-02-29', '2024-02-29 12:34:56', x'00AB10');"));
    }

    void cleanupTestCase() { m_sandbox.reset(); }

    void init()
    {
        // Qt calls init() before each data row as well, so the counter gives every row its own
        // folder and no file of an earlier row can be mistaken for a new one.
        static int n = 0;
        m_folder = m_dir.filePath(QString::number(++n));
        QVERIFY(QDir().mkpath(m_folder));
    }

    void blocks_data()
    {
        QTest::addColumn<int>("records");
        // The totals the observer should hear, in order. They show blocks of 100 records: 250
        // records are reported as 100, 200 and 250.
        QTest::addColumn<QList<qint64>>("progress");
        // Without records there is no report at all, not a report of 0, yet the workbook is still
        // written with its header.
        QTest::newRow("none") << 0 << QList<qint64> {};
        QTest::newRow("one") << 1 << QList<qint64> { 1 };
        QTest::newRow("one block") << 100 << QList<qint64> { 100 };
        // The last block may hold a single record, and it is reported with the total of 101.
        QTest::newRow("one more than a block") << 101 << QList<qint64> { 100, 101 };
        QTest::newRow("two and a half blocks") << 250 << QList<qint64> { 100, 200, 250 };
    }

    void blocks()
    {
        QFETCH(int, records);
        QFETCH(QList<qint64>, progress);

        Query query(kItems + QStringLiteral(" LIMIT %1").arg(records));
        FakeHost host;
        const WorkbookResult result = writeWorkbook(*query.cursor, options(), host);
        const QString path = result.path;

        QCOMPARE(result.failure, WorkbookResult::Failure::None);
        QCOMPARE(result.rows, records);
        QCOMPARE(path, QDir(m_folder).filePath(QStringLiteral("report.xlsx")));
        // The report is the only file, so no scratch file has been left beside it.
        QCOMPARE(filesIn(m_folder), QStringList { QStringLiteral("report.xlsx") });
        QCOMPARE(host.interactive, (QList<bool> { false, true }));
        QCOMPARE(host.rows, progress);
        // The writer closes the cursor itself, after success as after a failure.
        QVERIFY(!query.cursor->isOpen());

        const XlsxReader file = read(path);
        QVERIFY2(file.error().isEmpty(), qPrintable(file.error()));
        checkHeader(file, kItemColumns);
        checkItems(file, 1, records);
        // The rows of the last block below the last record stay empty.
        QCOMPARE(file.lastRow(), 1 + records);
        // Blank cells count as well: 101 records and the header make 5 * 102 = 510 cells. A record
        // that lost its empty note would make the number too small.
        QCOMPARE(file.cells().size(), static_cast<std::size_t>(5 * (records + 1)));
        // The range in which the "number stored as text" warning is switched off must cover the
        // header and all records, A1:E251 for 250 records.
        QCOMPARE(file.numberStoredAsTextIgnored(), QStringLiteral("A1:E%1").arg(1 + records));
    }

    void valueKinds()
    {
        Query query(QStringLiteral("SELECT * FROM kinds"));
        FakeHost host;
        const WorkbookResult result = writeWorkbook(*query.cursor, options(), host);
        QCOMPARE(result.failure, WorkbookResult::Failure::None);

        const XlsxReader file = read(result.path);
        checkHeader(file,
            { QStringLiteral("null_text"), QStringLiteral("empty_text"), QStringLiteral("japanese"),
                QStringLiteral("leading_zeros"), QStringLiteral("code20"), QStringLiteral("big"),
                QStringLiteral("small"), QStringLiteral("real"), QStringLiteral("day"),
                QStringLiteral("moment"), QStringLiteral("bytes") });
        // One entry for each column of kinds, in table order. Numbers stay numbers only as long as
        // no digit is at risk, so the 16 digits of the big value become text. Columns declared as
        // DATE or TIMESTAMP are shown with slashes, while the date in readersAgree(), in a column
        // without a type, keeps its hyphens. Bytes become upper-case hex digits.
        const QList<std::pair<XlsxCell::Kind, QString>> expected {
            { XlsxCell::Kind::Blank, QString() }, // Null
            { XlsxCell::Kind::Blank, QString() }, // the empty text: the same
            { XlsxCell::Kind::Text, QStringLiteral("日本語の文字列") },
            { XlsxCell::Kind::Text, QStringLiteral("000123") },
            { XlsxCell::Kind::Text, QStringLiteral("12345678901234567890") },
            { XlsxCell::Kind::Text, QStringLiteral("9007199254740993") }, // 16 digits: kept exact
            { XlsxCell::Kind::Number, QStringLiteral("42") },
            { XlsxCell::Kind::Number, QStringLiteral("3.25") },
            { XlsxCell::Kind::Text, QStringLiteral("2024/02/29") },
            { XlsxCell::Kind::Text, QStringLiteral("2024/02/29 12:34:56") },
            { XlsxCell::Kind::Text, QStringLiteral("00AB10") },
        };
        for (int c = 1; c <= expected.size(); ++c) {
            const auto cell = file.cell(2, c);
            QVERIFY2(cell, qPrintable(QString::number(c)));
            QCOMPARE(cell->kind, expected[c - 1].first);
            QCOMPARE(cell->value, expected[c - 1].second);
            QCOMPARE(file.numberFormat(cell->style), QStringLiteral("@"));
        }
    }

    // Past a full sheet the records go on on the next sheets, each with the
    // header row; no record is left out.
    void sheetsContinue_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("sheets");
        // A sheet of 151 rows: the header and 150 records.
        QTest::newRow("fits exactly") << 150 << 1;
        // The record that no longer fits opens a second sheet and stands there alone below a
        // repeated header.
        QTest::newRow("one too many") << 151 << 2;
        // The 400 records spread as 150, 150 and 100.
        QTest::newRow("three sheets") << 400 << 3;
    }
    void sheetsContinue()
    {
        QFETCH(int, records);
        QFETCH(int, sheets);
        Query query(kItems + QStringLiteral(" LIMIT %1").arg(records));
        FakeHost host;
        const WorkbookResult result = writeWorkbook(*query.cursor, options(151), host);
        QCOMPARE(result.failure, WorkbookResult::Failure::None);
        QCOMPARE(result.rows, records);
        QCOMPARE(result.sheets, sheets);
        QList<int> started;
        for (int i = 1; i <= sheets; ++i) {
            started << i;
        }
        // The first sheet is announced too, and the numbers count from 1.
        QCOMPARE(host.sheets, started);
        for (int sheet = 1; sheet <= sheets; ++sheet) {
            XlsxReader file;
            QVERIFY2(file.load(result.path, sheet), qPrintable(file.error()));
            QCOMPARE(file.sheetNames().size(), sheets);
            checkHeader(file, kItemColumns);
            // For 400 records, sheet 3 runs from 2 * 150 + 1 = 301 to min(400, 450) = 400. Its
            // last row is then 1 + 400 - 301 + 1 = 101, the header and 100 records.
            const int first = (sheet - 1) * 150 + 1;
            const int last = std::min(records, sheet * 150);
            checkItems(file, first, last);
            QCOMPARE(file.lastRow(), 1 + last - first + 1);
        }
    }

    // 1,100,000 records at the real sheet size: two sheets, every record there.
    void millionRowsGiveTwoSheets()
    {
        // The numbers come from the query itself, so no table of this size is needed, and each
        // value tells which record it is.
        Query query(QStringLiteral("WITH RECURSIVE seq(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM seq "
                                   "WHERE i < 1100000) SELECT i AS n FROM seq"));
        FakeHost host;
        const WorkbookResult result = writeWorkbook(*query.cursor, options(), host);
        QCOMPARE(result.failure, WorkbookResult::Failure::None);
        QCOMPARE(result.rows, 1'100'000);
        QCOMPARE(result.sheets, 2);
        // Each sheet's rows, read as a stream: its header, then the numbers in order.
        qint64 next = 1;
        // The counter of expected numbers is not reset between the sheets, so the second sheet
        // must go on exactly where the first one stopped. The header flag is set anew for each
        // sheet.
        for (int sheet = 1; sheet <= 2; ++sheet) {
            QProcess unzip;
            // With -p, unzip writes the one member to standard output, so nothing is unpacked to
            // disk.
            unzip.start(QStringLiteral("unzip"),
                { QStringLiteral("-p"), result.path, QStringLiteral("xl/worksheets/sheet%1.xml").arg(sheet) });
            QVERIFY(unzip.waitForFinished(120000));
            const QByteArray sheetXml = unzip.readAllStandardOutput();
            QXmlStreamReader xml(sheetXml);
            int rows = 0;
            QString value;
            bool header = true;
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isStartElement() && xml.name() == u"row") {
                    ++rows;
                } else if (xml.isStartElement() && (xml.name() == u"v" || xml.name() == u"t")) {
                    // Numbers stand in "v" elements and inline texts in "t" elements. The first
                    // value of a sheet is its header, and whatever follows must be the next
                    // number.
                    value = xml.readElementText();
                    if (header) {
                        QCOMPARE(value, QStringLiteral("n"));
                        header = false;
                    } else if (value != QString::number(next++)) {
                        QFAIL(qPrintable(QStringLiteral("sheet %1 row %2: %3").arg(sheet).arg(rows).arg(value)));
                    }
                }
            }
            QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
            // Sheet 1 is full and holds one record less than it has rows. Sheet 2 holds the rest
            // and a header: if a sheet has the 1,048,576 rows that the format allows, that is
            // 1,100,000 - 1,048,575 + 1 = 51,426 rows.
            QCOMPARE(rows, sheet == 1 ? spreadsheet::kSheetRows : 1'100'000 - (spreadsheet::kSheetRows - 1) + 1);
        }
        // The counter stands one past the last number seen, so this also catches sheets that end
        // too early.
        QCOMPARE(next, 1'100'001);
    }

    // A read that fails on record 251: an error, the result closed, no file.
    void failedReadLeavesNoFile()
    {
        // The subtraction gives the smallest 64-bit integer, whose absolute value does not fit, so
        // SQLite raises an overflow error. It does so only when it reaches this record, in the
        // third block of 100, when the query has long been running well.
        Query query(QStringLiteral(
            "SELECT id, CASE WHEN id = 251 THEN abs(-9223372036854775807 - 1) ELSE id END AS v "
            "FROM items"));
        FakeHost host;
        const WorkbookResult result = writeWorkbook(*query.cursor, options(), host);
        QCOMPARE(result.failure, WorkbookResult::Failure::Database);
        QCOMPARE(result.error->kind(), ErrorKind::Database);
        // The database's own message must survive into the error that the caller gets.
        QVERIFY2(result.error->description().contains(QStringLiteral("overflow"), Qt::CaseInsensitive),
            qPrintable(result.error->description()));
        QCOMPARE(result.path, QString());
        // Input is switched on again after a failure too; otherwise the front end would stay
        // locked.
        QCOMPARE(host.interactive, (QList<bool> { false, true }));
        QVERIFY(!query.cursor->isOpen());
        QCOMPARE(filesIn(m_folder), QStringList());
    }

    // Cancel between blocks: the result is closed, nothing is left; an
    // existing file at the output path stays as it was.
    void cancelLeavesNoFile()
    {
        const QString path = options().outputPath;
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        Query query(kItems);
        FakeHost host;
        // Reports arrive at 100 and 200. The first is below the limit, the second meets it, so
        // writing stops with half of the 400 records read.
        host.cancelAfter = 200;
        const WorkbookResult result = writeWorkbook(*query.cursor, options(), host);
        QCOMPARE(result.failure, WorkbookResult::Failure::Cancelled);
        QCOMPARE(result.path, QString());
        // The count still tells how many rows were written, although no file came of them.
        QCOMPARE(result.rows, 200);
        QCOMPARE(host.interactive, (QList<bool> { false, true }));
        QVERIFY(!query.cursor->isOpen());
        // The name alone proves little, since a new workbook would have the same one. The content
        // is therefore read back below.
        QCOMPARE(filesIn(m_folder), QStringList { QStringLiteral("report.xlsx") });
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old"));
    }

    // A stop that comes after the last row but before the workbook has its
    // name still drops it: the old file stays, no scratch file is left.
    void cancelAtTheLastMomentLeavesNoFile()
    {
        const QString path = options().outputPath;
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        Query query(kItems + QStringLiteral(" LIMIT 150"));
        FakeHost host;
        host.cancelAfter = 150; // asked first when all 150 rows are written
        const WorkbookResult result = writeWorkbook(*query.cursor, options(), host);
        // Both reports came, so all rows were written before the cancel. At 100 the answer was
        // still no.
        QCOMPARE(host.rows, (QList<qint64> { 100, 150 }));
        QCOMPARE(result.failure, WorkbookResult::Failure::Cancelled);
        QCOMPARE(result.path, QString());
        QCOMPARE(filesIn(m_folder), QStringList { QStringLiteral("report.xlsx") });
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old"));
    }

    // Every kind of value we write, read back by three spreadsheet readers:
    // LibreOffice and Gnumeric (as CSV) and openpyxl see the same cells.
    void readersAgree()
    {
        const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        const QString gnumeric = QStandardPaths::findExecutable(QStringLiteral("ssconvert"));
        // Debian's Python, where python3-openpyxl is installed (not another one first on PATH).
        const QString python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                                : QStringLiteral("python3");
        // The exit code is 0 only if Python starts and the import works; a program that cannot be
        // started gives a negative value.
        const bool openpyxl = QProcess::execute(python,
                                  { QStringLiteral("-c"), QStringLiteral("import openpyxl") })
            == 0;
        JOKEN_REQUIRE(!office.isEmpty() && !gnumeric.isEmpty() && openpyxl,
            "LibreOffice, Gnumeric (ssconvert) or openpyxl is missing");
        // 32767 characters is the most an Excel cell can hold.
        const QString longText = QString(32767, QChar(u'長'));
        // The column v has no type, so SQLite keeps each value as it was given, a number or a
        // text. The DROP lets the table be made again in the same database.
        test::OdbcSandbox::sqlite(m_database,
            QStringLiteral("DROP TABLE IF EXISTS every; CREATE TABLE every(kind TEXT, v);"
                           "INSERT INTO every VALUES"
                           "('15 digits', 999999999999999), ('16 digits', 1000000000000000),"
                           "('negative 15', -999999999999999), ('fraction 15', 0.123456789012345),"
                           "('17 digits as text', '0.30000000000000004'), ('code', '000123'),"
                           "('long code', '12345678901234567890'), ('date', '2024-02-29'),"
                           "('null', NULL), ('empty', ''),"
                           "('forbidden', 'a' || char(1) || 'b' || char(65535)),"
                           "('non-BMP', '𠮷野家😀'), ('markup', '<a>&amp;</a> _x0041_'),"
                           "('long text', '%1');")
                .arg(longText));
        // The rowid follows the order of the INSERT, which lines the records up with the expected
        // rows below.
        Query query(QStringLiteral("SELECT kind, v FROM every ORDER BY rowid"));
        FakeHost host;
        WorkbookOptions o = options();
        o.outputPath = QDir(m_folder).filePath(QStringLiteral("every.xlsx"));
        const WorkbookResult result = writeWorkbook(*query.cursor, o, host);
        QCOMPARE(result.failure, WorkbookResult::Failure::None);
        // Two characters are replaced, U+0001 and U+FFFF, which XML 1.0 does not allow. The
        // characters outside the BMP take two UTF-16 units each but are valid and must not be
        // counted.
        QCOMPARE(result.replacedCharacters, 2);

        const QString fffd(QChar(0xFFFD));
        // What the readers should show, the header row included. The two forbidden characters
        // appear as U+FFFD.
        const QList<QStringList> expected {
            { QStringLiteral("kind"), QStringLiteral("v") },
            { QStringLiteral("15 digits"), QStringLiteral("999999999999999") },
            { QStringLiteral("16 digits"), QStringLiteral("1000000000000000") },
            { QStringLiteral("negative 15"), QStringLiteral("-999999999999999") },
            { QStringLiteral("fraction 15"), QStringLiteral("0.123456789012345") },
            { QStringLiteral("17 digits as text"), QStringLiteral("0.30000000000000004") },
            { QStringLiteral("code"), QStringLiteral("000123") },
            { QStringLiteral("long code"), QStringLiteral("12345678901234567890") },
            { QStringLiteral("date"), QStringLiteral("2024-02-29") },
            { QStringLiteral("null"), QString() },
            { QStringLiteral("empty"), QString() },
            { QStringLiteral("forbidden"), QStringLiteral("a") + fffd + QStringLiteral("b") + fffd },
            { QStringLiteral("non-BMP"), QStringLiteral("𠮷野家😀") },
            { QStringLiteral("markup"), QStringLiteral("<a>&amp;</a> _x0041_") },
            { QStringLiteral("long text"), longText },
        };
        // Numbers are compared as numbers (readers show them each their own way).
        const auto same = [](const QString& got, const QString& want) {
            bool a = false, b = false;
            const double x = got.toDouble(&a), y = want.toDouble(&b);
            // A reader may show 1000000000000000 as 1E+15, which passes because both are the same
            // double. The limit of 16 characters keeps longer values out of this:
            // "12345678901234567890" must match as text, or a rounded number would pass for it.
            return got == want || (a && b && x == y && want.size() <= 16);
        };

        QTemporaryDir work;
        QVERIFY(work.isValid());
        // Takes the workbook, the CSV of LibreOffice and the CSV of Gnumeric, in this order, and
        // prints one JSON object with a list of rows for each program. Empty cells become empty
        // texts and whole floats below 1e15 lose their ".0", so that all three can be compared
        // alike. The JSON is plain ASCII, so the console's encoding does not matter.
        const QString script = QStringLiteral(R"(
import csv, json, sys, openpyxl
out = {}
def rows_of(path):
    with open(path, newline='', encoding='utf-8') as f:
        return [r for r in csv.reader(f)]
out['soffice'] = rows_of(sys.argv[2])
out['gnumeric'] = rows_of(sys.argv[3])
wb = openpyxl.load_workbook(sys.argv[1], read_only=True)
def text(v):
    if v is None: return ''
    if isinstance(v, float) and v.is_integer() and abs(v) < 1e15: return str(int(v))
    return str(v)
out['openpyxl'] = [[text(v) for v in row] for row in wb.active.iter_rows(values_only=True)]
json.dump(out, sys.stdout)
)");
        QString output;
        // A profile of its own keeps the conversion apart from the user's settings and from a
        // LibreOffice that is already running.
        QTemporaryDir profile;
        // LibreOffice names its output after the workbook, so every.xlsx becomes every.csv in the
        // work folder, the name passed to the script below.
        QCOMPARE(test::runProgram(office,
                     { QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
                         QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
                         QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"), QStringLiteral("--outdir"),
                         work.path(), result.path },
                     &output, &output, 240000),
            0);
        const QString gnumericCsv = work.filePath(QStringLiteral("gnumeric.csv"));
        QCOMPARE(test::runProgram(gnumeric, { result.path, gnumericCsv }, &output, &output, 240000), 0);
        QProcess reader;
        reader.start(python,
            { QStringLiteral("-c"), script, result.path, work.filePath(QStringLiteral("every.csv")), gnumericCsv });
        QVERIFY(reader.waitForFinished(240000));
        QVERIFY2(reader.exitCode() == 0, reader.readAllStandardError().constData());
        const QJsonObject seen = QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
        for (const QString& program : { QStringLiteral("soffice"), QStringLiteral("gnumeric"), QStringLiteral("openpyxl") }) {
            const QJsonArray rows = seen.value(program).toArray();
            // Output that is no valid JSON gives an empty list, which fails here and not later on.
            // The 15 rows are the header and 14 records.
            QCOMPARE(rows.size(), expected.size());
            for (int r = 0; r < expected.size(); ++r) {
                const QJsonArray row = rows[r].toArray();
                for (int c = 0; c < 2; ++c) {
                    // Reading past the end of a JSON array gives an empty text, so a reader that
                    // leaves out an empty cell at the end of a row still agrees.
                    const QString got = row.at(c).toString();
                    QString want = expected[r][c];
                    // A text that looks like an escape ("_xHHHH_") is written
                    // protected ("_x005F_xHHHH_"), which LibreOffice (and the
                    // spreadsheet programs that read such escapes) decode;
                    // Gnumeric and openpyxl decode no escapes in inline texts.
                    if (program != QStringLiteral("soffice")) {
                        want.replace(QStringLiteral("_x0041_"), QStringLiteral("_x005F_x0041_"));
                    }
                    QVERIFY2(same(got, want),
                        qPrintable(QStringLiteral("%1: row %2 column %3: %4 instead of %5")
                                       .arg(program).arg(r + 1).arg(c + 1).arg(got.left(40), want.left(40))));
                }
            }
        }
    }

    // The server ends the session in the middle of the result (PostgreSQL,
    // read in blocks): an error, the result closed, no file.
    void connectionLostLeavesNoFile()
    {
        JOKEN_REQUIRE_POSTGRES();
        // Declared before the connections, so it is destroyed after them.
        test::OdbcSandbox::PostgresDatabase database;
        QVERIFY(m_sandbox->addPostgresDsn(QStringLiteral("lost"), database.name()));
        const odbc::Login login { QStringLiteral("lost"), test::OdbcSandbox::postgresUser(),
            test::OdbcSandbox::postgresPassword() };
        odbc::Connection connection;
        connection.open(login);
        odbc::Statement statement = connection.prepare(QStringLiteral(
            "SELECT i, 'row ' || i AS t FROM generate_series(1, 200000) AS s(i)"));
        odbc::Cursor cursor = statement.execute({});
        // A second session is needed because the first one is busy with the result and cannot end
        // itself from outside. It is opened beforehand, so the hook only has to run its query.
        odbc::Connection killer;
        killer.open(login);
        FakeHost host;
        bool killed = false;
        // Runs inside writeWorkbook(), at the first report of 1000 rows or more. The flag makes
        // sure that the session is ended only once, even if rows already fetched are still
        // reported afterwards.
        host.onRows = [&](qint64 rows) {
            if (rows >= 1000 && !killed) {
                killed = true;
                // Ends all other sessions on this database but not the one that asks. The database
                // was made for this test, so that is the session being read.
                odbc::Statement kill = killer.prepare(QStringLiteral(
                    "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                    "WHERE datname = current_database() AND pid <> pg_backend_pid()"));
                kill.execute({}).close();
            }
        };
        const WorkbookResult result = writeWorkbook(cursor, options(), host);
        // Without this, a hook that never fired could leave the reason for the failure unclear.
        QVERIFY(killed);
        QCOMPARE(result.failure, WorkbookResult::Failure::Database);
        QCOMPARE(result.error->kind(), ErrorKind::Database);
        QCOMPARE(result.path, QString());
        // How many rows still get through after the end of the session is not fixed, so only the
        // bounds are checked: at least the 1000 that set off the hook, and fewer than all.
        QVERIFY(result.rows >= 1000 && result.rows < 200000);
        QVERIFY(!cursor.isOpen());
        QCOMPARE(filesIn(m_folder), QStringList());
    }

    void workbookCannotBeMade()
    {
        Query query(kItems);
        FakeHost host;
        WorkbookOptions o = options();
        // The folder "missing" does not exist, and the writer must report that and not create it.
        // The last check would not notice a new folder, as it lists files only, but the failure
        // above it would be absent.
        o.outputPath = QDir(m_folder).filePath(QStringLiteral("missing/report.xlsx"));
        const WorkbookResult result = writeWorkbook(*query.cursor, o, host);
        QCOMPARE(result.path, QString());
        QCOMPARE(result.failure, WorkbookResult::Failure::Workbook);
        QVERIFY2(result.error->description().contains(QStringLiteral("missing")), qPrintable(result.error->description()));
        // The cursor is closed and input is switched on again even though not a single row could
        // be written.
        QVERIFY(!query.cursor->isOpen());
        QCOMPARE(host.interactive, (QList<bool> { false, true }));
        QCOMPARE(filesIn(m_folder), QStringList());
    }

    void namedAfterTheReportInTheDocumentsFolder()
    {
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // This test writes into the real documents folder of the running user, so it goes on only
        // if that folder lies below the temporary directory.
        if (!documents.startsWith(QDir::tempPath())) {
            QSKIP("needs the temporary HOME of the test command");
        }
        QVERIFY(QDir().mkpath(documents));
        Query query(kItems + QStringLiteral(" LIMIT 1"));
        FakeHost host;
        // The output path stays empty, which makes the writer choose folder and name itself.
        WorkbookOptions o;
        o.caption = QStringLiteral("売上/明細");
        const WorkbookResult result = writeWorkbook(*query.cursor, o, host);
        QCOMPARE(result.failure, WorkbookResult::Failure::None);
        const QString path = result.path;
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(documents).absoluteFilePath());
        // The slash of the caption cannot stand in a file name and becomes an underscore. What
        // follows the space is left open here.
        QVERIFY2(QFileInfo(path).fileName().startsWith(QStringLiteral("売上_明細 ")), qPrintable(path));
        // The file lies outside the folder that init() made, so the test removes it itself.
        QVERIFY(QFile::remove(path));
    }

    // LibreOffice opens the workbook and shows what was written.
    void libreOfficeReadsIt()
    {
        const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        JOKEN_REQUIRE(!office.isEmpty(), "LibreOffice (soffice) is missing");
        // One record more than a block, so the program also reads a row from a second block.
        Query query(kItems + QStringLiteral(" LIMIT 101"));
        FakeHost host;
        const WorkbookResult result = writeWorkbook(*query.cursor, options(), host);
        const QString path = result.path;
        QCOMPARE(result.failure, WorkbookResult::Failure::None);

        QTemporaryDir profile;
        const QString out = QDir(m_folder).filePath(QStringLiteral("csv"));
        QString output;
        const int code = test::runProgram(office,
            { QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
                QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
                QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"), QStringLiteral("--outdir"), out,
                path },
            &output, &output, 240000);
        QVERIFY2(code == 0, qPrintable(output));
        QFile csv(QDir(out).filePath(QStringLiteral("report.csv")));
        QVERIFY2(csv.open(QIODevice::ReadOnly), qPrintable(output));
        // The text after the last line break is empty and is dropped, which leaves the header and
        // 101 records. No value holds a line break, so splitting by lines is enough.
        const QStringList lines = QString::fromUtf8(csv.readAll()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 102);
        QCOMPARE(lines[0].trimmed(), kItemColumns.join(u','));
        for (int r = 1; r <= 101; ++r) {
            // Record 10 gives "10,000010,品名10号,15,": the amount has no decimals when it is whole,
            // and an empty note leaves the comma at the end. No value contains a comma or a quote,
            // so a plain join matches the CSV.
            const QString expected = QStringList { QString::number(r), itemCode(r), itemName(r),
                QString::number(r * 1.5), itemNote(r) }
                                         .join(u',');
            QCOMPARE(lines[r].trimmed(), expected);
        }
    }
};

// Makes the main() that runs the slots. The class with Q_OBJECT is declared in a .cpp file, so its
// generated code has to be included below, after the class.
QTEST_MAIN(TestWorkbookWriter)
#include "test_workbook_writer.moc"
