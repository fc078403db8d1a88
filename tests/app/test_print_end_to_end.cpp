// One report from end to end, as a user makes it: the demo report folder,
// its window built and connected, conditions entered, 印刷 chosen from the
// menu, and the workbook read back; then joken-batch with the same
// conditions, on SQLite, on PostgreSQL and on MariaDB, must give the same cells.

#include "app/Main.h"
#include "app/MainWindow.h"
#include "app/conditions/ConditionField.h"
#include "app/conditions/ConditionForm.h"
#include "app/connect/StartupConnect.h"
#include "core/connection/ConnectSettings.h"
#include "core/report/ReportRun.h"
#include "platform/spreadsheet/OutputFile.h"
#include "platform/ui/DesktopOpener.h"
#include "platform/ui/MessageBox.h"
#include "support/MessageBoxCloser.h"
#include "support/OdbcSandbox.h"
#include "support/Require.h"
#include "support/TestData.h"
#include "support/TestFiles.h"
#include "support/XlsxReader.h"

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <sys/stat.h>

using namespace joken;

namespace {

// The conditions of every run: from 1 January, 東日本, at least 5000.
const QStringList kBatchSets = { QStringLiteral("--set"), QStringLiteral("2=20260101"),
    QStringLiteral("--set"), QStringLiteral("4=20261231"), QStringLiteral("--set"),
    QStringLiteral("7=東日本"), QStringLiteral("--set"), QStringLiteral("12=5000") };

// Finds a menu entry by its full text, mnemonic included: "印刷(&P)" matches, "印刷" does not.
// Submenus are not searched. Gives null when nothing matches, so the caller has to check before it
// triggers the action.
QAction* menuAction(QMenuBar* bar, const QString& menuText, const QString& itemText)
{
    for (QAction* top : bar->actions()) {
        if (top->text() == menuText && top->menu()) {
            for (QAction* item : top->menu()->actions()) {
                if (item->text() == itemText) {
                    return item;
                }
            }
        }
    }
    return nullptr;
}

// Tells the first difference, or gives an empty string when the books agree. The counts are
// compared first, which is why walking a alone is enough: with equal counts and each cell of a
// found in b, b has no room for an extra one. The kind counts as well as the value, so a number
// 5000 and a text "5000" differ.
QString cellsDifference(const test::XlsxReader& a, const test::XlsxReader& b)
{
    if (a.cells().size() != b.cells().size()) {
        return QStringLiteral("%1 cells against %2").arg(a.cells().size()).arg(b.cells().size());
    }
    for (const auto& [pos, cell] : a.cells()) {
        const auto other = b.cell(pos.first, pos.second);
        if (!other || other->kind != cell.kind || other->value != cell.value) {
            return QStringLiteral("cell (%1,%2): '%3' against '%4'")
                .arg(pos.first)
                .arg(pos.second)
                .arg(cell.value, other ? other->value : QStringLiteral("<none>"));
        }
    }
    return {};
}

} // namespace

