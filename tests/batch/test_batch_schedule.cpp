// joken-batch --schedule and --unschedule: the systemd user units a report
// gets, checked by systemd's own tools (systemd-escape for the names,
// systemd-analyze for the units), and the run the service would do, its
// ExecStart line read back as systemd reads it, against the demo on SQLite.

#include "SystemdCommandLine.h"
#include "support/OdbcSandbox.h"
#include "support/Require.h"
#include "support/TestData.h"
#include "support/TestFiles.h"
#include "support/XlsxReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace joken;

namespace {

QString batchProgram()
{
    return QFileInfo(test::binaryPath(QStringLiteral("src/batch/joken-batch"))).canonicalFilePath();
}

// The value of `key` in a unit's text (the first line that sets it).
QString unitValue(const QString& unit, const QString& key)
{
    for (const QString& line : unit.split(QLatin1Char('\n'))) {
        if (line.startsWith(key + QLatin1Char('='))) {
            return line.mid(key.size() + 1);
        }
    }
    return {};
}

} // namespace

class TestBatchSchedule : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::OdbcSandbox> m_odbc;
    QTemporaryDir m_tmp;
    QString m_units; // $XDG_CONFIG_HOME/systemd/user

    QString path(const QString& relative) const { return QDir(m_tmp.path()).filePath(relative); }

    int batch(const QStringList& args, QString* out = nullptr, QString* err = nullptr)
    {
        return test::runProgram(batchProgram(), args, out, err);
    }

    // A copy of the demo report in a folder of that name.
    QString demoFolder(const QString& name)
    {
        const QString folder = path(QStringLiteral("reports/") + name);
        test::makeFolder(folder);
        for (const char* file : { "MAIN.INI", "PRINT.SQL", "CONNECT.INI" }) {
            const QString target = folder + QLatin1Char('/') + QLatin1String(file);
            QFile::remove(target);
            QFile::copy(test::sourcePath(QStringLiteral("demo/") + QLatin1String(file)), target);
        }
        return folder;
    }

    QStringList unitFiles() const { return QDir(m_units).entryList(QDir::Files, QDir::Name); }

