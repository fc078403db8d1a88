#include "batch/BatchConditions.h"

#include "core/definition/ConditionRules.h"
#include "core/definition/ListParents.h"
#include "platform/Error.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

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

// Where each entry of a list first stands, by its text (a list may hold an
// entry twice: the first one is the one ticked). Nothing when `stop` came
// before every entry was taken in.
std::optional<QHash<QString, qsizetype>> firstPositions(
    const QStringList& entries, const std::stop_token& stop)
{
    QHash<QString, qsizetype> positions;
    positions.reserve(entries.size());
    // From the last one back, so that an earlier place overwrites a later one.
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
        if (stop.stop_requested()) {
            return std::nullopt;
        }
        positions.insert(entries[i], i);
    }
    return positions;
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

bool BatchConditions::set(int index, const QStringList& values, const std::stop_token& stop)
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
    if (values.isEmpty()) {
        return true;
    }
    if (isQueryList(*c)) {
        // Its entries are known once it is filled: checked then.
        QStringList& given = m_givenForLists[index];
        if (c->kind == ConditionKind::CheckList) {
            given << values;
        } else {
            given = QStringList { values.last() }; // the last value given wins
        }
        m_values.set(index, ConditionValue { values.last(), -1 });
        return !stop.stop_requested();
    }
    if (c->kind == ConditionKind::Combo || c->kind == ConditionKind::CheckList) {
        const QStringList entries = fixedEntries(*c);
        const std::optional<QHash<QString, qsizetype>> positions = firstPositions(entries, stop);
        if (!positions) {
            return false;
        }
        for (const QString& value : values) {
            if (stop.stop_requested()) {
                return false;
            }
            if (!positions->contains(value)) {
                refuseValue(*c, value, fieldInputRefusal(*c, value));
            }
        }
        if (c->kind == ConditionKind::CheckList) {
            return tick(*c, entries, *positions, values, stop);
        }
        m_values.set(
            index, ConditionValue { values.last(), static_cast<int>(positions->value(values.last())) });
        return true;
    }
    // The window's rules: what its field could not hold is refused here too.
    // A date may also be given with slashes or dashes, as a script has it.
    QString fieldText;
    for (const QString& value : values) {
        if (stop.stop_requested()) {
            return false;
        }
        fieldText = c->kind == ConditionKind::Date ? dateFieldText(value) : value;
        if (const QString refusal = fieldInputRefusal(*c, fieldText); !refusal.isEmpty()) {
            refuseValue(*c, value, refusal);
        }
    }
    m_values.set(index, ConditionValue { fieldText, -1 });
    return true;
}

void BatchConditions::refuseValue(
    const ConditionControlDefinition& c, const QString& given, QString refusal) const
{
    if (c.kind == ConditionKind::Date) {
        refusal = QStringLiteral(
            "日付は YYYYMMDD、YYYY/MM/DD、YYYY-MM-DD のどれかの形で指定してください（例: 20260401）。");
    }
    const QString label = labelBefore(m_definition, c.index);
    throw Error(ErrorKind::Usage,
        QStringLiteral("条件 %1%2 の値「%3」は使えません。%4")
            .arg(c.index)
            .arg(label.isEmpty() ? QString() : QStringLiteral("（%1）").arg(label), given, refusal));
}

bool BatchConditions::tick(const ConditionControlDefinition& list, const QStringList& entries,
    const QHash<QString, qsizetype>& positions, const QStringList& given, const std::stop_token& stop)
{
    ConditionValue value = m_values.at(list.index);
    // Ticks by position: the checked entries then come out in list order,
    // each once, however often and in whatever order they were given.
    std::vector<bool> ticked(static_cast<std::size_t>(entries.size()), false);
    for (const QString& entry : std::as_const(value.checked)) {
        if (const auto at = positions.constFind(entry); at != positions.cend()) {
            ticked[static_cast<std::size_t>(*at)] = true;
        }
    }
    for (const QString& entry : given) {
        if (stop.stop_requested()) {
            return false;
        }
        const auto at = positions.constFind(entry);
        if (at == positions.cend()) {
            refuseEntry(list.index, entry, entries);
        }
        ticked[static_cast<std::size_t>(*at)] = true;
    }
    QStringList checked;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (ticked[static_cast<std::size_t>(i)]) {
            checked << entries[i];
        }
    }
    value.text = checked.join(QStringLiteral("、"));
    value.checked = std::move(checked);
    m_values.set(list.index, std::move(value));
    return true;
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

bool BatchConditions::settleList(int index, const QStringList& entries, const std::stop_token& stop)
{
    m_filled.insert(index, entries);
    const ConditionControlDefinition* c = control(index);
    const QStringList given = m_givenForLists.value(index);
    if (c && c->kind == ConditionKind::CheckList) {
        ConditionValue none;
        none.entries = entries; // what nothing ticked passes under NONE_CHECKED=ALL
        m_values.set(index, std::move(none));
        if (given.isEmpty()) {
            return !stop.stop_requested();
        }
        const std::optional<QHash<QString, qsizetype>> positions = firstPositions(entries, stop);
        return positions && tick(*c, entries, *positions, given, stop);
    }
    if (given.isEmpty()) {
        // Not set: its DEFAULT when the list holds it, else the first entry.
        const qsizetype at = c && c->hasDefault ? entries.indexOf(c->defaultValue) : -1;
        const int position = at >= 0 ? static_cast<int>(at) : (entries.isEmpty() ? -1 : 0);
        m_values.set(index, ConditionValue { entries.value(position), position });
        return !stop.stop_requested();
    }
    const int position = static_cast<int>(entries.indexOf(given.last()));
    if (position < 0) {
        refuseEntry(index, given.last(), entries);
    }
    m_values.set(index, ConditionValue { given.last(), position });
    return !stop.stop_requested();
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
