/*
 * Lays out, masks and scrolls one tab page by hand: its controls are plain child widgets that are
 * moved up and down, not a view with a viewport. A new uncovered area, a move or a resize runs
 * updateMask(), which cuts the captions out of the page, then updateScrollBar(), which compares
 * the content height with the page height. Changes of the scroll bar's value end in scrollTo(),
 * the place where children are shifted and m_offset is kept.
 */
#include "app/conditions/PageFrame.h"

#include <QApplication>
#include <QRegion>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>
#include <algorithm>

namespace joken {

PageFrame::PageFrame(QWidget* parent)
    : QFrame(parent)
{
    setFrameShape(QFrame::NoFrame);
}

void PageFrame::leaveUncovered(const QRect& areaInParent)
{
    if (areaInParent != m_uncovered) {
        m_uncovered = areaInParent;
        updateMask();
        updateScrollBar();
    }
}

void PageFrame::setContentHeight(int pixels)
{
    m_contentHeight = std::max(0, pixels);
    updateScrollBar();
}

void PageFrame::setViewRight(int x)
{
    if (x != m_viewRight) {
        m_viewRight = x;
        updateScrollBar();
    }
}

void PageFrame::moveEvent(QMoveEvent* event)
{
    // The uncovered area is kept in the parent's coordinates, so a move alone changes what part of
    // the page it overlaps.
    QFrame::moveEvent(event);
    updateMask();
    updateScrollBar();
}

void PageFrame::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    updateMask();
    updateScrollBar();
}

void PageFrame::wheelEvent(QWheelEvent* event)
{
    if (m_bar && m_bar->isVisible()) {
        QApplication::sendEvent(m_bar, event);
        return;
    }
    QFrame::wheelEvent(event);
}

// The uncovered area 30 pixels high at the parent's top, with the page at y 20, overlaps page rows
// 0 to 9, which gives 10.
int PageFrame::visibleTop() const
{
    const QRect overlap = m_uncovered.translated(-pos()).intersected(rect());
    return overlap.isEmpty() ? 0 : overlap.bottom() + 1;
}

void PageFrame::updateScrollBar()
{
    const int top = visibleTop();
    // Contents of 500 pixels on a page of 300 give the range 0 to 200.
    const int excess = m_contentHeight - height();
    if (excess <= 0) {
        if (m_bar) {
            // Scrolls back before the bar goes, or the controls would stay shifted with no means
            // to return them.
            scrollTo(0);
            m_bar->hide();
        }
        return;
    }
    if (!m_bar) {
        m_bar = new QScrollBar(Qt::Vertical, this);
        m_bar->setObjectName(QStringLiteral("pageScrollBar"));
        connect(m_bar, &QScrollBar::valueChanged, this, &PageFrame::scrollTo);
        // A field reached with Tab comes into view.
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            if (now && m_bar->isVisible() && isAncestorOf(now)) {
                bringIntoView(now);
            }
        });
    }
    const int barWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_bar);
    const int right = m_viewRight >= 0 ? std::min(m_viewRight, width()) : width();
    m_bar->setGeometry(right - barWidth, top, barWidth, std::max(0, height() - top));
    m_bar->setRange(0, excess);
    m_bar->setPageStep(std::max(1, height() - top));
    m_bar->setSingleStep(std::max(1, fontMetrics().height() * 2));
    m_bar->show();
    m_bar->raise();
}

void PageFrame::scrollTo(int offset)
{
    const int delta = m_offset - offset;
    if (delta == 0) {
        return;
    }
    // Stored before the bar is set below: setValue() comes back here through valueChanged, finds
    // no difference and stops.
    m_offset = offset;
    for (QObject* child : children()) {
        auto* w = qobject_cast<QWidget*>(child);
        // The bar is a child of the page as well and must stay in place while the controls move.
        if (w && w != m_bar) {
            w->move(w->x(), w->y() + delta);
        }
    }
    if (m_bar && m_bar->value() != offset) {
        m_bar->setValue(offset);
    }
}

void PageFrame::bringIntoView(const QWidget* descendant)
{
    if (!m_bar || !m_bar->isVisible()) {
        return;
    }
    const QRect r(descendant->mapTo(this, QPoint(0, 0)), descendant->size());
    const int top = visibleTop();
    int offset = m_offset;
    // The top is checked first, so a control too tall for the visible part shows its upper edge.
    // On a page 300 high, a control whose last row is 349 adds 50 to the offset.
    if (r.top() < top) {
        offset -= top - r.top();
    } else if (r.bottom() >= height()) {
        offset += r.bottom() + 1 - height();
    }
    m_bar->setValue(std::clamp(offset, 0, m_bar->maximum()));
}

void PageFrame::updateMask()
{
    const QRect overlap = m_uncovered.translated(-pos()).intersected(rect());
    if (overlap.isEmpty()) {
        clearMask();
        return;
    }
    // The mask shapes both painting and where the page takes the pointer.
    const QRegion rest = QRegion(rect()).subtracted(QRegion(overlap));
    // An empty mask would mean none at all: a page wholly under the captions
    // keeps a point outside itself.
    setMask(rest.isEmpty() ? QRegion(-1, -1, 1, 1) : rest);
}

} // namespace joken
