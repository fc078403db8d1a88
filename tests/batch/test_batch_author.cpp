// What a report author meets with joken-batch: --new makes a report folder
// that --check passes and that prints; --check finds every mistake of
// MAIN.INI and PRINT.SQL and pairs the query's markers with the conditions.
// The real program on the demo data behind the real SQLite driver.

#include "support/AutoLayoutDemo.h"
#include "support/OdbcSandbox.h"
#include "support/Require.h"
#include "support/TestData.h"
#include "support/TestFiles.h"
#include "support/XlsxReader.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace joken;

namespace {

// A finding of the JSON report with this code, or an empty object.
QJsonObject findingOf(const QJsonObject& report, const QString& code, const QString& section = {})
{
    // Returns the first match in the order of the report. An empty `section` accepts a finding
    // from any section, a given one tells apart findings that share a code.
    for (const QJsonValue& v : report[QStringLiteral("findings")].toArray()) {
        const QJsonObject f = v.toObject();
        if (f[QStringLiteral("code")].toString() == code
            && (section.isEmpty() || f[QStringLiteral("section")].toString() == section)) {
            return f;
        }
    }
    // Callers test this with isEmpty(). Where they do not, the missing keys read as empty text or
    // 0, and the comparison fails with both values shown.
    return {};
}

} // namespace

