// A report author edits MAIN.INI while the window is open: the window offers
// to rebuild its conditions (or rebuilds them at once with JOKEN_RELOAD=auto),
// keeps the values that still fit, and keeps the last good window when the
// edited file cannot be used. Real widgets offscreen, real files replaced
// the way editors save them.

#include "app/Main.h"
#include "app/MainWindow.h"
#include "app/conditions/ConditionForm.h"
#include "core/check/ReportCheck.h"
#include "core/report/ReportRun.h"
#include "platform/ui/MessageBox.h"
#include "support/MainIniFolder.h"

#include <QPushButton>
#include <QSaveFile>
#include <QTest>

using namespace joken;
using joken::test::exampleMainIni;
using joken::test::MainIniFolder;
using joken::test::withKey;

namespace {

// Saves MAIN.INI as many editors do: a new file renamed over the old one.
void saveByRename(const MainIniFolder& folder, const QString& text)
{
    QSaveFile file(folder.mainIni());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    QVERIFY(file.commit());
}

// The example with a text field added on tab 1, a third list entry and a new caption.
QString editedMainIni()
{
    QString ini = exampleMainIni();
    ini = withKey(ini, QStringLiteral("CAPTION"), QStringLiteral("CAPTION"), QStringLiteral("Sales, edited"));
    ini = withKey(ini, QStringLiteral("CONTROL_COUNT"), QStringLiteral("COUNT"), QStringLiteral("5"));
    ini = withKey(ini, QStringLiteral("CONTROL3"), QStringLiteral("ITEM_COUNT"), QStringLiteral("3"));
    ini = withKey(ini, QStringLiteral("CONTROL3"), QStringLiteral("ITEM_TEXT3"), QStringLiteral("North"));
    ini += QStringLiteral("\n[CONTROL5]\nTYPE=TEXT\nTOP=1200\nLEFT=360\nTAB=1\nWIDTH=2000\nMAXLENGTH=0\n");
    return ini;
}

} // namespace

class TestWindowReload : public QObject
{
    Q_OBJECT

    struct Open
    {
        MainIniFolder folder;
        ui::RecordingPresenter boxes;
        std::unique_ptr<ReportRun> run;
        std::unique_ptr<MainWindow> window;
    };

    // The example window, shown and watching, with values entered.
    static void open(Open& o)
    {
        o.folder.write(exampleMainIni());
        o.run = std::make_unique<ReportRun>(o.folder.path());
        o.window = startConditionWindow(*o.run);
        QVERIFY(o.window);
        o.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(o.window.get()));
        o.window->watchDefinition();
        ConditionForm& form = o.window->conditionForm();
        form.list(3)->setCurrentIndex(1); // West
        form.numberField(4)->setText(QStringLiteral("250"));
        form.dateField(2)->setText(QStringLiteral("20260105"));
        form.selectTab(2);
    }

