// One report run below any front end: parameters taken from the conditions
// in index order, the query read anew each time, the check refusing, and the
// workbook that comes out, against a real SQLite data source.

#include "core/report/Query.h"
#include "core/report/ReportRun.h"
#include "platform/spreadsheet/OutputLock.h"
#include "support/OdbcSandbox.h"
#include "support/TestFiles.h"
#include "support/XlsxReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace joken;

namespace {

// MAIN.INI with one tab and controls of the given type words (index = position + 1).
QByteArray mainIni(const QStringList& types)
{
    QString ini = QStringLiteral("[CAPTION]\nCAPTION=売上テスト\n[FORM]\nHEIGHT=4635\nWIDTH=7905\n"
                                 "[TAB_COUNT]\nCOUNT=1\n[TAB1]\nCAPTION=条件\n[CONTROL_COUNT]\nCOUNT=%1\n")
                      .arg(types.size());
    for (int i = 0; i < types.size(); ++i) {
        ini += QStringLiteral("[CONTROL%1]\nTYPE=%2\nTOP=100\nLEFT=100\nTAB=1\nWIDTH=100\nMAXLENGTH=0\n"
                              "ITEM_COUNT=2\nITEM_TEXT1=東日本 \nITEM_TEXT2=西日本\n")
                   .arg(i + 1)
                   .arg(types.at(i));
    }
    return ini.toUtf8();
}

class RecordingObserver : public ReportObserver
{
public:
    QStringList calls;
    qint64 lastRows = -1;
    void writingStarted() override { calls << QStringLiteral("started"); }
    void rowsWritten(qint64 rows) override { lastRows = rows; }
    void writingEnded() override { calls << QStringLiteral("ended"); }
};

} // namespace

