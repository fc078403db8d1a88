/*
 * Reads a date formula into an anchor plus a day offset, and later works out the day it names for
 * a given today. parse tries a fixed date first, then a word from kWords with an optional offset.
 * dateFor computes the anchor's day through the month, fiscal year and closing helpers and adds
 * the offset last. The closing words rest on closingDateIn, which fits the closing day into short
 * months.
 */
#include "core/definition/DateRule.h"

#include <QRegularExpression>
#include <QStringList>
#include <array>

namespace joken {
namespace {

struct Word
{
    DateRule::Anchor anchor;
    const char* english;
    const char16_t* japanese;
};

// Both parsing (anchorOf) and the word list for messages (dateRuleWords) read this table, so a new
// word needs a row here and a case in dateFor.
const std::array<Word, 12> kWords { {
    { DateRule::Anchor::Today, "TODAY", u"今日" },
    { DateRule::Anchor::MonthStart, "MONTH_START", u"月初" },
    { DateRule::Anchor::MonthEnd, "MONTH_END", u"月末" },
    { DateRule::Anchor::PreviousMonthStart, "PREV_MONTH_START", u"前月初" },
    { DateRule::Anchor::PreviousMonthEnd, "PREV_MONTH_END", u"前月末" },
    { DateRule::Anchor::YearStart, "YEAR_START", u"年初" },
    { DateRule::Anchor::FiscalYearStart, "FISCAL_YEAR_START", u"期首" },
    { DateRule::Anchor::FiscalYearEnd, "FISCAL_YEAR_END", u"期末" },
    { DateRule::Anchor::ClosingStart, "CLOSING_START", u"締め開始" },
    { DateRule::Anchor::ClosingEnd, "CLOSING_END", u"締め終了" },
    { DateRule::Anchor::PreviousClosingStart, "PREV_CLOSING_START", u"前回締め開始" },
    { DateRule::Anchor::PreviousClosingEnd, "PREV_CLOSING_END", u"前回締め終了" },
} };

std::optional<DateRule::Anchor> anchorOf(const QString& word)
{
    for (const Word& w : kWords) {
        if (word.compare(QLatin1String(w.english), Qt::CaseInsensitive) == 0
            || word == QString::fromUtf16(w.japanese)) {
            return w.anchor;
        }
    }
    return std::nullopt;
}

QDate fixedDate(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d{4})/?(\\d{2})/?(\\d{2})$"));
    const auto m = pattern.match(text);
    // Both slashes or none.
    if (!m.hasMatch() || (text.size() != 8 && text.size() != 10)) {
        return {};
    }
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    return date.isValid() && date.year() >= 1 ? date : QDate();
}

QDate monthStart(const QDate& day)
{
    return QDate(day.year(), day.month(), 1);
}

QDate monthEnd(const QDate& day)
{
    return QDate(day.year(), day.month(), day.daysInMonth());
}

// The last day of the closing period that holds `today`.
QDate closingEnd(const QDate& today, int closingDay)
{
    const QDate thisMonth = closingDateIn(today.year(), today.month(), closingDay);
    // The closing day itself still belongs to the period it ends. With closing day 20, May 20
    // gives May 20 and May 21 gives June 20.
    if (today <= thisMonth) {
        return thisMonth;
    }
    // Stepping from the first of the month keeps addMonths from shortening the day, and carries
    // December into the next year.
    const QDate next = monthStart(today).addMonths(1);
    return closingDateIn(next.year(), next.month(), closingDay);
}

// The first day of the closing period that ends on `end`.
QDate closingStart(const QDate& end, int closingDay)
{
    const QDate before = monthStart(end).addMonths(-1);
    // The day after the previous month's closing. With closing day 20, an end of June 20 gives May
    // 21; with 31, an end of April 30 gives March 31 plus one day, April 1.
    return closingDateIn(before.year(), before.month(), closingDay).addDays(1);
}

QDate fiscalYearStart(const QDate& today, int startMonth)
{
    // Months before the start month belong to the fiscal year begun last year: with start month 4,
    // 2024-02-10 gives 2023-04-01.
    return QDate(today.month() >= startMonth ? today.year() : today.year() - 1, startMonth, 1);
}

} // namespace

