// The window's lists filled from a query: a chain region -> customer ->
// item refills in order and keeps (or changes) the chosen entry; a slow
// list query leaves the window handling events while the list says
// 読み込み中…, and closing the window cancels it on the server; a failing
// list query reaches the status bar.

#include "app/ListFiller.h"
#include "app/Main.h"
#include "app/MainWindow.h"
#include "app/conditions/ConditionForm.h"
#include "core/report/ReportRun.h"
#include "platform/ui/MessageBox.h"
#include "support/OdbcSandbox.h"
#include "support/Require.h"
#include "support/TestData.h"
#include "support/TestFiles.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace joken;

namespace {

QString combo(int i, int top, const QString& keys)
{
    return QStringLiteral("[CONTROL%1]\nTYPE=COMBO\nTOP=%2\nLEFT=300\nTAB=1\nWIDTH=1800\n%3\n").arg(i).arg(top).arg(keys);
}

QString mainIni(const QStringList& controls)
{
    QString text = QStringLiteral("[CAPTION]\nCAPTION=lists\n[FORM]\nHEIGHT=4635\nWIDTH=7905\n[TAB_COUNT]\nCOUNT=1\n"
                                  "[TAB1]\nCAPTION=a\n[CONTROL_COUNT]\nCOUNT=%1\n")
                       .arg(controls.size());
    for (int i = 0; i < controls.size(); ++i) {
        text += combo(i + 1, 200 + 450 * i, controls.at(i));
    }
    return text;
}

QStringList entriesOf(const QComboBox* box)
{
    QStringList entries;
    for (int i = 0; i < box->count(); ++i) {
        entries << box->itemText(i);
    }
    return entries;
}

} // namespace

