// Named sheets of one workbook as a spreadsheet program lists them: each
// group of rows on its own sheet, a full one going on on "name (2)", a
// long name shortened so that the number fits, a name taken twice
// refused; the table style's pane and filter on every sheet of a group.

#include "platform/spreadsheet/SheetNames.h"
#include "platform/spreadsheet/WorkbookStream.h"
#include "support/XlsxReader.h"

#include <QTemporaryDir>
#include <QTest>

using namespace joken;
using namespace joken::spreadsheet;

class TestSheetGroups : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    WorkbookTarget target(const QString& file, SheetStyle style)
    {
        WorkbookTarget t;
        t.outputPath = m_dir.filePath(file);
        t.sheetRows = 3; // the header and two rows
        t.style = style;
        return t;
    }

    static void rows(WorkbookStream& book, int count)
    {
        for (int r = 0; r < count; ++r) {
            const values::Value cells[] = { QStringLiteral("行%1").arg(r), std::int64_t { r } };
            book.addRow(cells, 2);
        }
    }

private Q_SLOTS:
    void namesAndOverflow_data()
    {
        QTest::addColumn<int>("style");
        QTest::newRow("plain") << static_cast<int>(SheetStyle::Plain);
        QTest::newRow("table") << static_cast<int>(SheetStyle::Table);
    }
    void namesAndOverflow()
    {
        QFETCH(int, style);
        const QString longName(31, QChar(u'長'));
        const auto sheetStyle = static_cast<SheetStyle>(style);
        WorkbookStream book(target(QStringLiteral("groups%1.xlsx").arg(style), sheetStyle));
        book.startSheet(QStringLiteral("売上"), { QStringLiteral("名前"), QStringLiteral("数") });
        rows(book, 5);
        book.startSheet(longName, { QStringLiteral("名前"), QStringLiteral("数") });
        rows(book, 3);
        book.startSheet(QStringLiteral("空"), { QStringLiteral("名前"), QStringLiteral("数") });
        const QString path = book.finish();
        QVERIFY(!path.isEmpty());

        test::XlsxReader reader;
        QVERIFY2(reader.load(path), qPrintable(reader.error()));
        QCOMPARE(reader.sheetNames(),
            (QStringList { QStringLiteral("売上"), QStringLiteral("売上 (2)"), QStringLiteral("売上 (3)"), longName,
                longName.left(27) + QStringLiteral(" (2)"), QStringLiteral("空") }));
        for (const QString& name : reader.sheetNames()) {
            QVERIFY(!sheetNameProblem(name));
        }
        // The third sheet of the first group holds its fifth row under the header.
        test::XlsxReader third;
        QVERIFY(third.load(path, 3));
        QCOMPARE(third.cell(1, 1)->value, QStringLiteral("名前"));
        QCOMPARE(third.cell(2, 1)->value, QStringLiteral("行4"));
        QCOMPARE(third.lastRow(), 2);

        const QByteArray second = reader.entry(QStringLiteral("xl/worksheets/sheet2.xml"));
        const bool table = sheetStyle == SheetStyle::Table;
        QCOMPARE(second.contains("state=\"frozen\""), table);
        QCOMPARE(second.contains("<autoFilter ref=\"A1:B3\"/>"), table);
        const QByteArray last = reader.entry(QStringLiteral("xl/worksheets/sheet6.xml"));
        QCOMPARE(last.contains("<autoFilter ref=\"A1:B1\"/>"), table);
    }

    // The same name twice (in any case) fails the workbook and leaves no file.
    void nameTakenTwice()
    {
        const WorkbookTarget t = target(QStringLiteral("twice.xlsx"), SheetStyle::Plain);
        {
            WorkbookStream book(t);
            book.startSheet(QStringLiteral("Sales"), { QStringLiteral("a") });
            book.startSheet(QStringLiteral("SALES"), { QStringLiteral("a") });
            QVERIFY_THROWS_EXCEPTION(Error, book.finish());
        }
        QVERIFY(!QFile::exists(t.outputPath));
    }
};

QTEST_GUILESS_MAIN(TestSheetGroups)
#include "test_sheet_groups.moc"
