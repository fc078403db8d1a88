// The Print command below the window: parameters taken from the conditions
// in index order, the query read anew each time, the check refusing, and the
// workbook that comes out, against a real SQLite data source.

#include "conditions/ConditionState.h"
#include "connection/Connection.h"
#include "platform/odbc/Odbc.h"
#include "platform/ui/DesktopOpener.h"
#include "platform/ui/MessageBox.h"
#include "report/PrintReport.h"
#include "settings/ProgramDirectory.h"
#include "support/OdbcSandbox.h"
#include "support/XlsxReader.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

using namespace joken;

namespace {

// Stands in for the condition window. Tests fill texts by control index, where an index with no
// entry reads as a null string and combo index 0, and the calls that move the user to a control
// are recorded in order for comparing afterwards.
class FakeConditions : public ConditionView
{
public:
    QMap<int, QString> texts;
    QMap<int, int> comboIndexes;
    QList<int> tabsSelected;
    QList<int> focused;

    QString conditionText(int i) const override { return texts.value(i); }
    int comboSelectedIndex(int i) const override { return comboIndexes.value(i, 0); }
    void selectTab(int n) override { tabsSelected << n; }
    void focusCondition(int i) override { focused << i; }
};

// Keeps each status text and each switch of interactivity in call order, so a test can look at the
// first and last of them. It is a plain value, which lets print() hand a copy to its caller.
class FakeHost : public ReportHost
{
public:
    QStringList statusTexts;
    QList<bool> interactive;
    void setStatusText(const QString& t) override { statusTexts << t; }
    void setInteractive(bool on) override { interactive << on; }
    void rowsWritten(qint64) override {}
    QString reportCaption() const override { return QStringLiteral("売上テスト"); }
};

// Replaces the file with exactly these bytes. The function has to be void, because QVERIFY leaves
// it with a bare return on failure.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

// The tests share one folder, one connection and one table t of three rows, all made in
// initTestCase(). A new test must leave those three rows as they are, since several tests count
// them.
class TestPrintQuery : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::OdbcSandbox> m_odbc;
    // Serves as the program directory, so PRINT.SQL and MAIN.INI lie here and stay from one test
    // to the next unless rewritten.
    QTemporaryDir m_folder;
    // Paths of the workbooks handed to the opener. Empty after a Print means that none was opened.
    QStringList m_opened;

    void useTypes(const QStringList& types)
    {
        // Controls are counted from 1, so an unused entry fills place 0 and the count leaves it
        // out: one type NUMBER gives a list of two entries and a count of 1.
        gControlTypes = QStringList{QString()} + types;
        gControlCount = static_cast<qint16>(types.size());
    }

    // Runs PRINT.SQL through Print and returns the written workbook.
    test::XlsxReader print(FakeConditions& conditions, const QByteArray& sql, FakeHost* hostOut = nullptr)
    {
        writeFile(QDir(m_folder.path()).filePath(QStringLiteral("PRINT.SQL")), sql);
        // Without this a Print that fails would load the workbook of the one before it.
        m_opened.clear();
        FakeHost host;
        PrintReport(conditions, host);
        if (hostOut) {
            *hostOut = host;
        }
        test::XlsxReader reader;
        // When nothing was opened the reader goes back unloaded, so tests of failures look at
        // m_opened and the message boxes and not at cells.
        if (!m_opened.isEmpty()) {
            reader.load(m_opened.last());
        }
        return reader;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The sandbox comes first: its constructor points the ODBC environment variables at its
        // own files, and these must be in place before OpenConnection() looks up "Sales".
        m_odbc = std::make_unique<test::OdbcSandbox>();
        const QString db = m_odbc->addSqliteDsn(QStringLiteral("Sales"));
        test::OdbcSandbox::sqlite(db, QStringLiteral("CREATE TABLE t(name TEXT, amount INTEGER);"
                                                     "INSERT INTO t VALUES('東京',100),('大阪',250),('x',5);"));
        setProgramDirectory(m_folder.path());
        gMainIniPath = QDir(m_folder.path()).filePath(QStringLiteral("MAIN.INI"));
        gConnection = std::make_unique<odbc::Connection>();
        QVERIFY(OpenConnection(QStringLiteral("Sales"), QString(), QString()));
        // Takes the place of the desktop, so a finished workbook is noted and not opened in
        // another program. Returning true reports the opening as done.
        ui::setOpener([this](const QUrl& url) {
            m_opened << url.toLocalFile();
            return true;
        });
    }

    void cleanupTestCase()
    {
        // The opener set above captures this object, so it is replaced before the object goes
        // away.
        ui::setOpener({});
        // An ODBC statement belongs to its connection, so the command is released before the
        // connection is closed.
        gCommand.reset();
        CloseConnection();
    }

