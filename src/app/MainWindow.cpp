#include "app/MainWindow.h"

#include "app/AboutBox.h"
#include "app/ConditionReload.h"
#include "app/DefinitionNotice.h"
#include "app/DefinitionWatcher.h"
#include "app/Icons.h"
#include "app/ListFiller.h"
#include "app/MainLayout.h"
#include "app/conditions/ConditionCheck.h"
#include "app/conditions/ConditionForm.h"
#include "core/definition/ListParents.h"
#include "core/report/ReportRun.h"
#include "core/report/ReportSummary.h"
#include "platform/ui/DesktopOpener.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Twips.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>

namespace joken {
namespace {

// Design heights of the chrome, in twips.
constexpr double kToolBarHeight = 360;
constexpr double kStatusBarHeight = 375;
// The design client area, until MAIN.INI gives the size.
constexpr double kDesignClientWidth = 7905;
constexpr double kDesignClientHeight = 4635;
// What the client area holds around the page that follows the pages, in
// twips (the tab strip's layout run backwards): beside it 250, above and
// below it the tool bar, the status bar, the tab captions and the margins.
constexpr int kAroundPageWidth = 250;
constexpr int kAroundPageHeight = 1385;
// The smallest page that follows the pages: room for the menu and a few tab captions.
constexpr int kSmallestPageWidth = 4500;
constexpr int kSmallestPageHeight = 1200;

const QString kPrinting = QStringLiteral("印刷しています...");

// How often the row count may be repainted while a report is written.
constexpr qint64 kRowsRepaintMs = 250;

// The largest window side in pixels: no window is made bigger than all
// screens together (nor smaller than 4096), whatever MAIN.INI asks for.
int largestSide(const QWidget* w)
{
    int side = 4096;
    if (const QScreen* s = w->screen()) {
        const QSize all = s->virtualSize();
        side = std::max({ side, all.width(), all.height() });
    }
    return side;
}

int twipsToSide(double twips, bool horizontal, const QWidget* w)
{
    const int limit = largestSide(w);
    if (!std::isfinite(twips) || twips <= 0) {
        return 0;
    }
    const double capped = std::min(twips, 1440.0 * limit / 72.0); // far beyond any limit in pixels
    const int pixels = horizontal ? ui::twipsToPixelsX(capped, w) : ui::twipsToPixelsY(capped, w);
    return std::clamp(pixels, 0, limit);
}

// What setWindowTitle needs so that the title bar shows the caption as
// written. Qt reads "[*]" as the place of the modified mark and shows "[*][*]"
// as a literal "[*]". An empty title is replaced by the program's name on the
// X11 and Wayland platforms; a single blank keeps the title bar empty.
QString titleBarText(const QString& caption)
{
    if (caption.isEmpty()) {
        return QStringLiteral(" ");
    }
    QString title = caption;
    title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    return title;
}

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::InputMethod:
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

// Hears the report on its worker thread and hands every call to the window
// on the window's thread, in order; the row count at most every 100 ms.
class PrintRelay : public ReportObserver
{
public:
    explicit PrintRelay(MainWindow& window)
        : m_window(&window)
    {
    }
    void writingStarted() override
    {
        post([](MainWindow& w) { w.writingStarted(); });
    }
    void rowsWritten(qint64 rows) override
    {
        if (m_sincePosted.isValid() && m_sincePosted.elapsed() < 100) {
            return;
        }
        m_sincePosted.start();
        post([rows](MainWindow& w) { w.rowsWritten(rows); });
    }
    void sheetStarted(int sheet) override
    {
        post([sheet](MainWindow& w) { w.sheetStarted(sheet); });
    }
    void writingEnded() override
    {
        post([](MainWindow& w) { w.writingEnded(); });
    }
    bool cancelRequested() override { return m_window->cancelRequested(); }

private:
    template <class F> void post(F f)
    {
        MainWindow* w = m_window;
        QMetaObject::invokeMethod(
            w, [w, f] { f(*w); }, Qt::QueuedConnection);
    }

