/*
 * Checks where placeControls() puts the controls of a definition, both in automatic rows and with
 * TOP and LEFT given. The definitions are put together in memory by label(), field(), at() and
 * definitionOf(). The table spells out positions and page heights in twips, built from a few
 * spacings, so changing one spacing moves many rows of the table. A second test lays out 2,000
 * rows and checks the gaps between neighbours instead of listing them.
 */
#include "core/definition/ControlPlacement.h"

#include <QTest>

using namespace joken;

namespace {

// Controls of a definition, written as an author would list them.
ConditionControlDefinition label(int tab, const QString& caption)
{
    ConditionControlDefinition c;
    c.typeWord = QStringLiteral("LABEL");
    c.kind = ConditionKind::Label;
    c.tab = static_cast<qint16>(tab);
    c.caption = caption;
    // Without a position the control is put into an automatic row; at() is what gives it a place
    // of its own.
    c.hasPosition = false;
    return c;
}

ConditionControlDefinition field(ConditionKind kind, int tab, int width = 1995)
{
    ConditionControlDefinition c;
    c.kind = kind;
    c.typeWord = kind == ConditionKind::Combo ? QStringLiteral("COMBO")
        : kind == ConditionKind::Text         ? QStringLiteral("TEXT")
        : kind == ConditionKind::Number       ? QStringLiteral("NUMBER")
        : kind == ConditionKind::Date         ? QStringLiteral("DATE")
                                              : QStringLiteral("CHECK");
    c.tab = static_cast<qint16>(tab);
    // A DATE has no WIDTH of its own, so it is 0 here as it is after loading. The width it is
    // placed with comes from controlWidth().
    c.width = kind == ConditionKind::Date ? 0 : static_cast<qint16>(width);
    c.hasPosition = false;
    return c;
}

ConditionControlDefinition at(ConditionControlDefinition c, int left, int top)
{
    c.left = static_cast<qint16>(left);
    c.top = static_cast<qint16>(top);
    c.hasPosition = true;
    return c;
}

// The order of the list decides the CONTROL numbers, while the tab of a control is the one it
// already carries.
ConditionDefinition definitionOf(int tabs, QList<ConditionControlDefinition> controls, bool autoLayout = true)
{
    ConditionDefinition d;
    d.autoLayout = autoLayout;
    d.tabCount = static_cast<qint16>(tabs);
    for (int n = 1; n <= tabs; ++n) {
        d.tabCaptions << QStringLiteral("Tab %1").arg(n);
    }
    for (int i = 0; i < controls.size(); ++i) {
        // Numbers from 1, so that controls.at(index - 1) finds the control again; placesRows()
        // relies on this.
        controls[i].index = i + 1;
    }
    d.controlCount = static_cast<qint16>(controls.size());
    d.controls = controls;
    return d;
}

// Where a control is expected: its CONTROL number, tab, row (0: its own
// TOP and LEFT), LEFT and TOP in twips. A control on no page is not listed.
struct Expected
{
    int index, tab, row, left, top;
};

// What a page is expected to need: automatic rows and height in twips.
struct ExpectedPage
{
    int rows, height;
};

// Turns a place into text, so a failed comparison shows number, tab, row and position together.
// Width and height are left out because placesRows() compares them separately.
QString describe(const ControlPlace& p)
{
    return QStringLiteral("CONTROL%1 tab %2 row %3 at %4,%5").arg(p.index).arg(p.tab).arg(p.row).arg(p.left).arg(p.top);
}

// Both captions come to 210 twips a character: 3 * 210 = 630 and 9 * 210 = 1890. Fields normally
// start at 1560. With the short label 360 + 630 + 240 = 1230 stays left of that; with the long one
// 360 + 1890 + 240 = 2490 does not.
const QString kThreeWide = QStringLiteral("開始日"); // 630 twips
const QString kNineWide = QStringLiteral("顧客名の一部を入力"); // 1,890 twips: fields move right

} // namespace

// The table columns are stored as QVariant, which needs these types declared as meta-types. The
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(ConditionDefinition)
Q_DECLARE_METATYPE(QList<Expected>)
Q_DECLARE_METATYPE(QList<ExpectedPage>)

