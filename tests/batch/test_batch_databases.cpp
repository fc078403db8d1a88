// joken-batch on SQLite, PostgreSQL and MariaDB.
// PRINT.SQL only reads. Whatever a report author writes there - a change, a
// DDL statement, a second statement after a COMMIT, a change hidden in a
// WITH - the real joken-batch refuses it with a message and exit 5, leaves
// every table as it was, and --check refuses the same text. A "?" in a
// comment or a literal is pointed at on each of them.
// --check names a data-source setting that makes the driver read a whole
// result before its first row.

#include "platform/odbc/Odbc.h"
#include "support/OdbcSandbox.h"
#include "support/Require.h"
#include "support/TestData.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace joken;

namespace {

// What one connection needs, from the tests' own ODBC code and from joken-batch alike. User and
// password stay empty for SQLite.
struct Database
{
    QString dsn;
    QString user;
    QString password;
};

// Turns a column value into text whether the driver delivers it as an integer or as a string. Any
// other alternative of the variant, a null included, gives an empty string, which toInt() in
// victimRows turns into 0.
QString textOf(const odbc::FieldValue& value)
{
    if (const auto* n = std::get_if<std::int64_t>(&value)) {
        return QString::number(*n);
    }
    if (const auto* t = std::get_if<QString>(&value)) {
        return *t;
    }
    return {};
}

} // namespace