    MainWindow* m_window;
    QElapsedTimer m_sincePosted;
};

} // namespace

MainWindow::MainWindow(ReportRun& run)
    : QWidget(nullptr,
        Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
    , m_run(run)
{
    setObjectName(QStringLiteral("frmMain"));
    setAttribute(Qt::WA_WindowPropagation); // the menus take the window's font too
    setFont(ui::windowFont());
    setWindowIcon(windowIconImage());

    m_menuBar = new QMenuBar(this);
    m_menuBar->setNativeMenuBar(false); // part of the window: the client area starts below it
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("clientArea"));

    buildToolBar();

    m_statusBar = new QStatusBar(m_client);
    m_statusBar->setObjectName(QStringLiteral("stbMain"));
    m_statusBar->setSizeGripEnabled(false);
    m_statusLabel = new QLabel(m_statusBar);
    m_statusBar->addWidget(m_statusLabel, 1);
    m_reloadOffer = new QPushButton(QStringLiteral("条件を作り直す"), m_statusBar);
    m_reloadOffer->setObjectName(QStringLiteral("btnReload"));
    m_reloadOffer->hide();
    m_statusBar->addPermanentWidget(m_reloadOffer);
    connect(m_reloadOffer, &QPushButton::clicked, this, &MainWindow::reloadDefinition);
    m_cancelButton = new QPushButton(QStringLiteral("キャンセル"), m_statusBar);
    m_cancelButton->setObjectName(QStringLiteral("cmdCancel"));
    m_cancelButton->setToolTip(QStringLiteral("印刷を中止します (Esc)"));
    m_cancelButton->setFocusPolicy(Qt::NoFocus);
    m_statusBar->addPermanentWidget(m_cancelButton);
    m_cancelButton->hide();
    connect(m_cancelButton, &QPushButton::clicked, this, &MainWindow::requestCancel);

    m_form = new ConditionForm(m_client);
    m_filler = new ListFiller(m_run, this);
    connect(m_filler, &ListFiller::failed, this, [this](const QString& message) {
        QString line = message;
        line.replace(QLatin1Char('\n'), QLatin1Char(' '));
        setStatusText(QStringLiteral("一覧を読み込めませんでした: ") + line);
    });

    buildMenu();

    m_outerTwips = QSizeF(
        kDesignClientWidth, kDesignClientHeight + ui::pixelsToTwipsY(m_menuBar->sizeHint().height(), this));
    applyOuterSize();
}

MainWindow::~MainWindow()
{
    if (!m_interactive) {
        qApp->removeEventFilter(this);
    }
}

void MainWindow::replaceConditionForm(ConditionForm* form)
{
    ConditionForm* old = m_form;
    m_form = form;
    old->deleteWidgets();
    delete old;
    m_form->tabFrame()->show(); // made after the window was shown
    applyLayout();
}

void MainWindow::watchDefinition()
{
    if (m_watcher) {
        return;
    }
    m_watcher = new DefinitionWatcher(m_run.mainIniPath(), this);
    connect(m_watcher, &DefinitionWatcher::changed, this, [this] {
        if (m_printing || !m_interactive) {
            m_reloadWaiting = true; // offered once the report is written
            return;
        }
        if (qEnvironmentVariable("JOKEN_RELOAD") == QLatin1String("auto")) {
            reloadDefinition();
        } else {
            setStatusText(QStringLiteral("MAIN.INI が変更されました。"));
            m_reloadOffer->show();
        }
    });
}

void MainWindow::startListFills(const QHash<int, QString>& chosen)
{
    // A list filled from the database chooses, in turn: what was chosen
    // before a reload, the entry remembered from the last Print, its DEFAULT.
    QHash<int, QString> wanted = chosen;
    for (const ConditionControlDefinition& c : m_run.definition().controls) {
        if (c.kind != ConditionKind::Combo || !isQueryList(c) || wanted.contains(c.index)) {
            continue;
        }
        if (const QString remembered = m_form->wantedEntry(c.index); !remembered.isEmpty()) {
            wanted.insert(c.index, remembered);
        } else if (c.hasDefault) {
            wanted.insert(c.index, c.defaultValue);
        }
    }
    m_filler->start(*m_form, m_run.definition(), wanted);
}

bool MainWindow::reloadDefinition()
{
    m_reloadOffer->hide();
    m_reloadWaiting = false;
    if (m_watcher) {
        m_watcher->rememberCurrent();
    }
    // The entries chosen in query lists are chosen again once they are filled.
    QHash<int, QString> chosen;
    {
        const ConditionDefinition& before = m_run.definition();
        const ConditionValues values = m_form->values(before);
        for (const ConditionControlDefinition& c : before.controls) {
            if (isQueryList(c) && values.at(c.index).listIndex >= 0) {
                chosen.insert(c.index, values.text(c.index));
            }
        }
    }
    const bool rebuilt = reloadConditionForm(*this, m_run);
    if (rebuilt) {
        startListFills(chosen);
        showDefinitionNotice(true);
    } else {
        setStatusText(QString());
    }
    return rebuilt;
}

void MainWindow::buildMenu()
{
    QMenu* file = m_menuBar->addMenu(QStringLiteral("ファイル(&F)"));
    file->setObjectName(QStringLiteral("mnuFile"));
    QAction* filePrint = file->addAction(QStringLiteral("印刷(&P)"));
    filePrint->setObjectName(QStringLiteral("mnuFilePrint"));
    QAction* bar = file->addSeparator();
    bar->setObjectName(QStringLiteral("mnuFileBar"));
    QAction* fileClose = file->addAction(QStringLiteral("終了(&X)"));
    fileClose->setObjectName(QStringLiteral("mnuFileClose"));

    QMenu* help = m_menuBar->addMenu(QStringLiteral("ヘルプ(&H)"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    QAction* helpVersion = help->addAction(QStringLiteral("バージョン情報(&A)..."));
    helpVersion->setObjectName(QStringLiteral("mnuHelpVersion"));

    connect(filePrint, &QAction::triggered, this, &MainWindow::print);
    connect(fileClose, &QAction::triggered, this, &QWidget::close);
    connect(helpVersion, &QAction::triggered, this, &MainWindow::showAbout);
}

void MainWindow::buildToolBar()
{
    m_toolBar = new QToolBar(m_client);
    m_toolBar->setObjectName(QStringLiteral("tbToolBar"));
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setIconSize(QSize(16, 16));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    const struct
    {
        const char* key;
        QString tip;
    } buttons[] = { { "PRINT", QStringLiteral("印刷") }, { "CLOSE", QStringLiteral("終了") } };
    for (const auto& b : buttons) {
        const QString key = QLatin1String(b.key);
        QAction* a = m_toolBar->addAction(toolbarImage(key), b.tip);
        a->setObjectName(key);
        a->setData(key);
        a->setToolTip(b.tip);
    }
    connect(m_toolBar, &QToolBar::actionTriggered, this,
        [this](QAction* a) { onToolbarButton(a->data().toString()); });
}

void MainWindow::onToolbarButton(const QString& key)
{
    if (key == QLatin1String("PRINT")) {
        print();
    } else if (key == QLatin1String("CLOSE")) {
        close();
    }
}

void MainWindow::print()
{
    // A Print already running (a message box of it is up) is not started again.
    if (m_printing) {
        return;
    }
    m_printing = true;
    struct Done
    {
        bool& flag;
        ~Done() { flag = false; }
    } done { m_printing };
    m_cancel = false;
    m_sheet = 1;
    if (!waitForListFills()) {
        setStatusText(QStringLiteral("印刷をキャンセルしました。ブックは作成していません。"));
        return;
    }
    setStatusText(kPrinting);
    ReportOutcome outcome;
    std::optional<ConditionValues> values;
    try {
        values = m_form->values(m_run.definition());
    } catch (const std::exception& e) {
        outcome.kind = ReportOutcome::Kind::QueryFailed;
        const auto* error = dynamic_cast<const Error*>(&e);
        outcome.messages << ReportMessage::error(
            error ? error->description() : QString::fromLocal8Bit(e.what()));
    }
    if (values) {
        // The report runs on a worker thread; this one keeps painting and
        // takes only the cancel (button or Esc) until it ends.
        setInteractive(false);
        m_cancelButton->show();
        PrintRelay relay(*this);
        QEventLoop loop;
        std::thread worker([&] {
            try {
                outcome = m_run.print(*values, relay);
            } catch (const std::exception& e) {
                outcome = {};
                outcome.kind = ReportOutcome::Kind::QueryFailed;
                const auto* error = dynamic_cast<const Error*>(&e);
                outcome.messages << ReportMessage::error(
                    error ? error->description() : QString::fromLocal8Bit(e.what()));
            }
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        loop.exec();
        worker.join();
        m_cancelButton->hide();
        setInteractive(true);
    }
    // The notice stays up while a box of this Print is shown; it goes when
    // the last one is closed (a cancel puts its own words there).
    presentOutcome(outcome);
    if (m_reloadWaiting) {
        m_reloadWaiting = false;
        setStatusText(QStringLiteral("MAIN.INI が変更されました。"));
        m_reloadOffer->show();
    }
}

bool MainWindow::waitForListFills()
{
    if (!m_filler->isBusy()) {
        return true;
    }
    // Print takes the lists as they will be filled: it waits for them, and
    // the window goes on painting meanwhile.
    setStatusText(QStringLiteral("一覧を読み込んでいます。読み込みが終わると印刷します..."));
    setInteractive(false);
    m_cancelButton->show();
    QEventLoop loop;
    m_fillWait = &loop;
    const QMetaObject::Connection done = connect(m_filler, &ListFiller::idle, &loop, &QEventLoop::quit);
    loop.exec();
    disconnect(done);
    m_fillWait = nullptr;
    m_cancelButton->hide();
    setInteractive(true);
    return !m_cancel.load();
}

void MainWindow::requestCancel()
{
    if (m_printing) {
        m_cancel = true;
        showStatus(QStringLiteral("キャンセルしています..."));
        if (m_fillWait) {
            m_fillWait->quit(); // the lists go on filling; nothing is printed
        }
        // A query that has not yet returned its first row stops now; one that
        // is being read stops at the next block.
        m_run.cancelQuery();
    }
}

void MainWindow::presentOutcome(const ReportOutcome& outcome)
{
    if (outcome.kind == ReportOutcome::Kind::Cancelled) {
        // The user asked for it: the status bar says so, no box.
        setStatusText(outcome.messages.isEmpty() ? QString() : outcome.messages.first().text);
        return;
    }
    // A refused condition comes to the front first, so that the box about
    // it stands over its own tab and field.
    QString notShown;
    if (outcome.kind == ReportOutcome::Kind::Refused && outcome.refusedTab) {
        try {
            focusCondition(*m_form, outcome.refusedIndex, *outcome.refusedTab);
        } catch (const Error& e) {
            notShown = e.description();
        }
    }
    for (const ReportMessage& message : outcome.messages) {
        if (message.severity == ReportMessage::Severity::Warning) {
            ui::showWarning(message.text);
        } else {
            ui::showError(message.text);
        }
    }
    if (!notShown.isEmpty()) {
        ui::showError(notShown);
    }
    setStatusText(writtenSummary(outcome));
    // Only a complete output has files (CSV: one per sheet).
    openWritten(outcome.outputFiles);
}

void MainWindow::openWritten(const QStringList& paths)
{
    // The opener's end is heard later (xdg-open may wait for the program it
    // started): the window goes on meanwhile, every file is asked for at
    // once, and of files that cannot be opened the first is told, once.
    const auto told = std::make_shared<bool>(false);
    for (const QString& path : paths) {
        ui::openWithDesktop(QUrl::fromLocalFile(path), this, [path, told](ui::OpenResult result) {
            if (result == ui::OpenResult::Opened || *told) {
                return;
            }
            *told = true;
            if (result == ui::OpenResult::NotStarted) {
                ui::showError(
                    QStringLiteral("ブックを開くプログラムが見つかりません。ブックは次の場所に保存されています:\n%1")
                        .arg(path));
            } else {
                ui::showError(QStringLiteral("ブックを開けませんでした。ファイルは保存されています:\n%1").arg(path));
            }
        });
    }
}

void MainWindow::bringToFront()
{
    if (isMinimized()) {
        showNormal();
    } else {
        show();
    }
    raise();
    activateWindow();
    // A box or dialog of this window stays in front of it.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != this) {
        modal->raise();
        modal->activateWindow();
    }
    Q_EMIT broughtToFront();
}

void MainWindow::showDefinitionNotice(bool reloaded)
{
    const DefinitionNotice notice = noticeOfDefinition(m_run.mainIniPath());
    QString text = reloaded ? QStringLiteral("MAIN.INI を読み直しました。") : QString();
    if (!notice.summary.isEmpty()) {
        text += notice.summary;
    }
    setStatusText(text);
    m_statusLabel->setToolTip(notice.details);
}

void MainWindow::showAbout()
{
    showAboutBox(this, m_caption);
}

void MainWindow::setCaption(const QString& caption)
{
    m_caption = caption;
    setWindowTitle(titleBarText(caption));
}

void MainWindow::setOuterHeight(float twips)
{
    m_outerTwips.setHeight(twips);
    applyOuterSize();
}

void MainWindow::setOuterWidth(float twips)
{
    m_outerTwips.setWidth(twips);
    applyOuterSize();
}

void MainWindow::fitToPages(std::optional<int> pageWidthTwips, std::optional<int> pageHeightTwips)
{
    m_fitPageWidth = pageWidthTwips;
    m_fitPageHeight = pageHeightTwips;
    applyOuterSize();
}

void MainWindow::applyOuterSize()
{
    // MAIN.INI gives the outer size; the frame drawn by the window manager is
    // known only once the window is on the screen.
    m_appliedFrameMargins = frameGeometry().size() - size();
    int w = std::max(0, twipsToSide(m_outerTwips.width(), true, this) - m_appliedFrameMargins.width());
    int h = std::max(0, twipsToSide(m_outerTwips.height(), false, this) - m_appliedFrameMargins.height());
    // A side that follows the pages is as large as the largest page needs,
    // but no larger than the screen: a page less tall scrolls.
    const QRect screenArea = screen() ? screen()->availableGeometry() : QRect(0, 0, 4096, 4096);
    const int mostWidth = std::max(0, screenArea.width() - m_appliedFrameMargins.width());
    const int mostHeight = std::max(0, screenArea.height() - m_appliedFrameMargins.height());
    bool scrolls = false;
    if (m_fitPageHeight) {
        const int page = std::max(*m_fitPageHeight, kSmallestPageHeight);
        const int needed = m_menuBar->sizeHint().height() + ui::twipsToPixelsY(page + kAroundPageHeight, this);
        scrolls = needed > mostHeight;
        h = std::min(needed, mostHeight);
    }
    if (m_fitPageWidth) {
        const int page = std::max(*m_fitPageWidth, kSmallestPageWidth);
        int needed = ui::twipsToPixelsX(page + kAroundPageWidth, this);
        if (scrolls) {
            needed += style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        }
        w = std::min(needed, mostWidth);
    }
    setFixedSize(w, h);
    // A hidden window gets its resize event only when shown: lay out now.
    applyLayout();
    if (m_fitPageHeight && !scrolls) {
        // Each part of the layout is rounded to pixels on its own: the page
        // may come out a pixel or two short of what its controls need.
        const int page = std::max(*m_fitPageHeight, kSmallestPageHeight);
        const int shortfall = ui::twipsToPixelsY(page, this) - m_form->page(0)->height();
        if (shortfall > 0) {
            setFixedSize(w, std::min(h + shortfall, mostHeight));
            applyLayout();
        }
    }
}

void MainWindow::applyLayout()
{
    const int menuHeight = m_menuBar->sizeHint().height();
    m_menuBar->setGeometry(0, 0, width(), menuHeight);
    m_client->setGeometry(0, menuHeight, width(), std::max(0, height() - menuHeight));

    const int cw = m_client->width();
    const int ch = m_client->height();
    const int toolBarHeight = ui::twipsToPixelsY(kToolBarHeight, this);
    const int statusHeight = ui::twipsToPixelsY(kStatusBarHeight, this);
    m_toolBar->setGeometry(0, 0, cw, toolBarHeight);
    m_statusBar->setGeometry(0, ch - statusHeight, cw, statusHeight);

    const TwipsRect r = tabStripLayout(static_cast<float>(ui::pixelsToTwipsX(cw, this)),
        static_cast<float>(ui::pixelsToTwipsY(ch, this)),
        static_cast<float>(ui::pixelsToTwipsY(m_toolBar->y(), this)),
        static_cast<float>(ui::pixelsToTwipsY(m_toolBar->height(), this)),
        static_cast<float>(ui::pixelsToTwipsY(m_statusBar->height(), this)));
    TabFrame* tab = m_form->tabFrame();
    tab->setGeometry(ui::twipsToPixelsX(r.left, this), ui::twipsToPixelsY(r.top, this),
        ui::twipsToPixelsX(r.width, this), ui::twipsToPixelsY(r.height, this));

    const QSizeF page = templatePageSize(static_cast<float>(ui::pixelsToTwipsX(tab->width(), this)),
        static_cast<float>(ui::pixelsToTwipsY(tab->height(), this)));
    m_form->page(0)->resize(
        ui::twipsToPixelsX(page.width(), this), ui::twipsToPixelsY(page.height(), this));
    m_form->layOutPages();
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyLayout();
}

void MainWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (frameGeometry().size() - size() != m_appliedFrameMargins) {
        applyOuterSize(); // the window manager's frame has become known
    }
}

void MainWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_centred && !event->spontaneous()) {
        m_centred = true;
        if (const QScreen* s = screen()) {
            const QRect avail = s->availableGeometry();
            QSize outer(twipsToSide(m_outerTwips.width(), true, this),
                twipsToSide(m_outerTwips.height(), false, this));
            if (m_fitPageWidth) {
                outer.setWidth(width() + m_appliedFrameMargins.width());
            }
            if (m_fitPageHeight) {
                outer.setHeight(height() + m_appliedFrameMargins.height());
            }
            move(avail.x() + std::max(0, (avail.width() - outer.width()) / 2),
                avail.y() + std::max(0, (avail.height() - outer.height()) / 2));
        }
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // A slow list query is cancelled on the server before the connection goes.
    m_filler->stop();
    m_run.disconnect();
    event->accept();
}

QString MainWindow::statusText() const
{
    return m_statusLabel->text();
}

void MainWindow::showStatus(const QString& text)
{
    m_statusLabel->setText(text);
    // Printing holds the event loop: paint the notice now.
    if (m_statusLabel->isVisible()) {
        m_statusLabel->repaint();
    }
}

void MainWindow::setStatusText(const QString& text)
{
    m_sinceRowsShown.invalidate();
    // A text longer than the bar (a long path) can still be read whole.
    m_statusLabel->setToolTip(text);
    showStatus(text);
}

void MainWindow::rowsWritten(qint64 rows)
{
    if (m_sinceRowsShown.isValid() && m_sinceRowsShown.elapsed() < kRowsRepaintMs) {
        return;
    }
    m_sinceRowsShown.start();
    static const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    QString text = QStringLiteral("印刷しています... %1 行").arg(japanese.toString(rows));
    if (m_sheet > 1) {
        text += QStringLiteral(" (%1 シート目)").arg(m_sheet);
    }
    showStatus(text);
}

void MainWindow::sheetStarted(int sheet)
{
    m_sheet = sheet;
}

void MainWindow::setInteractive(bool interactive)
{
    if (interactive == m_interactive) {
        return;
    }
    m_interactive = interactive;
    if (interactive) {
        qApp->removeEventFilter(this);
    } else {
        qApp->installEventFilter(this);
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_interactive && holdsInputWhileBusy(watched, event)) {
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool MainWindow::holdsInputWhileBusy(QObject* watched, QEvent* event)
{
    // While a workbook is written the window takes no input but the cancel
    // (its button and Esc); other windows (the message boxes) still do.
    // (The date field's LeaveClickSwallower is another job: one refused
    // click, in any window.)
    if (!watched->isWidgetType() || !isUserInput(event->type())
        || static_cast<QWidget*>(watched)->window() != this) {
        return false;
    }
    if (m_printing && watched == m_cancelButton) {
        return false;
    }
    if (m_printing && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        requestCancel();
        return true;
    }
    if (event->type() == QEvent::Close) {
        event->ignore();
    }
    return true;
}

} // namespace joken
