#include "app/MainLayout.h"
#include "app/MainWindow.h"
#include "app/conditions/ConditionForm.h"
#include "core/report/ReportRun.h"
#include "platform/ui/DesktopOpener.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Twips.h"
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

QAction* action(const QWidget& window, const char* name)
{
    return window.findChild<QAction*>(QLatin1String(name));
}

// The window with a client area of the given size in pixels.
void setClientPixels(MainWindow& window, int width, int height)
{
    const int menu = window.menuBar()->sizeHint().height();
    window.setOuterWidth(static_cast<float>(ui::pixelsToTwipsX(width, &window)));
    window.setOuterHeight(static_cast<float>(ui::pixelsToTwipsY(height + menu, &window)));
}

// The title as the platform shows it: under X11 the window's _NET_WM_NAME
// (what window managers draw), read with xprop; elsewhere the title Qt gives
// the platform window.
QString shownTitle(const QWidget& window)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return window.windowHandle()->title();
    }
    QProcess xprop;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    xprop.setProcessEnvironment(env);
    xprop.start(QStringLiteral("xprop"),
        { QStringLiteral("-id"), QString::number(window.winId()), QStringLiteral("-notype"),
            QStringLiteral("_NET_WM_NAME") });
    if (!xprop.waitForFinished() || xprop.exitCode() != 0) {
        return QStringLiteral("<xprop failed>");
    }
    // _NET_WM_NAME = "text"
    const QString line = QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
    const qsizetype quote = line.indexOf(QLatin1Char('"'));
    if (quote < 0 || !line.endsWith(QLatin1Char('"'))) {
        return QStringLiteral("<%1>").arg(line);
    }
    return line.mid(quote + 1, line.size() - quote - 2);
}

void requireDpi96(const QWidget& w)
{
    if (w.logicalDpiX() != 96 || w.logicalDpiY() != 96) {
        QSKIP("the pixel figures below are for 96 DPI (15 twips a pixel)");
    }
}

} // namespace

class TestWindow : public QObject
{
    Q_OBJECT

    test::OdbcSandbox* m_odbc = nullptr; // made before the first ODBC call of the process
    QTemporaryDir m_folder;
    std::unique_ptr<ReportRun> m_run;

