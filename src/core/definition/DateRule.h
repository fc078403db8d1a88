#pragma once

#include <QDate>
#include <QString>
#include <optional>

namespace joken {

// The calendar a report keeps: the month its fiscal year starts in and the
// day of the month its accounts close ([FORM] FISCAL_YEAR_MONTH and
// CLOSING_DAY of MAIN.INI).
struct ReportCalendar
{
    int fiscalYearMonth = 4; // 1 to 12
    int closingDay = 0; // 1 to 31, 31 for the month's end; 0: none written
};

// A date field's DEFAULT: a day named from today ("MONTH_END", "前月初",
// "TODAY-7"), or a fixed date.
class DateRule
{
public:
    enum class Anchor {
        Today,
        MonthStart,
        MonthEnd,
        PreviousMonthStart,
        PreviousMonthEnd,
        YearStart,
        FiscalYearStart,
        FiscalYearEnd,
        ClosingStart,
        ClosingEnd,
        PreviousClosingStart,
        PreviousClosingEnd,
        Fixed,
    };

    // Reads a formula: one word (English in any case, or its Japanese
    // name) with an optional "+N" or "-N" days, or a date written as
    // YYYYMMDD or YYYY/MM/DD. Full-width letters, digits and signs read as
    // their half-width forms; blanks around the parts are allowed. Nothing
    // when the text is none of these.
    static std::optional<DateRule> parse(const QString& text);

    Anchor anchor() const { return m_anchor; }
    // The word needs [FORM] CLOSING_DAY.
    bool needsClosingDay() const;
    // The day the formula names when today is `today`. An invalid date when
    // it falls outside the years 1 to 9999.
    QDate dateFor(const QDate& today, const ReportCalendar& calendar) const;

private:
    Anchor m_anchor = Anchor::Today;
    int m_days = 0;
    QDate m_fixed;
};

// The words DateRule reads, for messages: "TODAY（今日）、MONTH_START（月初）…".
QString dateRuleWords();

// [FORM] CLOSING_DAY as written: 1 to 31, or "末" (the month's end, read as 31).
std::optional<int> closingDayOf(const QString& text);
// The last day of the closing period that ends in `year`/`month`.
QDate closingDateIn(int year, int month, int closingDay);

} // namespace joken
