/*
 * Saves the values of a condition form and puts them back into a definition that may have changed
 * since. sameControl decides in both restoring functions whether a saved value still belongs to
 * its control. withRememberedValues then checks the value itself, while rememberedListEntries
 * passes on a combo's text unchecked, for lists whose rows are not known yet.
 */
#include "core/definition/RememberedConditions.h"

#include "core/definition/ConditionRules.h"
#include "core/definition/ListParents.h"

namespace joken {
namespace {

// The index alone is not enough: after controls are reordered it may point at another kind, so the
// type word must match too. Returns nullptr for an index out of range or a control that takes no
// value.
const ConditionControlDefinition* sameControl(const ConditionDefinition& definition, const RememberedValue& value)
{
    if (value.index < 1 || value.index > definition.controls.size()) {
        return nullptr;
    }
    const ConditionControlDefinition& c = definition.controls.at(value.index - 1);
    return takesMarker(c.kind) && c.typeWord == value.typeWord ? &c : nullptr;
}

} // namespace

QList<RememberedValue> rememberedValuesOf(const ConditionDefinition& definition, const ConditionValues& values)
{
    QList<RememberedValue> kept;
    for (const ConditionControlDefinition& c : definition.controls) {
        if (takesMarker(c.kind)) {
            kept << RememberedValue { c.index, c.typeWord, values.text(c.index), values.at(c.index).checked };
        }
    }
    return kept;
}

ConditionValues withRememberedValues(
    const ConditionDefinition& definition, const QList<RememberedValue>& remembered, ConditionValues initial)
{
    for (const RememberedValue& value : remembered) {
        const ConditionControlDefinition* c = sameControl(definition, value);
        if (c && c->kind == ConditionKind::CheckList) {
            // Ticks of entries no longer listed are dropped (a list filled
            // later drops them when its entries come).
            QStringList checked;
            for (const QString& entry : value.checked) {
                // A query list's rows are unknown here, so its ticks are all kept. Otherwise only
                // entries in items count.
                if (isQueryList(*c) || c->items.contains(entry)) {
                    checked << entry;
                }
            }
            ConditionValue kept;
            kept.text = checked.join(QStringLiteral("、"));
            kept.checked = checked;
            // The saved ticks replace the starting ones even when none is left, so a list saved
            // without ticks comes back without ticks.
            initial.set(c->index, std::move(kept));
            continue;
        }
        // An empty refusal means that the field accepts the text.
        if (!c || !fieldInputRefusal(*c, value.text).isEmpty()) {
            continue;
        }
        // The position counts the ITEM_ALL entry when there is one: with it, the first of items is
        // at 1. It is -1 for a text outside the fixed entries and for controls other than combos.
        const int position
            = c->kind == ConditionKind::Combo ? static_cast<int>(fixedEntries(*c).indexOf(value.text)) : -1;
        initial.set(c->index, ConditionValue { value.text, position });
    }
    return initial;
}

QHash<int, QString> rememberedListEntries(
    const ConditionDefinition& definition, const QList<RememberedValue>& remembered)
{
    QHash<int, QString> entries;
    for (const RememberedValue& value : remembered) {
        const ConditionControlDefinition* c = sameControl(definition, value);
        if (c && c->kind == ConditionKind::Combo) {
            // If an index was saved twice, the later value wins.
            entries.insert(c->index, value.text);
        }
    }
    return entries;
}

} // namespace joken
