#include "batch/BatchConditions.h"

#include "conditions/DateText.h"
#include "platform/Error.h"

namespace joken::batch {

BatchConditions::BatchConditions(const ConditionDefinition& definition) : m_definition(definition)
{
    const QString today = TodayYYYYMMDD();
    for (const auto& c : definition.controls) {
        switch (c.kind) {
        case ConditionKind::Combo:
            m_values.insert(c.index, c.items.value(0));
            break;
        case ConditionKind::Text:
            m_values.insert(c.index, QString());
            break;
        case ConditionKind::Number:
            m_values.insert(c.index, QStringLiteral("0"));
            break;
        case ConditionKind::Date:
            m_values.insert(c.index, today);
            break;
        case ConditionKind::Label:
        case ConditionKind::None:
            break;
        }
    }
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
        throw Error(QStringLiteral("条件 %1 はありません（条件は 1 から %2 までです）。")
                        .arg(index)
                        .arg(m_definition.controls.size()));
    }
    if (!m_values.contains(index)) {
        throw Error(QStringLiteral("条件 %1 (%2) には値を設定できません。").arg(index).arg(c->typeWord));
    }
    if (c->kind == ConditionKind::Combo && !c->items.contains(value)) {
        throw Error(QStringLiteral("条件 %1 の値は一覧の項目のどれかにしてください: %2")
                        .arg(index)
                        .arg(c->items.join(QStringLiteral("、"))));
    }
    m_values.insert(index, value);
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

QString BatchConditions::conditionText(int index) const
{
    return m_values.value(index);
}

int BatchConditions::comboSelectedIndex(int index) const
{
    const ConditionControlDefinition* c = control(index);
    return c ? static_cast<int>(c->items.indexOf(m_values.value(index))) : -1;
}

void BatchConditions::selectTab(int)
{
    // No pages to show without a window.
}

void BatchConditions::focusCondition(int index)
{
    m_refused = index;
}

} // namespace joken::batch
