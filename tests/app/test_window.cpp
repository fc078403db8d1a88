/*
 * Drives the report's main window through its public interface under Qt Test and checks geometry,
 * menus, tool bar, status texts, title and the ways to close it. Test functions build a window on
 * a report run, trigger actions or send real mouse and close events, then read back the widgets,
 * the connection state and the boxes a recording presenter caught. The ODBC sandbox is made once
 * for the whole run, while the shared report run is replaced around every test and every data row,
 * so a connection opened in one does not reach the next. Free helpers convert between pixels,
 * twips and client coordinates, so expected figures can be written as plain rectangles.
 */
#include "app/Main.h"
#include "app/MainWindow.h"
#include "app/conditions/ConditionForm.h"
#include "core/report/ReportRun.h"
#include "platform/ui/DesktopOpener.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Twips.h"
#include "support/MainIniFolder.h"
#include "support/OdbcSandbox.h"

#include <QAction>
#include <QFontInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

using namespace joken;

namespace {

// Looks the action up by object name among all descendants of the window. An unknown name gives
// null, and callers trigger the result directly, so renaming an action in the window means
// renaming it here too.
QAction* action(const QWidget& window, const char* name)
{
    return window.findChild<QAction*>(QLatin1String(name));
}

// The window with a client area of the given size in pixels.
void setClientPixels(MainWindow& window, int width, int height)
{
    // The outer height covers the menu bar as well as the client area, so the bar's preferred
    // height is added first. This holds for a window that has not been shown, where no frame adds
    // to the outer size.
    const int menu = window.menuBar()->sizeHint().height();
    window.setOuterWidth(static_cast<float>(ui::pixelsToTwipsX(width, &window)));
    window.setOuterHeight(static_cast<float>(ui::pixelsToTwipsY(height + menu, &window)));
}

// The title as the platform shows it: under X11 the window's _NET_WM_NAME
// (what window managers draw), read with xprop; elsewhere the title Qt gives
// the platform window.
QString shownTitle(const QWidget& window)
{
    // The platform window exists once the widget has been shown, so callers show it before asking
    // for the title.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return window.windowHandle()->title();
    }
    QProcess xprop;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A UTF-8 locale makes xprop print Japanese text as characters; in a plain C locale it would
    // escape the bytes and the comparison with the caption would fail.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    xprop.setProcessEnvironment(env);
    xprop.start(QStringLiteral("xprop"),
        { QStringLiteral("-id"), QString::number(window.winId()), QStringLiteral("-notype"),
            QStringLiteral("_NET_WM_NAME") });
    // Failures come back as text in angle brackets instead of an empty string, so that the test of
    // an empty caption cannot mistake a failed xprop for an empty title.
    if (!xprop.waitForFinished() || xprop.exitCode() != 0) {
        return QStringLiteral("<xprop failed>");
    }
    // _NET_WM_NAME = "text"
    const QString line = QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
    const qsizetype quote = line.indexOf(QLatin1Char('"'));
    if (quote < 0 || !line.endsWith(QLatin1Char('"'))) {
        return QStringLiteral("<%1>").arg(line);
    }
    // Takes what stands between the first quote and the closing one. For _NET_WM_NAME = "abc" the
    // first quote is at 15 and the line is 20 long, so 20 - 15 - 2 = 3 characters are taken from
    // 16.
    return line.mid(quote + 1, line.size() - quote - 2);
}

// The pixel figures of the layout tests are for 96 DPI (15 twips a pixel),
// which the offscreen platform the tests run on always has.
bool at96Dpi(const QWidget& w)
{
    return w.logicalDpiX() == 96 && w.logicalDpiY() == 96;
}