// Qt Test runs the slots in the order they are declared, and this class relies on it:
// windowPrintFromTheMenu fills m_windowBook, and the batch, PostgreSQL and MariaDB comparisons
// further down measure their workbooks against it. They check first that it holds cells, so one of
// them run by itself fails there instead of comparing with nothing. The recording opener, its
// answer and the temporary folder are shared too, so a test that changes one of them has to put it
// back.
class TestPrintEndToEnd : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::OdbcSandbox> m_odbc;
    // Holds the home folder, the demo database, the report folders and the batch workbooks; it is
    // removed together with this object.
    QTemporaryDir m_tmp;
    QByteArray m_oldHome;
    QString m_sqliteFolder;
    QString m_database;
    // The files handed to the opener. Tests that count them clear the list just before they print,
    // so a size of 1 means that this one Print opened one workbook.
    QStringList m_opened;
    // What the recording opener reports back; false plays a desktop on which nothing could open
    // the file.
    bool m_openerAnswer = true;
    test::XlsxReader m_windowBook;

    // MAIN.INI is the demo's whatever the SQL, so a PRINT.SQL given here has to take the demo's
    // five conditions with five markers. QFile::copy does not overwrite: a second call with the
    // same name keeps the PRINT.SQL of the first. The two rows of cancelLeavesNoFile share the
    // name "long", which works because their SQL is the same.
    QString makeFolder(const QString& name, const QString& printSql, const QByteArray& connectIni)
    {
        const QString folder = QDir(m_tmp.path()).filePath(name);
        QDir().mkpath(folder);
        QFile::copy(test::sourcePath(QStringLiteral("demo/MAIN.INI")), folder + QStringLiteral("/MAIN.INI"));
        QFile::copy(printSql, folder + QStringLiteral("/PRINT.SQL"));
        test::writeFile(folder + QStringLiteral("/CONNECT.INI"), connectIni);
        return folder;
    }

    // Gives the exit code of joken-batch, or -1 when it did not start or did not end within two
    // minutes; err is then left as it was. The sets replace kBatchSets as a whole, so a caller
    // with its own list has to name all the conditions it wants.
    int runBatch(const QString& folder, const QString& output, const QByteArray& input, QString* err,
        const QStringList& sets = kBatchSets)
    {
        QProcess p;
        // Input that is not empty doubles as the switch for --password-stdin: the SQLite runs pass
        // {} and get no such option, the server runs pass the password and a line end.
        p.start(test::binaryPath(QStringLiteral("src/batch/joken-batch")),
            QStringList { QStringLiteral("-o"), output, QStringLiteral("--quiet") } + sets
                + (input.isEmpty() ? QStringList {} : QStringList { QStringLiteral("--password-stdin") })
                + QStringList { folder });
        p.write(input);
        // Closing the channel gives the program the end of its input, so a read from it cannot
        // wait for more.
        p.closeWriteChannel();
        if (!p.waitForFinished(120000)) {
            p.kill();
            return -1;
        }
        *err = QString::fromUtf8(p.readAllStandardError());
        return p.exitCode();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A documents folder of this test's own: other tests running beside
        // it write workbooks too, and these tests count what is there.
        m_oldHome = qgetenv("HOME");
        const QString home = QDir(m_tmp.path()).filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(home + QStringLiteral("/Documents")));
        // The change holds for this process and for the children it starts from here on, since
        // QProcess hands its environment to them.
        qputenv("HOME", QFile::encodeName(home));
        m_odbc = std::make_unique<test::OdbcSandbox>();
        m_database = QDir(m_tmp.path()).filePath(QStringLiteral("demo.db"));
        test::OdbcSandbox::sqlite(m_database,
            QString::fromUtf8(test::readAll(test::sourcePath(QStringLiteral("demo/create-demo-db.sql")))));
        // The demo's CONNECT.INI is copied unchanged below, so this has to be the data source name
        // that it uses.
        m_odbc->addSqliteDsn(QStringLiteral("JokenDemo"), m_database);
        m_sqliteFolder
            = makeFolder(QStringLiteral("sqlite"), test::sourcePath(QStringLiteral("demo/PRINT.SQL")),
                test::readAll(test::sourcePath(QStringLiteral("demo/CONNECT.INI"))));
        // Stands in for the desktop's opener in all tests but openerFails, which takes it out for
        // a while and puts the same one back.
        ui::setOpener([this](const QUrl& url) {
            m_opened << url.toLocalFile();
            return m_openerAnswer;
        });
    }

    void cleanupTestCase()
    {
        // The opener holds a pointer to this object, so it is dropped before the object goes.
        ui::setOpener({});
        qputenv("HOME", m_oldHome);
    }

    void windowPrintFromTheMenu()
    {
        // Boxes are collected here instead of shown, so one that comes up unexpectedly does not
        // hold the test, and its text can be told in the failure.
        ui::RecordingPresenter boxes;
        ReportRun run(m_sqliteFolder);
        std::unique_ptr<MainWindow> window = startConditionWindow(run);
        QVERIFY(window);
        window->show();
        QVERIFY2(connectAtStartup(run, window.get()), qPrintable(boxes.texts().join(QLatin1Char('\n'))));

        ConditionForm& form = window->conditionForm();
        // The same four values as in kBatchSets, entered through the widgets. The two have to
        // change together, or the comparisons with the batch workbooks fail. Condition 9, the
        // name, stays as the window starts with it.
        form.dateField(2)->setText(QStringLiteral("20260101"));
        form.dateField(4)->setText(QStringLiteral("20261231"));
        form.list(7)->setCurrentIndex(form.list(7)->findText(QStringLiteral("東日本")));
        form.numberField(12)->setText(QStringLiteral("5000"));

        QAction* print
            = menuAction(window->menuBar(), QStringLiteral("ファイル(&F)"), QStringLiteral("印刷(&P)"));
        QVERIFY(print);
        m_opened.clear();
        print->trigger();
        QVERIFY2(boxes.messages.empty(), qPrintable(boxes.texts().join(QLatin1Char('\n'))));
        QCOMPARE(m_opened.size(), 1);
        QVERIFY(m_windowBook.load(m_opened.first()));

        const QStringList header
            = { QStringLiteral("伝票番号"), QStringLiteral("売上日"), QStringLiteral("顧客コード"),
                  QStringLiteral("顧客名"), QStringLiteral("地区"), QStringLiteral("商品名"),
                  QStringLiteral("数量"), QStringLiteral("金額"), QStringLiteral("備考") };
        for (int c = 0; c < header.size(); ++c) {
            QCOMPARE(m_windowBook.cell(1, c + 1)->value, header[c]);
        }
        // The expected number of rows comes from the sqlite3 program, independent of the code
        // under test. The query has no date condition, so it agrees with the report only as long
        // as all the demo's sales that match it lie in 2026; new demo data has to keep to that.
        QProcess count;
        count.start(QStringLiteral("sqlite3"),
            { m_database,
                QStringLiteral("SELECT count(*) FROM sales s JOIN customers c ON c.code = "
                               "s.customer_code WHERE c.region = '東日本' AND s.amount >= 5000") });
        QVERIFY(count.waitForFinished());
        const int expectedRows = QString::fromUtf8(count.readAllStandardOutput()).trimmed().toInt();
        // Also catches a failed sqlite3: no output turns into 0 here, and the loop over the rows
        // below would otherwise pass without looking at one.
        QVERIFY(expectedRows > 100);
        // Row 1 is the header, so 150 rows of data would end at row 151.
        QCOMPARE(m_windowBook.lastRow(), expectedRows + 1);
        // The status bar says how many rows went to which file.
        QCOMPARE(window->statusText(),
            QStringLiteral("%1 行を %2 に書き出しました。")
                .arg(QLocale(QLocale::Japanese).toString(expectedRows), m_opened.first()));
        // Saves a picture of the window when JOKEN_SHOTS names a folder. The folder has to exist,
        // since save() does not make it; without the variable nothing is written.
        if (const QString shots = qEnvironmentVariable("JOKEN_SHOTS"); !shots.isEmpty()) {
            QVERIFY(window->grab().save(shots + QStringLiteral("/status-after-print.png")));
        }
        // Columns count from 1 in the order of the header above: 3 is 顧客コード, 5 is 地区, 8 is 金額. A
        // date cell of 46023 is 2026-01-01, and one of 46387 is 2026-12-31.
        for (int r = 2; r <= expectedRows + 1; ++r) {
            QCOMPARE(m_windowBook.cell(r, 5)->value, QStringLiteral("東日本"));
            QVERIFY(m_windowBook.cell(r, 8)->value.toInt() >= 5000);
            QCOMPARE(m_windowBook.cell(r, 3)->value.size(), 6); // codes keep their leading zeros
            // The demo's workbook is in STYLE=TABLE: sale dates are date cells (days since 1899/12/30).
            QCOMPARE(QDate(1899, 12, 30).addDays(m_windowBook.cell(r, 2)->value.toLongLong()).year(), 2026);
        }

        window->close();
        // The run outlives the window here, so it can still be asked whether closing the window
        // ended the connection.
        QVERIFY(!run.isConnected());
    }

    // Cancel while the workbook is written (the status bar's button, or
    // Esc): the window kept painting and taking the cancel, the report
    // stops, no box, nothing opened, no file left.
    void cancelLeavesNoFile_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("キャンセル button") << false;
        QTest::newRow("Esc") << true;
    }
    void cancelLeavesNoFile()
    {
        QFETCH(bool, escape);
        const QString sql = QDir(m_tmp.path()).filePath(QStringLiteral("long.sql"));
        // 300,000 generated rows keep the writing going long enough for the timer to cut in. The
        // five markers take the demo's five conditions.
        test::writeFile(sql,
            "WITH RECURSIVE seq(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM seq WHERE i < 300000) "
            "SELECT i, 'row ' || i, ? AS a, ? AS b, ? AS c, ? AS d, ? AS e FROM seq");
        const QString folder = makeFolder(QStringLiteral("long"), sql,
            test::readAll(test::sourcePath(QStringLiteral("demo/CONNECT.INI"))));
        ui::RecordingPresenter boxes;
        ReportRun run(folder);
        std::unique_ptr<MainWindow> window = startConditionWindow(run);
        QVERIFY(window);
        window->show();
        QVERIFY2(connectAtStartup(run, window.get()), qPrintable(boxes.texts().join(QLatin1Char('\n'))));

        const QDir out(spreadsheet::defaultOutputFolder());
        // Names that begin with a dot are left out of entryList unless QDir::Hidden is given, and
        // .joken-* would then go unnoticed.
        const auto workbooks = [&out] {
            return out.entryList({ QStringLiteral("*.xlsx"), QStringLiteral(".joken-*") },
                QDir::Files | QDir::Hidden);
        };
        const QStringList before = workbooks();
        bool buttonShown = false;
        bool cancelled = false;
        QTimer poll;
        poll.setInterval(20);
        // Runs inside print(), which has to keep handling events for the timer to fire at all. The
        // status text holds 行 once rows are being reported; the first notice, 印刷しています..., does
        // not, so the cancel waits until writing is under way. The button's visibility is noted
        // before the cancel, because it is hidden afterwards, and checked after print(), because a
        // failed QVERIFY in here would leave just the lambda.
        connect(&poll, &QTimer::timeout, this, [&] {
            if (cancelled || !window->statusText().contains(QStringLiteral("行"))) {
                return;
            }
            buttonShown = window->cancelButton()->isVisible();
            // Set before the key or click goes out, so a tick that comes while the cancel is being
            // handled does not send a second one.
            cancelled = true;
            if (escape) {
                QTest::keyClick(window.get(), Qt::Key_Escape);
            } else {
                QTest::mouseClick(window->cancelButton(), Qt::LeftButton);
            }
        });
        poll.start();
        m_opened.clear();
        window->print();
        poll.stop();
        // Comes first: a report that ended before a tick saw it would otherwise be judged as if it
        // had been cancelled.
        QVERIFY(cancelled);
        QVERIFY(buttonShown);
        QVERIFY2(boxes.messages.empty(), qPrintable(boxes.texts().join(QLatin1Char('\n'))));
        QVERIFY(m_opened.isEmpty());
        QVERIFY2(window->statusText().contains(QStringLiteral("キャンセル")), qPrintable(window->statusText()));
        QVERIFY(!window->cancelButton()->isVisible());
        QVERIFY(window->isInteractive());
        // Compared with the list from before and not with an empty one, since workbooks of earlier
        // tests stay in the same folder.
        QCOMPARE(workbooks(), before);
        window->close();
    }

    // Cancel while the query has not yet given its first row: the server
    // stops it (PostgreSQL's cancel request, MariaDB's KILL QUERY), the
    // status bar says it was cancelled, no box, no file.
    void cancelStopsAQueryThatHasNotAnswered_data()
    {
        QTest::addColumn<QString>("db");
        QTest::newRow("PostgreSQL") << QStringLiteral("postgres");
        QTest::newRow("MariaDB") << QStringLiteral("mariadb");
    }
    void cancelStopsAQueryThatHasNotAnswered()
    {
        QFETCH(QString, db);
        const bool postgres = db == QLatin1String("postgres");
        JOKEN_REQUIRE_DATABASE(db);
        const QString dsn = postgres ? QStringLiteral("CancelPg") : QStringLiteral("CancelMaria");
        QVERIFY(postgres ? m_odbc->addPostgresDsn(dsn) : m_odbc->addMariadbDsn(dsn));
        // The marker finds the query in the server's own view.
        const QString marker = QStringLiteral("joken_cancel_%1").arg(QCoreApplication::applicationPid());
        const QString sql = QDir(m_tmp.path()).filePath(db + QStringLiteral("-sleep.sql"));
        // The marker serves as a column name, for example joken_cancel_4711, so it is part of the
        // query text the server shows; the process id keeps it apart from other test runs on the
        // same server. CAST gives PostgreSQL a type for markers that stand alone in the select
        // list.
        test::writeFile(sql,
            (postgres ? QStringLiteral(
                 "SELECT pg_sleep(600) AS %1, CAST(? AS text) AS a, CAST(? AS text) AS b, "
                 "CAST(? AS text) AS c, CAST(? AS text) AS d, CAST(? AS text) AS e")
                      : QStringLiteral("SELECT SLEEP(600) AS %1, ? AS a, ? AS b, ? AS c, ? AS d, ? AS e"))
                .arg(marker)
                .toUtf8());
        // CONNECT.INI stays empty because this test does not use connectAtStartup: it hands the
        // data source, user and password to run.connect itself.
        const QString folder = makeFolder(db + QStringLiteral("-sleep"), sql, QByteArray());
        const auto running = [&] {
            return postgres ? test::OdbcSandbox::postgresRunning(marker)
                            : test::OdbcSandbox::mariadbRunning(marker);
        };
        ui::RecordingPresenter boxes;
        ReportRun run(folder);
        std::unique_ptr<MainWindow> window = startConditionWindow(run);
        QVERIFY(window);
        window->show();
        if (postgres) {
            run.connect({ dsn, test::OdbcSandbox::postgresUser(), test::OdbcSandbox::postgresPassword() });
        } else {
            run.connect({ dsn, test::OdbcSandbox::mariadbUser(), test::OdbcSandbox::mariadbPassword() });
        }

        const QDir out(spreadsheet::defaultOutputFolder());
        const auto workbooks = [&out] {
            return out.entryList(
                { QStringLiteral("*.xlsx"), QStringLiteral(".joken-*") }, QDir::Files | QDir::Hidden);
        };
        const QStringList before = workbooks();
        bool cancelled = false;
        QTimer poll;
        poll.setInterval(50);
        // Cancels only when the server itself reports the query as running, so the click cannot
        // come too early and stop a Print that has not reached the server. After the click the
        // server is not asked again from here.
        connect(&poll, &QTimer::timeout, this, [&] {
            if (!cancelled && running() == 1) {
                cancelled = true;
                QTest::mouseClick(window->cancelButton(), Qt::LeftButton);
            }
        });
        poll.start();
        m_opened.clear();
        window->print(); // hangs for ten minutes when the cancel is lost
        poll.stop();
        QVERIFY(cancelled);
        QVERIFY2(boxes.messages.empty(), qPrintable(boxes.texts().join(QLatin1Char('\n'))));
        QVERIFY(m_opened.isEmpty());
        QVERIFY2(
            window->statusText().contains(QStringLiteral("キャンセル")), qPrintable(window->statusText()));
        QCOMPARE(workbooks(), before);
        // The window may be done before the server has cleaned up, so this waits up to 30 seconds.
        // That is far below the 600 the query sleeps, so reaching 0 shows that the server stopped
        // it and that the client did not just walk away from it.
        QTRY_COMPARE_WITH_TIMEOUT(running(), 0, 30000);
        window->close();
    }

    // No program opens the workbook: the box names the file, which is there.
    void noProgramToOpenIt()
    {
        ui::RecordingPresenter boxes;
        ReportRun run(m_sqliteFolder);
        std::unique_ptr<MainWindow> window = startConditionWindow(run);
        QVERIFY(window);
        window->show();
        QVERIFY(connectAtStartup(run, window.get()));
        m_opened.clear();
        m_openerAnswer = false;
        window->print();
        // Put back before the checks: a failed one returns from the method at once, and the tests
        // after it would inherit the false.
        m_openerAnswer = true;
        QCOMPARE(m_opened.size(), 1);
        QCOMPARE(boxes.messages.size(), std::size_t { 1 });
        QCOMPARE(boxes.messages[0].title, QStringLiteral("エラー"));
        QVERIFY2(boxes.messages[0].text.contains(m_opened[0]), qPrintable(boxes.messages[0].text));
        QVERIFY(QFile::exists(m_opened[0]));
        QVERIFY2(window->statusText().contains(m_opened[0]), qPrintable(window->statusText()));
        QVERIFY(window->isInteractive());
        window->close();
    }

    // The desktop's opener (xdg-open on PATH, here a stand-in) runs and
    // fails: the window is not held while it runs, and when it exits with
    // 1 a box names the file, which is there to open by hand.
    void openerFails()
    {
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        const QString gate = bin.filePath(QStringLiteral("gate"));
        const QString record = bin.filePath(QStringLiteral("opened.txt"));
        // A named pipe holds the script: its shell blocks on opening the pipe for reading until
        // the test opens it for writing. The test thus decides when the opener ends, with no sleep
        // to tune.
        QCOMPARE(::mkfifo(QFile::encodeName(gate).constData(), 0600), 0);
        // Records what it was given, waits until the test lets it go, fails.
        test::writeFile(bin.filePath(QStringLiteral("xdg-open")),
            QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\nread go < '%2'\nexit 1\n")
                .arg(record, gate)
                .toUtf8());
        // Without the execute bit the search along PATH would pass over the file.
        QVERIFY(QFile::setPermissions(
            bin.filePath(QStringLiteral("xdg-open")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
        ui::setOpener({});
        // Puts PATH and the recording opener back from its destructor, which also runs when a
        // failed check returns early. Otherwise PATH would go on naming a folder that has been
        // deleted, and later tests would start the desktop's opener. It is declared after bin, so
        // it acts before that folder is removed.
        struct Restore
        {
            QByteArray path;
            std::function<void()> opener;
            ~Restore()
            {
                qputenv("PATH", path);
                opener();
            }
        } restore { path, [this] {
                       ui::setOpener([this](const QUrl& url) {
                           m_opened << url.toLocalFile();
                           return m_openerAnswer;
                       });
                   } };

        ui::RecordingPresenter boxes;
        ReportRun run(m_sqliteFolder);
        std::unique_ptr<MainWindow> window = startConditionWindow(run);
        QVERIFY(window);
        window->show();
        QVERIFY(connectAtStartup(run, window.get()));
        window->print();
        // Print is over while the opener still runs: no box yet, the window takes input.
        QTRY_VERIFY(QFile::exists(record));
        // The record exists, so the script has started, and the pipe still holds it: this moment
        // is known to lie between the start of the opener and its end.
        QVERIFY(boxes.messages.empty());
        QVERIFY(window->isInteractive());
        QFile fifo(gate);
        QVERIFY(fifo.open(QIODevice::WriteOnly));
        // The line ends the script's read, and it goes on to exit 1.
        fifo.write("go\n");
        fifo.close();
        QTRY_COMPARE_WITH_TIMEOUT(boxes.messages.size(), std::size_t { 1 }, 30000);
        // Read only now that the box is up and the script has ended, because the shell creates the
        // file before printf fills it.
        const QString book = QString::fromUtf8(test::readAll(record));
        QVERIFY(QFile::exists(book));
        QCOMPARE(boxes.messages[0].title, QStringLiteral("エラー"));
        QCOMPARE(boxes.messages[0].text, QStringLiteral("ブックを開けませんでした。ファイルは保存されています:\n") + book);
        QVERIFY2(window->statusText().contains(book), qPrintable(window->statusText()));
        window->close();
    }

    // 印刷しています... stays in the status bar while the warning or the
    // error box of a Print is up, and is gone once the box is closed. Real
    // boxes; the status bar is read as each appears.
    void noticeStaysWhileTheBoxIsUp_data()
    {
        QTest::addColumn<QByteArray>("sql"); // PRINT.SQL; empty: the demo's
        QTest::addColumn<bool>("emptyNumber"); // the number field emptied with backspace
        QTest::addColumn<QString>("title");
        // An empty sql selects the demo's own folder, where the warning comes from the emptied
        // field. The other row has six markers against five conditions and leaves the fields
        // alone, so its box is an error.
        QTest::newRow("number field emptied") << QByteArray() << true << "警告";
        QTest::newRow("a marker more than the conditions")
            << QByteArray("SELECT ? AS a, ? AS b, ? AS c, ? AS d, ? AS e, ? AS f") << false << "エラー";
    }
    void noticeStaysWhileTheBoxIsUp()
    {
        QFETCH(QByteArray, sql);
        QFETCH(bool, emptyNumber);
        QFETCH(QString, title);
        QString folder = m_sqliteFolder;
        if (!sql.isEmpty()) {
            const QString path = QDir(m_tmp.path()).filePath(QStringLiteral("refused.sql"));
            test::writeFile(path, sql);
            folder = makeFolder(QStringLiteral("refused"), path,
                test::readAll(test::sourcePath(QStringLiteral("demo/CONNECT.INI"))));
        }
        ReportRun run(folder);
        // Declared outside the block because it outlives the presenter: boxes are collected while
        // the window starts and connects, and from the end of the block on they are real ones.
        std::unique_ptr<MainWindow> window;
        {
            ui::RecordingPresenter startBoxes;
            window = startConditionWindow(run);
            QVERIFY(window);
            window->show();
            QVERIFY2(
                connectAtStartup(run, window.get()), qPrintable(startBoxes.texts().join(QLatin1Char('\n'))));
        }
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        if (emptyNumber) {
            ConditionField* number = window->conditionForm().numberField(12);
            number->setFocus();
            // Moves the cursor to the end without selecting, so each backspace takes one character
            // and the field is emptied by real key presses. A field that starts out empty skips
            // the loop.
            number->end(false);
            while (!number->text().isEmpty()) {
                QTest::keyClick(number, Qt::Key_Backspace);
            }
        }

        // Closes the real boxes as they appear; a modal one would otherwise keep print() from
        // returning.
        test::MessageBoxCloser boxes;
        QStringList shown; // title: status text, for each box as it appears
        // The status text has to be read while the box is up, because it is empty again by the
        // time print() returns.
        boxes.onShown = [&](const QMessageBox& box) {
            shown << box.windowTitle() + QStringLiteral(": ") + window->statusText();
        };
        m_opened.clear();
        window->print();
        // One comparison covers the number of boxes, the title and the notice: the first row
        // expects exactly "警告: 印刷しています...".
        QCOMPARE(shown, QStringList { title + QStringLiteral(": 印刷しています...") });
        QCOMPARE(window->statusText(), QString());
        QVERIFY(m_opened.isEmpty());
        window->close();
    }

    void batchGivesTheSameCells()
    {
        // Empty when windowPrintFromTheMenu failed or was not chosen to run.
        QVERIFY(!m_windowBook.cells().empty());
        const QString out = QDir(m_tmp.path()).filePath(QStringLiteral("batch.xlsx"));
        QString err;
        QCOMPARE(runBatch(m_sqliteFolder, out, {}, &err), 0);
        test::XlsxReader batch;
        QVERIFY(batch.load(out));
        const QString diff = cellsDifference(m_windowBook, batch);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    void postgresGivesTheSameCells()
    {
        JOKEN_REQUIRE_POSTGRES();
        QVERIFY(!m_windowBook.cells().empty());
        test::OdbcSandbox::PostgresDatabase database;
        QString load = QString::fromUtf8(
            test::readAll(test::sourcePath(QStringLiteral("demo/postgresql/create-tables.sql"))));
        // Each table travels as CSV from sqlite3 into a COPY. Neither side names columns, so the
        // PostgreSQL tables have to list theirs in the same order as the SQLite ones.
        for (const QString& table :
            { QStringLiteral("customers"), QStringLiteral("products"), QStringLiteral("sales") }) {
            QProcess dump;
            dump.start(QStringLiteral("sqlite3"),
                { QStringLiteral("-csv"), m_database, QStringLiteral("SELECT * FROM ") + table });
            QVERIFY(dump.waitForFinished());
            // The line "\." ends the data of a COPY, after which psql reads statements again.
            load += QStringLiteral("COPY %1 FROM STDIN WITH (FORMAT csv);\n").arg(table)
                + QString::fromUtf8(dump.readAllStandardOutput()) + QStringLiteral("\\.\n");
        }
        test::OdbcSandbox::psql(load, database.name());
        QVERIFY(m_odbc->addPostgresDsn(QStringLiteral("JokenPg"), database.name()));
        // CONNECT.INI names the user but no password; that goes to joken-batch on its standard
        // input.
        const QString folder = makeFolder(QStringLiteral("postgresql"),
            test::sourcePath(QStringLiteral("demo/postgresql/PRINT.SQL")),
            QStringLiteral("[CONNECT]\nDSN=JokenPg\nUID=%1\n")
                .arg(test::OdbcSandbox::postgresUser())
                .toUtf8());

        const QString out = QDir(m_tmp.path()).filePath(QStringLiteral("postgresql.xlsx"));
        QString err;
        QCOMPARE(runBatch(folder, out, test::OdbcSandbox::postgresPassword().toUtf8() + "\n", &err), 0);
        test::XlsxReader book;
        QVERIFY(book.load(out));
        const QString diff = cellsDifference(m_windowBook, book);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    // The demo on MariaDB, its tables loaded as the README says and its data
    // source registered with the README's own lines: the same cells. The
    // demo's names hold 高 (U+9AD8), which the driver's wide path cut short;
    // a name condition finds the same rows as on SQLite.
    void mariadbGivesTheSameCells()
    {
        JOKEN_REQUIRE_MARIADB();
        QVERIFY(!m_windowBook.cells().empty());
        test::OdbcSandbox::MariadbDatabase database;
        QString load = test::readText(test::sourcePath(QStringLiteral("demo/mariadb/create-tables.sql")));
        for (const QString& table :
            { QStringLiteral("customers"), QStringLiteral("products"), QStringLiteral("sales") }) {
            // ".mode insert customers" makes sqlite3 print each row as an INSERT INTO customers
            // statement, which the MariaDB client can run as it is. The values go by position, so
            // the column order has to agree here too.
            QProcess dump;
            dump.start(QStringLiteral("sqlite3"),
                { QStringLiteral("-cmd"), QStringLiteral(".mode insert ") + table, m_database,
                    QStringLiteral("SELECT * FROM ") + table });
            QVERIFY(dump.waitForFinished());
            QCOMPARE(dump.exitCode(), 0);
            load += QString::fromUtf8(dump.readAllStandardOutput());
        }
        test::OdbcSandbox::mariadb(load, database.name());

        // The README's data source, pointed at the test server.
        const QString readme = QString::fromUtf8(test::readAll(test::sourcePath(QStringLiteral("README.md"))));
        // The search for [Sales] starts from this text, so a section of the same name further up
        // for another database is not taken. The test depends on the README's wording: a changed
        // heading, section name or closing INI line makes one of the checks below fail.
        const qsizetype section = readme.indexOf(QStringLiteral("MariaDB (`apt-get install odbc-mariadb`)"));
        QVERIFY(section > 0);
        const qsizetype begin = readme.indexOf(QStringLiteral("[Sales]\n"), section);
        const qsizetype end = readme.indexOf(QStringLiteral("    INI\n"), begin);
        QVERIFY(begin > 0 && end > begin);
        QStringList attributes;
        // mid(1) drops the [Sales] line, since the source is registered under a name of its own,
        // and trimming takes off the README's indentation. Server, Port and Database are replaced
        // to reach the test server; the other lines stay as a reader would copy them, so they are
        // tested as well.
        for (QString line : readme.mid(begin, end - begin).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(1)) {
            line = line.trimmed();
            if (line.startsWith(QStringLiteral("Server="))) {
                line = QStringLiteral("Server=127.0.0.1");
            } else if (line.startsWith(QStringLiteral("Port="))) {
                line = QStringLiteral("Port=") + qEnvironmentVariable("JOKEN_TEST_MARIADB_PORT");
            } else if (line.startsWith(QStringLiteral("Database="))) {
                line = QStringLiteral("Database=") + database.name();
            }
            attributes << line;
        }
        QVERIFY(attributes.contains(QStringLiteral("Driver=MariaDB Unicode")));
        m_odbc->addDsn(QStringLiteral("JokenMaria"), attributes.join(QLatin1Char('\n')));
        const QString folder = makeFolder(QStringLiteral("mariadb"),
            test::sourcePath(QStringLiteral("demo/mariadb/PRINT.SQL")),
            QStringLiteral("[CONNECT]\nDSN=JokenMaria\nUID=%1\n").arg(test::OdbcSandbox::mariadbUser()).toUtf8());
        const QByteArray password = test::OdbcSandbox::mariadbPassword().toUtf8() + "\n";

        const QString out = QDir(m_tmp.path()).filePath(QStringLiteral("mariadb.xlsx"));
        QString err;
        QCOMPARE(runBatch(folder, out, password, &err), 0);
        test::XlsxReader book;
        QVERIFY(book.load(out));
        QString diff = cellsDifference(m_windowBook, book);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));

        // 高橋 as a condition: the same rows as on SQLite, every name whole.
        const QStringList byName { QStringLiteral("--set"), QStringLiteral("2=20260101"), QStringLiteral("--set"),
            QStringLiteral("4=20261231"), QStringLiteral("--set"), QStringLiteral("7=全国"), QStringLiteral("--set"),
            QStringLiteral("9=高橋"), QStringLiteral("--set"), QStringLiteral("12=5000") };
        // The window's workbook was made without a name condition, so it cannot serve here; SQLite
        // runs again with the same list to give the cells to compare with.
        const QString liteOut = QDir(m_tmp.path()).filePath(QStringLiteral("sqlite-name.xlsx"));
        const QString mariaOut = QDir(m_tmp.path()).filePath(QStringLiteral("mariadb-name.xlsx"));
        QCOMPARE(runBatch(m_sqliteFolder, liteOut, {}, &err, byName), 0);
        QCOMPARE(runBatch(folder, mariaOut, password, &err, byName), 0);
        test::XlsxReader lite;
        test::XlsxReader maria;
        QVERIFY(lite.load(liteOut));
        QVERIFY(maria.load(mariaOut));
        // Two books with nothing but a header would be equal as well, and the loop below would
        // check no row.
        QVERIFY(maria.lastRow() > 1);
        for (int r = 2; r <= maria.lastRow(); ++r) {
            QVERIFY2(maria.cell(r, 4)->value.startsWith(QStringLiteral("高橋")), qPrintable(maria.cell(r, 4)->value));
        }
        diff = cellsDifference(lite, maria);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    // Exact numbers, big integers, dates, timestamps with fractions and Null
    // give the same cells through MariaDB as through PostgreSQL; a number of
    // more than 15 digits stays exact text. The texts and the column names
    // hold 高 and 髙.
    void mariadbNumbersAndDatesAsOnPostgres()
    {
        JOKEN_REQUIRE_MARIADB();
        JOKEN_REQUIRE_POSTGRES();
        // Both servers get the same literals. Row 1 fills all 20 digits of the amount; row 2 has
        // negative numbers, the last microsecond of a year and a name with a trailing space; row 3
        // is a timestamp at midnight; row 4 is all Null but its id.
        const QString rows = QStringLiteral(
            "INSERT INTO typed VALUES (1, 12345678901234.123456, 123456789012345678, '2026-01-31', "
            "'2026-01-31 12:34:56.123456', '高橋'),\n"
            "(2, -0.000001, -999999999999999999, '1999-12-31', '1999-12-31 23:59:59.999999', '髙橋 '),\n"
            "(3, 1234.5, 42, '2026-02-28', '2026-02-28 00:00:00', '山﨑'),\n"
            "(4, NULL, NULL, NULL, NULL, NULL);\n");
        test::OdbcSandbox::PostgresDatabase pg;
        test::OdbcSandbox::psql(QStringLiteral("CREATE TABLE typed (id integer, amount numeric(20,6), big bigint, "
                                               "day date, moment timestamp(6), name text);\n")
                + rows,
            pg.name());
        test::OdbcSandbox::MariadbDatabase maria;
        // The (6) matters: a plain datetime in MariaDB keeps whole seconds, and the fractions
        // would be gone before the report reads them.
        test::OdbcSandbox::mariadb(QStringLiteral("CREATE TABLE typed (id int, amount decimal(20,6), big bigint, "
                                                  "day date, moment datetime(6), name varchar(50)) "
                                                  "CHARACTER SET utf8mb4;\n")
                + rows,
            maria.name());
        QVERIFY(m_odbc->addPostgresDsn(QStringLiteral("TypedPg"), pg.name()));
        QVERIFY(m_odbc->addMariadbDsn(QStringLiteral("TypedMaria"), maria.name()));

        // The demo window's five conditions are taken and left unused.
        const QString select = QStringLiteral(
            "SELECT amount AS 金額, big AS 番号, day AS 日付, moment AS 日時, name AS 髙橋様 FROM typed\n"
            "WHERE %1 IS NOT NULL AND %1 IS NOT NULL AND %1 IS NOT NULL\n"
            "  AND (%1 IS NULL OR 1 = 1) AND %1 IS NOT NULL ORDER BY id\n");
        // Makes folders that differ in marker, data source and user alone; arg() puts the marker
        // in all five places of the select. The fourth condition, the name that kBatchSets leaves
        // out, may be Null, while the other four must have a value, so all four rows come through.
        // ORDER BY id puts id 1 on sheet row 2 and id 4 on row 5.
        const auto folderFor = [&](const QString& name, const QString& marker, const QString& dsn,
                                   const QString& user) {
            const QString sqlPath = QDir(m_tmp.path()).filePath(name + QStringLiteral(".sql"));
            test::writeFile(sqlPath, select.arg(marker).toUtf8());
            return makeFolder(name, sqlPath, QStringLiteral("[CONNECT]\nDSN=%1\nUID=%2\n").arg(dsn, user).toUtf8());
        };
        // PostgreSQL cannot work out the type of a bare marker in "? IS NOT NULL" and would refuse
        // the query; the cast settles it.
        const QString pgFolder = folderFor(QStringLiteral("typed-pg"), QStringLiteral("CAST(? AS text)"),
            QStringLiteral("TypedPg"), test::OdbcSandbox::postgresUser());
        const QString mariaFolder = folderFor(QStringLiteral("typed-maria"), QStringLiteral("?"),
            QStringLiteral("TypedMaria"), test::OdbcSandbox::mariadbUser());

        QString err;
        const QString pgOut = QDir(m_tmp.path()).filePath(QStringLiteral("typed-pg.xlsx"));
        const QString mariaOut = QDir(m_tmp.path()).filePath(QStringLiteral("typed-maria.xlsx"));
        QCOMPARE(runBatch(pgFolder, pgOut, test::OdbcSandbox::postgresPassword().toUtf8() + "\n", &err), 0);
        QCOMPARE(runBatch(mariaFolder, mariaOut, test::OdbcSandbox::mariadbPassword().toUtf8() + "\n", &err), 0);
        test::XlsxReader pgBook;
        test::XlsxReader mariaBook;
        QVERIFY(pgBook.load(pgOut));
        QVERIFY(mariaBook.load(mariaOut));
        const QString diff = cellsDifference(pgBook, mariaBook);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));

        const QStringList header { QStringLiteral("金額"), QStringLiteral("番号"), QStringLiteral("日付"),
            QStringLiteral("日時"), QStringLiteral("髙橋様") };
        // The books are known to be equal by now; the fixed values from here on make sure that
        // they are not both wrong in the same way.
        for (int c = 0; c < header.size(); ++c) {
            QCOMPARE(mariaBook.cell(1, c + 1)->value, header[c]);
        }
        // A double holds about 15 to 17 significant digits, so these 20 would come back changed if
        // the value passed through one.
        QCOMPARE(mariaBook.cell(2, 1)->value, QStringLiteral("12345678901234.123456"));
        QCOMPARE(mariaBook.cell(2, 2)->value, QStringLiteral("123456789012345678"));
        // The demo's table style writes dates as date cells: days since 1899/12/30.
        const QString day = QString::number(QDate(1899, 12, 30).daysTo(QDate(2026, 1, 31)));
        QCOMPARE(mariaBook.cell(2, 3)->value, day);
        // The time is the fraction of the day: 12:34:56.123456 on day 46053 is about 46053.52426.
        // The check stops at the point, so the digits after it are left to the comparison of the
        // two books.
        QVERIFY(mariaBook.cell(2, 4)->value.startsWith(day + QLatin1Char('.')));
        QCOMPARE(mariaBook.cell(2, 5)->value, QStringLiteral("高橋"));
        QCOMPARE(mariaBook.cell(3, 2)->value, QStringLiteral("-999999999999999999"));
        // The space at the end is part of the value and has to survive.
        QCOMPARE(mariaBook.cell(3, 5)->value, QStringLiteral("髙橋 "));
        QCOMPARE(mariaBook.cell(4, 5)->value, QStringLiteral("山﨑"));
        for (int c = 1; c <= 5; ++c) {
            // A Null may be left out of the sheet or written as an empty cell; both pass.
            const auto cell = mariaBook.cell(5, c);
            QVERIFY(!cell || cell->value.isEmpty());
        }
    }
};

// These tests show real windows and menus, so they need the full application that QTEST_MAIN sets
// up.
QTEST_MAIN(TestPrintEndToEnd)
#include "test_print_end_to_end.moc"
