// A refused condition in the real window: its tab in front and the focus on
// it, then the warning over it, as Print shows it.
#include "app/Main.h"
#include "app/MainWindow.h"
#include "app/conditions/ConditionField.h"
#include "app/conditions/ConditionForm.h"
#include "core/report/ReportRun.h"
#include "platform/ui/MessageBox.h"
#include "support/MainIniFolder.h"
#include "support/MessageBoxCloser.h"

#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <memory>

using namespace joken;

namespace {

const QString kInvalidNumber = QStringLiteral("数値として正しくありません。");
const QString kInvalidDate = QStringLiteral("日付として正しくありません。");

void settle()
{
    for (int pass = 0; pass < 4; ++pass) {
        QCoreApplication::processEvents();
    }
}

// A control of MAIN.INI: its type word and the tab it is on.
struct ControlOnTab
{
    QString type;
    int tab;
};

// MAIN.INI with two tabs and the given controls (condition index = position + 1).
QString mainIni(const QList<ControlOnTab>& controls)
{
    QString ini = QStringLiteral("[CAPTION]\nCAPTION=検査\n[FORM]\nHEIGHT=4635\nWIDTH=7905\n"
                                 "[TAB_COUNT]\nCOUNT=2\n[TAB1]\nCAPTION=一\n[TAB2]\nCAPTION=二\n"
                                 "[CONTROL_COUNT]\nCOUNT=%1\n")
                      .arg(controls.size());
    for (int i = 0; i < controls.size(); ++i) {
        const ControlOnTab& c = controls.at(i);
        ini += QStringLiteral("[CONTROL%1]\nTYPE=%2\nTOP=%3\nLEFT=360\nTAB=%4\nWIDTH=1500\nMAXLENGTH=0\n"
                              "ITEM_COUNT=2\nITEM_TEXT1=東京\nITEM_TEXT2=大阪\n")
                   .arg(i + 1)
                   .arg(c.type)
                   .arg(480 + 400 * i)
                   .arg(c.tab);
    }
    return ini;
}

} // namespace

class TestConditionCheck : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::MainIniFolder> m_folder;
    std::unique_ptr<ReportRun> m_run;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<ui::RecordingPresenter> m_messages;

    ConditionForm& form() { return m_window->conditionForm(); }
    int currentTab() { return form().tabFrame()->currentIndex() + 1; }

    void build(const QList<ControlOnTab>& controls)
    {
        m_folder = std::make_unique<test::MainIniFolder>();
        m_folder->write(mainIni(controls));
        m_run = std::make_unique<ReportRun>(m_folder->path());
        m_window = startConditionWindow(*m_run);
        QVERIFY(m_window);
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }

    // Rewrites the TAB key of CONTROLi in MAIN.INI (a null value removes it).
    void setTab(int index, int tab, const QList<ControlOnTab>& controls, const QString& value)
    {
        QString ini = mainIni(controls);
        const QString from = QStringLiteral("[CONTROL%1]\n").arg(index);
        const qsizetype at = ini.indexOf(from);
        const qsizetype tabAt = ini.indexOf(QStringLiteral("TAB=%1\n").arg(tab), at);
        QVERIFY(at >= 0 && tabAt > at);
        ini.replace(tabAt, QStringLiteral("TAB=%1\n").arg(tab).size(),
            value.isNull() ? QString() : QStringLiteral("TAB=") + value + QLatin1Char('\n'));
        m_folder->write(ini);
    }

