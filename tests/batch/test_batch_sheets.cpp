// The workbook keys of MAIN.INI as a report's user meets them: joken-batch
// writes a table-style sheet that openpyxl and LibreOffice read ready to
// use, several queries onto named sheets with a sheet of the conditions,
// and without the keys exactly the workbook it wrote before. The real
// program on the real SQLite driver.

#include "support/ItemsReports.h"
#include "support/OdbcSandbox.h"
#include "support/Require.h"
#include "support/TestData.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace joken;

namespace {

// Debian's Python, where python3-openpyxl is installed (not another one first on PATH).
QString python()
{
    // Fixing the path matters because openpyxl is installed for one interpreter only; without that
    // file the name is looked up on PATH.
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                            : QStringLiteral("python3");
}

// What openpyxl sees of a workbook, as JSON.
const char* const kOpenpyxlView = R"PY(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
out = {'sheets': wb.sheetnames, 'views': {}}
for ws in wb.worksheets:
    out['views'][ws.title] = {
        'freeze': ws.freeze_panes,
        'filter': ws.auto_filter.ref,
        'bold': [c.font.b for c in ws[1]],
        'fill': ws['A1'].fill.fgColor.rgb if ws['A1'].fill.fill_type else None,
        'widths': {k: v.width for k, v in ws.column_dimensions.items()},
        'orientation': ws.page_setup.orientation,
        'fit': [bool(ws.sheet_properties.pageSetUpPr and ws.sheet_properties.pageSetUpPr.fitToPage),
                ws.page_setup.fitToWidth, ws.page_setup.fitToHeight],
        'titles': ws.print_title_rows,
        'rows': [[c.value.isoformat() if hasattr(c.value, 'isoformat') else c.value for c in row]
                 for row in ws.iter_rows()],
        'formats': [[c.number_format for c in row] for row in ws.iter_rows(min_row=2, max_row=2)],
    }
print(json.dumps(out, ensure_ascii=False))
)PY";

} // namespace

// Each test builds a report folder with report(), runs it with print() or batch(), and inspects
// what came out. openpyxlView() gives the workbook's structure as JSON, while LibreOffice,
// Gnumeric and pdftotext show what a reader would see. The tests share the ODBC sandbox and the
// temporary folder, both ready before the first test runs.
class TestBatchSheets : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::OdbcSandbox> m_odbc;
    QTemporaryDir m_tmp;
    // Built from m_tmp.path(), so it has to stay declared after m_tmp: members are initialised in
    // the order of declaration.
    test::ItemsReports m_reports { m_tmp.path() };

    // Only joins the name to the temporary folder; nothing is created on disk.
    QString path(const QString& name) const { return QDir(m_tmp.path()).filePath(name); }

    // Returns the program's exit status, which the tests compare directly: 0 for success, 1 for
    // findings of --check, 5 for a query that failed.
    int batch(const QStringList& args, QString* out = nullptr, QString* err = nullptr)
    {
        return test::runProgram(test::binaryPath(QStringLiteral("src/batch/joken-batch")), args, out, err);
    }

    // A report over the items table with `keys` after its MAIN.INI.
    QString report(const QString& keys, const QList<std::pair<QString, QString>>& files = {})
    {
        // The result is the report's folder, which print() and --check take as their argument.
        // `files` holds pairs of file name and text, such as a second query beside PRINT.SQL.
        return m_reports.make(keys, files);
    }

    // Runs the report into a folder of its own; the workbook's path, or
    // empty (with what joken-batch said) when it wrote none.
    QString print(const QString& folder, const QStringList& sets = {}, int* status = nullptr, QString* err = nullptr)
    {
        // The output goes beside the report folder, not into it, so the report's own files never
        // mix with the result. failingSecondQuery() builds the same "-out" name to look for
        // leftovers.
        const QString out = folder + QStringLiteral("-out");
        QDir().mkpath(out);
        QStringList args { QStringLiteral("--quiet") };
        // Each entry is a condition's number and value, so "2=商店" becomes the two arguments --set
        // and 2=商店.
        for (const QString& s : sets) {
            args << QStringLiteral("--set") << s;
        }
        // The base name is relied on later: LibreOffice names its conversions after it, which is
        // why the tests look for book.pdf and book.csv.
        const QString workbook = out + QStringLiteral("/book.xlsx");
        args << QStringLiteral("-o") << workbook << folder;
        const int exit = batch(args, nullptr, err);
        if (status) {
            *status = exit;
        }
        // The path is returned on the strength of the exit status alone, so callers check for an
        // empty string before they open the workbook.
        return exit == 0 ? workbook : QString();
    }

    QJsonObject openpyxlView(const QString& workbook)
    {
        QProcess p;
        // With -c the script text is the program, and the argument after it arrives as
        // sys.argv[1], the workbook that the script loads.
        p.start(python(), { QStringLiteral("-c"), QString::fromUtf8(kOpenpyxlView), workbook });
        p.waitForFinished(120000);
        const QByteArray out = p.readAllStandardOutput();
        // A failing script does not stop the test here. Its error text is logged, and output that
        // is not JSON parses to an empty object, so the caller's first comparison fails with the
        // reason already in the log.
        if (p.exitCode() != 0) {
            qWarning("%s", p.readAllStandardError().constData());
        }
        return QJsonDocument::fromJson(out).object();
    }

