#pragma once

#include <QFrame>
#include <QRect>

namespace joken {

// The borderless page of one tab. It lies above the tab strip and its top
// edge may overlap the lower part of the tab captions: that part is left to
// the captions, so that they stay whole and clickable. The form moves a page
// down far enough that no control of it is ever in that part.
class PageFrame : public QFrame
{
    Q_OBJECT
public:
    explicit PageFrame(QWidget* parent = nullptr);

    // The area, in the parent's coordinates, that the page leaves uncovered.
    void leaveUncovered(const QRect& areaInParent);

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateMask();

    QRect m_uncovered;
};

} // namespace joken
