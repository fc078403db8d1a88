/*
 * Drives connectAtStartup() as the program's start does, with data sources from an ODBC sandbox, a
 * temporary report folder and the real connect dialog, and checks what the user gets to see, what
 * CONNECT.INI holds afterwards and which password is kept. A test prepares the ini file and a
 * RecordingPresenter for the message boxes, then calls startUp(). That call blocks while a timer
 * finds the modal dialog, copies its contents into a Shown and plays the user. The checks on the
 * result follow once it has returned. Folder, run and window are new for each test, while the
 * sandbox serves the whole class.
 */
#include "app/connect/ConnectDialog.h"
#include "app/connect/StartupConnect.h"
#include "core/connection/ConnectSettings.h"
#include "core/connection/Connection.h"
#include "core/report/ReportRun.h"
#include "platform/credentials/Credentials.h"
#include "platform/credentials/SealedStore.h"
#include "platform/ui/MessageBox.h"
#include "support/OdbcSandbox.h"
#include "support/ReadOnlyFolder.h"
#include "support/Require.h"
#include "support/TestFiles.h"
#include "support/Widgets.h"

#include <QApplication>
#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

using namespace joken;
using test::anyFileContains;
using test::filesContaining;
using test::readAll;
using test::writeFile;

namespace {

// What the connect dialog showed when it came up.
struct Shown
{
    // Stays false when connectAtStartup() returned without the timer finding the dialog; the texts
    // below are then empty because nothing was read.
    bool dialog = false;
    bool modalOverWindow = false;
    QString dsn, uid, pwd;
    // Taken from displayText(), so it holds the mask characters a user sees, where pwd holds the
    // real text.
    QString pwdOnScreen;
    bool connected = false; // what the start-up connection came to
};

// Sends a key to whatever has the focus, as a user's key would.
void press(QWidget* dialog, Qt::Key key)
{
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : dialog;
    QTest::keyClick(target, key);
}

// Replaces a box's content key by key, so the widget's own input handling runs. Ctrl+A and Delete
// come first because a box may already hold text, such as a refused password that the next one
// would otherwise be added to. The focus stays in the box, which is where a following press()
// sends its key.
void type(QWidget* box, const QString& text)
{
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
}

} // namespace

class TestConnectStartup : public QObject
{
    Q_OBJECT

    test::OdbcSandbox* m_odbc = nullptr; // made before the first ODBC call of the process
    QTemporaryDir* m_folder = nullptr;
    std::unique_ptr<ReportRun> m_run;
    std::unique_ptr<QWidget> m_window;

    // The credentials calls take this same path, so a password stored by a test is found only if
    // the program asks with the path used here.
    QString iniPath() const { return m_folder->filePath(QStringLiteral("CONNECT.INI")); }

    // Runs the start-up connection over the shown condition window. When the
    // connect dialog comes up, whileOpen acts on it like the user; a dialog
    // still open afterwards is cancelled, so a failing check cannot hang.
    Shown startUp(const std::function<void(QWidget*)>& whileOpen = {})
    {
        Shown shown;
        QTimer look; // looks again until the dialog is up: the saved settings are tried first
        // This slot runs inside connectAtStartup(), whenever that call lets events through. It may
        // refer to startUp()'s locals because they outlive the call.
        connect(&look, &QTimer::timeout, m_window.get(), [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog || dialog->objectName() != QLatin1String("frmConnect")) {
                return;
            }
            // Stopped before the dialog is touched, so it is read and acted on once even if the
            // event loop turns again while whileOpen works or the dialog closes.
            look.stop();
            shown.dialog = true;
            shown.modalOverWindow = dialog->isModal() && dialog->parentWidget() == m_window.get();
            // Read before whileOpen acts: Shown keeps what the dialog came up with, not what is
            // typed into it later.
            shown.dsn = test::namedChild<QComboBox>(dialog, "cboDSN")->currentText();
            shown.uid = test::namedChild<QLineEdit>(dialog, "txtUID")->text();
            shown.pwd = test::namedChild<QLineEdit>(dialog, "txtPWD")->text();
            shown.pwdOnScreen = test::namedChild<QLineEdit>(dialog, "txtPWD")->displayText();
            if (whileOpen) {
                whileOpen(dialog);
            }
            // An accepted or cancelled dialog is already hidden here. For tests that pass no
            // whileOpen and expect the dialog, this is the ordinary way it ends.
            if (dialog->isVisible()) {
                qobject_cast<QDialog*>(dialog)->reject();
            }
        });
        // The timer must be running before the next line, which does not return while the dialog
        // is up.
        look.start(10);
        shown.connected = connectAtStartup(*m_run, m_window.get());
        return shown;
    }

