// CSV files as another system reads them: the bytes of each field, the
// encodings, characters CP932 cannot hold, several sheets, and nothing
// left behind when the writing fails. Files are read back from the disk;
// CP932 is checked with python3's own cp932 codec.

#include "platform/Error.h"
#include "platform/spreadsheet/CsvStream.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(joken::values::Value)
Q_DECLARE_METATYPE(joken::spreadsheet::CsvEncoding)

using namespace joken;
using namespace joken::spreadsheet;

namespace {

const QByteArray kBom("\xEF\xBB\xBF");

QString python()
{
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                            : QStringLiteral("python3");
}

// Runs a python3 snippet with arguments; its standard output.
QByteArray runPython(const char* code, const QStringList& args = {})
{
    QProcess p;
    p.start(python(), QStringList { QStringLiteral("-c"), QString::fromUtf8(code) } + args);
    p.waitForFinished(120000);
    if (p.exitCode() != 0) {
        qWarning("%s", p.readAllStandardError().constData());
    }
    return p.readAllStandardOutput();
}

} // namespace

class TestCsvStream : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    int m_files = 0;

    QString folder()
    {
        const QString path = QDir(m_tmp.path()).filePath(QStringLiteral("out%1").arg(++m_files));
        QDir().mkpath(path);
        return path;
    }

    static WorkbookTarget target(const QString& path, std::optional<CsvEncoding> encoding = {})
    {
        WorkbookTarget t;
        t.outputPath = path;
        t.format = OutputFormat::Csv;
        t.encoding = encoding;
        t.sheetRows = 3; // a sheet's limit is no CSV's limit
        return t;
    }

    // What a CSV of one column holds after the header "h" for `value`.
    QByteArray written(const values::Value& value, std::optional<CsvEncoding> encoding = CsvEncoding::Utf8)
    {
        const QString path = folder() + QStringLiteral("/one.csv");
        CsvStream csv(target(path, encoding));
        csv.setColumns({ QStringLiteral("h") });
        csv.addRow(&value, 1);
        csv.finishAll({});
        return test::readAll(path).mid(3); // after "h\r\n"
    }

