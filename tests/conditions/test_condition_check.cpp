/*
 * Drives ValidateConditions against a small window and a MAIN.INI in a temporary folder, and
 * checks the verdict, the warning, the front tab and the keyboard focus. build() turns each
 * ControlSpec into three things that must agree: a control in the window, entries in the gControl
 * globals, and a [CONTROLn] section in the file. The tests call the check directly or through
 * expectFailureAt() and read warnings from a recording presenter, or from a real message box in
 * some rows. The globals outlive a test, so init() and cleanup() reset them, and gMainIniPath must
 * be set before build() writes the file.
 */
#include "MessageBoxCloser.h"
#include "conditions/ConditionCheck.h"
#include "conditions/ConditionField.h"
#include "conditions/ConditionState.h"
#include "conditions/DateText.h"
#include "platform/Error.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

using namespace joken;

namespace {

const QString kChooseCondition = QStringLiteral("出力条件を指定してください。");
const QString kInvalidNumber = QStringLiteral("数値として正しくありません。");
const QString kInvalidDate = QStringLiteral("日付として正しくありません。");

// Delivers focus and visibility events still queued after a check, and those they queue in turn.
// The number of passes is a fixed bound, and no time is slept.
void settle()
{
    for (int pass = 0; pass < 4; ++pass) {
        QCoreApplication::processEvents();
    }
}

// A condition window as small as the rules need: a tab strip whose pages are
// shown one at a time, and condition controls placed on the pages.
class FormUnderTest : public QWidget, public ConditionView
{
public:
    // Tabs count from 1 for callers and in MAIN.INI but from 0 in m_tabs and m_pages, so tab 2 is
    // m_pages[1]. The layouts make the window own the widgets; the raw pointers kept here are
    // valid only while the form lives.
    explicit FormUnderTest(int tabCount)
    {
        auto* layout = new QVBoxLayout(this);
        m_tabs = new QTabBar;
        layout->addWidget(m_tabs);
        for (int t = 1; t <= tabCount; ++t) {
            m_tabs->addTab(QStringLiteral("条件%1").arg(t));
            auto* page = new QWidget;
            new QVBoxLayout(page);
            layout->addWidget(page);
            m_pages << page;
        }
        outside = new QPushButton(QStringLiteral("外"));
        layout->addWidget(outside);
        // Connected after the tabs are added, so the signal sent for the first tab is missed; the
        // explicit call below hides all pages but the first.
        QObject::connect(m_tabs, &QTabBar::currentChanged, this, [this](int i) { showPage(i); });
        showPage(0);
    }

    // Hands the widget back with its own type so that build() can set a value on it. The page
    // becomes its owner. Reusing an index would replace the map entry but leave the earlier widget
    // on its page.
    template <typename W> W* add(int index, int tab, W* w)
    {
        m_pages.at(tab - 1)->layout()->addWidget(w);
        m_controls.insert(index, w);
        return w;
    }

    QWidget* control(int index) const { return m_controls.value(index); }
    int currentTab() const { return m_tabs->currentIndex() + 1; }
    // isVisible() is also false while the window itself is hidden, so the answer means something
    // only after build() has shown the form.
    bool pageShown(int tab) const { return m_pages.at(tab - 1)->isVisible(); }

    // Number and date fields are read through the line edit branch. A label or an unknown index
    // gives an empty string, since qobject_cast accepts null.
    QString conditionText(int index) const override
    {
        QWidget* w = m_controls.value(index);
        if (auto* combo = qobject_cast<QComboBox*>(w)) {
            return combo->currentText();
        }
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            return edit->text();
        }
        return {};
    }
    // -1 stands both for a list with nothing selected and for an index that holds no list, so the
    // caller has to know the type first.
    int comboSelectedIndex(int index) const override
    {
        auto* combo = qobject_cast<QComboBox*>(m_controls.value(index));
        return combo ? combo->currentIndex() : -1;
    }
    void selectTab(int tab) override
    {
        // Checked before anything changes: a bad number throws and leaves the front tab as it was,
        // which unusableTabEntry() relies on for tabs 0 and 3.
        if (tab < 1 || tab > m_tabs->count()) {
            throw Error(QStringLiteral("タブ %1 はありません。").arg(tab));
        }
        m_tabs->setCurrentIndex(tab - 1);
        // Selecting the tab that is already current sends no signal, so the page is set here as
        // well. On a real change showPage() runs twice with the same result.
        showPage(tab - 1);
    }
    void focusCondition(int index) override
    {
        QWidget* w = m_controls.value(index);
        // A control on a hidden page is not visible, so its tab must be selected first.
        // tabEntryReadAtCheckTime() uses this throw to show that the wrong page came to the front.
        if (!w || !w->isVisible() || !w->isEnabled()) {
            throw Error(QStringLiteral("条件 %1 にフォーカスを移せません。").arg(index));
        }
        w->setFocus(Qt::OtherFocusReason);
    }