// A small report: on the first tab two rows, each a label left of its
// field; on the second a list.
const QString kRowsMainIni = QStringLiteral(
    "[CAPTION]\nCAPTION=配置\n[FORM]\nHEIGHT=4635\nWIDTH=7905\n"
    "[TAB_COUNT]\nCOUNT=2\n[TAB1]\nCAPTION=期間\n[TAB2]\nCAPTION=得意先\n[CONTROL_COUNT]\nCOUNT=5\n"
    "[CONTROL1]\nTYPE=LABEL\nTOP=480\nLEFT=360\nTAB=1\nCAPTION=開始日\n"
    "[CONTROL2]\nTYPE=DATE\nTOP=480\nLEFT=1800\nTAB=1\n"
    "[CONTROL3]\nTYPE=LABEL\nTOP=900\nLEFT=360\nTAB=1\nCAPTION=件数\n"
    "[CONTROL4]\nTYPE=NUMBER\nTOP=900\nLEFT=1800\nTAB=1\nWIDTH=1500\nMAXLENGTH=5\n"
    "[CONTROL5]\nTYPE=COMBO\nTOP=480\nLEFT=360\nTAB=2\nWIDTH=1815\nITEM_COUNT=1\nITEM_TEXT1=東\n");

// The widget of condition i, whatever its kind.
QWidget* controlOf(const ConditionForm& form, int i)
{
    // Relies on the form's accessors giving null for a condition of another kind, so the first one
    // that is not null is the condition's widget. Null comes back when none matches.
    for (QWidget* w : std::initializer_list<QWidget*> {
             form.label(i), form.list(i), form.textField(i), form.numberField(i), form.dateField(i) }) {
        if (w) {
            return w;
        }
    }
    return nullptr;
}

// A widget's rectangle in the window's client area (below the menu bar).
QRect inClient(const MainWindow& window, const QWidget* w)
{
    // mapTo needs the client area to be an ancestor of the widget. Going through it makes widgets
    // on different parents, such as a tool bar and a field on a page, comparable in one coordinate
    // system.
    return QRect(w->mapTo(window.clientArea(), QPoint(0, 0)), w->size());
}

