// joken-batch against what a careless or hostile command line, a killed run
// or a booby-trapped report folder could do, the real program on SQLite:
// where a workbook may go, what a killed run leaves behind, what --set
// takes, and what messages show.

#include "support/OdbcSandbox.h"
#include "support/TestData.h"
#include "support/TestFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace joken;

namespace {

// Conditions of every kind, with MAXLENGTHs to run into.
const QByteArray kMainIni = "[CAPTION]\nCAPTION=安全\n[FORM]\nHEIGHT=3000\nWIDTH=6000\n"
                            "[TAB_COUNT]\nCOUNT=1\n[TAB1]\nCAPTION=条件\n"
                            "[CONTROL_COUNT]\nCOUNT=6\n"
                            "[CONTROL1]\nTYPE=LABEL\nTOP=300\nLEFT=300\nTAB=1\nCAPTION=数量\n"
                            "[CONTROL2]\nTYPE=NUMBER\nTOP=300\nLEFT=1500\nTAB=1\nWIDTH=1000\nMAXLENGTH=5\n"
                            "[CONTROL3]\nTYPE=DATE\nTOP=700\nLEFT=1500\nTAB=1\n"
                            "[CONTROL4]\nTYPE=TEXT\nTOP=1100\nLEFT=1500\nTAB=1\nWIDTH=1000\nMAXLENGTH=3\n"
                            "[CONTROL5]\nTYPE=COMBO\nTOP=1500\nLEFT=1500\nTAB=1\nWIDTH=1000\n"
                            "ITEM_COUNT=2\nITEM_TEXT1=東\nITEM_TEXT2=西\n"
                            "[CONTROL6]\nTYPE=TEXT\nTOP=1900\nLEFT=1500\nTAB=1\nWIDTH=1000\nMAXLENGTH=0\n";
const QByteArray kSmallQuery = "SELECT ? AS 数量, ? AS 日付, ? AS 文字, ? AS 地区, ? AS 備考";
// No conditions: SQLite's driver hands over the first row at once only
// for a query without markers.
const QByteArray kNoConditions = "[CAPTION]\nCAPTION=長い\n[FORM]\nHEIGHT=3000\nWIDTH=5000\n"
                                 "[TAB_COUNT]\nCOUNT=1\n[TAB1]\nCAPTION=条件\n[CONTROL_COUNT]\nCOUNT=1\n"
                                 "[CONTROL1]\nTYPE=LABEL\nTOP=300\nLEFT=300\nTAB=1\nCAPTION=条件なし\n";
// Long enough to be killed in the middle of its workbook.
const QByteArray kEndlessQuery = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1000000000) "
                                 "SELECT x, 'かなり長い一行の文字' AS 文字 FROM c";
constexpr int kEndMs = 60000;

struct Finished
{
    int status = -1; // exit status; -2: killed by a signal
    QString out;
    QString err;
};

// What is in a folder tree: each path with its kind and, for files, a hash
// of the bytes. Links are not followed.
QStringList treeOf(const QString& root)
{
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        QString entry = info.filePath().mid(root.size()) + QLatin1Char(' ');
        if (info.isSymLink()) {
            entry += QStringLiteral("link→") + info.symLinkTarget();
        } else if (info.isDir()) {
            entry += QStringLiteral("dir");
        } else if (info.isFile()) {
            entry += QString::fromLatin1(
                QCryptographicHash::hash(test::readAll(info.filePath()), QCryptographicHash::Sha1).toHex());
        } else {
            entry += QStringLiteral("special");
        }
        entries << entry;
    }
    entries.sort();
    return entries;
}

QStringList scratchFilesIn(const QString& folder)
{
    return QDir(folder).entryList({ QStringLiteral(".joken-*.xlsx.part") }, QDir::Files | QDir::Hidden);
}

bool isRoot()
{
    return ::geteuid() == 0;
}

} // namespace