class TestReportRun : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::OdbcSandbox> m_odbc;
    QTemporaryDir m_folder;
    QTemporaryDir m_output;
    std::unique_ptr<ReportRun> m_run;

    void useTypes(const QStringList& types)
    {
        test::writeFile(m_run->mainIniPath(), mainIni(types));
        m_run->loadDefinition();
    }

    // Runs PRINT.SQL with the values (by condition index) and reads back the workbook.
    ReportOutcome print(const QMap<int, QString>& texts, const QByteArray& sql,
        test::XlsxReader* book = nullptr, RecordingObserver* observer = nullptr)
    {
        test::writeFile(m_run->printSqlPath(), sql);
        ConditionValues values = m_run->initialValues();
        for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
            values.set(it.key(), ConditionValue { it.value(), 0 });
        }
        RecordingObserver quiet;
        WorkbookOptions target;
        target.folder = m_output.path();
        const ReportOutcome outcome = m_run->print(values, observer ? *observer : quiet, target);
        if (book && !outcome.workbookPath.isEmpty()) {
            book->load(outcome.workbookPath);
        }
        return outcome;
    }

    static QString texts(const ReportOutcome& outcome)
    {
        QStringList lines;
        for (const ReportMessage& m : outcome.messages) {
            lines << m.text;
        }
        return lines.join(QLatin1Char('\n'));
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_odbc = std::make_unique<test::OdbcSandbox>();
        const QString db = m_odbc->addSqliteDsn(QStringLiteral("Sales"));
        test::OdbcSandbox::sqlite(db,
            QStringLiteral("CREATE TABLE t(name TEXT, amount INTEGER);"
                           "INSERT INTO t VALUES('東京',100),('大阪',250),('x',5);"));
        m_run = std::make_unique<ReportRun>(m_folder.path());
        m_run->connect(ConnectSettings { QStringLiteral("Sales"), {}, {} });
    }

    void cleanupTestCase() { m_run.reset(); }

    void blanksBecomeNull_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("isNull");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << "" << true << "";
        QTest::newRow("spaces only") << "   " << true << "";
        QTest::newRow("leading spaces stay") << "  ab  " << false << "  ab";
        QTest::newRow("ideographic blank is text")
            << QStringLiteral("\u3000") << false << QStringLiteral("\u3000");
        QTest::newRow("plain") << "ab" << false << "ab";
    }
    void blanksBecomeNull()
    {
        QFETCH(QString, value);
        QFETCH(bool, isNull);
        QFETCH(QString, expected);
        const auto result = blankToNull(value);
        QCOMPARE(!result.has_value(), isNull);
        if (result) {
            QCOMPARE(*result, expected);
        }
    }

    // Labels and unknown type words take no marker; the others fill the
    // markers in index order, dates in slashed form, blanks as Null.
    void parametersInIndexOrder()
    {
        useTypes({ QStringLiteral("LABEL"), QStringLiteral("COMBO"), QStringLiteral("LABEL"),
            QStringLiteral("DATE"), QStringLiteral("Text"), QStringLiteral("TEXT"), QStringLiteral("NUMBER"),
            QStringLiteral("TEXT") });
        const QMap<int, QString> values { { 1, QStringLiteral("見出し") }, { 2, QStringLiteral("東日本 ") },
            { 4, QStringLiteral("20240229") }, { 5, QStringLiteral("never bound") },
            { 6, QStringLiteral("  ab  ") }, { 7, QStringLiteral("12.5") }, { 8, QStringLiteral("   ") } };
        test::XlsxReader book;
        const ReportOutcome outcome
            = print(values, "SELECT ? AS p0, ? AS p1, ? AS p2, ? AS p3, coalesce(?, 'NULL') AS p4", &book);
        QVERIFY2(outcome.kind == ReportOutcome::Kind::Written, qPrintable(texts(outcome)));
        QVERIFY(outcome.messages.isEmpty());
        QCOMPARE(outcome.rows, 1);
        QCOMPARE(book.cell(2, 1)->value, QStringLiteral("東日本"));
        QCOMPARE(book.cell(2, 2)->value, QStringLiteral("2024/02/29"));
        QCOMPARE(book.cell(2, 3)->value, QStringLiteral("  ab"));
        QCOMPARE(book.cell(2, 4)->value, QStringLiteral("12.5"));
        QCOMPARE(book.cell(2, 5)->value, QStringLiteral("NULL"));
        // The workbook is named after the window caption.
        QVERIFY2(QFileInfo(outcome.workbookPath).fileName().startsWith(QStringLiteral("売上テスト ")),
            qPrintable(outcome.workbookPath));
    }

    // A condition is only ever a value: quotes and statement separators in it
    // change nothing in the query.
    void conditionIsOnlyAValue()
    {
        useTypes({ QStringLiteral("TEXT") });
        test::XlsxReader book;
        const ReportOutcome outcome = print({ { 1, QStringLiteral("'; DROP TABLE t; --") } },
            "SELECT count(*) AS n FROM t WHERE name = ?\r\n", &book);
        QVERIFY(outcome.messages.isEmpty());
        QCOMPARE(book.cell(2, 1)->value, QStringLiteral("0"));
        useTypes({});
        test::XlsxReader again;
        print({}, "SELECT count(*) AS n FROM t", &again);
        QCOMPARE(again.cell(2, 1)->value, QStringLiteral("3"));
    }

    // PRINT.SQL is read at every Print.
    void editedQueryTakesEffectAtNextPrint()
    {
        useTypes({ QStringLiteral("NUMBER") });
        print({ { 1, QStringLiteral("100") } }, "SELECT name FROM t WHERE amount >= ? ORDER BY amount");
        test::XlsxReader book;
        const ReportOutcome outcome = print({ { 1, QStringLiteral("100") } },
            "SELECT name, amount\r\nFROM t\r\nWHERE amount < ?\r\nORDER BY amount", &book);
        QVERIFY(outcome.messages.isEmpty());
        QCOMPARE(book.cell(1, 2)->value, QStringLiteral("amount"));
        QCOMPARE(book.cell(2, 1)->value, QStringLiteral("x"));
        QCOMPARE(book.lastRow(), 2);
    }

    // The front end hears when the workbook is written, from start to end.
    void noRowsGivesHeaderOnly()
    {
        useTypes({});
        test::XlsxReader book;
        RecordingObserver observer;
        const ReportOutcome outcome
            = print({}, "SELECT name AS 名前, amount FROM t WHERE 0", &book, &observer);
        QCOMPARE(outcome.kind, ReportOutcome::Kind::Written);
        QCOMPARE(outcome.rows, 0);
        QCOMPARE(book.cell(1, 1)->value, QStringLiteral("名前"));
        QCOMPARE(book.lastRow(), 1);
        QCOMPARE(observer.calls, (QStringList { QStringLiteral("started"), QStringLiteral("ended") }));
    }

    // The check refuses: its warning alone, the tab MAIN.INI names now, no
    // query, no workbook.
    void refusedCheckRunsNothing()
    {
        useTypes({ QStringLiteral("LABEL"), QStringLiteral("NUMBER") });
        RecordingObserver observer;
        const ReportOutcome outcome
            = print({ { 2, QStringLiteral("1.2.3") } }, "this is not even SQL", nullptr, &observer);
        QCOMPARE(outcome.kind, ReportOutcome::Kind::Refused);
        QCOMPARE(outcome.messages,
            QList<ReportMessage> { ReportMessage::warning(QStringLiteral("数値として正しくありません。")) });
        QCOMPARE(outcome.refusedIndex, 2);
        QCOMPARE(outcome.refusedTab, std::optional<int>(1));
        QVERIFY(outcome.workbookPath.isEmpty());
        QVERIFY(observer.calls.isEmpty());
    }

    // A wrong or missing PRINT.SQL, or a value the statement has no marker
    // for: one error, no workbook; the next Print works again.
    void failuresGiveOneErrorAndNoWorkbook_data()
    {
        QTest::addColumn<QByteArray>("sql");
        QTest::addColumn<QStringList>("types");
        QTest::newRow("bad SQL") << QByteArray("SELEC name FROM t") << QStringList {};
        QTest::newRow("missing table") << QByteArray("SELECT * FROM nowhere") << QStringList {};
        QTest::newRow("empty PRINT.SQL") << QByteArray("") << QStringList {};
        QTest::newRow("more conditions than markers")
            << QByteArray("SELECT name FROM t") << QStringList { QStringLiteral("TEXT") };
        QTest::newRow("fewer conditions than markers")
            << QByteArray("SELECT name FROM t WHERE name = ?") << QStringList {};
        QTest::newRow("no result set") << QByteArray("UPDATE t SET amount = amount") << QStringList {};
    }
    void failuresGiveOneErrorAndNoWorkbook()
    {
        QFETCH(QByteArray, sql);
        QFETCH(QStringList, types);
        useTypes(types);
        const QStringList before = QDir(m_output.path()).entryList(QDir::Files | QDir::Hidden);
        const ReportOutcome outcome = print({ { 1, QStringLiteral("x") } }, sql);
        QCOMPARE(outcome.kind, ReportOutcome::Kind::QueryFailed);
        QCOMPARE(outcome.messages.size(), 1);
        QCOMPARE(outcome.messages[0].severity, ReportMessage::Severity::Error);
        QVERIFY(!outcome.messages[0].text.isEmpty());
        QVERIFY(outcome.workbookPath.isEmpty());
        QCOMPARE(QDir(m_output.path()).entryList(QDir::Files | QDir::Hidden), before);

        useTypes({});
        test::XlsxReader book;
        const ReportOutcome again = print({}, "SELECT count(*) AS n FROM t", &book);
        QVERIFY(again.messages.isEmpty());
        QCOMPARE(book.cell(2, 1)->value, QStringLiteral("3"));
    }

    // A missing PRINT.SQL is an empty query; one that cannot be read is told,
    // then fails the same way: every front end shows the same two messages.
    void missingOrUnreadablePrintSql()
    {
        useTypes({});
        QFile::remove(m_run->printSqlPath());
        RecordingObserver quiet;
        ReportOutcome outcome = m_run->print(m_run->initialValues(), quiet);
        QCOMPARE(outcome.kind, ReportOutcome::Kind::QueryFailed);
        QCOMPARE(outcome.messages.size(), 1);

        QVERIFY(QFile::link(m_run->printSqlPath(), m_run->printSqlPath())); // a link to itself cannot be read
        outcome = m_run->print(m_run->initialValues(), quiet);
        QFile::remove(m_run->printSqlPath());
        QCOMPARE(outcome.kind, ReportOutcome::Kind::QueryFailed);
        QCOMPARE(outcome.messages.size(), 2);
        QVERIFY2(outcome.messages[0].text.contains(m_run->printSqlPath()), qPrintable(texts(outcome)));
    }

    // A PRINT.SQL that changes data instead of reading it: it is known by its
    // result before it runs, so nothing runs, and the user hears why.
    void changesAreUndone_data()
    {
        QTest::addColumn<QByteArray>("sql");
        QTest::newRow("update") << QByteArray("UPDATE t SET amount = 0");
        QTest::newRow("insert") << QByteArray("INSERT INTO t VALUES('nagoya', 1000)");
        QTest::newRow("delete") << QByteArray("DELETE FROM t");
        QTest::newRow("drop") << QByteArray("DROP TABLE t");
    }
    void changesAreUndone()
    {
        QFETCH(QByteArray, sql);
        useTypes({});
        const ReportOutcome changed = print({}, sql);
        QCOMPARE(changed.kind, ReportOutcome::Kind::QueryFailed);
        QVERIFY2(changed.messages.value(0).text.contains(QStringLiteral("結果の行を返さない文なので、実行しませんでした")),
            qPrintable(texts(changed)));
        test::XlsxReader book;
        const ReportOutcome after = print({}, "SELECT count(*) AS n, sum(amount) AS total FROM t", &book);
        QVERIFY2(after.kind == ReportOutcome::Kind::Written, qPrintable(texts(after)));
        QCOMPARE(book.cell(2, 1)->value, QStringLiteral("3"));
        QCOMPARE(book.cell(2, 2)->value, QStringLiteral("355"));
    }

    // A NUL byte in PRINT.SQL would cut the statement short in the driver:
    // refused, naming the line, and nothing runs.
    void nulInPrintSqlIsRefused()
    {
        useTypes({});
        const ReportOutcome outcome = print({}, QByteArray("SELECT name\r\nFROM t WHERE 1\0 = 0\r\n", 34));
        QCOMPARE(outcome.kind, ReportOutcome::Kind::QueryFailed);
        QCOMPARE(outcome.messages.size(), 1);
        QVERIFY2(outcome.messages[0].text.contains(QStringLiteral("2 行目")), qPrintable(texts(outcome)));
        QVERIFY(outcome.workbookPath.isEmpty());
    }

    // MAIN.INI's FILE_NAME names the workbook under the output folder (the
    // window's way), its date fields filled and its folders made; the next
    // print replaces it, and one that finds another run writing it is busy
    // and leaves it alone.
    void fileNameNamesTheWorkbook()
    {
        test::writeFile(m_run->mainIniPath(),
            mainIni({}) + "[OUTPUT]\nFILE_NAME={yyyy}/売上_{yyyyMMdd}.xlsx\n");
        m_run->loadDefinition();
        const QDate before = QDate::currentDate();
        test::XlsxReader book;
        const ReportOutcome outcome = print({}, "SELECT name FROM t ORDER BY amount", &book);
        const QDate after = QDate::currentDate();
        QCOMPARE(outcome.kind, ReportOutcome::Kind::Written);
        const auto expected = [&](const QDate& day) {
            return QDir(m_output.path()).filePath(day.toString(QStringLiteral("yyyy/売上_yyyyMMdd.xlsx")));
        };
        QVERIFY2(outcome.workbookPath == expected(before) || outcome.workbookPath == expected(after),
            qPrintable(outcome.workbookPath));
        QCOMPARE(outcome.sheetRows, (QList<std::pair<QString, qint64>> { { QStringLiteral("Sheet1"), 3 } }));

        {
            const std::optional<spreadsheet::OutputLock> other = spreadsheet::OutputLock::tryTake(outcome.workbookPath);
            QVERIFY(other);
            const QByteArray written = test::readAll(outcome.workbookPath);
            const ReportOutcome busy = print({}, "SELECT name FROM t");
            QCOMPARE(busy.kind, ReportOutcome::Kind::Busy);
            QVERIFY(busy.workbookPath.isEmpty());
            QCOMPARE(test::readAll(outcome.workbookPath), written);
        }
        const ReportOutcome again = print({}, "SELECT name FROM t WHERE amount > 10", &book);
        QCOMPARE(again.kind, ReportOutcome::Kind::Written);
        QCOMPARE(again.workbookPath, outcome.workbookPath);
        QCOMPARE(again.rows, 2);
        useTypes({});
    }

    // Without a connection nothing runs, and the outcome says so.
    void notConnected()
    {
        ReportRun run(m_folder.path());
        run.loadDefinition();
        test::writeFile(run.printSqlPath(), "SELECT 1 AS one");
        RecordingObserver quiet;
        const ReportOutcome outcome = run.print(run.initialValues(), quiet);
        QCOMPARE(outcome.kind, ReportOutcome::Kind::ConnectionFailed);
        QCOMPARE(outcome.messages.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestReportRun)
#include "test_report_run.moc"
