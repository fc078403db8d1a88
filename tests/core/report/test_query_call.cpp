// The query as it runs with a multi-choice list: its one "?" becomes one per
// ticked entry, the values stay parameters, and a definition without such a
// list runs PRINT.SQL as written with one parameter per condition.

#include "core/definition/ConditionRules.h"
#include "core/report/Query.h"
#include "platform/Error.h"
#include "support/CheckListMainIni.h"
#include "support/MainIniFolder.h"

#include <QTest>

using namespace joken;

namespace {

// A parameter as the test writes it: its text, or "NULL".
QStringList shown(const std::vector<odbc::ParameterValue>& parameters)
{
    QStringList out;
    for (const odbc::ParameterValue& p : parameters) {
        // A missing value prints as the word NULL, so a text parameter that reads NULL would look
        // the same here. The rows below use no such text.
        out << p.value_or(QStringLiteral("NULL"));
    }
    return out;
}

// Starts from the initial values and overrides conditions 1, 3 and 4 by index; 3 is the
// multi-choice list. Condition 2 keeps its initial value and has no entry in the expected
// parameters, which is why the full query is written with three markers and not four.
ConditionValues regionValues(const ConditionDefinition& d, const QStringList& ticked)
{
    ConditionValues values = initialConditionValues(d, QStringLiteral("20260401"));
    values.set(1, ConditionValue { QStringLiteral("a") });
    // The ticked entries travel in the third member and the text stays empty, unlike the plain
    // conditions set around it.
    values.set(3, ConditionValue { {}, -1, ticked });
    values.set(4, ConditionValue { QStringLiteral("5") });
    return values;
}

} // namespace

