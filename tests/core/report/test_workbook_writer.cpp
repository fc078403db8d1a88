// The workbook writer: records from a real SQLite ODBC data source into .xlsx
// files that are read back cell by cell (and once by LibreOffice).

#include "core/report/WorkbookWriter.h"
#include "platform/odbc/Odbc.h"
#include "support/OdbcSandbox.h"
#include "support/TestData.h"
#include "support/XlsxReader.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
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
    void writingStarted() override { interactive << false; }
    void rowsWritten(qint64 count) override { rows << count; }
    void writingEnded() override { interactive << true; }

    QList<bool> interactive;
    QList<qint64> rows;
};

// An open cursor on the test data source.
struct Query
{
    explicit Query(const QString& sql)
    {
        connection.open(odbc::Login { QStringLiteral("workbook"), {}, {} });
        statement.emplace(connection.prepare(sql));
        recordset.emplace(statement->execute({}));
    }

    odbc::Connection connection;
    std::optional<odbc::Statement> statement;
    std::optional<odbc::Cursor> recordset;
};

// Record r (1-based) of the items table, as the sheet shows it.
QString itemCode(int r)
{
    return QStringLiteral("%1").arg(r, 6, 10, QLatin1Char('0'));
}
QString itemName(int r)
{
    return QStringLiteral("品名%1号").arg(r);
}
// Null every 5th record, the empty text every 7th.
QString itemNote(int r)
{
    return r % 5 == 0 || r % 7 == 0 ? QString() : QStringLiteral("メモ %1").arg(r);
}