private Q_SLOTS:
    // Qt Test runs this once before the other slots. The database has to be filled and its DSN
    // registered first, since the reports are run against it; the DSN's name appears again in the
    // conditions sheet that severalSheetsAndConditions() expects.
    void initTestCase()
    {
        m_odbc = std::make_unique<test::OdbcSandbox>();
        const QString db = path(QStringLiteral("items.db"));
        test::OdbcSandbox::sqlite(db, test::readText(test::sourcePath(QStringLiteral("tests/batch/sheets/items.sql"))));
        m_odbc->addSqliteDsn(QStringLiteral("Items"), db);
    }

    // Without the new keys (or with the plain style asked for) every part
    // but the time of writing is what the program wrote before them.
    void plainWorkbookUnchanged_data()
    {
        // Each row is text put after the report's MAIN.INI. All three must lead to the same stored
        // workbook, so an [OUTPUT] section by itself may not change a byte of the compared parts.
        QTest::addColumn<QString>("keys");
        QTest::newRow("no keys") << QString();
        QTest::newRow("STYLE=PLAIN") << QStringLiteral("[OUTPUT]\nSTYLE=PLAIN\n");
        QTest::newRow("empty section") << QStringLiteral("[OUTPUT]\n");
    }
    void plainWorkbookUnchanged()
    {
        QFETCH(QString, keys);
        int status = 0;
        QString err;
        const QString workbook = print(report(keys), {}, &status, &err);
        QVERIFY2(!workbook.isEmpty(), qPrintable(err));
        // An xlsx file is a zip archive. Comparing its unpacked parts instead of the archive
        // leaves out the zip's own data, such as entry times, and names the level at which a
        // difference lies.
        const QString unzipped = workbook + QStringLiteral(".parts");
        QCOMPARE(test::runProgram(QStringLiteral("unzip"), { QStringLiteral("-q"), QStringLiteral("-d"), unzipped, workbook }), 0);
        const QString expected = test::sourcePath(QStringLiteral("tests/batch/sheets/plain-workbook"));
        // Hidden is needed because the package's _rels/.rels begins with a dot and would otherwise
        // be skipped.
        QDirIterator it(unzipped, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        QStringList parts;
        while (it.hasNext()) {
            const QString part = QDir(unzipped).relativeFilePath(it.next());
            parts << part;
            if (part != QLatin1String("docProps/core.xml")) { // the time of writing
                QCOMPARE(test::readAll(it.filePath()), test::readAll(expected + QLatin1Char('/') + part));
            }
        }
        // The loop walks only the parts that the new workbook has, so a part that went missing
        // would go unnoticed there. The fixed count catches it.
        QCOMPARE(parts.size(), 8);
    }

    // STYLE=TABLE: what openpyxl reads, and LibreOffice prints whole.
    void tableStyle()
    {
        QString err;
        // With no condition given, the query returns the whole set of rows that the ranges below
        // are based on.
        const QString workbook = print(report(QStringLiteral("[OUTPUT]\nSTYLE=TABLE\nSHEET_NAME=品目一覧\n")), {}, nullptr, &err);
        QVERIFY2(!workbook.isEmpty(), qPrintable(err));
        const QJsonObject view = openpyxlView(workbook);
        QCOMPARE(view[QStringLiteral("sheets")].toArray(), QJsonArray { QStringLiteral("品目一覧") });
        const QJsonObject sheet = view[QStringLiteral("views")].toObject()[QStringLiteral("品目一覧")].toObject();
        // A pane frozen at A2 keeps what lies above row 2 in view, that is the heading row, and no
        // column.
        QCOMPARE(sheet[QStringLiteral("freeze")].toString(), QStringLiteral("A2"));
        // The filter spans the heading and the data: columns A to G are seven, and rows 1 to 5 are
        // one heading and four records. Adding a row or column to the items data changes this
        // range.
        QCOMPARE(sheet[QStringLiteral("filter")].toString(), QStringLiteral("A1:G5"));
        for (const QJsonValue bold : sheet[QStringLiteral("bold")].toArray()) {
            QVERIFY(bold.toBool());
        }
        // The script gives None for a cell without a fill. That becomes JSON null, which
        // toString() turns into an empty string, so this asks for a fill of some colour without
        // fixing which.
        QVERIFY(!sheet[QStringLiteral("fill")].toString().isEmpty());
        QCOMPARE(sheet[QStringLiteral("titles")].toString(), QStringLiteral("$1:$1"));
        QCOMPARE(sheet[QStringLiteral("orientation")].toString(), QStringLiteral("landscape"));
        // Fitting is switched on with one page across and 0 pages down, where 0 leaves the height
        // free. A long list therefore runs over more pages instead of shrinking to one.
        QCOMPARE(sheet[QStringLiteral("fit")].toArray(), (QJsonArray { true, 1, 0 }));
        const QJsonObject widths = sheet[QStringLiteral("widths")].toObject();
        // A column without a stored width reads as 0, which fails the lower bounds below.
        const auto width = [&](const char* column) { return widths[QLatin1String(column)].toDouble(); };
        // The name quoted here is 33 characters long, hence the bound.
        QVERIFY2(width("B") >= 33, "the long name fits"); // "A long customer name that runs on"
        // The bounds are the lengths of the shown values: 2026/01/05 has 10 characters and
        // 2026/01/05 09:30:15 has 19.
        QVERIFY2(width("E") >= 10 && width("F") >= 19, "dates and timestamps fit");
        QVERIFY2(width("G") <= 60, "a long note is capped");
        QVERIFY2(width("C") < width("B"), "a short column stays narrow");

        // Dates and timestamps are date cells; the rest as before.
        const QJsonArray second = sheet[QStringLiteral("rows")].toArray().at(1).toArray();
        // Index 1 is the first record, as index 0 holds the headings. toString() gives an empty
        // string for a JSON number, so this also proves that the code is stored as text and keeps
        // its leading zeros.
        QCOMPARE(second.at(0).toString(), QStringLiteral("000123"));
        QCOMPARE(second.at(2).toInt(), 12);
        // The T form comes from isoformat(), which the script calls only on date values. A date
        // stored as text would come back as it was written and fail here.
        QCOMPARE(second.at(4).toString(), QStringLiteral("2026-01-05T00:00:00"));
        QCOMPARE(second.at(5).toString(), QStringLiteral("2026-01-05T09:30:15"));
        // The script reads formats from sheet row 2 alone, so index 0 is that row and the next
        // index is the column.
        const QJsonArray formats = sheet[QStringLiteral("formats")].toArray().at(0).toArray();
        // "@" is the spreadsheet format for text; it keeps a program from turning the code into a
        // number when the cell is edited.
        QCOMPARE(formats.at(0).toString(), QStringLiteral("@"));
        QCOMPARE(formats.at(4).toString(), QStringLiteral("yyyy/mm/dd"));
        QCOMPARE(formats.at(5).toString(), QStringLiteral("yyyy/mm/dd hh:mm:ss"));

        // LibreOffice prints the dates and the long name in full, no "###".
        const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        const QString pdfText = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        JOKEN_REQUIRE(!office.isEmpty() && !pdfText.isEmpty(), "LibreOffice (soffice) or pdftotext is missing");
        const QString pdfFolder = path(QStringLiteral("pdf"));
        QProcess soffice;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // LibreOffice keeps its profile under HOME by default. A HOME inside the temporary folder
        // keeps the user's settings out of the result, and a LibreOffice already open on the
        // user's profile out of the way.
        env.insert(QStringLiteral("HOME"), path(QStringLiteral("office-home")));
        soffice.setProcessEnvironment(env);
        soffice.start(office, { QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                                  QStringLiteral("--outdir"), pdfFolder, workbook });
        QVERIFY(soffice.waitForFinished(300000));
        const QString pdf = pdfFolder + QStringLiteral("/book.pdf");
        // The PDF itself is the test of success, not the exit status; LibreOffice's error output
        // is shown when the file is absent.
        QVERIFY2(QFile::exists(pdf), soffice.readAllStandardError().constData());
        QString text;
        // The final "-" sends the text to standard output, where runProgram() collects it, and
        // -layout keeps the cells of a row on one line.
        QCOMPARE(test::runProgram(pdfText, { QStringLiteral("-layout"), pdf, QStringLiteral("-") }, &text), 0);
        for (const char* shown : { "2026/01/05", "2026/01/05 09:30:15", "2025/12/31 23:59:59",
                 "A long customer name that runs on", "髙橋 商店" }) {
            QVERIFY2(text.contains(QString::fromUtf8(shown)), qPrintable(text));
        }
        QVERIFY2(!text.contains(QStringLiteral("###")), qPrintable(text));
        // Every column on the first page: the sheet is scaled to the page's
        // width, not cut into pages of a column or two.
        QString firstPage;
        // -f and -l are the first and last page to extract, so the text holds page 1 only.
        QCOMPARE(test::runProgram(pdfText,
                     { QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                         QStringLiteral("-layout"), pdf, QStringLiteral("-") },
                     &firstPage),
            0);
        // The headings are taken from what openpyxl read, not written out here, so the check
        // follows the items table when its columns change.
        for (const QJsonValue header : sheet[QStringLiteral("rows")].toArray().at(0).toArray()) {
            QVERIFY2(firstPage.contains(header.toString()), qPrintable(firstPage));
        }
    }

    // LibreOffice and Gnumeric read the same cells from a table sheet as
    // from the plain one (their CSV is the same, dates shown as before).
    void sameCellsAsPlain()
    {
        const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        const QString gnumeric = QStandardPaths::findExecutable(QStringLiteral("ssconvert"));
        JOKEN_REQUIRE(!office.isEmpty() && !gnumeric.isEmpty(), "LibreOffice or Gnumeric (ssconvert) is missing");
        QString err;
        const QString plain = print(report(QString()), {}, nullptr, &err);
        const QString table = print(report(QStringLiteral("[OUTPUT]\nSTYLE=TABLE\n")), {}, nullptr, &err);
        QVERIFY2(!plain.isEmpty() && !table.isEmpty(), qPrintable(err));
        // Returns two texts in a fixed order: index 0 is Gnumeric's CSV and index 1 is
        // LibreOffice's. The comparisons below depend on that order.
        const auto csvs = [&](const QString& workbook) {
            QStringList texts;
            const QString gnumericCsv = workbook + QStringLiteral(".gnumeric.csv");
            // As the cells show (its plain CSV drops a midnight's time).
            test::runProgram(gnumeric, { QStringLiteral("--export-type=Gnumeric_stf:stf_assistant"),
                                           QStringLiteral("-O"), QStringLiteral("format=preserve"), workbook,
                                           gnumericCsv });
            texts << test::readText(gnumericCsv);
            QProcess soffice;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("HOME"), path(QStringLiteral("office-home")));
            soffice.setProcessEnvironment(env);
            // A folder derived from the workbook's path keeps the two conversions apart, since
            // both are named book.csv.
            const QString folder = workbook + QStringLiteral(".office");
            soffice.start(office, { QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                                      QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"),
                                      QStringLiteral("--outdir"), folder, workbook });
            soffice.waitForFinished(300000);
            texts << test::readText(folder + QStringLiteral("/book.csv"));
            return texts;
        };
        const QStringList before = csvs(plain);
        const QStringList after = csvs(table);
        // Looking for a known record first makes the equality below mean something: two failed
        // conversions would both give empty text and compare equal. Gnumeric puts quotes round the
        // value with a blank in it, LibreOffice does not, so the two expected strings differ.
        QVERIFY2(before.at(0).contains(QStringLiteral("2026/01/05,\"2026/01/05 09:30:15\"")), qPrintable(before.at(0)));
        QCOMPARE(after.at(0), before.at(0));
        QVERIFY2(before.at(1).contains(QStringLiteral("2026/01/05,2026/01/05 09:30:15")), qPrintable(before.at(1)));
        QCOMPARE(after.at(1), before.at(1));
    }

    // Two queries on named sheets, the second with its own conditions,
    // and the conditions sheet after them.
    void severalSheetsAndConditions()
    {
        // PARAMS lists by number the conditions that a sheet's query takes. Here condition 2 fills
        // the single marker of TOTAL.SQL. With 商店 the pattern becomes %商店%; a null would become an
        // empty string through coalesce and the pattern %%, which matches every name that is not
        // null.
        const QString folder = report(QStringLiteral("[OUTPUT]\nSTYLE=TABLE\nCONDITIONS_SHEET=1\n"
                                                     "[SHEET_COUNT]\nCOUNT=2\n"
                                                     "[SHEET1]\nNAME=品目\nSQL=PRINT.SQL\n"
                                                     "[SHEET2]\nNAME=集計\nSQL=TOTAL.SQL\nPARAMS=2\n"),
            { { QStringLiteral("TOTAL.SQL"),
                QStringLiteral("SELECT count(*) AS 件数, sum(qty) AS 数量 FROM items "
                               "WHERE name LIKE '%' || coalesce(?, '') || '%'") } });
        QString err;
        // One --set serves both sheets: the value filters the list on the first and the totals on
        // the second.
        const QString workbook = print(folder, { QStringLiteral("2=商店") }, nullptr, &err);
        QVERIFY2(!workbook.isEmpty(), qPrintable(err));
        const QJsonObject view = openpyxlView(workbook);
        // The order matters as well as the names: the query sheets by their section numbers, then
        // the conditions.
        QCOMPARE(view[QStringLiteral("sheets")].toArray(),
            (QJsonArray { QStringLiteral("品目"), QStringLiteral("集計"), QStringLiteral("条件") }));
        const QJsonObject views = view[QStringLiteral("views")].toObject();
        // One heading and one matching record.
        QCOMPARE(views[QStringLiteral("品目")].toObject()[QStringLiteral("rows")].toArray().size(), 2);
        // The totals agree with the other sheet: one matching record, whose quantity is 12. Both
        // are JSON numbers, so text cells would fail the comparison.
        QCOMPARE(views[QStringLiteral("集計")].toObject()[QStringLiteral("rows")].toArray().at(1).toArray(),
            (QJsonArray { 1, 12 }));
        QCOMPARE(views[QStringLiteral("集計")].toObject()[QStringLiteral("freeze")].toString(), QStringLiteral("A2"));

        const QJsonArray conditions = views[QStringLiteral("条件")].toObject()[QStringLiteral("rows")].toArray();
        // Six rows: the heading, one condition, the data source, the time of the run, and a row
        // count for each of the two query sheets.
        QCOMPARE(conditions.size(), 6);
        QCOMPARE(conditions.at(0).toArray(), (QJsonArray { QStringLiteral("項目"), QStringLiteral("値") }));
        QCOMPARE(conditions.at(1).toArray(), (QJsonArray { QStringLiteral("品名"), QStringLiteral("商店") }));
        QCOMPARE(conditions.at(2).toArray(), (QJsonArray { QStringLiteral("データ ソース"), QStringLiteral("Items") }));
        QCOMPARE(conditions.at(3).toArray().at(0).toString(), QStringLiteral("実行日時"));
        // The time differs from run to run, so only its being a valid date and time is checked.
        QVERIFY(QDateTime::fromString(conditions.at(3).toArray().at(1).toString(), Qt::ISODate).isValid());
        // Row counts leave out the heading: the sheet has two rows and the count is 1.
        QCOMPARE(conditions.at(4).toArray(), (QJsonArray { QStringLiteral("行数: 品目"), 1 }));
        QCOMPARE(conditions.at(5).toArray(), (QJsonArray { QStringLiteral("行数: 集計"), 1 }));
    }

    // A second query that fails ends the whole workbook: no file, and the
    // message names the sheet and its query file.
    void failingSecondQuery_data()
    {
        QTest::addColumn<QString>("total");
        // The first row has a query file that the database rejects; the second leaves `total`
        // empty, which means that no TOTAL.SQL is written. Both must end in the same way.
        QTest::newRow("refused by the database") << QStringLiteral("SELECT nothing FROM nowhere");
        QTest::newRow("file missing") << QString();
    }
    void failingSecondQuery()
    {
        QFETCH(QString, total);
        QList<std::pair<QString, QString>> files;
        // SHEET2 still names TOTAL.SQL when the file is left out, and that is the case under test.
        if (!total.isEmpty()) {
            files << std::pair { QStringLiteral("TOTAL.SQL"), total };
        }
        const QString folder = report(QStringLiteral("[SHEET_COUNT]\nCOUNT=2\n[SHEET1]\nNAME=品目\nSQL=PRINT.SQL\n"
                                                     "[SHEET2]\nNAME=集計\nSQL=TOTAL.SQL\nPARAMS=0\n"),
            files);
        int status = 0;
        QString err;
        // The first query is sound, so an empty result here shows that a good first sheet is not
        // delivered without the second.
        QVERIFY(print(folder, {}, &status, &err).isEmpty());
        QCOMPARE(status, 5);
        QVERIFY2(err.contains(QStringLiteral("シート「集計」")) && err.contains(QStringLiteral("TOTAL.SQL")),
            qPrintable(err));
        // Hidden files are listed too, so a partly written file under a name with a leading dot
        // would also count as left behind.
        QCOMPARE(QDir(folder + QStringLiteral("-out")).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // Values of the workbook keys that --check refuses, and sheet names
    // that a spreadsheet program takes or refuses.
    void keysChecked_data()
    {
        QTest::addColumn<QString>("keys");
        // True means that --check finds nothing to refuse and exits with 0; false means exit
        // status 1.
        QTest::addColumn<bool>("runs");
        QTest::addColumn<QString>("said"); // part of the finding

        // Builds a report with a single sheet, so that its name is the one thing that varies
        // between the rows using it.
        const auto sheet = [](const QString& name) {
            return QStringLiteral("[SHEET_COUNT]\nCOUNT=1\n[SHEET1]\nNAME=%1\nSQL=PRINT.SQL\n").arg(name);
        };
        // Together with the row of 32 characters this pins the limit from both sides: 31 is taken,
        // 32 is refused.
        QTest::newRow("31 characters") << sheet(QString(31, QLatin1Char('x'))) << true << QString();
        QTest::newRow("blanks and brackets") << sheet(QStringLiteral("売上 (2026年)")) << true << QString();
        QTest::newRow("32 characters") << sheet(QString(32, QLatin1Char('x'))) << false << QStringLiteral("31 文字");
        QTest::newRow("empty name") << sheet(QString()) << false << QStringLiteral("シート名が空");
        // Each character is tried in the middle of a name, for example a[b, and the message must
        // quote that very character. The character is also the name of the test row.
        for (const char* c : { "[", "]", ":", "*", "?", "/", "\\" }) {
            QTest::newRow(c) << sheet(QStringLiteral("a%1b").arg(QLatin1String(c))) << false
                             << QStringLiteral("「%1」は使えません").arg(QLatin1String(c));
        }
        QTest::newRow("apostrophe first") << sheet(QStringLiteral("'a")) << false << QStringLiteral("「'」");
        // Given in lower case while the message says History, so the reserved name is matched
        // without regard to case.
        QTest::newRow("History") << sheet(QStringLiteral("history")) << false << QStringLiteral("History");
        // Abc and ABC differ only in case and still count as one name, as they do in a spreadsheet
        // program.
        QTest::newRow("same name twice")
            << QStringLiteral("[SHEET_COUNT]\nCOUNT=2\n[SHEET1]\nNAME=Abc\nSQL=PRINT.SQL\n"
                              "[SHEET2]\nNAME=ABC\nSQL=PRINT.SQL\n")
            << false << QStringLiteral("ほかのシートと同じ");
        // The conditions sheet takes the name 条件 for itself once it is switched on, so a query
        // sheet may not use it too.
        QTest::newRow("the conditions sheet's name")
            << QStringLiteral("[OUTPUT]\nCONDITIONS_SHEET=1\n") + sheet(QStringLiteral("条件")) << false
            << QStringLiteral("ほかのシートと同じ");
        // The name set by SHEET_NAME is held to the same characters as the NAME of a numbered
        // sheet.
        QTest::newRow("SHEET_NAME") << QStringLiteral("[OUTPUT]\nSHEET_NAME=a/b\n") << false
                                    << QStringLiteral("「/」は使えません");
        QTest::newRow("STYLE") << QStringLiteral("[OUTPUT]\nSTYLE=FANCY\n") << false
                               << QStringLiteral("TABLE か PLAIN");
        // Condition 1 of this report is a label without a value, so there is nothing to hand to a
        // query.
        QTest::newRow("PARAMS of a label")
            << QStringLiteral("[SHEET_COUNT]\nCOUNT=1\n[SHEET1]\nNAME=a\nSQL=PRINT.SQL\nPARAMS=1\n") << false
            << QStringLiteral("値を持たない");
        // SQL takes a bare file name; a path that leads out of the report's folder is refused even
        // though it ends in a usual name.
        QTest::newRow("SQL outside the folder")
            << QStringLiteral("[SHEET_COUNT]\nCOUNT=1\n[SHEET1]\nNAME=a\nSQL=../PRINT.SQL\n") << false
            << QStringLiteral("ファイル名");
        // PARAMS=0 supplies no condition, which does not match the markers in PRINT.SQL.
        QTest::newRow("markers and PARAMS differ")
            << QStringLiteral("[SHEET_COUNT]\nCOUNT=1\n[SHEET1]\nNAME=a\nSQL=PRINT.SQL\nPARAMS=0\n") << false
            << QStringLiteral("PARAMS の条件は 0 個");
    }
    void keysChecked()
    {
        QFETCH(QString, keys);
        QFETCH(bool, runs);
        QFETCH(QString, said);
        QString out;
        // Findings of --check are read from standard output, unlike the messages of a failed run,
        // which the other tests read from standard error.
        const int status = batch({ QStringLiteral("--check"), report(keys) }, &out);
        QCOMPARE(status, runs ? 0 : 1);
        if (!said.isEmpty()) {
            QVERIFY2(out.contains(said), qPrintable(out));
        }
    }

    // A key that nobody reads in the new sections is told, as elsewhere.
    void unknownKeyWarned()
    {
        QString out;
        // An unknown key is only a warning, so the status stays 0. CONDITIONS_SHEET does not occur
        // in this report, so finding it in the output shows that the program itself names the keys
        // it knows.
        QCOMPARE(batch({ QStringLiteral("--check"), report(QStringLiteral("[OUTPUT]\nSTYLES=TABLE\n")) }, &out), 0);
        QVERIFY2(out.contains(QStringLiteral("STYLES")) && out.contains(QStringLiteral("CONDITIONS_SHEET")),
            qPrintable(out));
    }
};

// The guiless main sets up a QCoreApplication, so the tests need no display. The moc file has to
// be included below because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(TestBatchSheets)
#include "test_batch_sheets.moc"
