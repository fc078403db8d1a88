/*
 * Works out where the controls of a definition go and how much room its pages need. placeControls
 * leaves controls with a position of their own where they are and gathers the others page by page
 * for placeRows, which pairs labels with fields and stacks the rows downwards. Page sizes are
 * taken at the end from the finished places, so both sorts of control count. The gathered lists
 * and rows point into definition.controls, which must not change meanwhile.
 */
#include "core/definition/ControlPlacement.h"

#include "core/definition/LabelWidth.h"

#include <algorithm>

namespace joken {
namespace {

// The demo report's spacing, in twips: labels 360 from the page's left
// edge, fields at 1560, rows of 315 every 450 from 390 down.
constexpr int kMargin = 360;
constexpr int kFieldColumn = 1560;
constexpr int kLabelGap = 240; // at least between a label's text and its field
constexpr int kFirstRowTop = 390;
constexpr int kRowHeight = 315;
// With kRowHeight this makes the 450 step: rows of normal height start at 390, 840 and 1290.
constexpr int kRowGap = 135;
constexpr int kBottomMargin = 390;

constexpr int kLabelHeight = 195;
constexpr int kListHeight = 315;
constexpr int kFieldHeight = 285;
// The text part alone; controlWidth adds 285 for the button, 1260 in all.
constexpr int kDateWidth = 975;

bool isField(const ConditionControlDefinition& c)
{
    return takesMarker(c.kind);
}

// The controls one automatic row holds.
struct Row
{
    const ConditionControlDefinition* label = nullptr;
    const ConditionControlDefinition* field = nullptr;
};

QList<Row> rowsOf(const QList<const ConditionControlDefinition*>& sequence)
{
    QList<Row> rows;
    for (qsizetype k = 0; k < sequence.size(); ++k) {
        const ConditionControlDefinition* c = sequence.at(k);
        if (c->kind == ConditionKind::Label) {
            // A label takes the field directly after it, and ++k skips that field so that it gets
            // no second row. Label, label, text gives two rows: the first label alone, then the
            // second label with the text field.
            const bool fieldFollows = k + 1 < sequence.size() && isField(*sequence.at(k + 1));
            rows << Row { c, fieldFollows ? sequence.at(++k) : nullptr };
        } else {
            rows << Row { nullptr, c };
        }
    }
    return rows;
}

// Fields shorter than a row sit in its middle; taller ones start at its top,
// with the label level with their first line.
int offsetInRow(int height)
{
    // A label sits (315 - 195) / 2 = 60 below the row's top and a one-line field 15. For a control
    // taller than the row the negative result becomes 0.
    return std::max(0, (kRowHeight - height) / 2);
}

ControlPlace placeAt(const ConditionControlDefinition& c, int row, int left, int top)
{
    return ControlPlace { c.index, c.tab, row, left, top, controlWidth(c), controlHeight(c) };
}

// The automatic rows of one page, appended to `places` by index later.
void placeRows(const QList<const ConditionControlDefinition*>& sequence, QList<ControlPlace>& placed, PageNeed& page)
{
    const QList<Row> rows = rowsOf(sequence);
    // Stays -1 while no row pairs a label with a field, which keeps that case apart from a paired
    // label of width 0.
    int widestLabel = -1;
    for (const Row& r : rows) {
        if (r.label && r.field) {
            widestLabel = std::max(widestLabel, controlWidth(*r.label));
        }
    }
    // The page's fields share one left edge. A widest paired label of 1000 needs 360 + 1000 + 240
    // = 1600 and moves them there; one of 900 needs 1500, so they stay at 1560. Labels without a
    // field have no influence.
    const int fieldLeft
        = widestLabel < 0 ? kMargin : std::max(kFieldColumn, kMargin + widestLabel + kLabelGap);
    // Rows go on far beyond the 32,767 twips that a TOP can hold.
    int top = kFirstRowTop;
    int number = 0;
    for (const Row& r : rows) {
        ++number;
        int height = kRowHeight;
        if (r.field) {
            height = std::max(height, controlHeight(*r.field));
        }
        if (r.label) {
            height = std::max(height, controlHeight(*r.label));
        }
        const int rowTop = top;
        if (r.label) {
            placed << placeAt(*r.label, number, kMargin, rowTop + offsetInRow(controlHeight(*r.label)));
        }
        if (r.field) {
            placed << placeAt(*r.field, number, fieldLeft, rowTop + offsetInRow(controlHeight(*r.field)));
        }
        // A taller control pushes the later rows down: a field 900 high puts the next row 1035
        // lower.
        top += height + kRowGap;
    }
    // Counts automatic rows only; controls with their own position are not in it.
    page.rows = number;
}

} // namespace

int controlHeight(const ConditionControlDefinition& control)
{
    switch (control.kind) {
    case ConditionKind::Label:
        return kLabelHeight;
    case ConditionKind::Combo:
        return kListHeight;
    case ConditionKind::CheckList:
        return std::max<int>(kFieldHeight, control.height);
    case ConditionKind::Text:
    case ConditionKind::Number:
    case ConditionKind::Date:
        return kFieldHeight;
    case ConditionKind::None:
        break;
    }
    return 0;
}

int controlWidth(const ConditionControlDefinition& control)
{
    switch (control.kind) {
    case ConditionKind::Label:
        return labelWidth(control.caption);
    case ConditionKind::Combo:
    case ConditionKind::CheckList:
    case ConditionKind::Text:
    case ConditionKind::Number:
        return std::max<int>(0, control.width);
    case ConditionKind::Date:
        return kDateWidth + kFieldHeight; // the calendar button is as wide as the field is high
    case ConditionKind::None:
        break;
    }
    return 0;
}

const ControlPlace* ControlPlacement::placeOf(int index) const
{
    // Places are in CONTROL order: search by index.
    const auto at = std::lower_bound(places.begin(), places.end(), index,
        [](const ControlPlace& p, int i) { return p.index < i; });
    // lower_bound stops at the first index that is not smaller, so equality must be tested: a
    // control that was left out gives null. The pointer leads into `places` and is valid only
    // until that list changes.
    return at != places.end() && at->index == index ? &*at : nullptr;
}

PageNeed ControlPlacement::largestPage() const
{
    // The maxima are taken separately: pages of 5000 by 2000 and 3000 by 4000 give 5000 by 4000, a
    // size that no single page has.
    PageNeed largest;
    for (const PageNeed& p : pages) {
        largest.width = std::max(largest.width, p.width);
        largest.height = std::max(largest.height, p.height);
        largest.rows = std::max(largest.rows, p.rows);
    }
    return largest;
}

ControlPlacement placeControls(const ConditionDefinition& definition)
{
    ControlPlacement placement;
    const int tabCount = std::max<int>(0, definition.tabCount);
    placement.pages.resize(tabCount);
    QList<QList<const ConditionControlDefinition*>> automatic(tabCount);
    for (const ConditionControlDefinition& c : definition.controls) {
        // Leaves out the hidden page 0 and also guards the `tab - 1` indexing here and in the size
        // loop below.
        if (c.kind == ConditionKind::None || c.tab < 1 || c.tab > tabCount) {
            continue;
        }
        if (definition.autoLayout && !c.hasPosition) {
            automatic[c.tab - 1] << &c;
        } else {
            // Row 0 marks a control that keeps its own position, as automatic rows are numbered
            // from 1.
            placement.places << placeAt(c, 0, c.left, c.top);
        }
    }
    for (int n = 1; n <= tabCount; ++n) {
        placeRows(automatic.at(n - 1), placement.places, placement.pages[n - 1]);
    }
    // Until now the list holds positioned controls first and then the automatic ones page by page.
    // placeOf's binary search needs them in index order.
    std::stable_sort(placement.places.begin(), placement.places.end(),
        [](const ControlPlace& a, const ControlPlace& b) { return a.index < b.index; });
    for (const ControlPlace& p : std::as_const(placement.places)) {
        PageNeed& page = placement.pages[p.tab - 1];
        // A field at 1560 that is 1815 wide asks for 1560 + 1815 + 360 = 3735.
        page.width = std::max(page.width, p.left + p.width + kMargin);
        page.height = std::max(page.height, p.top + p.height + kBottomMargin);
    }
    return placement;
}

} // namespace joken
