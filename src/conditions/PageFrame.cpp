/*
 * Keeps the widget's mask equal to the union of its shown children's rectangles. The page's own
 * events and, through an event filter put on child widgets, the children's moves, resizes and
 * visibility changes all end in updateHitArea, which works the region out from scratch, so no
 * state has to be kept in step.
 */
#include "conditions/PageFrame.h"

#include <QChildEvent>
#include <QRegion>

namespace joken {

PageFrame::PageFrame(QWidget* parent) : QFrame(parent)
{
    setFrameShape(QFrame::NoFrame);
    updateHitArea();
}

bool PageFrame::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::ChildAdded:
        if (auto* child = static_cast<QChildEvent*>(e)->child(); child->isWidgetType()) {
            child->installEventFilter(this);
        }
        updateHitArea();
        break;
    case QEvent::ChildRemoved:
        // A child that is being destroyed may be no more than a QObject by now, so only a QObject
        // call is made on it.
        if (auto* child = static_cast<QChildEvent*>(e)->child()) {
            child->removeEventFilter(this);
        }
        updateHitArea();
        break;
    case QEvent::Show:
    case QEvent::Resize:
        updateHitArea();
        break;
    default:
        break;
    }
    return QFrame::event(e);
}

bool PageFrame::eventFilter(QObject* watched, QEvent* e)
{
    switch (e->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
        updateHitArea();
        break;
    default:
        break;
    }
    return QFrame::eventFilter(watched, e);
}

void PageFrame::updateHitArea()
{
    QRegion area;
    for (QObject* o : children()) {
        if (o->isWidgetType()) {
            auto* w = static_cast<QWidget*>(o);
            // isHidden() asks for the child's own flag. isVisible() would be false for all
            // children while the page itself is not shown.
            if (!w->isHidden()) {
                area += w->geometry();
            }
        }
    }
    // An empty region would mean "no mask", so an empty page lets every
    // click through instead.
    setAttribute(Qt::WA_TransparentForMouseEvents, area.isEmpty());
    if (area.isEmpty()) {
        clearMask();
    } else {
        setMask(area);
    }
}

} // namespace joken
