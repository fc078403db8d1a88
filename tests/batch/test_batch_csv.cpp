// CSV output as a user of joken-batch meets it, on the real SQLite driver:
// the format picked by MAIN.INI or by the file name, the encodings, a
// character CP932 cannot hold (named, no file left), one file per sheet,
// --check on the keys, and the CSV demo read back by a script that reads
// Windows-31J.

#include "support/ItemsReports.h"
#include "support/OdbcSandbox.h"
#include "support/Require.h"
#include "support/TestData.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace joken;

namespace {

// The UTF-8 byte-order mark, expected at the start of a CSV unless the encoding is UTF-8-NOBOM or
// CP932.
const QByteArray kBom("\xEF\xBB\xBF");

// Takes the system's Python before whichever comes first on PATH. One of the scripts below imports
// openpyxl, which has to be installed for the Python chosen here.
QString python()
{
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                            : QStringLiteral("python3");
}

// The demo's CSV against its database: every row, read as Windows-31J by
// python3's csv module, equals the query's rows (dates as YYYY/MM/DD,
// NULL empty). Prints "ok <rows>" or what differs.
const char* const kDemoCompare = R"PY(
import csv, io, sqlite3, sys
data = open(sys.argv[1], 'rb').read()
assert not data.startswith(b'\xef\xbb\xbf'), 'no byte-order mark in CP932'
rows = list(csv.reader(io.StringIO(data.decode('cp932'), newline='')))
assert data.count(b'\r\n') == len(rows), 'every line ends in CRLF'
db = sqlite3.connect(sys.argv[2])
sql = open(sys.argv[3], encoding='utf-8').read().replace('?', "'{}'")
sql = sql.format('2000/01/01', '2099/12/31')
cur = db.execute(sql)
want = [[d[0] for d in cur.description]]
for r in cur.fetchall():
    want.append(['' if v is None else v.replace('-', '/') if i == 1 else str(v) for i, v in enumerate(r)])
if rows != want:
    for a, b in zip(rows, want):
        if a != b:
            print('differs:', a, b)
            break
    print('rows', len(rows), len(want))
else:
    print('ok', len(rows) - 1)
)PY";

// What openpyxl reads from a workbook LibreOffice made of a CSV: each cell's
// value and whether it is a formula.
const char* const kCellsOf = R"PY(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
print(json.dumps([[c.value, c.data_type == 'f'] for c in ws[2]], ensure_ascii=False))
)PY";

// A CP932 file as python3 decodes it, as UTF-8 (newlines untouched).
QByteArray runPythonCp932(const QString& file)
{
    // Bytes are read and written through the binary streams, so line ends pass unchanged. A byte
    // that is no CP932 stops the script with nothing on standard output, and the caller's
    // comparison fails on the empty result.
    QProcess p;
    p.start(python(), { QStringLiteral("-c"),
                          QStringLiteral("import sys; sys.stdout.buffer.write(open(sys.argv[1], 'rb').read()"
                                         ".decode('cp932').encode('utf-8'))"),
                          file });
    p.waitForFinished(60000);
    return p.readAllStandardOutput();
}

} // namespace

