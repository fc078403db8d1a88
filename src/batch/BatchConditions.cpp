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
        QStringList& given = m_givenForLists[index];
        if (c->kind != ConditionKind::CheckList) {
            given.clear(); // the last value given wins
        }
        given << fieldText;
        m_values.set(index, ConditionValue { fieldText, -1 });
        return;
    }
    if (c->kind == ConditionKind::CheckList) {
        tick(*c, fixedEntries(*c), fieldText);
        return;
    }
    const int position
        = c->kind == ConditionKind::Combo ? static_cast<int>(fixedEntries(*c).indexOf(fieldText)) : -1;
    m_values.set(index, ConditionValue { fieldText, position });
}

void BatchConditions::tick(const ConditionControlDefinition& list, const QStringList& entries, const QString& entry)
{
    if (!entries.contains(entry)) {
        refuseEntry(list.index, entry, entries);
    }
    ConditionValue value = m_values.at(list.index);
    QStringList checked;
    for (const QString& item : entries) {
        if ((item == entry || value.checked.contains(item)) && !checked.contains(item)) {
            checked << item;
        }
    }
    value.checked = checked;
    value.text = checked.join(QStringLiteral("、"));
    m_values.set(list.index, std::move(value));
}

void BatchConditions::refuseEntry(int index, const QString& given, const QStringList& entries) const
{
    constexpr int kShown = 20;
    QString shown = entries.mid(0, kShown).join(QStringLiteral("、"));
    if (entries.size() > kShown) {
        shown += QStringLiteral("… (全 %1 項目)").arg(entries.size());
    }
    const QString label = labelBefore(m_definition, index);
    throw Error(ErrorKind::Usage,
        QStringLiteral("条件 %1%2 の値「%3」は使えません。一覧の項目のどれかにしてください: %4")
            .arg(index)
            .arg(label.isEmpty() ? QString() : QStringLiteral("（%1）").arg(label), given,
                entries.isEmpty() ? QStringLiteral("（項目がありません）") : shown));
}

void BatchConditions::settleList(int index, const QStringList& entries)
{
    m_filled.insert(index, entries);
    const ConditionControlDefinition* c = control(index);
    const QStringList given = m_givenForLists.value(index);
    if (c && c->kind == ConditionKind::CheckList) {
        ConditionValue none;
        none.entries = entries; // what nothing ticked passes under NONE_CHECKED=ALL
        m_values.set(index, std::move(none));
        for (const QString& entry : given) {
            tick(*c, entries, entry);
        }
        return;
    }
    if (given.isEmpty()) {
        // Not set: its DEFAULT when the list holds it, else the first entry.
        const qsizetype at = c && c->hasDefault ? entries.indexOf(c->defaultValue) : -1;
        const int position = at >= 0 ? static_cast<int>(at) : (entries.isEmpty() ? -1 : 0);
        m_values.set(index, ConditionValue { entries.value(position), position });
        return;
    }
    const int position = static_cast<int>(entries.indexOf(given.last()));
    if (position < 0) {
        refuseEntry(index, given.last(), entries);
    }
    m_values.set(index, ConditionValue { given.last(), position });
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
