#include "batch/BatchConditions.h"

#include "core/definition/ConditionRules.h"
#include "core/definition/ListParents.h"
#include "platform/Error.h"

#include <algorithm>

namespace joken::batch {
namespace {

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// A date given as YYYY/MM/DD or YYYY-MM-DD becomes the 8 digits the window's
// date field holds; anything else is left as given for the field's rule.
QString dateFieldText(const QString& value)
{
    if (value.size() != 10) {
        return value;
    }
    const QChar separator = value[4];
    if ((separator != QLatin1Char('/') && separator != QLatin1Char('-')) || value[7] != separator) {
        return value;
    }
    QString digits = value.left(4) + value.mid(5, 2) + value.mid(8, 2);
    return std::all_of(digits.begin(), digits.end(), isAsciiDigit) ? digits : value;
}

} // namespace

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
    if (!takesMarker(c->kind)) {
        throw Error(ErrorKind::Usage,
            QStringLiteral("条件 %1 (%2) には値を設定できません。").arg(index).arg(c->typeWord));
    }
    // The window's rules: what its field could not hold is refused here too.
    // A date may also be given with slashes or dashes, as a script has it.
    const bool isDate = c->kind == ConditionKind::Date;
    const QString fieldText = isDate ? dateFieldText(value) : value;
    if (QString refusal = fieldInputRefusal(*c, fieldText); !refusal.isEmpty()) {
        if (isDate) {
            refusal = QStringLiteral(
                "日付は YYYYMMDD、YYYY/MM/DD、YYYY-MM-DD のどれかの形で指定してください（例: 20260401）。");
        }
        const QString label = labelBefore(m_definition, index);
        throw Error(ErrorKind::Usage,
            QStringLiteral("条件 %1%2 の値「%3」は使えません。%4")
                .arg(index)
                .arg(label.isEmpty() ? QString() : QStringLiteral("（%1）").arg(label), value, refusal));
    }
    if (isQueryList(*c)) {
        m_givenForLists.insert(index, fieldText);
        m_values.set(index, ConditionValue { fieldText, -1 });
        return;
    }
    const int position
        = c->kind == ConditionKind::Combo ? static_cast<int>(fixedEntries(*c).indexOf(fieldText)) : -1;
    m_values.set(index, ConditionValue { fieldText, position });
}

void BatchConditions::settleList(int index, const QStringList& entries)
{
    m_filled.insert(index, entries);
    const auto given = m_givenForLists.constFind(index);
    if (given == m_givenForLists.cend()) {
        m_values.set(index, ConditionValue { entries.value(0), entries.isEmpty() ? -1 : 0 });
        return;
    }
    const int position = static_cast<int>(entries.indexOf(*given));
    if (position < 0) {
        constexpr int kShown = 20;
        QString shown = entries.mid(0, kShown).join(QStringLiteral("、"));
        if (entries.size() > kShown) {
            shown += QStringLiteral("… (全 %1 項目)").arg(entries.size());
        }
        const QString label = labelBefore(m_definition, index);
        throw Error(ErrorKind::Usage,
            QStringLiteral("条件 %1%2 の値「%3」は使えません。一覧の項目のどれかにしてください: %4")
                .arg(index)
                .arg(label.isEmpty() ? QString() : QStringLiteral("（%1）").arg(label), *given,
                    entries.isEmpty() ? QStringLiteral("（項目がありません）") : shown));
    }
    m_values.set(index, ConditionValue { *given, position });
}

QStringList BatchConditions::entries(int index) const
{
    if (const auto filled = m_filled.constFind(index); filled != m_filled.cend()) {
        return *filled;
    }
    const ConditionControlDefinition* c = control(index);
    return c ? fixedEntries(*c) : QStringList();
}

} // namespace joken::batch