// `batch` runs the program, `report` makes a folder over the items table, and `outFolder` gives a
// run a place of its own where `filesIn` can list what was written. The two SQLite sources are set
// up once; the PostgreSQL one belongs to its test.
class TestBatchCsv : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::OdbcSandbox> m_odbc;
    QTemporaryDir m_tmp;
    // Initialised from m_tmp.path(), so m_tmp must stay declared above it.
    test::ItemsReports m_reports { m_tmp.path() };
    QString m_demoDb;
    int m_folders = 0;

    QString path(const QString& name) const { return QDir(m_tmp.path()).filePath(name); }

    // Gives the exit code, or -1 when the program runs for more than five minutes and is killed.
    // `out` and `err` are filled only when given and only when the run finished; otherwise they
    // keep what they held.
    int batch(const QStringList& args, QString* out = nullptr, QString* err = nullptr, const QString& home = {})
    {
        QProcess p;
        if (!home.isEmpty()) {
            // The changes go into a copy of this process's environment, so the other variables
            // still reach the program. Paths that follow HOME or the two XDG variables then lead
            // under `home`.
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("HOME"), home);
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
            env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
            p.setProcessEnvironment(env);
        }
        p.start(test::binaryPath(QStringLiteral("src/batch/joken-batch")), args);
        // Ends standard input at once: a prompt would meet the end of input instead of waiting
        // until the timeout.
        p.closeWriteChannel();
        if (!p.waitForFinished(300000)) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        if (out) {
            *out = QString::fromUtf8(p.readAllStandardOutput());
        }
        if (err) {
            *err = QString::fromUtf8(p.readAllStandardError());
        }
        return p.exitCode();
    }

    // A report over the items table with `keys` after its MAIN.INI.
    QString report(const QString& keys, const QList<std::pair<QString, QString>>& files = {})
    {
        return m_reports.make(keys, files);
    }

    // An empty folder for a run's output.
    QString outFolder()
    {
        // Counts up to out1, out2 and so on, so no call gives a folder that an earlier run wrote
        // to.
        const QString folder = path(QStringLiteral("out%1").arg(++m_folders));
        QDir().mkpath(folder);
        return folder;
    }

    static QStringList filesIn(const QString& folder)
    {
        // Hidden files are listed as well, so a scratch file whose name starts with a dot would
        // show up in the comparison.
        return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_odbc = std::make_unique<test::OdbcSandbox>();
        const QString db = path(QStringLiteral("items.db"));
        test::OdbcSandbox::sqlite(db, test::readText(test::sourcePath(QStringLiteral("tests/batch/sheets/items.sql"))));
        m_odbc->addSqliteDsn(QStringLiteral("Items"), db);
        // Kept in a member because demo() hands the file to Python, which runs the query on it
        // directly, without ODBC.
        m_demoDb = path(QStringLiteral("demo.db"));
        test::OdbcSandbox::sqlite(m_demoDb, test::readText(test::sourcePath(QStringLiteral("demo/create-demo-db.sql"))));
        m_odbc->addSqliteDsn(QStringLiteral("JokenDemo"), m_demoDb);
    }

    // What decides the format and the encoding: a name ending in .csv or
    // .xlsx, else MAIN.INI's FORMAT=; --encoding, else ENCODING=.
    void formatAndEncoding_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("encoding"); // --encoding, when not empty
        QTest::addColumn<QByteArray>("start"); // the file's first bytes

        const QByteArray header = QStringLiteral("コード,品名").toUtf8();
        // Written out as bytes, so the expected start does not depend on a converter.
        const QByteArray cp932Header("\x83\x52\x81\x5B\x83\x68,\x95\x69\x96\xBC");
        QTest::newRow(".csv: UTF-8 with a mark") << QString() << QStringLiteral("out.csv") << QString() << kBom + header;
        QTest::newRow(".CSV, --encoding UTF-8-NOBOM")
            << QString() << QStringLiteral("OUT.CSV") << QStringLiteral("utf-8-nobom") << header;
        // An ending like .dat decides nothing, so FORMAT= is what makes this a CSV.
        QTest::newRow("FORMAT=CSV, ENCODING=CP932, another name")
            << QStringLiteral("[OUTPUT]\nFORMAT=CSV\nENCODING=CP932\n") << QStringLiteral("out.dat") << QString()
            << cp932Header;
        QTest::newRow("--encoding over ENCODING=")
            << QStringLiteral("[OUTPUT]\nENCODING=CP932\n") << QStringLiteral("out.csv") << QStringLiteral("UTF-8")
            << kBom + header;
        // PK opens a ZIP archive, which is what an .xlsx file is.
        QTest::newRow(".xlsx over FORMAT=CSV")
            << QStringLiteral("[OUTPUT]\nFORMAT=CSV\n") << QStringLiteral("out.xlsx") << QString() << QByteArray("PK");
    }
    void formatAndEncoding()
    {
        QFETCH(QString, keys);
        QFETCH(QString, name);
        QFETCH(QString, encoding);
        QFETCH(QByteArray, start);
        const QString out = outFolder() + QLatin1Char('/') + name;
        // 髙 narrows the report to a single row that CP932 can hold. Without this condition the run
        // would also meet the row with 𠮷, and the CP932 case would fail as in cp932Refused.
        QStringList args { QStringLiteral("-q"), QStringLiteral("--set"), QStringLiteral("2=髙"), QStringLiteral("-o"), out };
        if (!encoding.isEmpty()) {
            args << QStringLiteral("--encoding") << encoding;
        }
        QString stdOut, err;
        QCOMPARE(batch(args << report(keys), &stdOut, &err), 0);
        QCOMPARE(stdOut.trimmed(), out);
        const QByteArray bytes = test::readAll(out);
        QVERIFY2(bytes.startsWith(start), bytes.left(40).toHex().constData());
        // The last field of the row is empty, hence the comma before the line end. This tail is
        // plain ASCII and so the same in each encoding. Two CRLFs are the heading and the one row;
        // a workbook is compressed and has no such lines to check.
        if (start != "PK") {
            QVERIFY(bytes.endsWith(",12,1234.5,2026/01/05,2026/01/05 09:30:15,\r\n"));
            QCOMPARE(bytes.count("\r\n"), 2);
        }
    }

    // 𠮷 in CP932: exit 6, the row, column and character named, no file left
    // (nor its scratch file), and a file there before stays as it was.
    void cp932Refused()
    {
        const QString folder = outFolder();
        const QString out = folder + QStringLiteral("/out.csv");
        // The file stands there before the run, so the test can tell a refusal that leaves it
        // alone from one that truncates or deletes it.
        test::writeFile(out, "before");
        QString err;
        // No --set, so the rows are not narrowed and the one with 𠮷 is reached.
        QCOMPARE(batch({ QStringLiteral("-q"), QStringLiteral("--encoding"), QStringLiteral("CP932"), QStringLiteral("-o"),
                           out, report({}) },
                     nullptr, &err),
            6);
        for (const QString& said : { QStringLiteral("「𠮷」"), QStringLiteral("U+20BB7"), QStringLiteral("3 行目"),
                 QStringLiteral("列「品名」"), QStringLiteral("CSV ファイルは作成していません。") }) {
            QVERIFY2(err.contains(said), qPrintable(err));
        }
        QCOMPARE(filesIn(folder), QStringList { QStringLiteral("out.csv") });
        QCOMPARE(test::readAll(out), QByteArray("before"));
    }

    // Two queries and the conditions: one file each, all named on standard output.
    void oneFilePerSheet()
    {
        // COUNT.SQL has no marker, so its sheet says PARAMS=0, while PRINT.SQL still takes the
        // form's condition.
        const QString keys = QStringLiteral(
            "[OUTPUT]\nCONDITIONS_SHEET=1\n[SHEET_COUNT]\nCOUNT=2\n"
            "[SHEET1]\nNAME=品目\nSQL=PRINT.SQL\n[SHEET2]\nNAME=件数\nSQL=COUNT.SQL\nPARAMS=0\n");
        const QString folder = outFolder();
        QString stdOut, err;
        QCOMPARE(batch({ QStringLiteral("-o"), folder + QStringLiteral("/book.csv"),
                           report(keys, { { QStringLiteral("COUNT.SQL"), QStringLiteral("SELECT count(*) AS n FROM items") } }) },
                     &stdOut, &err),
            0);
        // The sheet's name goes between the base name and the ending: book.csv becomes
        // book-品目.csv. The conditions come last, and there is no plain book.csv, since exactly
        // three files are counted.
        const QStringList names { QStringLiteral("book-品目.csv"), QStringLiteral("book-件数.csv"),
            QStringLiteral("book-条件.csv") };
        QStringList paths;
        for (const QString& n : names) {
            paths << folder + QLatin1Char('/') + n;
        }
        QCOMPARE(stdOut.trimmed().split(QLatin1Char('\n')), paths);
        QVERIFY2(err.contains(QStringLiteral("行を 3 個の CSV ファイルに書き込みました。")), qPrintable(err));
        QCOMPARE(filesIn(folder).size(), 3);
        QCOMPARE(test::readAll(paths[1]), kBom + "n\r\n4\r\n");
        const QByteArray bytes = test::readAll(paths[2]);
        QVERIFY(bytes.startsWith(kBom));
        // The mark is cut off before decoding. Only the start and the end are compared, because
        // the run time between them changes. 品名 has no value, as no condition was set, and the
        // last lines give 4 rows for the first query and 1 for the count.
        const QString conditions = QString::fromUtf8(bytes.mid(kBom.size()));
        QVERIFY2(conditions.startsWith(QStringLiteral("項目,値\r\n品名,\r\nデータ ソース,Items\r\n実行日時,")),
            qPrintable(conditions));
        QVERIFY2(conditions.endsWith(QStringLiteral("行数: 品目,4\r\n行数: 件数,1\r\n")), qPrintable(conditions));
    }

    // --check names a bad FORMAT or ENCODING with its place; good ones pass
    // without a word about unknown keys. A bad --encoding is a usage error.
    void keysChecked_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said");
        QTest::newRow("CSV, CP932") << QStringLiteral("[OUTPUT]\nFORMAT=csv\nENCODING=cp932\n") << 0 << QString();
        QTest::newRow("XLSX, UTF-8-NOBOM") << QStringLiteral("[OUTPUT]\nFORMAT=XLSX\nENCODING=UTF-8-NOBOM\n") << 0 << QString();
        QTest::newRow("FORMAT=PDF") << QStringLiteral("[OUTPUT]\nFORMAT=PDF\n") << 1 << QStringLiteral("[OUTPUT] FORMAT=PDF");
        // CP932 is accepted but Shift_JIS is not; the finding repeats the key and value as
        // written, after its section.
        QTest::newRow("ENCODING=Shift_JIS")
            << QStringLiteral("[OUTPUT]\nFORMAT=CSV\nENCODING=Shift_JIS\n") << 1 << QStringLiteral("[OUTPUT] ENCODING=Shift_JIS");
    }
    void keysChecked()
    {
        QFETCH(QString, keys);
        QFETCH(int, status);
        QFETCH(QString, said);
        QString out;
        QCOMPARE(batch({ QStringLiteral("--check"), report(keys) }, &out), status);
        if (!said.isEmpty()) {
            QVERIFY2(out.contains(said), qPrintable(out));
        } else {
            // No mention of either key is allowed here, so a warning that one is unknown fails the
            // row even with exit code 0.
            QVERIFY2(!out.contains(QStringLiteral("FORMAT")) && !out.contains(QStringLiteral("ENCODING")), qPrintable(out));
        }
        QString err;
        // This does not depend on the row's keys. A wrong name on the command line ends the run
        // with 2, where the same kind of mistake in MAIN.INI gives 1 from --check.
        QCOMPARE(batch({ QStringLiteral("--encoding"), QStringLiteral("SJIS"), report({}) }, nullptr, &err), 2);
        QVERIFY2(err.contains(QStringLiteral("SJIS")), qPrintable(err));
    }

    // A spreadsheet program opening the CSV runs nothing: texts from the
    // database that it would take for a formula carry a ' and stay text;
    // numbers, and texts that are plain numbers, stay numbers.
    void formulasStayText()
    {
        const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        JOKEN_REQUIRE(!office.isEmpty(), "LibreOffice (soffice) is missing");
        const QString folder = outFolder();
        const QString csv = folder + QStringLiteral("/cells.csv");
        // No table is read: the WHERE only uses up the report's one condition, which is empty and
        // so lets the single row through. '-5' is a text that is a plain number and -7 a real one,
        // while '-A1' starts alike but is no number.
        const QString sql = QStringLiteral(
            "SELECT '=1+2' AS a, '@SUM(1,2)' AS b, '+A1' AS c, '-A1' AS d, '-5' AS e, -7 AS f, 2.5 AS g, "
            "'=HYPERLINK(\"http://x\")' AS h, 'a=b' AS i WHERE coalesce(?, '') = ''");
        QString err;
        QCOMPARE(batch({ QStringLiteral("-q"), QStringLiteral("-o"), csv,
                           report({}, { { QStringLiteral("PRINT.SQL"), sql } }) },
                     nullptr, &err),
            0);
        QProcess soffice;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A home of its own keeps LibreOffice from using the profile of whoever runs the tests,
        // which could be locked or set up differently.
        env.insert(QStringLiteral("HOME"), path(QStringLiteral("office-home")));
        soffice.setProcessEnvironment(env);
        soffice.start(office, { QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("xlsx"),
                                  QStringLiteral("--outdir"), folder, csv });
        QVERIFY(soffice.waitForFinished(300000));
        QProcess p;
        p.start(python(), { QStringLiteral("-c"), QString::fromUtf8(kCellsOf), folder + QStringLiteral("/cells.xlsx") });
        QVERIFY(p.waitForFinished(120000));
        const QJsonArray cells = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
        // Each cell is a pair of value and formula flag, as kCellsOf prints it. The added ' is
        // part of the expected text: =1+2 must arrive as '=1+2 with false.
        const auto text = [](const char* t) { return QJsonArray { QString::fromUtf8(t), false }; };
        const auto number = [](double n) { return QJsonArray { n, false }; };
        const QJsonArray expected { text("'=1+2"), text("'@SUM(1,2)"), text("'+A1"), text("'-A1"), number(-5),
            number(-7), number(2.5), text("'=HYPERLINK(\"http://x\")"), text("a=b") };
        QCOMPARE(cells, expected);
    }

    // PostgreSQL's own types through its driver: exact decimals as the
    // server writes them, timestamps with their fraction, in CP932.
    void postgresTypes()
    {
        JOKEN_REQUIRE_POSTGRES();
        const test::OdbcSandbox::PostgresDatabase database;
        // The big value has 30 digits, more than a double can hold, so a detour through floating
        // point would show. The second row brings the NULLs and a text with a comma and quotes.
        test::OdbcSandbox::psql(QStringLiteral(
            "CREATE TABLE t (code text, amount numeric(12,2), big numeric(30,10), at timestamp(3), day date, note text);"
            "INSERT INTO t VALUES ('000123', -12.50, 12345678901234567890.0123456789, '2026-01-05 09:30:15.120',"
            " '2026-01-05', '=1+2'), ('000456', 0, NULL, NULL, NULL, '髙橋, \"①\"');"),
            database.name());
        QVERIFY(m_odbc->addPostgresDsn(QStringLiteral("CsvPostgres"), database.name()));
        const QString folder = path(QStringLiteral("pg-report"));
        QDir().mkpath(folder);
        // The form has no conditions, matching a query without a marker, and the format comes from
        // FORMAT=CSV because the output is named pg.dat.
        test::writeText(folder + QStringLiteral("/MAIN.INI"),
            QStringLiteral("[CAPTION]\nCAPTION=pg\n[FORM]\nLAYOUT=AUTO\n[TAB_COUNT]\nCOUNT=1\n[TAB1]\nCAPTION=t\n"
                           "[CONTROL_COUNT]\nCOUNT=0\n[OUTPUT]\nFORMAT=CSV\nENCODING=CP932\n"));
        test::writeText(folder + QStringLiteral("/PRINT.SQL"), QStringLiteral("SELECT * FROM t ORDER BY code"));
        test::writeText(folder + QStringLiteral("/CONNECT.INI"),
            QStringLiteral("[CONNECT]\nDSN=CsvPostgres\nUID=%1\n").arg(test::OdbcSandbox::postgresUser()));
        const QString out = outFolder() + QStringLiteral("/pg.dat");
        QProcess p;
        // `batch` closes standard input at once, so it cannot serve here: --password-stdin needs
        // the password written as a line first.
        p.start(test::binaryPath(QStringLiteral("src/batch/joken-batch")),
            { QStringLiteral("-q"), QStringLiteral("--password-stdin"), QStringLiteral("-o"), out, folder });
        p.write(test::OdbcSandbox::postgresPassword().toUtf8() + "\n");
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(120000));
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        // The numerics keep their declared scale, so 0 becomes 0.00. The fraction .120 loses its
        // last zero, NULLs are empty fields, and the quotes inside the last text are doubled
        // because the field is quoted.
        QCOMPARE(QString::fromUtf8(runPythonCp932(out)),
            QStringLiteral("code,amount,big,at,day,note\r\n"
                           "000123,-12.50,12345678901234567890.0123456789,2026/01/05 09:30:15.12,2026/01/05,'=1+2\r\n"
                           "000456,0.00,,,,\"髙橋, \"\"①\"\"\"\r\n"));
    }

    // The CSV demo, run as shipped (MAIN.INI says CSV in CP932) into the
    // documents folder, read back exactly by a script reading Windows-31J.
    void demo()
    {
        const QString home = path(QStringLiteral("home"));
        // No -o is given below, so the file goes to the documents folder under this home, which is
        // made beforehand.
        QDir().mkpath(home + QStringLiteral("/Documents"));
        const QString folder = path(QStringLiteral("csv-demo"));
        QDir().mkpath(folder);
        for (const char* name : { "MAIN.INI", "PRINT.SQL", "CONNECT.INI" }) {
            QVERIFY(QFile::copy(test::sourcePath(QStringLiteral("demo/csv/")) + QLatin1String(name),
                folder + QLatin1Char('/') + QLatin1String(name)));
        }
        QString out, err;
        QCOMPARE(batch({ QStringLiteral("--check"), folder }, &out, nullptr, home), 0);
        QVERIFY2(!out.contains(QStringLiteral("MAIN.INI")), qPrintable(out)); // no warning about it
        // The range from 2000/01/01 to 2099/12/31 is the one that kDemoCompare puts into the
        // query; the two have to stay the same for the rows to agree.
        QCOMPARE(batch({ QStringLiteral("-q"), QStringLiteral("--set"), QStringLiteral("2=20000101"), QStringLiteral("--set"),
                           QStringLiteral("4=20991231"), folder },
                     &out, &err, home),
            0);
        const QString file = out.trimmed();
        QVERIFY2(file.startsWith(home + QStringLiteral("/Documents/売上データ（会計取込） ")) && file.endsWith(QStringLiteral(".csv")),
            qPrintable(file + err));
        QProcess p;
        p.start(python(), { QStringLiteral("-c"), QString::fromUtf8(kDemoCompare), file, m_demoDb,
                              folder + QStringLiteral("/PRINT.SQL") });
        QVERIFY(p.waitForFinished(120000));
        // Standard error is added so that a failed assert in the script shows its message when the
        // check fails.
        const QString said = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        QVERIFY2(said.startsWith(QStringLiteral("ok 5000")), qPrintable(said));
    }
};

QTEST_GUILESS_MAIN(TestBatchCsv)
#include "test_batch_csv.moc"
