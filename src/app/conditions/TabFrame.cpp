/*
 * Places a tab strip and draws the frame around the pages, with every measure taken from the style
 * through one QStyleOptionTabWidgetFrame. Resizing, showing and layout requests lead to layOut(),
 * which sets the strip's geometry and keeps the panel rectangle that paintEvent() draws.
 */
#include "app/conditions/TabFrame.h"

#include <QEvent>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>
#include <QTabBar>

namespace joken {

TabFrame::TabFrame(QWidget* parent)
    : QWidget(parent)
    , m_strip(new TabStrip(this))
{
    m_strip->setObjectName(QStringLiteral("qt_tabwidget_tabbar"));
    setFocusPolicy(Qt::TabFocus);
    // Focus given to the frame lands on the strip, which handles the keys.
    setFocusProxy(m_strip);
    connect(m_strip, &TabStrip::currentChanged, this, &TabFrame::currentChanged);
}

void TabFrame::initOption(QStyleOptionTabWidgetFrame& option) const
{
    option.initFrom(this);
    option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    option.shape = QTabBar::RoundedNorth;
    // isVisibleTo() also holds while the frame itself is still hidden, so the strip's size counts
    // before the first show.
    option.tabBarSize = m_strip->isVisibleTo(this) ? m_strip->sizeHint() : QSize(0, 0);
    option.leftCornerWidgetSize = QSize(0, 0);
    option.rightCornerWidgetSize = QSize(0, 0);
    QRect selected = m_strip->tabRect(m_strip->currentIndex());
    // tabRect() answers in the strip's coordinates; the style wants the frame's.
    selected.moveTopLeft(selected.topLeft() + m_strip->pos());
    option.selectedTabRect = selected;
    option.tabBarRect = m_strip->geometry();
}

// The strip's place and the pages' frame, as the style sets them out.
void TabFrame::layOut()
{
    QStyleOptionTabWidgetFrame option;
    initOption(option);
    m_strip->setGeometry(style()->subElementRect(QStyle::SE_TabWidgetTabBar, &option, this));
    m_panel = style()->subElementRect(QStyle::SE_TabWidgetTabPane, &option, this);
    update();
}

bool TabFrame::event(QEvent* event)
{
    // Tabs were added or measured anew: one layout for all of them.
    if (event->type() == QEvent::LayoutRequest && isVisible()) {
        layOut();
    }
    return QWidget::event(event);
}

void TabFrame::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    QStyleOptionTabWidgetFrame option;
    initOption(option);
    // Narrows the drawing to the panel; initFrom() had set the whole widget.
    option.rect = m_panel;
    p.drawPrimitive(QStyle::PE_FrameTabWidget, option);
}

void TabFrame::resizeEvent(QResizeEvent* event)
{
    layOut();
    QWidget::resizeEvent(event);
}

void TabFrame::showEvent(QShowEvent* event)
{
    layOut();
    QWidget::showEvent(event);
}

} // namespace joken
