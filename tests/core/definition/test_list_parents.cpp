// Lists filled from a query, as MAIN.INI gives them: the order they are
// filled in (parents first), circles of ITEM_PARAMS, what a list shows
// before its query runs, and the MAIN.INI mistakes refused with their place.

#include "core/definition/ConditionDefinition.h"
#include "core/definition/ConditionRules.h"
#include "core/definition/ListParents.h"
#include "core/report/Query.h"
#include "platform/Error.h"
#include "core/definition/DateText.h"
#include "support/MainIniFolder.h"
#include "support/TestData.h"

#include <QTest>

using namespace joken;

namespace {

// A MAIN.INI with one tab and the given controls, each "TYPE|extra lines".
QString mainIni(const QStringList& controls)
{
    QString text = QStringLiteral("[CAPTION]\nCAPTION=t\n[FORM]\nHEIGHT=4635\nWIDTH=7905\n[TAB_COUNT]\nCOUNT=1\n"
                                  "[TAB1]\nCAPTION=a\n[CONTROL_COUNT]\nCOUNT=%1\n")
                       .arg(controls.size());
    // Sections count from 1 while the list counts from 0: the first entry becomes CONTROL1, which
    // is the number ITEM_PARAMS uses for it. TOP grows by 400, giving 100, 500, 900.
    for (int i = 0; i < controls.size(); ++i) {
        const QStringList parts = controls.at(i).split(QLatin1Char('|'));
        text += QStringLiteral("[CONTROL%1]\nTYPE=%2\nTOP=%3\nLEFT=100\nTAB=1\nWIDTH=1000\nMAXLENGTH=0\n")
                    .arg(i + 1)
                    .arg(parts.first())
                    .arg(100 + 400 * i);
        // The extra lines are added after the arg() calls, so a percent sign in them is not taken
        // for a placeholder.
        for (const QString& line : parts.mid(1)) {
            text += line + QLatin1Char('\n');
        }
    }
    return text;
}

QString list(const QString& params)
{
    // The query has one marker however many numbers params holds; the row with parents "3,2" still
    // has to load.
    return QStringLiteral("COMBO|ITEM_SQL=SELECT x FROM t WHERE a = ?|ITEM_PARAMS=") + params;
}

} // namespace