private Q_SLOTS:
    void initTestCase()
    {
        JOKEN_REQUIRE(!QStandardPaths::findExecutable(QStringLiteral("systemd-analyze")).isEmpty(),
            "no systemd-analyze (Debian package systemd; scripts/install-deps.sh test installs it)");
        m_odbc = std::make_unique<test::OdbcSandbox>();
        const QString db = path(QStringLiteral("demo.db"));
        QFile script(test::sourcePath(QStringLiteral("demo/create-demo-db.sql")));
        QVERIFY(script.open(QIODevice::ReadOnly));
        test::OdbcSandbox::sqlite(db, QString::fromUtf8(script.readAll()));
        m_odbc->addSqliteDsn(QStringLiteral("JokenDemo"), db);
        qputenv("XDG_CONFIG_HOME", path(QStringLiteral("config")).toUtf8());
        qputenv("XDG_STATE_HOME", path(QStringLiteral("state")).toUtf8());
        // systemd-analyze verify --user needs a runtime folder of its own.
        test::makeFolder(path(QStringLiteral("runtime")));
        QFile::setPermissions(path(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", path(QStringLiteral("runtime")).toUtf8());
        m_units = path(QStringLiteral("config/systemd/user"));
    }

    // Each folder name and set of options gives units that systemd reads
    // without a word, named as systemd-escape names the folder; the
    // service's command line comes back as exactly the options given and
    // runs the report; --unschedule removes both units and the timer's
    // enabling link.
    void scheduledRun_data()
    {
        QTest::addColumn<QString>("folderName");
        QTest::addColumn<QString>("calendar");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("rows"); // whether the conditions find rows
        const QStringList wholeRange { QStringLiteral("--set"), QStringLiteral("2=20000101"), QStringLiteral("--set=4=20991231") };
        QTest::newRow("plain") << "sales" << "daily" << wholeRange << true;
        QTest::newRow("blanks and Japanese") << "月次 売上 レポート" << "Mon..Fri 07:00" << wholeRange << true;
        QTest::newRow("percent, dollar, quotes, backslash")
            << "100% $HOME \"q\" 'a' back\\slash" << "*-*-01 06:30:00"
            << (QStringList(wholeRange) << QStringLiteral("--set") << QStringLiteral("9=%d \"x\" $USER \\n;")) << false;
        QTest::newRow("leading dot and dashes") << ".-hidden-" << "weekly" << wholeRange << true;
        QTest::newRow("options that the run takes")
            << "options" << "hourly"
            << (QStringList(wholeRange) << QStringLiteral("-q") << QStringLiteral("--timeout") << QStringLiteral("30")
                                        << QStringLiteral("--dsn=JokenDemo"))
            << true;
    }
    void scheduledRun()
    {
        QFETCH(QString, folderName);
        QFETCH(QString, calendar);
        QFETCH(QStringList, options);
        QFETCH(bool, rows);
        const QString folder = demoFolder(folderName);
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        const QString workbook = path(QStringLiteral("out/%1 ブック.xlsx").arg(folderName));
        QDir().mkpath(QFileInfo(workbook).path());
        QFile::remove(workbook);

        // -o relative to the folder the command runs in: the unit holds it absolute.
        QString out;
        QString err;
        const QStringList args = QStringList { QStringLiteral("--schedule"), calendar, folder, QStringLiteral("-o"),
                                     QDir(QDir::currentPath()).relativeFilePath(workbook) }
            + options;
        QCOMPARE(batch(args, &out, &err), 0);

        QString escaped;
        QCOMPARE(test::runProgram(QStringLiteral("systemd-escape"), { QStringLiteral("--"), QFileInfo(folder).fileName() }, &escaped), 0);
        const QStringList files = unitFiles();
        QCOMPARE(files.size(), 2);
        const QRegularExpression expected(QStringLiteral("^joken-report-%1-[0-9a-f]{8}\\.(service|timer)$")
                                              .arg(QRegularExpression::escape(escaped.trimmed())));
        QVERIFY2(expected.match(files[0]).hasMatch(), qPrintable(files[0]));
        const QString name = files[0].chopped(QStringLiteral(".service").size());
        QCOMPARE(files[1], name + QStringLiteral(".timer"));
        const QString service = QDir(m_units).filePath(files[0]);
        const QString timer = QDir(m_units).filePath(files[1]);
        QVERIFY2(out.contains(QStringLiteral("systemctl --user daemon-reload && systemctl --user enable --now '%1.timer'").arg(name))
                || out.contains(QStringLiteral("enable --now %1.timer").arg(name)),
            qPrintable(out));

        QString verifyOut;
        QString verifyErr;
        QCOMPARE(test::runProgram(QStringLiteral("systemd-analyze"),
                     { QStringLiteral("verify"), QStringLiteral("--user"), QStringLiteral("--man=no"), service, timer },
                     &verifyOut, &verifyErr),
            0);
        QVERIFY2(verifyOut.isEmpty() && verifyErr.isEmpty(), qPrintable(verifyOut + verifyErr));

        const QString timerText = test::readText(timer);
        QCOMPARE(unitValue(timerText, QStringLiteral("OnCalendar")), calendar);
        QCOMPARE(unitValue(timerText, QStringLiteral("Persistent")), QStringLiteral("true"));
        QCOMPARE(unitValue(timerText, QStringLiteral("WantedBy")), QStringLiteral("timers.target"));
        const QString serviceText = test::readText(service);
        QCOMPARE(unitValue(serviceText, QStringLiteral("Type")), QStringLiteral("oneshot"));
        const std::optional<QStringList> command
            = test::systemdCommandLine(unitValue(serviceText, QStringLiteral("ExecStart")));
        QVERIFY2(command, qPrintable(serviceText));
        const QStringList expectedCommand
            = QStringList { batchProgram() } + options + QStringList { QStringLiteral("-o"), workbook, canonical };
        QCOMPARE(*command, expectedCommand);

        // The run the service does, started from another folder as the service manager would.
        QProcess run;
        run.setWorkingDirectory(QDir::rootPath());
        run.start(command->first(), command->mid(1));
        QVERIFY(run.waitForFinished(120000));
        QCOMPARE(run.exitCode(), 0);
        test::XlsxReader book;
        QVERIFY2(book.load(workbook), qPrintable(book.error()));
        QCOMPARE(book.cell(1, 1)->value, QStringLiteral("伝票番号"));
        QCOMPARE(book.lastRow() > 1, rows);

        // Enabled as systemctl would, then removed with the link.
        const QString wants = QDir(m_units).filePath(QStringLiteral("timers.target.wants"));
        test::makeFolder(wants);
        QVERIFY(QFile::link(timer, QDir(wants).filePath(files[1])));
        QCOMPARE(batch({ QStringLiteral("--unschedule"), folder }, &out, &err), 0);
        QVERIFY2(out.contains(QStringLiteral("systemctl --user stop")), qPrintable(out));
        QCOMPARE(unitFiles(), QStringList());
        QVERIFY(QDir(wants).isEmpty());
    }

    // Two folders of one name in different places get units of their own;
    // scheduling again replaces the units and says how to reload them.
    void foldersNeverShareUnits()
    {
        const QString first = demoFolder(QStringLiteral("a/same"));
        const QString second = demoFolder(QStringLiteral("b/same"));
        QCOMPARE(batch({ QStringLiteral("--schedule"), QStringLiteral("daily"), first }), 0);
        QCOMPARE(batch({ QStringLiteral("--schedule"), QStringLiteral("daily"), second }), 0);
        QCOMPARE(unitFiles().size(), 4);
        QString out;
        QCOMPARE(batch({ QStringLiteral("--schedule"), QStringLiteral("weekly"), first }, &out), 0);
        QVERIFY2(out.contains(QStringLiteral("systemctl --user restart")), qPrintable(out));
        QCOMPARE(unitFiles().size(), 4);
        QCOMPARE(batch({ QStringLiteral("--unschedule"), first }), 0);
        QCOMPARE(batch({ QStringLiteral("--unschedule"), second }), 0);
        QCOMPARE(unitFiles(), QStringList());
        // Nothing left to remove is no failure.
        QCOMPARE(batch({ QStringLiteral("--unschedule"), second }), 0);
    }

    // What --schedule refuses: exit 2, a Japanese reason, no unit written.
    void refused_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("reason");
        // The arguments split at '|'; @demo stands for a copy of the demo report.
        const auto args = [](const char* words) { return QString::fromUtf8(words).split(QLatin1Char('|')); };
        QTest::newRow("calendar systemd cannot read") << args("--schedule|every morning|@demo") << "OnCalendar";
        QTest::newRow("calendar with a line break") << args("--schedule|daily\nExecStart=/bin/sh|@demo") << "制御文字";
        QTest::newRow("empty calendar") << args("--schedule||@demo") << "日時";
        QTest::newRow("password on standard input") << args("--schedule|daily|--password-stdin|@demo") << "--password-stdin";
        QTest::newRow("check") << args("--schedule|daily|--check|@demo") << "--check";
        QTest::newRow("both") << args("--schedule|daily|--unschedule|@demo") << "--unschedule";
        QTest::newRow("unschedule with options") << args("--unschedule|-q|@demo") << "--unschedule";
        QTest::newRow("no such folder") << args("--schedule|daily|/nonexistent/レポート") << "レポートフォルダー";
    }
    void refused()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, reason);
        const QString folder = demoFolder(QStringLiteral("refused"));
        args.replaceInStrings(QStringLiteral("@demo"), folder);
        QString err;
        QCOMPARE(batch(args, nullptr, &err), 2);
        QVERIFY2(err.contains(reason), qPrintable(err));
        QCOMPARE(unitFiles(), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestBatchSchedule)
#include "test_batch_schedule.moc"
