// The window's Print of a report whose MAIN.INI asks for CSV (the CSV
// demo): a .csv file in the documents folder, opened as a workbook would
// be, the status bar naming it, and the same bytes that joken-batch writes
// for the same conditions.

#include "app/Main.h"
#include "app/MainWindow.h"
#include "app/conditions/ConditionField.h"
#include "app/conditions/ConditionForm.h"
#include "app/connect/StartupConnect.h"
#include "core/report/ReportRun.h"
#include "platform/spreadsheet/OutputFile.h"
#include "platform/ui/DesktopOpener.h"
#include "platform/ui/MessageBox.h"
#include "support/MessageBoxCloser.h"
#include "support/OdbcSandbox.h"
#include "support/TestData.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace joken;

// Prints the CSV demo through the real window and compares what lands on disk with the
// command-line program's output. initTestCase builds the SQLite database, its data source and an
// opener that records paths instead of starting a program. Each data row then copies the demo into
// a folder of its own, fills the two dates, prints, and reads the result from the recorded paths
// in m_opened. That list is shared by all rows, so it is cleared just before each Print.
class TestWindowCsv : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::OdbcSandbox> m_odbc;
    // Holds the database, one report folder per data row and the batch output; the directory goes
    // away with the test object.
    QTemporaryDir m_tmp;
    QStringList m_opened;

private Q_SLOTS:
    void initTestCase()
    {
        m_odbc = std::make_unique<test::OdbcSandbox>();
        const QString db = m_tmp.filePath(QStringLiteral("demo.db"));
        test::OdbcSandbox::sqlite(db, test::readText(test::sourcePath(QStringLiteral("demo/create-demo-db.sql"))));
        m_odbc->addSqliteDsn(QStringLiteral("JokenDemo"), db);
        // The lambda writes to this object, so it must not stay installed after the object is
        // gone; cleanupTestCase takes it out.
        ui::setOpener([this](const QUrl& url) {
            m_opened << url.toLocalFile();
            return true;
        });
    }
    void cleanupTestCase() { ui::setOpener({}); }

    // The CSV demo as it is (one file, the same bytes as joken-batch's), and
    // with the conditions sheet (a file per sheet: the window opens them all).
    void printWritesCsv_data()
    {
        QTest::addColumn<QByteArray>("moreOutput"); // after [OUTPUT], the last section
        QTest::addColumn<int>("files");
        QTest::newRow("one sheet") << QByteArray() << 1;
        // The leading line break puts the key on a line of its own even if the copied MAIN.INI
        // ends without one.
        QTest::newRow("with the conditions sheet") << QByteArray("\r\nCONDITIONS_SHEET=1\r\n") << 2;
    }
    void printWritesCsv()
    {
        QFETCH(QByteArray, moreOutput);
        QFETCH(int, files);
        // The row's name is the folder's name, so the copies never meet a file of the other row;
        // QFile::copy fails when its target exists.
        const QString folder = m_tmp.filePath(QString::fromLatin1(QTest::currentDataTag()));
        QDir().mkpath(folder);
        for (const char* name : { "MAIN.INI", "PRINT.SQL", "CONNECT.INI" }) {
            QVERIFY(QFile::copy(test::sourcePath(QStringLiteral("demo/csv/")) + QLatin1String(name),
                folder + QLatin1Char('/') + QLatin1String(name)));
        }
        QFile ini(folder + QStringLiteral("/MAIN.INI"));
        QVERIFY(ini.open(QIODevice::Append));
        ini.write(moreOutput);
        // Closing flushes the added key to disk before ReportRun reads the folder.
        ini.close();
        ui::RecordingPresenter boxes;
        ReportRun run(folder);
        std::unique_ptr<MainWindow> window = startConditionWindow(run);
        QVERIFY(window);
        window->show();
        QVERIFY2(connectAtStartup(run, window.get()), qPrintable(boxes.texts().join(QLatin1Char('\n'))));
        // Conditions 2 and 4 get the same values that --set passes to joken-batch below; the byte
        // comparison depends on it.
        window->conditionForm().dateField(2)->setText(QStringLiteral("20260301"));
        window->conditionForm().dateField(4)->setText(QStringLiteral("20260331"));
        m_opened.clear();
        window->print();
        QVERIFY2(boxes.messages.empty(), qPrintable(boxes.texts().join(QLatin1Char('\n'))));
        // Checked before first() and last(), which need a list that is not empty.
        QCOMPARE(m_opened.size(), files);
        const QString file = m_opened.first();
        for (const QString& opened : std::as_const(m_opened)) {
            QCOMPARE(QFileInfo(opened).absolutePath(), QDir(spreadsheet::defaultOutputFolder()).absolutePath());
            QVERIFY2(QFileInfo(opened).fileName().startsWith(QStringLiteral("売上データ（会計取込） "))
                    && opened.endsWith(QStringLiteral(".csv")),
                qPrintable(opened));
        }
        // The data sheet is opened first and the conditions sheet last, so `file` is the data in
        // both rows.
        if (files > 1) {
            QVERIFY2(m_opened.last().endsWith(QStringLiteral("-条件.csv")), qPrintable(m_opened.last()));
        }
        QVERIFY2(window->statusText().contains(file), qPrintable(window->statusText()));
        window->close();

        const QByteArray bytes = test::readAll(file);
        // Keeps the comparison below from passing on two empty or nearly empty files.
        QVERIFY(bytes.size() > 1000);
        QVERIFY(!bytes.startsWith("\xEF\xBB\xBF")); // CP932: no byte-order mark
        // Only the unchanged demo is compared; its batch run must also exit with 0 before its file
        // is read.
        if (files == 1) {
            const QString batchFile = m_tmp.filePath(QStringLiteral("batch.csv"));
            QCOMPARE(test::runProgram(test::binaryPath(QStringLiteral("src/batch/joken-batch")),
                         { QStringLiteral("-q"), QStringLiteral("--set"), QStringLiteral("2=20260301"),
                             QStringLiteral("--set"), QStringLiteral("4=20260331"), QStringLiteral("-o"), batchFile,
                             folder }),
                0);
            QCOMPARE(bytes, test::readAll(batchFile));
        }
        // These files lie in the default output folder, which m_tmp does not clean up.
        for (const QString& opened : std::as_const(m_opened)) {
            QFile::remove(opened);
        }
    }
};

QTEST_MAIN(TestWindowCsv)
#include "test_window_csv.moc"
