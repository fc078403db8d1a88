/*
 * Exercises a number and a date input field in a real, active window with simulated keys, clicks
 * and focus changes, then checks text, caret, focus and warnings. The editing tests are tables
 * whose steps are short strings played by press(), while the leaving tests put an invalid date in
 * a field, move the focus away and look for one warning and the focus back in place. Warnings are
 * read from the recorder that init() installs, except in the real-box test, which drops it and
 * collects the texts of genuine message boxes. Since a field may react through queued events,
 * settle() usually runs between an action and its checks.
 */
#include "app/conditions/ConditionField.h"
#include "core/definition/DateText.h"
#include "platform/ui/MessageBox.h"
#include "support/MessageBoxCloser.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

using namespace joken;

namespace {

const QString kInvalidDate = QStringLiteral("日付として正しくありません。");

// Keys by name: "Home", "S-Left" (Shift), "C-v" (Ctrl), "A-Up" (Alt),
// "K-5" (keypad); "type:text" types characters; "click:n" presses the mouse
// over character position n, then releases it.
void clickAt(ConditionField* field, int position)
{
    // The position is found by probing the field pixel by pixel along its middle line, so the test
    // depends on neither font nor margins. The first x that maps to the wanted position is used.
    const int y = field->height() / 2;
    int x = 0;
    while (x < field->width() && field->cursorPositionAt(QPoint(x, y)) != position) {
        ++x;
    }
    QVERIFY2(x < field->width(), "no point of the field maps to that position");
    // Press and release are sent apart because the caret is where the mouse put it only in
    // between: once the button is up the field is expected to move it to the end, as caretAtEnd()
    // checks.
    QTest::mousePress(field, Qt::LeftButton, {}, QPoint(x, y));
    QCOMPARE(field->cursorPosition(), position); // the press did place the caret
    QTest::mouseRelease(field, Qt::LeftButton, {}, QPoint(x, y));
}

// Plays one step on the target. A failed check in here, as in the other helpers, returns from the
// helper only; the calling test runs on, so a caller that plays several steps has to look at
// QTest::currentTestFailed() itself.
void press(QWidget* target, const QString& step)
{
    // Everything after the colon is typed character by character, so "-" has no modifier meaning
    // here. A "|" cannot be typed this way, since typing() splits its steps at that character.
    if (step.startsWith(QLatin1String("type:"))) {
        for (QChar c : step.mid(5)) {
            if (c.unicode() < 0x80) {
                QTest::keyClick(target, c.toLatin1());
            } else { // what a keyboard layout may give for a non-ASCII character
                QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
            }
        }
        return;
    }
    // This step needs a target that is a ConditionField, because clickAt() asks it for caret
    // positions.
    if (step.startsWith(QLatin1String("click:"))) {
        clickAt(qobject_cast<ConditionField*>(target), step.mid(6).toInt());
        return;
    }
    Qt::KeyboardModifiers modifiers;
    QString name = step;
    // Strips one modifier per round: "S-C-Left" gives Shift, then Ctrl, and leaves "Left". The
    // size test keeps a key that is itself one character: "K-." becomes "." with the keypad
    // modifier and the loop ends.
    while (name.size() > 2 && name[1] == QLatin1Char('-')) {
        switch (name[0].toLatin1()) {
        case 'S':
            modifiers |= Qt::ShiftModifier;
            break;
        case 'C':
            modifiers |= Qt::ControlModifier;
            break;
        case 'A':
            modifiers |= Qt::AltModifier;
            break;
        case 'K':
            modifiers |= Qt::KeypadModifier;
            break;
        default:
            QFAIL("unknown modifier");
        }
        name = name.mid(2);
    }
    static const QHash<QString, Qt::Key> named = {
        { QStringLiteral("Home"), Qt::Key_Home },
        { QStringLiteral("End"), Qt::Key_End },
        { QStringLiteral("Bksp"), Qt::Key_Backspace },
        { QStringLiteral("Del"), Qt::Key_Delete },
        { QStringLiteral("Ins"), Qt::Key_Insert },
        { QStringLiteral("Left"), Qt::Key_Left },
        { QStringLiteral("Right"), Qt::Key_Right },
        { QStringLiteral("Up"), Qt::Key_Up },
        { QStringLiteral("Down"), Qt::Key_Down },
        { QStringLiteral("Return"), Qt::Key_Return },
        { QStringLiteral("Enter"), Qt::Key_Enter },
        { QStringLiteral("Escape"), Qt::Key_Escape },
    };
    Qt::Key key = named.value(name, Qt::Key_unknown);
    // Qt's key codes for digits, capital letters and the point equal their character codes, so "a"
    // becomes Key_A and "." becomes Key_Period without a table entry.
    if (key == Qt::Key_unknown && name.size() == 1) {
        key = static_cast<Qt::Key>(name[0].toUpper().unicode()); // letters and digits
    }
    // A misspelt key name fails here with the step as its message, instead of sending a key that
    // the field would ignore and letting the row pass for the wrong reason.
    QVERIFY2(key != Qt::Key_unknown, qPrintable(step));
    QTest::keyClick(target, key, modifiers);
}

// Lets queued work run, and whatever that work queues in turn.
void settle()
{
    // Checks that nothing happened mean little unless this ran first: a warning or focus change
    // still in the queue would be missed.
    for (int pass = 0; pass < 4; ++pass) {
        QCoreApplication::processEvents();
    }
}

} // namespace

