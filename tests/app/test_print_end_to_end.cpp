// One report from end to end, as a user makes it: the demo report folder,
// its window built and connected, conditions entered, 印刷 chosen from the
// menu, and the workbook read back; then joken-batch with the same
// conditions, on SQLite and on PostgreSQL, must give the same cells.

#include "app/Main.h"
#include "app/MainWindow.h"
#include "app/conditions/ConditionField.h"
#include "app/conditions/ConditionForm.h"
#include "app/connect/StartupConnect.h"
#include "core/report/ReportRun.h"
#include "platform/spreadsheet/OutputFile.h"
#include "platform/ui/DesktopOpener.h"
#include "platform/ui/MessageBox.h"
#include "support/OdbcSandbox.h"
#include "support/TestData.h"
#include "support/XlsxReader.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QTemporaryDir>
#include <QTest>

using namespace joken;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        qFatal("cannot read %s", qPrintable(path));
    }
    return f.readAll();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        qFatal("cannot write %s", qPrintable(path));
    }
    f.write(bytes);
}

// The conditions of every run: from 1 January, 東日本, at least 5000.
const QStringList kBatchSets = { QStringLiteral("--set"), QStringLiteral("2=20260101"),
    QStringLiteral("--set"), QStringLiteral("4=20261231"), QStringLiteral("--set"),
    QStringLiteral("7=東日本"), QStringLiteral("--set"), QStringLiteral("12=5000") };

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

