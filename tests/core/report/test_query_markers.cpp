// The "?" of PRINT.SQL as its database reads the text: which are markers,
// which stand in comments, literals or quoted names, and where each stands
// (line and column as an editor counts them).

#include "core/report/QueryMarkers.h"

#include <QTest>

using namespace joken;

// QTest columns carry their values as QVariant, which needs the enum known as a metatype. The
// macro has to stand outside any namespace and before the first use.
Q_DECLARE_METATYPE(joken::odbc::DatabaseKind)

namespace {

// "L:C" for a marker, "L:C part" for a "?" that is none.
QString described(const QuestionMark& mark)
{
    // The enum value is the index into this table, so the names must keep the order of SqlPart.
    // The first entry only holds the place of Code, which is never looked up because markers are
    // written without a part.
    static const char* const parts[] = { "code", "line-comment", "block-comment", "literal", "quoted-name" };
    const QString at = QStringLiteral("%1:%2").arg(mark.position.line).arg(mark.position.column);
    return mark.part == SqlPart::Code ? at : at + QLatin1Char(' ') + QLatin1String(parts[static_cast<int>(mark.part)]);
}

// Keeps the order of the marks, so the comparisons below also check that they come in text order.
QStringList described(const QList<QuestionMark>& marks)
{
    QStringList list;
    for (const QuestionMark& mark : marks) {
        list << described(mark);
    }
    return list;
}

} // namespace

