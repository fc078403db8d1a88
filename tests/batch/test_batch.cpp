// joken-batch as a scheduled job runs it: the real program on a copy of the
// demo report folder against a real SQLite data source.

#include "platform/credentials/Credentials.h"
#include "support/OdbcSandbox.h"
#include "support/Require.h"
#include "support/TestData.h"
#include "support/TestFiles.h"
#include "support/XlsxReader.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

using namespace joken;

// Starts the joken-batch binary as a child process and judges it from outside, by exit status,
// output streams and the files it leaves. initTestCase runs first and builds what the slots share:
// an SQLite database, the data source JokenDemo that points at it, and the report folder m_folder.
// A slot then runs on m_folder itself or on a changed copy from copyOfReport or sqliteReport, with
// a name of its own per copy. A slot ending in _data fills a table, and QtTest calls the slot of
// the same name once per row of it.
class TestBatch : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::OdbcSandbox> m_odbc;
    // Holds the database, the report folders and the workbooks that output() names. QTemporaryDir
    // deletes the folder with its contents when the test object goes.
    QTemporaryDir m_tmp;
    // Empty until initTestCase has filled the folder. QtTest calls the _data slots after that, so
    // refusals_data can already put the path into its rows.
    QString m_folder;

    int run(const QStringList& args, QString* out = nullptr, QString* err = nullptr)
    {
        // The value handed back is what the slots compare with the documented exit statuses. A
        // slot that needs to act while the program runs, or to write to its standard input, uses a
        // QProcess of its own instead.
        return test::runProgram(test::binaryPath(QStringLiteral("src/batch/joken-batch")), args, out, err);
    }

    // Joins the name to the temporary folder and creates nothing, so a caller that needs a folder
    // there calls mkpath first.
    QString output(const QString& name) const { return QDir(m_tmp.path()).filePath(name); }

    // A new report folder `name` holding the example's MAIN.INI.
    QString copyOfReport(const QString& name) const
    {
        const QString folder = output(name);
        QDir().mkpath(folder);
        // QFile::copy does not replace an existing file. Two tests that shared a name would work
        // on the first one's MAIN.INI, so each caller passes a name of its own.
        QFile::copy(m_folder + QStringLiteral("/MAIN.INI"), folder + QStringLiteral("/MAIN.INI"));
        return folder;
    }

    // The same with the example's SQLite data source and `sql` as its PRINT.SQL.
    QString sqliteReport(const QString& name, const QByteArray& sql) const
    {
        const QString folder = copyOfReport(name);
        // CONNECT.INI leads to the data source that initTestCase registered, so the query given in
        // `sql` runs on the demo database.
        QFile::copy(m_folder + QStringLiteral("/CONNECT.INI"), folder + QStringLiteral("/CONNECT.INI"));
        test::writeFile(folder + QStringLiteral("/PRINT.SQL"), sql);
        return folder;
    }

    // PRINT.SQL for `rows` rows of the example's five conditions (SQLite).
    static QByteArray manyRows(int rows)
    {
        // The row count is written into the text, because each ? stands for one of the five
        // conditions and a sixth would upset the count. The conditions are selected as columns and
        // filter nothing. With rows = 3 the recursion starts at 1, adds 2 and 3, and stops as 3 <
        // 3 fails. The first SELECT has no test, so 0 would still give one row.
        return "WITH RECURSIVE seq(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM seq WHERE i < "
            + QByteArray::number(rows)
            + ") SELECT i, 'row ' || i, ? AS a, ? AS b, ? AS c, ? AS d, ? AS e FROM seq";
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Made before anything else because addSqliteDsn below is called on it, and kept in a
        // member because two later tests add PostgreSQL data sources to it.
        m_odbc = std::make_unique<test::OdbcSandbox>();
        const QString db = output(QStringLiteral("demo.db"));
        QFile script(test::sourcePath(QStringLiteral("demo/create-demo-db.sql")));
        // A failed check in initTestCase makes QtTest skip the test slots, so none of them runs on
        // a half-built database.
        QVERIFY(script.open(QIODevice::ReadOnly));
        // Creates the tables that the next call copies from. That call takes three sales and dates
        // them today, with slip numbers moved up by 900000 (slip 1 becomes 900001) to keep them
        // apart from the demo's own. These three rows are what defaultsWriteTheNamedFile counts
        // on.
        test::OdbcSandbox::sqlite(db, QString::fromUtf8(script.readAll()));
        // Sales on the day the test runs, so that the defaults (today to today) find rows.
        test::OdbcSandbox::sqlite(db,
            QStringLiteral(
                "INSERT INTO sales(slip_no, sale_date, customer_code, product_id, quantity, amount) "
                "SELECT 900000 + slip_no, '%1', customer_code, product_id, quantity, amount "
                "FROM sales LIMIT 3;")
                .arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
        // The name has to be the one the demo's CONNECT.INI asks for.
        // keptPasswordStaysWithItsDataSource writes the same name into its own CONNECT.INI.
        m_odbc->addSqliteDsn(QStringLiteral("JokenDemo"), db);
        m_folder = output(QStringLiteral("report"));
        QDir().mkpath(m_folder);
        for (const char* file : { "MAIN.INI", "PRINT.SQL", "CONNECT.INI" }) {
            const QString name = QString::fromLatin1(file);
            QVERIFY(QFile::copy(
                test::sourcePath(QStringLiteral("demo/") + name), m_folder + QLatin1Char('/') + name));
        }
    }

    // Defaults: today's date for both dates, the first list entry, "0".
    void defaultsWriteTheNamedFile()
    {
        QString out;
        QString err;
        const QString file = output(QStringLiteral("defaults.xlsx"));
        // No --set is given, so each condition takes its default from MAIN.INI.
        QCOMPARE(run({ QStringLiteral("-o"), file, m_folder }, &out, &err), 0);
        // Without -q the program prints the path of the finished workbook. trimmed() takes off the
        // line break.
        QCOMPARE(out.trimmed(), file);
        test::XlsxReader book;
        QVERIFY2(book.load(file), qPrintable(book.error()));
        // XlsxReader counts rows and columns from 1. Row 1 holds the headings, so the data starts
        // in row 2.
        QCOMPARE(book.cell(1, 1)->value, QStringLiteral("伝票番号"));
        // The demo writes STYLE=TABLE: dates are date cells, days since 1899/12/30.
        const QString today = QString::number(QDate(1899, 12, 30).daysTo(QDate::currentDate()));
        // One heading plus the three sales that initTestCase dated today makes 4. Without this
        // check the loop below would pass on a sheet with no data.
        QVERIFY(book.lastRow() >= 4); // the rows dated today, whatever today is
        for (int r = 2; r <= book.lastRow(); ++r) {
            // The cell holds the day number as text: for 5 January 2026 it would be "46027".
            QCOMPARE(book.cell(r, 2)->value, today);
        }
    }

    // Each kind of condition set on the command line narrows the rows.
    void setEachType_data()
    {
        QTest::addColumn<QStringList>("sets");
        QTest::addColumn<int>("column");
        // A small notation that setEachType takes apart: ">=30000" and "<=46027" are bounds for a
        // number, anything else is text that the cell has to contain.
        QTest::addColumn<QString>("expected");
        // Condition 7 is set to 九州, and column 5 of each row written then has to contain that
        // word. The other rows follow the same pattern of assignment, column and expectation.
        QTest::newRow("combo") << QStringList { QStringLiteral("7=九州") } << 5 << QStringLiteral("九州");
        QTest::newRow("text") << QStringList { QStringLiteral("9=加藤") } << 4 << QStringLiteral("加藤");
        QTest::newRow("number") << QStringList { QStringLiteral("12=30000") } << 8
                                << QStringLiteral(">=30000");
        // Sale dates are date cells: days since 1899/12/30.
        QTest::newRow("dates") << QStringList { QStringLiteral("4=20260105") } << 2
                               << QStringLiteral("<=%1").arg(QDate(1899, 12, 30).daysTo(QDate(2026, 1, 5)));
    }
    void setEachType()
    {
        QFETCH(QStringList, sets);
        QFETCH(int, column);
        QFETCH(QString, expected);
        // The date range is widened to the year 2026 first, as the defaults would leave just the
        // sales of today.
        QStringList args { QStringLiteral("-o"), output(QStringLiteral("set.xlsx")), QStringLiteral("--set"),
            QStringLiteral("2=20260101"), QStringLiteral("--set"), QStringLiteral("4=20261231") };
        for (const QString& s : sets) {
            // The assignments of the row come after the two fixed ones. In the row "dates"
            // condition 4 is given twice, 20261231 and then 20260105, and the bound of 46027 holds
            // only if the later one counts.
            args << QStringLiteral("--set") << s;
        }
        QString err;
        QCOMPARE(run(args << m_folder, nullptr, &err), 0);
        test::XlsxReader book;
        QVERIFY(book.load(output(QStringLiteral("set.xlsx"))));
        // Asks for at least two data rows, so that the loop below has something to compare.
        QVERIFY(book.lastRow() > 2);
        for (int r = 2; r <= book.lastRow(); ++r) {
            const QString v = book.cell(r, column)->value;
            if (expected.startsWith(QStringLiteral(">="))) {
                // mid(2) cuts off the two characters of the operator. A cell that is no whole
                // number reads as 0 and fails the bound of 30000.
                QVERIFY(v.toInt() >= expected.mid(2).toInt());
            } else if (expected.startsWith(QStringLiteral("<="))) {
                QVERIFY2(v.toLongLong() <= expected.mid(2).toLongLong(), qPrintable(v));
            } else {
                // Contains rather than equals, since a name typed as a condition may be a part of
                // the customer's name.
                QVERIFY2(v.contains(expected), qPrintable(v));
            }
        }
    }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("args");
        // 2 stands for a mistake in the arguments, 3 for a value that its condition's type cannot
        // read, and 4 for trouble with the data source.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        // The output file in the one-argument spelling -o=FILE, while the other tests pass -o and
        // the file as two arguments.
        const QString f
            = QStringLiteral("-o=") + QDir::tempPath() + QStringLiteral("/joken-batch-refused.xlsx");
        QTest::newRow("no folder") << QStringList {} << 2 << QStringLiteral("レポートフォルダー");
        QTest::newRow("unknown option")
            << QStringList { QStringLiteral("--colour"), m_folder } << 2 << QStringLiteral("--colour");
        // The password is refused as an argument, and the message has to name the option that
        // takes it from standard input.
        QTest::newRow("password as argument") << QStringList { QStringLiteral("--password=x"), m_folder } << 2
                                              << QStringLiteral("--password-stdin");
        QTest::newRow("index too high") << QStringList { f, QStringLiteral("--set"), QStringLiteral("99=1"),
            m_folder } << 2 << QStringLiteral("条件 99 はありません");
        QTest::newRow("a label") << QStringList { f, QStringLiteral("--set"), QStringLiteral("1=x"),
            m_folder } << 2 << QStringLiteral("条件 1");
        // 沖縄 is not in the list of condition 7. The message is recognised by 全国, an entry that is
        // in it, so it has to tell the user what can be chosen.
        QTest::newRow("not a list entry")
            << QStringList { f, QStringLiteral("--set"), QStringLiteral("7=沖縄"), m_folder } << 2
            << QStringLiteral("全国");
        // 41 characters against a limit of 40, one too many. In UTF-8 they are 123 bytes, but the
        // message speaks of characters.
        QTest::newRow("longer than the field takes") << QStringList { f, QStringLiteral("--set"),
            QStringLiteral("9=") + QString(41, QChar(u'字')), m_folder }
                                                     << 2 << QStringLiteral("40 文字まで");
        // The value has the eight digits of a date, but February has no 30th. The status is
        // therefore 3 and not the 2 of a malformed argument.
        QTest::newRow("no such date")
            << QStringList { f, QStringLiteral("--set"), QStringLiteral("4=20260230"), m_folder } << 3
            << QStringLiteral("日付として正しくありません。");
        QTest::newRow("not a number") << QStringList { f, QStringLiteral("--set"), QStringLiteral("12=1.2.3"),
            m_folder } << 3 << QStringLiteral("数値として正しくありません。");
        QTest::newRow("no such data source")
            << QStringList { f, QStringLiteral("--dsn"), QStringLiteral("Nowhere"), m_folder } << 4
            << QStringLiteral("Nowhere");
    }
    void refusals()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, message);
        QString err;
        QCOMPARE(run(args, nullptr, &err), status);
        QVERIFY2(err.contains(message), qPrintable(err));
    }

    // SIGINT and SIGTERM while the workbook is written: 130 and 143, the
    // result closed, nothing left in the folder.
    void signalLeavesNoFile_data()
    {
        QTest::addColumn<int>("signal");
        // By the shell's convention a run ended by a signal reports 128 plus its number: 128 + 2 =
        // 130 for SIGINT and 128 + 15 = 143 for SIGTERM.
        QTest::addColumn<int>("status");
        QTest::newRow("SIGINT") << int(SIGINT) << 130;
        QTest::newRow("SIGTERM") << int(SIGTERM) << 143;
    }
    void signalLeavesNoFile()
    {
        QFETCH(int, signal);
        QFETCH(int, status);
        // 300000 rows keep the program writing long enough for the signal to arrive in the middle.
        // The signal number in the name keeps the folders of the two rows apart.
        const QString folder = sqliteReport(QStringLiteral("long-%1").arg(signal), manyRows(300000));
        // An empty folder for the result alone, so that any file seen in it comes from this run.
        const QString target = output(QStringLiteral("out-%1").arg(signal));
        QDir().mkpath(target);

        // Started directly and not through run(), because the signal has to be sent while the
        // program is still going.
        QProcess batch;
        batch.start(test::binaryPath(QStringLiteral("src/batch/joken-batch")),
            { QStringLiteral("-o"), QDir(target).filePath(QStringLiteral("long.xlsx")), folder });
        QVERIFY(batch.waitForStarted());
        // Once the workbook is being written (its temporary file is there).
        QTRY_VERIFY_WITH_TIMEOUT(
            !QDir(target).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty(), 120000);
        ::kill(static_cast<pid_t>(batch.processId()), signal);
        QVERIFY(batch.waitForFinished(120000));
        const QString err = QString::fromUtf8(batch.readAllStandardError());
        // The program has to catch the signal, tidy up and exit by itself. If the signal ended it
        // outright, QProcess would report CrashExit.
        QCOMPARE(batch.exitStatus(), QProcess::NormalExit);
        QVERIFY2(batch.exitCode() == status, qPrintable(QString::number(batch.exitCode()) + err));
        QVERIFY2(err.contains(QStringLiteral("キャンセル")), qPrintable(err));
        // Hidden files are listed too, so a temporary file left behind would show up here.
        QCOMPARE(QDir(target).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        // The path is printed for a finished workbook, and here there is none.
        QVERIFY(batch.readAllStandardOutput().isEmpty());
    }

    // The disk fills up while the workbook is written (here: a file-size
    // limit the job runs under): exit 6, a message that says so, no file.
    void fullDiskExitsSixWithoutFile()
    {
        const QString folder = sqliteReport(QStringLiteral("long-full"), manyRows(200000));
        const QString target = output(QStringLiteral("out-full"));
        QDir().mkpath(target);
        QString err;
        // bash takes the first argument after the script as $0 and the rest as $@, so exec runs
        // joken-batch with -o, the file and the folder. The limit of 256 blocks of 1024 bytes, 256
        // KiB, carries over to it. As exec replaces the shell, the status is the program's own.
        const int status = test::runProgram(QStringLiteral("bash"),
            { QStringLiteral("-c"), QStringLiteral("ulimit -f 256 && exec \"$0\" \"$@\""),
                test::binaryPath(QStringLiteral("src/batch/joken-batch")), QStringLiteral("-o"),
                QDir(target).filePath(QStringLiteral("full.xlsx")), folder },
            nullptr, &err);
        QVERIFY2(status == 6, qPrintable(QString::number(status) + err));
        QVERIFY2(err.contains(QStringLiteral("ファイルが大きすぎます")), qPrintable(err));
        // The message has to state the outcome as well as the cause: no workbook was made.
        QVERIFY2(err.contains(QStringLiteral("ブックは作成していません")), qPrintable(err));
        QCOMPARE(QDir(target).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }

    void failingQueryExitsFive()
    {
        // The query has five markers, as many as there are conditions, so that the missing table
        // is what makes it fail and not the marker count.
        const QString folder = sqliteReport(
            QStringLiteral("broken"), "SELECT * FROM no_such_table WHERE ? AND ? AND ? AND ? AND ?");
        QString err;
        QCOMPARE(run({ QStringLiteral("-o"), output(QStringLiteral("x.xlsx")), folder }, nullptr, &err), 5);
        // The name of the table shows that the database's own message reaches the user.
        QVERIFY2(err.contains(QStringLiteral("no_such_table")), qPrintable(err));
        QVERIFY(!QFile::exists(output(QStringLiteral("x.xlsx"))));
    }

    // With the password on standard input the kept one is never asked for:
    // a session bus that never answers cannot hold the run up.
    void passwordFromStdinNeverAsksTheStore()
    {
        QLocalServer silent; // accepts, then says nothing
        QTemporaryDir bus;
        QVERIFY(silent.listen(bus.filePath(QStringLiteral("bus"))));
        QProcess p;
        // Starts from the test's own environment and changes just the bus address, so the program
        // still finds all else it needs there.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
            QStringLiteral("unix:path=") + bus.filePath(QStringLiteral("bus")));
        p.setProcessEnvironment(env);
        p.start(test::binaryPath(QStringLiteral("src/batch/joken-batch")),
            { QStringLiteral("--password-stdin"), QStringLiteral("-q"), QStringLiteral("-o"),
                output(QStringLiteral("stdin.xlsx")), m_folder });
        // The line break ends the password, and closing the channel afterwards gives the program
        // an end of input, so it cannot wait for more.
        p.write("anything\n");
        p.closeWriteChannel();
        // Waiting on the silent bus would show up as this 15-second limit running out, not as a
        // test that hangs.
        QVERIFY2(p.waitForFinished(15000), "joken-batch waited on the session bus");
        QCOMPARE(p.exitCode(), 0);
    }

    // A password kept for CONNECT.INI's data source is never sent to another
    // one named with --dsn.
    void keptPasswordStaysWithItsDataSource()
    {
        JOKEN_REQUIRE_POSTGRES();
        QVERIFY(m_odbc->addPostgresDsn(QStringLiteral("PgOther")));
        const QString folder = copyOfReport(QStringLiteral("kept"));
        // The query has to run on SQLite and on PostgreSQL alike, with one marker for each of the
        // five conditions. The fourth belongs to the text field, which is empty by default, so it
        // is compared with '' where the others are tested for a value.
        test::writeFile(folder + QStringLiteral("/PRINT.SQL"),
            "SELECT 1 AS one WHERE ? IS NOT NULL AND ? IS NOT NULL AND ? IS NOT NULL AND coalesce(?, "
            "'') = '' AND ? IS NOT NULL");
        const QString ini = folder + QStringLiteral("/CONNECT.INI");
        test::writeFile(folder + QStringLiteral("/CONNECT.INI"),
            QStringLiteral("[CONNECT]\nDSN=JokenDemo\nUID=%1\n")
                .arg(test::OdbcSandbox::postgresUser())
                .toUtf8());
        // The PostgreSQL password, kept for this CONNECT.INI (whose data source is SQLite).
        credentials::storePassword(ini, test::OdbcSandbox::postgresPassword());

        QString err;
        // The options that both runs share. The folder is added at the end of each, after any
        // --dsn.
        const QStringList base { QStringLiteral("-q"), QStringLiteral("-o"),
            output(QStringLiteral("kept.xlsx")) };
        QCOMPARE(run(base + QStringList { folder }, nullptr, &err), 0); // its own data source
        // The same folder, and so the same kept password, but another data source. Status 4 shows
        // that the login did not go through; with the kept password sent along it could have.
        QCOMPARE(run(base + QStringList { QStringLiteral("--dsn"), QStringLiteral("PgOther"), folder },
                     nullptr, &err),
            4);
        QVERIFY2(!err.contains(test::OdbcSandbox::postgresPassword()), qPrintable(err));
    }

    // A query that does not answer in time is cancelled (exit 5) with a
    // message that names the limit, from CONNECT.INI's TIMEOUT or
    // --timeout; an unusable TIMEOUT is told with its place.
    void timeoutEndsAQueryThatDoesNotAnswer()
    {
        JOKEN_REQUIRE_POSTGRES();
        QVERIFY(m_odbc->addPostgresDsn(QStringLiteral("PgSlow")));
        const QString folder = copyOfReport(QStringLiteral("slow"));
        // Rewrites one file of the report folder between runs. CONNECT.INI goes through here three
        // times, with a different TIMEOUT line or none.
        const auto write = [&](const char* name, const QByteArray& bytes) {
            test::writeFile(folder + QLatin1Char('/') + QLatin1String(name), bytes);
        };
        // Sixty seconds of sleep lie far beyond the limit of 3 seconds set below. The casts give
        // each of the five markers a type.
        write("PRINT.SQL",
            "SELECT pg_sleep(60) AS s, CAST(? AS text) AS a, CAST(? AS text) AS b, CAST(? AS text) AS c, "
            "CAST(? AS text) AS d, CAST(? AS text) AS e");
        // Holds no TIMEOUT, so that each case below can add its own line or leave it out.
        const QByteArray connect = QStringLiteral("[CONNECT]\nDSN=PgSlow\nUID=%1\n")
                                       .arg(test::OdbcSandbox::postgresUser())
                                       .toUtf8();
        const QByteArray password = test::OdbcSandbox::postgresPassword().toUtf8() + "\n";
        // A process of its own instead of run(), because the password goes in through standard
        // input. `extra` is placed before the folder.
        const auto runWith = [&](const QStringList& extra, QString* err) {
            QProcess p;
            p.start(test::binaryPath(QStringLiteral("src/batch/joken-batch")),
                QStringList { QStringLiteral("-q"), QStringLiteral("--password-stdin"), QStringLiteral("-o"),
                    output(QStringLiteral("slow.xlsx")) }
                    + extra + QStringList { folder });
            p.write(password);
            p.closeWriteChannel();
            // 45 seconds lie between the limit of 3 and the query's 60. A limit that is not
            // applied thus ends here with -1, and not as a query that finished after all.
            if (!p.waitForFinished(45000)) {
                p.kill();
                // Waits again after kill(), so that the QProcess is not destroyed while its
                // program is still running.
                p.waitForFinished();
                return -1;
            }
            *err = QString::fromUtf8(p.readAllStandardError());
            return p.exitCode();
        };
        QString err;
        // Long enough for the login (a second under the sanitizers), which it bounds too.
        write("CONNECT.INI", connect + "TIMEOUT=3\n");
        QCOMPARE(runWith({}, &err), 5);
        QVERIFY2(err.contains(QStringLiteral("TIMEOUT の 3 秒")), qPrintable(err));
        // Taken out of the file again, so that the limit of the next run can come from --timeout
        // alone.
        write("CONNECT.INI", connect);
        QCOMPARE(runWith({ QStringLiteral("--timeout"), QStringLiteral("3") }, &err), 5);
        QVERIFY(!QFile::exists(output(QStringLiteral("slow.xlsx"))));

        write("CONNECT.INI", connect + "TIMEOUT=soon\n");
        // An unreadable limit is a matter of the connection settings and gives 4, where a limit
        // that ran out gives 5.
        QCOMPARE(runWith({}, &err), 4);
        QVERIFY2(err.contains(QStringLiteral("TIMEOUT = \"soon\"")), qPrintable(err));
    }

    void listShowsEveryCondition()
    {
        QString out;
        QCOMPARE(run({ QStringLiteral("--list"), m_folder }, &out), 0);
        // trimmed() removes the last line break, which split would otherwise turn into an empty
        // seventh line.
        const QStringList lines = out.trimmed().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 6); // heading + 5 conditions
        // The fields are separated by tabs: number, type, tab, label, then the value. The number
        // is that of the control in MAIN.INI and not a running count, so the third condition, in
        // lines[3], is number 7.
        QVERIFY(lines[1].startsWith(QStringLiteral("2\tDATE\t期間\t開始日\t")));
        QVERIFY(lines[3].startsWith(QStringLiteral("7\tCOMBO\t顧客\t地区\t全国")));
    }

    void helpInBothLanguages()
    {
        QString out;
        // --help needs no report folder, whereas a run without any arguments is refused with 2.
        QCOMPARE(run({ QStringLiteral("--help") }, &out), 0);
        QVERIFY(out.contains(QStringLiteral("使い方")));
        QVERIFY(out.contains(QStringLiteral("Usage")));
    }

    // Every option --help shows is an item of the English and the Japanese
    // manual page.
    void everyOptionIsInTheManualPages_data()
    {
        QTest::addColumn<QString>("page");
        QTest::newRow("English") << QStringLiteral("data/man/joken-batch.1");
        QTest::newRow("Japanese") << QStringLiteral("data/man/ja/joken-batch.1");
    }
    void everyOptionIsInTheManualPages()
    {
        QFETCH(QString, page);
        QString help;
        QCOMPARE(run({ QStringLiteral("--help") }, &help), 0);
        QSet<QString> shown;
        // Matches a line that starts with two blanks, an optional short option and a long one. "
        // -x, --word" gives -x in group 1 and --word in group 2; in "  --word" group 1 stays empty
        // and is skipped below.
        const QRegularExpression helpLine(QStringLiteral("^  (?:(-[a-z]), )?(--[a-z][a-z-]*)"),
            QRegularExpression::MultilineOption);
        for (const QRegularExpressionMatch& m : helpLine.globalMatch(help)) {
            for (const int part : { 1, 2 }) {
                if (!m.captured(part).isEmpty()) {
                    shown << m.captured(part);
                }
            }
        }
        // If the layout of the help changed and the pattern found next to nothing, the comparison
        // at the end would pass without checking much.
        QVERIFY2(shown.size() > 10, qPrintable(help));

        // The option words in the tag line of each .TP item, "\-" read as "-".
        QFile file(test::sourcePath(page));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines
            = QString::fromUtf8(file.readAll()).replace(QStringLiteral("\\-"), QStringLiteral("-")).split(u'\n');
        QSet<QString> described;
        // The lookbehind rejects a hyphen that follows a letter or another hyphen. From
        // --password-stdin the whole word is taken, and "-stdin" is not taken as an option of its
        // own.
        const QRegularExpression option(QStringLiteral("(?<![\\w-])(--?[a-z][a-z-]*)"));
        // Stops one line early, because the tag of an item is on the line after its .TP.
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            if (lines[i] == QLatin1String(".TP")) {
                for (const QRegularExpressionMatch& m : option.globalMatch(lines[i + 1])) {
                    described << m.captured(1);
                }
            }
        }
        for (const QString& o : std::as_const(shown)) {
            // Checked in one direction: an option that stands in the manual but not in --help is
            // no failure.
            QVERIFY2(described.contains(o), qPrintable(o + QStringLiteral(" is not an item of ") + page));
        }
    }
};

// The guiless main makes a QCoreApplication, so the test needs no display. The .moc file is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestBatch)
#include "test_batch.moc"
