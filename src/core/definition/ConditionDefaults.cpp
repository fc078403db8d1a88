/*
 * Turns optional texts of a definition into settings and starting values. The two small parsers
 * tell an unwritten text, which gets a fallback, from an unreadable one, which comes back as
 * nullopt for the caller to report. defaultValueRefusal judges a DEFAULT while the definition is
 * being read; startingValue evaluates it later and falls back quietly, since it has no way to
 * report a problem.
 */
#include "core/definition/ConditionDefaults.h"

#include "core/definition/ConditionRules.h"
#include "core/definition/Conversions.h"
#include "core/definition/DateText.h"

#include <QRegularExpression>

namespace joken {

std::optional<int> fiscalYearMonthOf(const QString& text)
{
    // KC normalization folds full-width digits into ASCII ones, so a month typed as "１２" reads as
    // 12.
    const QString value = text.normalized(QString::NormalizationForm_KC).trimmed();
    if (value.isEmpty()) {
        return 4;
    }
    // One or two digits and nothing else: "04" gives 4, while "+4" and "4.0" are refused. toInt
    // therefore cannot overflow.
    static const QRegularExpression digits(QStringLiteral("^\\d{1,2}$"));
    if (!digits.match(value).hasMatch()) {
        return std::nullopt;
    }
    const int month = value.toInt();
    return month >= 1 && month <= 12 ? std::optional<int>(month) : std::nullopt;
}

std::optional<bool> rememberOf(const QString& text)
{
    const QString value = text.trimmed();
    if (value.isEmpty() || value == QLatin1String("0")) {
        return false;
    }
    if (value == QLatin1String("1")) {
        return true;
    }
    return std::nullopt;
}

QString defaultValueRefusal(const ConditionControlDefinition& control, const ReportCalendar& calendar)
{
    if (!control.hasDefault) {
        return {};
    }
    const QString& value = control.defaultValue;
    switch (control.kind) {
    case ConditionKind::Date: {
        const std::optional<DateRule> rule = DateRule::parse(value);
        if (!rule) {
            return QStringLiteral("日付の式として読めません。次の言葉のどれか（後ろに +日数 か -日数 を付けられます。"
                                  "例: DEFAULT=今日-7）か、20260401 や 2026/04/01 の形の日付を書いてください: %1")
                .arg(dateRuleWords());
        }
        // A closing day of 0 means that none was written, so the calendar has to be read before
        // any DEFAULT is judged.
        if (rule->needsClosingDay() && calendar.closingDay == 0) {
            return QStringLiteral("締め日の期間を使うには [FORM] に CLOSING_DAY=20 のように締め日"
                                  "（1 から 31、または 末）を書いてください。");
        }
        return {};
    }
    case ConditionKind::Number:
        // Characters and length come first; digits and points that pass may still form no number,
        // which the next test finds.
        if (QString refusal = fieldInputRefusal(control, value); !refusal.isEmpty()) {
            return refusal;
        }
        return isNumberText(value) ? QString() : QStringLiteral("数値を書いてください。例: DEFAULT=100");
    case ConditionKind::Combo:
    case ConditionKind::Text:
        return fieldInputRefusal(control, value);
    case ConditionKind::Label:
    case ConditionKind::None:
        break;
    }
    return {};
}

ConditionValue startingValue(
    const ConditionControlDefinition& control, const QDate& today, const ReportCalendar& calendar)
{
    switch (control.kind) {
    case ConditionKind::Combo: {
        const qsizetype at = control.hasDefault ? control.items.indexOf(control.defaultValue) : 0;
        // A DEFAULT missing from the list falls back to the first entry. An empty list gives
        // position -1, which checkConditions refuses.
        if (at < 0 || control.items.isEmpty()) {
            return ConditionValue { control.items.value(0), control.items.isEmpty() ? -1 : 0 };
        }
        return ConditionValue { control.items.at(at), static_cast<int>(at) };
    }
    case ConditionKind::Number:
        return ConditionValue { control.hasDefault ? control.defaultValue : QStringLiteral("0") };
    case ConditionKind::Text:
        return ConditionValue { control.hasDefault ? control.defaultValue : QString() };
    case ConditionKind::Date:
        if (control.hasDefault) {
            // A formula that does not parse ends in today's date below, whereas one that parses
            // but yields no valid day leaves the field empty.
            if (const std::optional<DateRule> rule = DateRule::parse(control.defaultValue)) {
                const QDate day = rule->dateFor(today, calendar);
                return ConditionValue { day.isValid() ? dateDigits(day) : QString() };
            }
        }
        return ConditionValue { dateDigits(today) };
    case ConditionKind::Label:
    case ConditionKind::None:
        break;
    }
    return {};
}

} // namespace joken
