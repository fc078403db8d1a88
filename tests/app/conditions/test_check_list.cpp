// A multi-choice list in the real window, offscreen: sized as MAIN.INI says,
// ticked from the keyboard, named for screen readers by its label, refused
// with nothing ticked (its tab in front, the focus on it, the warning naming
// it), and keeping its ticks when MAIN.INI is edited.
#include "app/ConditionReload.h"
#include "app/Main.h"
#include "app/MainWindow.h"
#include "app/conditions/ConditionForm.h"
#include "core/report/ReportRun.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Twips.h"
#include "support/CheckListMainIni.h"
#include "support/MainIniFolder.h"

#include <QApplication>
#include <QTest>
#include <memory>

using namespace joken;

namespace {

// The list on tab 1 and the number field on a second tab.
QString twoTabMainIni(const QString& items = {})
{
    QString ini = test::checkListMainIni();
    ini.replace(QStringLiteral("[TAB_COUNT]\nCOUNT=1\n"),
        QStringLiteral("[TAB_COUNT]\nCOUNT=2\n[TAB2]\nCAPTION=数\n"));
    ini.replace(QStringLiteral("TYPE=NUMBER\nTOP=1860\nLEFT=1200\nTAB=1"),
        QStringLiteral("TYPE=NUMBER\nTOP=1860\nLEFT=1200\nTAB=2"));
    if (!items.isEmpty()) {
        ini.replace(
            QStringLiteral("ITEM_COUNT=3\nITEM_TEXT1=東京\nITEM_TEXT2=大阪\nITEM_TEXT3=名古屋\n"), items);
    }
    return ini;
}

} // namespace

class TestCheckList : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::MainIniFolder> m_folder;
    std::unique_ptr<ReportRun> m_run;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<ui::RecordingPresenter> m_messages;

    ConditionForm& form() { return m_window->conditionForm(); }
    QStringList ticked() { return form().values(m_run->definition()).at(3).checked; }

private Q_SLOTS:
    void init()
    {
        m_messages = std::make_unique<ui::RecordingPresenter>();
        m_folder = std::make_unique<test::MainIniFolder>();
        m_folder->write(twoTabMainIni());
        m_run = std::make_unique<ReportRun>(m_folder->path());
        m_window = startConditionWindow(*m_run);
        QVERIFY(m_window);
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }

    void cleanup()
    {
        m_window.reset();
        m_run.reset();
        m_folder.reset();
        m_messages.reset();
    }

    void tickedFromTheKeyboard()
    {
        CheckListBox* list = form().checkList(3);
        QVERIFY(list && list->isVisible());
        QCOMPARE(list->size(), QSize(ui::twipsToPixelsX(1995, list), ui::twipsToPixelsY(1200, list)));
        QCOMPARE(list->accessibleName(), QStringLiteral("地域"));
        QCOMPARE(ticked(), QStringList());

        form().focusCondition(3);
        QTRY_VERIFY(list->hasFocus());
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Space);
        QCOMPARE(ticked(), QStringList { QStringLiteral("大阪") });
        QTest::keyClick(list, Qt::Key_Up);
        QTest::keyClick(list, Qt::Key_Space);
        QTest::keyClick(list, Qt::Key_End);
        QTest::keyClick(list, Qt::Key_Space);
        QCOMPARE(ticked(),
            (QStringList { QStringLiteral("東京"), QStringLiteral("大阪"), QStringLiteral("名古屋") }));
        QTest::keyClick(list, Qt::Key_Space);
        QCOMPARE(ticked(), (QStringList { QStringLiteral("東京"), QStringLiteral("大阪") }));

        // Entries given anew (as a list read from the database would be): the ones still there keep their
        // ticks.
        list->setEntries({ QStringLiteral("福岡"), QStringLiteral("東京") });
        QCOMPARE(list->checkedEntries(), QStringList { QStringLiteral("東京") });
    }

    void nothingTickedIsRefused()
    {
        form().selectTab(2);
        QWidget* focusDuringWarning = nullptr;
        int tabDuringWarning = 0;
        m_messages->onPresent = [&](const ui::Message&) {
            focusDuringWarning = QApplication::focusWidget();
            tabDuringWarning = form().selectedTab();
        };
        m_window->print();
        QTRY_COMPARE(m_messages->messages.size(), size_t(1));
        QVERIFY2(m_messages->texts().front().contains(QStringLiteral("「地域」")),
            qPrintable(m_messages->texts().front()));
        QCOMPARE(tabDuringWarning, 1);
        QCOMPARE(focusDuringWarning, form().checkList(3));
    }

    // An edited MAIN.INI: entries still there keep their ticks.
    void reloadKeepsTicks()
    {
        form().checkList(3)->setCheckedEntries({ QStringLiteral("大阪"), QStringLiteral("名古屋") });
        m_folder->write(twoTabMainIni(
            QStringLiteral("ITEM_COUNT=3\nITEM_TEXT1=東京\nITEM_TEXT2=名古屋\nITEM_TEXT3=福岡\n")));
        QVERIFY(reloadConditionForm(*m_window, *m_run));
        QCOMPARE(form().checkList(3)->entries(),
            (QStringList { QStringLiteral("東京"), QStringLiteral("名古屋"), QStringLiteral("福岡") }));
        QCOMPARE(ticked(), QStringList { QStringLiteral("名古屋") });
    }
};

QTEST_MAIN(TestCheckList)
#include "test_check_list.moc"