// QueryMarkers::of sorts the question marks into markers and others. The rows state both lists in
// full, so one that is lost, or lands on the wrong side, fails the comparison.
class TestQueryMarkers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void questionMarks_data()
    {
        using odbc::DatabaseKind;
        QTest::addColumn<DatabaseKind>("database");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("markers");
        QTest::addColumn<QStringList>("others");
        // The parameter types turn the braced lists and literals into exactly the types of the
        // columns; the values must be streamed in the order the columns were added.
        const auto row = [](const char* name, DatabaseKind database, const QString& sql, const QStringList& markers,
                             const QStringList& others) { QTest::newRow(name) << database << sql << markers << others; };
        // Lines and columns count from 1: "SELECT a FROM t WHERE b = " is 26 characters, so the
        // first marker stands at 27.
        row("markers only", DatabaseKind::Sqlite, QStringLiteral("SELECT a FROM t WHERE b = ? AND c > ?"),
            { QStringLiteral("1:27"), QStringLiteral("1:37") }, {});
        row("line comment", DatabaseKind::Sqlite, QStringLiteral("-- 期間は ? で\nSELECT ? AS a"),
            { QStringLiteral("2:8") }, { QStringLiteral("1:8 line-comment") });
        row("block comment over lines", DatabaseKind::Postgres, QStringLiteral("SELECT /* a\n  ? */ ? AS a"),
            { QStringLiteral("2:8") }, { QStringLiteral("2:3 block-comment") });
        row("literal and quoted name", DatabaseKind::Sqlite, QStringLiteral("SELECT '?' AS \"a?\", ? AS b"),
            { QStringLiteral("1:21") }, { QStringLiteral("1:9 literal"), QStringLiteral("1:17 quoted-name") });
        // The literal opens at column 8 and the doubled quote at 11 and 12 does not end it for
        // good; the mark at 15 is still inside.
        row("doubled quote stays inside", DatabaseKind::Sqlite, QStringLiteral("SELECT 'it''s ?' AS a, ?"),
            { QStringLiteral("1:24") }, { QStringLiteral("1:15 literal") });
        // Columns count characters: a tab, full-width text and 𠮷 (two UTF-16 units) are one each.
        row("characters, not bytes", DatabaseKind::Sqlite, QStringLiteral("SELECT\t'𠮷' AS 氏名, ?"),
            { QStringLiteral("1:19") }, {});
        row("CR LF and lone CR", DatabaseKind::Sqlite, QStringLiteral("SELECT 1\r\n-- ?\r\nAND\rWHERE ?"),
            { QStringLiteral("4:7") }, { QStringLiteral("2:4 line-comment") });
        // Each database's own reading.
        row("MariaDB: hash comment", DatabaseKind::MariaDb, QStringLiteral("SELECT ? # ?"), { QStringLiteral("1:8") },
            { QStringLiteral("1:12 line-comment") });
        // The same text as the row above has two markers here, so the database decides and not the
        // text alone.
        row("PostgreSQL: a hash is an operator", DatabaseKind::Postgres, QStringLiteral("SELECT ? # ?"),
            { QStringLiteral("1:8"), QStringLiteral("1:12") }, {});
        row("MariaDB: double quotes make a string", DatabaseKind::MariaDb, QStringLiteral("SELECT \"?\", ?"),
            { QStringLiteral("1:13") }, { QStringLiteral("1:9 literal") });
        // The quote at column 11 is escaped, so the literal runs on to column 14 and hides the
        // mark at 13.
        row("MariaDB: backslash escapes", DatabaseKind::MariaDb, QStringLiteral("SELECT 'a\\' ?', ?"),
            { QStringLiteral("1:17") }, { QStringLiteral("1:13 literal") });
        row("PostgreSQL: dollar quotes", DatabaseKind::Postgres, QStringLiteral("SELECT $$?$$, ?"),
            { QStringLiteral("1:15") }, { QStringLiteral("1:10 literal") });
        // The inner comment closes at column 8 and the outer one only at 13. Without nesting, the
        // mark at 10 would count as a marker.
        row("PostgreSQL: nested comments", DatabaseKind::Postgres, QStringLiteral("/* /* */ ? */ SELECT ?"),
            { QStringLiteral("1:22") }, { QStringLiteral("1:10 block-comment") });
        // An unclosed comment is no error here; whatever follows its start belongs to it.
        row("unclosed comment runs to the end", DatabaseKind::Sqlite, QStringLiteral("SELECT ? /* ?"),
            { QStringLiteral("1:8") }, { QStringLiteral("1:13 block-comment") });
    }
    void questionMarks()
    {
        QFETCH(odbc::DatabaseKind, database);
        QFETCH(QString, sql);
        QFETCH(QStringList, markers);
        QFETCH(QStringList, others);
        const QueryMarkers found = QueryMarkers::of(sql, database);
        QCOMPARE(described(found.markers), markers);
        QCOMPARE(described(found.others), others);
    }

    // Print's hints: the counts, and each "?" that is no marker by its place.
    void hints()
    {
        const QueryMarkers found
            = QueryMarkers::of(QStringLiteral("SELECT ?\n  -- ? の説明\n  , '?'"), odbc::DatabaseKind::Sqlite);
        // The 2 is the number of conditions with a value, set against the single marker in code.
        // Both other marks must be explained, each with its own reason.
        const QString count = markerCountHint(found, 2);
        QVERIFY2(count.contains(QStringLiteral("PRINT.SQL の ? は 1 個、値を渡す条件は 2 個です")), qPrintable(count));
        QVERIFY2(count.contains(QStringLiteral("PRINT.SQL 2 行 6 桁の「?」はコメントの中にあるので条件の印になりません。")),
            qPrintable(count));
        QVERIFY2(count.contains(QStringLiteral("PRINT.SQL 3 行 6 桁の「?」は文字列の中にあるので")), qPrintable(count));
        const QString prepare = commentMarkerHint(found);
        QVERIFY2(prepare.contains(QStringLiteral("2 行 6 桁")), qPrintable(prepare));
        QVERIFY2(!prepare.contains(QStringLiteral("3 行 6 桁")), qPrintable(prepare));
        // With no "?" in a comment there is nothing to tell, and the hint is empty even though a
        // literal holds one.
        QVERIFY(commentMarkerHint(QueryMarkers::of(QStringLiteral("SELECT '?', ?"), odbc::DatabaseKind::Sqlite)).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestQueryMarkers)
#include "test_query_markers.moc"