class TestWindowLists : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::OdbcSandbox> m_odbc;
    QTemporaryDir m_tmp;

    QString makeFolder(const QString& name, const QString& main)
    {
        const QString folder = m_tmp.filePath(name);
        QDir().mkpath(folder);
        test::writeFile(folder + QStringLiteral("/MAIN.INI"), main.toUtf8());
        test::writeFile(folder + QStringLiteral("/PRINT.SQL"), "SELECT 1 AS one");
        return folder;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_odbc = std::make_unique<test::OdbcSandbox>();
        const QString db = m_tmp.filePath(QStringLiteral("lists.db"));
        test::OdbcSandbox::sqlite(db,
            QStringLiteral("CREATE TABLE lc(region text, name text, item text);"
                           "INSERT INTO lc VALUES ('E', 'A1', 'x1'), ('E', 'A2', 'x2'), ('W', 'A2', 'y2'), "
                           "('W', 'B1', 'y1');"));
        m_odbc->addSqliteDsn(QStringLiteral("ListWindow"), db);
    }

    // Region -> customer -> item: a change of region refills both lists
    // below it in order; a customer the new region also has stays chosen,
    // one it has not gives way to the first entry.
    void cascadeRefillsInOrder()
    {
        ui::RecordingPresenter boxes;
        ReportRun run(makeFolder(QStringLiteral("cascade"),
            mainIni({ QStringLiteral("ITEM_SQL=SELECT DISTINCT region FROM lc ORDER BY region"),
                QStringLiteral("ITEM_SQL=SELECT DISTINCT name FROM lc WHERE region = ? ORDER BY name\nITEM_PARAMS=1"),
                QStringLiteral("ITEM_SQL=SELECT item FROM lc WHERE name = ? ORDER BY item\nITEM_PARAMS=2") })));
        std::unique_ptr<MainWindow> window = startConditionWindow(run);
        QVERIFY(window);
        window->show();
        run.connect({ QStringLiteral("ListWindow"), {}, {} });
        window->startListFills();
        ConditionForm& form = window->conditionForm();
        QTRY_VERIFY(!window->listFiller().isBusy());
        QCOMPARE(entriesOf(form.list(1)), (QStringList { QStringLiteral("E"), QStringLiteral("W") }));
        QCOMPARE(entriesOf(form.list(2)), (QStringList { QStringLiteral("A1"), QStringLiteral("A2") }));
        QCOMPARE(entriesOf(form.list(3)), QStringList { QStringLiteral("x1") });

        struct Step
        {
            int list;
            Qt::Key key;
            QStringList customers;
            QString customer;
            QStringList items;
        };
        const Step steps[] = {
            { 2, Qt::Key_Down, { QStringLiteral("A1"), QStringLiteral("A2") }, QStringLiteral("A2"),
                { QStringLiteral("x2"), QStringLiteral("y2") } },
            // W also has A2: it stays chosen.
            { 1, Qt::Key_Down, { QStringLiteral("A2"), QStringLiteral("B1") }, QStringLiteral("A2"),
                { QStringLiteral("x2"), QStringLiteral("y2") } },
            { 2, Qt::Key_Down, { QStringLiteral("A2"), QStringLiteral("B1") }, QStringLiteral("B1"),
                { QStringLiteral("y1") } },
            // E has no B1: its first customer is chosen, and the items follow.
            { 1, Qt::Key_Up, { QStringLiteral("A1"), QStringLiteral("A2") }, QStringLiteral("A1"),
                { QStringLiteral("x1") } },
        };
        for (const Step& step : steps) {
            QTest::keyClick(form.list(step.list), step.key);
            QTRY_VERIFY(!window->listFiller().isBusy());
            QCOMPARE(entriesOf(form.list(2)), step.customers);
            QCOMPARE(form.list(2)->currentText(), step.customer);
            QCOMPARE(entriesOf(form.list(3)), step.items);
        }
        QVERIFY2(boxes.messages.empty(), qPrintable(boxes.texts().join(QLatin1Char('\n'))));
        window->close();
    }

    // A list query that fails leaves its list empty and says why in the status bar.
    void errorReachesTheStatusBar()
    {
        ui::RecordingPresenter boxes;
        ReportRun run(makeFolder(QStringLiteral("error"),
            mainIni({ QStringLiteral("ITEM_ALL=(すべて)\nITEM_SQL=SELECT name FROM no_such_table") })));
        std::unique_ptr<MainWindow> window = startConditionWindow(run);
        QVERIFY(window);
        window->show();
        run.connect({ QStringLiteral("ListWindow"), {}, {} });
        window->startListFills();
        QTRY_VERIFY(!window->listFiller().isBusy());
        QVERIFY2(window->statusText().contains(QStringLiteral("[CONTROL1] ITEM_SQL")), qPrintable(window->statusText()));
        QVERIFY2(window->statusText().contains(QStringLiteral("no_such_table")), qPrintable(window->statusText()));
        QCOMPARE(window->conditionForm().list(1)->count(), 0);
        QVERIFY(window->conditionForm().list(1)->isEnabled());
        window->close();
    }

    // A slow list query: the window goes on handling events while the list
    // says 読み込み中…, and closing the window cancels the query on the server.
    void slowFillKeepsTheWindowGoing()
    {
        JOKEN_REQUIRE_DATABASE(QStringLiteral("postgres"));
        QVERIFY(m_odbc->addPostgresDsn(QStringLiteral("ListSlow")));
        const QString marker = QStringLiteral("joken_list_%1").arg(QCoreApplication::applicationPid());
        ReportRun run(makeFolder(QStringLiteral("slow"),
            mainIni({ QStringLiteral("ITEM_SQL=SELECT CAST(pg_sleep(600) AS text) AS %1").arg(marker) })));
        std::unique_ptr<MainWindow> window = startConditionWindow(run);
        QVERIFY(window);
        window->show();
        run.connect({ QStringLiteral("ListSlow"), test::OdbcSandbox::postgresUser(),
            test::OdbcSandbox::postgresPassword() });
        window->startListFills();
        QTRY_COMPARE_WITH_TIMEOUT(test::OdbcSandbox::postgresRunning(marker), 1, 30000);
        QComboBox* list = window->conditionForm().list(1);
        QCOMPARE(list->currentText(), QStringLiteral("読み込み中…"));
        QVERIFY(!list->isEnabled());
        // The window's thread is free: a timer posted now fires.
        bool fired = false;
        QTimer::singleShot(0, this, [&fired] { fired = true; });
        QTRY_VERIFY(fired);
        window->close(); // hangs for ten minutes when the cancel is lost
        QTRY_COMPARE_WITH_TIMEOUT(test::OdbcSandbox::postgresRunning(marker), 0, 30000);
    }
};

QTEST_MAIN(TestWindowLists)
#include "test_window_lists.moc"
