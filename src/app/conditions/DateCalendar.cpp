#include "app/conditions/DateCalendar.h"

#include "app/conditions/ConditionField.h"
#include "core/definition/DateText.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLocale>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>

namespace joken {
namespace {

// The popup window: closes on Escape whichever of its parts has the focus.
class CalendarPopup : public QWidget
{
public:
    explicit CalendarPopup(QWidget* owner)
        : QWidget(owner, Qt::Popup)
    {
        setAttribute(Qt::WA_DeleteOnClose);
        setObjectName(QStringLiteral("calendarPopup"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(1, 1, 1, 1);
        calendar = new QCalendarWidget(this);
        calendar->setObjectName(QStringLiteral("calZyouken"));
        calendar->setLocale(QLocale(QLocale::Japanese, QLocale::Japan));
        calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        calendar->setGridVisible(true);
        // Every date that a date field takes (YYYYMMDD).
        calendar->setDateRange(QDate(1, 1, 1), QDate(9999, 12, 31));
        layout->addWidget(calendar);
        setFocusProxy(calendar);
    }

    QCalendarWidget* calendar;
    // Runs once hidden; true when closed by Escape or a pick, false by a click elsewhere.
    std::function<void(bool)> onHidden;
    bool closedOnPurpose = false;

    void closeOnPurpose()
    {
        closedOnPurpose = true;
        close();
    }

protected:
    void hideEvent(QHideEvent* event) override
    {
        QWidget::hideEvent(event);
        if (onHidden) {
            onHidden(closedOnPurpose);
        }
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape) {
            event->accept();
            closeOnPurpose();
            return;
        }
        QWidget::keyPressEvent(event);
    }
};

} // namespace

DateCalendar::DateCalendar(ConditionField* field)
    : QObject(field)
    , m_field(field)
    , m_button(new QToolButton)
{
    setObjectName(QStringLiteral("calendar"));
    m_button->setObjectName(QStringLiteral("btnCalendar"));
    m_button->setArrowType(Qt::DownArrow);
    m_button->setAutoRaise(false);
    m_button->setFocusPolicy(Qt::NoFocus); // not a Tab stop: the field's keys open it too
    m_button->setToolTip(QStringLiteral("カレンダーから選びます (Alt+↓ / F4)"));
    m_button->setAccessibleName(QStringLiteral("カレンダー"));
    connect(m_button, &QToolButton::clicked, this, &DateCalendar::openFromButton);
    connect(field, &ConditionField::calendarRequested, this, &DateCalendar::open);
}

DateCalendar::~DateCalendar()
{
    delete m_button.data();
    delete m_popup.data();
}

QCalendarWidget* DateCalendar::openCalendar() const
{
    return m_popup ? static_cast<CalendarPopup*>(m_popup.data())->calendar : nullptr;
}

QDate DateCalendar::startDate() const
{
    const QString text = m_field->text();
    if (isValidDateDigits(text)) {
        return QDate(text.left(4).toInt(), text.mid(4, 2).toInt(), text.right(2).toInt());
    }
    return QDate::currentDate();
}

void DateCalendar::openFromButton()
{
    // The click goes to the field first, as a click into it would: a date
    // field that may not be left yet keeps the focus (and warns), and then
    // no calendar opens for another field.
    if (!m_field->hasFocus()) {
        m_field->setFocus(Qt::MouseFocusReason);
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_field->hasFocus()) {
                open();
            }
        },
        Qt::QueuedConnection);
}

void DateCalendar::open()
{
    if (m_popup || !m_field->isVisible() || !m_field->isEnabled() || m_field->isReadOnly()) {
        return;
    }
    auto* popup = new CalendarPopup(m_field);
    m_popup = popup;
    const QDate start = startDate();
    popup->calendar->setSelectedDate(start);
    popup->calendar->setCurrentPage(start.year(), start.month());
    connect(popup->calendar, &QCalendarWidget::clicked, this, &DateCalendar::pick);
    connect(popup->calendar, &QCalendarWidget::activated, this, &DateCalendar::pick);
    // Closed by Escape or a pick: the field and its window have the focus
    // again (once Qt is done with the popup). A click elsewhere, in this
    // program or another, leaves the focus where it went.
    popup->onHidden = [this](bool onPurpose) {
        if (!onPurpose) {
            return;
        }
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_field->window()->activateWindow();
                m_field->setFocus(Qt::PopupFocusReason);
            },
            Qt::QueuedConnection);
    };

    // Under the field, kept on its screen.
    popup->adjustSize();
    QPoint at = m_field->mapToGlobal(QPoint(0, m_field->height()));
    if (const QScreen* screen = m_field->screen()) {
        const QRect room = screen->availableGeometry();
        if (at.y() + popup->height() > room.bottom() + 1) {
            at.setY(m_field->mapToGlobal(QPoint(0, 0)).y() - popup->height());
        }
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() + 1 - popup->width())));
        at.setY(std::max(at.y(), room.top()));
    }
    popup->move(at);
    popup->show();
    popup->calendar->setFocus(Qt::PopupFocusReason);
    Q_EMIT opened();
}

void DateCalendar::pick(const QDate& date)
{
    if (!date.isValid()) {
        return;
    }
    // Typed over the whole text, so that the field's Undo takes it back.
    m_field->selectAll();
    m_field->insert(dateDigits(date));
    if (m_popup) {
        static_cast<CalendarPopup*>(m_popup.data())->closeOnPurpose();
    }
}

} // namespace joken
