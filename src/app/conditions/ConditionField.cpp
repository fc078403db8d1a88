#include "app/conditions/ConditionField.h"

#include "core/definition/ConditionRules.h"
#include "core/definition/DateText.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

namespace joken {
namespace {

const QString kInvalidDate = QStringLiteral("日付として正しくありません。");

// What the field templates set before the builder adjusts them.
constexpr int kNumberMaxLength = 18;
constexpr int kDateMaxLength = kDateFieldLength;

int g_leaveCheckSuspensions = 0;

// Eats the rest of a mouse action (press, moves, release, wheel, context
// menu) aimed at a widget: the click that tried to take the focus away from a
// date field must not also press a button or open a list there. Not the main
// window's busy filter (MainWindow::holdsInputWhileBusy), which holds every
// input of that one window, keys included, for a whole report: this one
// lasts one mouse action, in every window, and leaves the keys alone.
class LeaveClickSwallower : public QObject
{
public:
    using QObject::QObject;

    void arm()
    {
        if (!m_armed) {
            qApp->installEventFilter(this);
            m_armed = true;
        }
    }
    void disarm()
    {
        if (m_armed) {
            qApp->removeEventFilter(this);
            m_armed = false;
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!watched->isWidgetType()) {
            return false;
        }
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
            return true;
        default:
            return false;
        }
    }

private:
    bool m_armed = false;
};

} // namespace

ConditionField::LeaveCheckSuspension::LeaveCheckSuspension()
{
    ++g_leaveCheckSuspensions;
}

ConditionField::LeaveCheckSuspension::~LeaveCheckSuspension()
{
    --g_leaveCheckSuspensions;
}

bool ConditionField::leaveCheckSuspended()
{
    return g_leaveCheckSuspensions > 0;
}

ConditionField::ConditionField(Kind kind, QWidget* parent)
    : QLineEdit(parent)
    , m_kind(kind)
{
    setAlignment(Qt::AlignRight);
    setMaxLength(kind == Kind::Date ? kDateMaxLength : kNumberMaxLength);
    // Keys reach the field as plain characters, never through an input method.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    // Dropped text would bypass the character filter.
    setAcceptDrops(false);
}

void ConditionField::moveCaretToEnd()
{
    deselect();
    setCursorPosition(static_cast<int>(text().size()));
}

void ConditionField::typeCharacter(QChar c)
{
    const QString before = text();
    insert(QString(c));
    // A "." overwrites the character after it. Only when it went in: a full
    // field that refuses the "." keeps its text.
    if (c == QLatin1Char('.') && text() != before && cursorPosition() < text().size()) {
        del();
    }
}

void ConditionField::pasteDigits(QClipboard::Mode mode)
{
    if (isReadOnly()) {
        return;
    }
    QString kept;
    const QString pasted = QGuiApplication::clipboard()->text(mode);
    for (QChar c : pasted) {
        if (isNumberFieldCharacter(c)) {
            kept += c;
        }
    }
    if (!kept.isEmpty()) {
        insert(kept); // cut at the maximum length
    }
}

void ConditionField::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool calendarKey = (event->key() == Qt::Key_Down && modifiers == Qt::AltModifier)
        || (event->key() == Qt::Key_F4 && modifiers == Qt::NoModifier);
    if (m_kind == Kind::Date && calendarKey) {
        event->accept();
        Q_EMIT calendarRequested();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        event->accept(); // the caret stays put, with any modifier
        return;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Insert:
        if (event->matches(QKeySequence::Paste)) { // Shift+Insert
            pasteDigits();
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        return;
    default:
        break;
    }

    const QString typed = event->text();
    const bool command = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (!command && typed.size() == 1 && isNumberFieldCharacter(typed.front())) {
        typeCharacter(typed.front());
        event->accept();
        return;
    }
    // Any other character (letters, signs, blanks, Ctrl+C/V/X/Z/A ...) is
    // dropped. Keys without a character (function keys, Escape, Tab with
    // Ctrl) go on to the window; the line edit's own shortcuts never run.
    const bool character = !typed.isEmpty() && event->key() != Qt::Key_Escape && event->key() != Qt::Key_Tab
        && event->key() != Qt::Key_Backtab;
    if (character) {
        event->accept();
    } else {
        event->ignore();
    }
}

void ConditionField::inputMethodEvent(QInputMethodEvent* event)
{
    event->accept(); // input methods are off for this field; drop what comes anyway
}

