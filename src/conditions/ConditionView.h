#pragma once

#include <QString>

namespace joken {

// What the condition rules and the query see of the condition controls. The
// window implements it over its widgets; the batch front end over plain
// values. Indexes are condition indexes (1 .. gControlCount).
class ConditionView
{
public:
    virtual ~ConditionView() = default;

    // The value text of control i: a list's selected entry text, a field's text.
    virtual QString conditionText(int index) const = 0;
    // The selected position of list i, -1 when nothing is selected.
    virtual int comboSelectedIndex(int index) const = 0;
    // Selects tab n (1-based) as the user's click would, showing its page.
    // Throws joken::Error when there is no such tab.
    virtual void selectTab(int tab) = 0;
    // Gives control i the focus (a number or date field puts its caret at the
    // end). Throws joken::Error when the control cannot take the focus.
    virtual void focusCondition(int index) = 0;
};

} // namespace joken