// Test fixture. QtTest calls init() and cleanup() around each data row, so no row sees the text,
// focus or messages of the one before.
class TestConditionField : public QObject
{
    Q_OBJECT

    std::unique_ptr<QWidget> m_window;
    // The page and the controls below are owned by m_window through Qt's parent chain. These plain
    // pointers are valid from init() until cleanup() destroys the window.
    QWidget* m_page = nullptr;
    ConditionField* m_number = nullptr;
    ConditionField* m_date = nullptr;
    ConditionField* m_otherDate = nullptr;
    QLineEdit* m_text = nullptr;
    QComboBox* m_combo = nullptr;
    QPushButton* m_button = nullptr;
    // Collects warnings instead of showing them for as long as it exists. Resetting it brings back
    // the real message box, which realMessageBox() relies on.
    std::unique_ptr<ui::RecordingPresenter> m_messages;

    ConditionField* field(const QString& kind) { return kind == QLatin1String("date") ? m_date : m_number; }

    // Works only for a visible widget in the active window, as hasFocus() stays false otherwise.
    // That is why init() waits for activation and some tests activate the window again.
    void focusOn(QWidget* w)
    {
        w->setFocus(Qt::OtherFocusReason);
        QVERIFY(w->hasFocus());
    }

private Q_SLOTS:
    // The order in which the controls are added is also their Tab order, and tests depend on it:
    // Tab on the button wraps round to m_number, and hiding the page hands the focus to m_text.
    void init()
    {
        m_messages = std::make_unique<ui::RecordingPresenter>();
        m_window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(m_window.get());
        // The three condition fields get a page of their own so that noLeavingCheck() can hide
        // them together while the controls below stay visible.
        m_page = new QWidget;
        auto* pageLayout = new QVBoxLayout(m_page);
        m_number = new ConditionField(ConditionField::Kind::Number);
        m_date = new ConditionField(ConditionField::Kind::Date);
        m_otherDate = new ConditionField(ConditionField::Kind::Date);
        pageLayout->addWidget(m_number);
        pageLayout->addWidget(m_date);
        pageLayout->addWidget(m_otherDate);
        layout->addWidget(m_page);
        m_text = new QLineEdit;
        m_combo = new QComboBox;
        m_combo->addItems({ QStringLiteral("東京"), QStringLiteral("大阪") });
        m_button = new QPushButton(QStringLiteral("印刷"));
        layout->addWidget(m_text);
        layout->addWidget(m_combo);
        layout->addWidget(m_button);
        // Both date fields start with today's date, so a warning comes only from a field whose
        // text a test has changed.
        m_number->setText(QStringLiteral("0"));
        m_date->setText(todayAsDateDigits());
        m_otherDate->setText(todayAsDateDigits());
        m_window->resize(300, 300);
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }

    void cleanup()
    {
        // The window goes before the recorder, so a warning raised while the window is torn down
        // would be recorded rather than open a modal box that nobody closes.
        m_window.reset();
        m_messages.reset();
        // The clipboard outlives the window. Text left in it could be pasted by a later row that
        // sets none.
        QGuiApplication::clipboard()->clear();
    }

    // Each row starts with the initial text and the focus in the field, plays the steps and
    // compares the final text. Where the caret starts is part of what is tested: a digit typed
    // first goes to the end.
    void typing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("steps"); // separated by "|"
        QTest::addColumn<QString>("expected");