    void blankToNull_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("isNull");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << "" << true << "";
        QTest::newRow("spaces only") << "   " << true << "";
        // Only trailing blanks are cut: two spaces, ab, two spaces becomes two spaces and ab.
        QTest::newRow("leading spaces stay") << "  ab  " << false << "  ab";
        // U+3000 counts as content here, so a value of just that character is neither trimmed nor
        // turned into Null.
        QTest::newRow("ideographic blank is text") << QStringLiteral("\u3000") << false << QStringLiteral("\u3000");
        QTest::newRow("plain") << "ab" << false << "ab";
    }
    void blankToNull()
    {
        QFETCH(QString, value);
        QFETCH(bool, isNull);
        QFETCH(QString, expected);
        const auto result = BlankToNull(value);
        QCOMPARE(!result.has_value(), isNull);
        // Null rows have no value to compare; their expected column is only a filler.
        if (result) {
            QCOMPARE(*result, expected);
        }
    }

    // Labels and unknown type words take no marker; the others fill the
    // markers in index order, dates in slashed form, blanks as Null.
    void parametersInIndexOrder()
    {
        // Of these eight controls five take a marker: 2, 4, 6, 7 and 8 become p0 to p4. Control 5
        // is left out because "Text" differs in case from the known word TEXT.
        useTypes({QStringLiteral("LABEL"), QStringLiteral("COMBO"), QStringLiteral("LABEL"),
                  QStringLiteral("DATE"), QStringLiteral("Text"), QStringLiteral("TEXT"),
                  QStringLiteral("NUMBER"), QStringLiteral("TEXT")});
        FakeConditions c;
        c.texts = {{1, QStringLiteral("見出し")}, {2, QStringLiteral("東日本 ")}, {4, QStringLiteral("20240229")},
                   {5, QStringLiteral("never bound")}, {6, QStringLiteral("  ab  ")}, {7, QStringLiteral("12.5")},
                   {8, QStringLiteral("   ")}};
        ui::RecordingPresenter boxes;
        // The coalesce makes a Null visible in the sheet: control 8 holds only blanks, so p4 must
        // come out as the word NULL, where an empty string would have stayed empty.
        const auto book = print(c, "SELECT ? AS p0, ? AS p1, ? AS p2, ? AS p3, coalesce(?, 'NULL') AS p4");
        QVERIFY2(boxes.messages.empty(), qPrintable(boxes.texts().join(QLatin1Char('\n'))));
        // Row 1 of the sheet holds the column names, so the first record is in row 2.
        QCOMPARE(book.cell(2, 1)->value, QStringLiteral("東日本"));
        QCOMPARE(book.cell(2, 2)->value, QStringLiteral("2024/02/29"));
        QCOMPARE(book.cell(2, 3)->value, QStringLiteral("  ab"));
        QCOMPARE(book.cell(2, 4)->value, QStringLiteral("12.5"));
        QCOMPARE(book.cell(2, 5)->value, QStringLiteral("NULL"));
    }

    // A condition is only ever a value: quotes and statement separators in it
    // change nothing in the query.
    void conditionIsOnlyAValue()
    {
        useTypes({QStringLiteral("TEXT")});
        FakeConditions c;
        // Pasted into the statement, this text would close a string literal and start a second
        // statement. Bound to the marker it is merely a name that no row has, hence the count of
        // 0.
        c.texts = {{1, QStringLiteral("'; DROP TABLE t; --")}};
        ui::RecordingPresenter boxes;
        const auto book = print(c, "SELECT count(*) AS n FROM t WHERE name = ?\r\n");
        QVERIFY(boxes.messages.empty());
        QCOMPARE(book.cell(2, 1)->value, QStringLiteral("0"));
        // The next query has no marker, so the condition must go too; a value without a marker is
        // an error. The count of 3 then shows that the table is still there.
        useTypes({});
        const auto again = print(c, "SELECT count(*) AS n FROM t");
        QCOMPARE(again.cell(2, 1)->value, QStringLiteral("3"));
        QVERIFY(boxes.messages.empty());
    }

    // PRINT.SQL is read at every Print; the same command object serves both.
    void editedQueryTakesEffectAtNextPrint()
    {
        useTypes({QStringLiteral("NUMBER")});
        FakeConditions c;
        c.texts = {{1, QStringLiteral("100")}};
        ui::RecordingPresenter boxes;
        print(c, "SELECT name FROM t WHERE amount >= ? ORDER BY amount");
        // Kept only to compare addresses after the second Print, which must reuse this object
        // although the SQL text has changed.
        const odbc::Command* first = gCommand.get();
        QVERIFY(first);
        // With 100 bound, only x with its amount of 5 is below the limit, so the sheet ends at row
        // 2. The CRLF line ends check that a query over several lines runs as one statement.
        const auto book = print(c, "SELECT name, amount\r\nFROM t\r\nWHERE amount < ?\r\nORDER BY amount");
        QCOMPARE(gCommand.get(), first);
        QVERIFY(boxes.messages.empty());
        QCOMPARE(book.cell(1, 2)->value, QStringLiteral("amount"));
        QCOMPARE(book.cell(2, 1)->value, QStringLiteral("x"));
        QCOMPARE(book.lastRow(), 2);
    }

    void noRowsGivesHeaderOnly()
    {
        useTypes({});
        FakeConditions c;
        FakeHost host;
        const auto book = print(c, "SELECT name AS 名前, amount FROM t WHERE 0", &host);
        QCOMPARE(book.cell(1, 1)->value, QStringLiteral("名前"));
        QCOMPARE(book.lastRow(), 1);
        // The notice appears first, and the last status text is empty again, so it does not stay
        // behind after the Print.
        QCOMPARE(host.statusTexts.first(), QStringLiteral("印刷しています..."));
        QCOMPARE(host.statusTexts.last(), QString());
    }

    // The check refuses: its warning alone, no query, no workbook, the notice
    // cleared.
    void refusedCheckRunsNothing()
    {
        useTypes({QStringLiteral("NUMBER")});
        // This file remains in the folder for the tests that follow.
        writeFile(gMainIniPath, "[CONTROL1]\nTAB=1\n");
        FakeConditions c;
        c.texts = {{1, QStringLiteral("1.2.3")}};
        ui::RecordingPresenter boxes;
        FakeHost host;
        // The text would raise an error box of its own if it reached the database, so finding just
        // the number warning proves that the query was not run.
        const auto book = print(c, "this is not even SQL", &host);
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("数値として正しくありません。")});
        QVERIFY(m_opened.isEmpty());
        QCOMPARE(c.focused, QList<int>{1});
        QCOMPARE(host.statusTexts.last(), QString());
    }

    // A wrong or missing PRINT.SQL, or a value the statement has no marker
    // for: one error box, no workbook; the next Print works again.
    void failuresShowOneBoxAndLeaveNoWorkbook_data()
    {
        QTest::addColumn<QByteArray>("sql");
        QTest::addColumn<QStringList>("types");
        QTest::newRow("bad SQL") << QByteArray("SELEC name FROM t") << QStringList{};
        QTest::newRow("missing table") << QByteArray("SELECT * FROM nowhere") << QStringList{};
        QTest::newRow("empty PRINT.SQL") << QByteArray("") << QStringList{};
        // One TEXT control supplies a value, but the statement has no place for it.
        QTest::newRow("more conditions than markers")
            << QByteArray("SELECT name FROM t") << QStringList{QStringLiteral("TEXT")};
        // Sets each amount to itself, so the statement succeeds without a result set and the table
        // keeps its values for later tests.
        QTest::newRow("no result set") << QByteArray("UPDATE t SET amount = amount") << QStringList{};
    }
    void failuresShowOneBoxAndLeaveNoWorkbook()
    {
        QFETCH(QByteArray, sql);
        QFETCH(QStringList, types);
        useTypes(types);
        FakeConditions c;
        // Only the row with a TEXT control uses this; in the others the control count is 0.
        c.texts = {{1, QStringLiteral("x")}};
        ui::RecordingPresenter boxes;
        FakeHost host;
        print(c, sql, &host);
        QCOMPARE(boxes.messages.size(), size_t(1));
        QCOMPARE(boxes.messages[0].title, QStringLiteral("エラー"));
        QVERIFY(!boxes.messages[0].text.isEmpty());
        QVERIFY(m_opened.isEmpty());
        QCOMPARE(host.statusTexts.last(), QString());

        // The same connection must still serve a good query after the failure, so the failed
        // statement may leave nothing behind that blocks it.
        boxes.clear();
        useTypes({});
        const auto book = print(c, "SELECT count(*) AS n FROM t");
        QVERIFY(boxes.messages.empty());
        QCOMPARE(book.cell(2, 1)->value, QStringLiteral("3"));
    }

    void missingPrintSqlFile()
    {
        useTypes({});
        QFile::remove(QDir(m_folder.path()).filePath(QStringLiteral("PRINT.SQL")));
        FakeConditions c;
        ui::RecordingPresenter boxes;
        FakeHost host;
        // PrintReport() is called directly because print() would write PRINT.SQL again, so the
        // list of opened files has to be cleared here.
        m_opened.clear();
        PrintReport(c, host);
        QCOMPARE(boxes.messages.size(), size_t(1));
        QVERIFY(m_opened.isEmpty());
    }
};

QTEST_MAIN(TestPrintQuery)
#include "test_print_query.moc"
