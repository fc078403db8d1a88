#include "batch/BatchConditions.h"

#include "core/definition/ConditionRules.h"
#include "platform/Error.h"

namespace joken::batch {

BatchConditions::BatchConditions(const ConditionDefinition& definition, ConditionValues initial)
    : m_definition(definition)
    , m_values(std::move(initial))
{
}

const ConditionControlDefinition* BatchConditions::control(int index) const
{
    if (index < 1 || index > m_definition.controls.size()) {
        return nullptr;
    }
    return &m_definition.controls[index - 1];
}

void BatchConditions::set(int index, const QString& value)
{
    const ConditionControlDefinition* c = control(index);
    if (!c) {
        throw Error(ErrorKind::Usage,
            QStringLiteral("条件 %1 はありません（条件は 1 から %2 までです）。")
                .arg(index)
                .arg(m_definition.controls.size()));
    }
    if (c->kind == ConditionKind::Label || c->kind == ConditionKind::None) {
        throw Error(ErrorKind::Usage,
            QStringLiteral("条件 %1 (%2) には値を設定できません。").arg(index).arg(c->typeWord));
    }
    // The window's rules: what its field could not hold is refused here too.
    if (const QString refusal = fieldInputRefusal(*c, value); !refusal.isEmpty()) {
        const QString label = labelBefore(index);
        throw Error(ErrorKind::Usage,
            QStringLiteral("条件 %1%2 の値「%3」は使えません。%4")
                .arg(index)
                .arg(label.isEmpty() ? QString() : QStringLiteral("（%1）").arg(label), value, refusal));
    }
    const int position = c->kind == ConditionKind::Combo ? static_cast<int>(c->items.indexOf(value)) : -1;
    m_values.set(index, ConditionValue { value, position });
}

QString BatchConditions::labelBefore(int index) const
{
    const ConditionControlDefinition* c = control(index);
    if (!c) {
        return {};
    }
    for (int i = index - 1; i >= 1; --i) {
        const ConditionControlDefinition* before = control(i);
        if (before->kind == ConditionKind::Label && before->tab == c->tab) {
            return before->caption;
        }
    }
    return {};
}

} // namespace joken::batch
