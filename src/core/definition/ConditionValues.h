#pragma once

#include "core/definition/ConditionDefinition.h"

#include <QDate>
#include <QString>
#include <vector>

namespace joken {

// The value of one condition control as the rules and the query see it.
struct ConditionValue
{
    QString text; // a list's selected entry, a field's text
    int listIndex = -1; // a list's selected position; -1: nothing selected
};

// The values of every condition control of a definition, by condition index
// (1 .. control count). Controls that hold no value (labels, unknown type
// words) keep an empty value.
class ConditionValues
{
public:
    ConditionValues() = default;
    explicit ConditionValues(int controlCount)
        : m_values(static_cast<std::size_t>(controlCount > 0 ? controlCount : 0))
    {
    }

    int count() const { return static_cast<int>(m_values.size()); }
    // Index 1 .. count(); any other index reads as an empty value.
    const ConditionValue& at(int index) const
    {
        static const ConditionValue kEmpty;
        return index >= 1 && index <= count() ? m_values[static_cast<std::size_t>(index - 1)] : kEmpty;
    }
    QString text(int index) const { return at(index).text; }
    void set(int index, ConditionValue value)
    {
        if (index >= 1 && index <= count()) {
            m_values[static_cast<std::size_t>(index - 1)] = std::move(value);
        }
    }

private:
    std::vector<ConditionValue> m_values;
};

// The values a new condition window starts with: each control's DEFAULT
// (a date field's formula evaluated for `today`) where it has one, else a
// list its first entry, a number field "0", a date field `today`
// (YYYYMMDD), a text field nothing.
ConditionValues initialConditionValues(const ConditionDefinition& definition, const QString& today);
ConditionValues initialConditionValues(const ConditionDefinition& definition, const QDate& today);

} // namespace joken
