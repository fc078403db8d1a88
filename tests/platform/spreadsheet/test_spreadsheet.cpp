// The workbook layer, checked on the .xlsx files it writes, read back cell
// by cell: values, sheets past a full one, the zip container, and that a
// workbook is complete or absent (a failure, a full disk or a drop leaves no
// file). Finishing only writes the file; opening one is the front end's
// business (ui::openWithDesktop), checked here once on the desktop's real opener.

#include "platform/spreadsheet/CsvStream.h"
#include "platform/spreadsheet/WorkbookStream.h"
#include "platform/ui/DesktopOpener.h"
#include "support/Require.h"
#include "support/TestFiles.h"
#include "support/XlsxReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <optional>
#include <sys/mount.h>
#include <sys/resource.h>

using namespace joken;
using namespace joken::spreadsheet;
using namespace joken::values;
using joken::test::XlsxCell;
using joken::test::XlsxReader;

// Drives WorkbookStream, and CsvStream in the full-disk test, and checks the results on disk
// rather than in memory. The helpers build a one-column workbook in a given folder, finished()
// completes it and loads it back, and the tests compare cells, styles, sheet names and the list of
// files left. A stream takes its columns first, then rows, then finish(). One that throws or is
// dropped must be destroyed before the folder is listed, so those streams live in an inner scope,
// a try block or a helper. init() gives each run a folder of its own, which is why exact file
// counts can be checked.
Q_DECLARE_METATYPE(joken::values::Value)

namespace {

// Hidden entries are asked for because the file being written has a name that starts with a dot;
// without them a leftover would go unseen. Sorting by name lets callers compare the whole list in
// a fixed order.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(
        QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Whether any entry of a zip file carries the 64-bit extensions (an extra
// field with header 0x0001), in its local header or the central directory.
bool usesZip64(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened counts as using the extensions, so the check that an ordinary
    // workbook is a plain zip fails instead of passing on a file nobody read.
    if (!f.open(QIODevice::ReadOnly)) {
        return true;
    }
    const QByteArray z = f.readAll();
    // Zip numbers are little-endian: the bytes 01 00 give 0x0001. A position too near the end of
    // the data gives 0, so a length read there counts as empty instead of reading out of bounds.
    const auto u16 = [&](qsizetype at) {
        return at + 2 <= z.size() ? int(quint8(z[at])) | int(quint8(z[at + 1])) << 8 : 0;
    };
    // Walks an entry's extra field, a chain of records that each hold a 2-byte id, a 2-byte size
    // and then that many bytes. The step is therefore 4 plus the size: a record of 16 data bytes
    // at p is followed by the next one at p + 20.
    const auto hasZip64Field = [&](qsizetype at, int length) {
        for (qsizetype p = at; p + 4 <= at + length; p += 4 + u16(p + 2)) {
            if (u16(p) == 0x0001) {
                return true;
            }
        }
        return false;
    };
    // A local header has 30 fixed bytes, with the name's length at offset 26 and the extra field's
    // length at 28. The extra field follows the name, so with a name of 19 bytes it starts at i +
    // 49.
    for (qsizetype i = z.indexOf("PK\x03\x04"); i >= 0; i = z.indexOf("PK\x03\x04", i + 4)) {
        if (hasZip64Field(i + 30 + u16(i + 26), u16(i + 28))) {
            return true;
        }
    }
    // The central directory's entries have 46 fixed bytes, and the two lengths sit at offsets 28
    // and 30, two bytes further on than in a local header. Both places are searched because either
    // one alone may carry the field.
    for (qsizetype i = z.indexOf("PK\x01\x02"); i >= 0; i = z.indexOf("PK\x01\x02", i + 4)) {
        if (hasZip64Field(i + 46 + u16(i + 28), u16(i + 30))) {
            return true;
        }
    }
    return z.contains("PK\x06\x06"); // the 64-bit end of the central directory
}

// Leaves outputPath unset, so the stream makes up the file's name itself from the caption and the
// time. A small sheetRows, which counts the header row too, makes a few rows spill onto further
// sheets.
WorkbookTarget inFolder(const QString& folder, int sheetRows = kSheetRows)
{
    WorkbookTarget t;
    t.folder = folder;
    t.caption = QStringLiteral("テスト");
    t.sheetRows = sheetRows;
    return t;
}

// Declared ahead because both column helpers below end with it.
XlsxReader finished(WorkbookStream& book, qint64* replaced);

// One workbook of one column "値" holding `values`, one per row (a row
// without its value where there is none); the reader of its first sheet.
XlsxReader oneColumn(
    const QString& folder, const std::vector<std::optional<Value>>& values, qint64* replaced = nullptr)
{
    WorkbookStream book(inFolder(folder));
    book.setColumns({ QStringLiteral("値") });
    for (const std::optional<Value>& v : values) {
        if (v) {
            book.addRow(&*v, 1);
        } else {
            // A row without cells still takes up a row number: in emptyValues() the third of five
            // values is missing, and the text after it is found in row 5, not row 4.
            book.addRow(nullptr, 0);
        }
    }
    return finished(book, replaced);
}

// The same with texts given as UTF-8 bytes.
XlsxReader oneUtf8Column(const QString& folder, const QList<QByteArray>& texts, qint64* replaced = nullptr)
{
    WorkbookStream book(inFolder(folder));
    book.setColumns({ QStringLiteral("値") });
    for (const QByteArray& t : texts) {
        book.beginRow();
        // The view is given its length explicitly, so the bytes reach the stream exactly as
        // listed, even where they are not valid UTF-8.
        book.utf8Cell(std::string_view(t.constData(), static_cast<std::size_t>(t.size())));
        book.endRow();
    }
    return finished(book, replaced);
}

// Completes the workbook and loads the first sheet of the file it became. A file that cannot be
// read does not stop the test here: the reader comes back with its error() set, and callers look
// at that before they trust a cell. An Error from finish() passes through to the caller.
XlsxReader finished(WorkbookStream& book, qint64* replaced)
{
    const QString path = book.finish();
    // The count is taken after finish(), when the whole text has been dealt with, and only for
    // callers that passed a place for it.
    if (replaced != nullptr) {
        *replaced = book.replacedCharacters();
    }
    XlsxReader reader;
    if (!reader.load(path)) {
        qWarning() << reader.error();
    }
    return reader;
}

} // namespace

// Holds the one temporary folder that the runs share, the subfolder of the current run, and the
// addresses handed to the recording opener. A test that expects nothing to be opened checks that
// m_opened is still empty at its end.
class TestSpreadsheet : public QObject
{
    Q_OBJECT

private:
    // Removes itself with all the workbooks in it when the test object is destroyed.
    QTemporaryDir m_dir;
    QString m_folder;
    // What went to the desktop's opener: the layer itself never opens anything.
    QList<QUrl> m_opened;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Replaces the desktop's opener in this process by one that notes the address and reports
        // success, so a workbook opened by mistake shows up in m_opened and not on the screen. The
        // real opener is tested in a separate process, which this replacement does not reach.
        ui::setOpener([this](const QUrl& url) {
            m_opened << url;
            return true;
        });
    }
    // An empty function takes the recorder out again; it captures this object and must not be
    // called after the object is gone.
    void cleanupTestCase() { ui::setOpener({}); }

