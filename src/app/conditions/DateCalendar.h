#pragma once

#include <QDate>
#include <QObject>
#include <QPointer>
#include <QToolButton>

class QCalendarWidget;


namespace joken {

class ConditionField;

// The calendar of a date field: a small button beside the field and a
// popup month view (QCalendarWidget) that the button, Alt+Down or F4 opens.
// A day picked (click, or Enter on the selected one) is written into the
// field as YYYYMMDD; Escape or a click elsewhere closes it and changes
// nothing. The view starts at the field's date when it holds a valid one,
// else at today. The button never takes the focus (no Tab stop). Owned by
// the field; the button goes with it.
class DateCalendar : public QObject
{
    Q_OBJECT
public:
    explicit DateCalendar(ConditionField* field);
    ~DateCalendar() override;

    ConditionField* field() const { return m_field; }
    // The button, made without a parent: whoever places the field puts it
    // beside the field (ConditionForm, on the field's page).
    QToolButton* button() const { return m_button; }
    // The open popup's month view; nullptr while it is closed.
    QCalendarWidget* openCalendar() const;

    // Opens the popup under the field.
    void open();

Q_SIGNALS:
    // The popup is up (for tests and screenshots).
    void opened();

private:
    void openFromButton();
    void pick(const QDate& date);
    QDate startDate() const;

    ConditionField* m_field;
    QPointer<QToolButton> m_button;
    QPointer<QWidget> m_popup;
};

} // namespace joken
