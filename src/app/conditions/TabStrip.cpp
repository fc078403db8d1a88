/*
 * Shows a row of tabs that scrolls when it is wider than the widget, and selects tabs by mouse,
 * wheel, keys and mnemonics. Tab widths are measured on demand into m_edges, in unscrolled
 * coordinates; subtracting m_scroll gives the place on the widget. Whatever changes captions, font
 * or style clears m_measured, and measure() has to run before m_edges is read. User input reaches
 * the selection through setCurrentIndex(), which scrolls the tab into view and then emits
 * currentChanged. layOut() decides whether the scroll buttons show, and makeVisible() relies on
 * that decision, so it runs second.
 */
#include "app/conditions/TabStrip.h"

#include "app/conditions/TabStripAccessible.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTabBar>
#include <QToolButton>
#include <algorithm>

namespace joken {

TabStrip::TabStrip(QWidget* parent)
    : QWidget(parent)
    , m_leftButton(new QToolButton(this))
    , m_rightButton(new QToolButton(this))
{
    // A static local runs its initialiser once, so the accessibility factory is installed a single
    // time however many strips are made.
    static const bool accessible = [] {
        QAccessible::installFactory(tabStripAccessible);
        return true;
    }();
    Q_UNUSED(accessible);
    // One edge more than there are tabs, so that m_edges.back() can be read even with no tab.
    m_edges.push_back(0);
    m_leftButton->setObjectName(QStringLiteral("ScrollLeftButton"));
    m_rightButton->setObjectName(QStringLiteral("ScrollRightButton"));
    m_leftButton->setAccessibleName(QStringLiteral("左へスクロール"));
    m_rightButton->setAccessibleName(QStringLiteral("右へスクロール"));
    for (QToolButton* b : { m_leftButton, m_rightButton }) {
        b->setAutoRepeat(true);
        b->hide();
    }
    m_leftButton->setArrowType(Qt::LeftArrow);
    m_rightButton->setArrowType(Qt::RightArrow);
    connect(m_leftButton, &QToolButton::clicked, this, [this] { scrollTabs(true); });
    connect(m_rightButton, &QToolButton::clicked, this, [this] { scrollTabs(false); });
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
}

void TabStrip::addTab(const QString& caption)
{
    m_captions << caption;
    // Pushed even when the caption has no mnemonic and the id is 0: the position in m_shortcuts is
    // the tab's index, which event() relies on.
    m_shortcuts.push_back(grabShortcut(QKeySequence::mnemonic(caption)));
    // Cleared before the selection below, which may already ask for the new tab's rectangle.
    m_measured = false;
    if (count() == 1) {
        setCurrentIndex(0);
    }
    updateGeometry();
    update();
}

void TabStrip::clear()
{
    for (const int id : m_shortcuts) {
        // An id of 0 stands for a caption without a mnemonic, for which nothing was grabbed.
        if (id != 0) {
            releaseShortcut(id);
        }
    }
    m_shortcuts.clear();
    m_captions.clear();
    m_measured = false;
    m_scroll = 0;
    m_hoverRect = QRect();
    m_pressed = -1;
    const bool had = m_current >= 0;
    m_current = -1;
    layOut();
    updateGeometry();
    update();
    // Emitted last, so that a receiver finds the strip already empty, and only when a tab had been
    // selected.
    if (had) {
        Q_EMIT currentChanged(-1);
    }
}

QString TabStrip::tabText(int index) const
{
    return index >= 0 && index < count() ? m_captions.at(index) : QString();
}

void TabStrip::setCurrentIndex(int index)
{
    // Ignoring an index out of range is also what stops unwrapped steps at the first and last tab.
    if (index == m_current || index < 0 || index >= count()) {
        return;
    }
    m_current = index;
    update();
    // A hidden strip may not have its final size yet; showEvent() scrolls to the selected tab
    // later.
    if (isVisible()) {
        makeVisible(index);
    }
    if (QAccessible::isActive()) {
        // Screen readers hear of a focus change only when the strip has the focus, but of the
        // selection in either case. The child number is the tab's index.
        if (hasFocus()) {
            QAccessibleEvent focus(this, QAccessible::Focus);
            focus.setChild(index);
            QAccessible::updateAccessibility(&focus);
        }
        QAccessibleEvent selection(this, QAccessible::Selection);
        selection.setChild(index);
        QAccessible::updateAccessibility(&selection);
    }
    Q_EMIT currentChanged(index);
}

// --- Measuring and laying out ---------------------------------------------------

void TabStrip::measure() const
{
    if (m_measured) {
        return;
    }
    m_measured = true;
    const int n = count();
    // Holds the running sum of the widths: tabs 60, 80 and 50 wide give 0, 60, 140, 190, so tab 1
    // covers x 60 to 139.
    m_edges.assign(static_cast<std::size_t>(n) + 1, 0);
    // tabSize() raises this to the tallest tab as a side effect, so it has to start from 0 for
    // each measuring.
    m_height = 0;
    int x = 0;
    for (int i = 0; i < n; ++i) {
        m_edges[static_cast<std::size_t>(i)] = x;
        x += tabSize(i);
    }
    m_edges[static_cast<std::size_t>(n)] = x;
}

// The size the style gives a tab for its caption, as a tab bar asks for it.
int TabStrip::tabSize(int index) const
{
    QStyleOptionTab option;
    // initOption() cannot be used here: it asks for the tab's rectangle, which comes from the
    // edges being computed at this moment.
    initBasicOption(option, index, QRect()); // not laid out yet
    const int hframe = style()->pixelMetric(QStyle::PM_TabBarTabHSpace, &option, this);
    const int vframe = style()->pixelMetric(QStyle::PM_TabBarTabVSpace, &option, this);
    const QFontMetrics fm = fontMetrics();
    // With TextShowMnemonic the ampersand that marks a mnemonic takes no width.
    const int textWidth = fm.size(Qt::TextShowMnemonic, m_captions.at(index)).width();
    const QSize contents(textWidth + hframe, fm.height() + vframe);
    const QSize size = style()->sizeFromContents(QStyle::CT_TabBarTab, &option, contents, this);
    m_height = std::max(m_height, size.height());
    return size.width();
}

// The index must be that of an existing tab, as it is not checked here; tabRect() and
// makeVisible() check it first.
QRect TabStrip::laidOutRect(int index) const
{
    measure();
    const auto i = static_cast<std::size_t>(index);
    return QRect(m_edges[i], 0, m_edges[i + 1] - m_edges[i], m_height);
}

// Finds the first tab that ends at or after x, in unscrolled coordinates, by binary search. With
// the edges 0, 60, 140, 190, x 59 gives 0 and x 60 gives 1; x 190 lies past the last tab and gives
// count(), which callers must test for.
int TabStrip::firstTabReaching(int x) const
{
    measure();
    // The right edge of tab i is m_edges[i + 1] - 1.
    const auto it = std::upper_bound(m_edges.begin() + 1, m_edges.end(), x);
    return static_cast<int>(it - (m_edges.begin() + 1));
}

// The scroll buttons, when the tabs do not fit.
void TabStrip::layOut()
{
    measure();
    const int last = m_edges.back();
    if (count() == 0 || last <= width()) {
        m_leftButton->hide();
        m_rightButton->hide();
        // Once the tabs fit again, an old scroll offset would leave them shifted with no button to
        // bring them back.
        m_scroll = 0;
        return;
    }
    QStyleOption option;
    option.initFrom(this);
    QRect left = style()->subElementRect(QStyle::SE_TabBarScrollLeftButton, &option, this);
    QRect right = style()->subElementRect(QStyle::SE_TabBarScrollRightButton, &option, this);
    const int buttonWidth = style()->pixelMetric(QStyle::PM_TabBarScrollButtonWidth, &option, this);
    left.setWidth(buttonWidth);
    // Moves the left edge and keeps the right one: a place ending at x 299 with buttons 16 wide
    // starts at 284.
    right.setX(right.right() + 1 - buttonWidth);
    right.setWidth(buttonWidth);
    m_leftButton->setGeometry(left);
    m_rightButton->setGeometry(right);
    m_leftButton->show();
    m_rightButton->show();
}

// The part of the strip the tabs scroll in: between the scroll buttons and
// the tears that mark a cut tab.
QRect TabStrip::scrollRect(int index) const
{
    // isHidden() tells whether layOut() hid the button, regardless of whether the strip itself is
    // on screen yet.
    if (m_leftButton->isHidden()) {
        return rect();
    }
    QStyleOptionTab option;
    if (m_current >= 0) {
        initOption(option, m_current);
    }
    option.rect = rect();
    const QRect leftButton = style()->subElementRect(QStyle::SE_TabBarScrollLeftButton, &option, this);
    const QRect rightButton = style()->subElementRect(QStyle::SE_TabBarScrollRightButton, &option, this);
    const QRect tearLeft = style()->subElementRect(QStyle::SE_TabBarTearIndicatorLeft, &option, this);
    const QRect tearRight = style()->subElementRect(QStyle::SE_TabBarTearIndicatorRight, &option, this);

    // The style chooses where the buttons stand: both left, both right or one at each end. With a
    // strip 300 wide and buttons at 268 and 284, the tabs get x 0 to 267.
    const bool leftOnLeftSide = leftButton.x() < width() / 2;
    const bool rightOnLeftSide = rightButton.x() < width() / 2;
    int leftEdge = 0;
    int rightEdge = width();
    if (leftOnLeftSide && rightOnLeftSide) {
        leftEdge = rightButton.right() + 1;
    } else if (!leftOnLeftSide && !rightOnLeftSide) {
        rightEdge = leftButton.left();
    } else {
        leftEdge = leftButton.right() + 1;
        rightEdge = rightButton.left();
    }
    measure();
    // The first tab starts at -m_scroll on the widget; if that is the area's left edge, nothing is
    // cut there. The first tab needs no room for a left tear and the last none for a right one. An
    // index of -1 means no particular tab, so the scroll position alone decides.
    const bool tearLeftShown = index != 0 && leftEdge != -m_scroll;
    const bool tearRightShown = index != count() - 1 && rightEdge != m_edges.back() - m_scroll;
    if (tearLeftShown && !tearLeft.isNull()) {
        leftEdge = tearLeft.right() + 1;
    }
    if (tearRightShown && !tearRight.isNull()) {
        rightEdge = tearRight.left();
    }
    return QRect(leftEdge, 0, rightEdge - leftEdge, height());
}

void TabStrip::makeVisible(int index)
{
    if (index < 0 || index >= count()) {
        return;
    }
    const QRect tab = laidOutRect(index);
    const int before = m_scroll;
    const int lastTabEnd = m_edges.back() - 1;
    const QRect area = scrollRect(index);
    const QRect whole = scrollRect(0); // without the left tear
    // The limits of 1 here and lastTabEnd - 1 below make the first and the last tab count as cut
    // off, so that choosing one of them scrolls fully to that end.
    const int scrolledStart = std::max(1, area.left() + m_scroll);
    const int scrolledEnd = std::min(lastTabEnd - 1, area.right() + m_scroll);

    if (tab.left() < scrolledStart) {
        // Can become negative: with a scroll button 16 wide on the left, the first tab gets -16
        // and so starts right beside the button.
        m_scroll = tab.left() - area.left();
    } else if (tab.right() > scrolledEnd) {
        // A tab ending at 189 in an area ending at 149 needs a scroll of 40.
        m_scroll = std::max(0, tab.right() - area.right());
    } else if (m_scroll + whole.width() > lastTabEnd + 1) {
        m_scroll = std::max(0, lastTabEnd - whole.width() + 1); // no room left free on the right
    } else if (width() >= lastTabEnd) {
        m_scroll = 0;
    }
    // Each button is enabled only while there is something left to scroll to on its side.
    m_leftButton->setEnabled(m_scroll > -area.left());
    m_rightButton->setEnabled(m_scroll < lastTabEnd - area.right());
    if (m_scroll != before) {
        update();
    }
}

// A click on a scroll button: the next tab cut off on that side comes into view.
void TabStrip::scrollTabs(bool towardsStart)
{
    // Shifted by m_scroll so that it can be compared with m_edges directly.
    const QRect area = scrollRect(-1).translated(m_scroll, 0);
    if (towardsStart) {
        // The last tab that starts left of the area.
        const auto it = std::lower_bound(m_edges.begin(), m_edges.end() - 1, area.left());
        // The search gives the first tab starting at or after the area's left edge; the one before
        // it is wanted. With starts 0, 60, 140 and an edge at 100 it finds 2, hence tab 1. A
        // result of -1 means that no tab starts further left.
        const int i = static_cast<int>(it - m_edges.begin()) - 1;
        if (i >= 0) {
            makeVisible(i);
        }
        return;
    }
    // The first tab that ends right of the area and starts right of the scrolled start.
    const int ending = firstTabReaching(area.right() + 1);
    const auto starting = std::upper_bound(m_edges.begin(), m_edges.end() - 1, m_scroll);
    // Taking the later of the two keeps the button moving past a tab wider than the area. With
    // edges 0, 500, 600, no scroll and an area 200 wide, the first tab that ends beyond is tab 0
    // again, while the first that starts after the scroll position is tab 1.
    const int i = std::max(ending, static_cast<int>(starting - m_edges.begin()));
    if (i < count()) {
        makeVisible(i);
    }
}

void TabStrip::stepCurrent(int offset, bool wrap)
{
    const int n = count();
    if (n == 0) {
        return;
    }
    int next = m_current + offset;
    if (wrap) {
        // The remainder of a negative number is negative in C++, hence the added n: from tab 0 of
        // 3, a step of -1 gives -1, then 2.
        next = (next % n + n) % n;
    }
    setCurrentIndex(next);
}

// --- Queries ----------------------------------------------------------------------

QRect TabStrip::tabRect(int index) const
{
    if (index < 0 || index >= count()) {
        return QRect();
    }
    // Edges run from left to right; visualRect() mirrors the rectangle within the strip for
    // right-to-left layouts.
    return QStyle::visualRect(layoutDirection(), rect(), laidOutRect(index).translated(-m_scroll, 0));
}

int TabStrip::tabAt(const QPoint& position) const
{
    // With no selection tabRect() gives an empty rectangle, which contains no point.
    if (tabRect(m_current).contains(position)) {
        return m_current;
    }
    const int i = firstTabReaching(position.x() + m_scroll);
    // Past the last tab the search gives count(); the rectangle test also turns away points above
    // or below the tabs.
    return i < count() && tabRect(i).contains(position) ? i : -1;
}

QSize TabStrip::sizeHint() const
{
    measure();
    // The full width of all tabs, as if nothing had to scroll; an empty strip asks for no room at
    // all.
    return count() == 0 ? QSize(0, 0) : QSize(m_edges.back(), m_height);
}

QSize TabStrip::minimumSizeHint() const
{
    // Less than the tabs may need, so a layout can make the strip narrow enough to scroll.
    return QSize(m_rightButton->sizeHint().width() * 2 + 75, sizeHint().height());
}

// --- Drawing ------------------------------------------------------------------------

void TabStrip::initBasicOption(QStyleOptionTab& option, int index, const QRect& rect) const
{
    option.initFrom(this);
    // initFrom() sets these for the widget as a whole; they are set again below just for the tab
    // they belong to.
    option.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
    option.rect = rect;
    option.row = 0;
    const bool current = index == m_current;
    if (index == m_pressed) {
        option.state |= QStyle::State_Sunken;
    }
    if (current) {
        option.state |= QStyle::State_Selected;
    }
    if (current && hasFocus()) {
        option.state |= QStyle::State_HasFocus;
    }
    if (isActiveWindow()) {
        option.state |= QStyle::State_Active;
    }
    // The hovered tab is recognised by its rectangle, not by an index, so the rectangle passed in
    // must be in widget coordinates, as tabRect() gives it.
    if (option.rect == m_hoverRect) {
        option.state |= QStyle::State_MouseOver;
    }
    option.shape = QTabBar::RoundedNorth;
    option.text = m_captions.at(index);
    const int iconExtent = style()->pixelMetric(QStyle::PM_TabBarIconSize, nullptr, this);
    option.iconSize = QSize(iconExtent, iconExtent);
    option.documentMode = false;
    // Tells the style which side touches the selected tab: with tab 1 selected, tab 2 gets
    // PreviousIsSelected and tab 0 NextIsSelected.
    if (index > 0 && index - 1 == m_current) {
        option.selectedPosition = QStyleOptionTab::PreviousIsSelected;
    } else if (index + 1 < count() && index + 1 == m_current) {
        option.selectedPosition = QStyleOptionTab::NextIsSelected;
    } else {
        option.selectedPosition = QStyleOptionTab::NotAdjacent;
    }
    const bool first = index == 0;
    const bool last = index == count() - 1;
    option.position = first && last ? QStyleOptionTab::OnlyOneTab
        : first                     ? QStyleOptionTab::Beginning
        : last                      ? QStyleOptionTab::End
                                    : QStyleOptionTab::Middle;
    option.features |= QStyleOptionTab::HasFrame; // the strip lies on a tab frame
    option.tabIndex = index;
}

void TabStrip::initOption(QStyleOptionTab& option, int index) const
{
    // Needs finished measurements, unlike initBasicOption(), since the tab's place decides how
    // much of the caption fits.
    initBasicOption(option, index, tabRect(index));
    const QRect textRect = style()->subElementRect(QStyle::SE_TabBarTabText, &option, this);
    const auto elide
        = static_cast<Qt::TextElideMode>(style()->styleHint(QStyle::SH_TabBar_ElideMode, nullptr, this));
    // Shortens the caption to the room the style leaves for it, keeping the mnemonic mark out of
    // the count.
    option.text = fontMetrics().elidedText(option.text, elide, textRect.width(), Qt::TextShowMnemonic);
}

void TabStrip::paintEvent(QPaintEvent*)
{
    // The edges are read directly further down, so they must be up to date before anything else.
    measure();
    QStylePainter p(this);
    // No particular tab is meant, so the area leaves room for a tear at either end where tabs are
    // cut.
    const QRect area = scrollRect(-1);

    // The scroll buttons may not cover their whole place: no tab shows through.
    if (m_leftButton->isVisible() || m_rightButton->isVisible()) {
        QStyleOption option;
        option.initFrom(this);
        QRegion buttons;
        if (m_leftButton->isVisible()) {
            buttons |= style()->subElementRect(QStyle::SE_TabBarScrollLeftButton, &option, this);
        }
        if (m_rightButton->isVisible()) {
            buttons |= style()->subElementRect(QStyle::SE_TabBarScrollRightButton, &option, this);
        }
        if (!buttons.isEmpty()) {
            p.setClipRegion(QRegion(rect()) - buttons);
        }
    }

    const int n = count();
    // The tabs cut at either end of the scroll area get a tear drawn there.
    const int cutLeft
        = static_cast<int>(
              std::lower_bound(m_edges.begin(), m_edges.end() - 1, area.left() + m_scroll) - m_edges.begin())
        - 1;
    // The right tear takes its look from the last tab, provided that it ends beyond the area and
    // does not start left of it.
    const int cutRight = n > 0 && m_edges[static_cast<std::size_t>(n - 1)] >= area.left() + m_scroll
            && m_edges.back() - 1 > area.right() + m_scroll
        ? n - 1
        : -1;

    // Only the tabs in view are drawn; the selected one last, on top.
    for (int i = firstTabReaching(m_scroll);
         i < n && m_edges[static_cast<std::size_t>(i)] - m_scroll <= width(); ++i) {
        if (i == m_current) {
            continue;
        }
        QStyleOptionTab option;
        initOption(option, i);
        // The style draws with the palette's current group, so a disabled strip has to switch it
        // by hand.
        if (!(option.state & QStyle::State_Enabled)) {
            option.palette.setCurrentColorGroup(QPalette::Disabled);
        }
        p.drawControl(QStyle::CE_TabBarTab, option);
    }
    if (m_current >= 0) {
        QStyleOptionTab option;
        initOption(option, m_current);
        if (!(option.state & QStyle::State_Enabled)) {
            option.palette.setCurrentColorGroup(QPalette::Disabled);
        }
        p.drawControl(QStyle::CE_TabBarTab, option);
    }

    if (m_leftButton->isVisible() && cutLeft >= 0) {
        QStyleOptionTab tear;
        initOption(tear, cutLeft);
        // The whole strip goes in as the rectangle from which the style works out the tear's
        // place; the result then replaces it for drawing.
        tear.rect = rect();
        tear.rect = style()->subElementRect(QStyle::SE_TabBarTearIndicatorLeft, &tear, this);
        p.drawPrimitive(QStyle::PE_IndicatorTabTearLeft, tear);
    }
    if (m_rightButton->isVisible() && cutRight >= 0) {
        QStyleOptionTab tear;
        initOption(tear, cutRight);
        tear.rect = rect();
        tear.rect = style()->subElementRect(QStyle::SE_TabBarTearIndicatorRight, &tear, this);
        p.drawPrimitive(QStyle::PE_IndicatorTabTearRight, tear);
    }
}

// --- Events -----------------------------------------------------------------------

bool TabStrip::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::HoverMove:
    case QEvent::HoverEnter: {
        const QPoint at = static_cast<QHoverEvent*>(event)->position().toPoint();
        // While the pointer stays within the same tab nothing is looked up or repainted.
        if (!m_hoverRect.contains(at)) {
            if (m_hoverRect.isValid()) {
                // Both the tab left behind and the one entered need repainting, as each changes
                // its look.
                update(m_hoverRect);
            }
            const int hovered = tabAt(at);
            m_hoverRect = hovered >= 0 ? tabRect(hovered) : QRect();
            if (m_hoverRect.isValid()) {
                update(m_hoverRect);
            }
        }
        return true;
    }
    case QEvent::HoverLeave:
        if (m_hoverRect.isValid()) {
            update(m_hoverRect);
        }
        m_hoverRect = QRect();
        // Part of a wheel step collected here must not count when the pointer comes back later.
        m_wheelSteps = QPoint();
        return true;
    case QEvent::Shortcut: {
        const int id = static_cast<QShortcutEvent*>(event)->shortcutId();
        const auto it = std::find(m_shortcuts.begin(), m_shortcuts.end(), id);
        if (it != m_shortcuts.end()) {
            // Ids and tabs were added in step, so the position found is the tab's index.
            setCurrentIndex(static_cast<int>(it - m_shortcuts.begin()));
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && m_pressed >= 0) {
            QStyleOption option;
            option.initFrom(this);
            // Kept aside because m_pressed is cleared before the selection changes, so the tab is
            // no longer drawn as sunken by then.
            const int pressed = m_pressed;
            m_pressed = -1;
            // Styles differ on whether pressing or releasing selects. Where releasing does, the
            // pointer must still be on the tab that was pressed, so dragging away cancels the
            // click.
            if (style()->styleHint(QStyle::SH_TabBar_SelectMouseType, &option, this)
                    == QEvent::MouseButtonRelease
                && tabAt(mouse->position().toPoint()) == pressed) {
                setCurrentIndex(pressed);
            }
            // Needed even when the selection stays as it was, to draw the tab raised again.
            update();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::event(event);
}

void TabStrip::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        // Other buttons are passed on to the parent widget.
        event->ignore();
        return;
    }
    // Remembered until the button is released; -1 when the press hit no tab.
    m_pressed = tabAt(event->position().toPoint());
    if (m_pressed >= 0) {
        QStyleOption option;
        option.initFrom(this);
        if (style()->styleHint(QStyle::SH_TabBar_SelectMouseType, &option, this)
            == QEvent::MouseButtonPress) {
            setCurrentIndex(m_pressed);
        }
        update();
    }
}

