/*
 * Checks a program start up to the point where its window could be shown. startConditionWindow
 * turns a folder's MAIN.INI into a window that is still hidden, or reports the fault in messages
 * and returns null. In-process tests collect those messages in a RecordingPresenter, created
 * before the run; one test starts the real program instead and reads its exit code and error
 * output. The last test builds the demo report and examines the drawn pixels.
 */
#include "app/Main.h"
#include "app/MainWindow.h"
#include "app/ReportFolder.h"
#include "app/conditions/ConditionForm.h"
#include "core/report/ReportRun.h"
#include "platform/ui/MessageBox.h"
#include "support/MainIniFolder.h"

#include <QApplication>
#include <QTest>

using namespace joken;
using joken::test::exampleMainIni;
using joken::test::exampleWith;
using joken::test::MainIniFolder;
using joken::test::ReportFolder;

namespace {

// Goes through the application's own list of top-level widgets, so it also finds a window the test
// holds no pointer to.
bool anyWindowVisible()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible()) {
            return true;
        }
    }
    return false;
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_runtime.isValid());
        // Set before any program is started, so that the child process inherits a runtime folder
        // apart from the user's own.
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
    }

    // Building the window neither shows it nor connects to the database; both are left to the
    // caller.
    void builtWindowWaitsHidden()
    {
        MainIniFolder folder;
        folder.write(exampleMainIni());
        ui::RecordingPresenter boxes;
        ReportRun run(folder.path());

        std::unique_ptr<MainWindow> window = startConditionWindow(run);
        QVERIFY(window);
        QVERIFY(boxes.messages.empty());
        QVERIFY(!window->isVisible());
        QVERIFY(!run.isConnected());
        QCOMPARE(window->windowTitle(), QStringLiteral("Sales by customer"));
        QCOMPARE(window->conditionForm().tabCount(), 2);
        QCOMPARE(run.definition().controls.size(), 4);
        window->close();
    }

    // Each row says whether MAIN.INI exists, what it holds, and which text the first message must
    // contain.
    void faultyMainIniEndsWithoutAWindow_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("ini");
        QTest::addColumn<QString>("where");
        // A missing file is expected to show up as an empty HEIGHT, not as a file error.
        QTest::newRow("missing") << false << QString() << QStringLiteral("MAIN.INI [FORM] HEIGHT = \"\"");
        // With a tab count of 0, even TAB=1 of the first control is out of range.
        QTest::newRow("no tabs") << true
                                 << exampleWith(QStringLiteral("TAB_COUNT"), QStringLiteral("COUNT"),
                                        QStringLiteral("0"))
                                 << QStringLiteral("MAIN.INI [CONTROL1] TAB = \"1\"");
    }
    void faultyMainIniEndsWithoutAWindow()
    {
        QFETCH(bool, present);
        QFETCH(QString, ini);
        QFETCH(QString, where);
        MainIniFolder folder;
        if (present) {
            folder.write(ini);
        }
        ui::RecordingPresenter boxes;
        bool windowShownDuringBoxes = false;
        // Looks while each message is presented, because a window shown and hidden again would
        // escape the checks after the return; |= keeps a hit from an earlier message.
        boxes.onPresent = [&](const ui::Message&) { windowShownDuringBoxes |= anyWindowVisible(); };

        ReportRun run(folder.path());
        std::unique_ptr<MainWindow> window = startConditionWindow(run);
        QVERIFY(!window);
        QVERIFY(!windowShownDuringBoxes);
        QVERIFY(!anyWindowVisible());
        QVERIFY(!run.isConnected());
        // The first message names the faulty key, the second says in general that the settings are
        // wrong.
        QCOMPARE(boxes.texts().size(), 2);
        QVERIFY2(boxes.texts()[0].contains(where), qPrintable(boxes.texts()[0]));
        QCOMPARE(boxes.texts()[1], QStringLiteral("INIファイルの設定が正しくありません。"));
    }

    // No presenter is installed in the child process, so this covers how the messages come out on
    // the error stream and that the exit code is 1.
    void faultyMainIniEndsTheProgram()
    {
        ReportFolder folder;
        folder.writeMainIni(
            exampleWith(QStringLiteral("FORM"), QStringLiteral("WIDTH"), QStringLiteral("wide")));
        QString err;
        const int code = joken::test::runProgram(folder.program(), {}, nullptr, &err, 60000);
        QCOMPARE(code, 1);
        const QStringList lines = err.trimmed().split(QLatin1Char('\n'));
        // Guards the indexing below. The first message takes at least two lines and the closing
        // one another; lines.last() allows for more in between.
        QVERIFY2(lines.size() >= 3, qPrintable(err));
        QCOMPARE(lines[0], QStringLiteral("エラー: 型が一致しません。"));
        QCOMPARE(lines[1], QStringLiteral("MAIN.INI [FORM] WIDTH = \"wide\""));
        QCOMPARE(lines.last(), QStringLiteral("エラー: INIファイルの設定が正しくありません。"));
    }

    // The demo report's window builds, and its Japanese captions are drawn.
    // With JOKEN_WINDOW_SCREENSHOT set the window is also saved there
    // (scripts/window-screenshot.sh makes docs/main-window.png).
    void demoWindow()
    {
        ui::RecordingPresenter boxes;
        ReportRun run(joken::test::sourcePath(QStringLiteral("demo")));
        std::unique_ptr<MainWindow> window = startConditionWindow(run);
        QVERIFY2(window, qPrintable(boxes.texts().join(QLatin1Char('\n'))));
        QCOMPARE(run.definition().caption, QStringLiteral("売上明細レポート"));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        // The picture is indexed in window coordinates, so each tab's rectangle is first mapped
        // from the tab bar to the window.
        const QImage shot = window->grab().toImage();
        TabStrip* bar = window->conditionForm().tabFrame()->tabBar();
        for (int n = 0; n < bar->count(); ++n) {
            // Some dark ink inside each caption.
            const QRect caption(bar->mapTo(window.get(), bar->tabRect(n).topLeft()), bar->tabRect(n).size());
            int ink = 0;
            for (int y = caption.top(); y <= caption.bottom(); ++y) {
                for (int x = caption.left(); x <= caption.right(); ++x) {
                    // qGray runs from 0 for black to 255 for white: black text counts as ink,
                    // while a mid grey of 128 does not.
                    ink += qGray(shot.pixel(x, y)) < 96 ? 1 : 0;
                }
            }
            // A caption that was not drawn leaves too few dark pixels; the failure message names
            // the tab.
            QVERIFY2(ink > 20, qPrintable(bar->tabText(n)));
        }
        const QString savePath = qEnvironmentVariable("JOKEN_WINDOW_SCREENSHOT");
        if (!savePath.isEmpty()) {
            // A failed ink check returns before this point, so no picture with blank captions is
            // saved.
            QVERIFY(shot.save(savePath));
        }
        window->close();
    }

private:
    QTemporaryDir m_runtime;
};

QTEST_MAIN(TestStartup)
#include "test_window_startup.moc"