    // Qt Test calls this before every test function and again for every row of its data table.
    // Each row thus starts with an empty folder and an empty list of opened addresses.
    void init()
    {
        // Static, so the number goes on rising across calls and no two runs get the same folder.
        static int n = 0;
        m_folder = m_dir.filePath(QString::number(++n));
        QVERIFY(QDir().mkpath(m_folder));
        m_opened.clear();
    }

    void headerAndTextColumns()
    {
        const QStringList names { QStringLiteral("id"), QStringLiteral("氏名"), QStringLiteral("code") };
        WorkbookStream book(inFolder(m_folder));
        book.setColumns(names);
        // The three columns stand for three cases: an integer, a text outside ASCII, and digits
        // that must stay a text. The second row adds an empty text and a 20-digit code that no
        // double could hold exactly.
        const Value first[] = { std::int64_t { 1 }, QStringLiteral("山田 太郎"), QStringLiteral("000123") };
        const Value second[] = { std::int64_t { 2 }, QString(), QStringLiteral("12345678901234567890") };
        book.addRow(first, 3);
        // While it is written, only a hidden temporary file is there.
        QCOMPARE(filesIn(m_folder), QStringList { QFileInfo(book.temporaryPath()).fileName() });
        // The leading dot keeps the unfinished workbook out of ordinary folder listings until
        // finish() gives it its real name.
        QVERIFY(QFileInfo(book.temporaryPath()).fileName().startsWith(u'.'));
        book.addRow(second, 3);
        const QString path = book.finish();
        QCOMPARE(book.sheets(), 1);
        QCOMPARE(book.rows(), 2);

        XlsxReader file;
        QVERIFY2(file.load(path), qPrintable(file.error()));
        // The text format "@" is set on the columns themselves as well as on the cells, so cells a
        // user fills in later below the data are text too. Column 4 was never declared and must
        // keep the default style 0.
        for (int c = 1; c <= 3; ++c) {
            QCOMPARE(file.numberFormat(file.columnStyle(c)), QStringLiteral("@"));
            QCOMPARE(file.cell(1, c)->value, names[c - 1]);
        }
        QCOMPARE(file.columnStyle(4), 0);
        // The cell is a number although its format is "@": the kind of the stored value and the
        // format it is shown in are checked apart.
        QCOMPARE(file.cell(2, 1)->kind, XlsxCell::Kind::Number);
        QCOMPARE(file.cell(2, 1)->value, QStringLiteral("1"));
        QCOMPARE(file.cell(2, 2)->value, QStringLiteral("山田 太郎"));
        QCOMPARE(file.cell(2, 3)->kind, XlsxCell::Kind::Text);
        QCOMPARE(file.cell(2, 3)->value, QStringLiteral("000123"));
        // An empty text gives a blank cell, not a missing one, which is why the file holds 3 rows
        // of 3 cells, 9 in all.
        QCOMPARE(file.cell(3, 2)->kind, XlsxCell::Kind::Blank);
        QCOMPARE(file.cell(3, 3)->value, QStringLiteral("12345678901234567890"));
        for (const auto& [where, cell] : file.cells()) {
            QVERIFY2(file.numberFormat(cell.style) == QStringLiteral("@"),
                qPrintable(QStringLiteral("row %1 column %2").arg(where.first).arg(where.second)));
        }
        QCOMPARE(file.lastRow(), 3);
        QCOMPARE(file.cells().size(), std::size_t { 9 });
        // Digits stored as text would draw a warning mark in the cell; the range where that is
        // turned off must cover the header and both data rows, hence A1 to C3.
        QCOMPARE(file.numberStoredAsTextIgnored(), QStringLiteral("A1:C3"));
        QCOMPARE(file.sheetNames(), QStringList { QStringLiteral("Sheet1") });
        for (const char* part : { "[Content_Types].xml", "_rels/.rels", "docProps/app.xml",
                 "docProps/core.xml", "xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/styles.xml",
                 "xl/worksheets/sheet1.xml" }) {
            QVERIFY2(file.entries().contains(QLatin1String(part)), part);
        }
        // A workbook of ordinary size is a plain zip file.
        QVERIFY(!usesZip64(path));

        // One file, named after the caption and the time, and not opened.
        const QStringList files = filesIn(m_folder);
        QCOMPARE(files.size(), 1);
        QVERIFY2(
            QRegularExpression(QStringLiteral("^テスト \\d{8}-\\d{6}\\.xlsx$")).match(files[0]).hasMatch(),
            qPrintable(files[0]));
        QCOMPARE(path, QDir(m_folder).filePath(files[0]));
        QVERIFY(m_opened.isEmpty());
    }

