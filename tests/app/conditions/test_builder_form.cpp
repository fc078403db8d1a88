/*
 * Runs buildConditionForm against MAIN.INI texts and checks the widgets, the run's definition and
 * the recorded message boxes. A test writes its text into a fresh MainIniFolder, makes a ReportRun
 * on that folder and passes it with a TestWindow to the build; no state is carried from one test
 * to the next. The RecordingPresenter has to exist before the build so that its boxes end up in
 * messages. Tests that send clicks or expect a widget to gain the focus first show the window and
 * wait until it is exposed. Conditions and tabs count from 1, as their sections in MAIN.INI do,
 * and index 0 belongs to the hidden templates and their page.
 */
#include "app/conditions/ConditionBuilder.h"
#include "app/conditions/ConditionCheck.h"
#include "app/conditions/ConditionForm.h"
#include "core/definition/ConditionRules.h"
#include "core/definition/DateText.h"
#include "core/report/ReportRun.h"
#include "platform/Error.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Twips.h"
#include "support/MainIniFolder.h"

#include <QTest>

using namespace joken;
using joken::test::exampleMainIni;
using joken::test::exampleWith;
using joken::test::MainIniFolder;
using joken::test::withKey;

namespace {

// A bare window that carries the form on itself, as the main window does on
// its client area.
class TestWindow : public QWidget, public ConditionWindow
{
public:
    // The QWidget and ConditionWindow bases are complete here, but form is set only when the
    // ConditionForm constructor returns, so that constructor must not call conditionForm() on the
    // window it is given.
    TestWindow()
        : form(new ConditionForm(this))
    {
    }

    void setCaption(const QString& caption) override { setWindowTitle(caption); }
    // Each of the two setters keeps the other dimension as it is, so they may be called in either
    // order. No room is taken off for a window frame: the outer size becomes the widget's own
    // size, which lets buildsTheExample compare window.size() with the converted numbers directly.
    void setOuterHeight(float twips) override { resize(width(), ui::twipsToPixelsY(twips, this)); }
    void setOuterWidth(float twips) override { resize(ui::twipsToPixelsX(twips, this), height()); }
    ConditionForm& conditionForm() override { return *form; }

    ConditionForm* form;
};

// Expected places and sizes go through the same conversion as the window's own, so no pixel
// numbers tied to one screen resolution stand in the tests. A twip is 1/1440 inch: at 96 dpi, 360
// twips make 24 pixels.
int px(double twips)
{
    return ui::twipsToPixelsX(twips);
}
// Kept apart from px because the horizontal and vertical resolution of a screen may differ.
int py(double twips)
{
    return ui::twipsToPixelsY(twips);
}

// The centre of tab n's caption, in window coordinates.
QPoint tabCaptionCentre(const ConditionForm& form, int n, const QWidget& window)
{
    // Tab n has index n - 1 in the bar, whose rectangles are in its own coordinates. mapTo needs
    // the window to be an ancestor of the bar.
    TabStrip* bar = form.tabFrame()->tabBar();
    return bar->mapTo(&window, bar->tabRect(n - 1).center());
}

// The widget of condition i, whatever its kind.
QWidget* controlOf(const ConditionForm& form, int i)
{
    // An accessor gives null when condition i is of another kind, and a condition sits in one
    // array only, so the order of the calls does not matter. The element type is spelled out
    // because the accessors return different pointer types, from which a plain braced list could
    // not be deduced.
    for (QWidget* w : std::initializer_list<QWidget*> {
             form.label(i), form.list(i), form.textField(i), form.numberField(i), form.dateField(i) }) {
        if (w) {
            return w;
        }
    }
    // Reached for an index without a control and for a kind not asked for above, such as a check
    // list. The caller has to test for null.
    return nullptr;
}

} // namespace

