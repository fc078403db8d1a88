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

class TestWindowCsv : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::OdbcSandbox> m_odbc;
    QTemporaryDir m_tmp;
    QStringList m_opened;

private Q_SLOTS:
    void initTestCase()
    {
        m_odbc = std::make_unique<test::OdbcSandbox>();
        const QString db = m_tmp.filePath(QStringLiteral("demo.db"));
        test::OdbcSandbox::sqlite(db, test::readText(test::sourcePath(QStringLiteral("demo/create-demo-db.sql"))));
        m_odbc->addSqliteDsn(QStringLiteral("JokenDemo"), db);
        ui::setOpener([this](const QUrl& url) {
            m_opened << url.toLocalFile();
            return true;
        });
    }
    void cleanupTestCase() { ui::setOpener({}); }

    void printWritesCsv()
    {
        const QString folder = m_tmp.filePath(QStringLiteral("csv"));
        QDir().mkpath(folder);
        for (const char* name : { "MAIN.INI", "PRINT.SQL", "CONNECT.INI" }) {
            QVERIFY(QFile::copy(test::sourcePath(QStringLiteral("demo/csv/")) + QLatin1String(name),
                folder + QLatin1Char('/') + QLatin1String(name)));
        }
        ui::RecordingPresenter boxes;
        ReportRun run(folder);
        std::unique_ptr<MainWindow> window = startConditionWindow(run);
        QVERIFY(window);
        window->show();
        QVERIFY2(connectAtStartup(run, window.get()), qPrintable(boxes.texts().join(QLatin1Char('\n'))));
        window->conditionForm().dateField(2)->setText(QStringLiteral("20260301"));
        window->conditionForm().dateField(4)->setText(QStringLiteral("20260331"));
        m_opened.clear();
        window->print();
        QVERIFY2(boxes.messages.empty(), qPrintable(boxes.texts().join(QLatin1Char('\n'))));
        QCOMPARE(m_opened.size(), 1);
        const QString file = m_opened.first();
        QCOMPARE(QFileInfo(file).absolutePath(), QDir(spreadsheet::defaultOutputFolder()).absolutePath());
        QVERIFY2(QFileInfo(file).fileName().startsWith(QStringLiteral("売上データ（会計取込） "))
                && file.endsWith(QStringLiteral(".csv")),
            qPrintable(file));
        QVERIFY2(window->statusText().contains(file), qPrintable(window->statusText()));
        window->close();

        const QString batchFile = m_tmp.filePath(QStringLiteral("batch.csv"));
        QCOMPARE(test::runProgram(test::binaryPath(QStringLiteral("src/batch/joken-batch")),
                     { QStringLiteral("-q"), QStringLiteral("--set"), QStringLiteral("2=20260301"),
                         QStringLiteral("--set"), QStringLiteral("4=20260331"), QStringLiteral("-o"), batchFile, folder }),
            0);
        const QByteArray bytes = test::readAll(file);
        QVERIFY(bytes.size() > 1000);
        QVERIFY(!bytes.startsWith("\xEF\xBB\xBF")); // CP932: no byte-order mark
        QCOMPARE(bytes, test::readAll(batchFile));
        QFile::remove(file);
    }

    // A report of several sheets writes a file each: the window opens them all.
    void printOpensEveryFile()
    {
        const QString folder = m_tmp.filePath(QStringLiteral("csv-sheets"));
        QDir().mkpath(folder);
        for (const char* name : { "MAIN.INI", "PRINT.SQL", "CONNECT.INI" }) {
            QVERIFY(QFile::copy(test::sourcePath(QStringLiteral("demo/csv/")) + QLatin1String(name),
                folder + QLatin1Char('/') + QLatin1String(name)));
        }
        QFile ini(folder + QStringLiteral("/MAIN.INI"));
        QVERIFY(ini.open(QIODevice::Append)); // [OUTPUT] is the last section
        ini.write("\r\nCONDITIONS_SHEET=1\r\n");
        ini.close();
        ui::RecordingPresenter boxes;
        ReportRun run(folder);
        std::unique_ptr<MainWindow> window = startConditionWindow(run);
        QVERIFY(window);
        QVERIFY2(connectAtStartup(run, window.get()), qPrintable(boxes.texts().join(QLatin1Char('\n'))));
        window->conditionForm().dateField(2)->setText(QStringLiteral("20260301"));
        window->conditionForm().dateField(4)->setText(QStringLiteral("20260331"));
        m_opened.clear();
        window->print();
        QVERIFY2(boxes.messages.empty(), qPrintable(boxes.texts().join(QLatin1Char('\n'))));
        QCOMPARE(m_opened.size(), 2);
        QVERIFY2(m_opened[1].endsWith(QStringLiteral("-条件.csv")), qPrintable(m_opened[1]));
        for (const QString& file : std::as_const(m_opened)) {
            QVERIFY2(QFileInfo::exists(file), qPrintable(file));
            QFile::remove(file);
        }
        window->close();
    }
};

QTEST_MAIN(TestWindowCsv)
#include "test_window_csv.moc"
