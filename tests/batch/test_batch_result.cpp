// joken-batch for a scheduler: the JSON line that ends every run, dated
// output names, two runs that overlap on one file, and the mail through a
// fake sendmail read back by Python's email package. The real program on
// the real SQLite driver.

#include "platform/spreadsheet/OutputLock.h"
#include "support/OdbcSandbox.h"
#include "support/TestData.h"
#include "support/TestFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/types.h>

using namespace joken;

namespace {

// Two minutes, the limit for one process to end and for the first run to take its lock in
// overlappingRuns.
constexpr int kEndMs = 120000;

// A report of one date condition over the items table.
const char* const kMainIni = "[CAPTION]\nCAPTION=売上レポート\n[FORM]\nHEIGHT=3000\nWIDTH=6000\n"
                             "[TAB_COUNT]\nCOUNT=1\n[TAB1]\nCAPTION=条件\n[CONTROL_COUNT]\nCOUNT=2\n"
                             "[CONTROL1]\nTYPE=LABEL\nTOP=100\nLEFT=100\nTAB=1\nCAPTION=締め日\n"
                             "[CONTROL2]\nTYPE=DATE\nTOP=100\nLEFT=1500\nTAB=1\n";
// The one parameter belongs to the date control. The condition holds for any date that is not
// null, so the tests can count on the same 4 rows whatever day they run.
const char* const kItems = "SELECT code AS コード, name AS 品名 FROM items WHERE ? IS NOT NULL ORDER BY code";
// Counts for ever and returns nothing; while it runs it holds a read lock
// on the database file, which a writer sees.
const char* const kEndless = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT i FROM "
                             "n, items WHERE i < 0 AND ? IS NOT NULL";

// Takes the system's interpreter when it is there and otherwise leaves the search to PATH.
QString python()
{
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                             : QStringLiteral("python3");
}

// What one finished run left behind. The result stays an empty object when the caller asked for no
// JSON or the last line was not a JSON object.
struct Ran
{
    // -1 stands for a run without an exit code of its own, such as one killed by a signal. Real
    // exit codes are not negative, so the two cannot be confused.
    int status = -1;
    QByteArray out;
    QString err;
    QJsonObject result; // the last line of standard output
};

QJsonObject lastLineJson(const QByteArray& out)
{
    // Trimming drops the final line break, which would otherwise make the last piece an empty
    // string. split() gives at least one piece even for empty output, so last() has something to
    // return.
    const QList<QByteArray> lines = out.trimmed().split('\n');
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(lines.last(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        qWarning("not a JSON object: %s", lines.last().constData());
        return {};
    }
    return doc.object();
}

} // namespace

// The tests share one database, one home folder and one mailbox under m_tmp, while each report
// gets a new folder. A test starts the program through start() or run(), and finish() collects
// what it left in a Ran.
class TestBatchResult : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::OdbcSandbox> m_odbc;
    // Also the working directory of the runs, so a relative -o lands in here.
    QTemporaryDir m_tmp;
    QString m_database;
    // Goes up with each report() and keeps the folder names apart: report1, report2 and so on.
    // mail() uses its current value to name an output folder too.
    int m_folders = 0;

    QString path(const QString& name) const { return QDir(m_tmp.path()).filePath(name); }

    // Makes a complete report folder and returns its path. moreIni is put after the last line of
    // kMainIni, which lies in [CONTROL2], so it has to begin with a section header of its own;
    // otherwise its keys would belong to that control.
    QString report(const QByteArray& sql = kItems, const QString& moreIni = {})
    {
        const QString folder = path(QStringLiteral("report%1").arg(++m_folders));
        test::makeFolder(folder);
        test::writeText(folder + QStringLiteral("/MAIN.INI"), QString::fromUtf8(kMainIni) + moreIni);
        test::writeFile(folder + QStringLiteral("/PRINT.SQL"), sql);
        test::writeText(
            folder + QStringLiteral("/CONNECT.INI"), QStringLiteral("[CONNECT]\nDSN=Sales\nUID=\n"));
        return folder;
    }

