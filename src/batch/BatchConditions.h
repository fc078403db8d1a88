#pragma once

#include "conditions/ConditionDefinition.h"
#include "conditions/ConditionView.h"

#include <QMap>
#include <QString>

namespace joken::batch {

// The condition values of a run without a window: each control starts with
// the value the window would give it (today's date, "0", the first list
// entry, empty text) and can be set by index.
class BatchConditions : public ConditionView
{
public:
    explicit BatchConditions(const ConditionDefinition& definition);

    // Sets condition `index`. Throws joken::Error (Japanese) for an index
    // without a value (no such control, a label, an unknown type word) and for
    // a list value that is not one of its entries.
    void set(int index, const QString& value);

    // The condition that the check refused last (0: none).
    int refusedIndex() const { return m_refused; }

    // The label text before control `index` on its tab (nearest lower index).
    QString labelBefore(int index) const;

    QString conditionText(int index) const override;
    int comboSelectedIndex(int index) const override;
    void selectTab(int tab) override;
    void focusCondition(int index) override;

private:
    const ConditionControlDefinition* control(int index) const;

    const ConditionDefinition& m_definition;
    QMap<int, QString> m_values;
    int m_refused = 0;
};

} // namespace joken::batch
