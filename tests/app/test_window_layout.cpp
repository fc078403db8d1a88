// The window of a report whose MAIN.INI places its controls automatically
// (LAYOUT=AUTO): what a user sees of every page, at the font DPI the test
// runs with (the ctest entries run it at several).

#include "app/Main.h"
#include "app/MainWindow.h"
#include "app/conditions/ConditionForm.h"
#include "app/conditions/DateCalendar.h"
#include "core/definition/ControlPlacement.h"
#include "core/report/ReportRun.h"
#include "platform/ui/MessageBox.h"
#include "support/AutoLayoutDemo.h"
#include "support/MainIniFolder.h"
#include "support/TestData.h"

#include <QAbstractButton>
#include <QDir>
#include <QScrollBar>
#include <QTest>

using namespace joken;

namespace {

// Thirty conditions on one page, each under a label of its own, of every
// kind in turn; a short second page.
QString thirtyConditions()
{
    QString text = QStringLiteral("[CAPTION]\nCAPTION=三十の条件\n[FORM]\nLAYOUT=AUTO\n"
                                  "[TAB_COUNT]\nCOUNT=2\n[TAB1]\nCAPTION=条件\n[TAB2]\nCAPTION=その他\n"
                                  "[CONTROL_COUNT]\nCOUNT=62\n");
    const char* kinds[] = { "TEXT", "NUMBER", "DATE", "COMBO" };
    for (int k = 0; k < 30; ++k) {
        text += QStringLiteral("[CONTROL%1]\nTYPE=LABEL\nTAB=1\nCAPTION=%2\n")
                    .arg(2 * k + 1)
                    .arg(k % 3 == 0 ? QStringLiteral("得意先の地区コード %1").arg(k + 1)
                                    : QStringLiteral("条件 %1").arg(k + 1));
        const QString kind = QLatin1String(kinds[k % 4]);
        text += QStringLiteral("[CONTROL%1]\nTYPE=%2\nTAB=1\n").arg(2 * k + 2).arg(kind);
        if (kind == QLatin1String("COMBO")) {
            text += QStringLiteral("WIDTH=2400\nITEM_COUNT=2\nITEM_TEXT1=東\nITEM_TEXT2=西\n");
        } else if (kind != QLatin1String("DATE")) {
            text += QStringLiteral("WIDTH=2400\nMAXLENGTH=10\n");
        }
    }
    text += QStringLiteral("[CONTROL61]\nTYPE=LABEL\nTAB=2\nCAPTION=備考\n"
                           "[CONTROL62]\nTYPE=TEXT\nTAB=2\nWIDTH=4000\nMAXLENGTH=0\n");
    return text;
}

// The widget of condition i, whatever its kind.
QWidget* controlOf(const ConditionForm& form, int i)
{
    for (QWidget* w : std::initializer_list<QWidget*> {
             form.label(i), form.list(i), form.textField(i), form.numberField(i), form.dateField(i) }) {
        if (w) {
            return w;
        }
    }
    return nullptr;
}

QRect inWindow(const QWidget& window, const QWidget* w)
{
    return QRect(w->mapTo(&window, QPoint(0, 0)), w->size());
}

QString describe(const QRect& r)
{
    return QStringLiteral("(%1, %2) %3 x %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The part of page `n` a user sees: the page below the tab captions, inside
// the frame around the pages, left of its scroll bar.
QRect seenPart(const MainWindow& window, const ConditionForm& form, const QFrame* page)
{
    QRect seen = inWindow(window, page);
    const TabFrame* frame = form.tabFrame();
    const QRect frameRect = inWindow(window, frame).adjusted(2, 2, -2, -2);
    seen &= frameRect;
    seen.setTop(std::max(seen.top(), inWindow(window, frame->tabBar()).bottom() + 1));
    if (const QScrollBar* bar = page->findChild<QScrollBar*>(QStringLiteral("pageScrollBar"), Qt::FindDirectChildrenOnly);
        bar && bar->isVisible()) {
        seen.setRight(std::min(seen.right(), inWindow(window, bar).left() - 1));
    }
    return seen;
}

// One control as the user sees it: its widget and what goes with it (a
// date field's calendar button).
QList<QRect> partsOf(const MainWindow& window, const ConditionForm& form, int i)
{
    QList<QRect> parts { inWindow(window, controlOf(form, i)) };
    if (const DateCalendar* calendar = form.calendarOf(i)) {
        parts << inWindow(window, calendar->button());
    }
    return parts;
}

} // namespace

class TestWindowLayout : public QObject
{
    Q_OBJECT

    // Checks every page of the window: each control is wholly seen (once
    // the page is scrolled to it, as Tab would), none covers another, a
    // label's text is whole and ends left of its field on the same row.
    // Saves each page when JOKEN_LAYOUT_SCREENSHOTS names a folder.
    void checkPages(MainWindow& window, const ConditionDefinition& d, const QString& name)
    {
        ConditionForm& form = window.conditionForm();
        const ControlPlacement placement = placeControls(d);
        for (int tab = 1; tab <= d.tabCount; ++tab) {
            form.selectTab(tab);
            QFrame* page = form.page(tab);
            QVERIFY(page->isVisibleTo(&window));
            QList<int> onPage;
            for (const ControlPlace& p : placement.places) {
                if (p.tab == tab) {
                    onPage << p.index;
                }
            }
            for (int i : onPage) {
                QWidget* w = controlOf(form, i);
                QVERIFY(w);
                const ControlPlace* p = placement.placeOf(i);
                // Tab to it, or for a label to the field of its row: the page
                // brings it into view.
                QWidget* focused = w;
                if (w->focusPolicy() == Qt::NoFocus && p->row > 0 && i < d.controls.size()
                    && placement.placeOf(i + 1) && placement.placeOf(i + 1)->row == p->row
                    && placement.placeOf(i + 1)->tab == tab) {
                    focused = controlOf(form, i + 1);
                }
                if (focused->focusPolicy() != Qt::NoFocus) {
                    focused->setFocus(Qt::TabFocusReason);
                }
                const QRect seen = seenPart(window, form, page);
                for (const QRect& part : partsOf(window, form, i)) {
                    QVERIFY2(seen.contains(part),
                        qPrintable(QStringLiteral("%1: CONTROL%2 at %3 is cut by the seen page %4")
                                       .arg(name)
                                       .arg(i)
                                       .arg(describe(part), describe(seen))));
                }
                if (auto* label = qobject_cast<QLabel*>(w)) {
                    QVERIFY2(label->width() >= label->sizeHint().width(),
                        qPrintable(QStringLiteral("%1: the text of CONTROL%2 is cut").arg(name).arg(i)));
                }
                // Its label, on the same row, ends before it.
                if (p->row > 0 && i > 1 && d.controls.at(i - 2).kind == ConditionKind::Label
                    && placement.placeOf(i - 1)->row == p->row && placement.placeOf(i - 1)->tab == tab) {
                    const QRect label = inWindow(window, controlOf(form, i - 1));
                    const QRect field = inWindow(window, w);
                    QVERIFY2(label.right() < field.left() && label.top() < field.bottom()
                            && field.top() < label.bottom(),
                        qPrintable(QStringLiteral("%1: label %2 is not before field %3")
                                       .arg(name, describe(label), describe(field))));
                }
                for (int j : onPage) {
                    if (j <= i) {
                        continue;
                    }
                    for (const QRect& a : partsOf(window, form, i)) {
                        for (const QRect& b : partsOf(window, form, j)) {
                            QVERIFY2(!a.intersects(b),
                                qPrintable(QStringLiteral("%1: CONTROL%2 %3 and CONTROL%4 %5 overlap")
                                               .arg(name)
                                               .arg(i)
                                               .arg(describe(a))
                                               .arg(j)
                                               .arg(describe(b))));
                        }
                    }
                }
            }
            QScrollBar* bar = page->findChild<QScrollBar*>(QStringLiteral("pageScrollBar"), Qt::FindDirectChildrenOnly);
            if (bar && bar->isVisible()) {
                QVERIFY(bar->value() > 0); // it scrolled to bring the last fields into view
            }
            const QString shots = qEnvironmentVariable("JOKEN_LAYOUT_SCREENSHOTS");
            if (!shots.isEmpty()) {
                const QString file = QStringLiteral("layout-%1-%2dpi-tab%3%4.png")
                                         .arg(name)
                                         .arg(window.logicalDpiY())
                                         .arg(tab);
                if (bar && bar->isVisible()) {
                    QVERIFY(window.grab().save(QDir(shots).filePath(file.arg(QStringLiteral("-end")))));
                    bar->setValue(0);
                }
                QVERIFY(window.grab().save(QDir(shots).filePath(file.arg(QString()))));
            }
        }
    }

private Q_SLOTS:
    void pagesAsTheUserSeesThem_data()
    {
        QTest::addColumn<QString>("mainIni");
        QTest::addColumn<bool>("scrolls"); // the first page is taller than the screen
        QTest::newRow("demo") << test::demoWithoutCoordinates() << false;
        QTest::newRow("thirty") << thirtyConditions() << true;
    }

    void pagesAsTheUserSeesThem()
    {
        QFETCH(QString, mainIni);
        QFETCH(bool, scrolls);
        test::MainIniFolder folder;
        folder.write(mainIni);
        ReportRun run(folder.path());
        ui::RecordingPresenter boxes;
        const std::unique_ptr<MainWindow> window = startConditionWindow(run);
        QVERIFY2(window, qPrintable(boxes.texts().join(QLatin1Char('\n'))));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow(); // Tab moves the focus in the active window only
        QVERIFY(QTest::qWaitForWindowActive(window.get()));

        // No coordinate was written: the window takes the size its pages need,
        // as far as the screen lets it.
        const QRect screen = window->screen()->availableGeometry();
        QVERIFY2(window->frameGeometry().height() <= screen.height(), qPrintable(describe(window->frameGeometry())));
        const QScrollBar* bar = window->conditionForm().page(1)->findChild<QScrollBar*>(
            QStringLiteral("pageScrollBar"), Qt::FindDirectChildrenOnly);
        QCOMPARE(bar && bar->isVisible(), scrolls);
        if (scrolls) {
            QCOMPARE(window->frameGeometry().height(), screen.height());
        }
        checkPages(*window, run.definition(), QLatin1String(QTest::currentDataTag()));
        window->close();
    }

    // An inserted condition moves the ones after it down a row when the
    // window rebuilds, and the window grows by that row.
    void reloadPlacesAgain()
    {
        const QString before = QStringLiteral(
            "[CAPTION]\nCAPTION=再配置\n[FORM]\nLAYOUT=AUTO\n[TAB_COUNT]\nCOUNT=1\n[TAB1]\nCAPTION=期間\n"
            "[CONTROL_COUNT]\nCOUNT=4\n"
            "[CONTROL1]\nTYPE=LABEL\nTAB=1\nCAPTION=終了日\n[CONTROL2]\nTYPE=DATE\nTAB=1\n"
            "[CONTROL3]\nTYPE=LABEL\nTAB=1\nCAPTION=件数\n[CONTROL4]\nTYPE=NUMBER\nTAB=1\nWIDTH=1200\nMAXLENGTH=5\n");
        const QString after = QStringLiteral(
            "[CAPTION]\nCAPTION=再配置\n[FORM]\nLAYOUT=AUTO\n[TAB_COUNT]\nCOUNT=1\n[TAB1]\nCAPTION=期間\n"
            "[CONTROL_COUNT]\nCOUNT=6\n"
            "[CONTROL1]\nTYPE=LABEL\nTAB=1\nCAPTION=開始日\n[CONTROL2]\nTYPE=DATE\nTAB=1\n"
            "[CONTROL3]\nTYPE=LABEL\nTAB=1\nCAPTION=終了日\n[CONTROL4]\nTYPE=DATE\nTAB=1\n"
            "[CONTROL5]\nTYPE=LABEL\nTAB=1\nCAPTION=件数\n[CONTROL6]\nTYPE=NUMBER\nTAB=1\nWIDTH=1200\nMAXLENGTH=5\n");
        test::MainIniFolder folder;
        folder.write(before);
        ReportRun run(folder.path());
        ui::RecordingPresenter boxes;
        const std::unique_ptr<MainWindow> window = startConditionWindow(run);
        QVERIFY(window);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const QRect endBefore = inWindow(*window, window->conditionForm().dateField(2));
        const int heightBefore = window->height();

        folder.write(after);
        QVERIFY(window->reloadDefinition());
        QVERIFY(boxes.messages.empty());
        const QRect start = inWindow(*window, window->conditionForm().dateField(2));
        const QRect end = inWindow(*window, window->conditionForm().dateField(4));
        QCOMPARE(start, endBefore);
        QVERIFY2(end.top() > start.bottom(), qPrintable(describe(start) + describe(end)));
        // The same row pitch in twips, each side rounded to pixels on its own.
        QVERIFY2(std::abs(window->height() - heightBefore - (end.top() - start.top())) <= 1,
            qPrintable(QStringLiteral("%1 -> %2").arg(heightBefore).arg(window->height())));
        checkPages(*window, run.definition(), QStringLiteral("reloaded"));
        window->close();
    }
};

QTEST_MAIN(TestWindowLayout)
#include "test_window_layout.moc"