class TestPrintEndToEnd : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::OdbcSandbox> m_odbc;
    QTemporaryDir m_tmp;
    QString m_sqliteFolder;
    QString m_database;
    QStringList m_opened;
    bool m_openerAnswer = true;
    test::XlsxReader m_windowBook;

    QString makeFolder(const QString& name, const QString& printSql, const QByteArray& connectIni)
    {
        const QString folder = QDir(m_tmp.path()).filePath(name);
        QDir().mkpath(folder);
        QFile::copy(test::sourcePath(QStringLiteral("demo/MAIN.INI")), folder + QStringLiteral("/MAIN.INI"));
        QFile::copy(printSql, folder + QStringLiteral("/PRINT.SQL"));
        writeAll(folder + QStringLiteral("/CONNECT.INI"), connectIni);
        return folder;
    }

    int runBatch(const QString& folder, const QString& output, const QByteArray& input, QString* err)
    {
        QProcess p;
        p.start(test::binaryPath(QStringLiteral("src/batch/joken-batch")),
            QStringList { QStringLiteral("-o"), output, QStringLiteral("--quiet") } + kBatchSets
                + (input.isEmpty() ? QStringList {} : QStringList { QStringLiteral("--password-stdin") })
                + QStringList { folder });
        p.write(input);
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
        m_odbc = std::make_unique<test::OdbcSandbox>();
        m_database = QDir(m_tmp.path()).filePath(QStringLiteral("demo.db"));
        test::OdbcSandbox::sqlite(m_database,
            QString::fromUtf8(readAll(test::sourcePath(QStringLiteral("demo/create-demo-db.sql")))));
        m_odbc->addSqliteDsn(QStringLiteral("JokenDemo"), m_database);
        m_sqliteFolder
            = makeFolder(QStringLiteral("sqlite"), test::sourcePath(QStringLiteral("demo/PRINT.SQL")),
                readAll(test::sourcePath(QStringLiteral("demo/CONNECT.INI"))));
        ui::setOpener([this](const QUrl& url) {
            m_opened << url.toLocalFile();
            return m_openerAnswer;
        });
    }

    void cleanupTestCase() { ui::setOpener({}); }

    void windowPrintFromTheMenu()
    {
        ui::RecordingPresenter boxes;
        ReportRun run(m_sqliteFolder);
        std::unique_ptr<MainWindow> window = StartConditionWindow(run);
        QVERIFY(window);
        window->show();
        QVERIFY2(ConnectAtStartup(run, window.get()), qPrintable(boxes.texts().join(QLatin1Char('\n'))));

        ConditionForm& form = window->conditionForm();
        form.datZyouken(2)->setText(QStringLiteral("20260101"));
        form.datZyouken(4)->setText(QStringLiteral("20261231"));
        form.cboZyouken(7)->setCurrentIndex(form.cboZyouken(7)->findText(QStringLiteral("東日本")));
        form.numZyouken(12)->setText(QStringLiteral("5000"));

        QAction* print
            = menuAction(window->menuBar(), QStringLiteral("ファイル(&F)"), QStringLiteral("印刷(&P)"));
        QVERIFY(print);
        m_opened.clear();
        print->trigger();
        QVERIFY2(boxes.messages.empty(), qPrintable(boxes.texts().join(QLatin1Char('\n'))));
        QCOMPARE(m_opened.size(), 1);
        QCOMPARE(window->statusText(), QString());
        QVERIFY(m_windowBook.load(m_opened.first()));

        const QStringList header
            = { QStringLiteral("伝票番号"), QStringLiteral("売上日"), QStringLiteral("顧客コード"),
                  QStringLiteral("顧客名"), QStringLiteral("地区"), QStringLiteral("商品名"),
                  QStringLiteral("数量"), QStringLiteral("金額"), QStringLiteral("備考") };
        for (int c = 0; c < header.size(); ++c) {
            QCOMPARE(m_windowBook.cell(1, c + 1)->value, header[c]);
        }
        QProcess count;
        count.start(QStringLiteral("sqlite3"),
            { m_database,
                QStringLiteral("SELECT count(*) FROM sales s JOIN customers c ON c.code = "
                               "s.customer_code WHERE c.region = '東日本' AND s.amount >= 5000") });
        QVERIFY(count.waitForFinished());
        const int expectedRows = QString::fromUtf8(count.readAllStandardOutput()).trimmed().toInt();
        QVERIFY(expectedRows > 100);
        QCOMPARE(m_windowBook.lastRow(), expectedRows + 1);
        for (int r = 2; r <= expectedRows + 1; ++r) {
            QCOMPARE(m_windowBook.cell(r, 5)->value, QStringLiteral("東日本"));
            QVERIFY(m_windowBook.cell(r, 8)->value.toInt() >= 5000);
            QCOMPARE(m_windowBook.cell(r, 3)->value.size(), 6); // codes keep their leading zeros
            QVERIFY(m_windowBook.cell(r, 2)->value.startsWith(QStringLiteral("2026/")));
        }

        window->close();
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
        writeAll(sql,
            "WITH RECURSIVE seq(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM seq WHERE i < 300000) "
            "SELECT i, 'row ' || i, ? AS a, ? AS b, ? AS c, ? AS d, ? AS e FROM seq");
        const QString folder = makeFolder(QStringLiteral("long"), sql,
            readAll(test::sourcePath(QStringLiteral("demo/CONNECT.INI"))));
        ui::RecordingPresenter boxes;
        ReportRun run(folder);
        std::unique_ptr<MainWindow> window = StartConditionWindow(run);
        QVERIFY(window);
        window->show();
        QVERIFY2(ConnectAtStartup(run, window.get()), qPrintable(boxes.texts().join(QLatin1Char('\n'))));

        const QDir out(spreadsheet::defaultOutputFolder());
        const auto workbooks = [&out] {
            return out.entryList({ QStringLiteral("*.xlsx"), QStringLiteral(".joken-*") },
                QDir::Files | QDir::Hidden);
        };
        const QStringList before = workbooks();
        bool buttonShown = false;
        bool cancelled = false;
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, this, [&] {
            if (cancelled || !window->statusText().contains(QStringLiteral("行"))) {
                return;
            }
            buttonShown = window->cancelButton()->isVisible();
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
        QVERIFY(cancelled);
        QVERIFY(buttonShown);
        QVERIFY2(boxes.messages.empty(), qPrintable(boxes.texts().join(QLatin1Char('\n'))));
        QVERIFY(m_opened.isEmpty());
        QVERIFY2(window->statusText().contains(QStringLiteral("キャンセル")), qPrintable(window->statusText()));
        QVERIFY(!window->cancelButton()->isVisible());
        QVERIFY(window->isInteractive());
        QCOMPARE(workbooks(), before);
        window->close();
    }

    // No program opens the workbook: the box names the file, which is there.
    void noProgramToOpenIt()
    {
        ui::RecordingPresenter boxes;
        ReportRun run(m_sqliteFolder);
        std::unique_ptr<MainWindow> window = StartConditionWindow(run);
        QVERIFY(window);
        window->show();
        QVERIFY(ConnectAtStartup(run, window.get()));
        m_opened.clear();
        m_openerAnswer = false;
        window->print();
        m_openerAnswer = true;
        QCOMPARE(m_opened.size(), 1);
        QCOMPARE(boxes.messages.size(), std::size_t { 1 });
        QCOMPARE(boxes.messages[0].title, QStringLiteral("エラー"));
        QVERIFY2(boxes.messages[0].text.contains(m_opened[0]), qPrintable(boxes.messages[0].text));
        QVERIFY(QFile::exists(m_opened[0]));
        QCOMPARE(window->statusText(), QString());
        QVERIFY(window->isInteractive());
        window->close();
    }

    void batchGivesTheSameCells()
    {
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
        if (!test::OdbcSandbox::postgresAvailable()) {
            if (qEnvironmentVariable("CI") == QStringLiteral("true")) {
                QFAIL("the PostgreSQL test server is not running");
            }
            QSKIP("no PostgreSQL test server");
        }
        QVERIFY(!m_windowBook.cells().empty());
        test::OdbcSandbox::PostgresDatabase database;
        QString load = QString::fromUtf8(
            readAll(test::sourcePath(QStringLiteral("demo/postgresql/create-tables.sql"))));
        for (const QString& table :
            { QStringLiteral("customers"), QStringLiteral("products"), QStringLiteral("sales") }) {
            QProcess dump;
            dump.start(QStringLiteral("sqlite3"),
                { QStringLiteral("-csv"), m_database, QStringLiteral("SELECT * FROM ") + table });
            QVERIFY(dump.waitForFinished());
            load += QStringLiteral("COPY %1 FROM STDIN WITH (FORMAT csv);\n").arg(table)
                + QString::fromUtf8(dump.readAllStandardOutput()) + QStringLiteral("\\.\n");
        }
        test::OdbcSandbox::psql(load, database.name());
        QVERIFY(m_odbc->addPostgresDsn(QStringLiteral("JokenPg"), database.name()));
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
};

QTEST_MAIN(TestPrintEndToEnd)
#include "test_print_end_to_end.moc"