void TabStrip::wheelEvent(QWheelEvent* event)
{
    if (!style()->styleHint(QStyle::SH_TabBar_AllowWheelScrolling, nullptr, this)) {
        QWidget::wheelEvent(event);
        return;
    }
    // A wheel step takes the next or the previous tab.
    m_wheelSteps += event->angleDelta();
    // A step is 120 units. Fine wheels send less at a time, so the units are summed: three turns
    // of 40 make one step. Division rounds towards zero, so -80 does not yet count.
    const int x = m_wheelSteps.x() / QWheelEvent::DefaultDeltasPerStep;
    const int y = m_wheelSteps.y() / QWheelEvent::DefaultDeltasPerStep;
    int offset = 0;
    // Turning away from the user gives positive values and goes to the previous tab.
    if (x > 0 || y > 0) {
        offset = -1;
    } else if (x < 0 || y < 0) {
        offset = 1;
    }
    if (offset != 0) {
        // Starts over after a step; units beyond it are dropped, so one large turn still moves by
        // a single tab.
        m_wheelSteps = QPoint();
        const int before = m_current;
        stepCurrent(offset, false);
        // At the first or last tab nothing changes, and the event goes on to the base class, which
        // leaves it to the parent.
        if (m_current != before) {
            event->accept();
            return;
        }
    }
    QWidget::wheelEvent(event);
}