class TestListParents : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fillOrder_data()
    {
        QTest::addColumn<QStringList>("controls");
        // Holds control numbers as ITEM_PARAMS writes them, counted from 1. Controls that are not
        // filled from a query do not appear.
        QTest::addColumn<QList<int>>("order");
        const QString text = QStringLiteral("TEXT");
        const QString root = QStringLiteral("COMBO|ITEM_SQL=SELECT x FROM t");
        QTest::newRow("no query list") << QStringList { text, QStringLiteral("COMBO|ITEM_COUNT=1|ITEM_TEXT1=a") }
                                       << QList<int> {};
        QTest::newRow("in index order") << QStringList { root, root } << QList<int> { 1, 2 };
        // Control 1 needs 2, and 2 needs 3, so the only list without a parent is filled first: 3,
        // 2, 1.
        QTest::newRow("chain written backwards: C, B, A")
            << QStringList { list(QStringLiteral("2")), list(QStringLiteral("3")), root } << QList<int> { 3, 2, 1 };
        // The parents come in the order ITEM_PARAMS names them, 3 before 2, and not by index.
        QTest::newRow("two parents") << QStringList { list(QStringLiteral("3,2")), root, root, text }
                                     << QList<int> { 3, 2, 1 };
        // The text field supplies a value but has no query to run, so only list 2 is in the order.
        QTest::newRow("a field as parent") << QStringList { text, list(QStringLiteral("1")) } << QList<int> { 2 };
    }
    void fillOrder()
    {
        QFETCH(QStringList, controls);
        QFETCH(QList<int>, order);
        test::MainIniFolder folder;
        folder.write(mainIni(controls));
        const ConditionDefinition d = loadConditionDefinition(folder.mainIni());
        QCOMPARE(listFillOrder(d), order);
        QVERIFY(listCycle(d).isEmpty());
    }

    // Each mistake is refused with its section and key, and a circle names
    // every list in it.
    void refusedItemParams_data()
    {
        QTest::addColumn<QStringList>("controls");
        QTest::addColumn<QString>("section");
        // Pieces the error description must contain; the rest of the wording is left free.
        QTest::addColumn<QStringList>("named");
        const QString label = QStringLiteral("LABEL|CAPTION=x");
        QTest::newRow("missing control") << QStringList { list(QStringLiteral("5")) } << QStringLiteral("CONTROL1")
                                         << QStringList { QStringLiteral("条件 5 はありません") };
        // The control exists but its kind cannot be a parent. The place is the list that names it,
        // CONTROL2, and not the label.
        QTest::newRow("a label") << QStringList { label, list(QStringLiteral("1")) } << QStringLiteral("CONTROL2")
                                 << QStringList { QStringLiteral("LABEL") };
        QTest::newRow("itself") << QStringList { list(QStringLiteral("1")) } << QStringLiteral("CONTROL1")
                                << QStringList { QStringLiteral("自分自身") };
        // The 1 would also be wrong, as it is the list itself, but the message has to name the x.
        QTest::newRow("not a number") << QStringList { list(QStringLiteral("1,x")) } << QStringLiteral("CONTROL1")
                                      << QStringList { QStringLiteral("「x」") };
        // A circle is written with its first list repeated at the end, and the error is placed at
        // that first list.
        QTest::newRow("A->B->A") << QStringList { list(QStringLiteral("2")), list(QStringLiteral("1")) }
                                 << QStringLiteral("CONTROL1")
                                 << QStringList { QStringLiteral("CONTROL1 → CONTROL2 → CONTROL1") };
        // CONTROL1 leads into the circle but is not part of it, so both the place and the text
        // begin at CONTROL2.
        QTest::newRow("A->B->C->B") << QStringList { list(QStringLiteral("2")), list(QStringLiteral("3")),
                                           list(QStringLiteral("2")) }
                                    << QStringLiteral("CONTROL2")
                                    << QStringList { QStringLiteral("CONTROL2 → CONTROL3 → CONTROL2") };
        // ITEM_PARAMS makes no sense on a list of fixed entries, so it is refused even though
        // control 1 would be a valid parent.
        QTest::newRow("without ITEM_SQL") << QStringList { QStringLiteral("TEXT"),
                                                 QStringLiteral("COMBO|ITEM_COUNT=1|ITEM_TEXT1=a|ITEM_PARAMS=1") }
                                          << QStringLiteral("CONTROL2") << QStringList { QStringLiteral("ITEM_SQL") };
    }
    void refusedItemParams()
    {
        QFETCH(QStringList, controls);
        QFETCH(QString, section);
        QFETCH(QStringList, named);
        test::MainIniFolder folder;
        folder.write(mainIni(controls));
        try {
            loadConditionDefinition(folder.mainIni());
            // QFAIL records the failure and returns; it does not throw an Error, so it cannot end
            // up in the catch below.
            QFAIL("loaded");
        } catch (const Error& e) {
            QCOMPARE(e.place().section, section);
            QCOMPARE(e.place().key, QStringLiteral("ITEM_PARAMS"));
            for (const QString& word : named) {
                QVERIFY2(e.description().contains(word), qPrintable(e.description()));
            }
        }
    }

    // ITEM_ALL comes first and passes NULL; the entries of a list's own
    // come before its query's rows; a query list needs no ITEM_COUNT.
    void entriesAndParameters()
    {
        test::MainIniFolder folder;
        folder.write(mainIni({ QStringLiteral("COMBO|ITEM_ALL=(すべて)|ITEM_COUNT=2|ITEM_TEXT1=東|ITEM_TEXT2=西"),
            QStringLiteral("COMBO|ITEM_SQL=SELECT name FROM c WHERE region = COALESCE(?, region)|ITEM_PARAMS=1"),
            QStringLiteral("COMBO|ITEM_ALL=全部|ITEM_SQL=SELECT 1|ITEM_COUNT=1|ITEM_TEXT1=固定") }));
        const ConditionDefinition d = loadConditionDefinition(folder.mainIni());
        // d.controls counts from 0, while values and listsFilledFrom use control numbers from 1:
        // controls.at(0) here is the control behind values.at(1) below.
        QCOMPARE(fixedEntries(d.controls.at(0)), (QStringList { QStringLiteral("(すべて)"), QStringLiteral("東"), QStringLiteral("西") }));
        QCOMPARE(fixedEntries(d.controls.at(1)), QStringList {});
        // The second argument stands for the rows of the query. They follow ITEM_ALL and the fixed
        // text.
        QCOMPARE(listEntries(d.controls.at(2), { QStringLiteral("a") }),
            (QStringList { QStringLiteral("全部"), QStringLiteral("固定"), QStringLiteral("a") }));
        QCOMPARE(listsFilledFrom(d, 1), QList<int> { 2 });

        ConditionValues values = initialConditionValues(d, QStringLiteral("20260401"));
        // A list with entries of its own starts on the first one, which is the ITEM_ALL entry
        // here.
        QCOMPARE(values.at(1).text, QStringLiteral("(すべて)"));
        QCOMPARE(values.at(2).listIndex, -1); // nothing until it is filled
        // NULL turns the condition into region = region through COALESCE, so choosing the ITEM_ALL
        // entry does not narrow the query by region.
        QCOMPARE(listParameters(d, d.controls.at(1), values), std::vector<odbc::ParameterValue> { std::nullopt });
        // Index 2 because ITEM_ALL takes 0 and 東 takes 1.
        values.set(1, ConditionValue { QStringLiteral("西"), 2 });
        QCOMPARE(listParameters(d, d.controls.at(1), values),
            std::vector<odbc::ParameterValue> { QStringLiteral("西") });
        // PRINT.SQL gets the same conversion: ITEM_ALL is NULL there too.
        values.set(1, ConditionValue { QStringLiteral("(すべて)"), 0 });
        // Control 1 is the first to supply a parameter, so its value is at the front; an empty
        // ParameterValue is NULL.
        QCOMPARE(queryParameters(d, values).front(), odbc::ParameterValue {});
    }

    // A MAIN.INI without the new keys (the demo's) gives its lists and
    // parameters as before: entries as written, text as given, blanks NULL,
    // dates with slashes.
    void withoutTheNewKeysNothingChanges()
    {
        const ConditionDefinition d
            = loadConditionDefinition(test::sourcePath(QStringLiteral("demo/MAIN.INI")));
        QVERIFY(listFillOrder(d).isEmpty());
        const ConditionValues values = initialConditionValues(d, QStringLiteral("20260401"));
        // Builds the expected parameters by hand in the order of the controls, to compare with
        // queryParameters at the end.
        std::vector<odbc::ParameterValue> expected;
        for (const ConditionControlDefinition& c : d.controls) {
            if (c.kind == ConditionKind::Combo) {
                QCOMPARE(fixedEntries(c), c.items);
                // first() needs a list that is not empty, so each combo in the demo must have at
                // least one entry.
                QCOMPARE(values.at(c.index).text, c.items.first());
            }
            if (takesMarker(c.kind)) {
                const QString text = values.text(c.index);
                // The date case comes first, so 20260401 becomes 2026/04/01 and an empty date
                // would give // and not NULL. For other kinds, blank text becomes NULL and the
                // rest is passed untrimmed.
                expected.push_back(c.kind == ConditionKind::Date ? odbc::ParameterValue(slashedDate(text))
                        : text.trimmed().isEmpty()               ? odbc::ParameterValue()
                                                                 : odbc::ParameterValue(text));
            }
        }
        // Two empty lists would compare equal and prove nothing, so the demo must have at least
        // one condition with a marker.
        QVERIFY(!expected.empty());
        QCOMPARE(queryParameters(d, values), expected);
    }
};

QTEST_GUILESS_MAIN(TestListParents)
#include "test_list_parents.moc"
