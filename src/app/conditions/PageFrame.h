#pragma once

#include <QFrame>
#include <QRect>

class QScrollBar;

namespace joken {

// The borderless page of one tab. It lies above the tab strip and its top
// edge may overlap the lower part of the tab captions: that part is left to
// the captions, so that they stay whole and clickable. The form moves a page
// down far enough that no control of it is ever in that part.
// A page told how tall its controls stand scrolls when it is less tall: a
// scroll bar on its right, the wheel, and a control that gets the focus is
// brought into view.
class PageFrame : public QFrame
{
    Q_OBJECT
public:
    explicit PageFrame(QWidget* parent = nullptr);

    // The area, in the parent's coordinates, that the page leaves uncovered.
    void leaveUncovered(const QRect& areaInParent);

    // The height its controls need, in pixels; 0 (the start) never scrolls.
    void setContentHeight(int pixels);
    // Where the visible page ends on the right (the frame around the pages),
    // in the page's own coordinates: the scroll bar stands left of it.
    void setViewRight(int x);
    // The scroll bar, shown while the page scrolls; nullptr until it first does.
    QScrollBar* scrollBar() const { return m_bar; }
    // Scrolls so that `descendant` stands wholly in the visible part.
    void bringIntoView(const QWidget* descendant);

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void updateMask();
    void updateScrollBar();
    void scrollTo(int offset);
    // The top of the part the captions leave free, in the page's coordinates.
    int visibleTop() const;

    QRect m_uncovered;
    int m_contentHeight = 0;
    int m_viewRight = -1;
    int m_offset = 0; // how far the controls are scrolled up
    QScrollBar* m_bar = nullptr;
};

} // namespace joken
