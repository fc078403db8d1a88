/*
 * Checks that a report folder admits one running program at a time, and that a refused start
 * brings the running window forward. Some tests hold SingleInstance objects inside the test
 * process; others start real programs from a ReportFolder and read the lock file's owner to learn
 * when each has taken its lock. The runtime folder set in initTestCase is shared by both kinds, so
 * it has to be in place before the first lock path is worked out.
 */
#include "app/Main.h"
#include "app/MainWindow.h"
#include "app/ReportFolder.h"
#include "app/SingleInstance.h"
#include "core/report/ReportRun.h"
#include "platform/ui/MessageBox.h"
#include "support/MainIniFolder.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace joken;
using joken::test::exampleMainIni;
using joken::test::killProgram;
using joken::test::ReportFolder;

class TestSingleInstance : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // A runtime folder of this test's own, shared with the programs it starts.
        QVERIFY(m_runtime.isValid());
        QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Child processes inherit this variable, so the lock paths worked out here are the ones
        // the started programs use.
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
    }

    // Both holders live in one process here, so the refusal cannot rest on the process ids being
    // different.
    void oneLockPerFolder()
    {
        QTemporaryDir a;
        QTemporaryDir b;
        // Held by pointer so that the test can destroy it midway and free the lock.
        auto first = std::make_unique<SingleInstance>(a.path());
        QVERIFY(first->tryLock());
        QVERIFY(first->tryLock()); // asking again keeps it

        SingleInstance second(a.path());
        QVERIFY(!second.tryLock());

        SingleInstance elsewhere(b.path());
        QVERIFY(elsewhere.tryLock());

        // The same folder through a link is the same folder.
        const QString link = b.filePath(QStringLiteral("link-to-a"));
        // The link's path differs from a's as text; a lock named after the unresolved path would
        // be granted here.
        QVERIFY(QFile::link(a.path(), link));
        SingleInstance throughLink(link);
        QVERIFY(!throughLink.tryLock());

        // Destroying the holder releases the lock, and the object refused earlier can then take it
        // on a new try.
        first.reset();
        QVERIFY(second.tryLock());
    }

    void lockLivesInTheRuntimeFolder()
    {
        const QString path = SingleInstance::lockFilePath(QStringLiteral("/some/report"));
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(m_runtime.path()).absoluteFilePath());
        // If two folders shared a lock file, one open report would block the other.
        QVERIFY(path != SingleInstance::lockFilePath(QStringLiteral("/some/other report")));
    }

    void secondStartEndsWithAWarning()
    {
        ReportFolder folder;
        folder.writeMainIni(exampleMainIni());
        const QString lock = SingleInstance::lockFilePath(folder.path());

        QProcess first;
        folder.start(first);
        // Waits until the lock names the first program; a second start before that could win the
        // lock itself.
        QTRY_COMPARE_WITH_TIMEOUT(ReportFolder::lockOwner(lock), first.processId(), 60000);

        QString err;
        const int code = joken::test::runProgram(folder.program(), {}, nullptr, &err, 60000);
        QCOMPARE(code, 1);
        QCOMPARE(err.trimmed(), QStringLiteral("警告: すでに起動されています。"));
        // The refused start must leave the running program alone.
        QCOMPARE(first.state(), QProcess::Running);

        // A start in another report folder is not refused.
        ReportFolder other;
        other.writeMainIni(exampleMainIni());
        QProcess second;
        other.start(second);
        QTRY_COMPARE_WITH_TIMEOUT(
            ReportFolder::lockOwner(SingleInstance::lockFilePath(other.path())), second.processId(), 60000);
        killProgram(second);

        // A crash leaves its lock file behind; it does not block the next start.
        killProgram(first);
        QVERIFY(QFile::exists(lock));
        QProcess after;
        folder.start(after);
        // The file already exists, so the test waits for its owner to change from the killed
        // program's id to the new one.
        QTRY_COMPARE_WITH_TIMEOUT(ReportFolder::lockOwner(lock), after.processId(), 60000);
        killProgram(after);

        QVERIFY(QFile::exists(lock));
        // The same takeover from inside the test process: the file now left behind names another
        // killed program.
        SingleInstance inProcess(folder.path());
        QVERIFY(inProcess.tryLock());
    }

    // A second start asks the running window to come to the front: a
    // minimized window is restored, raised and activated, and the second
    // start still says why it ends.
    void secondStartBringsTheWindowToTheFront()
    {
        ReportFolder folder;
        folder.writeMainIni(exampleMainIni());
        // The test process plays the running program, so its window can be inspected directly;
        // only the second start is a real process.
        SingleInstance running(folder.path());
        QVERIFY(running.tryLock());
        ui::RecordingPresenter boxes;
        ReportRun run(folder.path());
        std::unique_ptr<MainWindow> window = startConditionWindow(run);
        QVERIFY(window);
        connect(&running, &SingleInstance::showRequested, window.get(), &MainWindow::bringToFront);
        window->showMinimized();
        QTRY_VERIFY(window->isMinimized());
        // The spy exists before the second program starts, so the signal cannot be missed.
        QSignalSpy brought(window.get(), &MainWindow::broughtToFront);

        QProcess second;
        folder.start(second);
        // wait() runs the event loop, so this process goes on handling events while the second
        // program starts.
        QVERIFY(brought.wait(60000));
        QVERIFY(!window->isMinimized());
        QVERIFY(window->isVisible());
        QTRY_VERIFY(window->isActiveWindow());
        QVERIFY(second.waitForFinished(60000));
        QCOMPARE(second.exitCode(), 1);
        QCOMPARE(QString::fromUtf8(second.readAllStandardError()).trimmed(),
            QStringLiteral("警告: すでに起動されています。"));
        QCOMPARE(brought.size(), 1);
        QVERIFY(boxes.messages.empty());
    }

private:
    // Deleted with its contents when the test object goes, which also clears the lock files of
    // killed programs.
    QTemporaryDir m_runtime;
};

QTEST_MAIN(TestSingleInstance)
#include "test_window_single_instance.moc"