class TestControlPlacement : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Row n has its top at 390 + (n - 1) * 450, so row 2 starts at 840, with its label at 900 and
    // a text field at 855. A page is as high as its lowest bottom edge plus 390; labels are 195
    // high, fields 285 and lists 315.
    void placesRows_data()
    {
        QTest::addColumn<ConditionDefinition>("definition");
        QTest::addColumn<QList<Expected>>("expected");
        QTest::addColumn<QList<ExpectedPage>>("pages");

        // The demo's spacing: labels at 360, fields at 1560, a row every 450
        // from 390; a label 60 and a field 15 below its row's top.
        QTest::newRow("label and field share a row; a lone label is a heading")
            << definitionOf(1,
                   { label(1, kThreeWide), field(ConditionKind::Date, 1), label(1, QStringLiteral("終了日")),
                       field(ConditionKind::Date, 1), label(1, QStringLiteral("日付は 8 桁で入力します。")) })
            << QList<Expected> { { 1, 1, 1, 360, 450 }, { 2, 1, 1, 1560, 405 }, { 3, 1, 2, 360, 900 },
                   { 4, 1, 2, 1560, 855 }, { 5, 1, 3, 360, 1350 } }
            << QList<ExpectedPage> { { 3, 1350 + 195 + 390 } };
        // A list starts at the row's own top, not 15 below it. It ends at 390 + 315 = 705, lower
        // than the label at 450 + 195 = 645, so it sets the page height.
        QTest::newRow("a list fills its row")
            << definitionOf(1, { label(1, QStringLiteral("地区")), field(ConditionKind::Combo, 1, 1815) })
            << QList<Expected> { { 1, 1, 1, 360, 450 }, { 2, 1, 1, 1560, 390 } }
            << QList<ExpectedPage> { { 1, 390 + 315 + 390 } };
        // The second label is the wide one, yet the field beside the short label in row 1 moves to
        // 2490 too.
        QTest::newRow("the widest label of a page moves all its fields")
            << definitionOf(1,
                   { label(1, kThreeWide), field(ConditionKind::Text, 1), label(1, kNineWide),
                       field(ConditionKind::Text, 1) })
            << QList<Expected> { { 1, 1, 1, 360, 450 }, { 2, 1, 1, 360 + 1890 + 240, 405 }, { 3, 1, 2, 360, 900 },
                   { 4, 1, 2, 360 + 1890 + 240, 855 } }
            << QList<ExpectedPage> { { 2, 855 + 285 + 390 } };
        // A label followed by another label has no field beside it. It counts as a heading, and
        // its 1890 twips do not enter into the field column.
        QTest::newRow("a heading's width moves no field")
            << definitionOf(1, { label(1, kNineWide), label(1, kThreeWide), field(ConditionKind::Number, 1) })
            << QList<Expected> { { 1, 1, 1, 360, 450 }, { 2, 1, 2, 360, 900 }, { 3, 1, 2, 1560, 855 } }
            << QList<ExpectedPage> { { 2, 855 + 285 + 390 } };
        QTest::newRow("a field without a label takes its own row in the field column")
            << definitionOf(1,
                   { label(1, kThreeWide), field(ConditionKind::Text, 1), field(ConditionKind::Number, 1) })
            << QList<Expected> { { 1, 1, 1, 360, 450 }, { 2, 1, 1, 1560, 405 }, { 3, 1, 2, 1560, 855 } }
            << QList<ExpectedPage> { { 2, 855 + 285 + 390 } };
        // The label comes after the fields, so it is a heading and stands beside none of them.
        // With no label to clear, the fields go to 360.
        QTest::newRow("a page without labels starts its fields at the margin")
            << definitionOf(1,
                   { field(ConditionKind::Combo, 1), field(ConditionKind::Number, 1),
                       label(1, QStringLiteral("円以上")) })
            << QList<Expected> { { 1, 1, 1, 360, 390 }, { 2, 1, 2, 360, 855 }, { 3, 1, 3, 360, 1350 } }
            << QList<ExpectedPage> { { 3, 1350 + 195 + 390 } };
        // The wide label on tab 2 moves the field there to 2490 and leaves the one on tab 1 at
        // 1560. Both tabs start at row 1, though their controls share one list.
        QTest::newRow("each tab has rows and a field column of its own")
            << definitionOf(2,
                   { label(2, kNineWide), field(ConditionKind::Text, 2), label(1, kThreeWide),
                       field(ConditionKind::Text, 1) })
            << QList<Expected> { { 1, 2, 1, 360, 450 }, { 2, 2, 1, 2490, 405 }, { 3, 1, 1, 360, 450 },
                   { 4, 1, 1, 1560, 405 } }
            << QList<ExpectedPage> { { 1, 405 + 285 + 390 }, { 1, 405 + 285 + 390 } };
        // The placed field has row 0 and is not counted in rows, but it does count for the height:
        // 2400 + 285 = 2685 is the lowest edge.
        QTest::newRow("a control with TOP and LEFT stays there; the rows pass it by")
            << definitionOf(1,
                   { at(field(ConditionKind::Text, 1, 900), 5000, 2400), label(1, kThreeWide),
                       field(ConditionKind::Date, 1) })
            << QList<Expected> { { 1, 1, 0, 5000, 2400 }, { 2, 1, 1, 360, 450 }, { 3, 1, 1, 1560, 405 } }
            << QList<ExpectedPage> { { 1, 2400 + 285 + 390 } };
        // The placed field does not pair with the label before it, even though it sits where row 1
        // would put a field. The next pair therefore takes row 2.
        QTest::newRow("a label before a placed field heads a row of its own")
            << definitionOf(1,
                   { label(1, kThreeWide), at(field(ConditionKind::Text, 1), 1560, 405),
                       label(1, QStringLiteral("終了日")), field(ConditionKind::Date, 1) })
            << QList<Expected> { { 1, 1, 1, 360, 450 }, { 2, 1, 0, 1560, 405 }, { 3, 1, 2, 360, 900 },
                   { 4, 1, 2, 1560, 855 } }
            << QList<ExpectedPage> { { 2, 855 + 285 + 390 } };
        // Controls 1 and 2 get no place, but the others keep their numbers, so the expected list
        // starts at 3.
        QTest::newRow("hidden controls and unknown type words take no row")
            << definitionOf(1,
                   { field(ConditionKind::Text, 0), field(ConditionKind::None, 1), label(1, kThreeWide),
                       field(ConditionKind::Text, 1) })
            << QList<Expected> { { 3, 1, 1, 360, 450 }, { 4, 1, 1, 1560, 405 } }
            << QList<ExpectedPage> { { 1, 405 + 285 + 390 } };
        // The height goes by the bottom edge, not by TOP: the label ends at 200 + 195 = 395, while
        // the date starts higher but ends at 150 + 285 = 435.
        QTest::newRow("without LAYOUT=AUTO every control keeps TOP and LEFT")
            << definitionOf(1,
                   { at(label(1, kThreeWide), 100, 200), at(field(ConditionKind::Date, 1), 3000, 150) },
                   /*autoLayout=*/false)
            << QList<Expected> { { 1, 1, 0, 100, 200 }, { 2, 1, 0, 3000, 150 } }
            << QList<ExpectedPage> { { 0, 150 + 285 + 390 } };
    }

    // Compares the number of places first, so a control that should have none shows up as one too
    // many. Then it looks up each expected control by its CONTROL number, not by its position in
    // the list.
    void placesRows()
    {
        QFETCH(ConditionDefinition, definition);
        QFETCH(QList<Expected>, expected);
        QFETCH(QList<ExpectedPage>, pages);

        const ControlPlacement placement = placeControls(definition);
        QCOMPARE(placement.places.size(), expected.size());
        for (qsizetype k = 0; k < expected.size(); ++k) {
            const Expected& e = expected.at(k);
            const ControlPlace* p = placement.placeOf(e.index);
            QVERIFY2(p, qPrintable(QStringLiteral("CONTROL%1 has no place").arg(e.index)));
            const ControlPlace want { e.index, e.tab, e.row, e.left, e.top, 0, 0 };
            QCOMPARE(describe(*p), describe(want));
            // Sizes are compared with what these functions give for the same control; the fixed
            // heights are pinned by the page heights in the table.
            QCOMPARE(p->height, controlHeight(definition.controls.at(e.index - 1)));
            QCOMPARE(p->width, controlWidth(definition.controls.at(e.index - 1)));
        }
        QCOMPARE(placement.pages.size(), pages.size());
        for (qsizetype n = 0; n < pages.size(); ++n) {
            QCOMPARE(placement.pages.at(n).rows, pages.at(n).rows);
            QCOMPARE(placement.pages.at(n).height, pages.at(n).height);
        }
    }

    // Nothing overlaps, each label ends before its field, on a page far
    // beyond what a TOP could hold.
    void manyRowsStayApart()
    {
        QList<ConditionControlDefinition> controls;
        for (int k = 0; k < 2000; ++k) {
            controls << label(1, QStringLiteral("条件 %1").arg(k)) << field(ConditionKind::Text, 1, 2400);
        }
        const ControlPlacement placement = placeControls(definitionOf(1, controls));
        QCOMPARE(placement.pages.at(0).rows, 2000);
        // Steps over pairs: a label at an even position and its field right after it. The last
        // pair has no label below it, so the inner check is skipped there.
        for (qsizetype k = 0; k + 1 < placement.places.size(); k += 2) {
            const ControlPlace& l = placement.places.at(k);
            const ControlPlace& f = placement.places.at(k + 1);
            QCOMPARE(l.row, f.row);
            QVERIFY(l.left + l.width < f.left);
            if (k + 2 < placement.places.size()) {
                // A field ends 15 + 285 = 300 below its row's top and the next label starts at 450
                // + 60 = 510, which leaves 210 between them.
                QVERIFY(f.top + f.height < placement.places.at(k + 2).top);
            }
        }
        // This comes to 899,955, far past the 32,767 that a qint16 can hold, so a place needs a
        // wider type than the TOP of a definition.
        QCOMPARE(placement.places.last().top, 390 + 1999 * 450 + 15);
    }
};

QTEST_GUILESS_MAIN(TestControlPlacement)
#include "test_control_placement.moc"