private Q_SLOTS:
    void cleanup() { qunsetenv("JOKEN_RELOAD"); }

    // The edit is offered, and the rebuilt window shows it with the values kept.
    void editAppearsAfterReload()
    {
        Open o;
        open(o);
        QVERIFY(!o.window->reloadOffer()->isVisible());
        saveByRename(o.folder, editedMainIni());
        QTRY_VERIFY(o.window->reloadOffer()->isVisible());
        QCOMPARE(o.window->windowTitle(), QStringLiteral("Sales by customer")); // nothing changes unasked
        QTest::mouseClick(o.window->reloadOffer(), Qt::LeftButton);

        QVERIFY(o.boxes.messages.empty());
        QVERIFY(!o.window->reloadOffer()->isVisible());
        QCOMPARE(o.window->windowTitle(), QStringLiteral("Sales, edited"));
        QCOMPARE(o.run->definition().controls.size(), 5);
        ConditionForm& form = o.window->conditionForm();
        QCOMPARE(form.list(3)->count(), 3);
        QCOMPARE(form.list(3)->currentText(), QStringLiteral("West"));
        QCOMPARE(form.numberField(4)->text(), QStringLiteral("250"));
        QCOMPARE(form.dateField(2)->text(), QStringLiteral("20260105"));
        QCOMPARE(form.selectedTab(), 2);
        form.selectTab(1);
        QVERIFY(form.textField(5));
        QVERIFY(form.textField(5)->isVisible());
        QCOMPARE(form.tabFrame()->count(), 2);
        QVERIFY(form.tabFrame()->isVisible());

        // A second save after the rename is seen too (the new file is watched).
        saveByRename(o.folder,
            withKey(editedMainIni(), QStringLiteral("CAPTION"), QStringLiteral("CAPTION"),
                QStringLiteral("Sales, again")));
        QTRY_VERIFY(o.window->reloadOffer()->isVisible());
        QVERIFY(o.window->reloadDefinition());
        QCOMPARE(o.window->windowTitle(), QStringLiteral("Sales, again"));
    }

    // Values that no longer fit start as a new window would.
    void valuesThatNoLongerFit_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("expected");
        QTest::newRow("entry gone") << QStringLiteral("CONTROL3") << QStringLiteral("ITEM_TEXT2")
                                    << QStringLiteral("South") << 3 << QStringLiteral("East");
        QTest::newRow("too long now") << QStringLiteral("CONTROL4") << QStringLiteral("MAXLENGTH")
                                      << QStringLiteral("2") << 4 << QStringLiteral("0");
        QTest::newRow("other type") << QStringLiteral("CONTROL4") << QStringLiteral("TYPE")
                                    << QStringLiteral("TEXT") << 4 << QString();
    }
    void valuesThatNoLongerFit()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(int, index);
        QFETCH(QString, expected);
        Open o;
        open(o);
        saveByRename(o.folder, withKey(exampleMainIni(), section, key, value));
        QVERIFY(o.window->reloadDefinition());
        QVERIFY(o.boxes.messages.empty());
        const QString shown = o.window->conditionForm().conditionText(index);
        QCOMPARE(shown, expected);
        // The other values stay.
        QCOMPARE(o.window->conditionForm().dateField(2)->text(), QStringLiteral("20260105"));
    }

    // A broken MAIN.INI shows its error and keeps the last good window; the
    // next good save is offered again.
    void brokenEditKeepsTheWindow()
    {
        Open o;
        open(o);
        QFile file(o.folder.mainIni()); // written in place this time
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(
            withKey(exampleMainIni(), QStringLiteral("CONTROL4"), QStringLiteral("TAB"), QStringLiteral("7"))
                .toUtf8());
        file.close();
        QTRY_VERIFY(o.window->reloadOffer()->isVisible());
        QVERIFY(!o.window->reloadDefinition());

        QCOMPARE(o.boxes.messages.size(), std::size_t { 1 });
        const QString text = o.boxes.messages.front().text;
        QVERIFY2(text.contains(QStringLiteral("MAIN.INI [CONTROL4] TAB = \"7\"")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("1 から 2")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("前の条件画面のまま")), qPrintable(text));
        QCOMPARE(o.window->windowTitle(), QStringLiteral("Sales by customer"));
        QCOMPARE(o.run->definition().controls.at(3).tab, 2);
        QCOMPARE(o.window->conditionForm().numberField(4)->text(), QStringLiteral("250"));
        QVERIFY(o.window->conditionForm().numberField(4)->isVisible());

        saveByRename(o.folder, editedMainIni());
        QTRY_VERIFY(o.window->reloadOffer()->isVisible());
        QVERIFY(o.window->reloadDefinition());
        QCOMPARE(o.run->definition().controls.size(), 5);
    }

    // What `joken-batch --check` warns about in MAIN.INI is in the status
    // bar at start and after each rebuild: the count and the first finding
    // in the check's own words; nothing when there is nothing to mend.
    void checkWarningsInTheStatusBar()
    {
        const auto notice = [](const QString& ini, const QString& before) {
            MainIniFolder probe;
            probe.write(ini);
            QList<CheckFinding> found = checkDefinitionFile(probe.mainIni());
            found.removeIf([](const CheckFinding& f) { return f.severity == CheckFinding::Severity::Note; });
            if (found.isEmpty()) {
                return before;
            }
            // The file's name, not its folder, is in the line: any folder will do.
            return before
                + QStringLiteral("MAIN.INI に注意が %1 件あります: %2 (joken-batch --check で全部を見られます)")
                      .arg(found.size())
                      .arg(checkFindingLine(found.first()));
        };
        // An unknown key and a TYPE that names no control.
        QString two = withKey(exampleMainIni(), QStringLiteral("CONTROL2"), QStringLiteral("COLOUR"),
            QStringLiteral("red"));
        two = withKey(two, QStringLiteral("CONTROL1"), QStringLiteral("TYPE"), QStringLiteral("CHECK"));
        Open o;
        o.folder.write(two);
        o.run = std::make_unique<ReportRun>(o.folder.path());
        o.window = startConditionWindow(*o.run);
        QVERIFY(o.window);
        o.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(o.window.get()));
        o.window->watchDefinition();
        QCOMPARE(o.window->statusText(), notice(two, {}));
        QVERIFY(o.window->statusText().contains(QStringLiteral("[CONTROL1] TYPE=CHECK")));

        saveByRename(o.folder, exampleMainIni());
        QTRY_VERIFY(o.window->reloadOffer()->isVisible());
        QVERIFY(o.window->reloadDefinition());
        QCOMPARE(o.window->statusText(), QStringLiteral("MAIN.INI を読み直しました。"));

        const QString one = withKey(exampleMainIni(), QStringLiteral("CONTROL2"), QStringLiteral("COLOUR"),
            QStringLiteral("red"));
        saveByRename(o.folder, one);
        QTRY_VERIFY(o.window->reloadOffer()->isVisible());
        QVERIFY(o.window->reloadDefinition());
        QCOMPARE(o.window->statusText(), notice(one, QStringLiteral("MAIN.INI を読み直しました。")));
        QVERIFY(o.window->statusText().contains(QStringLiteral("注意が 1 件")));
        QVERIFY(o.boxes.messages.empty());
    }

    // With the author option the window rebuilds at once, without asking.
    void authorOptionRebuildsAtOnce()
    {
        qputenv("JOKEN_RELOAD", "auto");
        Open o;
        open(o);
        saveByRename(o.folder, editedMainIni());
        QTRY_COMPARE(o.window->windowTitle(), QStringLiteral("Sales, edited"));
        QVERIFY(!o.window->reloadOffer()->isVisible());
        QCOMPARE(o.window->conditionForm().list(3)->currentText(), QStringLiteral("West"));
        QVERIFY(o.boxes.messages.empty());
    }
};

QTEST_MAIN(TestWindowReload)
#include "test_window_reload.moc"