private Q_SLOTS:
    // Each value's field: RFC 4180 quoting, exact text, and the ' before a
    // text that a spreadsheet program would run as a formula.
    void fields_data()
    {
        QTest::addColumn<values::Value>("value");
        QTest::addColumn<QByteArray>("field");
        QTest::newRow("plain") << values::Value(QStringLiteral("abc")) << QByteArray("abc");
        QTest::newRow("comma") << values::Value(QStringLiteral("a,b")) << QByteArray("\"a,b\"");
        QTest::newRow("quote doubled") << values::Value(QStringLiteral("say \"hi\"")) << QByteArray("\"say \"\"hi\"\"\"");
        QTest::newRow("LF") << values::Value(QStringLiteral("a\nb")) << QByteArray("\"a\nb\"");
        QTest::newRow("CRLF kept") << values::Value(QStringLiteral("a\r\nb")) << QByteArray("\"a\r\nb\"");
        QTest::newRow("blanks kept") << values::Value(QStringLiteral("  a  ")) << QByteArray("  a  ");
        QTest::newRow("Japanese") << values::Value(QStringLiteral("髙橋 ①")) << QByteArray("髙橋 ①");
        QTest::newRow("Null") << values::Value(values::Null {}) << QByteArray();
        QTest::newRow("empty text") << values::Value(QString()) << QByteArray();
        QTest::newRow("leading zeros") << values::Value(QStringLiteral("000123")) << QByteArray("000123");
        QTest::newRow("integer") << values::Value(std::int64_t { -5 }) << QByteArray("-5");
        QTest::newRow("19 digits") << values::Value(std::int64_t { 1234567890123456789 }) << QByteArray("1234567890123456789");
        QTest::newRow("double") << values::Value(0.1) << QByteArray("0.1");
        QTest::newRow("decimal as given") << values::Value(values::Decimal { QStringLiteral("-12.50") }) << QByteArray("-12.50");
        QTest::newRow("date") << values::Value(values::Date { 2026, 1, 5 }) << QByteArray("2026/01/05");
        QTest::newRow("timestamp") << values::Value(values::Timestamp { 2026, 1, 5, 9, 30, 15, 120000000 })
                                   << QByteArray("2026/01/05 09:30:15.12");
        QTest::newRow("binary") << values::Value(QByteArray("\x01\xAB", 2)) << QByteArray("01AB");
        // Formula-looking texts get a '; numbers, and texts that are plain numbers, do not.
        QTest::newRow("= text") << values::Value(QStringLiteral("=1+2")) << QByteArray("'=1+2");
        QTest::newRow("@ text") << values::Value(QStringLiteral("@SUM(A1)")) << QByteArray("'@SUM(A1)");
        QTest::newRow("+ text") << values::Value(QStringLiteral("+81-3-1234")) << QByteArray("'+81-3-1234");
        QTest::newRow("- text") << values::Value(QStringLiteral("-A1")) << QByteArray("'-A1");
        QTest::newRow("tab text") << values::Value(QStringLiteral("\t=x")) << QByteArray("'\t=x");
        QTest::newRow("CR text") << values::Value(QStringLiteral("\r=x")) << QByteArray("\"'\r=x\"");
        QTest::newRow("= text with comma") << values::Value(QStringLiteral("=A1,B1")) << QByteArray("\"'=A1,B1\"");
        QTest::newRow("-5 text") << values::Value(QStringLiteral("-5")) << QByteArray("-5");
        QTest::newRow("+3.5 text") << values::Value(QStringLiteral("+3.5")) << QByteArray("+3.5");
        QTest::newRow("-1e5 text") << values::Value(QStringLiteral("-1e5")) << QByteArray("-1e5");
        QTest::newRow("- alone") << values::Value(QStringLiteral("-")) << QByteArray("'-");
        QTest::newRow("= inside") << values::Value(QStringLiteral("a=b")) << QByteArray("a=b");
        QTest::newRow("negative decimal") << values::Value(values::Decimal { QStringLiteral("-0.5") }) << QByteArray("-0.5");
    }
    void fields()
    {
        QFETCH(values::Value, value);
        QFETCH(QByteArray, field);
        QCOMPARE(written(value), field + "\r\n");
    }

    // The driver's UTF-8 bytes go through as they are, with the same rules.
    void driverBytes()
    {
        const QString path = folder() + QStringLiteral("/d.csv");
        CsvStream csv(target(path, CsvEncoding::Utf8));
        csv.setColumns({ QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") });
        csv.beginRow();
        csv.utf8Cell("x,\"y\"");
        csv.utf8Cell("=cmd");
        csv.utf8Cell("bad\xFF");
        csv.endRow();
        csv.beginRow(); // fields not given stay empty, the row keeps its width
        csv.utf8Cell("only");
        csv.endRow();
        csv.finishAll({});
        QCOMPARE(test::readAll(path), QByteArray("a,b,c\r\n\"x,\"\"y\"\"\",'=cmd,bad\xEF\xBF\xBD\r\nonly,,\r\n"));
        QCOMPARE(csv.replacedCharacters(), 1);
    }

    // The byte-order mark by the encoding; CP932's bytes; a header that looks like a formula.
    void encodings_data()
    {
        QTest::addColumn<CsvEncoding>("encoding");
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray utf8 = QStringLiteral("'=名,~\\\r\n髙橋〜①,～\r\n").toUtf8();
        QTest::newRow("UTF-8") << CsvEncoding::Utf8Bom << kBom + utf8;
        QTest::newRow("UTF-8-NOBOM") << CsvEncoding::Utf8 << utf8;
    }
    void encodings()
    {
        QFETCH(CsvEncoding, encoding);
        QFETCH(QByteArray, bytes);
        const QString path = folder() + QStringLiteral("/e.csv");
        CsvStream csv(target(path, encoding));
        csv.setColumns({ QStringLiteral("=名"), QStringLiteral("~\\") });
        const values::Value row[] = { QStringLiteral("髙橋〜①"), QStringLiteral("～") };
        csv.addRow(row, 2);
        csv.finishAll({});
        QCOMPARE(test::readAll(path), bytes);
    }

    // The bytes Windows writes (of two codes for 髙 and 﨑, the IBM extension's).
    void cp932Bytes()
    {
        QCOMPARE(written(QStringLiteral("髙①㈱﨑～~\\ｱ"), CsvEncoding::Cp932),
            QByteArray("\xFB\xFC\x87\x40\x87\x8A\xFA\xB1\x81\x60~\\\xB1\r\n"));
    }

    // A character without an exact CP932 form fails the output with the
    // sheet, row, column and character named, and leaves no file.
    void cp932Refusals_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("character");
        QTest::newRow("outside JIS") << QStringLiteral("𠮷野家") << QStringLiteral("𠮷");
        QTest::newRow("wave dash") << QStringLiteral("1〜2") << QStringLiteral("〜");
        QTest::newRow("minus sign") << QStringLiteral("−5") << QStringLiteral("−");
        QTest::newRow("cent sign") << QStringLiteral("¢") << QStringLiteral("¢");
        QTest::newRow("emoji") << QStringLiteral("ok👍") << QStringLiteral("👍");
        QTest::newRow("broken bytes become U+FFFD") << QString() << QStringLiteral("\uFFFD");
    }
    void cp932Refusals()
    {
        QFETCH(QString, text);
        QFETCH(QString, character);
        const QString dir = folder();
        WorkbookTarget t = target(dir + QStringLiteral("/r.csv"), CsvEncoding::Cp932);
        CsvStream csv(t);
        try {
            csv.startSheet(QStringLiteral("売上"), { QStringLiteral("コード"), QStringLiteral("名前") });
            for (int i = 0; i < 2; ++i) {
                const values::Value row[] = { QStringLiteral("001"), QStringLiteral("ok") };
                csv.addRow(row, 2);
            }
            csv.beginRow();
            csv.utf8Cell("002");
            const QByteArray bytes = text.isEmpty() ? QByteArray("x\x80") : text.toUtf8();
            csv.utf8Cell(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
            csv.endRow();
            csv.finishAll({});
            QFAIL("written");
        } catch (const Error& e) {
            QCOMPARE(e.kind(), ErrorKind::Workbook);
            QCOMPARE(e.place().section, QStringLiteral("売上"));
            QCOMPARE(e.place().key, QStringLiteral("名前"));
            QCOMPARE(e.place().value, character);
            QVERIFY2(e.description().contains(QStringLiteral("3 行目")), qPrintable(e.description()));
            QVERIFY(e.description().contains(QStringLiteral("「%1」").arg(character)));
        }
        csv.abandon();
        QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // Every character CP932 holds (JIS X 0208, the NEC and IBM extensions,
    // halfwidth katakana) as python3's cp932 codec lists them: written and
    // read back by that codec, exactly.
    void cp932RoundTrip()
    {
        const QString everything = QString::fromUtf8(runPython(R"PY(
import sys
chars = []
for lead in list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD)):
    for trail in list(range(0x40, 0x7F)) + list(range(0x80, 0xFD)):
        try:
            c = bytes([lead, trail]).decode('cp932')
        except UnicodeDecodeError:
            continue
        if not ('\ue000' <= c <= '\uf8ff'):  # the user-defined area is no character
            chars.append(c)
chars += [bytes([b]).decode('cp932') for b in range(0xA1, 0xE0)]
sys.stdout.write(''.join(chars))
)PY"));
        QVERIFY2(everything.size() > 7000, "python3's cp932 codec lists the characters");
        for (const QString& must : { QStringLiteral("①"), QStringLiteral("㈱"), QStringLiteral("髙"),
                 QStringLiteral("﨑"), QStringLiteral("Ⅲ"), QStringLiteral("㎝"), QStringLiteral("～") }) {
            QVERIFY(everything.contains(must));
        }
        const QString path = folder() + QStringLiteral("/all.csv");
        CsvStream csv(target(path, CsvEncoding::Cp932));
        csv.setColumns({ QStringLiteral("文字") });
        // One field of 100 characters per row (no quote, comma or line end among them).
        for (qsizetype i = 0; i < everything.size(); i += 100) {
            const values::Value v = everything.mid(i, 100);
            csv.addRow(&v, 1);
        }
        csv.finishAll({});
        const QString back = QString::fromUtf8(runPython(R"PY(
import sys
text = open(sys.argv[1], 'rb').read().decode('cp932')
sys.stdout.write(''.join(text.split('\r\n')[1:]))
)PY", { path }));
        QCOMPARE(back.size(), everything.size());
        QVERIFY(back == everything);
    }

    // Several sheets: one file each, "<stem>-<sheet>.csv", each with its
    // header; no row limit; all or none.
    void sheets()
    {
        const QString dir = folder();
        CsvStream csv(target(dir + QStringLiteral("/out.csv")));
        csv.startSheet(QStringLiteral("売上"), { QStringLiteral("n") });
        for (int i = 0; i < 5; ++i) { // past the target's sheet of 3 rows
            const values::Value v = std::int64_t { i };
            csv.addRow(&v, 1);
        }
        csv.startSheet(QStringLiteral("条件"), { QStringLiteral("項目"), QStringLiteral("値") });
        const values::Value row[] = { QStringLiteral("日付"), values::Date { 2026, 4, 1 } };
        csv.addRow(row, 2);
        const QStringList paths = csv.finishAll({});
        QCOMPARE(paths, (QStringList { dir + QStringLiteral("/out-売上.csv"), dir + QStringLiteral("/out-条件.csv") }));
        QCOMPARE(test::readAll(paths[0]), kBom + "n\r\n0\r\n1\r\n2\r\n3\r\n4\r\n");
        QCOMPARE(test::readAll(paths[1]), kBom + QStringLiteral("項目,値\r\n日付,2026/04/01\r\n").toUtf8());
        QCOMPARE(csv.sheets(), 2);
        QCOMPARE(csv.rows(), 6);
        QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    void sheetsAllOrNone()
    {
        const QString dir = folder();
        {
            CsvStream csv(target(dir + QStringLiteral("/out.csv"), CsvEncoding::Cp932));
            csv.startSheet(QStringLiteral("A"), { QStringLiteral("n") });
            const values::Value ok = QStringLiteral("ok");
            csv.addRow(&ok, 1);
            csv.startSheet(QStringLiteral("B"), { QStringLiteral("n") });
            const values::Value bad = QStringLiteral("𠮷");
            // Written on the output's own thread: refused by finishAll() at the latest.
            const auto finish = [&] {
                csv.addRow(&bad, 1);
                csv.finishAll({});
            };
            QVERIFY_THROWS_EXCEPTION(Error, finish());
        } // dropped unfinished
        QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList());

        // Without a name given: "<caption> YYYYMMDD-HHMMSS-<sheet>.csv", all under one free name.
        WorkbookTarget t;
        t.folder = dir;
        t.caption = QStringLiteral("月報");
        t.format = OutputFormat::Csv;
        QStringList first;
        for (int run = 0; run < 2; ++run) {
            CsvStream csv(t);
            csv.startSheet(QStringLiteral("A"), { QStringLiteral("n") });
            csv.startSheet(QStringLiteral("B"), { QStringLiteral("n") });
            const QStringList paths = csv.finishAll({});
            QCOMPARE(paths.size(), 2);
            QVERIFY2(QFileInfo(paths[0]).fileName().startsWith(QStringLiteral("月報 ")), qPrintable(paths[0]));
            QVERIFY(paths[0].endsWith(QStringLiteral("-A.csv")) && paths[1].endsWith(QStringLiteral("-B.csv")));
            for (const QString& p : paths) {
                QVERIFY(!first.contains(p));
            }
            first += paths;
        }
        QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 4);
    }
};

QTEST_GUILESS_MAIN(TestCsvStream)
#include "test_csv_stream.moc"