// Most slots change one thing in a copy of the demo report with demoWith, run --check --json on it
// through check(), and look for the expected finding with findingOf. Some then run the same folder
// again without --json or print it, to compare what a person reads with the JSON. The --new tests
// let the program write the folder itself. initTestCase must have made the data source JokenDemo
// and the copy in m_demo before any of this works.
class TestBatchAuthor : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::OdbcSandbox> m_odbc;
    // Holds the database, the report folders, the workbooks and a home folder for runWithPassword.
    // It is deleted with its contents when the test object goes.
    QTemporaryDir m_tmp;
    QString m_demo; // a copy of the demo report

    int run(const QStringList& args, QString* out = nullptr, QString* err = nullptr)
    {
        // Hands back the value that the slots compare with exit statuses. Either stream can be
        // left out by a slot that does not look at it.
        return test::runProgram(test::binaryPath(QStringLiteral("src/batch/joken-batch")), args, out, err);
    }

    // Joins names to the temporary folder without creating anything.
    QString path(const QString& name) const { return QDir(m_tmp.path()).filePath(name); }

    // The --list line of condition `index`.
    static QString listLine(const QString& out, int index)
    {
        for (const QString& line : out.split(QLatin1Char('\n'))) {
            // The tab belongs to the comparison: a search for condition 1 must not stop at the
            // line of condition 12.
            if (line.startsWith(QString::number(index) + QLatin1Char('\t'))) {
                return line;
            }
        }
        // An empty line here makes the searches for a list's entries in the caller come up empty
        // too.
        return {};
    }

    // The program with the password on standard input, in a home folder of
    // its own (where a password kept by --new is sealed) and without a
    // session bus.
    int runWithPassword(
        const QStringList& args, const QString& password, QString* out = nullptr, QString* err = nullptr)
    {
        QProcess p;
        // Keeps the rest of the test's environment and replaces just what decides where a password
        // could be kept.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // One home for all calls, so that what --new keeps there is in place for the later --check
        // and print.
        const QString home = path(QStringLiteral("home"));
        QDir().mkpath(home);
        env.insert(QStringLiteral("HOME"), home);
        // Set in addition to HOME, because values inherited from the user's session would take
        // precedence over the default places below HOME.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        p.setProcessEnvironment(env);
        // `args` is const, so the option is appended to a copy. It ends up behind the folder,
        // which the program accepts.
        p.start(test::binaryPath(QStringLiteral("src/batch/joken-batch")),
            QStringList(args) << QStringLiteral("--password-stdin"));
        p.write(password.toUtf8() + "\n");
        // Closing the channel gives the program an end of input after the one line with the
        // password.
        p.closeWriteChannel();
        if (!p.waitForFinished(120000)) {
            // No exit status of a program is -1, so a run that took too long cannot be mistaken
            // for one that finished.
            return -1;
        }
        if (out) {
            *out = QString::fromUtf8(p.readAllStandardOutput());
        }
        if (err) {
            *err = QString::fromUtf8(p.readAllStandardError());
        }
        // After a crash exitCode() has no meaning, so that case is reported as -1 as well.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    // --check --json on a folder: its exit status and the parsed report.
    int check(const QString& folder, QJsonObject* report, QString* err = nullptr)
    {
        QString out;
        // The JSON is read from standard output alone. Messages for a person go to `err` and
        // cannot spoil the parsing.
        const int status = run({ QStringLiteral("--check"), QStringLiteral("--json"), folder }, &out, err);
        QJsonParseError parse {};
        *report = QJsonDocument::fromJson(out.toUtf8(), &parse).object();
        // Text that does not parse leaves the report an empty object. The warning shows what was
        // printed, since the caller would otherwise just see fields that are missing.
        if (parse.error != QJsonParseError::NoError) {
            qWarning("not JSON: %s", qPrintable(out));
        }
        // The slots get 0 here for a report that can be printed, even with warnings or notes, and
        // 1 for one that cannot.
        return status;
    }

    // A copy of the demo report with one file replaced.
    QString demoWith(const QString& name, const QString& file, const QString& text)
    {
        const QString folder = path(name);
        // mkpath also succeeds on an existing folder. listEntriesAgainstItemCount uses the name
        // "items" for each of its rows.
        QDir().mkpath(folder);
        for (const char* f : { "MAIN.INI", "PRINT.SQL", "CONNECT.INI" }) {
            const QString target = folder + QLatin1Char('/') + QLatin1String(f);
            // QFile::copy refuses to replace a file, so without this step a folder used again
            // would keep the changed file of the row before.
            QFile::remove(target);
            QFile::copy(m_demo + QLatin1Char('/') + QLatin1String(f), target);
            // The copy takes over the permissions of its source. Where the source tree is
            // read-only, the replacement below could not be written without this.
            QFile(target).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        if (!file.isEmpty()) {
            // Written after the copying, so that the new text replaces the demo's file and not the
            // other way round.
            test::writeText(folder + QLatin1Char('/') + file, text);
        }
        return folder;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_odbc = std::make_unique<test::OdbcSandbox>();
        const QString db = path(QStringLiteral("demo.db"));
        // Fills the database before the data source is registered for it. The demo's sales are
        // taken as they are, without rows dated today.
        test::OdbcSandbox::sqlite(db, test::readText(test::sourcePath(QStringLiteral("demo/create-demo-db.sql"))));
        m_odbc->addSqliteDsn(QStringLiteral("JokenDemo"), db);
        m_demo = path(QStringLiteral("demo"));
        QDir().mkpath(m_demo);
        for (const char* file : { "MAIN.INI", "PRINT.SQL", "CONNECT.INI" }) {
            const QString name = QString::fromLatin1(file);
            // A failure here ends the whole test program's run, as each slot that uses demoWith
            // copies from this folder.
            QVERIFY(QFile::copy(
                test::sourcePath(QStringLiteral("demo/") + name), m_demo + QLatin1Char('/') + name));
        }
    }

    // The demo report as shipped passes, with its markers and columns listed.
    void demoReportPasses()
    {
        QJsonObject report;
        QString err;
        QCOMPARE(check(m_demo, &report, &err), 0);
        // canRun is the report's own verdict, and it has to agree with the status of 0.
        QVERIFY2(report[QStringLiteral("canRun")].toBool(), qPrintable(err));
        // The markers of PRINT.SQL and the conditions of MAIN.INI are paired in order, so a report
        // that prints has as many of one as of the other.
        QCOMPARE(report[QStringLiteral("markerCount")].toInt(), 5);
        QCOMPARE(report[QStringLiteral("conditionCount")].toInt(), 5);
        const QJsonArray columns = report[QStringLiteral("columns")].toArray();
        QCOMPARE(columns.size(), 9);
        // The array counts from 0, where XlsxReader's columns count from 1. The four checks cover
        // one column each of number, date and text, besides the first name.
        QCOMPARE(columns.at(0).toObject()[QStringLiteral("name")].toString(), QStringLiteral("伝票番号"));
        QCOMPARE(columns.at(0).toObject()[QStringLiteral("writtenAs")].toString(), QStringLiteral("number"));
        QCOMPARE(columns.at(1).toObject()[QStringLiteral("writtenAs")].toString(), QStringLiteral("date"));
        QCOMPARE(columns.at(3).toObject()[QStringLiteral("writtenAs")].toString(), QStringLiteral("text"));

        // The same for a person: Japanese, marker by marker.
        QString out;
        // The same check without --json, for the text that a person gets.
        QCOMPARE(run({ QStringLiteral("--check"), m_demo }, &out), 0);
        // One line joins both sides of a pair: marker 1 gets its value from condition 2, which is
        // named by type, tab and label, followed by the line of PRINT.SQL with the text around the
        // marker.
        QVERIFY2(out.contains(QStringLiteral("? 1 ← 条件 2 DATE タブ 1「期間」 見出し「開始日」 — 13 行目: WHERE "
                                             "s.sale_date BETWEEN replace(?, '/…")),
            qPrintable(out));
        // The second marker of the same line: the text is cut around it.
        QVERIFY2(out.contains(QStringLiteral("? 2 ← 条件 4 DATE タブ 1「期間」 見出し「終了日」 — 13 行目: …"
                                             "e(?, '/', '-') AND replace(?, '/', '-')")),
            qPrintable(out));
        const QJsonArray markers = report[QStringLiteral("markers")].toArray();
        const int lines[] = { 13, 13, 14, 15, 16 };
        for (int m = 0; m < 5; ++m) {
            QCOMPARE(markers.at(m).toObject()[QStringLiteral("line")].toInt(), lines[m]);
        }
        // Columns count characters from 1. "WHERE s.sale_date BETWEEN replace(" takes 34, so the
        // first marker is in column 35; the second follows the text up to "AND replace(" and is in
        // column 60.
        QCOMPARE(markers.at(1).toObject()[QStringLiteral("column")].toInt(), 60);
        // The text of the line is given without its indentation.
        QCOMPARE(markers.at(2).toObject()[QStringLiteral("lineText")].toString(),
            QStringLiteral("AND ? IN ('全国', c.region)"));
        QVERIFY2(out.contains(QStringLiteral("結果: 印刷できます")), qPrintable(out));
    }

    // One marker too many or too few: the check says so and lists every
    // marker against its condition.
    void markerCountMismatch_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("markers");
        QTest::addColumn<QString>("line");
        // Read from the source tree, so the rows do not depend on the copies that other tests have
        // made.
        const QString demoSql = test::readText(test::sourcePath(QStringLiteral("demo/PRINT.SQL")));
        QString tooMany = demoSql;
        // Puts a marker behind the five of the demo. The first five keep their conditions, and the
        // sixth has none left.
        tooMany.replace(
            QStringLiteral("ORDER BY"), QStringLiteral("AND s.quantity >= CAST(? AS REAL)\nORDER BY"));
        QString tooFew = demoSql;
        // Takes out the last condition's part of the query. Four markers remain, and condition 12
        // is left without one.
        tooFew.replace(QStringLiteral("AND s.amount >= CAST(? AS REAL)"), QString());
        // The third field is a line of the readable report. Its arrow leads from a marker to no
        // condition in this row, and from no marker to a condition in the next.
        QTest::newRow("one too many") << tooMany << 6 << QStringLiteral("? 6 ← 値を渡す条件がありません");
        QTest::newRow("one too few") << tooFew << 4
                                     << QStringLiteral("(? なし) ← 条件 12 NUMBER タブ 3「金額」");
    }
    void markerCountMismatch()
    {
        QFETCH(QString, sql);
        QFETCH(int, markers);
        QFETCH(QString, line);
        // The name of the row becomes the folder's name: "one too many" gives one-too-many.
        const QString folder = demoWith(
            QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')),
            QStringLiteral("PRINT.SQL"), sql);
        QJsonObject report;
        // A wrong count is an error and not a warning, so the check fails as a whole.
        QCOMPARE(check(folder, &report), 1);
        QCOMPARE(report[QStringLiteral("canRun")].toBool(), false);
        QCOMPARE(report[QStringLiteral("markerCount")].toInt(), markers);
        QCOMPARE(report[QStringLiteral("conditionCount")].toInt(), 5);
        const QJsonObject f = findingOf(report, QStringLiteral("marker-count"));
        QCOMPARE(f[QStringLiteral("severity")].toString(), QStringLiteral("error"));
        // Just the end is compared, which leaves open whether the report names the file with its
        // folder.
        QVERIFY(f[QStringLiteral("file")].toString().endsWith(QLatin1String("PRINT.SQL")));
        const QJsonArray list = report[QStringLiteral("markers")].toArray();
        // The list is as long as the larger of the two counts: 4 markers against 5 conditions give
        // 5 entries, 6 markers give 6.
        QCOMPARE(list.size(), 6 > markers ? 5 : 6);
        QCOMPARE(list.at(0).toObject()[QStringLiteral("condition")].toInt(), 2);
        // Entry 4 belongs to condition 12 in both rows. With six markers it is paired with the
        // fifth marker, with four it stands there without one.
        QCOMPARE(list.at(4).toObject()[QStringLiteral("condition")].toInt(), 12);

        QString out;
        QCOMPARE(run({ QStringLiteral("--check"), folder }, &out), 1);
        QVERIFY2(out.contains(line), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("このままでは印刷できません")), qPrintable(out));

        // Print stops and says how many of each there are.
        QString err;
        // Printing is tried in spite of the failed check. It stops with 5, the status of a query
        // that cannot be run.
        QCOMPARE(run({ QStringLiteral("--set"), QStringLiteral("2=20260101"), QStringLiteral("-o"),
                         path(QStringLiteral("mismatch.xlsx")), folder },
                     nullptr, &err),
            5);
        // The message counts both sides, for example 6 markers against 5 conditions.
        QVERIFY2(err.contains(QStringLiteral("PRINT.SQL の ? は %1 個、値を渡す条件は 5 個です").arg(markers)),
            qPrintable(err));
    }

    // A "?" in a comment, a literal or a quoted name is no marker: --check
    // points at it by line and column, and Print's message does too where
    // the query fails for it (SQLite's driver counts one in a comment, then
    // refuses the query; an author who meant it as a marker has a condition
    // too many).
    void questionMarkThatIsNoMarker_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("severity");
        QTest::addColumn<QString>("message");
        // The status of --check and that of printing are separate columns, since the first can be
        // 0 or 1 and the second 0 or 5.
        QTest::addColumn<int>("checkStatus");
        QTest::addColumn<int>("printStatus");
        const QString demoSql = test::readText(test::sourcePath(QStringLiteral("demo/PRINT.SQL")));
        QString commented = demoSql;
        // Turns the rest of the line into a comment, and with it the marker of condition 12. Four
        // real markers are left for five conditions.
        commented.replace(QStringLiteral("  AND s.amount >= CAST(? AS REAL)"),
            QStringLiteral("  AND s.amount >= 0 -- CAST(? AS REAL)"));
        // In "  AND s.amount >= 0 -- CAST(? AS REAL)" the two blanks of indentation count, and 28
        // characters stand before the question mark, which gives column 29.
        QTest::newRow("line comment") << commented << QStringLiteral("warning")
                                      << QStringLiteral("PRINT.SQL 16 行 29 桁の「?」はコメントの中にあるので条件の印になりません。")
                                      << 1 << 5;
        QString explained = demoSql;
        // Adds two lines at the top and leaves the five markers of the query as they are, so here
        // the extra question mark is the sole difference.
        explained.prepend(QStringLiteral("/* 条件は ?\n   の位置に入ります */\n"));
        QTest::newRow("block comment") << explained << QStringLiteral("warning")
                                       << QStringLiteral("PRINT.SQL 1 行 8 桁の「?」はコメントの中にあるので条件の印になりません。")
                                       << 1 << 5;
        QString literal = demoSql;
        // The literal takes the place of a column of the result and keeps its name, so the nine
        // columns and five markers stay as they were.
        literal.replace(QStringLiteral("s.note      AS 備考"), QStringLiteral("'?' AS 備考"));
        // A question mark in a literal disturbs neither the count nor the driver. It is a mere
        // note, and both the check and the print succeed.
        QTest::newRow("literal") << literal << QStringLiteral("note")
                                 << QStringLiteral("PRINT.SQL 9 行 9 桁の「?」は文字列の中にあるので条件の印になりません。") << 0
                                 << 0;
    }
    void questionMarkThatIsNoMarker()
    {
        QFETCH(QString, sql);
        QFETCH(QString, severity);
        QFETCH(QString, message);
        QFETCH(int, checkStatus);
        QFETCH(int, printStatus);
        // The prefix and the name of the row make one folder each, such as no-marker-line-comment.
        const QString folder = demoWith(
            QStringLiteral("no-marker-") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')),
            QStringLiteral("PRINT.SQL"), sql);
        QJsonObject report;
        QCOMPARE(check(folder, &report), checkStatus);
        const QJsonObject f = findingOf(report, QStringLiteral("not-a-marker"));
        // On failure the whole report is shown, which tells more than the name of the missing
        // code.
        QVERIFY2(!f.isEmpty(), QJsonDocument(report).toJson().constData());
        QCOMPARE(f[QStringLiteral("severity")].toString(), severity);
        QCOMPARE(f[QStringLiteral("message")].toString(), message);
        QVERIFY(!f[QStringLiteral("advice")].toString().isEmpty());
        // Split at blanks, the message "PRINT.SQL 16 行 29 桁の…" has the line in part 1 and the
        // column in part 3. The numbers in the JSON fields must agree with those in the sentence.
        const QStringList at = message.split(QLatin1Char(' '));
        QCOMPARE(f[QStringLiteral("line")].toInt(), at.at(1).toInt());
        QCOMPARE(f[QStringLiteral("column")].toInt(), at.at(3).section(QStringLiteral("桁"), 0, 0).toInt());

        QString err;
        // The start date is set to 1 January 2026 and the other conditions keep their defaults.
        QCOMPARE(run({ QStringLiteral("--set"), QStringLiteral("2=20260101"), QStringLiteral("-o"),
                         path(QStringLiteral("no-marker.xlsx")), folder },
                     nullptr, &err),
            printStatus);
        // Print repeats the finding when the query fails and keeps quiet about it when the
        // workbook is written.
        QCOMPARE(err.contains(message), printStatus != 0);
    }

    // A list's entries against its ITEM_COUNT: the finding names the
    // entries and the count to write.
    void listEntriesAgainstItemCount_data()
    {
        // `from` and `to` describe one replacement in MAIN.INI. An empty `to` takes the text out.
        QTest::addColumn<QString>("from"); // in the demo's MAIN.INI
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("advice");
        // The demo's list has five entries and says so. Three rows change the number and leave the
        // entries, the fourth takes out an entry and leaves the number.
        const QString count = QStringLiteral("ITEM_COUNT=5");
        // With the count at 4 the entry ITEM_TEXT5 lies beyond it, and the advice is to raise the
        // count to 5.
        QTest::newRow("an entry beyond the count")
            << count << QStringLiteral("ITEM_COUNT=4") << QStringLiteral("item-beyond-count")
            << QStringLiteral("ITEM_TEXT5 は ITEM_COUNT=4 を超える番号") << QStringLiteral("ITEM_COUNT=5 と書いてください");
        QTest::newRow("two beyond the count")
            << count << QStringLiteral("ITEM_COUNT=3") << QStringLiteral("item-beyond-count")
            << QStringLiteral("ITEM_TEXT4、ITEM_TEXT5 は ITEM_COUNT=3") << QStringLiteral("ITEM_COUNT=5 と書いてください");
        // With the count at 7 two entries are missing at the end. There are two ways out, writing
        // them or lowering the count to 5, and the advice names both.
        QTest::newRow("entries missing at the end")
            << count << QStringLiteral("ITEM_COUNT=7") << QStringLiteral("item-missing")
            << QStringLiteral("ITEM_COUNT=7 ですが ITEM_TEXT6、ITEM_TEXT7 がありません")
            << QStringLiteral("ITEM_TEXT6、ITEM_TEXT7 を書くか、ITEM_COUNT=5 と書いてください");
        // Entries 4 and 5 follow the gap, so a lower count would cut them off. The advice begins
        // with writing ITEM_TEXT3.
        QTest::newRow("an entry missing in the middle")
            << QStringLiteral("ITEM_TEXT3=東日本\n") << QString() << QStringLiteral("item-missing")
            << QStringLiteral("ITEM_COUNT=5 ですが ITEM_TEXT3 がありません") << QStringLiteral("ITEM_TEXT3 を書いてください（");
    }
    void listEntriesAgainstItemCount()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, code);
        QFETCH(QString, message);
        QFETCH(QString, advice);
        QString ini = test::readText(test::sourcePath(QStringLiteral("demo/MAIN.INI")));
        // If the demo no longer held this text, replace would change nothing and the failure would
        // look like a missing finding.
        QVERIFY(ini.contains(from));
        ini.replace(from, to);
        const QString folder = demoWith(QStringLiteral("items"), QStringLiteral("MAIN.INI"), ini);
        QJsonObject report;
        // A count that does not fit leaves the report able to print, so the status stays 0.
        QCOMPARE(check(folder, &report), 0);
        const QJsonObject f = findingOf(report, code, QStringLiteral("CONTROL7"));
        QVERIFY2(!f.isEmpty(), QJsonDocument(report).toJson().constData());
        // The finding is filed under ITEM_COUNT even where its message speaks of the entries.
        QCOMPARE(f[QStringLiteral("key")].toString(), QStringLiteral("ITEM_COUNT"));
        QVERIFY2(f[QStringLiteral("message")].toString().contains(message), qPrintable(f[QStringLiteral("message")].toString()));
        QVERIFY2(f[QStringLiteral("advice")].toString().contains(advice), qPrintable(f[QStringLiteral("advice")].toString()));
        // The entries are told once, not again as keys nobody reads.
        QVERIFY(findingOf(report, QStringLiteral("unknown-key"), QStringLiteral("CONTROL7")).isEmpty());
    }

    // Every mistake of MAIN.INI at once, each with its place and what to write.
    void everyMainIniMistake()
    {
        QString ini = test::readText(test::sourcePath(QStringLiteral("demo/MAIN.INI")));
        // The type is written in small letters. The section's heading is part of the search, so
        // that just CONTROL2 is changed.
        ini.replace(QStringLiteral("[CONTROL2]\nTYPE=DATE"), QStringLiteral("[CONTROL2]\nTYPE=date"));
        // A letter l stands in place of the digit 1 in the height.
        ini.replace(QStringLiteral("[FORM]\nHEIGHT=5100"), QStringLiteral("[FORM]\nHEIGHT=5l00"));
        // The form has three tabs, so 4 is one too high. The width is part of the search to hit a
        // single control.
        ini.replace(QStringLiteral("TAB=3\nWIDTH=1995"), QStringLiteral("TAB=4\nWIDTH=1995"));
        // Adds a misspelt key to the list of condition 7 and leaves the count of 5 correct.
        ini.replace(QStringLiteral("ITEM_COUNT=5"), QStringLiteral("ITEM_COUNT=5\nITEM_TXT6=沖縄"));
        ini.replace(
            QStringLiteral("[CONTROL9]\nTYPE=TEXT"), QStringLiteral("[CONTROL9]\nTYPE=COMBO\nITEM_COUNT=0"));
        // Read as the window reads them: a key written twice, and one behind a
        // full-width blank, which is no key the window knows.
        ini.replace(QStringLiteral("CAPTION=最低金額"), QStringLiteral("CAPTION=最低金額\ncaption=下限"));
        // The key now begins with U+3000, a blank that is easily overlooked in an editor.
        ini.replace(QStringLiteral("MAXLENGTH=10"), QStringLiteral("\u3000MAXLENGTH=10"));
        // All the changes go into one file, so the test also shows that one mistake does not hide
        // another.
        const QString folder = demoWith(QStringLiteral("mistakes"), QStringLiteral("MAIN.INI"), ini);
        QJsonObject report;
        // The status is 1 because some of the findings are errors. The warnings alone would leave
        // it at 0.
        QCOMPARE(check(folder, &report), 1);

        // One line per mistake. Findings are looked up by code and section, so the order does not
        // matter; the two with the code unknown-key differ in their section, CONTROL7 and
        // CONTROL12.
        const struct
        {
            const char* code;
            const char* section;
            const char* key;
            const char* value;
            const char* severity;
            // A part of the advice that tells what to write, not the whole sentence.
            QString advice;
        } expected[] = {
            { "control-type", "CONTROL2", "TYPE", "date", "warning", QStringLiteral("TYPE=DATE") },
            { "not-a-number", "FORM", "HEIGHT", "5l00", "error", QStringLiteral("HEIGHT=5100") },
            { "tab-number", "CONTROL12", "TAB", "4", "error", QStringLiteral("1 から 3 までのタブ番号") },
            { "unknown-key", "CONTROL7", "ITEM_TXT6", "沖縄", "warning", QStringLiteral("ITEM_TEXT5") },
            { "list-empty", "CONTROL9", "ITEM_COUNT", "0", "error", QStringLiteral("ITEM_TEXT1=") },
            { "duplicate-key", "CONTROL11", "caption", "下限", "warning", QStringLiteral("消して") },
            { "unknown-key", "CONTROL12", "\u3000MAXLENGTH", "10", "warning", QStringLiteral("MAXLENGTH") },
        };
        for (const auto& e : expected) {
            const QJsonObject f = findingOf(report, QLatin1String(e.code), QLatin1String(e.section));
            QVERIFY2(!f.isEmpty(), e.code);
            // Key and value are compared as the author wrote them, such as caption in small
            // letters. They are decoded as UTF-8 because some hold characters outside Latin-1,
            // while codes and sections are plain ASCII.
            QCOMPARE(f[QStringLiteral("key")].toString(), QString::fromUtf8(e.key));
            QCOMPARE(f[QStringLiteral("value")].toString(), QString::fromUtf8(e.value));
            QCOMPARE(f[QStringLiteral("severity")].toString(), QLatin1String(e.severity));
            QVERIFY2(f[QStringLiteral("advice")].toString().contains(e.advice),
                qPrintable(f[QStringLiteral("advice")].toString()));
        }
    }

    // What runs but surprises: a field beyond its page, a list with one
    // entry, a number column the driver gives as text, a query without rows.
    void surprises_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("code");
        // Three rows are oddities that still print, with 0. The query without a result set cannot
        // fill a workbook and gives 1.
        QTest::addColumn<int>("status");
        const QString ini = test::readText(test::sourcePath(QStringLiteral("demo/MAIN.INI")));
        QString outside = ini;
        // Moves the left edge from 1560 to 6000. With the width of 3600 the right edge goes from
        // 5160 to 9600.
        outside.replace(
            QStringLiteral("LEFT=1560\nTAB=2\nWIDTH=3600"), QStringLiteral("LEFT=6000\nTAB=2\nWIDTH=3600"));
        QString covering = ini;
        // Moves the field's left edge from 1560 to 700, so that it lies over the label beside it.
        covering.replace(
            QStringLiteral("TOP=405\nLEFT=1560\nTAB=1"), QStringLiteral("TOP=405\nLEFT=700\nTAB=1"));
        QString single = ini;
        // Four entries now lie beyond the count as well. surprises() looks for its one code and
        // lets other findings stand next to it.
        single.replace(QStringLiteral("ITEM_COUNT=5"), QStringLiteral("ITEM_COUNT=1"));
        QTest::newRow("outside its page")
            << QStringLiteral("MAIN.INI") << outside << QStringLiteral("outside-page") << 0;
        QTest::newRow("covering a label")
            << QStringLiteral("MAIN.INI") << covering << QStringLiteral("overlap") << 0;
        QTest::newRow("one entry") << QStringLiteral("MAIN.INI") << single << QStringLiteral("single-item")
                                   << 0;
        // The statement carries five markers, so the finding is about the absent result set and
        // not about the marker count.
        QTest::newRow("no result set") << QStringLiteral("PRINT.SQL")
                                       << QStringLiteral("DELETE FROM sales WHERE slip_no = ? AND ? IS NULL "
                                                         "AND ? IS NULL AND ? IS NULL AND ? IS NULL\n")
                                       << QStringLiteral("no-result") << 1;
    }
    void surprises()
    {
        QFETCH(QString, file);
        QFETCH(QString, text);
        QFETCH(QString, code);
        QFETCH(int, status);
        // The folder is named after the code, which differs in each row.
        const QString folder = demoWith(QStringLiteral("surprise-") + code, file, text);
        QJsonObject report;
        QCOMPARE(check(folder, &report), status);
        const QJsonObject f = findingOf(report, code);
        QVERIFY2(!f.isEmpty(), QJsonDocument(report).toJson().constData());
        QVERIFY(!f[QStringLiteral("message")].toString().isEmpty());
        // Each finding has to say what to do as well as what is wrong.
        QVERIFY(!f[QStringLiteral("advice")].toString().isEmpty());
    }

    // LAYOUT=AUTO: the demo without a coordinate passes and --check shows
    // where each control landed; what an author can still get wrong is
    // named with the key to change.
    void automaticPlacement_data()
    {
        QTest::addColumn<QString>("mainIni");
        QTest::addColumn<QString>("code"); // the finding expected; empty: none about the placement
        // The demo's MAIN.INI with LAYOUT=AUTO in place of coordinates. Three of the rows below
        // spoil it in one spot each, and the first uses it as it is.
        const QString autoDemo = test::demoWithoutCoordinates();
        QString low = autoDemo;
        // Fixes the height of the window at 3000, which is too low for the rows that the automatic
        // placement lays out.
        low.replace(QStringLiteral("LAYOUT=AUTO\n"), QStringLiteral("LAYOUT=AUTO\nHEIGHT=3000\n"));
        QString topAlone = autoDemo;
        // Gives TOP without LEFT. A position takes both, so the finding is called position-half.
        topAlone.replace(QStringLiteral("[CONTROL9]\nTYPE=TEXT\n"), QStringLiteral("[CONTROL9]\nTYPE=TEXT\nTOP=900\n"));
        QString overRow = autoDemo;
        // A complete position this time, which puts the field across a row that the program placed
        // by itself.
        overRow.replace(QStringLiteral("[CONTROL9]\nTYPE=TEXT\n"),
            QStringLiteral("[CONTROL9]\nTYPE=TEXT\nTOP=420\nLEFT=3000\n"));
        QString otherWord = test::readText(test::sourcePath(QStringLiteral("demo/MAIN.INI")));
        // This row starts from the demo with its coordinates, so an unknown word for LAYOUT is the
        // one thing to be told.
        otherWord.replace(QStringLiteral("[FORM]\n"), QStringLiteral("[FORM]\nLAYOUT=GRID\n"));
        QTest::newRow("no coordinates") << autoDemo << QString();
        QTest::newRow("rows below a HEIGHT") << low << QStringLiteral("page-rows");
        QTest::newRow("TOP alone") << topAlone << QStringLiteral("position-half");
        QTest::newRow("a placed field over a row") << overRow << QStringLiteral("overlap");
        QTest::newRow("a word other than AUTO") << otherWord << QStringLiteral("layout-value");
    }

    void automaticPlacement()
    {
        QFETCH(QString, mainIni);
        QFETCH(QString, code);
        const QString folder = demoWith(
            QStringLiteral("layout-") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')),
            QStringLiteral("MAIN.INI"), mainIni);
        QJsonObject report;
        QString err;
        // None of these findings keeps the report from printing, so each row expects 0.
        QCOMPARE(check(folder, &report, &err), 0);
        const QJsonArray findings = report[QStringLiteral("findings")].toArray();
        if (code.isEmpty()) {
            // Stricter than asking for one code: the untouched automatic layout must not draw any
            // remark at all.
            QVERIFY2(findings.isEmpty(), QJsonDocument(report).toJson().constData());
        } else {
            const QJsonObject f = findingOf(report, code);
            QVERIFY2(!f.isEmpty(), QJsonDocument(report).toJson().constData());
            QVERIFY(!f[QStringLiteral("advice")].toString().isEmpty());
            // The places below are those of the untouched layout, so the rows with a finding stop
            // here.
            return;
        }
        // Where the controls landed: the demo's own places, row by row.
        const QJsonArray places = report[QStringLiteral("placement")].toArray();
        QCOMPARE(places.size(), 13);
        // A sample from all three tabs. A label's top is 450 times its row: 450, 900 and 1350 for
        // rows 1, 2 and 3. The field in row 1 of tab 1 is 45 higher than its label, at 405, and
        // the one in row 2 follows 450 below, at 855.
        const struct
        {
            int control, tab, row, left, top;
        } expected[] = { { 1, 1, 1, 360, 450 }, { 2, 1, 1, 1560, 405 }, { 4, 1, 2, 1560, 855 },
            { 7, 2, 1, 1560, 390 }, { 10, 2, 3, 360, 1350 }, { 13, 3, 2, 360, 900 } };
        for (const auto& e : expected) {
            // Controls are numbered from 1 and the array from 0, so control 10 is entry 9. The
            // check of the number on the next line shows that the order holds.
            const QJsonObject p = places.at(e.control - 1).toObject();
            QCOMPARE(p[QStringLiteral("control")].toInt(), e.control);
            QCOMPARE(p[QStringLiteral("tab")].toInt(), e.tab);
            QCOMPARE(p[QStringLiteral("row")].toInt(), e.row);
            QCOMPARE(p[QStringLiteral("left")].toInt(), e.left);
            QCOMPARE(p[QStringLiteral("top")].toInt(), e.top);
        }
        QString out;
        // The readable report groups the same places by tab and row, with a label before its
        // field.
        QCOMPARE(run({ QStringLiteral("--check"), folder }, &out), 0);
        QVERIFY2(out.contains(QStringLiteral("  タブ 1「期間」: 3 行、")), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("    1 行目: [CONTROL1] LABEL「開始日」 LEFT=360 TOP=450\n"
                                             "    1 行目: [CONTROL2] DATE LEFT=1560 TOP=405\n")),
            qPrintable(out));
    }

    // A number the driver describes as text is told before the first Print.
    void numberDescribedAsText()
    {
        const QString db = path(QStringLiteral("money.db"));
        // A table with one column declared as MONEY, a type that the driver may describe as text
        // although the value is 12.5.
        test::OdbcSandbox::sqlite(
            db, QStringLiteral("CREATE TABLE t(price MONEY); INSERT INTO t VALUES (12.5);"));
        m_odbc->addSqliteDsn(QStringLiteral("Money"), db);
        // Five markers for the five conditions. They are joined with OR, so one condition with a
        // value is enough to return the row.
        const QString folder = demoWith(QStringLiteral("money"), QStringLiteral("PRINT.SQL"),
            QStringLiteral("SELECT price FROM t WHERE ? IS NOT NULL OR ? IS NOT NULL OR ? IS NOT NULL OR ? "
                           "IS NOT NULL OR ? IS NOT NULL\n"));
        // Replaces the second file after demoWith has replaced the first, to lead the report to
        // the new data source.
        test::writeText(folder + QStringLiteral("/CONNECT.INI"), QStringLiteral("[CONNECT]\nDSN=Money\nUID=\n"));
        QJsonObject report;
        QCOMPARE(check(folder, &report), 0);
        const QJsonObject column = report[QStringLiteral("columns")].toArray().at(0).toObject();
        // How MONEY is described is up to the installed driver. One that calls it a number leaves
        // nothing to warn about, so the test is skipped.
        if (column[QStringLiteral("writtenAs")].toString() != QLatin1String("text")) {
            QSKIP("this SQLite driver describes MONEY as a number");
        }
        QVERIFY2(!findingOf(report, QStringLiteral("number-as-text")).isEmpty(),
            QJsonDocument(report).toJson().constData());
    }

    // From an empty folder to a workbook with no hand edits: --new, --check, print.
    void newThenCheckThenPrint_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("dsnNamed");
        QTest::addColumn<QString>("firstColumn");
        // The entries are counted by their separators: in "（すべて）、A、B" two of them stand for two
        // entries after the first.
        QTest::addColumn<int>("narrowedAtMost"); // entries after （すべて） in the second list, one customer chosen
        // In sales one customer can have several matching entries, hence the limit of 10. In
        // customers a chosen code leaves one.
        QTest::newRow("named table") << QStringLiteral("sales") << true << QStringLiteral("slip_no") << 10;
        // No table is named, so the program takes the first one. Its first column, code, is the
        // same as in the row for customers.
        QTest::newRow("first table") << QString() << true << QStringLiteral("code") << 1;
        // Without --dsn the demo's data source is taken, and said so.
        QTest::newRow("no data source named")
            << QStringLiteral("customers") << false << QStringLiteral("code") << 1;
    }
    void newThenCheckThenPrint()
    {
        QFETCH(QString, table);
        QFETCH(bool, dsnNamed);
        QFETCH(QString, firstColumn);
        QFETCH(int, narrowedAtMost);
        // Gives new-sales, new-first and new-customers, so each row starts without a folder, as
        // --new demands.
        const QString folder
            = path(QStringLiteral("new-") + (table.isEmpty() ? QStringLiteral("first") : table));
        QStringList args { QStringLiteral("--new") };
        if (dsnNamed) {
            args << QStringLiteral("--dsn") << QStringLiteral("JokenDemo");
        }
        if (!table.isEmpty()) {
            args << QStringLiteral("--table") << table;
        }
        QString out;
        QString err;
        QVERIFY2(run(args << folder, &out, &err) == 0, qPrintable(err));
        // The line about the data source appears exactly when the program had to choose it, so it
        // must be absent when --dsn is given.
        QCOMPARE(err.contains(QStringLiteral("データソース JokenDemo を使います")), !dsnNamed);
        for (const char* f : { "MAIN.INI", "PRINT.SQL", "CONNECT.INI" }) {
            QVERIFY2(QFileInfo::exists(folder + QLatin1Char('/') + QLatin1String(f)), f);
        }
        // --new also puts a link into the folder that starts the window program on this report.
        // Its target has to be the binary that was built along with joken-batch.
        const QFileInfo link(folder + QStringLiteral("/joken"));
        QVERIFY(link.isSymLink());
        QCOMPARE(link.symLinkTarget(),
            QFileInfo(test::binaryPath(QStringLiteral("src/app/joken"))).absoluteFilePath());
        const QString ini = test::readText(folder + QStringLiteral("/MAIN.INI"));
        // The starter shows one control of each type, as a pattern for the author to copy.
        for (const char* type : { "TYPE=LABEL", "TYPE=COMBO", "TYPE=TEXT", "TYPE=NUMBER", "TYPE=DATE" }) {
            QVERIFY2(ini.contains(QLatin1String(type)), type);
        }
        // Lines that begin with a semicolon are comments, so the file explains itself.
        QVERIFY(ini.contains(QStringLiteral("; ")));
        // Placed without coordinates, a list from a query and one narrowed by
        // it, a date from a formula, a workbook ready to read.
        for (const QString& key : { QStringLiteral("\nLAYOUT=AUTO\n"), QStringLiteral("\nSTYLE=TABLE\n"),
                 QStringLiteral("\nITEM_ALL=（すべて）\n"), QStringLiteral("\nITEM_SQL=SELECT DISTINCT "),
                 QStringLiteral("\nITEM_PARAMS=2\n"), QStringLiteral("\nDEFAULT=今日\n") }) {
            QVERIFY2(ini.contains(key), qPrintable(key));
        }
        // The line break in front limits the search to keys at the start of a line, so a comment
        // may still mention them.
        for (const char* key : { "\nTOP=", "\nLEFT=", "\nHEIGHT=" }) {
            QVERIFY2(!ini.contains(QLatin1String(key)), key);
        }

        QJsonObject report;
        QCOMPARE(check(folder, &report, &err), 0);
        // A folder fresh from --new has to pass without even a note.
        QVERIFY2(report[QStringLiteral("findings")].toArray().isEmpty(),
            QJsonDocument(report).toJson().constData());
        QCOMPARE(report[QStringLiteral("markerCount")].toInt(), 5);

        // The first list is filled from the table; choosing one of its
        // entries narrows the second list.
        QCOMPARE(run({ QStringLiteral("--list"), folder }, &out, &err), 0);
        const QString lists = listLine(out, 2);
        const QString entriesStart = QStringLiteral("（一覧: （すべて）、");
        // The line begins with the number of the condition, so a hit lies beyond position 0, and a
        // missing list gives -1.
        const qsizetype open = lists.indexOf(entriesStart);
        QVERIFY2(open > 0, qPrintable(out));
        // Takes the text between the end of that heading and the next separator, which is the
        // first real entry after （すべて）.
        const QString firstEntry = lists.mid(open + entriesStart.size()).section(QStringLiteral("、"), 0, 0);
        // Sets condition 2 and lists again. The second list, condition 4, takes the value of the
        // first as its parameter and has to shrink.
        QCOMPARE(run({ QStringLiteral("--set"), QStringLiteral("2=") + firstEntry, QStringLiteral("--list"), folder },
                     &out, &err),
            0);
        // Cuts the line at the start of the entries before counting, so a separator elsewhere in
        // it does not count.
        QVERIFY2(listLine(out, 4).section(QStringLiteral("（一覧: "), 1).count(QStringLiteral("、")) <= narrowedAtMost,
            qPrintable(out));

        // The length of the table's name serves as the file name: new-5.xlsx for sales, new-0.xlsx
        // for none, and new-9-default.xlsx for customers.
        const QString book = path(QStringLiteral("new-") + QString::number(table.size())
            + (dsnNamed ? QString() : QStringLiteral("-default")) + QStringLiteral(".xlsx"));
        QCOMPARE(run({ QStringLiteral("-o"), book, folder }, &out, &err), 0);
        test::XlsxReader reader;
        QVERIFY2(reader.load(book), qPrintable(reader.error()));
        QCOMPARE(reader.cell(1, 1)->value, firstColumn);
        QVERIFY2(reader.lastRow() > 10, qPrintable(err)); // every row passes the initial conditions
        // STYLE=TABLE shows in the sheet's XML as a filter on the headings.
        QVERIFY(reader.entry(QStringLiteral("xl/worksheets/sheet1.xml")).contains("<autoFilter "));

        // A second --new never overwrites the report.
        QCOMPARE(
            run({ QStringLiteral("--new"), QStringLiteral("--dsn"), QStringLiteral("JokenDemo"), folder },
                nullptr, &err),
            2);
        QVERIFY(err.contains(QStringLiteral("すでにあります")));
        // Compared with the text read before the second run, so a refusal that had already touched
        // the file would be noticed.
        QCOMPARE(test::readText(folder + QStringLiteral("/MAIN.INI")), ini);
    }

    // The starter MAIN.INI names the tutorial that describes every key: the
    // one installed next to the program, else the source tree's.
    void starterNamesTheTutorial_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::newRow("run from the build folder") << false;
        QTest::newRow("run installed") << true;
    }
    void starterNamesTheTutorial()
    {
        QFETCH(bool, installed);
        QString program = test::binaryPath(QStringLiteral("src/batch/joken-batch"));
        // The expectation for the program in the build folder, where no installed tutorial lies
        // next to it. The installed case replaces both paths.
        QString tutorial = test::sourcePath(QStringLiteral("docs/tutorial.md"));
        if (installed) {
            // Rebuilds the layout of an installation, bin next to share/doc/joken, as the program
            // looks for the tutorial from its own place.
            const QString prefix = path(QStringLiteral("prefix"));
            QVERIFY(QDir().mkpath(prefix + QStringLiteral("/bin")));
            QVERIFY(QDir().mkpath(prefix + QStringLiteral("/share/doc/joken")));
            // QFile::copy takes over the permissions, so the copy can be executed.
            QVERIFY(QFile::copy(program, prefix + QStringLiteral("/bin/joken-batch")));
            program = prefix + QStringLiteral("/bin/joken-batch");
            tutorial = prefix + QStringLiteral("/share/doc/joken/tutorial.md");
            QVERIFY(QFile::copy(test::sourcePath(QStringLiteral("docs/tutorial.md")), tutorial));
        }
        const QString folder = path(installed ? QStringLiteral("new-installed") : QStringLiteral("new-built"));
        QString err;
        // Calls runProgram directly, as run() would start the binary of the build folder in both
        // rows.
        QVERIFY2(test::runProgram(program,
                     { QStringLiteral("--new"), QStringLiteral("--dsn"), QStringLiteral("JokenDemo"),
                         QStringLiteral("--table"), QStringLiteral("sales"), folder },
                     nullptr, &err)
                == 0,
            qPrintable(err));
        const QString ini = test::readText(folder + QStringLiteral("/MAIN.INI"));
        // The path is compared in canonical form, with symbolic links resolved, so a temporary
        // folder reached through a link does not matter.
        QVERIFY2(ini.contains(QStringLiteral("; すべてのキーの書き方は %1 の「MAIN.INI: every key」")
                                  .arg(QFileInfo(tutorial).canonicalFilePath())),
            qPrintable(ini));
    }

    // A table the data source does not have is a mistake in the command
    // (2, as for any wrong argument): the message lists the tables it has,
    // and no folder is made.
    void newWithATableTheSourceDoesNotHave_data()
    {
        QTest::addColumn<QString>("table");
        // One letter off an existing table. The two other rows use a quoted name and a name with a
        // schema, which also have to be recognised as missing.
        QTest::newRow("mistyped") << QStringLiteral("salez");
        QTest::newRow("quoted") << QStringLiteral("\"売上\"");
        QTest::newRow("with a schema") << QStringLiteral("other.sales");
    }
    void newWithATableTheSourceDoesNotHave()
    {
        QFETCH(QString, table);
        // The three rows can share this name because none of them may leave a folder behind. The
        // last check of the slot makes sure of that.
        const QString folder = path(QStringLiteral("new-missing-table"));
        QString err;
        QCOMPARE(run({ QStringLiteral("--new"), QStringLiteral("--dsn"), QStringLiteral("JokenDemo"),
                         QStringLiteral("--table"), table, folder },
                     nullptr, &err),
            2);
        // The name comes back as it was typed, with its quotes or schema.
        QVERIFY2(err.contains(QStringLiteral("テーブル %1 はデータソースにありません").arg(table)),
            qPrintable(err));
        // These are the tables of the demo database, so the author can pick the right one from the
        // message.
        for (const char* listed : { "customers", "products", "sales" }) {
            QVERIFY2(err.contains(QLatin1String(listed)), qPrintable(err));
        }
        QVERIFY(!QFileInfo::exists(folder));
    }

    // The same on PostgreSQL, whose SQL the starter query writes in its own dialect.
    void newThenCheckThenPrintOnPostgres()
    {
        JOKEN_REQUIRE_POSTGRES();
        // A database of its own for this test. The object lives until the end of the slot, past
        // the last run that needs it.
        test::OdbcSandbox::PostgresDatabase database;
        // The demo's PostgreSQL tables with two customers, one product and two sales. The small
        // number lets the row count below be checked exactly.
        test::OdbcSandbox::psql(test::readText(test::sourcePath(QStringLiteral("demo/postgresql/create-tables.sql")))
                + QStringLiteral("INSERT INTO customers VALUES ('000037', '鈴木商店', '東日本'), ('000074', "
                                 "'高橋工業', '九州');\n"
                                 "INSERT INTO products VALUES (1, '緑茶', 120);\n"
                                 "INSERT INTO sales VALUES (1, '2026-01-05', '000037', 1, 2, 240, NULL),"
                                 " (2, '2026-02-01', '000074', 1, 1, 120, '至急');\n"),
            database.name());
        QVERIFY(m_odbc->addPostgresDsn(QStringLiteral("PgDemo"), database.name()));
        const QString folder = path(QStringLiteral("new-postgres"));
        const QString password = test::OdbcSandbox::postgresPassword();
        QString out;
        QString err;
        // runWithPassword adds --password-stdin by itself, so the option is missing from the list
        // here.
        QCOMPARE(runWithPassword({ QStringLiteral("--new"), QStringLiteral("--dsn"), QStringLiteral("PgDemo"),
                                     QStringLiteral("--uid"), test::OdbcSandbox::postgresUser(),
                                     QStringLiteral("--table"), QStringLiteral("sales"), folder },
                     password, &out, &err),
            0);
        // --new writes the login into CONNECT.INI, and the password must not end up there as plain
        // text.
        QVERIFY2(
            !test::readText(folder + QStringLiteral("/CONNECT.INI")).contains(password), "no password in the file");
        // check() is not used, because it runs the program without a password.
        QCOMPARE(runWithPassword(
                     { QStringLiteral("--check"), QStringLiteral("--json"), folder }, password, &out, &err),
            0);
        const QJsonObject report = QJsonDocument::fromJson(out.toUtf8()).object();
        // Nothing to mend in the report; the test server's superuser is the
        // one thing told, as a login that can write.
        QStringList codes;
        for (const QJsonValue& f : report[QStringLiteral("findings")].toArray()) {
            codes << f[QStringLiteral("code")].toString();
        }
        // The whole list is compared and not just searched, so any further finding fails the test.
        QVERIFY2(codes == QStringList { QStringLiteral("login-can-write") }, out.toUtf8().constData());
        QCOMPARE(report[QStringLiteral("markerCount")].toInt(), 5);
        const QString book = path(QStringLiteral("new-postgres.xlsx"));
        QCOMPARE(runWithPassword({ QStringLiteral("-o"), book, folder }, password, &out, &err), 0);
        test::XlsxReader reader;
        QVERIFY2(reader.load(book), qPrintable(reader.error()));
        QCOMPARE(reader.cell(1, 2)->value, QStringLiteral("sale_date"));
        // The heading and the two sales make three rows.
        QCOMPARE(reader.lastRow(), 3);
        // A real date cell (days since 1899/12/30) shown as YYYY/MM/DD.
        QCOMPARE(reader.cell(3, 2)->kind, test::XlsxCell::Kind::Number);
        // Row 3 is the second sale, of 1 February 2026, which is day 46054.
        QCOMPARE(reader.cell(3, 2)->value, QString::number(QDate(1899, 12, 30).daysTo(QDate(2026, 2, 1))));
        // The day number becomes a readable date through the number format of the cell's style, so
        // the format is looked up by that style.
        QCOMPARE(reader.numberFormat(reader.cell(3, 2)->style), QStringLiteral("yyyy/mm/dd"));
    }
};

// As in the other test program, no display is needed: the window program is the target of a link
// here and is never started.
QTEST_GUILESS_MAIN(TestBatchAuthor)
#include "test_batch_author.moc"
