// The spreadsheet layer, checked on the .xlsx files it writes, read back cell
// by cell. Making the application visible only finishes the files; opening
// one is the front end's business (ui::openWithDesktop), checked here once
// on the desktop's real opener.

#include "platform/spreadsheet/Spreadsheet.h"
#include "platform/ui/DesktopOpener.h"
#include "support/XlsxReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace joken;
using namespace joken::spreadsheet;
using joken::test::XlsxCell;
using joken::test::XlsxReader;

Q_DECLARE_METATYPE(joken::spreadsheet::Value)

namespace {

void writeText(const QString& path, const QString& text)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
}

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Whether any entry of a zip file carries the 64-bit extensions (an extra
// field with header 0x0001), in its local header or the central directory.
bool usesZip64(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return true;
    }
    const QByteArray z = f.readAll();
    const auto u16 = [&](qsizetype at) {
        return at + 2 <= z.size() ? int(quint8(z[at])) | int(quint8(z[at + 1])) << 8 : 0;
    };
    const auto hasZip64Field = [&](qsizetype at, int length) {
        for (qsizetype p = at; p + 4 <= at + length; p += 4 + u16(p + 2)) {
            if (u16(p) == 0x0001) {
                return true;
            }
        }
        return false;
    };
    for (qsizetype i = z.indexOf("PK\x03\x04"); i >= 0; i = z.indexOf("PK\x03\x04", i + 4)) {
        if (hasZip64Field(i + 30 + u16(i + 26), u16(i + 28))) {
            return true;
        }
    }
    for (qsizetype i = z.indexOf("PK\x01\x02"); i >= 0; i = z.indexOf("PK\x01\x02", i + 4)) {
        if (hasZip64Field(i + 46 + u16(i + 28), u16(i + 30))) {
            return true;
        }
    }
    return z.contains("PK\x06\x06"); // the 64-bit end of the central directory
}

// A workbook whose columns 1..columns have the text format.
struct TextSheet
{
    explicit TextSheet(const QString& folder, int columns = 1, int sheetRows = kSheetRows)
        : app([&] {
            ApplicationOptions o;
            o.folder = folder;
            o.caption = QStringLiteral("テスト");
            o.sheetRows = sheetRows;
            return o;
        }())
        , book(app.Workbooks().Add())
        , sheet(book.ActiveSheet())
    {
        for (int c = 1; c <= columns; ++c) {
            sheet.Columns(c).setNumberFormat(QStringLiteral("@"));
        }
    }

    XlsxReader finish()
    {
        app.setVisible(true);
        XlsxReader reader;
        if (!reader.load(book.FullName())) {
            qWarning() << reader.error();
        }
        return reader;
    }

    Application app;
    Workbook& book;
    Worksheet& sheet;
};

} // namespace