// Qt Test runs the private slots as tests; one whose name ends in _data supplies the rows for the
// slot of the same name without that ending, which then runs once per row.
class TestBuilderForm : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The other tests build on the layout pinned here: tab 1 holds the label (1) and the date (2),
    // tab 2 the combo (3) and the number (4).
    void buildsTheExample()
    {
        MainIniFolder folder;
        folder.write(exampleMainIni());
        ui::RecordingPresenter boxes;
        TestWindow window;
        ReportRun run(folder.path());
        ConditionForm& form = *window.form;

        QVERIFY(buildConditionForm(window, run));
        QVERIFY(boxes.messages.empty());
        QCOMPARE(window.windowTitle(), QStringLiteral("Sales by customer"));
        QCOMPARE(window.size(), QSize(px(7905), py(4635)));

        // The definition the check and the query walk.
        QCOMPARE(run.mainIniPath(), folder.path() + QStringLiteral("/MAIN.INI"));
        // QCOMPARE wants the same type on both sides, hence the qint16.
        QCOMPARE(run.definition().tabCount, qint16(2));
        QCOMPARE(run.definition().controls.size(), 4);
        // The empty entry at the front makes the index equal the condition's number, so four
        // controls give five entries.
        QCOMPARE(run.definition().typeRecord(),
            QStringList({ QString(), QStringLiteral("LABEL"), QStringLiteral("DATE"), QStringLiteral("COMBO"),
                QStringLiteral("NUMBER") }));

        // Tabs, keys and pages.
        QCOMPARE(form.tabCount(), 2);
        QCOMPARE(form.tabFrame()->tabText(0), QStringLiteral("Period"));
        QCOMPARE(form.tabFrame()->tabText(1), QStringLiteral("Customer"));
        QCOMPARE(form.tabKey(1), QStringLiteral("KEY1"));
        QCOMPARE(form.tabKey(2), QStringLiteral("KEY2"));
        QCOMPARE(form.selectedTab(), 1);
        // isHidden is asked rather than isVisible because the window has not been shown: isVisible
        // would be false for every page, the selected one included.
        QVERIFY(form.page(0)->isHidden());
        QVERIFY(!form.page(1)->isHidden());
        QVERIFY(form.page(2)->isHidden());
        for (int n = 0; n <= 2; ++n) {
            // The pages lie on top of each other and selecting a tab only changes which one is
            // hidden. They share one position here because no control of the example reaches up
            // under the captions; controlAtTheTopOfAPage covers the other case.
            QCOMPARE(form.page(n)->pos(), QPoint(px(120), py(540)));
        }

        // Each control on its page, at its place, in its array only.
        QLabel* label = form.label(1);
        QVERIFY(label);
        QCOMPARE(label->parentWidget(), form.page(1));
        QCOMPARE(label->text(), QStringLiteral("From"));
        QCOMPARE(label->pos(), QPoint(px(360), py(480)));
        QCOMPARE(label->size(), label->sizeHint()); // sized to its text
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QVERIFY(!form.list(1) && !form.dateField(1));

        ConditionField* date = form.dateField(2);
        QVERIFY(date);
        QCOMPARE(date->parentWidget(), form.page(1));
        QCOMPARE(date->geometry(), QRect(px(360), py(780), px(975), py(285)));
        QCOMPARE(date->text(), todayAsDateDigits());
        QCOMPARE(date->maxLength(), 8);
        QVERIFY(date->alignment() & Qt::AlignRight);
        // Without this attribute no input method can compose text into the field, which is meant
        // for digits. The text field only carries a hint that Latin input is preferred.
        QVERIFY(!date->testAttribute(Qt::WA_InputMethodEnabled));

        QComboBox* combo = form.list(3);
        QVERIFY(combo);
        QCOMPARE(combo->parentWidget(), form.page(2));
        QCOMPARE(combo->geometry(), QRect(px(360), py(480), px(1815), py(315)));
        QVERIFY(!combo->isEditable());
        QCOMPARE(combo->count(), 2);
        // The build leaves the first entry chosen, so the condition has a text before the user
        // touches the list.
        QCOMPARE(form.comboSelectedIndex(3), 0);
        QCOMPARE(form.conditionText(3), QStringLiteral("East"));

        ConditionField* number = form.numberField(4);
        QVERIFY(number);
        QCOMPARE(number->parentWidget(), form.page(2));
        QCOMPARE(number->geometry(), QRect(px(360), py(1200), px(1995), py(285)));
        QCOMPARE(number->text(), QStringLiteral("0"));
        QCOMPARE(number->maxLength(), 10);
        QVERIFY(number->alignment() & Qt::AlignRight);
        QVERIFY(!number->testAttribute(Qt::WA_InputMethodEnabled));

        // The templates stay hidden, never conditions.
        QVERIFY(form.label(0)->isHidden());
        QVERIFY(form.numberField(0)->isHidden());
    }

    void textFieldAndLengthLimit_data()
    {
        QTest::addColumn<QString>("maxLength");
        QTest::addColumn<int>("expected");
        // A MAXLENGTH of 0 means no limit rather than no characters: the field then keeps 32767,
        // the default of QLineEdit.
        QTest::newRow("no limit") << QStringLiteral("0") << 32767;
        QTest::newRow("limit 20") << QStringLiteral("20") << 20;
    }
    void textFieldAndLengthLimit()
    {
        QFETCH(QString, maxLength);
        QFETCH(int, expected);
        MainIniFolder folder;
        // Only the type and the length of CONTROL4 change, so the field keeps the place and size
        // of the example's number field. That is where the 1995 and 285 below come from.
        QString ini = exampleWith(QStringLiteral("CONTROL4"), QStringLiteral("TYPE"), QStringLiteral("TEXT"));
        ini = withKey(ini, QStringLiteral("CONTROL4"), QStringLiteral("MAXLENGTH"), maxLength);
        folder.write(ini);
        ui::RecordingPresenter boxes;
        TestWindow window;
        ReportRun run(folder.path());
        QVERIFY(buildConditionForm(window, run));
        QLineEdit* text = window.form->textField(4);
        QVERIFY(text);
        QVERIFY(!window.form->numberField(4));
        QCOMPARE(text->text(), QString());
        QCOMPARE(text->maxLength(), expected);
        QCOMPARE(text->width(), px(1995));
        QCOMPARE(text->height(), py(285));
        QVERIFY(text->alignment() & Qt::AlignLeft);
        QVERIFY(text->inputMethodHints() & Qt::ImhPreferLatin);
    }

    void clickingATabShowsItsPage()
    {
        MainIniFolder folder;
        folder.write(exampleMainIni());
        ui::RecordingPresenter boxes;
        TestWindow window;
        ReportRun run(folder.path());
        QVERIFY(buildConditionForm(window, run));
        window.show();
        // windowHandle() is null until the native window exists, and the clicks below are sent
        // through it.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ConditionForm& form = *window.form;

        // Through the window, as the pointer would: the visible page overlaps
        // the captions' lower edge and must not swallow the click.
        const QPoint customer = tabCaptionCentre(form, 2, window);
        // Makes sure the page really covers this point. Without the overlap the click would reach
        // the caption anyway and prove nothing.
        QVERIFY(form.page(1)->geometry().contains(customer));
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, customer);
        QCOMPARE(form.selectedTab(), 2);
        QVERIFY(form.page(1)->isHidden());
        QVERIFY(!form.page(2)->isHidden());
        // isVisible also takes the ancestors into account, so this fails if the page is hidden
        // although the list itself is not.
        QVERIFY(form.list(3)->isVisible());
        QVERIFY(!form.dateField(2)->isVisible());

        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, tabCaptionCentre(form, 1, window));
        QCOMPARE(form.selectedTab(), 1);
        QVERIFY(!form.page(1)->isHidden());
        QVERIFY(form.page(2)->isHidden());

        // Controls on the visible page still take the click.
        QLineEdit* date = form.dateField(2);
        QTest::mouseClick(
            window.windowHandle(), Qt::LeftButton, {}, date->mapTo(&window, date->rect().center()));
        QCOMPARE(QApplication::focusWidget(), date);
    }

    // A control placed at the very top of its page (or anywhere up under the
    // captions) is shown whole and takes the pointer, the captions stay whole
    // and take clicks, and the page's controls keep their distances.
    void controlAtTheTopOfAPage_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("control"); // moved to TOP=top
        QTest::addColumn<int>("top");
        QTest::addColumn<QString>("other"); // stays where the example has it
        QTest::addColumn<int>("otherTop");
        QTest::addColumn<bool>("pageMoves");
        QTest::newRow("label at 0") << 1 << "CONTROL1" << 0 << "CONTROL2" << 780 << true;
        QTest::newRow("date at 0") << 1 << "CONTROL2" << 0 << "CONTROL1" << 480 << true;
        QTest::newRow("list at 0") << 2 << "CONTROL3" << 0 << "CONTROL4" << 1200 << true;
        // Shows that any place under the captions counts, not just 0. It is also where rounding
        // can matter, since each TOP is turned into pixels by itself: at 15 twips to the pixel,
        // 480 and 100 cut down to 32 and 6, which are 26 apart, while their difference of 380
        // gives 25. The distance check therefore allows one pixel.
        QTest::newRow("number at 100") << 2 << "CONTROL4" << 100 << "CONTROL3" << 480 << true;
        // 480 is the example's own TOP, so this row is the counterpart in which the page has to
        // stay where it was.
        QTest::newRow("as designed") << 1 << "CONTROL1" << 480 << "CONTROL2" << 780 << false;
    }
    void controlAtTheTopOfAPage()
    {
        QFETCH(int, tab);
        QFETCH(QString, control);
        QFETCH(int, top);
        QFETCH(QString, other);
        QFETCH(int, otherTop);
        QFETCH(bool, pageMoves);
        MainIniFolder folder;
        folder.write(exampleWith(control, QStringLiteral("TOP"), QString::number(top)));
        ui::RecordingPresenter boxes;
        TestWindow window;
        ReportRun run(folder.path());
        QVERIFY(buildConditionForm(window, run));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ConditionForm& form = *window.form;
        // The rows on tab 2 need their page in front, because isVisible and childAt below only
        // count widgets that are shown.
        form.selectTab(tab);

        // "CONTROL" has seven letters, so "CONTROL3" leaves "3", the condition's number.
        QWidget* moved = controlOf(form, control.mid(7).toInt());
        QWidget* kept = controlOf(form, other.mid(7).toInt());
        QVERIFY(moved && kept);

        TabStrip* bar = form.tabFrame()->tabBar();
        // The bar's height is one past its last row, so a control whose top equals this value
        // touches the captions without sharing a row with them.
        const int captionsBottom = bar->mapTo(&window, QPoint(0, bar->height())).y();
        QFrame* page = form.page(tab);
        for (QWidget* w : { moved, kept }) {
            QVERIFY(w->isVisible());
            const QRect inWindow(w->mapTo(&window, QPoint(0, 0)), w->size());
            // Below the captions, not over them.
            QVERIFY2(inWindow.top() >= captionsBottom,
                qPrintable(QStringLiteral("%1 starts at y=%2, the captions end at y=%3")
                               .arg(w->objectName())
                               .arg(inWindow.top())
                               .arg(captionsBottom)));
            // Nothing of it is cut away from the page.
            const QRegion shape = page->mask().isEmpty() ? QRegion(page->rect()) : page->mask();
            // An empty mask means the page is not clipped, so its whole rectangle counts. Both
            // regions are in page coordinates, as the control is a direct child of the page;
            // whatever is left after the subtraction would be cut away on screen.
            QVERIFY(QRegion(w->geometry()).subtracted(shape).isEmpty());
            // The pointer finds it at its corners and centre.
            for (const QPoint at : { inWindow.topLeft() + QPoint(1, 1), inWindow.center(),
                     inWindow.topRight() + QPoint(-1, 1) }) {
                // childAt returns the innermost widget, which may be a part inside the control, so
                // a descendant counts as a hit too. The points lie one pixel inside the corners.
                QWidget* hit = window.childAt(at);
                QVERIFY2(hit == w || w->isAncestorOf(hit), qPrintable(w->objectName()));
            }
        }
        // The page's controls keep their distances.
        QVERIFY(std::abs((kept->y() - moved->y()) - py(otherTop - top)) <= 1);
        // Page 0 serves as the reference for the usual position, the one all pages share in
        // buildsTheExample.
        QCOMPARE(page->pos() != form.page(0)->pos(), pageMoves);

        // Every caption is whole and takes the click, also just above its lower edge.
        for (int n = form.tabCount(); n >= 1; --n) {
            const QRect caption = bar->tabRect(n - 1);
            // QRect::bottom() is the last row inside the caption, so this is two rows above it, in
            // the strip where a page can overlap the bar.
            const QPoint low = bar->mapTo(&window, QPoint(caption.center().x(), caption.bottom() - 2));
            QCOMPARE(window.childAt(low), static_cast<QWidget*>(bar));
            QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, low);
            QCOMPARE(form.selectedTab(), n);
        }
        QVERIFY(boxes.messages.empty());
    }

    void selectAndFocusByCode()
    {
        MainIniFolder folder;
        // CHECK yields no control, yet the build succeeds and the later conditions keep their
        // numbers. Index 1 is thus a gap, while 2 to 4 can be used as before.
        folder.write(
            exampleWith(QStringLiteral("CONTROL1"), QStringLiteral("TYPE"), QStringLiteral("CHECK")));
        ui::RecordingPresenter boxes;
        TestWindow window;
        ReportRun run(folder.path());
        QVERIFY(buildConditionForm(window, run));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ConditionForm& form = *window.form;

        // A control on a hidden page cannot take the focus.
        QVERIFY_THROWS_EXCEPTION(Error, form.focusCondition(4));
        // Nor can an index without a control.
        QVERIFY_THROWS_EXCEPTION(Error, form.focusCondition(1));
        QVERIFY_THROWS_EXCEPTION(Error, form.conditionText(1));
        // Condition 4 exists but is a number field, and asking it for a selected entry throws
        // rather than giving some default.
        QVERIFY_THROWS_EXCEPTION(Error, form.comboSelectedIndex(4));

        form.selectTab(2);
        QCOMPARE(form.selectedTab(), 2);
        QVERIFY(!form.page(2)->isHidden());
        form.numberField(4)->setText(QStringLiteral("123"));
        // Puts the cursor in the middle on purpose: finding it at 3, the length of "123", after
        // focusCondition shows that the call moves it to the end.
        form.numberField(4)->setCursorPosition(1);
        form.focusCondition(4);
        // The focus may arrive only after events have been processed, so the comparison is
        // retried.
        QTRY_COMPARE(QApplication::focusWidget(), form.numberField(4));
        QCOMPARE(form.numberField(4)->cursorPosition(), 3);
        QCOMPARE(form.conditionText(4), QStringLiteral("123"));

        // Selecting the tab already shown shows its page all the same.
        form.page(2)->hide();
        form.selectTab(2);
        QVERIFY(!form.page(2)->isHidden());

        // 0 is the template page and 3 lies past the last tab. Both throw, so neither is clamped
        // to a valid tab.
        QVERIFY_THROWS_EXCEPTION(Error, form.selectTab(0));
        QVERIFY_THROWS_EXCEPTION(Error, form.selectTab(3));
    }

    void checkBringsTheFailingControlForward()
    {
        MainIniFolder folder;
        folder.write(exampleMainIni());
        ui::RecordingPresenter boxes;
        TestWindow window;
        ReportRun run(folder.path());
        QVERIFY(buildConditionForm(window, run));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ConditionForm& form = *window.form;
        // An empty result means nothing was refused, so the values a fresh form starts with pass
        // the check. This also makes sure that the refusal below comes from the changed field
        // alone.
        QVERIFY(!checkConditions(run.definition(), form.values(run.definition())));

        form.numberField(4)->setText(QStringLiteral("1.2.3"));
        const auto refusal = checkConditions(run.definition(), form.values(run.definition()));
        QVERIFY(refusal);
        QCOMPARE(refusal->warning, QStringLiteral("数値として正しくありません。"));
        // The tab is passed in from the run, not looked up in the form, and has to be selected
        // before the focus is set, since a control on a hidden page cannot take it.
        focusCondition(form, refusal->index, run.tabOf(refusal->index));
        QCOMPARE(form.selectedTab(), 2);
        QVERIFY(!form.page(2)->isHidden());
        QTRY_COMPARE(QApplication::focusWidget(), form.numberField(4));

        // MAIN.INI edited meanwhile: the tab it names now is selected, the
        // control's own page stays hidden and cannot give it the focus.
        form.selectTab(1);
        folder.write(exampleWith(QStringLiteral("CONTROL4"), QStringLiteral("TAB"), QStringLiteral("1")));
        // tabOf answers from MAIN.INI as it stands now: 2 before the edit, 1 after it. The form is
        // not rebuilt, so the field itself still sits on page 2.
        QCOMPARE(run.tabOf(4), 1);
        QVERIFY_THROWS_EXCEPTION(Error, focusCondition(form, 4, run.tabOf(4)));
        QCOMPARE(form.selectedTab(), 1);
    }

    void controlOnTheTemplatePage()
    {
        MainIniFolder folder;
        // TAB=0 is accepted by the build, but the page it names has no caption and selectTab(0)
        // throws, so the control can never be brought into view.
        folder.write(exampleWith(QStringLiteral("CONTROL2"), QStringLiteral("TAB"), QStringLiteral("0")));
        ui::RecordingPresenter boxes;
        TestWindow window;
        ReportRun run(folder.path());
        QVERIFY(buildConditionForm(window, run));
        window.show();
        ConditionForm& form = *window.form;
        QCOMPARE(form.dateField(2)->parentWidget(), form.page(0));
        QVERIFY(!form.dateField(2)->isVisible());
        form.selectTab(1);
        QVERIFY(!form.dateField(2)->isVisible());
        QVERIFY_THROWS_EXCEPTION(Error, form.focusCondition(2));
    }

    void twoDateFieldsStartOnTheSameDay()
    {
        MainIniFolder folder;
        folder.write(exampleWith(QStringLiteral("CONTROL1"), QStringLiteral("TYPE"), QStringLiteral("DATE")));
        ui::RecordingPresenter boxes;
        TestWindow window;
        ReportRun run(folder.path());
        QVERIFY(buildConditionForm(window, run));
        QVERIFY(window.form->dateField(1) && window.form->dateField(2));
        QCOMPARE(window.form->dateField(1)->text(), window.form->dateField(2)->text());
        // Two equal but empty texts would pass the comparison above, so the content is checked as
        // well.
        QVERIFY(isValidDateDigits(window.form->dateField(1)->text()));
    }

    void noControls()
    {
        MainIniFolder folder;
        folder.write(
            exampleWith(QStringLiteral("CONTROL_COUNT"), QStringLiteral("COUNT"), QStringLiteral("0")));
        ui::RecordingPresenter boxes;
        TestWindow window;
        ReportRun run(folder.path());
        QVERIFY(buildConditionForm(window, run));
        QVERIFY(run.definition().controls.isEmpty());
        // Without controls the record has no empty front entry either, so its size is not simply
        // the count plus one.
        QVERIFY(run.definition().typeRecord().isEmpty());
        QCOMPARE(window.form->tabCount(), 2);
        // findChildren searches all levels, so the page holds no widget at all, though its tab is
        // still there.
        QVERIFY(window.form->page(1)->findChildren<QWidget*>().isEmpty());
    }

    void failedBuildShowsTwoBoxes_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("ini");
        QTest::addColumn<QString>("where");
        // The first box names the key that stopped the build. With no file there is no value to
        // quote, so the text expected here ends at the key, while the rows below include the value
        // that was read.
        QTest::newRow("MAIN.INI missing") << false << QString() << QStringLiteral("[FORM] HEIGHT");
        // The controls are set to none as well, so that no control refers to a tab that is gone
        // and the tab count is the only thing left to refuse.
        QTest::newRow("no tabs") << true
                                 << withKey(exampleWith(QStringLiteral("TAB_COUNT"), QStringLiteral("COUNT"),
                                                QStringLiteral("0")),
                                        QStringLiteral("CONTROL_COUNT"), QStringLiteral("COUNT"),
                                        QStringLiteral("0"))
                                 << QStringLiteral("[TAB_COUNT] COUNT = \"0\"");
        QTest::newRow("combo with no entries")
            << true
            << exampleWith(QStringLiteral("CONTROL3"), QStringLiteral("ITEM_COUNT"), QStringLiteral("0"))
            << QStringLiteral("[CONTROL3] ITEM_COUNT = \"0\"");
    }
    void failedBuildShowsTwoBoxes()
    {
        QFETCH(bool, present);
        QFETCH(QString, ini);
        QFETCH(QString, where);
        MainIniFolder folder;
        // Writing an empty text instead would create the file, which is not the case the first row
        // is about.
        if (present) {
            folder.write(ini);
        }
        ui::RecordingPresenter boxes;
        TestWindow window;
        ReportRun run(folder.path());
        QVERIFY(!buildConditionForm(window, run));
        // The order matters: first the box that says where the definition failed, then the general
        // one with its fixed text.
        QCOMPARE(boxes.messages.size(), size_t(2));
        QCOMPARE(boxes.messages[0].kind, ui::MessageKind::Error);
        QCOMPARE(boxes.messages[0].title, QStringLiteral("エラー"));
        QVERIFY2(boxes.messages[0].text.contains(where), qPrintable(boxes.messages[0].text));
        QCOMPARE(boxes.messages[1].kind, ui::MessageKind::Error);
        QCOMPARE(boxes.messages[1].text, QStringLiteral("INIファイルの設定が正しくありません。"));
        QVERIFY_THROWS_EXCEPTION(Error, run.definition()); // nothing half-loaded
    }
};

QTEST_MAIN(TestBuilderForm)
#include "test_builder_form.moc"