void ConditionField::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // Coming back from a menu, a message box or another program is not
    // entering the field: the caret (and a selection for Copy) stay.
    switch (event->reason()) {
    case Qt::PopupFocusReason:
    case Qt::ActiveWindowFocusReason:
    case Qt::MenuBarFocusReason:
        break;
    default:
        moveCaretToEnd();
    }
}

void ConditionField::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        deselect();
        pasteDigits(QClipboard::Selection);
        event->accept();
    } else {
        QLineEdit::mouseReleaseEvent(event);
    }
    moveCaretToEnd();
}

// Our own menu: the line edit's standard one advertises Ctrl shortcuts that
// this field does not take, and its Paste would bypass the character filter.
void ConditionField::contextMenuEvent(QContextMenuEvent* event)
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const bool selected = hasSelectedText();
    menu->addAction(QStringLiteral("元に戻す(&U)"), this, &QLineEdit::undo)->setEnabled(isUndoAvailable());
    menu->addSeparator();
    menu->addAction(QStringLiteral("切り取り(&T)"), this, &QLineEdit::cut)->setEnabled(selected);
    menu->addAction(QStringLiteral("コピー(&C)"), this, &QLineEdit::copy)->setEnabled(selected);
    menu->addAction(QStringLiteral("貼り付け(&P)"), this, [this] { pasteDigits(); })
        ->setEnabled(!QGuiApplication::clipboard()->text().isEmpty());
    menu->addAction(QStringLiteral("削除(&D)"), this, &QLineEdit::del)->setEnabled(selected);
    menu->addSeparator();
    menu->addAction(QStringLiteral("すべて選択(&A)"), this, &QLineEdit::selectAll)
        ->setEnabled(!text().isEmpty());
    menu->popup(event->globalPos());
}

// True when this is a date field whose text must not be left behind now.
bool ConditionField::mustStay() const
{
    return m_kind == Kind::Date && !leaveCheckSuspended() && isVisible() && isEnabled()
        && window()->isActiveWindow() && !isValidDateDigits(text());
}

// Whether Tab would reach another control of this window (else it goes
// nowhere and leaving is not in question).
bool ConditionField::canTabAway(bool next) const
{
    const QWidget* top = window();
    QWidget* w = const_cast<ConditionField*>(this);
    for (;;) {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == this) {
            return false;
        }
        QWidget* target = w->focusProxy() ? w->focusProxy() : w;
        if (target != this && target->window() == top && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled()
            && w->isVisibleTo(top)) {
            return true;
        }
    }
}

bool ConditionField::focusNextPrevChild(bool next)
{
    if (mustStay() && canTabAway(next)) {
        LeaveCheckSuspension quiet; // the box takes the focus for a while
        ui::showWarning(kInvalidDate);
        return true;
    }
    return QLineEdit::focusNextPrevChild(next);
}

void ConditionField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // Only a move to another control of this window counts: not the window
    // losing the focus, a menu or popup opening, or the field going away.
    switch (event->reason()) {
    case Qt::MouseFocusReason:
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
    case Qt::OtherFocusReason:
        break;
    default:
        return;
    }
    const QWidget* now = QApplication::focusWidget();
    if (!now || now == this || now->window() != window() || m_reclaimPending || !mustStay()) {
        return;
    }
    // The focus has already moved; Qt cannot refuse it. Bring it back once the
    // move is complete, and keep the click that caused it from acting.
    m_reclaimPending = true;
    if (event->reason() == Qt::MouseFocusReason) {
        if (!m_swallower) {
            m_swallower = new LeaveClickSwallower(this);
        }
        static_cast<LeaveClickSwallower*>(m_swallower)->arm();
    }
    QMetaObject::invokeMethod(this, &ConditionField::reclaimFocus, Qt::QueuedConnection);
}

void ConditionField::reclaimFocus()
{
    if (!m_reclaimPending) {
        return;
    }
    m_reclaimPending = false;
    if (m_swallower) {
        static_cast<LeaveClickSwallower*>(m_swallower)->disarm();
    }
    if (hasFocus() || !isVisible() || !isEnabled() || isValidDateDigits(text())) {
        return;
    }
    LeaveCheckSuspension quiet; // neither the box nor the way back counts as leaving
    ui::showWarning(kInvalidDate);
    setFocus(Qt::OtherFocusReason);
}

} // namespace joken