    // The rows fix the border between numbers and texts. Up to 15 digits a value is written as a
    // number; from 16 on it becomes a text, because a spreadsheet program keeps only 15
    // significant digits and would change the rest. The column "number" says which side a value
    // falls on, and "shown" what the cell holds.
    void values_data()
    {
        QTest::addColumn<Value>("value");
        QTest::addColumn<bool>("number");
        QTest::addColumn<QString>("shown");

        QTest::newRow("text") << Value(QStringLiteral("売上 ａｂｃ")) << false
                              << QStringLiteral("売上 ａｂｃ");
        QTest::newRow("leading zeros")
            << Value(QStringLiteral("000123")) << false << QStringLiteral("000123");
        QTest::newRow("digits as text") << Value(QStringLiteral("123")) << false << QStringLiteral("123");
        QTest::newRow("markup") << Value(QStringLiteral("<a href=\"x\">&amp;</a>")) << false
                                << QStringLiteral("<a href=\"x\">&amp;</a>");
        // In this file format _x0041_ inside a text is an escape for the character with code 0x41,
        // an A. The text must be written so that it reads back as the eight characters given,
        // while _x00 is no complete escape.
        QTest::newRow("escape-like text")
            << Value(QStringLiteral("_x0041_ and _x00")) << false << QStringLiteral("_x0041_ and _x00");
        QTest::newRow("control character")
            << Value(QStringLiteral("a\u0001b\tc")) << false << QStringLiteral("a\uFFFDb\tc");
        QTest::newRow("outside the BMP")
            << Value(QStringLiteral("𠮷野家 😀")) << false << QStringLiteral("𠮷野家 😀");
        QTest::newRow("integer") << Value(std::int64_t { -42 }) << true << QStringLiteral("-42");
        QTest::newRow("15 digits") << Value(std::int64_t { 999'999'999'999'999 }) << true
                                   << QStringLiteral("999999999999999");
        // Zeros count as digits here: this integer would fit a double exactly, yet with 16 digits
        // it goes in as a text.
        QTest::newRow("16 digits") << Value(std::int64_t { 1'000'000'000'000'000 }) << false
                                   << QStringLiteral("1000000000000000");
        QTest::newRow("smallest integer") << Value(std::numeric_limits<std::int64_t>::min()) << false
                                          << QStringLiteral("-9223372036854775808");
        QTest::newRow("double") << Value(0.1) << true << QStringLiteral("0.1");
        QTest::newRow("negative zero") << Value(-0.0) << true << QStringLiteral("0");
        QTest::newRow("large double") << Value(1e300) << true << QStringLiteral("1e+300");
        // The sum is not exactly 0.3, and its shortest exact form takes 17 digits, so it falls on
        // the text side, whereas 0.1 stays a number.
        QTest::newRow("17 digits") << Value(0.1 + 0.2) << false << QStringLiteral("0.30000000000000004");
        QTest::newRow("NaN") << Value(std::numeric_limits<double>::quiet_NaN()) << false
                             << QStringLiteral("NaN");
        QTest::newRow("infinity") << Value(-std::numeric_limits<double>::infinity()) << false
                                  << QStringLiteral("-Infinity");
        // It has a single digit but is far below the smallest normal double, about 2.2e-308, and
        // is kept as a text.
        QTest::newRow("tiny double") << Value(5e-324) << false << QStringLiteral("5e-324");
        // Zeros that carry no value are dropped at both ends before the digits count: -0012.3400
        // becomes -12.34.
        QTest::newRow("decimal") << Value(Decimal { QStringLiteral("-0012.3400") }) << true
                                 << QStringLiteral("-12.34");
        QTest::newRow("decimal 15 digits") << Value(Decimal { QStringLiteral("1234567890.12345") }) << true
                                           << QStringLiteral("1234567890.12345");
        QTest::newRow("decimal 20 digits") << Value(Decimal { QStringLiteral("12345678901234567890") })
                                           << false << QStringLiteral("12345678901234567890");
        QTest::newRow("decimal 16 digits") << Value(Decimal { QStringLiteral("0.1234567890123456") }) << false
                                           << QStringLiteral("0.1234567890123456");
        QTest::newRow("decimal zero")
            << Value(Decimal { QStringLiteral("-0.000") }) << true << QStringLiteral("0");
        QTest::newRow("decimal NaN") << Value(Decimal { QStringLiteral("NaN") }) << false
                                     << QStringLiteral("NaN");
        QTest::newRow("date") << Value(Date { 2024, 2, 29 }) << false << QStringLiteral("2024/02/29");
        QTest::newRow("early date") << Value(Date { 5, 1, 2 }) << false << QStringLiteral("0005/01/02");
        QTest::newRow("time") << Value(Time { 7, 5, 9 }) << false << QStringLiteral("07:05:09");
        QTest::newRow("timestamp") << Value(Timestamp { 2023, 12, 31, 23, 59, 58, 0 }) << false
                                   << QStringLiteral("2023/12/31 23:59:58");
        // The fraction is given in nanoseconds and shown without its trailing zeros: 120,000,000
        // gives .12, and a fraction of 0, as in the row above, gives no point at all.
        QTest::newRow("timestamp with fraction") << Value(Timestamp { 2023, 1, 2, 3, 4, 5, 120'000'000 })
                                                 << false << QStringLiteral("2023/01/02 03:04:05.12");
        // The length is passed because the first byte is zero, which would otherwise end the
        // string at once and leave an empty value.
        QTest::newRow("binary") << Value(QByteArray("\x00\xab\x10", 3)) << false << QStringLiteral("00AB10");
    }

    void values()
    {
        QFETCH(Value, value);
        QFETCH(bool, number);
        QFETCH(QString, shown);

        const XlsxReader file = oneColumn(m_folder, { value });
        QVERIFY2(file.error().isEmpty(), qPrintable(file.error()));
        const auto cell = file.cell(2, 1);
        QVERIFY(cell);
        QCOMPARE(file.numberFormat(cell->style), QStringLiteral("@"));
        if (number) {
            QCOMPARE(cell->kind, XlsxCell::Kind::Number);
            // Numbers are compared by value, not by spelling, so 1e+300 and 1E300 count as the
            // same and so do -0 and 0.
            QCOMPARE(cell->value.toDouble(), shown.toDouble());
        } else {
            QCOMPARE(cell->kind, XlsxCell::Kind::Text);
            QCOMPARE(cell->value, shown);
        }
        QCOMPARE(file.numberStoredAsTextIgnored(), QStringLiteral("A1:A2"));
    }

    void emptyValues()
    {
        // The values land in rows 2 to 6, below the header: empty text in 2, empty binary in 3, no
        // value in 4, "x" in 5 and Null in 6.
        const XlsxReader file
            = oneColumn(m_folder, { QString(), QByteArray(), std::nullopt, QStringLiteral("x"), Null {} });
        // The empty text, empty binary and Null: an empty cell that keeps "@"; no value: no cell.
        for (int row : { 2, 3, 6 }) {
            QCOMPARE(file.cell(row, 1)->kind, XlsxCell::Kind::Blank);
            QCOMPARE(file.numberFormat(file.cell(row, 1)->style), QStringLiteral("@"));
        }
        QVERIFY(!file.cell(4, 1));
        QCOMPARE(file.cell(5, 1)->value, QStringLiteral("x"));
    }

    // XML 1.0 allows only tab, line feed and carriage return below U+0020, and neither lone
    // surrogates nor U+FFFE and U+FFFF. Each such unit is replaced by one U+FFFD and counted, so
    // the text keeps its length and the caller can tell that something was changed.
    void forbiddenCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("replaced");
        const QString fffd(QChar(0xFFFD));
        // The literal is split because a hexadecimal escape takes in every hex digit after it:
        // written in one piece, \x01 followed by b would be the single character 0x1B.
        QTest::newRow("control characters")
            << QStringLiteral("a\x01"
                              "b\x0B\x1F")
            << (QStringLiteral("a") + fffd + QStringLiteral("b") + fffd + fffd) << 3;
        QTest::newRow("U+FFFE and U+FFFF") << (QString(QChar(0xFFFE)) + QChar(0xFFFF)) << (fffd + fffd) << 2;
        // The x between the two halves keeps them from forming a valid pair, so each half is
        // replaced on its own.
        QTest::newRow("lone surrogates") << (QString(QChar(0xD800)) + QStringLiteral("x") + QChar(0xDC00))
                                         << (fffd + QStringLiteral("x") + fffd) << 2;
        // An XML reader turns a bare carriage return into a line feed, so this row passes only if
        // the return is written in a form that survives reading.
        QTest::newRow("tab and line breaks stay")
            << QStringLiteral("a\tb\nc\rd\r\n") << QStringLiteral("a\tb\nc\rd\r\n") << 0;
        QTest::newRow("outside the BMP stays") << QStringLiteral("𠮷野家😀") << QStringLiteral("𠮷野家😀") << 0;
        QTest::newRow("blanks at the ends stay") << QStringLiteral("  x  ") << QStringLiteral("  x  ") << 0;
    }
    void forbiddenCharacters()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QFETCH(int, replaced);
        // Starts at -1, which no row expects, so a count that was never filled in cannot pass as
        // zero.
        qint64 count = -1;
        const XlsxReader file = oneColumn(m_folder, { text }, &count);
        QVERIFY2(file.error().isEmpty(), qPrintable(file.error()));
        QCOMPARE(file.cell(2, 1)->value, shown);
        QCOMPARE(count, qint64 { replaced });
    }

