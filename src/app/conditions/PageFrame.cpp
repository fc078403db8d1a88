#include "app/conditions/PageFrame.h"

#include <QRegion>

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
    }
}

void PageFrame::moveEvent(QMoveEvent* event)
{
    QFrame::moveEvent(event);
    updateMask();
}

void PageFrame::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    updateMask();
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
