#pragma once

#include "app/conditions/ConditionBuilder.h"
#include "core/report/ReportObserver.h"
#include "core/report/ReportOutcome.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSizeF>
#include <QWidget>
#include <atomic>
#include <optional>

class QAction;
class QEventLoop;
class QLabel;
class QPushButton;
class QMenuBar;
class QPushButton;
class QStatusBar;
class QToolBar;

namespace joken {

class ConditionForm;
class DefinitionWatcher;
class ListFiller;
class ReportRun;

// frmMain: the condition window with its menu, toolbar, tab strip and status
// bar, over one report. The user cannot change its size except by
// minimizing it. Closing it, for whatever reason, closes the connection.
class MainWindow : public QWidget, public ConditionWindow, public ReportObserver
{
    Q_OBJECT
public:
    explicit MainWindow(ReportRun& run);
    ~MainWindow() override;

    // ConditionWindow
    void setCaption(const QString& caption) override;
    void setOuterHeight(float twips) override;
    void setOuterWidth(float twips) override;
    void fitToPages(std::optional<int> pageWidthTwips, std::optional<int> pageHeightTwips) override;
    ConditionForm& conditionForm() override { return *m_form; }

    // ReportObserver
    void writingStarted() override { setInteractive(false); }
    void rowsWritten(qint64 rows) override;
    void sheetStarted(int sheet) override;
    void writingEnded() override { setInteractive(true); }
    bool cancelRequested() override { return m_cancel.load(); }

    // Asks a running Print to stop (the status bar's キャンセル button and
    // Esc do this): the report stops between two blocks of rows and leaves
    // no file.
    void requestCancel();
    // The status bar's キャンセル button, shown while Print runs.
    QPushButton* cancelButton() const { return m_cancelButton; }

    // The status-bar text.
    void setStatusText(const QString& text);
    // Off: the window takes no input from the user (other windows still do).
    void setInteractive(bool interactive);
    // Tells the user how a report ended: a refused condition brought to the
    // front (its tab shown, the focus on it), then the messages in order;
    // the status bar says how many rows went to which file (empty for any
    // other end) and the workbook is opened in the desktop's spreadsheet
    // program. When the opener fails, later, a box names the file.
    void presentOutcome(const ReportOutcome& outcome);

    // Shows the window in front of the others and gives it the focus
    // (restored first when minimized): another start for this report asks
    // for it.
    void bringToFront();

    // The status bar tells how many warnings `joken-batch --check` has about
    // MAIN.INI as it is now, and the first one (all of them as its tool
    // tip); nothing when there are none. `reloaded`: the conditions were
    // just rebuilt from it, which the text says first.
    void showDefinitionNotice(bool reloaded = false);

    // The form `form` (built on the client area) takes the place of the
    // current one, whose widgets are deleted.
    void replaceConditionForm(ConditionForm* form);

    // For report authors: watches MAIN.INI from now on. When it changes on
    // disk the status bar offers to rebuild the conditions (「条件を作り直す」),
    // or, with JOKEN_RELOAD=auto in the environment, they are rebuilt at once.
    void watchDefinition();
    // Rebuilds the conditions from MAIN.INI as it is now (the offer's button).
    // True when rebuilt; a MAIN.INI that cannot be used is shown as an error
    // and the window stays as it was.
    bool reloadDefinition();
    // The offer to rebuild the conditions (a button in the status bar).
    QPushButton* reloadOffer() const { return m_reloadOffer; }

    // Fills the lists that come from the database (after the connection is
    // made), parents first; `wanted` entries are chosen where the fills hold
    // them. Errors show in the status bar.
    void startListFills(const QHash<int, QString>& wanted = {});
    ListFiller& listFiller() const { return *m_filler; }

    // Commands. Print runs the report on a worker thread while this
    // thread goes on painting in a local event loop; it returns when the
    // report has ended and its outcome was shown.
    // While lists are still being filled, Print first waits for them (the
    // window paints, the status bar says so, キャンセル and Esc stop both).
    void print();
    void showAbout();
    // A toolbar button by its key: "PRINT" prints, "CLOSE" closes, any other does nothing.
    void onToolbarButton(const QString& key);

    QWidget* clientArea() const { return m_client; }
    QMenuBar* menuBar() const { return m_menuBar; }
    QToolBar* toolBar() const { return m_toolBar; }
    QStatusBar* statusBar() const { return m_statusBar; }
    QString statusText() const;
    bool isInteractive() const { return m_interactive; }

Q_SIGNALS:
    // bringToFront() has run.
    void broughtToFront();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The application-wide filter while the window is not interactive: true
    // for an input that it takes away from this window.
    bool holdsInputWhileBusy(QObject* watched, QEvent* event);
    void buildMenu();
    void buildToolBar();
    void applyOuterSize();
    void applyLayout();
    void showStatus(const QString& text);
    // Opens the written files with the desktop's program.
    void openWritten(const QStringList& paths);
    // False when the user cancelled the wait.
    bool waitForListFills();

    ReportRun& m_run;
    QString m_caption;
    QSizeF m_outerTwips;
    // The largest page's size in twips for a side that follows the pages.
    std::optional<int> m_fitPageWidth;
    std::optional<int> m_fitPageHeight;
    QSize m_appliedFrameMargins;
    bool m_centred = false;
    bool m_interactive = true;
    bool m_printing = false;
    std::atomic<bool> m_cancel { false };
    int m_sheet = 1; // the sheet being written
    QElapsedTimer m_sinceRowsShown;

    QMenuBar* m_menuBar = nullptr;
    QWidget* m_client = nullptr;
    QToolBar* m_toolBar = nullptr;
    QStatusBar* m_statusBar = nullptr;
    QLabel* m_statusLabel = nullptr;
    QPushButton* m_cancelButton = nullptr;
    ConditionForm* m_form = nullptr;
    ListFiller* m_filler = nullptr;
    QEventLoop* m_fillWait = nullptr; // Print waiting for the lists
    DefinitionWatcher* m_watcher = nullptr;
    QPushButton* m_reloadOffer = nullptr;
    bool m_reloadWaiting = false; // a change came while a report was being written
};

} // namespace joken
