// The calendar of a date field in the real window: its button beside the
// field, opened by the button, Alt+Down or F4, starting at the field's date
// (else today); a day picked with the keyboard or the mouse is written as
// YYYYMMDD, Escape changes nothing.
#include "app/Main.h"
#include "app/MainWindow.h"
#include "app/conditions/ConditionField.h"
#include "app/conditions/ConditionForm.h"
#include "app/conditions/DateCalendar.h"
#include "core/report/ReportRun.h"
#include "platform/ui/MessageBox.h"
#include "support/MainIniFolder.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <memory>

using namespace joken;
using joken::test::exampleMainIni;
using joken::test::MainIniFolder;

namespace {

// Where keys typed into the open popup go.
QWidget* popupFocus(QCalendarWidget* calendar)
{
    QWidget* w = QApplication::focusWidget();
    return w && calendar->isAncestorOf(w) ? w : calendar;
}

} // namespace

class TestDateCalendar : public QObject
{
    Q_OBJECT

    MainIniFolder m_folder;
    std::unique_ptr<ui::RecordingPresenter> m_boxes;
    std::unique_ptr<ReportRun> m_run;
    std::unique_ptr<MainWindow> m_window;

    ConditionField* field() { return m_window->conditionForm().dateField(2); }
    DateCalendar* calendar() { return m_window->conditionForm().calendarOf(2); }

    // Opens the calendar of the example's date field the way named.
    void open(const QString& how)
    {
        field()->setFocus(Qt::OtherFocusReason);
        if (how == QLatin1String("button")) {
            QTest::mouseClick(calendar()->button(), Qt::LeftButton);
        } else if (how == QLatin1String("Alt+Down")) {
            QTest::keyClick(field(), Qt::Key_Down, Qt::AltModifier);
        } else {
            QTest::keyClick(field(), Qt::Key_F4);
        }
        QTRY_VERIFY(calendar()->openCalendar());
        QTRY_VERIFY(calendar()->openCalendar()->isVisible());
    }

private Q_SLOTS:
    void init()
    {
        m_boxes = std::make_unique<ui::RecordingPresenter>();
        m_folder.write(exampleMainIni());
        m_run = std::make_unique<ReportRun>(m_folder.path());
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
        QVERIFY(m_boxes->messages.empty());
        m_boxes.reset();
    }

    // The button sits just right of the field as designed, on its page, the
    // field's height, and is no Tab stop.
    void buttonBesideTheField()
    {
        QToolButton* button = calendar()->button();
        QVERIFY(button->isVisible());
        QCOMPARE(button->parentWidget(), field()->parentWidget());
        QCOMPARE(button->geometry(),
            QRect(field()->geometry().right() + 1, field()->y(), field()->height(), field()->height()));
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
        QVERIFY(button->width() > 0);
        // Not in the way of the field: its own corners still find the field.
        const QRect inWindow(field()->mapTo(m_window.get(), QPoint(0, 0)), field()->size());
        QCOMPARE(m_window->childAt(inWindow.topRight() + QPoint(-1, 1)), static_cast<QWidget*>(field()));
        const QString shots = qEnvironmentVariable("JOKEN_SHOTS");
        if (!shots.isEmpty()) {
            open(QStringLiteral("F4"));
            QTRY_VERIFY(QApplication::activePopupWidget());
            QVERIFY(QTest::qWaitForWindowExposed(QApplication::activePopupWidget()));
            QApplication::activePopupWidget()->repaint();
            QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(shots + QStringLiteral("/calendar.png")));
        }
    }

    void opensAtTheFieldsDate_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("start"); // null: today
        QTest::newRow("button, a date") << "button"
                                        << "20260105" << QDate(2026, 1, 5);
        QTest::newRow("Alt+Down, a date") << "Alt+Down"
                                          << "19991231" << QDate(1999, 12, 31);
        QTest::newRow("F4, a leap day") << "F4"
                                        << "20240229" << QDate(2024, 2, 29);
        QTest::newRow("F4, no date") << "F4"
                                     << "2026" << QDate();
        QTest::newRow("Alt+Down, an impossible date") << "Alt+Down"
                                                      << "20230229" << QDate();
    }
    void opensAtTheFieldsDate()
    {
        QFETCH(QString, how);
        QFETCH(QString, text);
        QFETCH(QDate, start);
        field()->setText(text);
        open(how);
        QCalendarWidget* view = calendar()->openCalendar();
        const QDate expected = start.isNull() ? QDate::currentDate() : start;
        QCOMPARE(view->selectedDate(), expected);
        QCOMPARE(view->yearShown(), expected.year());
        QCOMPARE(view->monthShown(), expected.month());

        // Escape closes it and changes nothing.
        QTest::keyClick(popupFocus(view), Qt::Key_Escape);
        QTRY_VERIFY(!calendar()->openCalendar());
        QCOMPARE(field()->text(), text);
        QTRY_VERIFY(field()->hasFocus());
    }

    // A day picked goes into the field as YYYYMMDD: with the keyboard (the
    // arrows move, Enter takes the day) and with a click on a day.
    void pickedDayIsWritten()
    {
        field()->setText(QStringLiteral("20260105"));
        open(QStringLiteral("F4"));
        QCalendarWidget* view = calendar()->openCalendar();
        QTest::keyClick(popupFocus(view), Qt::Key_Right);
        QTest::keyClick(popupFocus(view), Qt::Key_Down);
        QCOMPARE(view->selectedDate(), QDate(2026, 1, 13));
        QTest::keyClick(popupFocus(view), Qt::Key_Return);
        QTRY_VERIFY(!calendar()->openCalendar());
        QCOMPARE(field()->text(), QStringLiteral("20260113"));
        QTRY_VERIFY(field()->hasFocus());
        QCOMPARE(field()->cursorPosition(), 8);

        // The mouse: the 20th of the month shown.
        open(QStringLiteral("button"));
        view = calendar()->openCalendar();
        auto* table = view->findChild<QTableView*>();
        QVERIFY(table);
        QModelIndex day;
        for (int r = 0; r < table->model()->rowCount() && !day.isValid(); ++r) {
            for (int c = 0; c < table->model()->columnCount(); ++c) {
                const QModelIndex at = table->model()->index(r, c);
                if (table->model()->data(at).toString() == QLatin1String("20")) {
                    day = at;
                    break;
                }
            }
        }
        QVERIFY(day.isValid());
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(day).center());
        QTRY_VERIFY(!calendar()->openCalendar());
        QCOMPARE(field()->text(), QStringLiteral("20260120"));
        // The field's Undo takes the pick back.
        field()->undo();
        QCOMPARE(field()->text(), QStringLiteral("20260113"));
    }
};

QTEST_MAIN(TestDateCalendar)
#include "test_date_calendar.moc"