    // The environment of a run: its own home, the fake sendmail first on PATH.
    QProcessEnvironment environment(int sendmailStatus = 0) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With the home folder moved under m_tmp, a FILE_NAME from MAIN.INI is written to
        // home/Documents there, where datedNames looks for it, and not among the files of the
        // person running the tests.
        env.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("home/.config")));
        // The fake's folder comes first, so a search for sendmail finds it before an installed
        // one. The old PATH stays behind it for everything else.
        env.insert(QStringLiteral("PATH"),
            test::sourcePath(QStringLiteral("tests/batch/mail")) + QLatin1Char(':')
                + env.value(QStringLiteral("PATH")));
        // Tells the fake where to keep its message and arguments; the next variable is the status
        // it ends with, 0 unless a test wants it to fail.
        env.insert(QStringLiteral("FAKE_SENDMAIL_DIR"), path(QStringLiteral("mailbox")));
        env.insert(QStringLiteral("FAKE_SENDMAIL_EXIT"), QString::number(sendmailStatus));
        return env;
    }

    // Returns without waiting, which lets overlappingRuns keep one run going while it starts
    // another. The arguments go to the program without a shell, so blanks, braces and line breaks
    // arrive unchanged.
    void start(QProcess& batch, const QStringList& args, int sendmailStatus = 0) const
    {
        batch.setProcessEnvironment(environment(sendmailStatus));
        batch.setWorkingDirectory(m_tmp.path());
        batch.start(test::binaryPath(QStringLiteral("src/batch/joken-batch")), args);
    }

    // Waits for the end and gathers status and both outputs. A run that outlasts the limit is
    // killed, and the second wait collects it, so it gives -1 instead of leaving a process behind.
    // Pass json as false when the run had no --json.
    static Ran finish(QProcess& batch, bool json = true)
    {
        Ran ran;
        if (!batch.waitForFinished(kEndMs)) {
            batch.kill();
            batch.waitForFinished();
        }
        ran.status = batch.exitStatus() == QProcess::NormalExit ? batch.exitCode() : -1;
        ran.out = batch.readAllStandardOutput();
        ran.err = QString::fromUtf8(batch.readAllStandardError());
        if (json) {
            ran.result = lastLineJson(ran.out);
        }
        return ran;
    }

    // For runs that end by themselves. The report folder goes last in args; --quiet and --json are
    // put in front.
    Ran run(const QStringList& args, int sendmailStatus = 0) const
    {
        QProcess batch;
        start(batch, QStringList { QStringLiteral("--quiet"), QStringLiteral("--json") } + args,
            sendmailStatus);
        return finish(batch);
    }

    // Whether a query holds the database: a writer cannot lock it then.
    // Whether the run holds the lock it takes on its output file, read from
    // the kernel's table so that looking never takes the lock itself.
    static bool outputLocked(const QProcess& run, const QString& output)
    {
        // The kernel's table is searched by process id and does not tell which path is locked. The
        // lock file for this output must therefore exist as well before a match counts.
        if (!QFileInfo::exists(spreadsheet::OutputLock::lockPath(output))) {
            return false;
        }
        const QByteArray pid = QByteArray::number(run.processId());
        for (const QByteArray& line : test::readAll(QStringLiteral("/proc/locks")).split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            // A line reads like "12: FLOCK ADVISORY WRITE 4711 08:01:99 0 EOF", so field 1 is the
            // kind, 3 the mode and 4 the process id. The size test skips the empty piece after the
            // last line break. A waiting process has "->" in field 1 and does not match, nor do
            // SQLite's locks on the database, which are listed as POSIX.
            if (fields.size() > 4 && fields[1] == "FLOCK" && fields[3] == "WRITE" && fields[4] == pid) {
                return true;
            }
        }
        return false;
    }

    // What a mail reader sees of the message the fake sendmail kept.
    QJsonObject mailRead() const
    {
        QProcess p;
        p.start(python(),
            { test::sourcePath(QStringLiteral("tests/batch/mail/read_message.py")),
                path(QStringLiteral("mailbox/message")) });
        p.waitForFinished(kEndMs);
        // A failed reader is reported here but does not end the test. The callers then compare
        // against defaults that cannot pass, such as 999 for the longest line.
        if (p.exitCode() != 0) {
            qWarning("%s", p.readAllStandardError().constData());
        }
        return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_odbc = std::make_unique<test::OdbcSandbox>();
        m_database = path(QStringLiteral("sales.db"));
        // The database is filled before any run, and the data source gets the name Sales that
        // report() writes into each CONNECT.INI.
        test::OdbcSandbox::sqlite(
            m_database, test::readText(test::sourcePath(QStringLiteral("tests/batch/sheets/items.sql"))));
        m_odbc->addSqliteDsn(QStringLiteral("Sales"), m_database);
        test::makeFolder(path(QStringLiteral("home/Documents")));
        test::makeFolder(path(QStringLiteral("mailbox")));
    }

    // Every way a run ends gives one JSON object as the last line, with
    // the exit status, the retry advice and the messages.
    void jsonForEveryOutcome_data()
    {
        QTest::addColumn<QString>("folder"); // good, badSql, broken, none
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<bool>("retry");
        // An absolute path outside m_tmp, given in the joined form -o=. It is meant for the
        // failing rows, and the end of the test checks after each row that no such file appeared.
        const QString book
            = QStringLiteral("-o=") + QDir::tempPath() + QStringLiteral("/joken-result-never.xlsx");
        QTest::newRow("written") << "good"
                                 << QStringList { QStringLiteral("-o"), QStringLiteral("売上.xlsx") } << 0
                                 << "written" << false;
        // Control 2 is the date. 20260230 has the right eight digits but February has no 30th day,
        // so the value is refused before a query runs.
        QTest::newRow("refused") << "good"
                                 << QStringList { book, QStringLiteral("--set"),
                                        QStringLiteral("2=20260230") }
                                 << 3 << "refused" << false;
        // No data source is called Nowhere. This is the one row that advises a retry, since a
        // connection may work later while the other failures need a change first.
        QTest::newRow("connection failed")
            << "good" << QStringList { book, QStringLiteral("--dsn"), QStringLiteral("Nowhere") } << 4
            << "connection_failed" << true;
        QTest::newRow("query failed") << "badSql" << QStringList { book } << 5 << "query_failed" << false;
        // The output path is an existing folder, so the query can succeed but the workbook cannot
        // take that place.
        QTest::newRow("workbook failed") << "good" << QStringList { QStringLiteral("-o"), QDir::tempPath() }
                                         << 6 << "workbook_failed" << false;
        QTest::newRow("broken MAIN.INI")
            << "broken" << QStringList { book } << 2 << "definition_failed" << false;
        QTest::newRow("unknown option")
            << "good" << QStringList { QStringLiteral("--colour") } << 2 << "bad_arguments" << false;
        QTest::newRow("unknown date letter")
            << "good" << QStringList { QStringLiteral("-o"), QStringLiteral("{yyyyQ}.xlsx") } << 2
            << "bad_arguments" << false;
        QTest::newRow("no such folder") << "none" << QStringList {} << 2 << "bad_arguments" << false;
        // A line break inside an address would begin a new header line in the message, here a Bcc.
        // The whole run is refused as bad arguments.
        QTest::newRow("address with a line break")
            << "good"
            << QStringList { QStringLiteral("--mail-to"), QStringLiteral("a@example.jp\nBcc: b@example.jp") }
            << 2 << "bad_arguments" << false;
        // An address that begins with a hyphen looks like an option to sendmail, so it is refused
        // although it contains an @.
        QTest::newRow("address as an option")
            << "good" << QStringList { QStringLiteral("--mail-to"), QStringLiteral("-oQ/tmp/x@example.jp") }
            << 2 << "bad_arguments" << false;
    }
    void jsonForEveryOutcome()
    {
        QFETCH(QString, folder);
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, outcome);
        QFETCH(bool, retry);
        QString target;
        if (folder == QLatin1String("good")) {
            target = report();
        } else if (folder == QLatin1String("badSql")) {
            // The table does not exist but the parameter is still there, so the date has its place
            // and the failure comes from the query itself.
            target = report("SELECT nothing FROM nowhere WHERE ? IS NULL");
        } else if (folder == QLatin1String("broken")) {
            // The name climbs out of the output folder. The row also passes -o, which would win
            // over FILE_NAME, yet the definition is still checked and the run ends with 2.
            target = report(kItems, QStringLiteral("[OUTPUT]\nFILE_NAME=../{yyyy}.xlsx\n"));
        } else {
            target = path(QStringLiteral("no-such-report"));
        }
        // The folder is appended to this row's own copy of the arguments, as the last one.
        const Ran ran = run(args << target);
        QCOMPARE(ran.status, status);
        const QJsonObject r = ran.result;
        QVERIFY2(!r.isEmpty(), ran.out.constData());
        QCOMPARE(r[QStringLiteral("outcome")].toString(), outcome);
        // The defaults make a missing key fail. If retry is expected to be false and the key is
        // absent, toBool(true) gives true and the comparison on the next line stops the test.
        QCOMPARE(r[QStringLiteral("exit_status")].toInt(-1), status);
        QCOMPARE(r[QStringLiteral("retry")].toBool(!retry), retry);
        QVERIFY(r[QStringLiteral("seconds")].isDouble());
        QVERIFY(r[QStringLiteral("sheets")].isArray());
        QVERIFY(r[QStringLiteral("warnings")].isArray());
        const QJsonArray messages = r[QStringLiteral("messages")].toArray();
        if (status == 0) {
            // The option was the bare name 売上.xlsx, and the result must give the full path,
            // resolved against the working directory.
            const QString workbook = QDir(m_tmp.path()).filePath(QStringLiteral("売上.xlsx"));
            QCOMPARE(r[QStringLiteral("workbook")].toString(), workbook);
            // An xlsx file is a zip archive, and those begin with the letters PK.
            QVERIFY(test::readAll(workbook).startsWith("PK"));
            QCOMPARE(r[QStringLiteral("rows")].toInt(), 4);
            QCOMPARE(r[QStringLiteral("sheets")].toArray(),
                (QJsonArray { QJsonObject {
                    { QStringLiteral("name"), QStringLiteral("Sheet1") }, { QStringLiteral("rows"), 4 } } }));
            QCOMPARE(r[QStringLiteral("report")].toString(), target);
            const QDateTime started
                = QDateTime::fromString(r[QStringLiteral("started")].toString(), Qt::ISODateWithMs);
            // A valid time is not enough: without an offset it would still parse, as local time.
            // The pattern after this demands an ending such as +09:00 or Z, so the moment is the
            // same for a reader in another zone.
            QVERIFY(started.isValid());
            QVERIFY(r[QStringLiteral("started")].toString().contains(
                QRegularExpression(QStringLiteral("([+-]\\d\\d:\\d\\d|Z)$"))));
            QVERIFY(messages.isEmpty());
        } else {
            // The key has to be present with the value null. A missing key would be undefined, for
            // which isNull() is false.
            QVERIFY(r[QStringLiteral("workbook")].isNull());
            QVERIFY2(!messages.isEmpty(), ran.out.constData());
            QVERIFY(!r[QStringLiteral("errors")].toArray().isEmpty());
            // The messages are the ones the user read on standard error.
            QVERIFY2(ran.err.contains(messages.last().toString().section(QLatin1Char('\n'), 0, 0)),
                qPrintable(ran.err));
        }
        QVERIFY(!QFile::exists(QDir::tempPath() + QStringLiteral("/joken-result-never.xlsx")));
    }

    // Date fields of -o and of MAIN.INI's FILE_NAME come from the run's
    // start; the folders they name are made. A FILE_NAME that leaves the
    // output folder is a MAIN.INI error that names its place.
    void datedNames_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("fileName");
        // An empty pattern means the name must be refused and the run must end with status 2.
        QTest::addColumn<QString>("expected"); // under the run's folder; a date pattern of the start
        QTest::newRow("-o") << QStringList { QStringLiteral("-o"),
            QStringLiteral("out/{yyyy}/売上_{yyyyMMdd}.xlsx") }
                            << QString() << QStringLiteral("out/{yyyy}/売上_{yyyyMMdd}.xlsx");
        QTest::newRow("-o over FILE_NAME")
            << QStringList { QStringLiteral("-o"), QStringLiteral("out/{HHmmss}.xlsx") }
            << QStringLiteral("x/{yyyy}.xlsx") << QStringLiteral("out/{HHmmss}.xlsx");
        QTest::newRow("FILE_NAME") << QStringList {} << QStringLiteral("{yyyy-MM}/品目_{yyyyMMdd}.xlsx")
                                   << QStringLiteral("home/Documents/{yyyy-MM}/品目_{yyyyMMdd}.xlsx");
        // A name without date fields still gets its folder made.
        QTest::newRow("FILE_NAME without a field") << QStringList {} << QStringLiteral("月次/売上.xlsx")
                                                   << QStringLiteral("home/Documents/月次/売上.xlsx");
        // An absolute path does not stay under the output folder, so it is refused like one with
        // dots. The next row fails for the letter x instead.
        QTest::newRow("FILE_NAME absolute")
            << QStringList {} << QStringLiteral("/tmp/{yyyy}.xlsx") << QString();
        QTest::newRow("FILE_NAME unknown letter")
            << QStringList {} << QStringLiteral("{yyyymmddx}.xlsx") << QString();
    }
    void datedNames()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, fileName);
        QFETCH(QString, expected);
        // Without a FILE_NAME the [OUTPUT] section is left out altogether, not written with an
        // empty value.
        const QString folder = report(kItems,
            fileName.isEmpty() ? QString() : QStringLiteral("[OUTPUT]\nFILE_NAME=%1\n").arg(fileName));
        const Ran ran = run(args << folder);
        if (expected.isEmpty()) {
            QCOMPARE(ran.status, 2);
            QCOMPARE(ran.result[QStringLiteral("outcome")].toString(), QStringLiteral("definition_failed"));
            // The message has to quote section, key and value as they stand in MAIN.INI, so that
            // the user can find the line.
            QVERIFY2(ran.err.contains(QStringLiteral("[OUTPUT] FILE_NAME=") + fileName), qPrintable(ran.err));
            return;
        }
        QVERIFY2(ran.status == 0, qPrintable(ran.err));
        // The time comes from the result and not from the test's clock; otherwise a run across a
        // second or midnight would give another name. It is turned into local time because the
        // names are built in it.
        const QDateTime started
            = QDateTime::fromString(ran.result[QStringLiteral("started")].toString(), Qt::ISODateWithMs)
                  .toLocalTime();
        QString name = expected;
        // The braces are part of what is replaced, so {yyyy} does not touch {yyyyMMdd} and the
        // order of the fields does not matter. A start on 3 February 2026 turns
        // out/{yyyy}/売上_{yyyyMMdd}.xlsx into out/2026/売上_20260203.xlsx.
        for (const char* field : { "yyyyMMdd", "yyyy-MM", "yyyy", "HHmmss" }) {
            name.replace(
                QStringLiteral("{%1}").arg(QLatin1String(field)), started.toString(QLatin1String(field)));
        }
        const QString workbook = path(name);
        QCOMPARE(ran.result[QStringLiteral("workbook")].toString(), workbook);
        QVERIFY(test::readAll(workbook).startsWith("PK"));
        // Even with --quiet the first line of standard output is the path of the workbook; the
        // JSON object comes last.
        QCOMPARE(QString::fromUtf8(ran.out.trimmed().split('\n').first()), workbook);
    }

    // --check looks at a dated -o as a run now would write it, and makes nothing.
    void checkTakesDatedNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("status");
        // None of these folders exists. The check must accept them because a run would make them,
        // and must not make them itself.
        QTest::newRow("folders a run makes") << QStringLiteral("checked/{yyyy}/{MM}/r.xlsx") << 0;
        QTest::newRow("a dated file") << QStringLiteral("r_{yyyyMMdd}.xlsx") << 0;
        QTest::newRow("unknown letter") << QStringLiteral("r_{yyyyQ}.xlsx") << 2;
    }
    void checkTakesDatedNames()
    {
        QFETCH(QString, name);
        QFETCH(int, status);
        QProcess batch;
        start(batch, { QStringLiteral("--check"), QStringLiteral("-o"), name, report() });
        // This run had no --json, so its output is not parsed.
        const Ran ran = finish(batch, false);
        QVERIFY2(ran.status == status, qPrintable(ran.err + QString::fromUtf8(ran.out)));
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("checked"))));
    }

    // Two runs onto one file: the second is told at once that the first is
    // writing it and touches nothing; the first, stopped, leaves the old
    // file as it was and no scratch file. Then a run replaces it whole.
    void overlappingRuns()
    {
        const QString out = path(QStringLiteral("overlap"));
        test::makeFolder(out);
        const QString workbook = out + QStringLiteral("/日報.xlsx");
        // Plain text that cannot be taken for a workbook: as long as these bytes are there the old
        // file is untouched, and PK at the start shows that it was replaced.
        test::writeFile(workbook, "yesterday's workbook");
        QProcess first;
        start(first,
            { QStringLiteral("--quiet"), QStringLiteral("--json"), QStringLiteral("-o"), workbook,
                report(kEndless) });
        // The second run may start only once the first holds its lock, or it could win the file
        // itself. A first run that has already ended also stops the wait, and the next check then
        // shows its error at once instead of after two minutes.
        QTRY_VERIFY_WITH_TIMEOUT(outputLocked(first, workbook) || first.state() == QProcess::NotRunning, kEndMs);
        QVERIFY2(first.state() == QProcess::Running, first.readAllStandardError().constData());

        // This report has the quick query and would succeed on a free file, so status 8 comes from
        // the lock alone.
        const Ran second = run({ QStringLiteral("-o"), workbook, report() });
        QCOMPARE(second.status, 8);
        QCOMPARE(second.result[QStringLiteral("outcome")].toString(), QStringLiteral("busy"));
        QVERIFY(second.result[QStringLiteral("retry")].toBool());
        QVERIFY2(second.err.contains(QStringLiteral("別の実行がこのファイルを書き込み中です")),
            qPrintable(second.err));
        QCOMPARE(test::readAll(workbook), QByteArray("yesterday's workbook"));

        // processId() is 0 for a process that is not running, and kill() with 0 signals the
        // caller's whole process group, the test included.
        QVERIFY(first.processId() > 0); // never kill(0, ...)
        ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
        const Ran stopped = finish(first);
        // 128 plus 15, the number of SIGTERM. finish() gives -1 for a process that the signal
        // itself ended, so 143 also shows that the program caught it, cleaned up and exited
        // normally.
        QCOMPARE(stopped.status, 143);
        QCOMPARE(stopped.result[QStringLiteral("outcome")].toString(), QStringLiteral("cancelled"));
        QVERIFY(stopped.result[QStringLiteral("workbook")].isNull());
        QCOMPARE(test::readAll(workbook), QByteArray("yesterday's workbook"));
        // Hidden files are listed too, because a scratch file may have a name that begins with a
        // dot.
        QCOMPARE(
            QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("日報.xlsx") });

        // Succeeds only if the stopped run has given up its lock.
        const Ran third = run({ QStringLiteral("-o"), workbook, report() });
        QCOMPARE(third.status, 0);
        QVERIFY(test::readAll(workbook).startsWith("PK"));
        QCOMPARE(
            QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("日報.xlsx") });
    }

    // --mail-to hands the workbook to sendmail: the address after "--",
    // a Japanese subject and body, the file under its Japanese name with
    // the same bytes. A sendmail that fails is an error of its own and the
    // workbook stays; --mail-on-failure sends the error instead.
    void mail_data()
    {
        QTest::addColumn<bool>("failingQuery");
        QTest::addColumn<int>("sendmailStatus");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("written and mailed") << false << 0 << 0 << QStringLiteral("written");
        // The program does not pass on the 75 from sendmail; it ends with its own status 9.
        QTest::newRow("sendmail refuses") << false << 75 << 9 << QStringLiteral("mail_failed");
        // A mailed failure is still a failure: the status stays 5 although sendmail accepted the
        // message.
        QTest::newRow("failure mailed") << true << 0 << 5 << QStringLiteral("query_failed");
    }
    void mail()
    {
        QFETCH(bool, failingQuery);
        QFETCH(int, sendmailStatus);
        QFETCH(int, status);
        QFETCH(QString, outcome);
        // Without this, a run that sends nothing could pass on the message of an earlier row.
        QFile::remove(path(QStringLiteral("mailbox/message")));
        // Read before report() raises the counter. Each row makes one report, so the next row
        // finds a higher number and gets another folder.
        const QString out = path(QStringLiteral("mail%1").arg(m_folders));
        test::makeFolder(out);
        const QString workbook = out + QStringLiteral("/売上レポート_{yyyyMMdd}.xlsx");
        // The two addresses use both spellings of the option, with a blank and with an equals
        // sign, and both must be kept.
        const Ran ran = run(
            { QStringLiteral("-o"), workbook, QStringLiteral("--mail-to"), QStringLiteral("a@example.jp"),
                QStringLiteral("--mail-to=b.c@example.co.jp"), QStringLiteral("--mail-on-failure"),
                QStringLiteral("--mail-from"), QStringLiteral("report@example.jp"),
                report(failingQuery ? "SELECT nothing FROM nowhere WHERE ? IS NULL" : kItems) },
            sendmailStatus);
        QCOMPARE(ran.status, status);
        QCOMPARE(ran.result[QStringLiteral("outcome")].toString(), outcome);
        // One argument per line. -i keeps sendmail from taking a line with a single dot as the end
        // of the message, and after -- nothing is read as an option.
        QCOMPARE(test::readText(path(QStringLiteral("mailbox/argv"))),
            QStringLiteral("-i\n--\na@example.jp\nb.c@example.co.jp\n"));
        const QJsonObject mail = mailRead();
        // 76 characters is the MIME limit for an encoded line. Missing keys fail here as well,
        // through the defaults 999 and -1.
        QVERIFY2(mail[QStringLiteral("longest")].toInt(999) <= 76, "a line longer than 76 characters");
        QCOMPARE(mail[QStringLiteral("defects")].toInt(-1), 0);
        QCOMPARE(mail[QStringLiteral("to")].toString(), QStringLiteral("a@example.jp, b.c@example.co.jp"));
        QCOMPARE(mail[QStringLiteral("from")].toString(), QStringLiteral("report@example.jp"));
        const QString body = mail[QStringLiteral("body")].toString();
        QVERIFY2(body.contains(QStringLiteral("レポート: 売上レポート")), qPrintable(body));
        const QJsonArray attachments = mail[QStringLiteral("attachments")].toArray();
        // A failed query leaves no workbook, so the mail has the error text with its SQLSTATE and
        // no attachment. Both addresses still count as mailed.
        if (failingQuery) {
            QCOMPARE(mail[QStringLiteral("subject")].toString(),
                QStringLiteral("「売上レポート」の出力に失敗しました"));
            QVERIFY2(body.contains(QStringLiteral("SQLSTATE")), qPrintable(body));
            QVERIFY(attachments.isEmpty());
            QCOMPARE(ran.result[QStringLiteral("mailed_to")].toArray().size(), 2);
            return;
        }
        QCOMPARE(mail[QStringLiteral("subject")].toString(),
            QStringLiteral("「売上レポート」を出力しました（4 行）"));
        QVERIFY2(body.contains(QStringLiteral("シート「Sheet1」: 4 行")), qPrintable(body));
        QCOMPARE(attachments.size(), 1);
        const QJsonObject file = attachments.first().toObject();
        const QString written = ran.result[QStringLiteral("workbook")].toString();
        QVERIFY(test::readAll(written).startsWith("PK")); // the workbook stays whatever the mail did
        const QString name = QFileInfo(written).fileName();
        // The date field must be filled in before the name reaches the mail: what follows the
        // underscore is the year, not a brace.
        QVERIFY(name.startsWith(QStringLiteral("売上レポート_20")));
        QCOMPARE(file[QStringLiteral("filename")].toString(), name);
        QCOMPARE(file[QStringLiteral("name")].toString(), name);
        QCOMPARE(file[QStringLiteral("type")].toString(),
            QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"));
        // The reader passes the attachment as base64 because JSON holds text only; decoded, it
        // must equal the file on disk.
        QCOMPARE(QByteArray::fromBase64(file[QStringLiteral("data")].toString().toLatin1()),
            test::readAll(written));
        // The checks above ran for this case too, as the fake keeps the message even when it ends
        // with an error. What differs is the advice to retry and the empty list of addresses.
        if (sendmailStatus != 0) {
            QVERIFY2(ran.err.contains(QStringLiteral("メールを送れませんでした")), qPrintable(ran.err));
            QVERIFY(ran.result[QStringLiteral("retry")].toBool());
            QVERIFY(ran.result[QStringLiteral("mailed_to")].toArray().isEmpty());
        } else {
            QCOMPARE(ran.result[QStringLiteral("mailed_to")].toArray(),
                (QJsonArray { QStringLiteral("a@example.jp"), QStringLiteral("b.c@example.co.jp") }));
        }
    }

    // CSV writes a file per sheet: the result names every one, and the mail
    // carries every one, byte for byte.
    void mailsEveryCsvFile()
    {
        QFile::remove(path(QStringLiteral("mailbox/message")));
        const QString out = path(QStringLiteral("csvmail"));
        test::makeFolder(out);
        // The conditions sheet is a second sheet beside the data, so one CSV output becomes two
        // files.
        const Ran ran = run({ QStringLiteral("-o"), out + QStringLiteral("/売上.csv"), QStringLiteral("--mail-to"),
            QStringLiteral("a@example.jp"), report(kItems, QStringLiteral("[OUTPUT]\nCONDITIONS_SHEET=1\n")) });
        QCOMPARE(ran.status, 0);
        const QJsonArray files = ran.result[QStringLiteral("files")].toArray();
        QCOMPARE(files.size(), 2);
        // The workbook key holds a single path, and with several files it is the first of them.
        QCOMPARE(files.first().toString(), ran.result[QStringLiteral("workbook")].toString());
        const QJsonArray attachments = mailRead()[QStringLiteral("attachments")].toArray();
        QCOMPARE(attachments.size(), files.size());
        // Files and attachments are compared by position, so their order has to agree. The sizes
        // were compared first, which keeps k within both arrays.
        for (qsizetype k = 0; k < files.size(); ++k) {
            const QJsonObject file = attachments.at(k).toObject();
            QCOMPARE(file[QStringLiteral("filename")].toString(), QFileInfo(files.at(k).toString()).fileName());
            QCOMPARE(file[QStringLiteral("type")].toString(), QStringLiteral("text/csv"));
            QCOMPARE(QByteArray::fromBase64(file[QStringLiteral("data")].toString().toLatin1()),
                test::readAll(files.at(k).toString()));
        }
    }
};

QTEST_GUILESS_MAIN(TestBatchResult)
#include "test_batch_result.moc"