    // Texts given as UTF-8 bytes (as drivers hand them out) come out as the
    // same texts do from a QString; bytes that are not UTF-8 become U+FFFD.
    void utf8Texts_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("replaced");
        const QString fffd(QChar(0xFFFD));
        QTest::newRow("Japanese") << QStringLiteral("売上 ａｂｃ").toUtf8() << QStringLiteral("売上 ａｂｃ")
                                  << 0;
        QTest::newRow("outside the BMP")
            << QStringLiteral("𠮷野家😀").toUtf8() << QStringLiteral("𠮷野家😀") << 0;
        QTest::newRow("markup and escape-like text")
            << QByteArray("<a>&amp;</a> _x0041_ _x00") << QStringLiteral("<a>&amp;</a> _x0041_ _x00") << 0;
        QTest::newRow("blanks, tab and line breaks")
            << QByteArray(" a\tb\nc\rd\r\n") << QStringLiteral(" a\tb\nc\rd\r\n") << 0;
        QTest::newRow("control characters") << QByteArray("a\x01"
                                                          "b\x1F")
                                            << (QStringLiteral("a") + fffd + QStringLiteral("b") + fffd) << 2;
        // These six bytes are valid UTF-8 for two characters that XML forbids, so there is one
        // replacement per character. The invalid sequences below get one for each byte instead.
        QTest::newRow("U+FFFE and U+FFFF") << QByteArray("\xEF\xBF\xBE\xEF\xBF\xBF") << (fffd + fffd) << 2;
        QTest::newRow("a byte that is no UTF-8") << QByteArray("a\xFF"
                                                               "b")
                                                 << (QStringLiteral("a") + fffd + QStringLiteral("b")) << 1;
        // The two bytes begin a three-byte character whose last byte is missing; both are
        // replaced, giving a count of 2.
        QTest::newRow("a character cut short")
            << QByteArray("x\xE3\x81") << (QStringLiteral("x") + fffd + fffd) << 2;
        // The bytes are the UTF-8 pattern for U+D800. UTF-8 allows no surrogates, so each of the
        // three bytes counts as an error.
        QTest::newRow("an encoded surrogate") << QByteArray("\xED\xA0\x80") << (fffd + fffd + fffd) << 3;
        // A slash, 0x2F, spread over two bytes where one is enough. UTF-8 permits only the
        // shortest form, so the pair must not turn into a slash.
        QTest::newRow("an overlong form") << QByteArray("\xC0\xAF") << (fffd + fffd) << 2;
    }
    void utf8Texts()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        QFETCH(int, replaced);
        qint64 count = -1;
        const XlsxReader file = oneUtf8Column(m_folder, { bytes }, &count);
        QVERIFY2(file.error().isEmpty(), qPrintable(file.error()));
        QCOMPARE(file.cell(2, 1)->value, shown);
        QCOMPARE(count, qint64 { replaced });
    }

    // A cell holds 32,767 UTF-16 units whichever way its text came.
    void longUtf8Text()
    {
        // This text is 98,301 bytes long in UTF-8, three for each character, so it fits only if
        // the limit is counted in UTF-16 units and not in bytes.
        const QString most(32767, QChar(u'あ'));
        QCOMPARE(oneUtf8Column(m_folder, { most.toUtf8() }).cell(2, 1)->value, most);
        try {
            // The emoji takes two UTF-16 units, which makes 32,766 + 2 = 32,768, one past the
            // limit, although the text has only 32,767 characters.
            oneUtf8Column(m_folder, { (QString(32766, QChar(u'a')) + QStringLiteral("😀")).toUtf8() });
            QFAIL("a text longer than a cell was written");
        } catch (const Error& e) {
            QCOMPARE(e.kind(), ErrorKind::Workbook);
            // The message must name the cell: the header is in A1, so the first value is in A2.
            QVERIFY2(e.description().contains(QStringLiteral("A2")), qPrintable(e.description()));
        }
        QCOMPARE(filesIn(m_folder).size(), 1); // the first workbook only
    }

    void longText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("fits");
        QTest::newRow("32767 characters") << QString(32767, QChar(u'あ')) << true;
        // Each & takes five characters in the XML, so the sheet holds 163,835 for this cell. The
        // limit applies to the text before escaping.
        QTest::newRow("32767 escaped characters") << QString(32767, QChar(u'&')) << true;
        QTest::newRow("32768 characters") << QString(32768, QChar(u'あ')) << false;
        QTest::newRow("pairs count twice") << QString(32766, QChar(u'a')) + QStringLiteral("😀") << false;
    }
    void longText()
    {
        QFETCH(QString, text);
        QFETCH(bool, fits);
        if (fits) {
            const XlsxReader file = oneColumn(m_folder, { text });
            QCOMPARE(file.cell(2, 1)->value, text);
            return;
        }
        try {
            // The stream lives inside the try block, so by the time the folder is listed it has
            // been destroyed and has removed its unfinished file.
            WorkbookStream book(inFolder(m_folder));
            book.setColumns({ QStringLiteral("値") });
            const Value v = text;
            book.addRow(&v, 1);
            book.finish();
            QFAIL("a text longer than a cell was written");
        } catch (const Error& e) {
            QCOMPARE(e.kind(), ErrorKind::Workbook);
            QVERIFY2(e.description().contains(QStringLiteral("A2")), qPrintable(e.description()));
        }
        QCOMPARE(filesIn(m_folder), QStringList());
    }

    // Past a full sheet the rows go on on the next one, under the same header.
    void sheetsContinue_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QStringList>("names");
        const QString s = QStringLiteral("Sheet1");
        QTest::newRow("no rows") << 0 << QStringList { s };
        QTest::newRow("one sheet exactly full") << 3 << QStringList { s };
        QTest::newRow("one row more") << 4 << QStringList { s, s + QStringLiteral(" (2)") };
        QTest::newRow("three sheets")
            << 7 << QStringList { s, s + QStringLiteral(" (2)"), s + QStringLiteral(" (3)") };
    }
    void sheetsContinue()
    {
        QFETCH(int, rows);
        QFETCH(QStringList, names);
        // Seven rows fill the sheets as 3 + 3 + 1. Three rows fill one sheet exactly and must not
        // start an empty second one.
        const int sheetRows = 4; // the header and 3 rows
        WorkbookStream book(inFolder(m_folder, sheetRows));
        book.setColumns({ QStringLiteral("番号"), QStringLiteral("名前") });
        for (int i = 1; i <= rows; ++i) {
            const Value row[] = { std::int64_t { i }, QStringLiteral("行%1").arg(i) };
            book.addRow(row, 2);
        }
        const QString path = book.finish();
        QCOMPARE(book.sheets(), names.size());
        QCOMPARE(book.rows(), qint64 { rows });
        // Runs on across the sheets while r starts again at 2 on each, so a row lost, doubled or
        // out of order at a sheet's border shows up as a wrong number. After the last sheet it
        // must stand at rows + 1, which also covers the table's case of no rows.
        int next = 1;
        for (int sheet = 1; sheet <= names.size(); ++sheet) {
            XlsxReader file;
            QVERIFY2(file.load(path, sheet), qPrintable(file.error()));
            QCOMPARE(file.sheetNames(), names);
            QCOMPARE(file.cell(1, 1)->value, QStringLiteral("番号"));
            QCOMPARE(file.cell(1, 2)->value, QStringLiteral("名前"));
            QCOMPARE(file.numberFormat(file.columnStyle(2)), QStringLiteral("@"));
            for (int r = 2; r <= file.lastRow(); ++r, ++next) {
                QCOMPARE(file.cell(r, 1)->value, QString::number(next));
                QCOMPARE(file.cell(r, 2)->value, QStringLiteral("行%1").arg(next));
            }
            // Every sheet has a range of its own that ends at its own last row: with seven rows
            // the third sheet has A1:B2.
            QCOMPARE(file.numberStoredAsTextIgnored(), QStringLiteral("A1:B%1").arg(file.lastRow()));
        }
        QCOMPARE(next, rows + 1);
    }

    // Sizes past the limit take the zip container's 64-bit records; readers
    // still read every cell. (The limit is lowered to see them without
    // writing gigabytes.)
    void zip64WhenSizesCallForIt()
    {
        // With 400 rows to a sheet, 399 of them data, the 1000 rows split into 399 + 399 + 202.
        // The last one is therefore expected at the end of sheet 3.
        WorkbookTarget target = inFolder(m_folder, 400);
        target.zip64Limit = 1000;
        WorkbookStream book(target);
        book.setColumns({ QStringLiteral("番号"), QStringLiteral("文") });
        for (int i = 1; i <= 1000; ++i) {
            const Value row[] = { std::int64_t { i }, QStringLiteral("長めの文 %1 ").arg(i).repeated(5) };
            book.addRow(row, 2);
        }
        const QString path = book.finish();
        QVERIFY(usesZip64(path));
        XlsxReader file;
        QVERIFY2(file.load(path, 3), qPrintable(file.error()));
        QCOMPARE(file.cell(file.lastRow(), 1)->value, QStringLiteral("1000"));
        // A second opinion from a zip reader that shares no code with the writer, asked only where
        // python3 is installed. testzip() checks the checksum of every entry and returns None when
        // all of them match.
        if (!QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty()) {
            QProcess python;
            python.start(QStringLiteral("python3"),
                { QStringLiteral("-c"),
                    QStringLiteral("import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                                   "assert z.testzip() is None; print(len(z.namelist()))"),
                    path });
            QVERIFY(python.waitForFinished(60000));
            QCOMPARE(python.exitCode(), 0);
            // A workbook with one sheet has the eight parts listed in headerAndTextColumns(); two
            // more sheets make ten.
            QCOMPARE(python.readAllStandardOutput().trimmed(), QByteArray("10"));
        }
    }

    void droppedLeavesNoFile()
    {
        // Counts this process's open descriptors. Listing the folder opens one itself, but it does
        // so in both counts, so the comparison still holds.
        const auto openFiles = [] {
            return QDir(QStringLiteral("/proc/self/fd"))
                .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                .size();
        };
        const qsizetype before = openFiles();
        // Three rounds, each ending with the stream destroyed without finish(), so a descriptor
        // left open by a drop would add up and show in the count.
        for (int i = 0; i < 3; ++i) {
            WorkbookStream book(inFolder(m_folder));
            book.setColumns({ QStringLiteral("x") });
            for (int r = 0; r < 20000; ++r) {
                const Value v = QStringLiteral("行 %1").arg(r);
                book.addRow(&v, 1);
            }
            QCOMPARE(filesIn(m_folder).size(), 1); // the workbook being written
        }
        QCOMPARE(filesIn(m_folder), QStringList());
        QCOMPARE(openFiles(), before);
        QVERIFY(m_opened.isEmpty());
    }

    // -o: what is there (a file, or a link, which is replaced, not followed)
    // stays whole until the new workbook is complete.
    void outputPathReplacedOnlyWhenComplete_data()
    {
        QTest::addColumn<bool>("link");
        QTest::newRow("file") << false;
        QTest::newRow("link") << true;
    }
    void outputPathReplacedOnlyWhenComplete()
    {
        QFETCH(bool, link);
        const QString path = QDir(m_folder).filePath(QStringLiteral("out.xlsx"));
        const QString elsewhere = QDir(m_folder).filePath(QStringLiteral("elsewhere.txt"));
        // With a link, the old text lies in the other file and the output path only points to it,
        // so following the link would overwrite the wrong file.
        test::writeText(link ? elsewhere : path, QStringLiteral("old"));
        if (link) {
            QVERIFY(QFile::link(elsewhere, path));
        }

        WorkbookTarget target;
        target.outputPath = path;
        // The first round drops its workbook and the second completes it. The old text is checked
        // in both while writing goes on, and in the second round this also proves that the drop
        // left it alone.
        for (bool complete : { false, true }) {
            WorkbookStream book(target);
            book.setColumns({ QStringLiteral("列") });
            const Value v = QStringLiteral("新");
            book.addRow(&v, 1);
            QCOMPARE(test::readAll(path), QByteArray("old"));
            if (complete) {
                QCOMPARE(book.finish(), path);
            }
        }
        // The finished workbook takes the place of the link itself: the path is now an ordinary
        // file, and the file the link pointed to still holds its old text.
        QVERIFY(!QFileInfo(path).isSymLink());
        QCOMPARE(test::readAll(elsewhere), link ? QByteArray("old") : QByteArray("<missing>"));
        XlsxReader file;
        QVERIFY2(file.load(path), qPrintable(file.error()));
        QCOMPARE(file.cell(2, 1)->value, QStringLiteral("新"));
        QStringList expected { QStringLiteral("out.xlsx") };
        if (link) {
            // Put in front because filesIn() sorts by name.
            expected.prepend(QStringLiteral("elsewhere.txt"));
        }
        QCOMPARE(filesIn(m_folder), expected);
    }

    void folderThatTakesNoFile()
    {
        const QString missing = QDir(m_folder).filePath(QStringLiteral("missing"));
        try {
            // The error must come from the constructor, before a single row is given: nothing
            // after this line would raise it.
            WorkbookStream book(inFolder(missing));
            QFAIL("a workbook in a missing folder");
        } catch (const Error& e) {
            QVERIFY2(e.description().contains(missing), qPrintable(e.description()));
            QCOMPARE(e.kind(), ErrorKind::Workbook);
        }
    }

    // A disk that fills up while the workbook or the CSV file is written: an
    // error that says so and names the folder the user chose (never the
    // hidden file being written), and no file, never a shortened one.
    void fullDisk_data()
    {
        QTest::addColumn<bool>("csv");
        QTest::addColumn<bool>("fileSystem");
        QTest::addColumn<QString>("says");
        for (const bool csv : { false, true }) {
            const char* format = csv ? "CSV" : "workbook";
            QTest::addRow("%s, full file system", format)
                << csv << true << QStringLiteral("ディスクの空き容量が足りません");
            QTest::addRow("%s, file size limit", format)
                << csv << false << QStringLiteral("ファイルが大きすぎます");
        }
    }
    // Runs one writing loop against two kinds of limit. A file system of 256 KB makes writes fail
    // for lack of space; a file size limit of 256 KB makes them fail because the file is too
    // large. Both formats are used through RowOutput, so workbook and CSV are held to the same
    // messages.
    void fullDisk()
    {
        QFETCH(bool, csv);
        QFETCH(bool, fileSystem);
        QFETCH(QString, says);
        QString folder = m_folder;
        if (fileSystem) {
            folder = QDir(m_folder).filePath(QStringLiteral("small"));
            QVERIFY(QDir().mkpath(folder));
            // Mounting needs root, so elsewhere these rows are skipped. This comes before the
            // signal handling and the limit are touched, so a skip leaves neither changed.
            if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=256k") != 0) {
                QSKIP("a small file system cannot be mounted here (not root)");
            }
        }
        struct rlimit saved
        {
        };
        ::getrlimit(RLIMIT_FSIZE, &saved);
        // Going over the file size limit raises SIGXFSZ, which by default ends the process. When
        // it is ignored, the write returns an error instead, and that is the path under test.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (!fileSystem) {
            struct rlimit small = saved;
            small.rlim_cur = 256 * 1024;
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        }
        QString error;
        // Starts as a kind the test does not expect, so if no error is thrown at all the
        // comparison below fails.
        ErrorKind kind = ErrorKind::Usage;
        try {
            // The target and the stream belong to the try block: an error destroys the stream, and
            // with it the hidden file, before the folder is listed.
            WorkbookTarget target = inFolder(folder);
            std::unique_ptr<RowOutput> output;
            if (csv) {
                target.format = OutputFormat::Csv;
                output = std::make_unique<CsvStream>(target);
            } else {
                output = std::make_unique<WorkbookStream>(target);
            }
            output->setColumns({ QStringLiteral("番号"), QStringLiteral("文") });
            for (int i = 0; i < 200000; ++i) {
                output->beginRow();
                output->cell(std::int64_t { i });
                // The factor makes the numbers jump from row to row. The largest product, 199,999
                // × 7919 = 1,583,792,081, still fits an int.
                output->cell(QStringLiteral("%1 番目の行の少し長い文").arg(i * 7919));
                output->endRow();
            }
            output->finishAll([] { return true; });
        } catch (const Error& e) {
            error = e.description();
            kind = e.kind();
        }
        ::setrlimit(RLIMIT_FSIZE, &saved);
        // The signal handler and the limit are put back before anything is compared, since a
        // failed comparison leaves the function at once and later tests would run under the limit.
        std::signal(SIGXFSZ, oldHandler);
        // Listed before the unmount, because the contents of a tmpfs vanish with it.
        const QStringList left = filesIn(folder);
        if (fileSystem) {
            ::umount(QFile::encodeName(folder).constData());
        }
        QCOMPARE(kind, ErrorKind::Workbook);
        QVERIFY2(error.contains(says), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("「%1」").arg(folder)), qPrintable(error));
        QCOMPARE(left, QStringList());
    }

    // The real desktop path, as on a user's desktop (an X display, here a
    // virtual one): a workbook finished by the layer, then opened by
    // ui::openWithDesktop -> QDesktopServices -> xdg-open -> the default
    // program for .xlsx files, here a stand-in that records the file it was given.
    void opensWithTheDesktopDefaultProgram()
    {
        JOKEN_REQUIRE(
            !QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty(), "xvfb-run is missing");
        QTemporaryDir desktop;
        QVERIFY(desktop.isValid());
        const QString record = desktop.filePath(QStringLiteral("opened.txt"));
        const QString handler = desktop.filePath(QStringLiteral("record.sh"));
        // The script writes to a second name and then renames, so the record file appears only
        // when it is complete and the wait below cannot read half a path. arg() fills in all three
        // %1 and leaves %s for the shell's printf.
        test::writeText(handler,
            QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1.tmp' && mv '%1.tmp' '%1'\n").arg(record));
        // The desktop entry runs the script directly, so it has to be executable.
        QVERIFY(QFile::setPermissions(handler, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(QDir().mkpath(desktop.filePath(QStringLiteral("data/applications"))));
        QVERIFY(QDir().mkpath(desktop.filePath(QStringLiteral("config"))));
        // The entry ties the script to the .xlsx type. Only %1 is replaced here; %f stays in the
        // text and is where the opener puts the path of the file.
        test::writeText(desktop.filePath(QStringLiteral("data/applications/joken-test-sheet.desktop")),
            QStringLiteral("[Desktop Entry]\nType=Application\nName=Sheet recorder\nExec=%1 %f\n"
                           "MimeType=application/vnd.openxmlformats-officedocument.spreadsheetml.sheet;\n")
                .arg(handler));
        test::writeText(desktop.filePath(QStringLiteral("config/mimeapps.list")),
            QStringLiteral("[Default Applications]\napplication/vnd.openxmlformats-officedocument."
                           "spreadsheetml.sheet=joken-test-sheet.desktop\n"));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // xdg-open picks its method by the running desktop, which it recognises by such variables.
        // Without them the result does not depend on the session the test is started from, and
        // DISPLAY is left for xvfb-run to set.
        for (const char* name : { "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                 "GNOME_DESKTOP_SESSION_ID", "WAYLAND_DISPLAY", "BROWSER", "DISPLAY" }) {
            env.remove(QString::fromLatin1(name));
        }
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // These two folders hold the entry and the default set above. Pointing the variables at
        // them keeps the user's own programs and defaults out of the test and unchanged by it.
        env.insert(QStringLiteral("XDG_DATA_HOME"), desktop.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), desktop.filePath(QStringLiteral("config")));
        QProcess helper;
        helper.setProcessEnvironment(env);
        // The option -a picks a free display number, so runs side by side do not collide. The
        // helper writes its own workbook into m_folder, opens it, prints the path and returns 0
        // only if the opener reported success.
        helper.start(QStringLiteral("xvfb-run"),
            { QStringLiteral("-a"), QStringLiteral(JOKEN_OPEN_WORKBOOK), m_folder });
        QVERIFY(helper.waitForFinished(60000));
        const QString out = QString::fromUtf8(helper.readAllStandardOutput()).trimmed();
        QVERIFY2(helper.exitCode() == 0, qPrintable(out + QString::fromUtf8(helper.readAllStandardError())));
        QVERIFY(QFile::exists(out));

        // The default program may still be at work after the helper has ended, so the record is
        // waited for instead of being expected at once.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 30000);
        QFile f(record);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The file's name contains Japanese characters and a blank, so equality also shows that
        // the path came through every step whole and as a single argument.
        QCOMPARE(QString::fromUtf8(f.readAll()), out);
    }
};

QTEST_MAIN(TestSpreadsheet)
#include "test_spreadsheet.moc"