private Q_SLOTS:
    // REPORTS connects with whatever password these tests give it, so tests on it show how a
    // password is kept, not whether it is right; PGREPORTS serves the test where a server must
    // refuse one. GONE_AWAY is not added, which is what makes it an unknown data source.
    void initTestCase()
    {
        m_odbc = new test::OdbcSandbox;
        m_odbc->addSqliteDsn(QStringLiteral("REPORTS"));
        m_odbc->addPostgresDsn(QStringLiteral("PGREPORTS"));
    }
    void cleanupTestCase() { delete m_odbc; }

    void init()
    {
        m_folder = new QTemporaryDir;
        m_run = std::make_unique<ReportRun>(m_folder->path());
        m_window = std::make_unique<QWidget>();
        m_window->setWindowTitle(QStringLiteral("condition window"));
        m_window->show();
    }
    // The window and the run go first, as the run was built on the folder's path and deleting the
    // QTemporaryDir removes the folder from disk.
    void cleanup()
    {
        m_window.reset();
        m_run.reset();
        delete m_folder;
    }

    void savedSettingsConnectSilently()
    {
        const QByteArray ini("[CONNECT]\nDSN=REPORTS\nUID=report\n");
        writeFile(iniPath(), ini);
        // The ini file has no PWD= line, so the password can only come from here.
        credentials::storePassword(iniPath(), QStringLiteral("kept"));
        ui::RecordingPresenter boxes;

        const Shown shown = startUp();
        QVERIFY(!shown.dialog);
        QVERIFY(shown.connected);
        QVERIFY(m_run->isConnected());
        QCOMPARE(boxes.texts(), QStringList());
        QCOMPARE(readAll(iniPath()), ini);
        QCOMPARE(m_run->connectIniPath(), m_folder->path() + QStringLiteral("/CONNECT.INI"));
    }

    // shownValues lists data source, user and password in the order the dialog is compared. An
    // empty kept means that no password is stored beforehand.
    void failingSettingsShowTheErrorThenTheDialog_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QStringList>("shownValues");
        QTest::newRow("unknown data source")
            << QByteArray("[CONNECT]\nDSN=GONE_AWAY\nUID=report\n") << QStringLiteral("kept pw")
            << QStringList { QStringLiteral("GONE_AWAY"), QStringLiteral("report"),
                   QStringLiteral("kept pw") };
        // Both places hold a password and PWD= in the file wins: the dialog shows "in file", not
        // "kept pw".
        QTest::newRow("older file with PWD")
            << QByteArray("[CONNECT]\nDSN=GONE_AWAY\nUID=report\nPWD=in file\n") << QStringLiteral("kept pw")
            << QStringList { QStringLiteral("GONE_AWAY"), QStringLiteral("report"),
                   QStringLiteral("in file") };
        // An empty file is not the same as no file: here the error box comes first, while
        // firstRunThenSilentStart expects the dialog without one.
        QTest::newRow("empty file") << QByteArray() << QString()
                                    << QStringList { QString(), QString(), QString() };
        QTest::newRow("section without keys")
            << QByteArray("[CONNECT]\n") << QString() << QStringList { QString(), QString(), QString() };
    }
    void failingSettingsShowTheErrorThenTheDialog()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QString, kept);
        QFETCH(QStringList, shownValues);
        writeFile(iniPath(), ini);
        if (!kept.isEmpty()) {
            credentials::storePassword(iniPath(), kept);
        }
        ui::RecordingPresenter boxes;
        // Starts as true so that the check below fails if the callback never ran.
        bool dialogUpDuringTheBox = true;
        boxes.onPresent = [&](const ui::Message&) {
            dialogUpDuringTheBox = QApplication::activeModalWidget() != nullptr;
        };

        const Shown shown = startUp();
        QCOMPARE(boxes.messages.size(), std::size_t(1));
        QCOMPARE(boxes.messages.front().title, QStringLiteral("エラー"));
        QVERIFY(!boxes.messages.front().text.isEmpty());
        QVERIFY(!dialogUpDuringTheBox);
        QVERIFY(shown.dialog);
        QVERIFY(shown.modalOverWindow);
        QCOMPARE((QStringList { shown.dsn, shown.uid, shown.pwd }), shownValues);
        // One asterisk for each character: "kept pw" has 7, so "*******" is expected; with no
        // password both sides are empty.
        QCOMPARE(shown.pwdOnScreen, QString(shown.pwd.size(), QLatin1Char('*')));

        // Cancelled: no connection, nothing written.
        QVERIFY(!m_run->isConnected());
        QCOMPARE(readAll(iniPath()), ini);
        QCOMPARE(credentials::loadPassword(iniPath()).value_or(QString()), kept);
    }

    // No file: the dialog at once, empty; a connect there saves the settings
    // and the next start connects without it.
    void firstRunThenSilentStart()
    {
        ui::RecordingPresenter boxes;
        const Shown first = startUp([](QWidget* dialog) {
            type(test::namedChild<QComboBox>(dialog, "cboDSN"), QStringLiteral("REPORTS"));
            type(test::namedChild<QLineEdit>(dialog, "txtUID"), QStringLiteral(" report "));
            type(test::namedChild<QLineEdit>(dialog, "txtPWD"), QStringLiteral(" Night-Harbour-3 "));
            press(dialog, Qt::Key_Return);
        });
        QVERIFY(first.dialog);
        QCOMPARE((QStringList { first.dsn, first.uid, first.pwd }),
            (QStringList { QString(), QString(), QString() }));
        QCOMPARE(boxes.texts(), QStringList());
        QVERIFY(m_run->isConnected());
        QVERIFY(QFile::exists(iniPath()));
        QVERIFY(!readAll(iniPath()).contains("PWD"));
        // Typed with a blank at each end, kept without them.
        QCOMPARE(credentials::loadPassword(iniPath()).value_or(QString()), QStringLiteral("Night-Harbour-3"));
        // Searches for only part of the password, so a cut or padded copy counts too, and also
        // under the home folder, in case a clear copy was written outside the report folder.
        QVERIFY(!anyFileContains(m_folder->path(), QStringLiteral("Night-Harbour")));
        QVERIFY(!anyFileContains(QDir::homePath(), QStringLiteral("Night-Harbour")));

        // The next run of the program.
        m_run = std::make_unique<ReportRun>(m_folder->path());
        const QByteArray saved = readAll(iniPath());
        // m_run is a new object without a connection, so isConnected() below speaks for this
        // second start alone.
        QVERIFY(!startUp().dialog);
        QVERIFY(m_run->isConnected());
        QCOMPARE(readAll(iniPath()), saved);
        QCOMPARE(boxes.texts(), QStringList());
    }

    void cancelledFirstRunWritesNothing()
    {
        ui::RecordingPresenter boxes;
        const Shown shown = startUp([](QWidget* dialog) {
            type(test::namedChild<QComboBox>(dialog, "cboDSN"), QStringLiteral("REPORTS"));
            type(test::namedChild<QLineEdit>(dialog, "txtPWD"), QStringLiteral("typed"));
            press(dialog, Qt::Key_Escape);
        });
        QVERIFY(shown.dialog);
        QVERIFY(!m_run->isConnected());
        QVERIFY(!QFile::exists(iniPath()));
        // has_value() instead of value_or(), so that even an empty stored password would fail the
        // check.
        QVERIFY(!credentials::loadPassword(iniPath()).has_value());
        QCOMPARE(boxes.texts(), QStringList());
    }

    // An older file's clear password connects no more once the dialog has
    // connected: it leaves the file and is kept in protected form only.
    void olderFilesPasswordMovesToProtectedKeeping()
    {
        // The unknown data source makes the silent try fail, which brings up the dialog with the
        // file's password filled in.
        writeFile(iniPath(), QByteArray("[CONNECT]\nDSN=GONE_AWAY\nUID=report\nPWD=Old-Clear-9\n"));
        ui::RecordingPresenter boxes;
        const Shown shown = startUp([](QWidget* dialog) {
            auto* cbo = test::namedChild<QComboBox>(dialog, "cboDSN");
            cbo->setCurrentIndex(cbo->findText(QStringLiteral("REPORTS")));
            // Moves only the focus: the password stays as loaded, and Return connects with it.
            test::namedChild<QLineEdit>(dialog, "txtPWD")->setFocus();
            press(dialog, Qt::Key_Return);
        });
        QVERIFY(shown.dialog);
        QCOMPARE(shown.pwd, QStringLiteral("Old-Clear-9"));
        QVERIFY(m_run->isConnected());
        const QByteArray file = readAll(iniPath());
        QVERIFY2(!file.contains("PWD") && !file.contains("Old-Clear-9"), file.constData());
        QVERIFY2(file.contains("DSN=REPORTS"), file.constData());
        QCOMPARE(readSavedPassword(iniPath()), QStringLiteral("Old-Clear-9"));
    }

    // The silent start with an older file's clear PWD= moves the password
    // into protected keeping; when that cannot be done, PWD= stays and a
    // warning says so (the window is connected either way).
    void startUpMovesAClearPassword_data()
    {
        QTest::addColumn<bool>("sealedWritable");
        QTest::newRow("kept") << true;
        QTest::newRow("sealed store read-only") << false;
    }
    void startUpMovesAClearPassword()
    {
        QFETCH(bool, sealedWritable);
        if (!sealedWritable && qEnvironmentVariable("JOKEN_TEST_SESSION") == QLatin1String("keyring")) {
            QSKIP("the keyring keeps the password here, whatever the sealed store's folders are");
        }
        const QByteArray ini("[CONNECT]\nDSN=REPORTS\nUID=report\nPWD=Old-Clear-9\n");
        writeFile(iniPath(), ini);
        const credentials::SealedStore sealed = credentials::SealedStore::forCurrentUser();
        const QString keys = QFileInfo(sealed.keyFilePath()).path();
        const QString store = QFileInfo(sealed.sealedFilePath(iniPath())).path();
        // The folders may not exist before a first password is kept, and they have to be there to
        // be made read-only.
        QVERIFY(QDir().mkpath(keys) && QDir().mkpath(store));
        // An empty path leaves the folders writable. Both objects live to the end of the test, so
        // the folders stay locked throughout startUp().
        const test::ReadOnlyFolder lockedKeys(sealedWritable ? QString() : keys);
        const test::ReadOnlyFolder lockedStore(sealedWritable ? QString() : store);
        if (!lockedKeys.why().isEmpty() || !lockedStore.why().isEmpty()) {
            QSKIP(qPrintable(lockedKeys.why() + lockedStore.why()));
        }
        ui::RecordingPresenter boxes;

        const Shown shown = startUp();
        QVERIFY(!shown.dialog);
        QVERIFY(m_run->isConnected());
        if (sealedWritable) {
            QCOMPARE(boxes.texts(), QStringList());
            QCOMPARE(readAll(iniPath()), QByteArray("[CONNECT]\nDSN=REPORTS\nUID=report\n"));
            QCOMPARE(credentials::loadPassword(iniPath()).value_or(QString()), QStringLiteral("Old-Clear-9"));
        } else {
            QCOMPARE(boxes.messages.size(), std::size_t(1));
            QCOMPARE(boxes.messages.front().title, QStringLiteral("警告"));
            QVERIFY2(boxes.messages.front().text.contains(QStringLiteral("PWD= に暗号化されないまま残しています")),
                qPrintable(boxes.messages.front().text));
            // The file keeps its exact bytes, so a password that could not be kept elsewhere is
            // not lost.
            QCOMPARE(readAll(iniPath()), ini);
        }
    }

    // A server that takes its time: the window goes on handling its events
    // (painting, timers) while the saved settings are tried, and the error
    // that follows is shown as usual.
    void windowKeepsRunningWhileASlowServerIsAsked()
    {
        QTcpServer slow;
        QVERIFY(slow.listen(QHostAddress::LocalHost));
        QList<QTcpSocket*> clients;
        // The server shares this thread with the start-up, so its hang-up depends on the event
        // loop turning; a start-up that blocked the thread would leave the driver waiting.
        connect(&slow, &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket* client = slow.nextPendingConnection()) {
                clients << client;
                // Says nothing for a while, then hangs up.
                QTimer::singleShot(1500, client, [client] { client->abort(); });
            }
        });
        m_odbc->addDsn(QStringLiteral("SLOW"),
            QStringLiteral(
                "Driver=PostgreSQL Unicode\nServername=127.0.0.1\nPort=%1\nDatabase=x\nSSLmode=disable\n")
                .arg(slow.serverPort()));
        writeFile(iniPath(), QByteArray("[CONNECT]\nDSN=SLOW\nUID=report\n"));
        ui::RecordingPresenter boxes;
        int ticks = 0;
        QTimer tick;
        connect(&tick, &QTimer::timeout, this, [&] { ++ticks; });
        tick.start(50);
        const Shown shown = startUp();
        tick.stop();
        // 1500 ms of silence at 50 ms a tick has room for about 30 ticks. Asking for 10 leaves
        // margin for a slow machine, while a blocked loop falls short because QTimer does not make
        // up missed timeouts.
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
        // Proves that the driver reached the server, so the error is not about something earlier,
        // such as a driver that failed to load.
        QVERIFY(!clients.isEmpty());
        QCOMPARE(boxes.messages.size(), std::size_t(1));
        QVERIFY(shown.dialog);
        QVERIFY(!m_run->isConnected());
    }

    // A server that accepts and never answers holds MariaDB's driver for
    // minutes, whatever its login timeout: the start-up gives up when
    // CONNECT.INI's TIMEOUT has passed, says so, and offers the dialog. The
    // connect given up ends when the server finally hangs up.
    void startUpGivesUpOnASilentServerAtTimeout()
    {
        // Nothing takes the connections, so they stay open and unanswered until the loop near the
        // end of the test aborts them.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        m_odbc->addDsn(QStringLiteral("SILENT"),
            QStringLiteral("Driver=MariaDB Unicode\nServer=127.0.0.1\nPort=%1\nDatabase=x\n")
                .arg(silent.serverPort()));
        // The 1 returns in the expected message as "1 秒", so the two must change together.
        writeFile(iniPath(), QByteArray("[CONNECT]\nDSN=SILENT\nUID=report\nTIMEOUT=1\n"));
        ui::RecordingPresenter boxes;
        const Shown shown = startUp();
        QCOMPARE(boxes.messages.size(), std::size_t(1));
        QVERIFY2(
            boxes.messages.front().text.contains(QStringLiteral("TIMEOUT の 1 秒が過ぎても応答がありません")),
            qPrintable(boxes.messages.front().text));
        QVERIFY(shown.dialog);
        QVERIFY(!m_run->isConnected());

        // Giving up ends only the waiting: the connect itself goes on in the background.
        QVERIFY(connectsStillRunning());
        // Asks for pending connections first, because waitForNewConnection() would wait for a
        // further one if the driver's had already arrived.
        QVERIFY(silent.hasPendingConnections() || silent.waitForNewConnection(30000));
        while (QTcpSocket* client = silent.nextPendingConnection()) {
            client->abort();
        }
        // Waits here so that the abandoned connect does not run on into cleanup() and the tests
        // that follow.
        QTRY_VERIFY_WITH_TIMEOUT(!connectsStillRunning(), 30000);
    }

    // A real password check: the server refuses a wrong password (its
    // message never repeats it), and the password typed with blanks around
    // it connects and connects again at the next start.
    void passwordThatConnectedIsThePasswordKept()
    {
        JOKEN_REQUIRE_POSTGRES();
        const QString user = test::OdbcSandbox::postgresUser();
        const QString password = test::OdbcSandbox::postgresPassword();
        ui::RecordingPresenter boxes;
        QStringList typedWrong;
        const Shown shown = startUp([&](QWidget* dialog) {
            type(test::namedChild<QComboBox>(dialog, "cboDSN"), QStringLiteral("PGREPORTS"));
            type(test::namedChild<QLineEdit>(dialog, "txtUID"), user);
            // In an ODBC connection string ";" separates keywords and "}" closes a quoted value,
            // so this password also tests the quoting: passed on raw, it would start a second
            // PWD=.
            type(test::namedChild<QLineEdit>(dialog, "txtPWD"), QStringLiteral("Wrong;PWD=x}"));
            press(dialog, Qt::Key_Return);
            // Copied between the two attempts, so it holds just the refusal's box. This relies on
            // the refused connect being over when press() returns.
            typedWrong = boxes.texts();
            type(test::namedChild<QLineEdit>(dialog, "txtPWD"),
                QStringLiteral("  ") + password + QStringLiteral("  "));
            press(dialog, Qt::Key_Return);
        });
        QVERIFY(shown.dialog);
        QCOMPARE(typedWrong.size(), 1);
        QVERIFY2(!typedWrong.front().contains(QStringLiteral("Wrong;PWD")), qPrintable(typedWrong.front()));
        QVERIFY(m_run->isConnected());
        // Still the one box from the refusal: the right password added none.
        QCOMPARE(boxes.messages.size(), std::size_t(1));
        QCOMPARE(credentials::loadPassword(iniPath()).value_or(QString()), password);

        m_run = std::make_unique<ReportRun>(m_folder->path());
        QVERIFY(!startUp().dialog);
        QVERIFY(m_run->isConnected());
        QCOMPARE(boxes.messages.size(), std::size_t(1));
    }
};

// QTEST_MAIN supplies the application object the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestConnectStartup)
#include "test_connect_startup.moc"
