#pragma once

#include <QClipboard>
#include <QLineEdit>

namespace joken {

// The number field and the date field of the condition window.
//
// Both take only digits and "." from the keyboard, keep the caret at the end
// of the text (it goes there on focus and on every mouse release, the arrow
// keys do nothing), and take no input-method input. Pasted text keeps only
// its digits and points. A date field holding no valid date cannot be left
// for another control of its window: the user is warned and the focus stays.
// Alt+Down and F4 in a date field ask for its calendar (DateCalendar).
class ConditionField : public QLineEdit
{
    Q_OBJECT
public:
    enum class Kind { Number, Date };

    ConditionField(Kind kind, QWidget* parent = nullptr);
    Kind kind() const { return m_kind; }

    // Pastes the clipboard's digits and points at the caret (replacing a
    // selection), as far as the maximum length allows.
    void pasteDigits(QClipboard::Mode mode = QClipboard::Clipboard);

    // While one of these lives, no date field checks its text on leaving:
    // for code that moves the focus on purpose after warning itself.
    class LeaveCheckSuspension
    {
    public:
        LeaveCheckSuspension();
        ~LeaveCheckSuspension();
        LeaveCheckSuspension(const LeaveCheckSuspension&) = delete;
        LeaveCheckSuspension& operator=(const LeaveCheckSuspension&) = delete;
    };
    static bool leaveCheckSuspended();

Q_SIGNALS:
    // A date field's calendar keys (Alt+Down, F4) were pressed.
    void calendarRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void moveCaretToEnd();
    void typeCharacter(QChar c);
    bool mustStay() const;
    bool canTabAway(bool next) const;
    void reclaimFocus();

    Kind m_kind;
    bool m_reclaimPending = false;
    QObject* m_swallower = nullptr; // eats the click that tried to leave
};

} // namespace joken
