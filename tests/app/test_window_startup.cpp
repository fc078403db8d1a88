#include "app/Main.h"
#include "app/MainWindow.h"
#include "app/ReportFolder.h"
#include "conditions/ConditionForm.h"
#include "conditions/ConditionState.h"
#include "conditions/MainIniFolder.h"
#include "connection/Connection.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QTest>

using namespace joken;
using joken::test::exampleMainIni;
using joken::test::exampleWith;
using joken::test::MainIniFolder;
using joken::test::ReportFolder;

namespace {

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
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
    }

    void builtWindowWaitsHidden()
    {
        MainIniFolder folder;
        folder.write(exampleMainIni());
        ui::RecordingPresenter boxes;
        gConnected = true;

        std::unique_ptr<MainWindow> window = StartConditionWindow();
        QVERIFY(window);
        QVERIFY(boxes.messages.empty());
        QVERIFY(!window->isVisible());
        QVERIFY(!gConnected);
        QVERIFY(gConnection);
        QCOMPARE(window->windowTitle(), QStringLiteral("Sales by customer"));
        QCOMPARE(window->conditionForm().tabCount(), 2);
        QCOMPARE(gControlCount, qint16(4));

        window->close();
        QVERIFY(!gConnection);
    }

    void faultyMainIniEndsWithoutAWindow_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("ini");
        QTest::addColumn<QString>("where");
        QTest::newRow("missing") << false << QString() << QStringLiteral("MAIN.INI [FORM] HEIGHT = \"\"");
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
        boxes.onPresent = [&](const ui::Message&) { windowShownDuringBoxes |= anyWindowVisible(); };

        std::unique_ptr<MainWindow> window = StartConditionWindow();
        QVERIFY(!window);
        QVERIFY(!windowShownDuringBoxes);
        QVERIFY(!anyWindowVisible());
        QVERIFY(!gConnection); // released by the window's close
        QVERIFY(!gConnected);
        QCOMPARE(boxes.texts().size(), 2);
        QVERIFY2(boxes.texts()[0].contains(where), qPrintable(boxes.texts()[0]));
        QCOMPARE(boxes.texts()[1], QStringLiteral("INIファイルの設定が正しくありません。"));
    }

    void faultyMainIniEndsTheProgram()
    {
        ReportFolder folder;
        folder.writeMainIni(exampleWith(QStringLiteral("FORM"), QStringLiteral("WIDTH"), QStringLiteral("wide")));
        QString err;
        const int code = joken::test::runProgram(folder.program(), {}, nullptr, &err, 60000);
        QCOMPARE(code, 1);
        const QStringList lines = err.trimmed().split(QLatin1Char('\n'));
        QVERIFY2(lines.size() >= 3, qPrintable(err));
        QCOMPARE(lines[0], QStringLiteral("エラー: 型が一致しません。"));
        QCOMPARE(lines[1], QStringLiteral("MAIN.INI [FORM] WIDTH = \"wide\""));
        QCOMPARE(lines.last(), QStringLiteral("エラー: INIファイルの設定が正しくありません。"));
    }

private:
    QTemporaryDir m_runtime;
};

QTEST_MAIN(TestStartup)
#include "test_window_startup.moc"
