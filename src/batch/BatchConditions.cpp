#include "batch/BatchConditions.h"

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
    switch (c->kind) {
    case ConditionKind::Combo: {
        const auto position = c->items.indexOf(value);
        if (position < 0) {
            throw Error(ErrorKind::Usage,
                QStringLiteral("条件 %1 の値は一覧の項目のどれかにしてください: %2")
                    .arg(index)
                    .arg(c->items.join(QStringLiteral("、"))));
        }
        m_values.set(index, ConditionValue { value, static_cast<int>(position) });
        break;
    }
    case ConditionKind::Text:
    case ConditionKind::Number:
        // The window's field takes no more than MAXLENGTH characters (0: no limit).
        if (c->maxLength > 0 && value.size() > c->maxLength) {
            throw Error(ErrorKind::Usage,
                QStringLiteral("条件 %1（%2）に入力できるのは %3 文字までです（%4 文字あります）。")
                    .arg(index)
                    .arg(labelBefore(index))
                    .arg(c->maxLength)
                    .arg(value.size()));
        }
        m_values.set(index, ConditionValue { value });
        break;
    case ConditionKind::Date:
        m_values.set(index, ConditionValue { value });
        break;
    case ConditionKind::Label:
    case ConditionKind::None:
        throw Error(ErrorKind::Usage,
            QStringLiteral("条件 %1 (%2) には値を設定できません。").arg(index).arg(c->typeWord));
    }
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