void TabStrip::keyPressEvent(QKeyEvent* event)
{
    const bool control = event->modifiers() & Qt::ControlModifier;
    const bool ltr = layoutDirection() == Qt::LeftToRight;
    switch (event->key()) {
    case Qt::Key_Left:
        // The arrows follow the direction on screen, so in a right-to-left layout Left leads to
        // the next tab. They stop at the ends, unlike the Ctrl combinations below.
        stepCurrent(ltr ? -1 : 1, false);
        return;
    case Qt::Key_Right:
        stepCurrent(ltr ? 1 : -1, false);
        return;
    case Qt::Key_Tab:
    case Qt::Key_PageDown:
        if (control) { // as in a tab widget: round to the first tab
            stepCurrent(1, true);
            return;
        }
        break;
    case Qt::Key_Backtab:
    case Qt::Key_PageUp:
        if (control) {
            stepCurrent(-1, true);
            return;
        }
        break;
    default:
        break;
    }
    // Keys without a use here go to the parent, plain Page Up and Page Down included.
    event->ignore();
}

void TabStrip::resizeEvent(QResizeEvent*)
{
    // The buttons come first: makeVisible() works with the area they leave free.
    layOut();
    makeVisible(m_current);
}

void TabStrip::showEvent(QShowEvent*)
{
    // Catches up on what setCurrentIndex() leaves out while the strip is hidden: the selected tab
    // is scrolled into view at the final size.
    layOut();
    if (m_current < 0 && count() > 0) {
        setCurrentIndex(0);
    } else {
        makeVisible(m_current);
    }
}

void TabStrip::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) {
        // Font and style decide the size of each tab, so the old edges are void; the flag must
        // fall before layOut(), which measures again. updateGeometry() then lets the parent fit
        // the new size hint.
        m_measured = false;
        layOut();
        updateGeometry();
        update();
    }
    QWidget::changeEvent(event);
}

} // namespace joken