const QString kItems = QStringLiteral("SELECT id, code, name, amount, note FROM items ORDER BY id");
const QStringList kItemColumns { QStringLiteral("id"), QStringLiteral("code"), QStringLiteral("name"),
    QStringLiteral("amount"), QStringLiteral("note") };

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestWorkbookWriter : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::OdbcSandbox> m_sandbox;
    QString m_database;
    QTemporaryDir m_dir;
    QString m_folder;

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
        XlsxReader reader;
        if (!reader.load(path)) {
            qWarning() << reader.error();
        }
        return reader;
    }

    // Row 1 and the columns' text format.
    void checkHeader(const XlsxReader& file, const QStringList& names)
    {
        for (int c = 1; c <= names.size(); ++c) {
            const auto cell = file.cell(1, c);
            QVERIFY(cell);
            QCOMPARE(cell->kind, XlsxCell::Kind::Text);
            QCOMPARE(cell->value, names[c - 1]);
            QCOMPARE(file.numberFormat(file.columnStyle(c)), QStringLiteral("@"));
        }
        QVERIFY(!file.cell(1, static_cast<int>(names.size()) + 1));
        QCOMPARE(file.columnStyle(static_cast<int>(names.size()) + 1), 0);
    }

    // Records first..last of the items table in rows 1 + first ..; every cell
    // carries the text format.
    void checkItems(const XlsxReader& file, int first, int last, int topRow = 2, int leftColumn = 1)
    {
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
            QCOMPARE(file.cell(row, leftColumn + 3)->value.toDouble(), r * 1.5);
            const auto note = file.cell(row, leftColumn + 4);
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
        static int n = 0;
        m_folder = m_dir.filePath(QString::number(++n));
        QVERIFY(QDir().mkpath(m_folder));
    }

    void blocks_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<QList<qint64>>("progress");
        QTest::newRow("none") << 0 << QList<qint64> {};
        QTest::newRow("one") << 1 << QList<qint64> { 1 };
        QTest::newRow("one block") << 100 << QList<qint64> { 100 };
        QTest::newRow("one more than a block") << 101 << QList<qint64> { 100, 101 };
        QTest::newRow("two and a half blocks") << 250 << QList<qint64> { 100, 200, 250 };
    }

    void blocks()
    {
        QFETCH(int, records);
        QFETCH(QList<qint64>, progress);

        Query query(kItems + QStringLiteral(" LIMIT %1").arg(records));
        FakeHost host;
        const WorkbookResult result = WriteWorkbook(*query.recordset, options(), host);
        const QString path = result.path;

        QCOMPARE(result.errors, QStringList());
        QCOMPARE(result.rows, records);
        QCOMPARE(path, QDir(m_folder).filePath(QStringLiteral("report.xlsx")));
        QCOMPARE(filesIn(m_folder), QStringList { QStringLiteral("report.xlsx") });
        QCOMPARE(host.interactive, (QList<bool> { false, true }));
        QCOMPARE(host.rows, progress);
        QVERIFY(!query.recordset->isOpen());

        const XlsxReader file = read(path);
        QVERIFY2(file.error().isEmpty(), qPrintable(file.error()));
        checkHeader(file, kItemColumns);
        checkItems(file, 1, records);
        // The rows of the last block below the last record stay empty.
        QCOMPARE(file.lastRow(), 1 + records);
        QCOMPARE(file.cells().size(), static_cast<std::size_t>(5 * (records + 1)));
        QCOMPARE(file.numberStoredAsTextIgnored(), QStringLiteral("A1:E%1").arg(1 + records));
    }

    void copierStartsWhereItIsTold()
    {
        Query query(kItems + QStringLiteral(" LIMIT 250"));
        spreadsheet::ApplicationOptions o;
        o.folder = m_folder;
        spreadsheet::Application excel(o);
        spreadsheet::Workbook& book = excel.Workbooks().Add();
        for (int c = 3; c <= 7; ++c) {
            book.ActiveSheet().Columns(c).setNumberFormat(QStringLiteral("@"));
        }
        CellPosition position { 5, 3, QStringLiteral("C5") };
        QList<qint64> progress;
        const RowCopy copy = WriteRecordRows(
            *query.recordset, book.ActiveSheet(), position, [&](qint64 n) { progress << n; });
        QCOMPARE(copy.rows, 250);
        QCOMPARE(copy.error, QString());
        QCOMPARE(position.Row, 305);
        QCOMPARE(position.Column, 3);
        QCOMPARE(position.Address, QStringLiteral("C5"));
        QCOMPARE(progress, (QList<qint64> { 100, 200, 250 }));
        QVERIFY(!query.recordset->isOpen());
        excel.setVisible(true);

        const XlsxReader file = read(book.FullName());
        checkItems(file, 1, 250, 5, 3);
        QCOMPARE(file.lastRow(), 254);
        QVERIFY(!file.cell(5, 2) && !file.cell(5, 8));
    }

    void valueKinds()
    {
        Query query(QStringLiteral("SELECT * FROM kinds"));
        FakeHost host;
        const WorkbookResult result = WriteWorkbook(*query.recordset, options(), host);
        QCOMPARE(result.errors, QStringList());

        const XlsxReader file = read(result.path);
        checkHeader(file,
            { QStringLiteral("null_text"), QStringLiteral("empty_text"), QStringLiteral("japanese"),
                QStringLiteral("leading_zeros"), QStringLiteral("code20"), QStringLiteral("big"),
                QStringLiteral("small"), QStringLiteral("real"), QStringLiteral("day"),
                QStringLiteral("moment"), QStringLiteral("bytes") });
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

    void sheetFull_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("leftOut"); // -1: everything fits
        // A sheet of 250 rows: the header and 249 records.
        QTest::newRow("fits exactly") << 249 << -1;
        QTest::newRow("one too many") << 250 << 1;
        QTest::newRow("many too many") << 400 << 151;
    }

    void sheetFull()
    {
        QFETCH(int, records);
        QFETCH(int, leftOut);

        Query query(kItems + QStringLiteral(" LIMIT %1").arg(records));
        FakeHost host;
        const WorkbookResult result = WriteWorkbook(*query.recordset, options(250), host);
        const QString path = result.path;

        if (leftOut < 0) {
            QCOMPARE(result.errors, QStringList());
        } else {
            QCOMPARE(result.errors.size(), 1);
            const QString text = result.errors[0];
            QVERIFY2(text.contains(QStringLiteral("250 行目")), qPrintable(text));
            QVERIFY2(
                text.contains(QStringLiteral("%1 行は出力されていません。").arg(leftOut)), qPrintable(text));
        }
        // The rows that fit are in the workbook, which is shown as usual.
        const XlsxReader file = read(path);
        checkHeader(file, kItemColumns);
        checkItems(file, 1, 249);
        QCOMPARE(file.lastRow(), 250);
        QCOMPARE(host.rows.last(), 249);
        QCOMPARE(result.rows, 249);
        QCOMPARE(host.interactive, (QList<bool> { false, true }));
    }

    void failedReadKeepsEarlierBlocks()
    {
        // The data source fails on record 251: the blocks before the one
        // being filled stay, and the workbook is shown.
        Query query(QStringLiteral(
            "SELECT id, CASE WHEN id = 251 THEN abs(-9223372036854775807 - 1) ELSE id END AS v "
            "FROM items"));
        FakeHost host;
        const WorkbookResult result = WriteWorkbook(*query.recordset, options(), host);
        const QString path = result.path;
        QCOMPARE(result.errors.size(), 1);
        QVERIFY2(result.errors[0].contains(QStringLiteral("overflow"), Qt::CaseInsensitive),
            qPrintable(result.errors[0]));
        QVERIFY(!path.isEmpty());
        QCOMPARE(host.interactive, (QList<bool> { false, true }));

        const XlsxReader file = read(path);
        const int written = static_cast<int>(host.rows.isEmpty() ? 0 : host.rows.last());
        QVERIFY2(
            written >= 100 && written <= 200 && written % 100 == 0, qPrintable(QString::number(written)));
        QCOMPARE(file.lastRow(), 1 + written);
        QCOMPARE(file.cell(1 + written, 2)->value, QString::number(written));
    }

    void workbookCannotBeMade()
    {
        Query query(kItems);
        FakeHost host;
        WorkbookOptions o = options();
        o.outputPath = QDir(m_folder).filePath(QStringLiteral("missing/report.xlsx"));
        const WorkbookResult result = WriteWorkbook(*query.recordset, o, host);
        QCOMPARE(result.path, QString());
        QCOMPARE(result.errors.size(), 1);
        QVERIFY2(result.errors[0].contains(QStringLiteral("missing")), qPrintable(result.errors[0]));
        QCOMPARE(host.interactive, (QList<bool> { false, true }));
        QCOMPARE(filesIn(m_folder), QStringList());
    }

    void namedAfterTheReportInTheDocumentsFolder()
    {
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (!documents.startsWith(QDir::tempPath())) {
            QSKIP("needs the temporary HOME of the test command");
        }
        QVERIFY(QDir().mkpath(documents));
        Query query(kItems + QStringLiteral(" LIMIT 1"));
        FakeHost host;
        WorkbookOptions o;
        o.caption = QStringLiteral("売上/明細");
        const WorkbookResult result = WriteWorkbook(*query.recordset, o, host);
        QCOMPARE(result.errors, QStringList());
        const QString path = result.path;
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(documents).absoluteFilePath());
        QVERIFY2(QFileInfo(path).fileName().startsWith(QStringLiteral("売上_明細 ")), qPrintable(path));
        QVERIFY(QFile::remove(path));
    }

    // LibreOffice opens the workbook and shows what was written.
    void libreOfficeReadsIt()
    {
        const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        if (office.isEmpty()) {
            if (qEnvironmentVariable("CI") == QStringLiteral("true")) {
                QFAIL("LibreOffice (soffice) is missing");
            }
            QSKIP("LibreOffice (soffice) is missing");
        }
        Query query(kItems + QStringLiteral(" LIMIT 101"));
        FakeHost host;
        const WorkbookResult result = WriteWorkbook(*query.recordset, options(), host);
        const QString path = result.path;
        QCOMPARE(result.errors, QStringList());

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
        const QStringList lines = QString::fromUtf8(csv.readAll()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 102);
        QCOMPARE(lines[0].trimmed(), kItemColumns.join(u','));
        for (int r = 1; r <= 101; ++r) {
            const QString expected = QStringList { QString::number(r), itemCode(r), itemName(r),
                QString::number(r * 1.5), itemNote(r) }
                                         .join(u',');
            QCOMPARE(lines[r].trimmed(), expected);
        }
    }
};

QTEST_MAIN(TestWorkbookWriter)
#include "test_workbook_writer.moc"
