#pragma once

#include <QFrame>

namespace joken {

// The borderless page of one tab. It lies above the tab strip and overlaps
// the lower edge of the tab captions, so it takes mouse input only where its
// controls are: a click on the free part of the page, or on a caption under
// it, reaches the tab strip below.
class PageFrame : public QFrame
{
    Q_OBJECT
public:
    explicit PageFrame(QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateHitArea();
};

} // namespace joken