class TestSpreadsheet : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_folder;
    // What went to the desktop's opener: the layer itself never opens anything.
    QList<QUrl> m_opened;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        ui::setOpener([this](const QUrl& url) {
            m_opened << url;
            return true;
        });
    }
    void cleanupTestCase() { ui::setOpener({}); }

    void init()
    {
        static int n = 0;
        m_folder = m_dir.filePath(QString::number(++n));
        QVERIFY(QDir().mkpath(m_folder));
        m_opened.clear();
    }

    void headerColumnsAndBlock()
    {
        TextSheet t(m_folder, 0);
        Range header = t.sheet.Range(QStringLiteral("A1"));
        const QStringList names { QStringLiteral("id"), QStringLiteral("氏名"), QStringLiteral("code") };
        for (int i = 0; i < names.size(); ++i) {
            header.Parent().Columns(i + 1).setNumberFormat(QStringLiteral("@"));
            header.setValue(names[i]);
            header = header.Offset(0, 1);
        }
        QCOMPARE(header.Address(), QStringLiteral("D1"));

        ValueArray block(100, 3);
        block(0, 0) = std::int64_t { 1 };
        block(0, 1) = QStringLiteral("山田 太郎");
        block(0, 2) = QStringLiteral("000123");
        block(1, 0) = std::int64_t { 2 };
        block(1, 1) = QString();
        block(1, 2) = QStringLiteral("12345678901234567890");
        Range target = t.sheet.Range(t.sheet.Cells(2, 1), t.sheet.Cells(101, 3));
        QCOMPARE(target.Address(), QStringLiteral("A2:C101"));
        target.setValue(block);
        t.sheet.Activate();

        const XlsxReader file = t.finish();
        QVERIFY2(file.error().isEmpty(), qPrintable(file.error()));
        for (int c = 1; c <= 3; ++c) {
            QCOMPARE(file.numberFormat(file.columnStyle(c)), QStringLiteral("@"));
            QCOMPARE(file.cell(1, c)->value, names[c - 1]);
        }
        QCOMPARE(file.columnStyle(4), 0);
        QCOMPARE(file.cell(2, 1)->kind, XlsxCell::Kind::Number);
        QCOMPARE(file.cell(2, 1)->value, QStringLiteral("1"));
        QCOMPARE(file.cell(2, 2)->value, QStringLiteral("山田 太郎"));
        QCOMPARE(file.cell(2, 3)->kind, XlsxCell::Kind::Text);
        QCOMPARE(file.cell(2, 3)->value, QStringLiteral("000123"));
        QCOMPARE(file.cell(3, 2)->kind, XlsxCell::Kind::Blank);
        QCOMPARE(file.cell(3, 3)->value, QStringLiteral("12345678901234567890"));
        for (const auto& [where, cell] : file.cells()) {
            QVERIFY2(file.numberFormat(cell.style) == QStringLiteral("@"),
                qPrintable(QStringLiteral("row %1 column %2").arg(where.first).arg(where.second)));
        }
        // The empty rows of the block leave nothing behind.
        QCOMPARE(file.lastRow(), 3);
        QCOMPARE(file.cells().size(), std::size_t { 9 });
        QCOMPARE(file.numberStoredAsTextIgnored(), QStringLiteral("A1:C3"));
        QCOMPARE(file.entries().filter(QStringLiteral("xl/worksheets/")).size(), 1);
        // A workbook of ordinary size is a plain zip file: spreadsheet
        // programs may refuse the 64-bit extensions where they are not needed.
        QVERIFY(!usesZip64(t.book.FullName()));

        // One file, named after the caption and the time, and not opened.
        const QStringList files = filesIn(m_folder);
        QCOMPARE(files.size(), 1);
        QVERIFY2(
            QRegularExpression(QStringLiteral("^テスト \\d{8}-\\d{6}\\.xlsx$")).match(files[0]).hasMatch(),
            qPrintable(files[0]));
        QCOMPARE(t.book.FullName(), QDir(m_folder).filePath(files[0]));
        QVERIFY(m_opened.isEmpty());
    }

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
        QTest::newRow("escape-like text")
            << Value(QStringLiteral("_x0041_ and _x00")) << false << QStringLiteral("_x0041_ and _x00");
        QTest::newRow("control character")
            << Value(QStringLiteral("a\u0001b\tc")) << false << QStringLiteral("a\u0001b\tc");
        QTest::newRow("outside the BMP")
            << Value(QStringLiteral("𠮷野家 😀")) << false << QStringLiteral("𠮷野家 😀");
        QTest::newRow("integer") << Value(std::int64_t { -42 }) << true << QStringLiteral("-42");
        QTest::newRow("15 digits") << Value(std::int64_t { 999'999'999'999'999 }) << true
                                   << QStringLiteral("999999999999999");
        QTest::newRow("16 digits") << Value(std::int64_t { 1'000'000'000'000'000 }) << false
                                   << QStringLiteral("1000000000000000");
        QTest::newRow("smallest integer") << Value(std::numeric_limits<std::int64_t>::min()) << false
                                          << QStringLiteral("-9223372036854775808");
        QTest::newRow("double") << Value(0.1) << true << QStringLiteral("0.1");
        QTest::newRow("negative zero") << Value(-0.0) << true << QStringLiteral("0");
        QTest::newRow("large double") << Value(1e300) << true << QStringLiteral("1e+300");
        QTest::newRow("17 digits") << Value(0.1 + 0.2) << false << QStringLiteral("0.30000000000000004");
        QTest::newRow("NaN") << Value(std::numeric_limits<double>::quiet_NaN()) << false
                             << QStringLiteral("NaN");
        QTest::newRow("infinity") << Value(-std::numeric_limits<double>::infinity()) << false
                                  << QStringLiteral("-Infinity");
        QTest::newRow("tiny double") << Value(5e-324) << false << QStringLiteral("5e-324");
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
        QTest::newRow("timestamp with fraction") << Value(Timestamp { 2023, 1, 2, 3, 4, 5, 120'000'000 })
                                                 << false << QStringLiteral("2023/01/02 03:04:05.12");
        QTest::newRow("binary") << Value(QByteArray("\x00\xab\x10", 3)) << false << QStringLiteral("00AB10");
    }

    void values()
    {
        QFETCH(Value, value);
        QFETCH(bool, number);
        QFETCH(QString, shown);

        TextSheet t(m_folder);
        t.sheet.Range(QStringLiteral("A2")).setValue(value);
        const XlsxReader file = t.finish();
        QVERIFY2(file.error().isEmpty(), qPrintable(file.error()));
        const auto cell = file.cell(2, 1);
        QVERIFY(cell);
        QCOMPARE(file.numberFormat(cell->style), QStringLiteral("@"));
        if (number) {
            QCOMPARE(cell->kind, XlsxCell::Kind::Number);
            QCOMPARE(cell->value.toDouble(), shown.toDouble());
        } else {
            QCOMPARE(cell->kind, XlsxCell::Kind::Text);
            QCOMPARE(cell->value, shown);
            QCOMPARE(file.numberStoredAsTextIgnored(), QStringLiteral("A1:A2"));
        }
    }

    void emptyValues()
    {
        TextSheet t(m_folder, 2);
        ValueArray block(3, 3);
        block(0, 0) = QString(); // empty text: an empty cell that keeps "@"
        block(0, 1) = QByteArray(); // empty binary: the same
        block(0, 2) = QString(); // column without a format: nothing to keep
        block(1, 0) = QStringLiteral("x"); // row 2 of the block; (1, 1) stays Empty
        t.sheet.Range(QStringLiteral("A1:C3")).setValue(block);
        const XlsxReader file = t.finish();
        QCOMPARE(file.cell(1, 1)->kind, XlsxCell::Kind::Blank);
        QCOMPARE(file.numberFormat(file.cell(1, 1)->style), QStringLiteral("@"));
        QCOMPARE(file.cell(1, 2)->kind, XlsxCell::Kind::Blank);
        QVERIFY(!file.cell(1, 3));
        QVERIFY(!file.cell(2, 2));
        QCOMPARE(file.cells().size(), std::size_t { 3 });
        QCOMPARE(file.lastRow(), 2);
    }

    void blockPastTheLastRow_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("rowsWritten"); // -1: no error

        // A 10-row sheet; the block covers rows 8 to 12.
        QTest::newRow("records end on the last row") << 3 << -1;
        QTest::newRow("one record too many") << 4 << 3;
        QTest::newRow("block full") << 5 << 3;
    }

    void blockPastTheLastRow()
    {
        QFETCH(int, records);
        QFETCH(int, rowsWritten);

        TextSheet t(m_folder, 2, 10);
        QCOMPARE(t.sheet.RowLimit(), 10);
        ValueArray block(5, 2);
        for (int i = 0; i < records; ++i) {
            block(i, 0) = QStringLiteral("r%1").arg(i);
            block(i, 1) = std::int64_t { i };
        }
        try {
            t.sheet.Range(t.sheet.Cells(8, 1), t.sheet.Cells(12, 2)).setValue(block);
            QCOMPARE(rowsWritten, -1);
        } catch (const SheetFull& e) {
            QCOMPARE(e.rowsWritten(), rowsWritten);
            QCOMPARE(e.kind(), ErrorKind::SheetFull);
            QVERIFY2(e.description().contains(QStringLiteral("10 行目")), qPrintable(e.description()));
        }
        const XlsxReader file = t.finish();
        QCOMPARE(file.lastRow(), 10);
        QCOMPARE(file.cell(10, 1)->value, QStringLiteral("r2"));
        QCOMPARE(file.cells().size(), std::size_t { 6 });
    }

    void cellPastTheLastRow()
    {
        TextSheet t(m_folder, 1, 10);
        t.sheet.Cells(11, 1).setValue(Empty {}); // nothing to write: no error
        QVERIFY_THROWS_EXCEPTION(SheetFull, t.sheet.Cells(11, 1).setValue(QStringLiteral("x")));
    }

    void rowsAreWrittenFromTheTopDown()
    {
        TextSheet t(m_folder);
        t.sheet.Range(QStringLiteral("A5")).setValue(QStringLiteral("five"));
        t.sheet.Range(QStringLiteral("A5")).setValue(QStringLiteral("again"));
        try {
            t.sheet.Range(QStringLiteral("A4")).setValue(QStringLiteral("four"));
            QFAIL("a row above the written ones was accepted");
        } catch (const Error& e) {
            QVERIFY2(e.description().contains(QStringLiteral("A4")), qPrintable(e.description()));
            QCOMPARE(e.kind(), ErrorKind::Workbook);
        }
        const XlsxReader file = t.finish();
        QCOMPARE(file.cell(5, 1)->value, QStringLiteral("again"));
        QCOMPARE(file.cells().size(), std::size_t { 1 });
    }

    void longText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("fits");
        QTest::newRow("32767 characters") << QString(32767, QChar(u'あ')) << true;
        QTest::newRow("32768 characters") << QString(32768, QChar(u'あ')) << false;
        QTest::newRow("pairs count twice") << QString(32766, QChar(u'a')) + QStringLiteral("😀") << false;
    }

    void longText()
    {
        QFETCH(QString, text);
        QFETCH(bool, fits);
        TextSheet t(m_folder);
        try {
            t.sheet.Range(QStringLiteral("B2")).setValue(text);
            QVERIFY(fits);
        } catch (const Error& e) {
            QVERIFY(!fits);
            QCOMPARE(e.kind(), ErrorKind::Workbook);
            QVERIFY2(e.description().contains(QStringLiteral("B2"))
                    && e.description().contains(QStringLiteral("32,767")),
                qPrintable(e.description()));
        }
        const XlsxReader file = t.finish();
        QCOMPARE(file.cell(2, 2).has_value(), fits);
        if (fits) {
            QCOMPARE(file.cell(2, 2)->value, text);
        }
    }

    void ranges_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("normalised");
        QTest::newRow("cell") << QStringLiteral("b3") << QStringLiteral("B3");
        QTest::newRow("reversed corners") << QStringLiteral("C5:A1") << QStringLiteral("A1:C5");
        QTest::newRow("last column") << QStringLiteral("XFD1") << QStringLiteral("XFD1");
        QTest::newRow("beyond the last column") << QStringLiteral("XFE1") << QString();
        QTest::newRow("row zero") << QStringLiteral("A0") << QString();
        QTest::newRow("no row") << QStringLiteral("A") << QString();
        QTest::newRow("garbage") << QStringLiteral("1A") << QString();
    }

    void ranges()
    {
        QFETCH(QString, address);
        QFETCH(QString, normalised);
        TextSheet t(m_folder);
        try {
            QCOMPARE(t.sheet.Range(address).Address(), normalised);
        } catch (const Error& e) {
            QVERIFY2(normalised.isEmpty(), qPrintable(e.description()));
            QCOMPARE(e.kind(), ErrorKind::Workbook);
        }
    }

    void offsetAndCells()
    {
        TextSheet t(m_folder);
        Range c = t.sheet.Cells(2, 1);
        QCOMPARE(c.Offset(3, 2).Address(), QStringLiteral("C5"));
        QCOMPARE(t.sheet.Range(c, t.sheet.Cells(101, 8)).Address(), QStringLiteral("A2:H101"));
        QCOMPARE(t.sheet.Columns(28).Address(), QStringLiteral("AB1:AB1048576"));
        QVERIFY_THROWS_EXCEPTION(Error, c.Offset(0, -1));
        QVERIFY_THROWS_EXCEPTION(Error, t.sheet.Cells(1, kSheetColumns + 1));
        // A number format applies to whole columns only.
        QVERIFY_THROWS_EXCEPTION(Error, c.setNumberFormat(QStringLiteral("@")));
        // A block must have the range's shape.
        QVERIFY_THROWS_EXCEPTION(Error, t.sheet.Range(QStringLiteral("A2:B3")).setValue(ValueArray(3, 2)));
        QVERIFY_THROWS_EXCEPTION(Error, ValueArray(2, 2)(2, 0));
    }

    // Making the application visible finishes the workbook under its name,
    // and opens nothing.
    void visibleFinishesWithoutOpening()
    {
        ApplicationOptions o;
        o.folder = m_folder;
        Application app(o);
        QVERIFY(!app.Visible());
        Workbook& book = app.Workbooks().Add();
        book.ActiveSheet().Range(QStringLiteral("A1")).setValue(QStringLiteral("x"));
        QVERIFY(book.FullName().isEmpty());
        QVERIFY(!book.isFinished());
        app.setVisible(true);
        QVERIFY(app.Visible());
        QVERIFY(book.isFinished());
        QVERIFY(QFile::exists(book.FullName()));
        QCOMPARE(filesIn(m_folder), QStringList { QFileInfo(book.FullName()).fileName() });
        QVERIFY(m_opened.isEmpty());
        // A finished workbook takes no more values.
        try {
            book.ActiveSheet().Range(QStringLiteral("A2")).setValue(QStringLiteral("y"));
            QFAIL("a finished workbook took a value");
        } catch (const Error& e) {
            QCOMPARE(e.kind(), ErrorKind::Workbook);
        }
    }

    // Each workbook is finished once: making the application visible again
    // leaves a finished one as it is and finishes only workbooks added since.
    void visibleAgainFinishesOnlyNewWorkbooks()
    {
        TextSheet t(m_folder);
        t.sheet.Range(QStringLiteral("A1")).setValue(QStringLiteral("最初"));
        t.app.setVisible(true);
        const QString first = t.book.FullName();
        const QDateTime written = QFileInfo(first).lastModified();
        const QByteArray content = [&] {
            QFile f(first);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();

        Workbook& second = t.app.Workbooks().Add();
        second.ActiveSheet().Range(QStringLiteral("A1")).setValue(QStringLiteral("二番目"));
        QCOMPARE(t.app.Workbooks().Count(), 2);
        t.app.setVisible(true);
        QVERIFY(second.isFinished());
        QVERIFY(second.FullName() != first);
        QCOMPARE(t.book.FullName(), first);
        QCOMPARE(QFileInfo(first).lastModified(), written);
        QFile f(first);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), content);
        QCOMPARE(filesIn(m_folder).size(), 2);
        XlsxReader file;
        QVERIFY2(file.load(second.FullName()), qPrintable(file.error()));
        QCOMPARE(file.cell(1, 1)->value, QStringLiteral("二番目"));
        QVERIFY(m_opened.isEmpty());
    }

    void droppedUnshownLeavesNoFile()
    {
        const auto openFiles = [] {
            return QDir(QStringLiteral("/proc/self/fd"))
                .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                .size();
        };
        const qsizetype before = openFiles();
        for (int i = 0; i < 3; ++i) {
            TextSheet t(m_folder);
            t.sheet.Range(QStringLiteral("A1")).setValue(QStringLiteral("x"));
            t.sheet.Range(QStringLiteral("A2")).setValue(QStringLiteral("y"));
            QCOMPARE(filesIn(m_folder).size(), 1); // the workbook being written
        }
        QCOMPARE(filesIn(m_folder), QStringList());
        QCOMPARE(openFiles(), before);
        QVERIFY(m_opened.isEmpty());
    }

    void givenOutputPathIsReplaced()
    {
        const QString path = QDir(m_folder).filePath(QStringLiteral("out.xlsx"));
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();

        ApplicationOptions o;
        o.outputPath = path;
        Application app(o);
        Workbook& book = app.Workbooks().Add();
        book.ActiveSheet().Range(QStringLiteral("A1")).setValue(QStringLiteral("新"));
        app.setVisible(true);
        QCOMPARE(book.FullName(), path);
        QCOMPARE(filesIn(m_folder), QStringList { QStringLiteral("out.xlsx") });
        XlsxReader file;
        QVERIFY2(file.load(path), qPrintable(file.error()));
        QCOMPARE(file.cell(1, 1)->value, QStringLiteral("新"));
    }

    void folderThatTakesNoFile()
    {
        ApplicationOptions o;
        o.folder = QDir(m_folder).filePath(QStringLiteral("missing"));
        Application app(o);
        try {
            app.Workbooks().Add();
            QFAIL("a workbook in a missing folder");
        } catch (const Error& e) {
            QVERIFY2(e.description().contains(o.folder), qPrintable(e.description()));
            QCOMPARE(e.kind(), ErrorKind::Workbook);
        }
        QCOMPARE(app.Workbooks().Count(), 0);
    }

    // The real desktop path, as on a user's desktop (an X display, here a
    // virtual one): a workbook finished by the layer, then opened by
    // ui::openWithDesktop -> QDesktopServices -> xdg-open -> the default
    // program for .xlsx files, here a stand-in that records the file it was given.
    void opensWithTheDesktopDefaultProgram()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty()) {
            if (qEnvironmentVariable("CI") == QStringLiteral("true")) {
                QFAIL("xvfb-run is missing");
            }
            QSKIP("xvfb-run is missing");
        }
        QTemporaryDir desktop;
        QVERIFY(desktop.isValid());
        const QString record = desktop.filePath(QStringLiteral("opened.txt"));
        const QString handler = desktop.filePath(QStringLiteral("record.sh"));
        writeText(handler,
            QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1.tmp' && mv '%1.tmp' '%1'\n").arg(record));
        QVERIFY(QFile::setPermissions(handler, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(QDir().mkpath(desktop.filePath(QStringLiteral("data/applications"))));
        QVERIFY(QDir().mkpath(desktop.filePath(QStringLiteral("config"))));
        writeText(desktop.filePath(QStringLiteral("data/applications/joken-test-sheet.desktop")),
            QStringLiteral("[Desktop Entry]\nType=Application\nName=Sheet recorder\nExec=%1 %f\n"
                           "MimeType=application/vnd.openxmlformats-officedocument.spreadsheetml.sheet;\n")
                .arg(handler));
        writeText(desktop.filePath(QStringLiteral("config/mimeapps.list")),
            QStringLiteral("[Default Applications]\napplication/vnd.openxmlformats-officedocument."
                           "spreadsheetml.sheet=joken-test-sheet.desktop\n"));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : { "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                 "GNOME_DESKTOP_SESSION_ID", "WAYLAND_DISPLAY", "BROWSER", "DISPLAY" }) {
            env.remove(QString::fromLatin1(name));
        }
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), desktop.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), desktop.filePath(QStringLiteral("config")));
        QProcess helper;
        helper.setProcessEnvironment(env);
        helper.start(QStringLiteral("xvfb-run"),
            { QStringLiteral("-a"), QStringLiteral(JOKEN_OPEN_WORKBOOK), m_folder });
        QVERIFY(helper.waitForFinished(60000));
        const QString out = QString::fromUtf8(helper.readAllStandardOutput()).trimmed();
        QVERIFY2(helper.exitCode() == 0, qPrintable(out + QString::fromUtf8(helper.readAllStandardError())));
        QVERIFY(QFile::exists(out));

        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 30000);
        QFile f(record);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(f.readAll()), out);
    }
};

QTEST_MAIN(TestSpreadsheet)
#include "test_spreadsheet.moc"
