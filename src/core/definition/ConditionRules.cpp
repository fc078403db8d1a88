#include "core/definition/ConditionRules.h"

#include "core/definition/Conversions.h"
#include "core/definition/DateText.h"

namespace joken {
namespace {

// The warning for a control whose value cannot be used, or the empty text.
QString failure(const ConditionControlDefinition& control, const ConditionValue& value)
{
    switch (control.kind) {
    case ConditionKind::Combo:
        return value.listIndex < 0 ? QStringLiteral("出力条件を指定してください。") : QString();
    case ConditionKind::Number:
        return IsNumeric(value.text) ? QString() : QStringLiteral("数値として正しくありません。");
    case ConditionKind::Date:
        return IsValidDate8(value.text) ? QString() : QStringLiteral("日付として正しくありません。");
    case ConditionKind::Label:
    case ConditionKind::Text:
    case ConditionKind::None:
        break;
    }
    return {};
}

} // namespace

std::optional<ConditionRefusal> checkConditions(
    const ConditionDefinition& definition, const ConditionValues& values)
{
    for (const ConditionControlDefinition& control : definition.controls) {
        QString warning = failure(control, values.at(control.index));
        if (!warning.isEmpty()) {
            return ConditionRefusal { control.index, std::move(warning) };
        }
    }
    return std::nullopt;
}

ConditionValues initialConditionValues(const ConditionDefinition& definition, const QString& today)
{
    ConditionValues values(static_cast<int>(definition.controls.size()));
    for (const ConditionControlDefinition& c : definition.controls) {
        switch (c.kind) {
        case ConditionKind::Combo:
            values.set(c.index, ConditionValue { c.items.value(0), c.items.isEmpty() ? -1 : 0 });
            break;
        case ConditionKind::Number:
            values.set(c.index, ConditionValue { QStringLiteral("0") });
            break;
        case ConditionKind::Date:
            values.set(c.index, ConditionValue { today });
            break;
        case ConditionKind::Text:
        case ConditionKind::Label:
        case ConditionKind::None:
            break;
        }
    }
    return values;
}

} // namespace joken
