/*
 * Works out which query lists depend on which others through itemParams, and what entries a list
 * shows. ParentWalk visits the query lists depth-first and collects both a fill order and the
 * first circle; listFillOrder and listCycle each run a fresh walk and take one of the two. Control
 * numbers are 1-based and must match positions in controls, since lookups use index - 1.
 */
#include "core/definition/ListParents.h"

#include <vector>

namespace joken {
namespace {

const ConditionControlDefinition* controlAt(const ConditionDefinition& definition, int index)
{
    return index >= 1 && index <= definition.controls.size() ? &definition.controls.at(index - 1) : nullptr;
}

// Depth-first over the query lists, parents first. `cycle` gets the first
// circle met.
class ParentWalk
{
public:
    explicit ParentWalk(const ConditionDefinition& definition)
        : m_definition(definition)
        , m_state(definition.controls.size() + 1, State::New)
    {
    }

    void walkAll()
    {
        for (const ConditionControlDefinition& c : m_definition.controls) {
            if (isQueryList(c)) {
                visit(c.index);
            }
        }
    }

    QList<int> order;
    QList<int> cycle;

private:
    // Open marks a list on the current path. InCycle marks a list in a circle, or one that names
    // such a list directly or through others.
    enum class State { New, Open, Done, InCycle };

    // Returns false when the list cannot be filled because a circle lies in it or among its
    // parents.
    bool visit(int index)
    {
        State& state = m_state[index];
        if (state == State::Done) {
            return true;
        }
        if (state == State::InCycle) {
            return false;
        }
        if (state == State::Open) {
            if (cycle.isEmpty()) {
                // The path from the repeated list onward is the circle: with path 1, 2, 3 and list
                // 3 naming 2, it is 2, 3. Later circles do not replace the first.
                cycle = m_path.mid(m_path.indexOf(index));
            }
            return false;
        }
        state = State::Open;
        m_path << index;
        bool whole = true;
        for (const int parent : m_definition.controls.at(index - 1).itemParams) {
            const ConditionControlDefinition* p = controlAt(m_definition, parent);
            // Parents that are not query lists, or numbers without a control, impose no order. The
            // loop goes on after a failure, so the remaining parents are still visited.
            if (p && isQueryList(*p) && !visit(parent)) {
                whole = false;
            }
        }
        m_path.removeLast();
        m_state[index] = whole ? State::Done : State::InCycle;
        if (whole) {
            // Appended only after the parents have been visited, which puts them first.
            order << index;
        }
        return whole;
    }

    const ConditionDefinition& m_definition;
    std::vector<State> m_state;
    QList<int> m_path;
};

} // namespace

bool isQueryList(const ConditionControlDefinition& control)
{
    return (control.kind == ConditionKind::Combo || control.kind == ConditionKind::CheckList) && !control.itemSql.isEmpty();
}

QStringList fixedEntries(const ConditionControlDefinition& control)
{
    QStringList entries;
    entries.reserve(control.items.size() + 1);
    if (control.hasItemAll) {
        entries << control.itemAll;
    }
    entries << control.items;
    return entries;
}

QStringList listEntries(const ConditionControlDefinition& control, const QStringList& queryRows)
{
    QStringList entries = fixedEntries(control);
    entries << queryRows;
    return entries;
}

QList<int> listFillOrder(const ConditionDefinition& definition)
{
    ParentWalk walk(definition);
    walk.walkAll();
    return walk.order;
}

QList<int> listCycle(const ConditionDefinition& definition)
{
    ParentWalk walk(definition);
    walk.walkAll();
    return walk.cycle;
}

QList<int> listsFilledFrom(const ConditionDefinition& definition, int index)
{
    QList<int> lists;
    for (const ConditionControlDefinition& c : definition.controls) {
        if (isQueryList(c) && c.itemParams.contains(index)) {
            lists << c.index;
        }
    }
    return lists;
}

} // namespace joken