private Q_SLOTS:
    void init() { m_messages = std::make_unique<ui::RecordingPresenter>(); }

    void cleanup()
    {
        m_window.reset();
        m_run.reset();
        m_folder.reset();
        m_messages.reset();
    }

    // The failing control's tab is in front and the control has the focus,
    // with the caret at the end, before the warning is up (the box stands
    // over its field), with the notice still in the status bar. Nothing was
    // printed: the notice is gone.
    void tabAndFocusBeforeTheWarning()
    {
        const QList<ControlOnTab> controls { { QStringLiteral("LABEL"), 1 }, { QStringLiteral("DATE"), 2 },
            { QStringLiteral("NUMBER"), 1 } };
        build(controls);
        form().dateField(2)->setText(QStringLiteral("2024030"));
        form().numberField(3)->setText(QStringLiteral("1.2.3"));
        int tabDuringWarning = 0;
        QWidget* focusDuringWarning = nullptr;
        QString statusDuringWarning;
        const QString shots = qEnvironmentVariable("JOKEN_SHOTS");
        m_messages->onPresent = [&](const ui::Message&) {
            tabDuringWarning = currentTab();
            focusDuringWarning = QApplication::focusWidget();
            statusDuringWarning = m_window->statusText();
            if (!shots.isEmpty() && tabDuringWarning == 2) {
                m_window->grab().save(shots + QStringLiteral("/refused-date.png"));
            }
        };
        m_window->print();
        settle();
        QCOMPARE(m_messages->texts(), QStringList { kInvalidDate });
        QCOMPARE(m_messages->messages.front().title, QStringLiteral("警告"));
        QCOMPARE(tabDuringWarning, 2);
        QCOMPARE(focusDuringWarning, form().dateField(2));
        QCOMPARE(statusDuringWarning, QStringLiteral("印刷しています..."));
        QCOMPARE(currentTab(), 2);
        QVERIFY(form().dateField(2)->hasFocus());
        QCOMPARE(form().dateField(2)->cursorPosition(), 7);
        QCOMPARE(m_window->statusText(), QString());

        m_messages->clear();
        form().dateField(2)->setText(QStringLiteral("20240305"));
        m_window->print();
        settle();
        QCOMPARE(m_messages->texts(), QStringList { kInvalidNumber });
        QCOMPARE(tabDuringWarning, 1);
        QCOMPARE(focusDuringWarning, form().numberField(3));
        QCOMPARE(currentTab(), 1);
        QVERIFY(form().numberField(3)->hasFocus());
        // No value was touched.
        QCOMPARE(form().dateField(2)->text(), QStringLiteral("20240305"));
        QCOMPARE(form().numberField(3)->text(), QStringLiteral("1.2.3"));
    }

    // MAIN.INI is read again when the check fails: an edited TAB entry names
    // the tab that comes to the front; the control is not on its page, so it
    // cannot take the focus, and the user is told.
    void tabEntryReadAtCheckTime()
    {
        const QList<ControlOnTab> controls { { QStringLiteral("NUMBER"), 2 } };
        build(controls);
        form().numberField(1)->setText(QString());
        setTab(1, 2, controls, QStringLiteral("1"));
        form().selectTab(2);
        m_window->print();
        settle();
        QCOMPARE(m_messages->texts().value(0), kInvalidNumber);
        QCOMPARE(m_messages->messages.size(), size_t(2));
        QCOMPARE(m_messages->messages[1].title, QStringLiteral("エラー"));
        QCOMPARE(currentTab(), 1);
        QVERIFY(!form().numberField(1)->hasFocus());
    }

    void unusableTabEntry_data()
    {
        QTest::addColumn<QString>("entry"); // null: the key is missing
        QTest::addColumn<QString>("error");
        QTest::newRow("missing") << QString() << "型が一致しません。";
        QTest::newRow("empty") << ""
                               << "型が一致しません。";
        QTest::newRow("not a number") << "二"
                                      << "型が一致しません。";
        QTest::newRow("too large") << "40000"
                                   << "オーバーフローしました。";
        QTest::newRow("no such tab") << "3"
                                     << "タブ 3 はありません";
        QTest::newRow("tab 0") << "0"
                               << "タブ 0 はありません";
    }
    void unusableTabEntry()
    {
        QFETCH(QString, entry);
        QFETCH(QString, error);
        const QList<ControlOnTab> controls { { QStringLiteral("DATE"), 2 } };
        build(controls);
        form().dateField(1)->setText(QStringLiteral("1"));
        setTab(1, 2, controls, entry);
        m_window->print();
        settle();
        QCOMPARE(m_messages->messages.size(), size_t(2));
        QCOMPARE(m_messages->messages[0].text, kInvalidDate);
        const QString text = m_messages->messages[1].text;
        QVERIFY2(text.contains(error), qPrintable(text));
        if (!error.startsWith(QStringLiteral("タブ"))) {
            // Says where the bad value is.
            QVERIFY2(text.contains(QStringLiteral("CONTROL1")), qPrintable(text));
            QVERIFY2(text.contains(m_folder->mainIni()), qPrintable(text));
        }
        QCOMPARE(currentTab(), 1);
    }

    // The focus sits in a date field holding no valid date when Print runs:
    // the user hears about it once, and the focus ends on the failing control.
    void focusInAnInvalidDateField_data()
    {
        QTest::addColumn<int>("focused");
        QTest::addColumn<int>("otherTab");
        QTest::addColumn<bool>("realBox");
        for (bool real : { false, true }) {
            const char* box = real ? ", real box" : "";
            QTest::addRow("the failing field itself%s", box) << 1 << 1 << real;
            QTest::addRow("another field on the same tab%s", box) << 2 << 1 << real;
            QTest::addRow("another field on another tab%s", box) << 2 << 2 << real;
        }
    }
    void focusInAnInvalidDateField()
    {
        QFETCH(int, focused);
        QFETCH(int, otherTab);
        QFETCH(bool, realBox);
        std::unique_ptr<test::MessageBoxCloser> boxes;
        if (realBox) {
            m_messages.reset();
            boxes = std::make_unique<test::MessageBoxCloser>();
        }
        build({ { QStringLiteral("DATE"), otherTab }, { QStringLiteral("DATE"), 1 } });
        form().dateField(1)->setText(QStringLiteral("2024"));
        form().dateField(2)->setText(QStringLiteral("20240"));
        form().selectTab(1);
        QWidget* start = focused == 1 ? form().dateField(1) : form().dateField(2);
        // Every row starts in a field of the tab in front, which the user sees;
        // a field on the other tab is hidden with its page.
        QVERIFY2(start->isVisible(), "a field on the tab in front is not shown");
        QCOMPARE(form().dateField(1)->isVisible(), otherTab == 1);
        start->setFocus(Qt::OtherFocusReason);
        QVERIFY(start->hasFocus());
        m_window->print();
        settle();
        if (realBox) {
            if (!m_window->isActiveWindow()) {
                m_window->activateWindow(); // a desktop gives the window back by itself
                QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
            }
            QCOMPARE(boxes->texts, QStringList { kInvalidDate });
        } else {
            QCOMPARE(m_messages->texts(), QStringList { kInvalidDate });
        }
        QCOMPARE(currentTab(), otherTab);
        QCOMPARE(QApplication::focusWidget(), form().dateField(1));
        QCOMPARE(form().dateField(2)->text(), QStringLiteral("20240"));
    }
};

QTEST_MAIN(TestConditionCheck)
#include "test_condition_check.moc"
