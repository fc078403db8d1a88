// Reports written into the author's own workbook ([OUTPUT] TEMPLATE): the
// demo template (a logo, a title block, a date and a yen column, a totals
// sheet over named ranges) filled by joken-batch, read back by openpyxl and
// LibreOffice; and each template that cannot be used, refused by --check and
// by a run with a message that says what to change, leaving no file.

#include "support/OdbcSandbox.h"
#include "support/Require.h"
#include "support/TestData.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace joken;

namespace {

const QString kTemplate = QStringLiteral("売上テンプレート.xlsx");

// Debian's Python, where python3-openpyxl is installed.
QString python()
{
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                             : QStringLiteral("python3");
}

// A helper script of this test (tests/batch/template/).
QString script(const QString& name)
{
    return test::sourcePath(QStringLiteral("tests/batch/template/") + name);
}

} // namespace

class TestBatchTemplate : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::OdbcSandbox> m_odbc;
    QTemporaryDir m_tmp;
    QString m_database;
    int m_folders = 0;

    QString path(const QString& name) const { return QDir(m_tmp.path()).filePath(name); }

    QString sqlite(const QString& query) const
    {
        QString out;
        test::runProgram(QStringLiteral("sqlite3"), { m_database, query }, &out);
        return out.trimmed();
    }

    // A copy of the demo report; `keys` replace its [OUTPUT] section.
    QString demoCopy(const QString& outputKeys = {})
    {
        const QString folder = path(QStringLiteral("report%1").arg(++m_folders));
        QDir().mkpath(folder);
        const QString demo = test::sourcePath(QStringLiteral("demo/template/"));
        for (const QString& name :
            { QStringLiteral("PRINT.SQL"), QStringLiteral("CONNECT.INI"), kTemplate }) {
            QFile::copy(demo + name, folder + QLatin1Char('/') + name);
        }
        QString main = test::readText(demo + QStringLiteral("MAIN.INI"));
        if (!outputKeys.isEmpty()) {
            main = main.left(main.indexOf(QStringLiteral("[OUTPUT]"))) + QStringLiteral("[OUTPUT]\n")
                + outputKeys;
        }
        test::writeText(folder + QStringLiteral("/MAIN.INI"), main);
        return folder;
    }

    int batch(const QStringList& args, QString* out = nullptr, QString* err = nullptr)
    {
        return test::runProgram(test::binaryPath(QStringLiteral("src/batch/joken-batch")), args, out, err);
    }

    // LibreOffice's view of sheet `sheet` (1-based, named `name`) as CSV.
    QString officeCsv(const QString& office, const QString& workbook, int sheet, const QString& name)
    {
        const QString outDir = workbook + QStringLiteral(".csv");
        QDir().mkpath(outDir);
        const int status = test::runProgram(office,
            { QStringLiteral("-env:UserInstallation=file://") + path(QStringLiteral("office-profile")),
                QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                QStringLiteral(
                    "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,%1")
                    .arg(sheet),
                QStringLiteral("--outdir"), outDir, workbook });
        if (status != 0) {
            return {};
        }
        return test::readText(outDir + QLatin1Char('/') + QFileInfo(workbook).completeBaseName()
            + QLatin1Char('-') + name + QStringLiteral(".csv"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_odbc = std::make_unique<test::OdbcSandbox>();
        m_database = path(QStringLiteral("demo.db"));
        test::OdbcSandbox::sqlite(
            m_database, test::readText(test::sourcePath(QStringLiteral("demo/create-demo-db.sql"))));
        m_odbc->addSqliteDsn(QStringLiteral("JokenDemo"), m_database);
    }

    // The demo fills its template: rows in the template's styles below its
    // title block, everything else kept, the totals right in LibreOffice.
    void fillsDemoTemplate()
    {
        const QString folder = demoCopy();
        const QString workbook = path(QStringLiteral("filled.xlsx"));
        QString err;
        QCOMPARE(batch({ QStringLiteral("-q"), QStringLiteral("-o"), workbook, folder }, nullptr, &err), 0);

        QProcess p;
        p.start(python(),
            { script(QStringLiteral("inspect-filled.py")), workbook, folder + QLatin1Char('/') + kTemplate });
        QVERIFY(p.waitForFinished(120000));
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        const QJsonObject view = QJsonDocument::fromJson(p.readAllStandardOutput()).object();

        const int rows = sqlite(QStringLiteral("SELECT count(*) FROM sales")).toInt();
        QCOMPARE(view[QStringLiteral("sheets")].toArray(),
            (QJsonArray { QStringLiteral("明細"), QStringLiteral("集計") }));
        QCOMPARE(view[QStringLiteral("maxRow")].toInt(), 5 + rows);
        QCOMPARE(view[QStringLiteral("title")].toArray().first().toString(), QStringLiteral("売上明細"));
        QCOMPARE(view[QStringLiteral("header")].toArray(),
            (QJsonArray { QStringLiteral("伝票番号"), QStringLiteral("売上日"), QStringLiteral("顧客名"),
                QStringLiteral("商品名"), QStringLiteral("数量"), QStringLiteral("金額") }));
        QCOMPARE(view[QStringLiteral("headerFill")].toString(), QStringLiteral("FF18346E"));
        // The first row as the query orders it; a date as a date cell.
        const QStringList first
            = sqlite(QStringLiteral("SELECT slip_no, amount FROM sales ORDER BY sale_date, slip_no LIMIT 1"))
                  .split(QLatin1Char('|'));
        const QJsonArray firstRow = view[QStringLiteral("first")].toArray();
        QCOMPARE(firstRow[0].toInt(), first[0].toInt());
        QCOMPARE(firstRow[1].toString(), QStringLiteral("2026-01-01T00:00:00"));
        QCOMPARE(firstRow[5].toInt(), first[1].toInt());
        // Each column in the style of the template's first data row.
        QCOMPARE(view[QStringLiteral("formats")].toArray(),
            (QJsonArray { QStringLiteral("General"), QStringLiteral("yyyy/mm/dd"), QStringLiteral("General"),
                QStringLiteral("General"), QStringLiteral("#,##0"), QStringLiteral("[$￥-411]#,##0") }));
        // The named ranges reach the last row; the logo is still there.
        const QString last = QString::number(5 + rows);
        QCOMPARE(view[QStringLiteral("names")].toObject()[QStringLiteral("金額")].toString(),
            QStringLiteral("明細!$F$6:$F$") + last);
        QCOMPARE(view[QStringLiteral("names")].toObject()[QStringLiteral("伝票番号")].toString(),
            QStringLiteral("明細!$A$6:$A$") + last);
        QVERIFY(view[QStringLiteral("image")].toBool());
        // The print area from the title block down reaches it too.
        QCOMPARE(view[QStringLiteral("printArea")].toString(), QStringLiteral("明細!$A$1:$F$") + last);
        // Every other entry byte for byte; the totals sheet only without its saved results.
        QCOMPARE(view[QStringLiteral("missing")].toArray(), QJsonArray {});
        QCOMPARE(view[QStringLiteral("changed")].toArray(),
            (QJsonArray { QStringLiteral("xl/workbook.xml"), QStringLiteral("xl/worksheets/sheet1.xml"),
                QStringLiteral("xl/worksheets/sheet2.xml") }));
        QCOMPARE(view[QStringLiteral("changedBeyondResults")].toArray(),
            (QJsonArray { QStringLiteral("xl/workbook.xml"), QStringLiteral("xl/worksheets/sheet1.xml") }));
        QVERIFY(view[QStringLiteral("calcPr")].toString().contains(QStringLiteral("fullCalcOnLoad=\"1\"")));

        // LibreOffice computes the totals over every written row.
        const QStringList sums
            = sqlite(QStringLiteral("SELECT count(*), sum(quantity), sum(amount) FROM sales"))
                  .split(QLatin1Char('|'));
        const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        JOKEN_REQUIRE(!office.isEmpty(), "LibreOffice (soffice) is missing");
        const QString totals = officeCsv(office, workbook, 2, QStringLiteral("集計"));
        QVERIFY2(totals.contains(QStringLiteral("件数,") + sums[0]), qPrintable(totals));
        QVERIFY2(totals.contains(QStringLiteral("数量の合計,") + sums[1]), qPrintable(totals));
        QVERIFY2(totals.contains(QStringLiteral("金額の合計,") + sums[2]), qPrintable(totals));
        QVERIFY2(totals.contains(QStringLiteral("金額の合計 (列全体),") + sums[2]), qPrintable(totals));
    }

    // HEADER=0 under a table's own header: the rows start at START_CELL, the
    // table and its filter reach the last row, the calculation chain goes.
    void extendsTableUnderItsOwnHeader()
    {
        const QString folder
            = demoCopy(QStringLiteral("TEMPLATE=売上テンプレート.xlsx\nSTART_CELL=A6\nHEADER=0\n"));
        const QString book = folder + QLatin1Char('/') + kTemplate;
        QCOMPARE(test::runProgram(python(), { script(QStringLiteral("add-table.py")), book }), 0);
        const QString workbook = path(QStringLiteral("table.xlsx"));
        QString err;
        QCOMPARE(batch({ QStringLiteral("-q"), QStringLiteral("--set"), QStringLiteral("4=2026/01/05"),
                           QStringLiteral("-o"), workbook, folder },
                     nullptr, &err),
            0);
        const int rows
            = sqlite(QStringLiteral("SELECT count(*) FROM sales WHERE sale_date <= '2026-01-05'")).toInt();
        QProcess p;
        p.start(python(), { script(QStringLiteral("table-view.py")), workbook });
        QVERIFY(p.waitForFinished(120000));
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        const QJsonObject view = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
        const QString range = QStringLiteral("A5:F%1").arg(5 + rows);
        QCOMPARE(view[QStringLiteral("ref")].toString(), range);
        QCOMPARE(view[QStringLiteral("filter")].toString(), range);
        QCOMPARE(view[QStringLiteral("openpyxl")].toString(), range);
        QCOMPARE(view[QStringLiteral("header")].toArray().first().toString(), QStringLiteral("伝票番号"));
        QCOMPARE(view[QStringLiteral("chain")].toArray(), QJsonArray {});
    }

    // A template that cannot be used: --check says so at the key to change,
    // and a run stops before the query and leaves no file.
    void refusals_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("damage"); // what is done to the folder's template
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("advice");
        QTest::addColumn<int>("status"); // of a run: 2 a MAIN.INI value, 6 the template itself
        const QString demo = QStringLiteral("TEMPLATE=売上テンプレート.xlsx\n");
        QTest::newRow("not a workbook")
            << demo << QStringLiteral("text") << QStringLiteral("TEMPLATE=売上テンプレート.xlsx")
            << QStringLiteral("ではありません") << 6;
        QTest::newRow("zip without a workbook")
            << demo << QStringLiteral("zip") << QStringLiteral("TEMPLATE=売上テンプレート.xlsx")
            << QStringLiteral("保存し直してください") << 6;
        QTest::newRow("missing") << QStringLiteral("TEMPLATE=ない.xlsx\n") << QString()
                                 << QStringLiteral("TEMPLATE=ない.xlsx") << QStringLiteral("フォルダに置くか")
                                 << 6;
        QTest::newRow("outside the folder")
            << QStringLiteral("TEMPLATE=../売上テンプレート.xlsx\n") << QString()
            << QStringLiteral("TEMPLATE=../売上テンプレート.xlsx")
            << QStringLiteral("レポートのフォルダに写してください") << 2;
        QTest::newRow("no such sheet")
            << demo + QStringLiteral("TEMPLATE_SHEET=請求\n") << QString()
            << QStringLiteral("TEMPLATE_SHEET=請求") << QStringLiteral("(明細、集計)") << 6;
        QTest::newRow("start cell no cell")
            << demo + QStringLiteral("START_CELL=5A\n") << QString() << QStringLiteral("START_CELL=5A")
            << QStringLiteral("B5 のように") << 2;
        QTest::newRow("title block under the start")
            << demo + QStringLiteral("START_CELL=A2\n") << QString() << QStringLiteral("START_CELL=A2")
            << QStringLiteral("セル C2") << 6;
        QTest::newRow("merged cell under the data")
            << demo + QStringLiteral("START_CELL=A5\n") << QStringLiteral("merge")
            << QStringLiteral("START_CELL=A5") << QStringLiteral("結合セル B9:D9") << 6;
        QTest::newRow("header flag") << demo + QStringLiteral("HEADER=2\n") << QString()
                                     << QStringLiteral("HEADER=2")
                                     << QStringLiteral("1 (見出しの行を書く) か 0") << 2;
    }
    void refusals()
    {
        QFETCH(QString, keys);
        QFETCH(QString, damage);
        QFETCH(QString, place);
        QFETCH(QString, advice);
        QFETCH(int, status);
        const QString folder = demoCopy(keys);
        const QString book = folder + QLatin1Char('/') + kTemplate;
        if (damage == QLatin1String("text")) {
            test::writeText(book, QStringLiteral("伝票番号,金額\n"));
        } else if (damage == QLatin1String("zip") || damage == QLatin1String("merge")) {
            // A part taken out, or a merged cell put under the data rows, as an editor would leave them.
            const char* script = damage == QLatin1String("zip")
                ? "import sys, zipfile\n"
                  "src = zipfile.ZipFile(sys.argv[1]).infolist(); data = {i.filename: "
                  "zipfile.ZipFile(sys.argv[1]).read(i) for i in src}\n"
                  "out = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                  "[out.writestr(i, data[i.filename]) for i in src if i.filename != 'xl/workbook.xml']\n"
                : "import sys, zipfile\n"
                  "src = zipfile.ZipFile(sys.argv[1]).infolist(); data = {i.filename: "
                  "zipfile.ZipFile(sys.argv[1]).read(i) for i in src}\n"
                  "s = data['xl/worksheets/sheet1.xml']\n"
                  "data['xl/worksheets/sheet1.xml'] = s.replace(b'</sheetData>', b'</sheetData><mergeCells "
                  "count=\"1\"><mergeCell ref=\"B9:D9\"/></mergeCells>')\n"
                  "out = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                  "[out.writestr(i, data[i.filename]) for i in src]\n";
            QCOMPARE(
                test::runProgram(python(), { QStringLiteral("-c"), QString::fromUtf8(script), book }), 0);
        }

        QString out;
        QCOMPARE(batch({ QStringLiteral("--check"), folder }, &out), 1);
        QVERIFY2(out.contains(place) && out.contains(advice), qPrintable(out));

        const QString outDir = path(QStringLiteral("out%1").arg(m_folders));
        QDir().mkpath(outDir);
        QString err;
        QCOMPARE(batch({ QStringLiteral("-q"), QStringLiteral("-o"), outDir + QStringLiteral("/book.xlsx"),
                           folder },
                     nullptr, &err),
            status);
        QVERIFY2(err.contains(place) && err.contains(advice), qPrintable(err));
        QCOMPARE(QDir(outDir).entryList(QDir::Files | QDir::Hidden), QStringList {});
    }
};

QTEST_GUILESS_MAIN(TestBatchTemplate)
#include "test_batch_template.moc"