// The tests write a MAIN.INI into a local folder, load the definition from it and, unless loading
// or the check is the subject, let queryCall pair the values with the markers QueryMarkers found.
// Both halves of the result matter: the text and the parameters must agree in number and order.
class TestQueryCall : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void expansion_data()
    {
        QTest::addColumn<QString>("noneChecked");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("ticked");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("parameters");
        const QString where = QStringLiteral("SELECT * FROM t WHERE a = ? AND r IN (?) AND n > ?");
        // One ticked entry needs one marker, so the expected text is the input itself.
        QTest::newRow("one ticked: text as written")
            << QString() << where << QStringList { QStringLiteral("大阪") } << where
            << QStringList { QStringLiteral("a"), QStringLiteral("大阪"), QStringLiteral("5") };
        // The list's marker grows to three, and its entries stand between the values of the
        // neighbouring markers: 1 + 3 + 1 = 5 parameters, in the order the markers have in the
        // text.
        QTest::newRow("three ticked")
            << QString() << where
            << QStringList { QStringLiteral("東京"), QStringLiteral("大阪"), QStringLiteral("名古屋") }
            << QStringLiteral("SELECT * FROM t WHERE a = ? AND r IN (?, ?, ?) AND n > ?")
            << QStringList { QStringLiteral("a"), QStringLiteral("東京"), QStringLiteral("大阪"),
                   QStringLiteral("名古屋"), QStringLiteral("5") };
        // The ticked list is empty, yet the result equals the row above: the entries come from the
        // definition. The condition stays in the query, and no empty IN () arises.
        QTest::newRow("none ticked with NONE_CHECKED=ALL: every entry")
            << QStringLiteral("ALL") << where << QStringList()
            << QStringLiteral("SELECT * FROM t WHERE a = ? AND r IN (?, ?, ?) AND n > ?")
            << QStringList { QStringLiteral("a"), QStringLiteral("東京"), QStringLiteral("大阪"),
                   QStringLiteral("名古屋"), QStringLiteral("5") };
        // Seven question marks, but just three are markers: the one before AS a, the list's and
        // the last. Counting the others would break the match with the three conditions, or expand
        // the wrong one.
        QTest::newRow("question marks in comments and literals stay")
            << QString()
            << QStringLiteral(
                   "-- 地域は ?\nSELECT '?' AS q, ? AS a /* ? */ FROM t\nWHERE r IN (?) AND n > ? -- ?")
            << QStringList { QStringLiteral("東京"), QStringLiteral("名古屋") }
            << QStringLiteral(
                   "-- 地域は ?\nSELECT '?' AS q, ? AS a /* ? */ FROM t\nWHERE r IN (?, ?) AND n > ? -- ?")
            << QStringList { QStringLiteral("a"), QStringLiteral("東京"), QStringLiteral("名古屋"),
                   QStringLiteral("5") };
        // The replacement touches the "?" alone. The new markers are joined with a comma and a
        // blank, while the text on both sides keeps its missing blanks, as in IN(?, ?)AND.
        QTest::newRow("markers written without blanks")
            << QString() << QStringLiteral("SELECT * FROM t WHERE a=? AND r IN(?)AND n>?")
            << QStringList { QStringLiteral("東京"), QStringLiteral("大阪") }
            << QStringLiteral("SELECT * FROM t WHERE a=? AND r IN(?, ?)AND n>?")
            << QStringList { QStringLiteral("a"), QStringLiteral("東京"), QStringLiteral("大阪"),
                   QStringLiteral("5") };
    }
    void expansion()
    {
        QFETCH(QString, noneChecked);
        QFETCH(QString, sql);
        QFETCH(QStringList, ticked);
        test::MainIniFolder folder;
        folder.write(test::checkListMainIni(noneChecked));
        const ConditionDefinition d = loadConditionDefinition(folder.mainIni());
        const ConditionValues values = regionValues(d, ticked);
        // The values must pass the check first, so that the call below is tested with values a
        // print would accept.
        QVERIFY(!checkConditions(d, values));

        // The markers must be found in the very text passed beside them, since their places refer
        // to it. No indexes are given here, so the conditions take the markers in index order.
        const QueryCall call = queryCall(
            sql, QueryMarkers::of(sql, odbc::DatabaseKind::Sqlite), d, values, QStringLiteral("PRINT.SQL"));
        QTEST(call.text, "expected");
        QTEST(shown(call.parameters), "parameters");
    }

    // Nothing ticked is refused with the list's label, unless NONE_CHECKED=ALL.
    void nothingTicked_data()
    {
        QTest::addColumn<QString>("noneChecked");
        QTest::addColumn<bool>("refused");
        // Leaving the setting out and writing REFUSE expect the same result, so refusal is the
        // default.
        QTest::newRow("no key") << QString() << true;
        QTest::newRow("REFUSE") << QStringLiteral("REFUSE") << true;
        QTest::newRow("ALL") << QStringLiteral("ALL") << false;
    }
    void nothingTicked()
    {
        QFETCH(QString, noneChecked);
        QFETCH(bool, refused);
        test::MainIniFolder folder;
        folder.write(test::checkListMainIni(noneChecked));
        const ConditionDefinition d = loadConditionDefinition(folder.mainIni());
        // Conditions 1 and 4 are filled, which leaves the empty list as the reason for a refusal.
        const auto refusal = checkConditions(d, regionValues(d, {}));
        QCOMPARE(bool(refusal), refused);
        // The ALL row has no refusal to look into, so the details are read only when there is one.
        if (refusal) {
            QCOMPARE(refusal->index, 3);
            QVERIFY2(refusal->warning.contains(QStringLiteral("「地域」")), qPrintable(refusal->warning));
        }
    }

    // The unknown word already stops the loading, before any values exist. The error's place names
    // the section and key, so the user can find the entry in MAIN.INI.
    void otherNoneCheckedWordIsRefused()
    {
        test::MainIniFolder folder;
        folder.write(test::checkListMainIni(QStringLiteral("SOME")));
        try {
            loadConditionDefinition(folder.mainIni());
            QFAIL("loaded");
        } catch (const Error& e) {
            QCOMPARE(e.place().key, QStringLiteral("NONE_CHECKED"));
            QCOMPARE(e.place().section, QStringLiteral("CONTROL3"));
        }
    }

    // Not one "?" per condition: which one is the list's cannot be known.
    void markerCountDiffers()
    {
        test::MainIniFolder folder;
        folder.write(test::checkListMainIni());
        const ConditionDefinition d = loadConditionDefinition(folder.mainIni());
        // Two markers stand against the three conditions 1, 3 and 4, because the one for condition
        // 1 is left out. Pairing by position would give the list's marker the text "a".
        const QString sql = QStringLiteral("SELECT * FROM t WHERE r IN (?) AND n > ?");
        try {
            queryCall(sql, QueryMarkers::of(sql, odbc::DatabaseKind::Sqlite), d,
                regionValues(d, { QStringLiteral("東京") }), QStringLiteral("/r/PRINT.SQL"));
            QFAIL("ran");
        } catch (const Error& e) {
            // The place keeps the full path as passed in, while the message checked below uses the
            // bare file name.
            QCOMPARE(e.place().file, QStringLiteral("/r/PRINT.SQL"));
            QVERIFY2(e.description().contains(QStringLiteral("「地域」")), qPrintable(e.description()));
            QVERIFY2(e.description().contains(QStringLiteral("PRINT.SQL の ? は 2 個")),
                qPrintable(e.description()));
        }
    }

    // A query of its own (a sheet's PARAMS): the chosen conditions in their
    // order, a list's marker expanded wherever it comes, and a mismatch
    // named with that query's file.
    void chosenConditions()
    {
        test::MainIniFolder folder;
        folder.write(test::checkListMainIni());
        const ConditionDefinition d = loadConditionDefinition(folder.mainIni());
        const ConditionValues values = regionValues(d, { QStringLiteral("東京"), QStringLiteral("大阪") });
        const QString sql = QStringLiteral("SELECT * FROM t WHERE n > ? AND r IN (?) AND r2 IN (?)");
        // The nth index belongs to the nth marker, and an index may repeat. Here 4, 3, 3 gives 1 +
        // 2 + 2 = 5 parameters, with the two ticked entries sent twice because both markers of the
        // list are expanded.
        const QueryCall call = queryCall(
            sql, QueryMarkers::of(sql, odbc::DatabaseKind::Sqlite), d, values, { 4, 3, 3 }, QStringLiteral("BY.SQL"));
        QCOMPARE(call.text, QStringLiteral("SELECT * FROM t WHERE n > ? AND r IN (?, ?) AND r2 IN (?, ?)"));
        QCOMPARE(shown(call.parameters),
            (QStringList { QStringLiteral("5"), QStringLiteral("東京"), QStringLiteral("大阪"), QStringLiteral("東京"),
                QStringLiteral("大阪") }));

        const QString noList = QStringLiteral("SELECT * FROM t WHERE n > ? AND a = ?");
        // The list still has ticked entries but is not among the chosen indexes, so the text stays
        // as written. The parameters follow the given order 4, 1 and not the index order.
        const QueryCall plain = queryCall(
            noList, QueryMarkers::of(noList, odbc::DatabaseKind::Sqlite), d, values, { 4, 1 }, QStringLiteral("BY.SQL"));
        QCOMPARE(plain.text, noList);
        QCOMPARE(shown(plain.parameters), (QStringList { QStringLiteral("5"), QStringLiteral("a") }));

        const QString tooMany = QStringLiteral("SELECT * FROM t WHERE r IN (?) AND n > ?");
        try {
            // The message counts conditions, not values. Condition 3 has two ticked entries, which
            // would equal the two markers, but it is one condition, so 2 against 1 is refused.
            queryCall(tooMany, QueryMarkers::of(tooMany, odbc::DatabaseKind::Sqlite), d, values, { 3 },
                QStringLiteral("/r/BY.SQL"));
            QFAIL("ran");
        } catch (const Error& e) {
            QCOMPARE(e.place().file, QStringLiteral("/r/BY.SQL"));
            QVERIFY2(e.description().contains(QStringLiteral("BY.SQL の ? は 2 個、値を渡す条件は 1 個")),
                qPrintable(e.description()));
        }
    }

    // The example report (list, text, number, date): PRINT.SQL as written,
    // one parameter per condition, blanks as Null, the date with slashes.
    void withoutListAsBefore()
    {
        test::MainIniFolder folder;
        folder.write(test::exampleMainIni());
        const ConditionDefinition d = loadConditionDefinition(folder.mainIni());
        ConditionValues values = initialConditionValues(d, QStringLiteral("20260401"));
        // Only blanks, so this condition still fills its marker, but with Null: the third expected
        // parameter.
        values.set(4, ConditionValue { QStringLiteral("   ") });
        // The fourth "?" stands in a comment and must not be counted, or the three parameters
        // would no longer match.
        const QString sql = QStringLiteral("SELECT ? AS a, ? AS b, ? AS c /* ? */");
        const QueryCall call
            = queryCall(sql, QueryMarkers::of(sql, odbc::DatabaseKind::Sqlite), d, values, {});
        QCOMPARE(call.text, sql);
        const QStringList asBefore { QStringLiteral("2026/04/01"), QStringLiteral("East"),
            QStringLiteral("NULL") };
        QCOMPARE(shown(call.parameters), asBefore);
        // Without a multi-choice list, the parameters taken from the values alone must equal those
        // queryCall pairs with the text.
        QCOMPARE(shown(queryParameters(d, values)), asBefore);
    }
};

// The class has Q_OBJECT inside a .cpp, so the moc output is included after it. The main function
// made here runs without a GUI.
QTEST_GUILESS_MAIN(TestQueryCall)
#include "test_query_call.moc"