    // The window's report, connected to a real data source.
    void connectReport()
    {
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
    void init() { m_run = std::make_unique<ReportRun>(m_folder.path()); }
    void cleanup() { m_run.reset(); }

    void layoutRule_data()
    {
        QTest::addColumn<float>("clientWidth");
        QTest::addColumn<float>("clientHeight");
        QTest::addColumn<float>("toolbarTop");
        QTest::addColumn<float>("toolbarHeight");
        QTest::addColumn<float>("statusHeight");
        QTest::addColumn<float>("top");
        QTest::addColumn<float>("width");
        QTest::addColumn<float>("height");
        QTest::newRow("design") << 7905.f << 4635.f << 0.f << 360.f << 375.f << 410.f << 7655.f << 3850.f;
        QTest::newRow("toolbar lower")
            << 7905.f << 4635.f << 100.f << 360.f << 375.f << 510.f << 7655.f << 3750.f;
        QTest::newRow("just fits") << 250.f << 785.f << 0.f << 360.f << 375.f << 410.f << 0.f << 0.f;
        QTest::newRow("too small") << 200.f << 700.f << 0.f << 360.f << 375.f << 410.f << 0.f << 0.f;
        QTest::newRow("minimized") << 0.f << 0.f << 0.f << 360.f << 375.f << 410.f << 0.f << 0.f;
        QTest::newRow("fraction") << 1000.5f << 2000.25f << 0.f << 360.f << 375.f << 410.f << 750.5f
                                  << 1215.25f;
    }
    void layoutRule()
    {
        QFETCH(float, clientWidth);
        QFETCH(float, clientHeight);
        QFETCH(float, toolbarTop);
        QFETCH(float, toolbarHeight);
        QFETCH(float, statusHeight);
        QFETCH(float, top);
        QFETCH(float, width);
        QFETCH(float, height);
        const TwipsRect r
            = TabStripLayout(clientWidth, clientHeight, toolbarTop, toolbarHeight, statusHeight);
        QCOMPARE(r.left, 50.f);
        QCOMPARE(r.top, top);
        QCOMPARE(r.width, width);
        QCOMPARE(r.height, height);
    }

    void templatePageSize_data()
    {
        QTest::addColumn<float>("tabWidth");
        QTest::addColumn<float>("tabHeight");
        QTest::addColumn<QSizeF>("page");
        QTest::newRow("design") << 7650.f << 3855.f << QSizeF(7650, 3255);
        QTest::newRow("too low") << 100.f << 500.f << QSizeF(100, 0);
        QTest::newRow("nothing") << 0.f << 0.f << QSizeF(0, 0);
    }
    void templatePageSize()
    {
        QFETCH(float, tabWidth);
        QFETCH(float, tabHeight);
        QFETCH(QSizeF, page);
        QCOMPARE(TemplatePageSize(tabWidth, tabHeight), page);
    }

    void layoutOnRealWidgets_data()
    {
        QTest::addColumn<QSize>("client");
        QTest::addColumn<QRect>("tab");
        QTest::addColumn<QSize>("page");
        // 15 twips a pixel: 527 x 309 px is the design client area 7905 x 4635.
        QTest::newRow("design") << QSize(527, 309) << QRect(3, 27, 510, 257) << QSize(510, 217);
        QTest::newRow("too small") << QSize(10, 40) << QRect(3, 27, 0, 0) << QSize(0, 0);
        QTest::newRow("nothing") << QSize(0, 0) << QRect(3, 27, 0, 0) << QSize(0, 0);
    }
    void layoutOnRealWidgets()
    {
        QFETCH(QSize, client);
        QFETCH(QRect, tab);
        QFETCH(QSize, page);
        MainWindow window(*m_run);
        requireDpi96(window);
        setClientPixels(window, client.width(), client.height());
        QCOMPARE(window.clientArea()->size(), client);
        QCOMPARE(window.clientArea()->y(), window.menuBar()->height());
        QCOMPARE(window.toolBar()->geometry(), QRect(0, 0, client.width(), 24));
        QCOMPARE(window.statusBar()->geometry(), QRect(0, client.height() - 25, client.width(), 25));
        ConditionForm& form = window.conditionForm();
        QCOMPARE(form.tabMain()->geometry(), tab);
        QCOMPARE(form.fraZyouken(0)->size(), page);
        QCOMPARE(form.fraZyouken(0)->pos(), QPoint(8, 36));
    }

    void minimizeAndRestoreKeepTheLayout()
    {
        MainWindow window(*m_run);
        window.setOuterWidth(7905);
        window.setOuterHeight(5000);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect tab = window.conditionForm().tabMain()->geometry();
        const QRect page = window.conditionForm().fraZyouken(0)->geometry();
        window.showMinimized();
        window.showNormal();
        QCOMPARE(window.conditionForm().tabMain()->geometry(), tab);
        QCOMPARE(window.conditionForm().fraZyouken(0)->geometry(), page);
    }

    void fixedBorderCentredOnScreen()
    {
        MainWindow window(*m_run);
        window.setOuterWidth(7905);
        window.setOuterHeight(5000);
        QCOMPARE(window.minimumSize(), window.maximumSize());
        QVERIFY(window.windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(!(window.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(!window.windowIcon().isNull());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QPoint screenCentre = window.screen()->availableGeometry().center();
        const QPoint windowCentre = window.frameGeometry().center();
        QVERIFY(qAbs(screenCentre.x() - windowCentre.x()) <= 1);
        QVERIFY(qAbs(screenCentre.y() - windowCentre.y()) <= 1);
    }

    void hugeOuterSizeIsBounded()
    {
        MainWindow window(*m_run);
        window.setOuterWidth(3.0e38f);
        window.setOuterHeight(-5.0f);
        QVERIFY(window.width() > 0);
        QVERIFY(window.width() <= std::max(4096, window.screen()->virtualSize().width()));
        QCOMPARE(window.height(), 0);
        QCOMPARE(window.conditionForm().tabMain()->height(), 0);
    }

    void japaneseFont()
    {
        MainWindow window(*m_run);
        QCOMPARE(window.font().family(), QStringLiteral("ＭＳ ゴシック"));
        QCOMPARE(window.font().pointSizeF(), 9.75);
        const QString drawnWith = QFontInfo(window.conditionForm().tabMain()->font()).family();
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
        QCOMPARE(file.size(), 3);
        QCOMPARE(file[0]->text(), QStringLiteral("印刷(&P)"));
        QVERIFY(file[1]->isSeparator());
        QCOMPARE(file[2]->text(), QStringLiteral("終了(&X)"));
        const QList<QAction*> help = top[1]->menu()->actions();
        QCOMPARE(help.size(), 1);
        QCOMPARE(help[0]->text(), QStringLiteral("バージョン情報(&A)..."));

        for (QAction* a : window.findChildren<QAction*>()) {
            QVERIFY2(a->shortcut().isEmpty(), qPrintable(a->text()));
        }
    }

    void toolbar()
    {
        MainWindow window(*m_run);
        const QList<QAction*> buttons = window.toolBar()->actions();
        QCOMPARE(buttons.size(), 2);
        QCOMPARE(buttons[0]->data().toString(), QStringLiteral("PRINT"));
        QCOMPARE(buttons[0]->toolTip(), QStringLiteral("印刷"));
        QCOMPARE(buttons[1]->data().toString(), QStringLiteral("CLOSE"));
        QCOMPARE(buttons[1]->toolTip(), QStringLiteral("終了"));
        for (QAction* b : buttons) {
            QCOMPARE(b->icon().pixmap(16, 16).size(), QSize(16, 16));
            QVERIFY(b->shortcut().isEmpty());
        }
        QCOMPARE(window.toolBar()->y(), 0);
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
        connectReport();

        if (how == QLatin1String("menu")) {
            action(window, "mnuFileClose")->trigger();
        } else if (how == QLatin1String("toolbar")) {
            QWidget* button = window.toolBar()->widgetForAction(window.toolBar()->actions().at(1));
            QTest::mouseClick(
                window.windowHandle(), Qt::LeftButton, {}, button->mapTo(&window, button->rect().center()));
        } else {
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
        boxes.onPresent = [&](const ui::Message&) {
            ++depth;
            deepest = std::max(deepest, depth);
            window.onToolbarButton(QStringLiteral("PRINT"));
            action(window, "mnuFilePrint")->trigger();
            --depth;
        };
        action(window, "mnuFilePrint")->trigger();
        QVERIFY(!boxes.messages.empty());
        QCOMPARE(deepest, 1);
        QCOMPARE(window.statusText(), QString());

        boxes.clear();
        window.onToolbarButton(QStringLiteral("PRINT"));
        QVERIFY(!boxes.messages.empty());
    }

    void statusBar()
    {
        MainWindow window(*m_run);
        QCOMPARE(window.statusText(), QString());
        QCOMPARE(window.statusBar()->height(), ui::twipsToPixelsY(375, &window));
        window.setStatusText(QStringLiteral("印刷しています..."));
        QCOMPARE(window.statusText(), QStringLiteral("印刷しています..."));
        window.rowsWritten(12300);
        QCOMPARE(window.statusText(), QStringLiteral("印刷しています... 12,300 行"));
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
        QTest::addColumn<int>("kind");
        QTest::addColumn<qint64>("rows");
        QTest::addColumn<int>("sheets");
        QTest::addColumn<QString>("status");
        const auto written = static_cast<int>(ReportOutcome::Kind::Written);
        QTest::newRow("rows") << written << qint64(1234) << 1
                              << "1,234 行を /home/u/売上 1.xlsx に書き出しました。";
        QTest::newRow("sheets") << written << qint64(1234567) << 2
                                << "1,234,567 行を 2 枚のシートに分けて /home/u/売上 1.xlsx に書き出しました。";
        QTest::newRow("no rows") << written << qint64(0) << 1
                                 << "該当する行はありませんでした (0 行)。見出しだけのブックを /home/u/売上 "
                                    "1.xlsx に書き出しました。";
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
        } else {
            outcome.messages << ReportMessage::error(QStringLiteral("書けません。"));
        }
        window.presentOutcome(outcome);
        ui::setOpener({});
        QCOMPARE(window.statusText(), status);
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
        const QPoint at = close->mapTo(&window, close->rect().center());

        window.setInteractive(false);
        QVERIFY(!window.isInteractive());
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

QTEST_MAIN(TestWindow)
#include "test_window.moc"
