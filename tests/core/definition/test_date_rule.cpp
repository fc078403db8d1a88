// The days a date field's DEFAULT names, for a given today.
#include "core/definition/DateRule.h"

#include <QTest>

using namespace joken;

// Each row hands dateFor its own today, so the results do not depend on the clock of the machine.
class TestDateRule : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void dates_data()
    {
        QTest::addColumn<QString>("formula");
        QTest::addColumn<QString>("today");
        QTest::addColumn<int>("fiscalYearMonth");
        // Rows whose formula has no closing word pass 0 here. 31 means the end of the month, as
        // closingDays() shows for 末.
        QTest::addColumn<int>("closingDay");
        QTest::addColumn<QString>("expected"); // yyyy-MM-dd

        // The values must be streamed in the order of the columns above and with their types.
        // Formulas hold Japanese and go through fromUtf8; the dates are plain ASCII.
        const auto row = [](const char* name, const char* formula, const char* today, int fiscal, int closing,
                             const char* expected) {
            QTest::newRow(name) << QString::fromUtf8(formula) << QString::fromLatin1(today) << fiscal << closing
                                << QString::fromLatin1(expected);
        };
        row("today", "TODAY", "2026-05-15", 4, 0, "2026-05-15");
        row("today in Japanese", "今日", "2026-05-15", 4, 0, "2026-05-15");
        row("lower case", "today", "2026-05-15", 4, 0, "2026-05-15");
        row("a week ago over a year", "今日-7", "2026-01-03", 4, 0, "2025-12-27");
        // February 2024 has 29 days: 14 days lead from the 15th to the 29th, and the other 16 end
        // on 16 March.
        row("plus days with blanks", "TODAY + 30", "2024-02-15", 4, 0, "2024-03-16");
        // The sign and the digit are both full-width here, and the formula still has to mean one
        // day back.
        row("full-width signs", "今日－１", "2026-03-01", 4, 0, "2026-02-28");
        row("month start", "MONTH_START", "2026-05-31", 4, 0, "2026-05-01");
        row("month end, leap February", "月末", "2024-02-10", 4, 0, "2024-02-29");
        row("month end, plain February", "MONTH_END", "2026-02-10", 4, 0, "2026-02-28");
        row("previous month start in January", "前月初", "2026-01-31", 4, 0, "2025-12-01");
        row("previous month end after a leap February", "PREV_MONTH_END", "2024-03-31", 4, 0, "2024-02-29");
        row("year start", "年初", "2026-12-31", 4, 0, "2026-01-01");
        // March comes before the start month 4, so the fiscal year in force began in April of the
        // year before.
        row("fiscal start, April, in March", "期首", "2026-03-31", 4, 0, "2025-04-01");
        row("fiscal start, April, in April", "FISCAL_YEAR_START", "2026-04-01", 4, 0, "2026-04-01");
        // The end is the day before the next fiscal year starts: from 1 April 2026 the next start
        // is 1 April 2027, which gives 31 March 2027.
        row("fiscal end, April", "期末", "2026-04-01", 4, 0, "2027-03-31");
        row("fiscal year of January", "FISCAL_YEAR_END", "2026-07-01", 1, 0, "2026-12-31");
        row("fiscal year of December, in November", "期首", "2026-11-30", 12, 0, "2025-12-01");
        row("fiscal year of December, in December", "期末", "2026-12-01", 12, 0, "2027-11-30");
        // With start month 3 the year ends on the last day of February, which is the 29th in 2024.
        row("fiscal end in a leap February", "期末", "2023-06-01", 3, 0, "2024-02-29");
        // With closing day 20 a period runs from the 21st to the 20th, and the closing day still
        // belongs to the period it ends. So 20 May lies in 21 April to 20 May, and 21 May opens
        // the next one.
        row("closing 20: on the closing day", "締め開始", "2026-05-20", 4, 20, "2026-04-21");
        row("closing 20: on the closing day, end", "CLOSING_END", "2026-05-20", 4, 20, "2026-05-20");
        row("closing 20: the day after", "締め開始", "2026-05-21", 4, 20, "2026-05-21");
        row("closing 20: the day after, end", "締め終了", "2026-05-21", 4, 20, "2026-06-20");
        row("closing 20: over the year end", "CLOSING_END", "2026-12-25", 4, 20, "2027-01-20");
        row("closing 20: start over the year end", "CLOSING_START", "2026-01-10", 4, 20, "2025-12-21");
        // 10 January lies in the period 21 December to 20 January, so the previous one is 21
        // November to 20 December.
        row("closing 20: previous start", "前回締め開始", "2026-01-10", 4, 20, "2025-11-21");
        row("closing 20: previous end", "前回締め終了", "2026-01-10", 4, 20, "2025-12-20");
        row("month-end closing: start", "CLOSING_START", "2026-03-31", 4, 31, "2026-03-01");
        row("month-end closing: end", "CLOSING_END", "2026-02-01", 4, 31, "2026-02-28");
        row("month-end closing: previous end", "PREV_CLOSING_END", "2024-03-05", 4, 31, "2024-02-29");
        row("month-end closing: previous start", "PREV_CLOSING_START", "2024-03-05", 4, 31, "2024-02-01");
        // A closing day the month does not have falls on its last day: 29 becomes 28 February
        // 2026, and the next period starts on 1 March.
        row("closing 29 in a plain February", "CLOSING_END", "2026-02-28", 4, 29, "2026-02-28");
        row("closing 29 after a plain February", "CLOSING_START", "2026-03-01", 4, 29, "2026-03-01");
        row("closing 29 in a leap February", "CLOSING_END", "2024-02-29", 4, 29, "2024-02-29");
        // The period before closed on 29 January, so this one starts on the 30th and runs to 29
        // February.
        row("closing 29 before a leap February ends", "CLOSING_START", "2024-02-10", 4, 29, "2024-01-30");
        // Days are added to the date the word gives, here 20 May plus 1.
        row("closing with days", "締め終了+1", "2026-05-20", 4, 20, "2026-05-21");
        row("fixed date", "20260401", "2026-05-15", 4, 0, "2026-04-01");
        row("fixed date with slashes", "2024/02/29", "2026-05-15", 4, 0, "2024-02-29");
    }
    void dates()
    {
        QFETCH(QString, formula);
        QFETCH(QString, today);
        QFETCH(int, fiscalYearMonth);
        QFETCH(int, closingDay);
        QFETCH(QString, expected);
        const std::optional<DateRule> rule = DateRule::parse(formula);
        // A failed QVERIFY leaves the slot, so the empty optional is not dereferenced below.
        QVERIFY(rule);
        const QDate day = rule->dateFor(QDate::fromString(today, Qt::ISODate), { fiscalYearMonth, closingDay });
        // Comparing as text makes an invalid QDate show up as an empty string instead of the
        // expected day.
        QCOMPARE(day.toString(Qt::ISODate), expected);
    }

    void refused_data()
    {
        QTest::addColumn<QString>("formula");
        QTest::newRow("unknown word") << QStringLiteral("YESTERDAY");
        // The text starts with the known word 月末, so a match on the beginning alone would wrongly
        // accept it.
        QTest::newRow("a word with a typo") << QStringLiteral("月末日");
        QTest::newRow("days without a sign") << QStringLiteral("TODAY 7");
        // Eight digits are not enough: 30 February does not exist. In the next row, a fixed date
        // needs both slashes or none.
        QTest::newRow("no real date") << QStringLiteral("20260230");
        QTest::newRow("one slash only") << QStringLiteral("2026/0401");
        QTest::newRow("blank") << QStringLiteral(" ");
    }
    void refused()
    {
        QFETCH(QString, formula);
        QVERIFY(!DateRule::parse(formula));
    }

    void closingDays()
    {
        QCOMPARE(closingDayOf(QStringLiteral("20")), 20);
        QCOMPARE(closingDayOf(QStringLiteral("末")), 31);
        QCOMPARE(closingDayOf(QStringLiteral("31")), 31);
        // 0 and 32 lie just outside the accepted days 1 to 31. 月末 is a word of date formulas but
        // not a closing day, which is written 末.
        QVERIFY(!closingDayOf(QStringLiteral("0")));
        QVERIFY(!closingDayOf(QStringLiteral("32")));
        QVERIFY(!closingDayOf(QStringLiteral("月末")));
    }
};

// The date rules need no application object, so this main creates none.
QTEST_APPLESS_MAIN(TestDateRule)
#include "test_date_rule.moc"
