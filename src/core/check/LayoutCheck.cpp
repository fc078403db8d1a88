/*
 * Judges how the controls of a condition window fit its pages and lists where they land.
 * checkLayout reads the LAYOUT value and tells its caller whether placement is automatic.
 * checkPlacement runs placeControls once and hands that one result to the overlap, row height and
 * row width checks, which report through the MainIniChecker. placementLines and placementJson run
 * placeControls again for themselves and add no findings. Tabs, rows and control numbers count
 * from 1 while the lists behind them count from 0, and row 0 marks a control outside the automatic
 * rows.
 */
#include "core/check/LayoutCheck.h"

#include "core/check/ControlCheck.h"
#include "core/definition/ControlPlacement.h"

#include <QJsonObject>
#include <algorithm>
#include <cmath>

namespace joken::check {
namespace {

// A window that sizes itself to its pages still has to fit a screen: the
// check measures against one 768 pixels high (11,520 twips outer at 96 DPI),
// the smallest in common use.
constexpr int kSmallScreenHeight = 11520;

// The bottom edge of each automatic row of tab `tab`, in row order.
QList<int> rowBottoms(const ControlPlacement& placement, int tab)
{
    // `tab` must lie between 1 and the number of pages. Two controls in one row with top 300 and
    // heights 400 and 500 give that row the bottom 800.
    QList<int> bottoms(placement.pages.at(tab - 1).rows, 0);
    for (const ControlPlace& p : placement.places) {
        // Row 0 has no entry in the list; without the test on p.row it would index -1.
        if (p.tab == tab && p.row > 0) {
            bottoms[p.row - 1] = std::max(bottoms[p.row - 1], p.top + p.height);
        }
    }
    return bottoms;
}

// The first control of row `row` on tab `tab`.
int firstInRow(const ControlPlacement& placement, int tab, int row)
{
    for (const ControlPlace& p : placement.places) {
        if (p.tab == tab && p.row == row) {
            return p.index;
        }
    }
    // 0 is no control's number, since they start at 1.
    return 0;
}

// Gives at most one warning per tab. With a written HEIGHT the lower rows are cut off; without one
// the page is measured against the small screen and scrolls.
void checkRows(MainIniChecker& ini, const ConditionDefinition& d, const ControlPlacement& placement,
    const FormSize& form)
{
    const bool heightGiven = form.height.has_value();
    // Only the height of the extent is used, so 0 stands in for a width that is not written.
    const int pageHeight = heightGiven ? pageExtentOf(form.width.value_or(0), *form.height).height
                                       : pageExtentOf(0, kSmallScreenHeight).height;
    for (int tab = 1; tab <= placement.pages.size(); ++tab) {
        const QList<int> bottoms = rowBottoms(placement, tab);
        // The count also serves as the number of the last row that fits, which relies on bottoms
        // growing from row to row. Bottoms 1000, 2000 and 3000 on a page 2500 high give 2, so row
        // 3 is the first one cut. A bottom equal to the page height still fits.
        const auto fitting = std::count_if(bottoms.begin(), bottoms.end(), [&](int b) { return b <= pageHeight; });
        // A tab without automatic rows leaves here too (0 equals 0), so bottoms.last() below is
        // not called on an empty list.
        if (fitting == bottoms.size()) {
            continue;
        }
        const int rows = static_cast<int>(bottoms.size());
        const int firstCut = firstInRow(placement, tab, static_cast<int>(fitting) + 1);
        const QString tabName = QStringLiteral("タブ %1「%2」").arg(tab).arg(d.tabCaptions.value(tab - 1));
        if (heightGiven) {
            // Adds what the last row lacks to the outer height: HEIGHT 6000 with a page of 5000
            // and a last bottom of 5600 gives 6600.
            const int needed = static_cast<int>(std::lround(*form.height)) + (bottoms.last() - pageHeight);
            ini.add(Severity::Warning, "page-rows", QStringLiteral("FORM"), QStringLiteral("HEIGHT"),
                QString::number(static_cast<int>(std::lround(*form.height))),
                QStringLiteral("%1 は %2 行ありますが、ページには %3 行までしか入りません"
                               "（[CONTROL%4] から下が切れて見えます）。")
                    .arg(tabName)
                    .arg(rows)
                    .arg(fitting)
                    .arg(firstCut),
                QStringLiteral("HEIGHT=%1 以上にするか、HEIGHT の行を消してください"
                               "（画面の高さがページに合わせて決まります）。")
                    .arg(needed));
        } else {
            // With no HEIGHT to point at, the finding names the first control that does not fit
            // and its TAB, the value the advice wants changed.
            ini.add(Severity::Warning, "page-rows", numbered("CONTROL", firstCut), QStringLiteral("TAB"),
                QString::number(tab),
                QStringLiteral("%1 は %2 行あり、高さ 768 ピクセルの画面には %3 行までしか入りません。"
                               "そのような画面ではページをスクロールして見ます。")
                    .arg(tabName)
                    .arg(rows)
                    .arg(fitting),
                QStringLiteral("スクロールせずに見せるなら、[CONTROL%1] から後の条件を別のタブに移してください。")
                    .arg(firstCut));
        }
    }
}

// A row wider than a page of the WIDTH written is cut on the right.
void checkRowWidths(MainIniChecker& ini, const ControlPlacement& placement, const FormSize& form)
{
    if (!form.width) {
        return; // the window is as wide as the widest page
    }
    const int pageWidth = pageExtentOf(*form.width, form.height.value_or(0)).width;
    for (const ControlPlace& p : placement.places) {
        // Judged control by control, so one row can give several findings. A right edge exactly on
        // the page width passes. Left 4000 plus width 2000 on a page 5500 wide is 500 over, so a
        // WIDTH of 5800 leads to the advice 6300.
        if (p.row > 0 && p.left + p.width > pageWidth) {
            ini.add(Severity::Warning, "outside-page", numbered("CONTROL", p.index), QStringLiteral("WIDTH"),
                QString::number(p.width),
                QStringLiteral("タブ %1 の %2 行目で、右端（%3 twip）がページの幅（約 %4 twip）を超え、切れて見えます。")
                    .arg(p.tab)
                    .arg(p.row)
                    .arg(p.left + p.width)
                    .arg(pageWidth),
                QStringLiteral("[FORM] WIDTH を %1 以上にするか、WIDTH の行を消してください。")
                    .arg(static_cast<int>(std::lround(*form.width)) + (p.left + p.width - pageWidth)));
        }
    }
}

QString describeControl(const ConditionControlDefinition& c)
{
    QString text = QStringLiteral("[CONTROL%1] %2").arg(c.index).arg(c.typeWord);
    if (c.kind == ConditionKind::Label) {
        text += QStringLiteral("「%1」").arg(c.caption);
    }
    return text;
}

} // namespace

bool checkLayout(MainIniChecker& ini)
{
    const QString value = ini.text(QStringLiteral("FORM"), QStringLiteral("LAYOUT"));
    if (isAutoLayout(value)) {
        return true;
    }
    // A blank value passes silently. Other text gets a warning but still returns false, so the
    // caller goes on as without automatic layout.
    if (!value.trimmed().isEmpty()) {
        ini.add(Severity::Warning, "layout-value", QStringLiteral("FORM"), QStringLiteral("LAYOUT"), value,
            QStringLiteral("LAYOUT に書けるのは AUTO だけです。コントロールは TOP と LEFT の位置に置かれます。"),
            QStringLiteral("自動で並べるなら LAYOUT=AUTO と書き、そうでなければこの行を消してください。"));
    }
    return false;
}

void checkPlacement(MainIniChecker& ini, const ConditionDefinition& definition, const FormSize& form)
{
    const ControlPlacement placement = placeControls(definition);
    QList<Box> boxes;
    boxes.reserve(placement.places.size());
    for (const ControlPlace& p : placement.places) {
        // p.index is the control's number, so CONTROL3 is found at position 2.
        const bool label = definition.controls.at(p.index - 1).kind == ConditionKind::Label;
        // The values follow the member order of Box; six of them are int, so a swapped pair would
        // still compile.
        boxes << Box { p.index, p.tab, p.left, p.top, p.width, p.height, label };
    }
    checkOverlaps(ini, boxes);
    checkRows(ini, definition, placement, form);
    checkRowWidths(ini, placement, form);
}

QStringList placementLines(const ConditionDefinition& definition)
{
    const ControlPlacement placement = placeControls(definition);
    QStringList lines;
    for (int tab = 1; tab <= placement.pages.size(); ++tab) {
        const PageNeed& page = placement.pages.at(tab - 1);
        lines << QStringLiteral("  タブ %1「%2」: %3 行、ページに要る大きさ %4 x %5 twip")
                     .arg(tab)
                     .arg(definition.tabCaptions.value(tab - 1))
                     .arg(page.rows)
                     .arg(page.width)
                     .arg(page.height);
        // Walks all places again for each tab, which groups the lines by tab and keeps the order
        // of placement within it.
        for (const ControlPlace& p : placement.places) {
            if (p.tab != tab) {
                continue;
            }
            const QString where = p.row > 0 ? QStringLiteral("%1 行目").arg(p.row) : QStringLiteral("位置指定");
            lines << QStringLiteral("    %1: %2 LEFT=%3 TOP=%4")
                         .arg(where, describeControl(definition.controls.at(p.index - 1)))
                         .arg(p.left)
                         .arg(p.top);
        }
    }
    return lines;
}

QJsonArray placementJson(const ConditionDefinition& definition)
{
    QJsonArray places;
    for (const ControlPlace& p : placeControls(definition).places) {
        QJsonObject o;
        o[QStringLiteral("control")] = p.index;
        o[QStringLiteral("tab")] = p.tab;
        // Row 0 becomes a JSON null, so the key is present for every control and tools need not
        // know the special number.
        o[QStringLiteral("row")] = p.row == 0 ? QJsonValue() : QJsonValue(p.row);
        o[QStringLiteral("left")] = p.left;
        o[QStringLiteral("top")] = p.top;
        o[QStringLiteral("width")] = p.width;
        o[QStringLiteral("height")] = p.height;
        places << o;
    }
    return places;
}

} // namespace joken::check