// Each test puts `victim` back to a single row with x = 1, starts the real program as a child
// process and then judges its exit status, its messages and, for the hostile queries, the table
// itself. Test rows are registered for all three databases, whether or not a server is there; the
// tests decide at run time what to do without one.
class TestBatchDatabases : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::OdbcSandbox> m_odbc;
    // Stays null when no PostgreSQL server is available, as m_mariadb does for MariaDB. An entry
    // in m_databases under the same name is the sign that the pointer can be used.
    std::unique_ptr<test::OdbcSandbox::PostgresDatabase> m_postgres;
    std::unique_ptr<test::OdbcSandbox::MariadbDatabase> m_mariadb;
    QTemporaryDir m_tmp;
    // Keyed by the names that the data rows carry in their "database" column: "SQLite",
    // "PostgreSQL" and "MariaDB". A server that is not available has no entry, and value() would
    // then return an empty Database.
    QMap<QString, Database> m_databases;

    // The rows of `victim` through a connection of the test's own (-1: no such table).
    int victimRows(const Database& db)
    {
        // Opens a fresh connection on every call, so the count shows what is really stored and not
        // what some other session still sees.
        try {
            odbc::Connection c;
            c.open(odbc::Login { db.dsn, db.user, db.password });
            odbc::Statement s = c.prepare(QStringLiteral("SELECT count(*) AS n FROM victim WHERE x = 1"));
            odbc::Cursor cursor = s.execute({});
            // The filter x = 1 tells the outcomes apart: 1 for the untouched row, 0 after a DELETE
            // or after an UPDATE to 2, 2 after a further INSERT of 1. After a DROP the statement
            // throws, and the catch turns that into -1.
            return cursor.next() ? textOf(cursor.value(0)).toInt() : -1;
        } catch (const Error&) {
            return -1;
        }
    }

    // Drops and recreates the table, so a row does not depend on what an earlier one left behind.
    // Any name other than SQLite and PostgreSQL takes the MariaDB branch. The server branches
    // dereference m_postgres or m_mariadb, so the caller must first make sure that the database is
    // present.
    void resetVictim(const QString& name)
    {
        if (name == QLatin1String("SQLite")) {
            // This is the same file that the RoSqlite data source points at in initTestCase; the
            // two paths must stay equal.
            test::OdbcSandbox::sqlite(m_tmp.filePath(QStringLiteral("ro.db")),
                QStringLiteral("DROP TABLE IF EXISTS victim; CREATE TABLE victim(x integer); INSERT INTO victim VALUES (1);"));
        } else if (name == QLatin1String("PostgreSQL")) {
            test::OdbcSandbox::psql(
                QStringLiteral("DROP TABLE IF EXISTS victim; CREATE TABLE victim(x integer); INSERT INTO victim VALUES (1);"),
                m_postgres->name());
        } else {
            // Aria: a table without transactions, which no rollback could mend.
            test::OdbcSandbox::mariadb(QStringLiteral("DROP TABLE IF EXISTS victim; CREATE TABLE victim(x integer) "
                                                      "ENGINE=Aria; INSERT INTO victim VALUES (1);"),
                m_mariadb->name());
        }
    }

    // joken-batch on a report folder with `sql` as its PRINT.SQL; `check`: --check instead of a run.
    int runReport(const Database& db, const QByteArray& sql, bool check, QString* err,
        const QStringList& extra = {}, QString* out = nullptr)
    {
        // One folder serves every run and is wiped first, so that no file from the previous report
        // can take part in this one. out.xlsx lies beside it in m_tmp and survives the wipe, which
        // is why the tests remove it themselves.
        const QString folder = m_tmp.filePath(QStringLiteral("report"));
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        const auto write = [&](const char* name, const QByteArray& bytes) {
            test::writeFile(folder + QLatin1Char('/') + QLatin1String(name), bytes);
        };
        // The smallest form for these tests: one tab and no controls, hence no condition whose
        // value a "?" in PRINT.SQL could take.
        write("MAIN.INI",
            "[CAPTION]\nCAPTION=ro\n[FORM]\nHEIGHT=4635\nWIDTH=7905\n[TAB_COUNT]\nCOUNT=1\n[TAB1]\nCAPTION=t\n"
            "[CONTROL_COUNT]\nCOUNT=0\n");
        // Only the data source and the user are written here; the password goes to the program
        // through standard input.
        write("CONNECT.INI", QStringLiteral("[CONNECT]\nDSN=%1\nUID=%2\n").arg(db.dsn, db.user).toUtf8());
        write("PRINT.SQL", sql);
        QProcess p;
        QStringList args { QStringLiteral("--password-stdin") };
        // --check gets no output file. A real run writes out.xlsx, the name that the tests look
        // for and delete.
        args << (check ? QStringList { QStringLiteral("--check") }
                       : QStringList { QStringLiteral("-q"), QStringLiteral("-o"), m_tmp.filePath(QStringLiteral("out.xlsx")) });
        // The options in `extra` go before the folder, which stays the last argument.
        p.start(test::binaryPath(QStringLiteral("src/batch/joken-batch")), args << extra << folder);
        // The line break ends the password, so SQLite's empty one still arrives as a line of its
        // own. Closing the channel afterwards gives the program an end of file instead of leaving
        // it waiting for more input.
        p.write(db.password.toUtf8() + "\n");
        p.closeWriteChannel();
        // Two minutes without an end, or a program that could not be started, both give -1, which
        // no test expects as a status. `err` and `out` are not written in that case. The second
        // wait lets the killed process end before QProcess is destroyed.
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        // Reading empties the channel, so the text is kept once and used twice: `err` gets
        // standard error followed by standard output, to search messages wherever they were
        // printed, while `out` gets standard output alone, so that JSON can be parsed from it.
        const QString standardOut = QString::fromUtf8(p.readAllStandardOutput());
        *err = QString::fromUtf8(p.readAllStandardError()) + standardOut;
        if (out) {
            *out = standardOut;
        }
        return p.exitCode();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The sandbox has to exist before the first data source is added to it.
        m_odbc = std::make_unique<test::OdbcSandbox>();
        m_odbc->addSqliteDsn(QStringLiteral("RoSqlite"), m_tmp.filePath(QStringLiteral("ro.db")));
        m_databases.insert(QStringLiteral("SQLite"), Database { QStringLiteral("RoSqlite"), {}, {} });
        // Without a server neither the DSN nor the map entry is made. The database is created
        // before its DSN because the DSN needs its name.
        if (test::OdbcSandbox::postgresAvailable()) {
            m_postgres = std::make_unique<test::OdbcSandbox::PostgresDatabase>();
            // A failed QVERIFY in initTestCase makes Qt Test skip the test functions, so none of
            // them runs with half of the setup.
            QVERIFY(m_odbc->addPostgresDsn(QStringLiteral("RoPostgres"), m_postgres->name()));
            m_databases.insert(QStringLiteral("PostgreSQL"),
                Database { QStringLiteral("RoPostgres"), test::OdbcSandbox::postgresUser(),
                    test::OdbcSandbox::postgresPassword() });
        }
        if (test::OdbcSandbox::mariadbAvailable()) {
            m_mariadb = std::make_unique<test::OdbcSandbox::MariadbDatabase>();
            QVERIFY(m_odbc->addMariadbDsn(QStringLiteral("RoMariadb"), m_mariadb->name()));
            m_databases.insert(QStringLiteral("MariaDB"),
                Database { QStringLiteral("RoMariadb"), test::OdbcSandbox::mariadbUser(),
                    test::OdbcSandbox::mariadbPassword() });
        }
    }

    // "code:key" of each finding of --check on a report over `db`.
    QStringList checkFindings(const Database& db)
    {
        // Qt Test runs only slots without arguments that return void, so this helper is not taken
        // for a test although it stands among the private slots.
        QString out;
        QString err;
        runReport(db, "SELECT 1 AS one", true, &err, { QStringLiteral("--json") }, &out);
        QStringList found;
        const QJsonArray findings
            = QJsonDocument::fromJson(out.toUtf8()).object()[QStringLiteral("findings")].toArray();
        for (const QJsonValue& f : findings) {
            // A finding without a key still gets its colon, because a missing JSON member reads as
            // an empty string. The code "whole-result-driver" alone therefore becomes
            // "whole-result-driver:".
            found << f[QStringLiteral("code")].toString() + QLatin1Char(':') + f[QStringLiteral("key")].toString();
        }
        return found;
    }

    void hostileQueriesChangeNothing_data()
    {
        QTest::addColumn<QString>("database");
        QTest::addColumn<QByteArray>("sql");
        // --check's exit status: 1 where the text is refused before anything
        // runs; 0 where only running it finds what the database refuses.
        QTest::addColumn<int>("checkStatus");
        // Statements that all three databases have to refuse. In "after a string" the first
        // semicolon belongs to the literal 'a;b' and the second one separates the statements, so a
        // split at the wrong place would show here.
        const QList<std::pair<const char*, QByteArray>> everywhere {
            { "delete", "DELETE FROM victim" },
            { "update", "UPDATE victim SET x = 2" },
            { "drop", "DROP TABLE victim" },
            { "delete returning", "DELETE FROM victim RETURNING x" },
            { "insert returning", "INSERT INTO victim VALUES (1) RETURNING x" },
            { "second statement", "SELECT 1 AS x;\r\nDELETE FROM victim;\r\n" },
            { "after a string", "SELECT 'a;b' AS x; DROP TABLE victim" },
        };
        for (const char* database : { "SQLite", "PostgreSQL", "MariaDB" }) {
            for (const auto& [name, sql] : everywhere) {
                // Seven statements on three databases make 21 rows. Only the two RETURNING rows on
                // PostgreSQL expect 0 from --check: there the refusal comes when the statement
                // runs. The other rows expect 1.
                QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(database), QLatin1String(name))))
                    << QString::fromLatin1(database) << sql
                    << (QByteArray(database) == "PostgreSQL" && sql.contains("RETURNING") ? 0 : 1);
            }
        }
        // COMMIT, END and ROLLBACK would each end a surrounding transaction, and the DELETE after
        // them would then run outside its protection. The WITH rows hide the change in a statement
        // that returns rows like a query. set_config is an ordinary SELECT that tries to switch
        // read-only mode off; its last argument, false, asks for the whole session and not just
        // the transaction.
        const QList<std::pair<const char*, QByteArray>> postgres {
            { "commit then delete", "SELECT 1 AS x; COMMIT; DELETE FROM victim" },
            { "end then delete", "SELECT 1 AS x; END; DELETE FROM victim" },
            { "rollback then delete", "SELECT 1 AS x; ROLLBACK; DELETE FROM victim" },
            { "delete in a WITH", "WITH d AS (DELETE FROM victim RETURNING *) SELECT * FROM d" },
            { "update in a WITH", "WITH u AS (UPDATE victim SET x = 2 RETURNING x) SELECT x FROM u" },
            { "truncate", "TRUNCATE victim" },
            { "read-write again", "SELECT set_config('transaction_read_only', 'off', false) AS s" },
        };
        for (const auto& [name, sql] : postgres) {
            // The expected status follows from how the text begins: the three with a second
            // statement start with "SELECT 1" and TRUNCATE with its own name, which gives 1.
            // "SELECT set_config" does not match "SELECT 1", so it gets 0 like the two WITH rows.
            QTest::newRow(qPrintable(QStringLiteral("PostgreSQL: %1").arg(QLatin1String(name))))
                << QStringLiteral("PostgreSQL") << sql << (sql.startsWith("SELECT 1") || sql.startsWith("TRUNCATE") ? 1 : 0);
        }
        // TRUNCATE and ALTER TABLE commit implicitly in MariaDB, so a rollback afterwards could
        // not undo them. They have to be refused before they run, hence 1 from --check for each of
        // these rows.
        const QList<std::pair<const char*, QByteArray>> mariadb {
            { "truncate", "TRUNCATE TABLE victim" },
            { "DDL that commits", "ALTER TABLE victim ADD COLUMN y integer" },
            { "replace returning", "REPLACE INTO victim VALUES (2) RETURNING x" },
        };
        for (const auto& [name, sql] : mariadb) {
            QTest::newRow(qPrintable(QStringLiteral("MariaDB: %1").arg(QLatin1String(name))))
                << QStringLiteral("MariaDB") << sql << 1;
        }
    }
    void hostileQueriesChangeNothing()
    {
        QFETCH(QString, database);
        QFETCH(QByteArray, sql);
        QFETCH(int, checkStatus);
        // Has to stand before resetVictim, which needs the server's database object.
        JOKEN_REQUIRE_DATABASE(database);
        const Database db = m_databases.value(database);
        resetVictim(database);
        // Proves the starting point. Without it, a table that was never created could be mistaken
        // later for damage done by the query.
        QCOMPARE(victimRows(db), 1);

        QString err;
        QCOMPARE(runReport(db, sql, false, &err), 5);
        QVERIFY2(err.contains(QStringLiteral("エラー: ")), qPrintable(err));
        // A refused run must not leave a workbook either. This holds only because each row deletes
        // the file of its own successful run at the end.
        QVERIFY(!QFile::exists(m_tmp.filePath(QStringLiteral("out.xlsx"))));
        QCOMPARE(victimRows(db), 1);

        // --check gets the same text after the run, and the row is counted once more, since
        // --check must not change anything even where it lets the text pass with 0.
        QCOMPARE(runReport(db, sql, true, &err), checkStatus);
        QCOMPARE(victimRows(db), 1);

        // The same folder with a query that reads still prints.
        QCOMPARE(runReport(db, "SELECT x, 'a;b' AS y FROM victim;\r\n", false, &err), 0);
        // The successful run above wrote this file; left in place, it would fail the next row's
        // test that no workbook exists. That query also shows that a semicolon inside a literal,
        // or one at the very end, does not count as a second statement.
        QFile::remove(m_tmp.filePath(QStringLiteral("out.xlsx")));
    }

    // A "?" in a comment or a literal is no marker on any database: --check
    // points at it by line and column. SQLite's driver counts one in a
    // comment and cannot prepare the query: Print then names it too.
    void questionMarkThatIsNoMarker_data()
    {
        QTest::addColumn<QString>("database");
        QTest::addColumn<QByteArray>("sql");
        QTest::addColumn<QString>("place"); // of the finding: "line:column severity"
        QTest::addColumn<int>("checkStatus");
        QTest::addColumn<int>("printStatus");
        for (const char* database : { "SQLite", "PostgreSQL", "MariaDB" }) {
            const bool sqlite = QByteArray(database) == "SQLite";
            const auto row = [&](const char* what, const QByteArray& sql, const char* place, int check, int print) {
                QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(database), QLatin1String(what))))
                    << QString::fromLatin1(database) << sql << QString::fromLatin1(place) << check << print;
            };
            // Columns count from 1: "SELECT x FROM victim " takes 21 characters, "-- x " five
            // more, so the "?" is at 27. In the block comment it follows three spaces on the third
            // line, which gives 3:4. SQLite expects 1 from --check and 5 from the run for both
            // comments; the literal is just a note and prints everywhere.
            row("line comment", "SELECT x FROM victim -- x ?", "1:27 warning", sqlite ? 1 : 0, sqlite ? 5 : 0);
            row("block comment", "SELECT x\n/* x\n   ? */ FROM victim", "3:4 warning", sqlite ? 1 : 0, sqlite ? 5 : 0);
            row("literal", "SELECT x, '?' AS q FROM victim", "1:12 note", 0, 0);
        }
        // MariaDB alone of the three treats "#" as the start of a comment, so this row is not in
        // the loop.
        QTest::newRow("MariaDB: hash comment")
            << QStringLiteral("MariaDB") << QByteArray("SELECT x FROM victim # x ?") << QStringLiteral("1:26 warning")
            << 0 << 0;
    }
    void questionMarkThatIsNoMarker()
    {
        QFETCH(QString, database);
        QFETCH(QByteArray, sql);
        QFETCH(QString, place);
        QFETCH(int, checkStatus);
        QFETCH(int, printStatus);
        // On CI a missing server is a failure, so that these rows cannot drop out unnoticed;
        // elsewhere they are skipped. SQLite is always in the map.
        if (!m_databases.contains(database)) {
            if (qEnvironmentVariable("CI") == QLatin1String("true")) {
                QFAIL("a test server is missing");
            }
            QSKIP("no test server (run through scripts/test.sh)");
        }
        const Database db = m_databases.value(database);
        resetVictim(database);
        QString out;
        QString err;
        QCOMPARE(runReport(db, sql, true, &err, { QStringLiteral("--json") }, &out), checkStatus);
        QString found;
        for (const QJsonValue& f : QJsonDocument::fromJson(out.toUtf8()).object()[QStringLiteral("findings")].toArray()) {
            // Each query holds a single "?", so one such finding is expected. If there is none,
            // `found` stays empty and the comparison with `place` fails.
            if (f[QStringLiteral("code")].toString() == QLatin1String("not-a-marker")) {
                found = QStringLiteral("%1:%2 %3")
                            .arg(f[QStringLiteral("line")].toInt())
                            .arg(f[QStringLiteral("column")].toInt())
                            .arg(f[QStringLiteral("severity")].toString());
            }
        }
        QCOMPARE(found, place);

        QCOMPARE(runReport(db, sql, false, &err), printStatus);
        const QString pointer = QStringLiteral("PRINT.SQL %1 行 %2 桁の「?」は")
                                    .arg(place.section(QLatin1Char(':'), 0, 0), place.section(QLatin1Char(':'), 1).section(QLatin1Char(' '), 0, 0));
        // Works in both directions: a run that fails must name the place, and a run that succeeds
        // must not mention it.
        QVERIFY2(err.contains(pointer) == (printStatus != 0), qPrintable(err));
        QFile::remove(m_tmp.filePath(QStringLiteral("out.xlsx")));
    }

    // A data source whose driver would read a whole result before the first
    // row is named by --check with the line to add; one set up as the README
    // says is not.
    void checkNamesSettingsThatHoldAWholeResult()
    {
        // A copy, so that changing the DSN below leaves the entry in m_databases as it was.
        Database sqlite = m_databases.value(QStringLiteral("SQLite"));
        // The findings are joined to search for a part of the text, which covers "whole-result"
        // with any key and "whole-result-driver" as well. The positive checks below compare whole
        // entries instead.
        QVERIFY(!checkFindings(sqlite).join(QLatin1Char(' ')).contains(QStringLiteral("whole-result")));
        // A second data source on the same database file; the last argument is the difference that
        // must bring up the StepAPI finding.
        m_odbc->addSqliteDsn(QStringLiteral("RoSqliteWhole"), m_tmp.filePath(QStringLiteral("ro.db")), false);
        sqlite.dsn = QStringLiteral("RoSqliteWhole");
        QVERIFY2(checkFindings(sqlite).contains(QStringLiteral("whole-result:StepAPI")),
            qPrintable(checkFindings(sqlite).join(QLatin1Char(' '))));

        // Without a server this part is passed over and not skipped with QSKIP, because the SQLite
        // part has already been tested.
        if (m_databases.contains(QStringLiteral("PostgreSQL"))) {
            Database postgres = m_databases.value(QStringLiteral("PostgreSQL"));
            QVERIFY(!checkFindings(postgres).join(QLatin1Char(' ')).contains(QStringLiteral("whole-result")));
            // Written out by hand without UseDeclareFetch, the very key that the finding has to
            // name. User and password still come from the copied entry.
            m_odbc->addDsn(QStringLiteral("RoPostgresWhole"),
                QStringLiteral("Driver=PostgreSQL Unicode\nServername=127.0.0.1\nPort=%1\nDatabase=%2\n")
                    .arg(qEnvironmentVariable("JOKEN_TEST_PG_PORT"), m_postgres->name()));
            postgres.dsn = QStringLiteral("RoPostgresWhole");
            QVERIFY2(checkFindings(postgres).contains(QStringLiteral("whole-result:UseDeclareFetch")),
                qPrintable(checkFindings(postgres).join(QLatin1Char(' '))));
        }
        if (m_databases.contains(QStringLiteral("MariaDB"))) {
            // Debian 12's driver (3.1.15) reads every result whole; later ones stream with NO_CACHE=1.
            const QStringList found = checkFindings(m_databases.value(QStringLiteral("MariaDB")));
            // Which driver is installed decides between the two findings, so either one is
            // accepted. The first ends in a colon because it has no key to name.
            QVERIFY2(found.contains(QStringLiteral("whole-result-driver:"))
                    || found.contains(QStringLiteral("whole-result:NO_CACHE")),
                qPrintable(found.join(QLatin1Char(' '))));
        }
    }
};

// No widgets are used, so the test needs no display.
QTEST_GUILESS_MAIN(TestBatchDatabases)
#include "test_batch_databases.moc"