QString describe(const QRect& r)
{
    return QStringLiteral("(%1, %2) %3 x %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

// Qt Test runs the private slots in the order they are declared and pairs each one with the slot
// of the same name ending in _data, which supplies its rows.
class TestWindow : public QObject
{
    Q_OBJECT

    test::OdbcSandbox* m_odbc = nullptr; // made before the first ODBC call of the process
    // Shared by the tests that use m_run; nothing here writes a file into it. A test that needs a
    // report definition makes a folder and a run of its own.
    QTemporaryDir m_folder;
    // Windows are built on a reference to this run, so it has to outlive them. They are locals of
    // the test functions and are gone by the time cleanup() resets it.
    std::unique_ptr<ReportRun> m_run;

    // The window's report, connected to a real data source.
    void connectReport()
    {
        // The name has to match the data source initTestCase() registers. A failing QVERIFY here
        // returns from this helper, not from the test that called it.
        m_run->connect(ConnectSettings { QStringLiteral("REPORTS"), {}, {} });
        QVERIFY(m_run->isConnected());
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_odbc = new test::OdbcSandbox;
        m_odbc->addSqliteDsn(QStringLiteral("REPORTS"));
    }
    void cleanupTestCase() { delete m_odbc; }
    // Called before every test function and again for every data row, so each begins with an
    // unconnected run.
    void init() { m_run = std::make_unique<ReportRun>(m_folder.path()); }
    void cleanup() { m_run.reset(); }

    // What a user sees of a small report's window: the tool bar, the tabs
    // and the status bar side by side without overlapping, every control
    // whole on its page, no two controls over each other, each label left
    // of its field on the same row; and, worked out by hand at 15 twips a
    // pixel, where the tabs and the first row are.
    void layoutAsTheUserSeesIt()
    {
        // Declaration order matters here: the window is destroyed first, then the presenter, the
        // run and the folder it was read from. The presenter is in place before the window is
        // started, so a box raised while loading is recorded as well.
        test::MainIniFolder folder;
        folder.write(kRowsMainIni);
        ReportRun run(folder.path());
        ui::RecordingPresenter boxes;
        const std::unique_ptr<MainWindow> window = startConditionWindow(run);
        QVERIFY(window);
        QVERIFY(boxes.messages.empty());
        QVERIFY2(at96Dpi(*window), "the pixel figures below are for 96 DPI (15 twips a pixel)");
        // Not shown: a shown window's outer size takes in the frame, which
        // the platform decides. What would be seen is isVisibleTo(window).
        setClientPixels(*window, 527, 309); // the design client area 7905 x 4635
        ConditionForm& form = window->conditionForm();
        const QRect client = window->clientArea()->rect();
        QCOMPARE(client.size(), QSize(527, 309));

        // The window's parts.
        const QRect toolBar = inClient(*window, window->toolBar());
        const QRect tabs = inClient(*window, form.tabFrame());
        const QRect status = inClient(*window, window->statusBar());
        for (const QRect& part : { toolBar, tabs, status }) {
            QVERIFY2(client.contains(part), qPrintable(describe(part)));
        }
        QVERIFY2(!toolBar.intersects(tabs), qPrintable(describe(toolBar) + describe(tabs)));
        QVERIFY2(!tabs.intersects(status), qPrintable(describe(tabs) + describe(status)));
        // QRect::bottom() is the last row inside the rectangle, top + height - 1, so a strict
        // comparison accepts parts that touch: the tabs end at row 283 and the status bar begins
        // at 284.
        QVERIFY(toolBar.bottom() < tabs.top() && tabs.bottom() < status.top());
        // 50 twips from the left, 50 below the 360-twip tool bar, 250 narrower
        // than the client area, down to 50 above the 375-twip status bar.
        QCOMPARE(tabs, QRect(3, 27, 510, 257));
        // 360 / 15 = 24 pixels high, across the full client width.
        QCOMPARE(toolBar, QRect(0, 0, 527, 24));
        // 375 / 15 = 25 pixels high, placed against the lower edge: 309 - 25 = 284.
        QCOMPARE(status, QRect(0, 284, 527, 25));

        // Condition numbers by tab, as the TAB entries of kRowsMainIni place them. Tabs count from
        // 1 and this list from 0, hence the tab - 1 below.
        const QList<QList<int>> pages { { 1, 2, 3, 4 }, { 5 } };
        for (int tab = 1; tab <= 2; ++tab) {
            // A page has to be the selected one before its controls are checked, since
            // isVisibleTo() is false for anything on a hidden page.
            form.selectTab(tab);
            const QFrame* page = form.page(tab);
            QVERIFY(page->isVisibleTo(window.get()));
            const QRect pageRect = inClient(*window, page);
            QVERIFY2(client.contains(pageRect), qPrintable(describe(pageRect)));
            QVERIFY2(!pageRect.intersects(toolBar) && !pageRect.intersects(status), qPrintable(describe(pageRect)));
            // The captions are part of the tab frame, so being inside the frame does not prove
            // that a control is clear of them; their lower edge is compared separately.
            const int captionsBottom = inClient(*window, form.tabFrame()->tabBar()).bottom();
            const QList<int>& onPage = pages.at(tab - 1);
            for (int i : onPage) {
                const QWidget* w = controlOf(form, i);
                QVERIFY(w);
                QVERIFY2(w->isVisibleTo(window.get()), qPrintable(w->objectName()));
                const QRect shown = inClient(*window, w);
                QVERIFY2(pageRect.contains(shown) && tabs.contains(shown),
                    qPrintable(QStringLiteral("CONTROL%1 at %2 leaves the page %3 or the tabs")
                                   .arg(i)
                                   .arg(describe(shown), describe(pageRect))));
                QVERIFY2(shown.top() > captionsBottom,
                    qPrintable(QStringLiteral("CONTROL%1 is under the captions").arg(i)));
                for (int j : onPage) {
                    // Looks at each pair once and leaves out a control against itself: six pairs
                    // on the first tab, none on the second.
                    if (j > i) {
                        const QRect a = inClient(*window, w);
                        const QRect b = inClient(*window, controlOf(form, j));
                        QVERIFY2(!a.intersects(b),
                            qPrintable(QStringLiteral("CONTROL%1 %2 overlaps CONTROL%3 %4")
                                           .arg(i)
                                           .arg(describe(a))
                                           .arg(j)
                                           .arg(describe(b))));
                    }
                }
            }
        }

        // The loop above ends on the second tab, so the first is selected again before its rows
        // are measured.
        form.selectTab(1);
        // In the definition each label is followed directly by its field, so label 1 goes with
        // field 2 and label 3 with field 4.
        for (int label : { 1, 3 }) {
            const QRect l = inClient(*window, form.label(label));
            const QRect field = inClient(*window, controlOf(form, label + 1));
            QVERIFY2(l.right() < field.left(), qPrintable(describe(l) + describe(field)));
            QVERIFY2(l.top() == field.top(), qPrintable(describe(l) + describe(field)));
        }
        // The pages lie 120 twips right of and 540 below the client area's
        // corner; the first row at LEFT=360 and 1800, TOP=480 on them, the
        // second at TOP=900; a date field is 975 x 285 twips, the number
        // field 1500 wide, the list 1815 x 315.
        QCOMPARE(inClient(*window, form.label(1)).topLeft(), QPoint(8 + 24, 36 + 32));
        // The page offset is 120 / 15 = 8 and 540 / 15 = 36. On the page, 1800 / 15 = 120 and 480
        // / 15 = 32, and the size is 975 / 15 = 65 by 285 / 15 = 19.
        QCOMPARE(inClient(*window, form.dateField(2)), QRect(8 + 120, 36 + 32, 65, 19));
        // Same column as the date field, but TOP=900 gives 60 and the WIDTH=1500 from the
        // definition gives 100.
        QCOMPARE(inClient(*window, form.numberField(4)), QRect(8 + 120, 36 + 60, 100, 19));
        form.selectTab(2);
        // Measured with its own tab selected; 1815 / 15 = 121 wide and 315 / 15 = 21 high.
        QCOMPARE(inClient(*window, form.list(5)), QRect(8 + 24, 36 + 32, 121, 21));
    }

    // Client sizes with the tab frame's rectangle and the page size they must lead to. The last
    // two rows cover sizes with no room for the tabs.
    void layoutOnRealWidgets_data()
    {
        QTest::addColumn<QSize>("client");
        QTest::addColumn<QRect>("tab");
        QTest::addColumn<QSize>("page");
        // 15 twips a pixel: 527 x 309 px is the design client area 7905 x 4635.
        QTest::newRow("design") << QSize(527, 309) << QRect(3, 27, 510, 257) << QSize(510, 217);
        // Ten pixels are 150 twips, less than the 250 the tab frame leaves free, so the width
        // would be negative and has to end at 0. The position does not move.
        QTest::newRow("too small") << QSize(10, 40) << QRect(3, 27, 0, 0) << QSize(0, 0);
        QTest::newRow("nothing") << QSize(0, 0) << QRect(3, 27, 0, 0) << QSize(0, 0);
    }
    void layoutOnRealWidgets()
    {
        QFETCH(QSize, client);
        QFETCH(QRect, tab);
        QFETCH(QSize, page);
        MainWindow window(*m_run);
        QVERIFY2(at96Dpi(window), "the pixel figures below are for 96 DPI (15 twips a pixel)");
        // As in the test above, the window stays hidden, so no frame is counted in its outer size.
        setClientPixels(window, client.width(), client.height());
        QCOMPARE(window.clientArea()->size(), client);
        // The client area begins directly under the menu bar, which is why setClientPixels() adds
        // the bar's height.
        QCOMPARE(window.clientArea()->y(), window.menuBar()->height());
        QCOMPARE(window.toolBar()->geometry(), QRect(0, 0, client.width(), 24));
        // The bar keeps its 25 pixels even where they do not fit: a client height of 40 puts it at
        // 15, over the tool bar, and a height of 0 puts it at -25.
        QCOMPARE(window.statusBar()->geometry(), QRect(0, client.height() - 25, client.width(), 25));
        ConditionForm& form = window.conditionForm();
        QCOMPARE(form.tabFrame()->geometry(), tab);
        QCOMPARE(form.page(0)->size(), page);
        // The page's offset is the same for every row, even where its size is 0 x 0.
        QCOMPARE(form.page(0)->pos(), QPoint(8, 36));
    }

    void minimizeAndRestoreKeepTheLayout()
    {
        MainWindow window(*m_run);
        window.setOuterWidth(7905);
        window.setOuterHeight(5000);
        window.show();
        // The reference geometry is read once the window is really on screen, so a layout done
        // while showing is already in it.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect tab = window.conditionForm().tabFrame()->geometry();
        const QRect page = window.conditionForm().page(0)->geometry();
        // A minimized window may be given another size by the platform; a layout that followed it
        // without being redone on restore would show up in the comparisons below.
        window.showMinimized();
        window.showNormal();
        QCOMPARE(window.conditionForm().tabFrame()->geometry(), tab);
        QCOMPARE(window.conditionForm().page(0)->geometry(), page);
    }

    void fixedBorderCentredOnScreen()
    {
        MainWindow window(*m_run);
        window.setOuterWidth(7905);
        window.setOuterHeight(5000);
        // Equal minimum and maximum sizes are what keeps the user from resizing the window.
        QCOMPARE(window.minimumSize(), window.maximumSize());
        QVERIFY(window.windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(!(window.windowFlags() & Qt::WindowMaximizeButtonHint));
        // The window icon at each of its sizes, all built in.
        QCOMPARE(window.windowIcon().availableSizes(),
            (QList<QSize> { QSize(16, 16), QSize(32, 32), QSize(48, 48) }));
        window.show();
        // The frame is known to Qt only after the platform has placed the window, and the centring
        // below is measured with the frame.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QPoint screenCentre = window.screen()->availableGeometry().center();
        const QPoint windowCentre = window.frameGeometry().center();
        // One pixel of tolerance, because a centre in whole pixels is rounded when a width or
        // height is even.
        QVERIFY(qAbs(screenCentre.x() - windowCentre.x()) <= 1);
        QVERIFY(qAbs(screenCentre.y() - windowCentre.y()) <= 1);
    }

    void hugeOuterSizeIsBounded()
    {
        MainWindow window(*m_run);
        // Close to the largest float and far beyond what an int can hold, so the value has to be
        // limited before it becomes a pixel count.
        window.setOuterWidth(3.0e38f);
        window.setOuterHeight(-5.0f);
        QVERIFY(window.width() > 0);
        // The limit is 4096 pixels or the width of the whole virtual desktop, whichever is
        // greater.
        QVERIFY(window.width() <= std::max(4096, window.screen()->virtualSize().width()));
        // A negative height ends as 0, and the tab frame inside follows to 0 instead of going
        // negative.
        QCOMPARE(window.height(), 0);
        QCOMPARE(window.conditionForm().tabFrame()->height(), 0);
    }

    void japaneseFont()
    {
        MainWindow window(*m_run);
        // font() gives the family that was asked for, whether or not it is installed; which font
        // really draws the text is checked through QFontInfo below.
        QCOMPARE(window.font().family(), QStringLiteral("ＭＳ ゴシック"));
        // At 96 DPI this is 9.75 * 96 / 72 = 13 pixels.
        QCOMPARE(window.font().pointSizeF(), 9.75);
        const QString drawnWith = QFontInfo(window.conditionForm().tabFrame()->font()).family();
        // Both accepted families contain Japanese glyphs. One of them has to be installed where
        // the tests run, or the substitution ends at another font and this fails.
        QVERIFY2(drawnWith == QLatin1String("IPAGothic") || drawnWith == QLatin1String("Noto Sans CJK JP"),
            qPrintable(drawnWith));
    }

    void menus()
    {
        MainWindow window(*m_run);
        const QList<QAction*> top = window.menuBar()->actions();
        QCOMPARE(top.size(), 2);
        QCOMPARE(top[0]->text(), QStringLiteral("ファイル(&F)"));
        QCOMPARE(top[1]->text(), QStringLiteral("ヘルプ(&H)"));

        const QList<QAction*> file = top[0]->menu()->actions();
        // The separator is an action too, so two commands make three entries.
        QCOMPARE(file.size(), 3);
        QCOMPARE(file[0]->text(), QStringLiteral("印刷(&P)"));
        QVERIFY(file[1]->isSeparator());
        QCOMPARE(file[2]->text(), QStringLiteral("終了(&X)"));
        const QList<QAction*> help = top[1]->menu()->actions();
        QCOMPARE(help.size(), 1);
        QCOMPARE(help[0]->text(), QStringLiteral("バージョン情報(&A)..."));

        // findChildren() searches all levels, so this covers the actions inside the menus as well
        // as those of the tool bar. The & in the texts is a menu mnemonic and does not count as a
        // shortcut.
        for (QAction* a : window.findChildren<QAction*>()) {
            QVERIFY2(a->shortcut().isEmpty(), qPrintable(a->text()));
        }
    }

    void toolbar()
    {
        MainWindow window(*m_run);
        const QList<QAction*> buttons = window.toolBar()->actions();
        QCOMPARE(buttons.size(), 2);
        // The data string is the key that onToolbarButton() takes. The order matters to other
        // tests here, which pick the close button as action 1.
        QCOMPARE(buttons[0]->data().toString(), QStringLiteral("PRINT"));
        QCOMPARE(buttons[0]->toolTip(), QStringLiteral("印刷"));
        QCOMPARE(buttons[1]->data().toString(), QStringLiteral("CLOSE"));
        QCOMPARE(buttons[1]->toolTip(), QStringLiteral("終了"));
        for (QAction* b : buttons) {
            // An icon that failed to load gives an empty pixmap, and QIcon does not enlarge a
            // smaller one, so the exact size shows that a 16 x 16 image is there.
            QCOMPARE(b->icon().pixmap(16, 16).size(), QSize(16, 16));
            QVERIFY(b->shortcut().isEmpty());
        }
        QCOMPARE(window.toolBar()->y(), 0);
        // Converted with the window's own resolution, so this check does not depend on 96 DPI.
        QCOMPARE(window.toolBar()->height(), ui::twipsToPixelsY(360, &window));
    }

    void everyWayOutClosesTheConnection_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("File > Exit") << QStringLiteral("menu");
        QTest::newRow("toolbar CLOSE") << QStringLiteral("toolbar");
        QTest::newRow("close box") << QStringLiteral("close box");
    }
    void everyWayOutClosesTheConnection()
    {
        QFETCH(QString, how);
        ui::RecordingPresenter boxes;
        MainWindow window(*m_run);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Connected after the window is up and just before the exit under test, so that the final
        // check sees a connection closed by that exit.
        connectReport();

        if (how == QLatin1String("menu")) {
            action(window, "mnuFileClose")->trigger();
        } else if (how == QLatin1String("toolbar")) {
            QWidget* button = window.toolBar()->widgetForAction(window.toolBar()->actions().at(1));
            // The click goes to the platform window at the button's centre in window coordinates,
            // so it takes the route of a real click; triggering the action would pass even if the
            // button were covered.
            QTest::mouseClick(
                window.windowHandle(), Qt::LeftButton, {}, button->mapTo(&window, button->rect().center()));
        } else {
            // Asks the platform window to close, the way the close box does, instead of calling
            // close() on the widget.
            window.windowHandle()->close();
        }
        QVERIFY(!window.isVisible());
        QVERIFY(!m_run->isConnected());
        QVERIFY(boxes.messages.empty());
    }

    void otherToolbarKeysDoNothing()
    {
        ui::RecordingPresenter boxes;
        MainWindow window(*m_run);
        window.show();
        connectReport();
        // Keys are matched exactly: other case, a trailing space, an empty key and an unknown word
        // must all leave the window open and the connection alone.
        for (const char* key : { "close", "print", "CLOSE ", "", "EXIT" }) {
            window.onToolbarButton(QLatin1String(key));
        }
        QVERIFY(window.isVisible());
        QVERIFY(m_run->isConnected());
        QVERIFY(boxes.messages.empty());
        window.close();
    }

    void printRunsOnceAtATime()
    {
        // With no connection Print ends in an error box; pressing Print again
        // while that box is up starts nothing.
        ui::RecordingPresenter boxes;
        MainWindow window(*m_run);
        window.show();
        int depth = 0;
        int deepest = 0;
        // Runs while a box is being presented, that is, from inside the first Print. If one of the
        // two nested presses started another run, that run would fail for want of a connection
        // too, present its own box and bring depth to 2.
        boxes.onPresent = [&](const ui::Message&) {
            ++depth;
            deepest = std::max(deepest, depth);
            window.onToolbarButton(QStringLiteral("PRINT"));
            action(window, "mnuFilePrint")->trigger();
            --depth;
        };
        action(window, "mnuFilePrint")->trigger();
        QVERIFY(!boxes.messages.empty());
        // At least one box came up, and none came up inside another.
        QCOMPARE(deepest, 1);
        QCOMPARE(window.statusText(), QString());

        // The block must end with the run: a second Print after the first has returned has to
        // reach its error box again.
        boxes.clear();
        window.onToolbarButton(QStringLiteral("PRINT"));
        QVERIFY(!boxes.messages.empty());
    }

    void statusBar()
    {
        MainWindow window(*m_run);
        QCOMPARE(window.statusText(), QString());
        // 375 / 15 = 25 pixels at 96 DPI.
        QCOMPARE(window.statusBar()->height(), ui::twipsToPixelsY(375, &window));
        window.setStatusText(QStringLiteral("印刷しています..."));
        QCOMPARE(window.statusText(), QStringLiteral("印刷しています..."));
        // The count is added to the progress text with the thousands grouped. It is the total so
        // far, not an increment.
        window.rowsWritten(12300);
        QCOMPARE(window.statusText(), QStringLiteral("印刷しています... 12,300 行"));
        // Even with the text cleared beforehand, rowsWritten() brings back the full progress line.
        window.setStatusText(QString());
        window.sheetStarted(2); // past a full sheet the count says which sheet is written
        window.rowsWritten(1234567);
        QCOMPARE(window.statusText(), QStringLiteral("印刷しています... 1,234,567 行 (2 シート目)"));
        window.setStatusText(QString());
        QCOMPARE(window.statusText(), QString());
    }

    // After Print the status bar says how many rows went to which file (and
    // over how many sheets past one); the workbook is opened whatever its
    // size; any other end leaves the status bar empty.
    void statusAfterPrint_data()
    {
        // The kind travels as an int, so the enum needs no registration with Qt's meta-type
        // system; the test casts it back.
        QTest::addColumn<int>("kind");
        QTest::addColumn<qint64>("rows");
        QTest::addColumn<int>("sheets");
        QTest::addColumn<QString>("status");
        const auto written = static_cast<int>(ReportOutcome::Kind::Written);
        QTest::newRow("rows") << written << qint64(1234) << 1
                              << "1,234 行を /home/u/売上 1.xlsx に書き出しました。";
        QTest::newRow("sheets") << written << qint64(1234567) << 2
                                << "1,234,567 行を 2 枚のシートに分けて /home/u/売上 1.xlsx に書き出しました。";
        // No rows still counts as written: the text says that the workbook has headings only, and
        // the workbook is opened like any other.
        QTest::newRow("no rows") << written << qint64(0) << 1
                                 << "該当する行はありませんでした (0 行)。見出しだけのブックを /home/u/売上 "
                                    "1.xlsx に書き出しました。";
        // Ten rows were counted, yet the status stays empty, because the kind of outcome decides
        // and not the row count.
        QTest::newRow("failed") << static_cast<int>(ReportOutcome::Kind::WorkbookFailed) << qint64(10) << 1
                                << "";
    }
    void statusAfterPrint()
    {
        QFETCH(int, kind);
        QFETCH(qint64, rows);
        QFETCH(int, sheets);
        QFETCH(QString, status);
        ui::RecordingPresenter boxes;
        QStringList opened;
        // Replaces the desktop opener, so no program is started and the path can be compared.
        // Returning true reports the file as opened.
        ui::setOpener([&](const QUrl& url) {
            opened << url.toLocalFile();
            return true;
        });
        MainWindow window(*m_run);
        ReportOutcome outcome;
        outcome.kind = static_cast<ReportOutcome::Kind>(kind);
        outcome.rows = rows;
        outcome.sheets = sheets;
        const QString path = QStringLiteral("/home/u/売上 1.xlsx");
        if (outcome.kind == ReportOutcome::Kind::Written) {
            outcome.workbookPath = path;
            outcome.outputFiles = { path };
        } else {
            // A failed outcome carries one message and no workbook path, which must lead to one
            // box and no opened file.
            outcome.messages << ReportMessage::error(QStringLiteral("書けません。"));
        }
        window.presentOutcome(outcome);
        // Reset before the comparisons: a failing QCOMPARE returns at once and would leave an
        // opener behind that refers to the local list.
        ui::setOpener({});
        QCOMPARE(window.statusText(), status);
        // An empty expected status also stands for a workbook that must not be opened.
        QCOMPARE(opened, status.isEmpty() ? QStringList() : QStringList { path });
        QCOMPARE(boxes.messages.size(), static_cast<std::size_t>(outcome.messages.size()));
    }

    // The title bar shows the caption as written. Offscreen this reads the
    // title Qt hands to the platform; under X11 (test_window_title_x11) the
    // title the window manager is given.
    void titleBarShowsTheCaption_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::newRow("report") << QStringLiteral("売上明細レポート");
        // In a Qt window title [*] marks where the modified sign goes and is dropped while the
        // window is unmodified; doubled, it stands for a literal [*]. The caption therefore has to
        // be escaped, and the following rows try runs of one, two and three and a nested bracket.
        QTest::newRow("placeholder") << QStringLiteral("売上[*]一覧");
        QTest::newRow("placeholder twice") << QStringLiteral("[*][*]");
        QTest::newRow("placeholder three times") << QStringLiteral("a[*][*][*]b");
        QTest::newRow("bracket around placeholder") << QStringLiteral("[[*]*]");
        QTest::newRow("markup and ampersand") << QStringLiteral("<i>Q</i> [*] R&D");
        QTest::newRow("empty") << QString();
    }
    void titleBarShowsTheCaption()
    {
        QFETCH(QString, caption);
        MainWindow window(*m_run);
        window.setCaption(caption);
        // The title is read from the platform window, which showing the widget creates.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QString shown = shownTitle(window);
        if (caption.isEmpty()) {
            // Nothing to read: no program name put in its place.
            QVERIFY2(shown.trimmed().isEmpty(), qPrintable(shown));
        } else {
            QCOMPARE(shown, caption);
        }
    }

    void noInputWhileNotInteractive()
    {
        ui::RecordingPresenter boxes;
        MainWindow window(*m_run);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        connectReport();
        QWidget* close = window.toolBar()->widgetForAction(window.toolBar()->actions().at(1));
        // Worked out once and used for both clicks, so the second proves that the first was aimed
        // at the button and was held back by the window.
        const QPoint at = close->mapTo(&window, close->rect().center());

        window.setInteractive(false);
        QVERIFY(!window.isInteractive());
        // Three kinds of input are tried while blocked: a click on the close button, the close
        // request of the title bar and Alt+F, which would otherwise open the File menu.
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at);
        window.windowHandle()->close();
        QTest::keyClick(window.windowHandle(), Qt::Key_F, Qt::AltModifier);
        QVERIFY(window.isVisible());
        QVERIFY(m_run->isConnected());

        window.setInteractive(true);
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at);
        QVERIFY(!window.isVisible());
        QVERIFY(!m_run->isConnected());
    }
};

// Supplies main() with a QApplication, which the widgets need. The class is declared in a source
// file, so its moc output has to be included after it.
QTEST_MAIN(TestWindow)
#include "test_window.moc"