std::optional<DateRule> DateRule::parse(const QString& text)
{
    // Full-width "ＴＯＤＡＹ－７" reads as "TODAY-7"; the Japanese words keep their form.
    const QString formula = text.normalized(QString::NormalizationForm_KC).trimmed();
    DateRule rule;
    if (const QDate fixed = fixedDate(formula); fixed.isValid()) {
        rule.m_anchor = Anchor::Fixed;
        rule.m_fixed = fixed;
        return rule;
    }
    // The word is matched lazily, so blanks before the sign stay out of it: "TODAY - 7" splits
    // into "TODAY", "-" and "7". When the tail does not fit, as with a six-digit offset, the whole
    // text becomes the word and anchorOf finds nothing. A fixed date with an offset is refused the
    // same way.
    static const QRegularExpression pattern(QStringLiteral("^(.+?)\\s*(?:([+-])\\s*(\\d{1,5}))?$"));
    const auto m = pattern.match(formula);
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    const std::optional<Anchor> anchor = anchorOf(m.captured(1));
    if (!anchor) {
        return std::nullopt;
    }
    rule.m_anchor = *anchor;
    if (m.hasCaptured(3)) {
        const int days = m.captured(3).toInt();
        rule.m_days = m.captured(2) == QLatin1String("-") ? -days : days;
    }
    return rule;
}

bool DateRule::needsClosingDay() const
{
    switch (m_anchor) {
    case Anchor::ClosingStart:
    case Anchor::ClosingEnd:
    case Anchor::PreviousClosingStart:
    case Anchor::PreviousClosingEnd:
        return true;
    default:
        return false;
    }
}

// With closingDay 0 the closing words yield an invalid date, so callers can ask needsClosingDay
// beforehand.
QDate DateRule::dateFor(const QDate& today, const ReportCalendar& calendar) const
{
    QDate day;
    switch (m_anchor) {
    case Anchor::Today:
        day = today;
        break;
    case Anchor::MonthStart:
        day = monthStart(today);
        break;
    case Anchor::MonthEnd:
        day = monthEnd(today);
        break;
    case Anchor::PreviousMonthStart:
        day = monthStart(today).addMonths(-1);
        break;
    case Anchor::PreviousMonthEnd:
        day = monthStart(today).addDays(-1);
        break;
    case Anchor::YearStart:
        day = QDate(today.year(), 1, 1);
        break;
    case Anchor::FiscalYearStart:
        day = fiscalYearStart(today, calendar.fiscalYearMonth);
        break;
    case Anchor::FiscalYearEnd:
        // The day before the next fiscal year starts, which gets February's length right: a start
        // of 2023-03-01 ends on 2024-02-29.
        day = fiscalYearStart(today, calendar.fiscalYearMonth).addYears(1).addDays(-1);
        break;
    case Anchor::ClosingStart:
        day = closingStart(closingEnd(today, calendar.closingDay), calendar.closingDay);
        break;
    case Anchor::ClosingEnd:
        day = closingEnd(today, calendar.closingDay);
        break;
    case Anchor::PreviousClosingStart: {
        // Steps back one whole period. With closing day 20 and today May 10, the current period
        // starts April 21, the previous one ends April 20, and so it starts March 21.
        const QDate previousEnd = closingStart(closingEnd(today, calendar.closingDay), calendar.closingDay)
                                      .addDays(-1);
        day = closingStart(previousEnd, calendar.closingDay);
        break;
    }
    case Anchor::PreviousClosingEnd:
        day = closingStart(closingEnd(today, calendar.closingDay), calendar.closingDay).addDays(-1);
        break;
    case Anchor::Fixed:
        day = m_fixed;
        break;
    }
    // A fixed date has an offset of 0, and an invalid day stays invalid through addDays. The year
    // check comes after the offset because the offset can push a valid day out of range.
    day = day.addDays(m_days);
    return day.isValid() && day.year() >= 1 && day.year() <= 9999 ? day : QDate();
}

QString dateRuleWords()
{
    QStringList words;
    for (const Word& w : kWords) {
        words << QStringLiteral("%1（%2）").arg(QLatin1String(w.english), QString::fromUtf16(w.japanese));
    }
    return words.join(QStringLiteral("、"));
}

std::optional<int> closingDayOf(const QString& text)
{
    const QString value = text.normalized(QString::NormalizationForm_KC).trimmed();
    if (value == QStringLiteral("末")) {
        // 31 serves as the month's end because closingDateIn cuts it to the month's length.
        return 31;
    }
    static const QRegularExpression digits(QStringLiteral("^\\d{1,2}$"));
    if (!digits.match(value).hasMatch()) {
        return std::nullopt;
    }
    const int day = value.toInt();
    return day >= 1 && day <= 31 ? std::optional<int>(day) : std::nullopt;
}

QDate closingDateIn(int year, int month, int closingDay)
{
    const QDate first(year, month, 1);
    // Closing day 31 gives April 30, and 30 gives February 29 in 2024.
    return QDate(year, month, std::min(closingDay, first.daysInMonth()));
}

} // namespace joken
