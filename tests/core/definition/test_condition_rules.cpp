/*
 * Checks checkConditions(), which holds entered values against their definition and returns either
 * nothing or a refusal with an index and a warning. The definitions are built in memory by
 * definitionOf() from type words, so no MAIN.INI is read. One test runs a single control per row,
 * one repairs several faults in turn, and the last feeds the starting values back into the same
 * check.
 */
#include "core/definition/ConditionRules.h"
#include "core/definition/DateText.h"

#include <QTest>

using namespace joken;

namespace {

const QString kChooseCondition = QStringLiteral("出力条件を指定してください。");
const QString kInvalidNumber = QStringLiteral("数値として正しくありません。");
const QString kInvalidDate = QStringLiteral("日付として正しくありません。");

// A definition of the given type words, control i at position i - 1.
ConditionDefinition definitionOf(const QStringList& types)
{
    ConditionDefinition d;
    d.tabCount = 1;
    d.tabCaptions << QStringLiteral("条件");
    for (int i = 1; i <= types.size(); ++i) {
        ConditionControlDefinition c;
        c.index = i;
        c.typeWord = types.at(i - 1);
        // The kind comes from conditionKindOf() and is not set by hand, so the row with "date" in
        // small letters tests the real mapping.
        c.kind = conditionKindOf(c.typeWord);
        c.tab = 1;
        // A list gets two entries, so the indexes 0 and 1 used below both exist.
        if (c.kind == ConditionKind::Combo) {
            c.items << QStringLiteral("東京") << QStringLiteral("大阪");
        }
        d.controls << c;
    }
    d.controlCount = static_cast<qint16>(types.size());
    return d;
}

} // namespace

class TestConditionRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rules_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("text");
        // The index is -1 where nothing is selected, and also for the controls that are not lists.
        QTest::addColumn<int>("listIndex");
        QTest::addColumn<QString>("warning"); // empty: passes

        QTest::newRow("list with its first entry") << "COMBO"
                                                   << "東京" << 0 << "";
        QTest::newRow("list with nothing selected") << "COMBO"
                                                    << "" << -1 << kChooseCondition;
        // The selection decides, not the text: an entry of blanks at index 1 passes, while index
        // -1 is refused.
        QTest::newRow("list entry of blanks, selected") << "COMBO"
                                                        << "  " << 1 << "";
        QTest::newRow("number still 0") << "NUMBER"
                                        << "0" << -1 << "";
        QTest::newRow("number with a fraction") << "NUMBER"
                                                << "12.5" << -1 << "";
        QTest::newRow("number with blanks around") << "NUMBER"
                                                   << " -3 " << -1 << "";
        QTest::newRow("number emptied") << "NUMBER"
                                        << "" << -1 << kInvalidNumber;
        QTest::newRow("number with two points") << "NUMBER"
                                                << "1.2.3" << -1 << kInvalidNumber;
        QTest::newRow("number point alone") << "NUMBER"
                                            << "." << -1 << kInvalidNumber;
        QTest::newRow("number with a letter") << "NUMBER"
                                              << "12a" << -1 << kInvalidNumber;
        // Taken from the clock when the table is filled, so this row tests a different date each
        // day.
        QTest::newRow("date of today") << "DATE" << todayAsDateDigits() << -1 << "";
        // 2024 is a leap year and 2023 is not, so the same day passes here and fails two rows
        // below.
        QTest::newRow("29 February of a leap year") << "DATE"
                                                    << "20240229" << -1 << "";
        QTest::newRow("date of seven characters") << "DATE"
                                                  << "2024030" << -1 << kInvalidDate;
        QTest::newRow("29 February of a common year") << "DATE"
                                                      << "20230229" << -1 << kInvalidDate;
        QTest::newRow("empty date") << "DATE"
                                    << "" << -1 << kInvalidDate;
        QTest::newRow("empty text field") << "TEXT"
                                          << "" << -1 << "";
        QTest::newRow("label") << "LABEL"
                               << "期間" << -1 << "";
        // The word is not "DATE", so no date rule applies, and the seven digits that were refused
        // above pass.
        QTest::newRow("type words are case-sensitive") << "date"
                                                       << "2024030" << -1 << "";
    }
    void rules()
    {
        QFETCH(QString, type);
        QFETCH(QString, text);
        QFETCH(int, listIndex);
        QFETCH(QString, warning);
        const ConditionDefinition d = definitionOf({ type });
        ConditionValues values(1);
        values.set(1, ConditionValue { text, listIndex });
        const auto refusal = checkConditions(d, values);
        if (warning.isEmpty()) {
            QVERIFY(!refusal);
        } else {
            // Leaves the test when there is no refusal, so the lines below have something to read.
            QVERIFY(refusal);
            QCOMPARE(refusal->index, 1);
            QCOMPARE(refusal->warning, warning);
        }
    }

    // Sets faults in controls 2, 3 and 4 at once and repairs them one by one. The refusal moves
    // from 2 to 3 to the list and then goes away, so the lowest index is reported first.
    void firstFailureInIndexOrder()
    {
        const ConditionDefinition d = definitionOf({ QStringLiteral("LABEL"), QStringLiteral("DATE"),
            QStringLiteral("NUMBER"), QStringLiteral("COMBO") });
        ConditionValues values(4);
        // Control 1 is a label and is given no value; it must not be refused for that.
        values.set(2, { QStringLiteral("2024030") });
        values.set(3, { QStringLiteral("1.2.3") });
        values.set(4, { QString(), -1 });
        QCOMPARE(checkConditions(d, values)->index, 2);
        values.set(2, { QStringLiteral("20240305") });
        QCOMPARE(checkConditions(d, values)->index, 3);
        values.set(3, { QStringLiteral("1.2") });
        QCOMPARE(checkConditions(d, values)->warning, kChooseCondition);
        values.set(4, { QStringLiteral("大阪"), 1 });
        QVERIFY(!checkConditions(d, values));
    }

    // The values a new window starts with pass the check.
    void initialValuesPass()
    {
        // OTHER is a word without a rule, but it still takes up index 6, so count() is 6.
        const ConditionDefinition d
            = definitionOf({ QStringLiteral("LABEL"), QStringLiteral("COMBO"), QStringLiteral("TEXT"),
                QStringLiteral("NUMBER"), QStringLiteral("DATE"), QStringLiteral("OTHER") });
        const ConditionValues values = initialConditionValues(d, QStringLiteral("20260401"));
        QCOMPARE(values.count(), 6);
        // Values count from 1 like the CONTROL numbers: at(2) is the COMBO, which starts with its
        // first entry selected.
        QCOMPARE(values.at(2).text, QStringLiteral("東京"));
        QCOMPARE(values.at(2).listIndex, 0);
        QCOMPARE(values.text(3), QString());
        QCOMPARE(values.text(4), QStringLiteral("0"));
        QCOMPARE(values.text(5), QStringLiteral("20260401"));
        QCOMPARE(values.text(7), QString()); // beyond the controls: empty, no crash
        QVERIFY(!checkConditions(d, values));
    }
};

QTEST_GUILESS_MAIN(TestConditionRules)
#include "test_condition_rules.moc"