        const QString none;
        QTest::newRow("digit after the initial 0") << "number"
                                                   << "0" << none << "type:5"
                                                   << "05";
        // The click puts the caret between 1 and 2, yet the digit lands at the end. If the caret
        // stayed where the click put it, the result would be "152".
        QTest::newRow("click in the middle, then a digit") << "number"
                                                           << "12" << none << "click:1|type:5"
                                                           << "125";
        // A point replaces the character to the right of the caret, here the 1 of "12", whereas a
        // digit in the same place is inserted and gives "512". At the end there is nothing to
        // replace, so the point is appended.
        QTest::newRow("point after Home overwrites") << "number"
                                                     << "12" << none << "Home|type:."
                                                     << ".2";
        QTest::newRow("point at the end") << "number"
                                          << "12" << none << "type:."
                                          << "12.";
        QTest::newRow("digit after Home inserts") << "number"
                                                  << "12" << none << "Home|type:5"
                                                  << "512";
        QTest::newRow("keypad digits and point") << "number"
                                                 << "1" << none << "K-2|K-."
                                                 << "12.";
        QTest::newRow("backspace removes the last") << "number"
                                                    << "123" << none << "Bksp"
                                                    << "12";
        QTest::newRow("Delete after Home") << "number"
                                           << "12" << none << "Home|Del"
                                           << "2";
        // The last two typed characters are a full-width blank and a full-width 1: a digit by
        // Unicode, but not one the field takes.
        QTest::newRow("letters, signs and blanks ignored") << "number"
                                                           << "12" << none << "type:a-+ ,/Z　１"
                                                           << "12";
        QTest::newRow("Enter and Escape ignored") << "date"
                                                  << "2024" << none << "Return|Enter|Escape"
                                                  << "2024";
        // The final 5 shows that the caret never moved: a Left that worked would give "152".
        // Selections made with Shift are caught by the check after each step in typing().
        QTest::newRow("arrows move nothing and select nothing")
            << "number"
            << "12" << none << "Left|S-Left|C-Left|A-Left|S-C-Left|Up|S-Up|C-Down|Down|K-Left|Right|type:5"
            << "125";
        // The clipboard holds 99 so that a Ctrl+V that worked would show in the text.
        QTest::newRow("Ctrl shortcuts do nothing") << "number"
                                                   << "12"
                                                   << "99"
                                                   << "C-a|C-v|C-u|C-k|C-z|C-y|C-x|type:5"
                                                   << "125";
        QTest::newRow("typing is not undone by Ctrl+Z") << "date"
                                                        << "2024" << none << "type:03|C-z"
                                                        << "202403";
        QTest::newRow("full date field takes no digit") << "date"
                                                        << "20240305" << none << "type:1"
                                                        << "20240305";
        // The 1 is refused at eight characters, backspace leaves "2024030", and the 6 then fits
        // again.
        QTest::newRow("full date field after backspace") << "date"
                                                         << "20240305" << none << "type:1|Bksp|type:6"
                                                         << "20240306";
        // With the caret at the start a point would overwrite the 2. The row makes sure that a
        // refused point does not delete that character first.
        QTest::newRow("point refused by a full field removes nothing") << "date"
                                                                       << "20240305" << none << "Home|type:."
                                                                       << "20240305";
        // The clipboard text is filtered to "23.4" and appended to the 1.
        QTest::newRow("Shift+Insert pastes digits and points only") << "number"
                                                                    << "1"
                                                                    << "a2-3.b4"
                                                                    << "S-Ins"
                                                                    << "123.4";
        // Filtering comes before cutting: the digits are "202403051234", of which the first eight
        // stay. Cutting the raw text at eight characters first would leave only "202403".
        QTest::newRow("pasted date cut at the maximum length") << "date"
                                                               << ""
                                                               << "2024/03/05 -1234"
                                                               << "S-Ins"
                                                               << "20240305";
        QTest::newRow("paste of no digits keeps the text") << "date"
                                                           << "2024"
                                                           << "abc"
                                                           << "S-Ins"
                                                           << "2024";
    }
    void typing()
    {
        QFETCH(QString, kind);
        QFETCH(QString, initial);
        QFETCH(QString, clipboard);
        QFETCH(QString, steps);
        QFETCH(QString, expected);

        ConditionField* f = field(kind);
        f->setText(initial);
        // The clipboard is set only for rows that name a text; for the others it stays as
        // cleanup() left it.
        if (!clipboard.isEmpty()) {
            QGuiApplication::clipboard()->setText(clipboard);
        }
        focusOn(f);
        for (const QString& step : steps.split(QLatin1Char('|'))) {
            press(f, step);
            // Checked after every step, not just at the end, because a later key could remove a
            // selection that should never have appeared.
            QVERIFY2(!f->hasSelectedText(), qPrintable(step));
            // Stops the row when press() or clickAt() has failed, since their checks leave only
            // the helper and the remaining steps would run on a wrong state.
            if (QTest::currentTestFailed()) {
                return;
            }
        }
        QCOMPARE(f->text(), expected);
        QVERIFY(f->hasFocus());
        QVERIFY(m_messages->messages.empty());
    }

    void caretAtEnd_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("focus by Tab") << "tab";
        QTest::newRow("focus by click at the start") << "click";
        QTest::newRow("selection dragged with the mouse") << "drag";
        QTest::newRow("double click on a word") << "double";
        QTest::newRow("right click") << "right";
    }
    // Each way of entering or clicking would leave a plain line edit with a selection or with the
    // caret elsewhere. Here the caret must end at 5, behind the last of the five characters, with
    // nothing selected.
    void caretAtEnd()
    {
        QFETCH(QString, how);
        m_number->setText(QStringLiteral("12345"));
        const int y = m_number->height() / 2;
        if (how == QLatin1String("tab")) {
            focusOn(m_button);
            QTest::keyClick(m_button, Qt::Key_Tab); // round to the first control
        } else if (how == QLatin1String("click")) {
            focusOn(m_text);
            QTest::mouseClick(m_number, Qt::LeftButton, {}, QPoint(1, y));
        } else if (how == QLatin1String("drag")) {
            focusOn(m_number);
            QTest::mousePress(m_number, Qt::LeftButton, {}, QPoint(1, y));
            QTest::mouseMove(m_number, QPoint(m_number->width() - 2, y));
            QTest::mouseRelease(m_number, Qt::LeftButton, {}, QPoint(m_number->width() - 2, y));
        } else if (how == QLatin1String("double")) {
            focusOn(m_number);
            const QPoint middle(m_number->width() / 2, y);
            QTest::mouseClick(m_number, Qt::LeftButton, {}, middle);
            QTest::mouseDClick(m_number, Qt::LeftButton, {}, middle); // selects the word
            QTest::mouseRelease(m_number, Qt::LeftButton, {}, middle);
        } else if (how == QLatin1String("right")) {
            focusOn(m_number);
            QTest::mouseClick(m_number, Qt::RightButton, {}, QPoint(1, y));
            // A context menu may or may not have opened. If it has, it is closed so that it does
            // not stand between the field and the checks below.
            if (QWidget* popup = QApplication::activePopupWidget()) {
                popup->close();
            }
        }
        QVERIFY(m_number->hasFocus());
        QCOMPARE(m_number->cursorPosition(), 5);
        QVERIFY(!m_number->hasSelectedText());
        QCOMPARE(m_number->text(), QStringLiteral("12345"));
    }

    // Pasting from the menu goes through the same filter as Shift+Insert: "03-05x" becomes "0305",
    // which completes "2024" to "20240305".
    void contextMenuPaste()
    {
        // A menu taking the focus is no leaving, even from an invalid date.
        m_date->setText(QStringLiteral("2024"));
        focusOn(m_date);
        QGuiApplication::clipboard()->setText(QStringLiteral("03-05x"));
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), m_date->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(m_date, &event);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QAction* paste = nullptr;
        for (QAction* action : menu->actions()) {
            // The entry is found by its visible Japanese label, so changing that text in the menu
            // means changing it here too.
            if (action->text() == QStringLiteral("貼り付け(&P)")) {
                paste = action;
            }
        }
        QVERIFY(paste && paste->isEnabled());
        paste->trigger();
        menu->close();
        settle();
        m_window->activateWindow(); // a desktop gives the window back by itself
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QCOMPARE(m_date->text(), QStringLiteral("20240305"));
        QVERIFY(m_date->hasFocus());
        QVERIFY(m_messages->messages.empty());
    }

    // Covers two barriers: the field does not ask for an input method, and a commit event sent to
    // it directly is ignored as well, leaving the 0 from init().
    void inputMethodTextRefused()
    {
        focusOn(m_number);
        QVERIFY(!m_number->testAttribute(Qt::WA_InputMethodEnabled));
        QInputMethodEvent event;
        event.setCommitString(QStringLiteral("５"));
        QApplication::sendEvent(m_number, &event);
        QCOMPARE(m_number->text(), QStringLiteral("0"));
    }

    // Only dates are checked on leaving: "1.2.3" and an empty number go through. "2024.3.5" has
    // the full eight characters, so it shows that length alone does not make a date valid, and the
    // 29 February rows need the leap year rule.
    void leavingWithTab_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("leaves");
        QTest::newRow("date of seven characters") << "date"
                                                  << "2024030" << false;
        QTest::newRow("empty date") << "date"
                                    << "" << false;
        QTest::newRow("29 February of a leap year") << "date"
                                                    << "20240229" << true;
        QTest::newRow("29 February of a common year") << "date"
                                                      << "20230229" << false;
        QTest::newRow("date with day 00") << "date"
                                          << "20240100" << false;
        QTest::newRow("date with points") << "date"
                                          << "2024.3.5" << false;
        QTest::newRow("number 1.2.3") << "number"
                                      << "1.2.3" << true;
        QTest::newRow("empty number") << "number"
                                      << "" << true;
    }
    void leavingWithTab()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(bool, leaves);
        ConditionField* f = field(kind);
        // Read before the key is sent: this neighbour is where Tab must lead when the text is
        // accepted.
        QWidget* next = f->nextInFocusChain();
        f->setText(text);
        focusOn(f);
        QTest::keyClick(f, Qt::Key_Tab);
        settle();
        if (leaves) {
            QVERIFY(next->hasFocus());
            QVERIFY(m_messages->messages.empty());
        } else {
            QVERIFY(f->hasFocus());
            QCOMPARE(m_messages->texts(), QStringList { kInvalidDate });
            QCOMPARE(m_messages->messages.front().kind, ui::MessageKind::Warning);
            QCOMPARE(m_messages->messages.front().title, QStringLiteral("警告"));
            // After a refusal the caret stands behind the last character, ready for correction;
            // for the empty date that is position 0.
            QCOMPARE(f->cursorPosition(), text.size());
        }
        QCOMPARE(f->text(), text);
    }

    // Shift+Tab is held back like Tab. There is no settle() here, so the warning and the returned
    // focus are expected as soon as the key has been handled.
    void leavingBackwards()
    {
        m_date->setText(QStringLiteral("2024030"));
        focusOn(m_date);
        QTest::keyClick(m_date, Qt::Key_Backtab);
        QVERIFY(m_date->hasFocus());
        QCOMPARE(m_messages->texts(), QStringList { kInvalidDate });
    }

    // A click on another control of the window: the warning, the focus stays,
    // and the click does nothing there.
    void leavingWithTheMouse_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("push button") << "button";
        QTest::newRow("drop-down list") << "combo";
        QTest::newRow("text field") << "text";
        QTest::newRow("another invalid date field") << "date";
    }
    void leavingWithTheMouse()
    {
        QFETCH(QString, target);
        QWidget* w = target == QLatin1String("button") ? static_cast<QWidget*>(m_button)
            : target == QLatin1String("combo")         ? static_cast<QWidget*>(m_combo)
            : target == QLatin1String("text")          ? static_cast<QWidget*>(m_text)
                                                       : static_cast<QWidget*>(m_otherDate);
        QSignalSpy clicked(m_button, &QPushButton::clicked);
        // This second date is invalid too. In the row that clicks on it, the focus passing through
        // must not add a warning of its own; just one is expected.
        m_otherDate->setText(QStringLiteral("1"));
        m_text->setText(QStringLiteral("abc"));
        m_date->setText(QStringLiteral("2024030"));
        focusOn(m_date);
        QTest::mouseClick(w, Qt::LeftButton);
        settle();
        QVERIFY(m_date->hasFocus());
        QCOMPARE(m_messages->texts(), QStringList { kInvalidDate });
        // The refused click must have no effect on its target: the button does not fire and,
        // below, the list does not open and the text stays.
        QCOMPARE(clicked.count(), 0);
        QVERIFY(!QApplication::activePopupWidget());
        QCOMPARE(m_text->text(), QStringLiteral("abc"));
        QCOMPARE(m_date->text(), QStringLiteral("2024030"));
        QCOMPARE(m_date->cursorPosition(), 7);

        // Once the date is mended the same click goes through.
        QTest::keyClick(m_date, '1');
        // The typed 1 completed the date to "20240301", so leaving is allowed now.
        QTest::mouseClick(w, Qt::LeftButton);
        if (w == m_combo) {
            QWidget* popup = QApplication::activePopupWidget();
            QVERIFY(popup); // the list opened
            popup->close();
        }
        QCOMPARE(QApplication::focusWidget(), w);
        QCOMPARE(clicked.count(), w == m_button ? 1 : 0);
        // Still the one warning from the first click; the second click added none.
        QCOMPARE(m_messages->messages.size(), size_t(1));
    }

    // A focus change made by code is checked like one made by the user, unless a
    // LeaveCheckSuspension is alive at that moment.
    void leavingByProgram()
    {
        m_date->setText(QStringLiteral("2024030"));
        focusOn(m_date);
        m_text->setFocus(Qt::OtherFocusReason);
        settle();
        QVERIFY(m_date->hasFocus());
        QCOMPARE(m_messages->texts(), QStringList { kInvalidDate });

        {
            // The suspension ends with this block, before settle() runs. A check that was merely
            // postponed would therefore still warn and fail the test.
            ConditionField::LeaveCheckSuspension quiet;
            m_text->setFocus(Qt::OtherFocusReason);
        }
        settle();
        QVERIFY(m_text->hasFocus());
        QCOMPARE(m_messages->messages.size(), size_t(1));
    }

    // With the real modal box: the box taking the focus and giving it back
    // is no leaving; one box, and the focus ends in the date field.
    void realMessageBox_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Tab") << "tab";
        QTest::newRow("click on a button") << "click";
        QTest::newRow("focus moved by the program") << "program";
    }
    void realMessageBox()
    {
        QFETCH(QString, how);
        m_messages.reset(); // the program's own QMessageBox
        // Must exist before the focus moves: the real box is modal and holds up the call that
        // opened it until something closes it.
        test::MessageBoxCloser boxes;
        m_date->setText(QStringLiteral("2024030"));
        focusOn(m_date);
        if (how == QLatin1String("tab")) {
            QTest::keyClick(m_date, Qt::Key_Tab);
        } else if (how == QLatin1String("click")) {
            QTest::mouseClick(m_button, Qt::LeftButton);
        } else {
            m_text->setFocus(Qt::OtherFocusReason);
        }
        settle();
        QCOMPARE(boxes.texts, QStringList { kInvalidDate });
        // QApplication::focusWidget() reports a widget only while one of the application's windows
        // is active, so activation has to come before the comparison below.
        if (!m_window->isActiveWindow()) {
            m_window->activateWindow(); // a desktop gives the window back by itself
            QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        }
        QCOMPARE(QApplication::focusWidget(), m_date);
        // Giving the window and the field their focus back could start another check, so the count
        // is taken once more after the queue has run.
        settle();
        QCOMPARE(boxes.texts.size(), 1);
    }

    // Losing the focus in ways that are no move to another control of the
    // window never warns and never holds the user.
    void noLeavingCheck_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("another window activated") << "window";
        QTest::newRow("menu opened") << "menu";
        QTest::newRow("window closed") << "close";
        QTest::newRow("page hidden") << "hide";
        QTest::newRow("focus cleared") << "clear";
    }
    // The date has seven digits throughout, so a leaving check that ran by mistake would be seen
    // as a recorded warning.
    void noLeavingCheck()
    {
        QFETCH(QString, how);
        m_date->setText(QStringLiteral("2024030"));
        focusOn(m_date);
        QWidget other;
        QMenu menu;
        if (how == QLatin1String("window")) {
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
        } else if (how == QLatin1String("menu")) {
            menu.addAction(QStringLiteral("終了"));
            menu.popup(m_window->mapToGlobal(QPoint(5, 5)));
            QVERIFY(QTest::qWaitForWindowExposed(&menu));
            QCOMPARE(QApplication::activePopupWidget(), &menu);
            menu.close();
        } else if (how == QLatin1String("close")) {
            // close() returning true shows that the invalid date does not keep the window open.
            QVERIFY(m_window->close());
            QVERIFY(!m_window->isVisible());
        } else if (how == QLatin1String("hide")) {
            // Hiding the page makes Qt pass the focus to the next visible control. It does land on
            // another control of the window, but because the field vanished, not because the user
            // left it.
            m_page->hide();
            QVERIFY(m_text->hasFocus());
        } else if (how == QLatin1String("clear")) {
            m_date->clearFocus();
        }
        settle();
        QVERIFY(m_messages->messages.empty());
        QCOMPARE(m_date->text(), QStringLiteral("2024030"));
    }
};

QTEST_MAIN(TestConditionField)
#include "test_condition_field.moc"
