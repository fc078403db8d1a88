#pragma once

#include "core/definition/ConditionDefinition.h"

#include <QList>

namespace joken {

// How tall a control stands on its page, in twips. Every height the
// placement uses comes from here, so a taller kind of control only needs a
// case of its own.
int controlHeight(const ConditionControlDefinition& control);

// How wide a control stands on its page, in twips: a label's estimated text
// (labelWidth), a date field with its calendar button beside it.
int controlWidth(const ConditionControlDefinition& control);

// Where one control stands on its tab's page, in twips from the page's
// top left corner.
struct ControlPlace
{
    int index = 0; // the CONTROL number
    int tab = 0;
    int row = 0; // 1-based row of the automatic placement; 0: placed by its own TOP and LEFT
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// What a page needs to show all its controls, margins included, in twips.
struct PageNeed
{
    int width = 0;
    int height = 0;
    int rows = 0; // automatic rows
};

struct ControlPlacement
{
    QList<ControlPlace> places; // every control on a page (tab 1 or later), in CONTROL order
    QList<PageNeed> pages; // tab n at [n - 1]

    // The place of control `index`; nullptr for a control on no page.
    const ControlPlace* placeOf(int index) const;
    // The largest width and the largest height any page needs.
    PageNeed largestPage() const;
};

// Where every control of `definition` stands. With [FORM] LAYOUT=AUTO each
// control without TOP and LEFT is placed in rows on its page, in CONTROL
// order: a label followed by a field shares its row (the fields of a page
// line up right of its widest such label), a field without a label and a
// label followed by no field (a heading) take a row of their own. A
// control with TOP and LEFT stands where they say; the rows take no notice
// of it. Without LAYOUT=AUTO every control stands where TOP and LEFT say.
ControlPlacement placeControls(const ConditionDefinition& definition);

} // namespace joken
