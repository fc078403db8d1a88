/*
 * Holds the rules for condition values and builds the first set of them. fieldInputRefusal judges
 * whether a field could hold a text, by characters and length; checkConditions judges finished
 * values by meaning. So "20260231" fits a date field but is no usable date. Controls and values
 * are matched by the control index, which starts at 1.
 */
#include "core/definition/ConditionRules.h"

#include "core/definition/ConditionDefaults.h"
#include "core/definition/Conversions.h"
#include "core/definition/DateText.h"

#include <algorithm>

namespace joken {
namespace {

// The warning for a control whose value cannot be used, or the empty text.
QString failure(const ConditionControlDefinition& control, const ConditionValue& value)
{
    switch (control.kind) {
    case ConditionKind::Combo:
        // Only the position counts: a list value with text but with listIndex left at -1 is
        // refused.
        return value.listIndex < 0 ? QStringLiteral("出力条件を指定してください。") : QString();
    case ConditionKind::Number:
        return isNumberText(value.text) ? QString() : QStringLiteral("数値として正しくありません。");
    case ConditionKind::Date:
        return isValidDateDigits(value.text) ? QString() : QStringLiteral("日付として正しくありません。");
    case ConditionKind::Label:
    case ConditionKind::Text:
    case ConditionKind::None:
        break;
    }
    return {};
}

} // namespace

bool isNumberFieldCharacter(QChar c)
{
    // Compares with ASCII digits because QChar::isDigit would also accept full-width ones. Signs
    // are not accepted either.
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.');
}

int fieldLengthLimit(const ConditionControlDefinition& control)
{
    if (control.kind == ConditionKind::Date) {
        return kDateFieldLength;
    }
    // MAXLENGTH=10 gives 10; 0 gives 32767.
    return control.maxLength > 0 ? std::min<int>(control.maxLength, kFieldLengthLimit) : kFieldLengthLimit;
}

QString fieldInputRefusal(const ConditionControlDefinition& control, const QString& text)
{
    switch (control.kind) {
    case ConditionKind::Combo:
        return control.items.contains(text)
            ? QString()
            : QStringLiteral("一覧の項目のどれかにしてください: %1").arg(control.items.join(QStringLiteral("、")));
    case ConditionKind::Number:
    case ConditionKind::Date:
        // An empty text passes, as all_of holds when there are no characters. "2026/04/01" fails
        // on its slashes.
        if (!std::all_of(text.begin(), text.end(), isNumberFieldCharacter)) {
            return QStringLiteral("入力できるのは半角の数字と「.」だけです。");
        }
        [[fallthrough]];
    case ConditionKind::Text:
        if (text.size() > fieldLengthLimit(control)) {
            return QStringLiteral("入力できるのは %1 文字までです（%2 文字あります）。")
                .arg(fieldLengthLimit(control))
                .arg(text.size());
        }
        return {};
    case ConditionKind::Label:
    case ConditionKind::None:
        break;
    }
    return QStringLiteral("値を設定できません。");
}

std::optional<ConditionRefusal> checkConditions(
    const ConditionDefinition& definition, const ConditionValues& values)
{
    for (const ConditionControlDefinition& control : definition.controls) {
        // If the set has fewer values than there are controls, at() returns an empty value, so a
        // list without one is refused instead of read out of range.
        QString warning = failure(control, values.at(control.index));
        if (!warning.isEmpty()) {
            return ConditionRefusal { control.index, std::move(warning) };
        }
    }
    return std::nullopt;
}

ConditionValues initialConditionValues(const ConditionDefinition& definition, const QString& today)
{
    const QDate day = QDate::fromString(today, QStringLiteral("yyyyMMdd"));
    ConditionValues values(static_cast<int>(definition.controls.size()));
    for (const ConditionControlDefinition& c : definition.controls) {
        // Keeps the text of `today` exactly as given, even if it parses to no valid date;
        // startingValue would rebuild it from `day`.
        if (c.kind == ConditionKind::Date && !c.hasDefault) {
            values.set(c.index, ConditionValue { today });
        } else if (takesMarker(c.kind)) {
            values.set(c.index, startingValue(c, day, definition.calendar()));
        }
    }
    return values;
}

ConditionValues initialConditionValues(const ConditionDefinition& definition, const QDate& today)
{
    return initialConditionValues(definition, dateDigits(today));
}

} // namespace joken