class TestBatchSafety : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::OdbcSandbox> m_odbc;
    QTemporaryDir m_tmp;
    int m_folders = 0;

    QString path(const QString& name) const { return QDir(m_tmp.path()).filePath(name); }

    // A report folder over the test database (or a data source that does
    // not exist: such a run can end well only before it connects).
    QString report(const QByteArray& sql = kSmallQuery, bool connects = true, const QByteArray& mainIni = kMainIni)
    {
        const QString folder = path(QStringLiteral("report-%1").arg(++m_folders));
        QDir().mkpath(folder);
        test::writeFile(folder + QStringLiteral("/MAIN.INI"), mainIni);
        test::writeFile(folder + QStringLiteral("/PRINT.SQL"), sql);
        test::writeFile(folder + QStringLiteral("/CONNECT.INI"),
            connects ? QByteArray("[CONNECT]\nDSN=safety\n") : QByteArray("[CONNECT]\nDSN=no-such-source\n"));
        return folder;
    }

    static QString batchPath() { return test::binaryPath(QStringLiteral("src/batch/joken-batch")); }

    static void start(QProcess& batch, const QStringList& args, const QString& workingFolder = {})
    {
        if (!workingFolder.isEmpty()) {
            batch.setWorkingDirectory(workingFolder);
        }
        batch.start(batchPath(), args);
        QVERIFY(batch.waitForStarted());
        batch.closeWriteChannel();
    }

    static Finished finish(QProcess& batch)
    {
        Finished f;
        if (!batch.waitForFinished(kEndMs)) {
            batch.kill();
            batch.waitForFinished();
        }
        f.status = batch.exitStatus() == QProcess::NormalExit ? batch.exitCode() : -2;
        f.out = QString::fromUtf8(batch.readAllStandardOutput());
        f.err = QString::fromUtf8(batch.readAllStandardError());
        return f;
    }

    static Finished runBatch(const QStringList& args, const QString& workingFolder = {})
    {
        QProcess batch;
        start(batch, args, workingFolder);
        return finish(batch);
    }

    // Never kill(0, ...): that would be this test's whole process group.
    static void sendSignal(QProcess& batch, int signal)
    {
        const qint64 pid = batch.processId();
        QVERIFY(pid > 0 && batch.state() == QProcess::Running);
        QCOMPARE(::kill(static_cast<pid_t>(pid), signal), 0);
    }

    // Starts a run of the endless query into `out` and waits until its
    // scratch file holds bytes.
    void startEndless(QProcess& batch, const QString& out, QString* scratch)
    {
        const QStringList before = scratchFilesIn(out);
        start(batch, { QStringLiteral("-q"), QStringLiteral("-o"), out + QStringLiteral("/endless.xlsx"),
                         report(kEndlessQuery, true, kNoConditions) });
        QString found;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const QString& name : scratchFilesIn(out)) {
                    if (!before.contains(name) && QFileInfo(QDir(out).filePath(name)).size() > 0) {
                        found = QDir(out).filePath(name);
                    }
                }
                return !found.isEmpty() || batch.state() == QProcess::NotRunning;
            }(),
            kEndMs);
        QVERIFY2(!found.isEmpty(), qPrintable(QString::fromUtf8(batch.readAllStandardError())));
        *scratch = found;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        m_odbc = std::make_unique<test::OdbcSandbox>();
        m_odbc->addSqliteDsn(QStringLiteral("safety"));
    }

    // Where -o may write. A refused name ends the run with status 6 before
    // it connects (the report's data source does not exist: a run that got
    // as far as connecting would end with 4), and nothing changes on disk.
    void outputNames_data()
    {
        QTest::addColumn<QString>("given"); // relative to the work folder; R: the report folder
        QTest::addColumn<QString>("writes"); // where the workbook lands; empty: refused
        QTest::newRow("the report's query") << "R/PRINT.SQL" << "";
        QTest::newRow("the report's definition") << "R/MAIN.INI" << "";
        QTest::newRow("the report's settings") << "R/CONNECT.INI" << "";
        QTest::newRow("the report's program link") << "R/joken" << "";
        QTest::newRow("the query by another spelling") << "out/../R/./PRINT.SQL" << "";
        QTest::newRow("the query through a folder link") << "report-link/PRINT.SQL" << "";
        QTest::newRow("a hard link to the query") << "hard.sql" << "";
        QTest::newRow("a link to the query") << "query-link" << "";
        QTest::newRow("a folder") << "out" << "";
        QTest::newRow("a folder with a slash") << "out/" << "";
        QTest::newRow("a link to a folder") << "folder-link" << "";
        QTest::newRow("a pipe") << "fifo" << "";
        QTest::newRow("a link to a pipe") << "fifo-link" << "";
        QTest::newRow("a link to a device") << "null-link" << "";
        QTest::newRow("a missing folder") << "missing/r.xlsx" << "";
        QTest::newRow("dot-dot after a link") << "out/linkdir/../r.xlsx" << "elsewhere/r.xlsx";
        QTest::newRow("an existing workbook") << "out/old.xlsx" << "out/old.xlsx";
    }
    void outputNames()
    {
        QFETCH(QString, given);
        QFETCH(QString, writes);
        const QString work = path(QStringLiteral("work-%1").arg(++m_folders));
        QDir(work).mkpath(QStringLiteral("out"));
        QDir(work).mkpath(QStringLiteral("elsewhere/target"));
        const QString reportFolder = report(kSmallQuery, !writes.isEmpty());
        QVERIFY(QFile::rename(reportFolder, work + QStringLiteral("/R")));
        const QString r = work + QStringLiteral("/R");
        QVERIFY(QFile::link(QStringLiteral("/bin/true"), r + QStringLiteral("/joken")));
        QVERIFY(QFile::link(r, work + QStringLiteral("/report-link")));
        QCOMPARE(::link(QFile::encodeName(r + QStringLiteral("/PRINT.SQL")).constData(),
                     QFile::encodeName(work + QStringLiteral("/hard.sql")).constData()),
            0);
        QVERIFY(QFile::link(r + QStringLiteral("/PRINT.SQL"), work + QStringLiteral("/query-link")));
        QVERIFY(QFile::link(work + QStringLiteral("/out"), work + QStringLiteral("/folder-link")));
        QVERIFY(QFile::link(work + QStringLiteral("/elsewhere/target"), work + QStringLiteral("/out/linkdir")));
        QCOMPARE(::mkfifo(QFile::encodeName(work + QStringLiteral("/fifo")).constData(), 0600), 0);
        QVERIFY(QFile::link(work + QStringLiteral("/fifo"), work + QStringLiteral("/fifo-link")));
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), work + QStringLiteral("/null-link")));
        test::writeFile(work + QStringLiteral("/out/old.xlsx"), "old");
        const QStringList before = treeOf(work);

        const Finished run = runBatch({ QStringLiteral("--set"), QStringLiteral("5=東"), QStringLiteral("-o"),
                                          given, QStringLiteral("R") },
            work);
        if (writes.isEmpty()) {
            QVERIFY2(run.status == 6, qPrintable(QString::number(run.status) + QLatin1Char(' ') + run.err));
            QVERIFY2(run.err.contains(QStringLiteral("「%1」").arg(given)), qPrintable(run.err));
            QCOMPARE(treeOf(work), before);
        } else {
            QVERIFY2(run.status == 0, qPrintable(run.err));
            const QString landed = QDir(work).canonicalPath() + QLatin1Char('/') + writes;
            QCOMPARE(run.out.trimmed(), landed);
            QVERIFY(test::readAll(landed).startsWith("PK"));
            QCOMPARE(scratchFilesIn(QFileInfo(landed).path()), QStringList());
            QVERIFY(!QFile::exists(work + QStringLiteral("/out/r.xlsx")));
        }
    }

    // The same for a device node, which only root can make: in a private
    // mount namespace, on a tmpfs of its own.
    void outputNameIsADevice()
    {
        if (!isRoot()) {
            QSKIP("making a device node needs root; the refusal itself is covered by the link to /dev/null");
        }
        if (QProcess::execute(QStringLiteral("unshare"), { QStringLiteral("--mount"), QStringLiteral("true") }) != 0) {
            QSKIP("this machine cannot make a private mount namespace (unshare --mount)");
        }
        const QString mount = path(QStringLiteral("devices"));
        QDir().mkpath(mount);
        const QString script = QStringLiteral(
            "mount -t tmpfs tmpfs \"$1\" && mknod \"$1/null\" c 1 3 || exit 99\n"
            "\"$2\" -q --set 5=東 -o \"$1/null\" \"$3\"; echo \"status=$?\"\n"
            "stat -c 'kind=%F' \"$1/null\"\n");
        QProcess shell;
        shell.start(QStringLiteral("unshare"), { QStringLiteral("--mount"), QStringLiteral("--propagation"),
                                                    QStringLiteral("private"), QStringLiteral("sh"),
                                                    QStringLiteral("-c"), script, QStringLiteral("sh"), mount,
                                                    batchPath(), report(kSmallQuery, false) });
        QVERIFY(shell.waitForFinished(kEndMs));
        const QString out = QString::fromUtf8(shell.readAllStandardOutput());
        const QString err = QString::fromUtf8(shell.readAllStandardError());
        QVERIFY2(out.contains(QStringLiteral("status=6")), qPrintable(out + err));
        QVERIFY2(out.contains(QStringLiteral("kind=character special file")), qPrintable(out + err));
        QVERIFY2(err.contains(QStringLiteral("普通のファイルではありません")), qPrintable(err));
    }

    // A killed run leaves its scratch file; --check names it and the next
    // run into the folder removes it. A run still writing keeps its own.
    void killedRunLeavesNothingAfterTheNext()
    {
        const QString out = path(QStringLiteral("killed"));
        QDir().mkpath(out);
        QProcess killed;
        QString left;
        startEndless(killed, out, &left);
        sendSignal(killed, SIGKILL);
        QCOMPARE(finish(killed).status, -2);
        QVERIFY(QFile::exists(left));

        const QStringList checkOutput = { QStringLiteral("--check"), QStringLiteral("-o"), out + QStringLiteral("/r.xlsx"), report() };
        const Finished json = runBatch(QStringList { QStringLiteral("--json") } + checkOutput);
        QVERIFY2(json.out.contains(QStringLiteral("\"abandoned-workbook\"")), qPrintable(json.out));
        QVERIFY2(json.out.contains(left), qPrintable(json.out));
        const Finished text = runBatch(checkOutput);
        QVERIFY2(text.out.contains(QStringLiteral("書きかけのブック")), qPrintable(text.out));
        QVERIFY(QFile::exists(left)); // a check changes nothing

        // The next run removes it; its own scratch file is held while it writes.
        QProcess live;
        QString held;
        startEndless(live, out, &held);
        QVERIFY(!QFile::exists(left));
        const Finished check = runBatch(checkOutput);
        QVERIFY2(!check.out.contains(QStringLiteral("書きかけのブック")), qPrintable(check.out));
        const Finished next = runBatch({ QStringLiteral("-q"), QStringLiteral("-o"), out + QStringLiteral("/r.xlsx"), report() });
        QVERIFY2(next.status == 0, qPrintable(next.err));
        QVERIFY(QFile::exists(held));

        sendSignal(live, SIGTERM);
        QCOMPARE(finish(live).status, 128 + SIGTERM);
        QCOMPARE(scratchFilesIn(out), QStringList());
        QCOMPARE(QDir(out).entryList(QDir::Files), QStringList { QStringLiteral("r.xlsx") });
    }

    // --set takes what the window's field could hold, nothing else. An
    // accepted value gets as far as connecting (4: the data source does
    // not exist); a refused one ends the run with 2 and says why.
    void setFollowsTheWindowsRules_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("said"); // besides the condition's number
        const QString forms = QStringLiteral("YYYYMMDD、YYYY/MM/DD、YYYY-MM-DD");
        QTest::newRow("number") << "2=12.5" << true << QString();
        QTest::newRow("number with a leading dot") << "2=.5" << true << QString(); // typed: Backspace, ".", "5"
        QTest::newRow("number with a blank") << "2= 12" << false << QString();
        QTest::newRow("negative zero") << "2=-0" << false << QString();
        QTest::newRow("exponent") << "2=1e3" << false << QString();
        QTest::newRow("full-width digits") << "2=１２" << false << QString();
        QTest::newRow("number past MAXLENGTH") << "2=123456" << false << QString();
        QTest::newRow("number with slashes") << "2=2026/12/16" << false << QStringLiteral("半角の数字");
        QTest::newRow("date") << "3=20261216" << true << QString();
        QTest::newRow("date with slashes") << "3=2026/12/16" << true << QString();
        QTest::newRow("date with dashes") << "3=2026-12-16" << true << QString();
        QTest::newRow("date with mixed marks") << "3=2026/12-16" << false << forms;
        QTest::newRow("date with short parts") << "3=2026/1/16" << false << forms;
        QTest::newRow("date of nine digits") << "3=202612161" << false << forms;
        QTest::newRow("text") << "4=abc" << true << QString();
        QTest::newRow("text past MAXLENGTH") << "4=abcd" << false << QString();
        QTest::newRow("list entry") << "5=西" << true << QString();
        QTest::newRow("not a list entry") << "5=北" << false << QString();
        QTest::newRow("a label") << "1=x" << false << QString();
    }
    void setFollowsTheWindowsRules()
    {
        QFETCH(QString, setting);
        QFETCH(bool, accepted);
        QFETCH(QString, said);
        const Finished run = runBatch({ QStringLiteral("-q"), QStringLiteral("--set"), setting, report(kSmallQuery, false) });
        QVERIFY2(run.status == (accepted ? 4 : 2), qPrintable(QString::number(run.status) + QLatin1Char(' ') + run.err));
        if (!accepted) {
            QVERIFY2(run.err.contains(QStringLiteral("条件 %1").arg(setting.section(u'=', 0, 0))), qPrintable(run.err));
            QVERIFY2(run.err.contains(said), qPrintable(run.err));
        }
    }

    // Bytes that are not UTF-8 are refused, never turned into U+FFFD.
    void argumentsThatAreNotUtf8()
    {
        QProcess shell;
        shell.start(QStringLiteral("sh"), { QStringLiteral("-c"),
                                              QStringLiteral("exec \"$1\" -q --set \"6=a$(printf '\\377')b\" \"$2\""),
                                              QStringLiteral("sh"), batchPath(), report(kSmallQuery, false) });
        QVERIFY(shell.waitForFinished(kEndMs));
        const QString err = QString::fromUtf8(shell.readAllStandardError());
        QCOMPARE(shell.exitCode(), 2);
        QVERIFY2(err.contains(QStringLiteral("UTF-8")), qPrintable(err));
    }

    // A NUL read from a file is shown, and the message goes on after it.
    void messagesAreShownWhole()
    {
        const QString folder = report(kSmallQuery, false);
        test::writeFile(folder + QStringLiteral("/CONNECT.INI"), QByteArray("[CONNECT]\nDSN=ab\0cd-missing\n", 28));
        const Finished run = runBatch({ QStringLiteral("-q"), QStringLiteral("--set"), QStringLiteral("5=東"), folder });
        QCOMPARE(run.status, 4);
        QVERIFY2(run.err.contains(QStringLiteral("ab\u2400cd-missing")), qPrintable(run.err));
    }

    // PRINT.SQL that is a link to a file of another owner is not read: its
    // lines would show in the database's error message.
    void queryLinkedToAnotherOwnersFile()
    {
        const QString folder = report();
        const QString printSql = folder + QStringLiteral("/PRINT.SQL");
        QFile::remove(printSql);
        QVERIFY(QFile::link(QStringLiteral("/etc/passwd"), printSql));
        if (isRoot()) {
            // Root owns /etc/passwd: the link gets another owner.
            QCOMPARE(::lchown(QFile::encodeName(printSql).constData(), 65534, 65534), 0);
        } else if (QFileInfo(QStringLiteral("/etc/passwd")).ownerId() == ::geteuid()) {
            QSKIP("/etc/passwd belongs to this user");
        }
        const Finished run = runBatch({ QStringLiteral("-q"), QStringLiteral("--set"), QStringLiteral("5=東"), folder });
        QVERIFY2(run.status == 5, qPrintable(QString::number(run.status) + QLatin1Char(' ') + run.err));
        QVERIFY2(run.err.contains(QStringLiteral("所有者")), qPrintable(run.err));
        QVERIFY2(!run.err.contains(QStringLiteral("root")), qPrintable(run.err));

        // The same link, owned by the owner of what it leads to, is read.
        const QString own = folder + QStringLiteral("/own.sql");
        test::writeFile(own, kSmallQuery);
        QFile::remove(printSql);
        QVERIFY(QFile::link(own, printSql));
        const Finished linked = runBatch({ QStringLiteral("-q"), QStringLiteral("--set"), QStringLiteral("5=東"),
            QStringLiteral("-o"), path(QStringLiteral("linked.xlsx")), folder });
        QVERIFY2(linked.status == 0, qPrintable(linked.err));
    }
};

QTEST_GUILESS_MAIN(TestBatchSafety)
#include "test_batch_safety.moc"