    QPushButton* outside = nullptr; // a control that is no condition

private:
    void showPage(int current)
    {
        for (int i = 0; i < m_pages.size(); ++i) {
            m_pages.at(i)->setVisible(i == current);
        }
    }

    QTabBar* m_tabs = nullptr;
    QList<QWidget*> m_pages;
    // Keyed by condition index, which starts at 1 and is independent of the tab; value() gives
    // null for an index never added.
    QMap<int, QWidget*> m_controls;
};

struct ControlSpec
{
    QString type;
    int tab;
    // A list position goes through toInt(): "0" is the first entry and "-1" clears the selection.
    QString value; // a field's text, or a list's selected position
};

} // namespace

class TestConditionCheck : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<FormUnderTest> m_form;
    // Held by pointer so that a test can drop it partway, as the real box rows of
    // focusInAnInvalidDateField() do.
    std::unique_ptr<ui::RecordingPresenter> m_messages;

    void writeMainIni(const QStringList& sections)
    {
        QFile file(gMainIniPath);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(sections.join(QLatin1Char('\n')).toUtf8());
    }

    // Builds the window and MAIN.INI from the specs (condition index = position + 1).
    void build(const QList<ControlSpec>& specs, int tabCount = 2)
    {
        m_form = std::make_unique<FormUnderTest>(tabCount);
        QStringList ini { QStringLiteral("[MAIN]\nTABCOUNT=%1").arg(tabCount) };
        // Position 0 is padding, so gControlTypes[index] matches the condition index.
        // gControlCount leaves the padding out: four specs give five entries and a count of 4.
        gControlTypes = QStringList { QString() };
        for (int i = 0; i < specs.size(); ++i) {
            const ControlSpec& s = specs.at(i);
            const int index = i + 1;
            ini << QStringLiteral("[CONTROL%1]\nTYPE=%2\nTAB=%3").arg(index).arg(s.type).arg(s.tab);
            gControlTypes << s.type;
            if (s.type == QLatin1String("COMBO")) {
                auto* combo = m_form->add(index, s.tab, new QComboBox);
                combo->addItems({ QStringLiteral("東京"), QStringLiteral("大阪") });
                // Must follow addItems(), which selects the first entry of an empty list and would
                // undo a -1.
                combo->setCurrentIndex(s.value.toInt());
            } else if (s.type == QLatin1String("NUMBER") || s.type == QLatin1String("DATE")
                || s.type == QLatin1String("date")) {
                // The lower-case word also gets a date field, while gControlTypes and MAIN.INI
                // keep "date". That lets a row show that the type word, not the kind of widget,
                // decides whether the value is checked.
                const auto kind = s.type == QLatin1String("NUMBER") ? ConditionField::Kind::Number
                                                                    : ConditionField::Kind::Date;
                m_form->add(index, s.tab, new ConditionField(kind))->setText(s.value);
            } else if (s.type == QLatin1String("TEXT")) {
                m_form->add(index, s.tab, new QLineEdit(s.value));
            } else if (s.type == QLatin1String("LABEL")) {
                m_form->add(index, s.tab, new QLabel(s.value));
            }
        }
        gControlCount = static_cast<qint16>(specs.size());
        writeMainIni(ini);
        m_form->resize(300, 400);
        m_form->show();
        m_form->activateWindow();
        // hasFocus() is false in a window that is not active, so every focus check below depends
        // on this wait.
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        // Starting on a control that is no condition makes any focus move by the check visible.
        m_form->outside->setFocus(Qt::OtherFocusReason);
        QVERIFY(m_form->outside->hasFocus());
    }

    // Edits only the file; the control stays on the page build() gave it. A null value removes the
    // entry, an empty one leaves "TAB=" with nothing after it.
    void setTab(int index, const QString& value)
    {
        QFile file(gMainIniPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(file.readAll());
        file.close();
        // The closing bracket is part of the search, so [CONTROL1] cannot match [CONTROL10].
        const QString section = QStringLiteral("[CONTROL%1]\n").arg(index);
        const qsizetype at = text.indexOf(section);
        QVERIFY(at >= 0);
        const qsizetype tabAt = text.indexOf(QStringLiteral("TAB="), at);
        const qsizetype end = text.indexOf(QLatin1Char('\n'), tabAt);
        // The last section has no newline after it, so end is -1 and the range runs to the end of
        // the text: "TAB=2" with the value 40000 becomes "TAB=40000".
        text.replace(tabAt, (end < 0 ? text.size() : end) - tabAt,
            value.isNull() ? QString() : QStringLiteral("TAB=") + value);
        writeMainIni({ text });
    }

    // Expects false, the one warning, that control's tab in front and the
    // control focused with the caret at the end.
    void expectFailureAt(int index, int tab, const QString& warning)
    {
        QVERIFY(!ValidateConditions(*m_form));
        settle();
        // Compares the whole list, so a second warning fails too, and a test that calls this twice
        // must clear the recorder in between.
        QCOMPARE(m_messages->texts(), QStringList { warning });
        QCOMPARE(m_messages->messages.front().title, QStringLiteral("警告"));
        QCOMPARE(m_form->currentTab(), tab);
        QVERIFY(m_form->pageShown(tab));
        QWidget* w = m_form->control(index);
        QVERIFY(w->hasFocus());
        if (auto* field = qobject_cast<ConditionField*>(w)) {
            QCOMPARE(field->cursorPosition(), field->text().size());
        }
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void init()
    {
        resetConditionState();
        gMainIniPath = m_dir.filePath(QStringLiteral("MAIN.INI"));
        m_messages = std::make_unique<ui::RecordingPresenter>();
    }

    void cleanup()
    {
        // The window goes while the presenter is still there, so a warning raised during its
        // teardown would be recorded.
        m_form.reset();
        m_messages.reset();
        resetConditionState();
    }

    void noControls()
    {
        build({});
        QVERIFY(ValidateConditions(*m_form));
        QVERIFY(m_messages->messages.empty());
    }

    void rules_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("warning"); // empty: passes

        QTest::newRow("list with its first entry") << "COMBO"
                                                   << "0"
                                                   << "";
        QTest::newRow("list with nothing selected") << "COMBO"
                                                    << "-1" << kChooseCondition;
        QTest::newRow("number still 0") << "NUMBER"
                                        << "0"
                                        << "";
        QTest::newRow("number with a fraction") << "NUMBER"
                                                << "12.5"
                                                << "";
        QTest::newRow("number emptied") << "NUMBER"
                                        << "" << kInvalidNumber;
        QTest::newRow("number with two points") << "NUMBER"
                                                << "1.2.3" << kInvalidNumber;
        QTest::newRow("number point alone") << "NUMBER"
                                            << "." << kInvalidNumber;
        QTest::newRow("number with a letter") << "NUMBER"
                                              << "12a" << kInvalidNumber;
        // Read when the table is built; a run that crosses midnight still holds a valid date.
        QTest::newRow("date of today") << "DATE" << TodayYYYYMMDD() << "";
        QTest::newRow("date of seven characters") << "DATE"
                                                  << "2024030" << kInvalidDate;
        // Eight digits, but 2023 is not divisible by 4 and has no 29 February, so length alone
        // cannot pass a date.
        QTest::newRow("29 February of a common year") << "DATE"
                                                      << "20230229" << kInvalidDate;
        QTest::newRow("empty date") << "DATE"
                                    << "" << kInvalidDate;
        QTest::newRow("empty text field") << "TEXT"
                                          << ""
                                          << "";
        QTest::newRow("label") << "LABEL"
                               << "期間"
                               << "";
        // The same value fails under DATE in the seven-character row above.
        QTest::newRow("type words are case-sensitive") << "date"
                                                       << "2024030"
                                                       << "";
    }
    void rules()
    {
        QFETCH(QString, type);
        QFETCH(QString, value);
        QFETCH(QString, warning);
        // Index 1 sits on the second tab, which is not in front.
        build({ { type, 2, value } });
        if (warning.isEmpty()) {
            QVERIFY(ValidateConditions(*m_form));
            settle();
            QVERIFY(m_messages->messages.empty());
            // The control is on tab 2, so staying on tab 1 shows that a passing check moves
            // nothing.
            QCOMPARE(m_form->currentTab(), 1);
            QVERIFY(m_form->outside->hasFocus());
        } else {
            expectFailureAt(1, 2, warning);
        }
    }

    void firstFailureInIndexOrder()
    {
        // Conditions 2 and 3 are both bad, and 3 is on the tab already in front. Expecting 2 first
        // shows that the index decides, not what is visible.
        build({ { QStringLiteral("LABEL"), 1, QStringLiteral("期間") },
            { QStringLiteral("DATE"), 2, QStringLiteral("2024030") },
            { QStringLiteral("NUMBER"), 1, QStringLiteral("1.2.3") },
            { QStringLiteral("COMBO"), 1, QStringLiteral("0") } });
        // The warning is up before the tab changes or the focus moves.
        int tabDuringWarning = 0;
        QWidget* focusDuringWarning = nullptr;
        // Runs while the warning is being presented, before the check goes on. The starting values
        // 0 and null differ from those expected, so a hook that never ran fails the test.
        m_messages->onPresent = [&](const ui::Message&) {
            tabDuringWarning = m_form->currentTab();
            focusDuringWarning = QApplication::focusWidget();
        };
        expectFailureAt(2, 2, kInvalidDate);
        QCOMPARE(tabDuringWarning, 1);
        QCOMPARE(focusDuringWarning, m_form->outside);
        QVERIFY(!m_form->pageShown(1));

        m_messages->clear();
        // With 5 March 2024 in place condition 2 passes, and the next failure, condition 3, has to
        // bring tab 1 back.
        qobject_cast<ConditionField*>(m_form->control(2))->setText(QStringLiteral("20240305"));
        expectFailureAt(3, 1, kInvalidNumber);

        m_messages->clear();
        qobject_cast<ConditionField*>(m_form->control(3))->setText(QStringLiteral("1.2"));
        QVERIFY(ValidateConditions(*m_form));
        QVERIFY(m_messages->messages.empty());
        // The tab and focus are those left by the previous failure.
        QCOMPARE(m_form->currentTab(), 1);
        QVERIFY(m_form->control(3)->hasFocus());
        // No value was touched.
        QCOMPARE(m_form->conditionText(2), QStringLiteral("20240305"));
        QCOMPARE(m_form->conditionText(3), QStringLiteral("1.2"));
    }

    // MAIN.INI is read again when the check fails: an edited TAB entry names
    // the tab that comes to the front, though the control is not on its page.
    void tabEntryReadAtCheckTime()
    {
        build({ { QStringLiteral("NUMBER"), 2, QString() } });
        setTab(1, QStringLiteral("1"));
        // The control is visible and could take the focus now. The check follows the edited entry
        // to tab 1, which hides it, and focusCondition() throws.
        m_form->selectTab(2);
        QVERIFY_THROWS_EXCEPTION(Error, ValidateConditions(*m_form));
        QCOMPARE(m_messages->texts(), QStringList { kInvalidNumber });
        QCOMPARE(m_form->currentTab(), 1);
        QVERIFY(!m_form->control(1)->hasFocus());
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
        // 40000 exceeds 32767, the largest signed 16-bit value, and must be reported as an
        // overflow. The 3 below fits, but the form has two tabs, so that error comes from
        // selectTab().
        QTest::newRow("too large") << "40000"
                                   << "オーバーフローしました。";
        QTest::newRow("no such tab") << "3"
                                     << "タブ 3 はありません。";
        QTest::newRow("tab 0") << "0"
                               << "タブ 0 はありません。";
    }
    void unusableTabEntry()
    {
        QFETCH(QString, entry);
        QFETCH(QString, error);
        build({ { QStringLiteral("DATE"), 2, QStringLiteral("1") } });
        setTab(1, entry);
        try {
            ValidateConditions(*m_form);
            QFAIL("no error");
        } catch (const Error& e) {
            QVERIFY2(e.description().startsWith(error), qPrintable(e.description()));
            // The tab errors are thrown by this form, which knows neither the section nor the
            // file, so the place is required only for values that could not be converted.
            if (!error.startsWith(QStringLiteral("タブ"))) {
                // Says where the bad value is.
                QVERIFY2(e.description().contains(QStringLiteral("CONTROL1")), qPrintable(e.description()));
                QVERIFY2(e.description().contains(gMainIniPath), qPrintable(e.description()));
            }
        }
        // The warning is recorded even though the check then throws, so it comes before the TAB
        // entry is used.
        QCOMPARE(m_messages->texts(), QStringList { kInvalidDate });
        QCOMPARE(m_form->currentTab(), 1);
    }

    // The focus sits in a date field holding no valid date when the check
    // runs: the user hears about it once, and the focus ends on the failing
    // control.
    void focusInAnInvalidDateField_data()
    {
        // Column otherTab is the tab of condition 1, the one that must fail; condition 2 is always
        // on tab 1. Both dates are too short, so leaving either field could raise a warning of its
        // own.
        QTest::addColumn<int>("focused");
        QTest::addColumn<int>("otherTab");
        QTest::addColumn<int>("failing");
        QTest::addColumn<bool>("realBox");
        for (bool real : { false, true }) {
            const char* box = real ? ", real box" : "";
            QTest::addRow("the failing field itself%s", box) << 1 << 1 << 1 << real;
            QTest::addRow("another field on the same tab%s", box) << 2 << 1 << 1 << real;
            QTest::addRow("another field on another tab%s", box) << 2 << 2 << 1 << real;
        }
    }
    void focusInAnInvalidDateField()
    {
        QFETCH(int, focused);
        QFETCH(int, otherTab);
        QFETCH(int, failing);
        QFETCH(bool, realBox);
        std::unique_ptr<test::MessageBoxCloser> boxes;
        if (realBox) {
            // Without the recorder the warning opens as a real box, which takes activation from
            // the window and so adds focus changes that the recorded rows do not have.
            m_messages.reset();
            boxes = std::make_unique<test::MessageBoxCloser>();
        }
        build({ { QStringLiteral("DATE"), otherTab, QStringLiteral("2024") },
            { QStringLiteral("DATE"), 1, QStringLiteral("20240") } });
        m_form->selectTab(1);
        QWidget* start = m_form->control(focused);
        start->setFocus(Qt::OtherFocusReason);
        QVERIFY(start->hasFocus());
        if (realBox) {
            QVERIFY(!ValidateConditions(*m_form));
            settle();
            if (!m_form->isActiveWindow()) {
                m_form->activateWindow(); // a desktop gives the window back by itself
                QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
            }
            QCOMPARE(boxes->texts, QStringList { kInvalidDate });
            QCOMPARE(m_form->currentTab(), otherTab);
            QCOMPARE(QApplication::focusWidget(), m_form->control(failing));
        } else {
            expectFailureAt(failing, otherTab, kInvalidDate);
            // Gives a late warning, raised by the focus leaving a field, another chance to arrive
            // before the count is checked.
            settle();
            QCOMPARE(m_messages->messages.size(), size_t(1));
        }
        QCOMPARE(m_form->conditionText(2), QStringLiteral("20240"));
    }
};

QTEST_MAIN(TestConditionCheck)
#include "test_condition_check.moc"
