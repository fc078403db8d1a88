// Dated workbook names: the fields filled from one moment, the names that
// are refused, and names of MAIN.INI kept inside the output folder.

#include "core/report/OutputPattern.h"
#include "platform/Error.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace joken;

// Follows a pattern through its steps: expandDateFields fills the fields, datedOutputPath puts the
// result under a base folder and limits where it may lead, and makeOutputFolders creates the
// folders above the workbook. One fixed moment serves all rows, so the expected names never
// change.
class TestOutputPattern : public QObject
{
    Q_OBJECT

    // 2026-03-04 05:06:07 at +09:00: every field has a leading zero.
    static QDateTime moment() { return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), QTimeZone(9 * 3600)); }

private Q_SLOTS:
    void expands_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no field") << QStringLiteral("売上.xlsx") << QStringLiteral("売上.xlsx");
        QTest::newRow("day") << QStringLiteral("売上_{yyyyMMdd}.xlsx")
                             << QStringLiteral("売上_20260304.xlsx");
        QTest::newRow("month folder")
            << QStringLiteral("{yyyy-MM}/売上.xlsx") << QStringLiteral("2026-03/売上.xlsx");
        QTest::newRow("time") << QStringLiteral("r{HHmmss}.xlsx") << QStringLiteral("r050607.xlsx");
        QTest::newRow("all with separators")
            << QStringLiteral("{yyyy-MM-dd_HH.mm.ss}.xlsx") << QStringLiteral("2026-03-04_05.06.07.xlsx");
        QTest::newRow("two fields") << QStringLiteral("{yyyy}/{MM}/{dd}.xlsx")
                                    << QStringLiteral("2026/03/04.xlsx");
        // A slash inside a field is copied like the other separators, so a single field can name
        // both a folder and a part of the file name.
        QTest::newRow("slash inside")
            << QStringLiteral("{yyyy/MM}/a.xlsx") << QStringLiteral("2026/03/a.xlsx");
        // Doubled braces stand for one literal brace, so x is not read as a field while dd still
        // is.
        QTest::newRow("literal braces") << QStringLiteral("{{x}}_{dd}.xlsx") << QStringLiteral("{x}_04.xlsx");
        QTest::newRow("Japanese separators")
            << QStringLiteral("{yyyy年MM月}.xlsx") << QStringLiteral("2026年03月.xlsx");
    }
    void expands()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, expected);
        QCOMPARE(expandDateFields(pattern, moment()), expected);
        // This shortcut works because each row whose text changes also holds a field. The row with
        // doubled braces fits too, thanks to its {dd}.
        QCOMPARE(hasDateFields(pattern), expected != pattern);
    }

    void refused_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::newRow("unknown letter") << QStringLiteral("{yyyyMMddX}.xlsx");
        // A single M is refused even between valid parts; the accepted rows write a month as MM
        // and a year as yyyy.
        QTest::newRow("one-letter month") << QStringLiteral("{yyyyMdd}.xlsx");
        QTest::newRow("three-letter year") << QStringLiteral("{yyy}.xlsx");
        QTest::newRow("unclosed") << QStringLiteral("{yyyy.xlsx");
        QTest::newRow("nested") << QStringLiteral("{yy{yy}}.xlsx");
        QTest::newRow("lone close") << QStringLiteral("a}.xlsx");
        QTest::newRow("empty") << QStringLiteral("{}.xlsx");
        // Braces without a date letter are refused and not copied, so literal ones have to be
        // doubled.
        QTest::newRow("no field letters") << QStringLiteral("report{1}.xlsx");
        // Slash and point are both accepted separators, so a field could otherwise spell out a
        // step to the parent folder.
        QTest::newRow("dot dot folder") << QStringLiteral("{yyyy/../}x.xlsx");
    }
    void refused()
    {
        QFETCH(QString, pattern);
        try {
            expandDateFields(pattern, moment());
            QFAIL("accepted");
        } catch (const Error& e) {
            QCOMPARE(e.kind(), ErrorKind::InvalidSetting);
            // The message has to quote the whole pattern as it was written, so the user can find
            // it in the settings.
            QVERIFY(e.description().contains(pattern));
        }
    }

    // MAIN.INI's names stay inside the output folder; a command line's may go anywhere.
    void reach_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("inside");
        // An empty text means the name is refused; reach() relies on this.
        QTest::addColumn<QString>("expected");
        QTest::newRow("relative inside")
            << QStringLiteral("{yyyy}/a.xlsx") << true << QStringLiteral("/base/2026/a.xlsx");
        QTest::newRow("absolute inside") << QStringLiteral("/tmp/{yyyy}.xlsx") << true << QString();
        QTest::newRow("up inside") << QStringLiteral("../{yyyy}.xlsx") << true << QString();
        // The first .. only cancels a, the second one climbs above the base, so looking at the
        // start of the name would not be enough.
        QTest::newRow("up deeper inside") << QStringLiteral("a/../../{yyyy}.xlsx") << true << QString();
        QTest::newRow("home inside") << QStringLiteral("~/{yyyy}.xlsx") << true << QString();
        QTest::newRow("absolute anywhere")
            << QStringLiteral("/tmp/{yyyy}.xlsx") << false << QStringLiteral("/tmp/2026.xlsx");
        // With Anywhere the relative name is put after the base as it stands, and the .. stays in
        // the result.
        QTest::newRow("up anywhere") << QStringLiteral("../{yyyy}.xlsx") << false
                                     << QStringLiteral("/base/../2026.xlsx");
    }
    void reach()
    {
        QFETCH(QString, pattern);
        QFETCH(bool, inside);
        QFETCH(QString, expected);
        // Stays empty when datedOutputPath throws. A refused row then matches its empty
        // expectation, and a row that should give a path fails.
        QString got;
        try {
            got = datedOutputPath(pattern, moment(), QStringLiteral("/base"),
                inside ? PatternReach::InsideBase : PatternReach::Anywhere);
        } catch (const Error& e) {
            QCOMPARE(e.kind(), ErrorKind::InvalidSetting);
        }
        QCOMPARE(got, expected);
    }

    // Missing folders are made; a file in the way is an error naming the name given.
    void makesFolders()
    {
        QTemporaryDir tmp;
        const QString path = tmp.filePath(QStringLiteral("2026/03/a.xlsx"));
        // The first argument is the full path, of which only the folders are made; the second is
        // the name as the user gave it, kept for error messages.
        makeOutputFolders(path, QStringLiteral("{yyyy}/{MM}/a.xlsx"));
        QVERIFY(QFileInfo(tmp.filePath(QStringLiteral("2026/03"))).isDir());
        // A plain file takes the name of a needed folder, so file/x cannot be created below it.
        QFile blocker(tmp.filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        try {
            makeOutputFolders(tmp.filePath(QStringLiteral("file/x/a.xlsx")), QStringLiteral("given"));
            QFAIL("made");
        } catch (const Error& e) {
            // The pattern itself is fine and the disk is the obstacle, so the kind is Workbook and
            // not InvalidSetting. The place holds the given name instead of the full path.
            QCOMPARE(e.kind(), ErrorKind::Workbook);
            QCOMPARE(e.place().value, QStringLiteral("given"));
        }
    }
};

QTEST_GUILESS_MAIN(TestOutputPattern)
#include "test_output_pattern.moc"
