#pragma once

// Finding the widgets of a window or dialog under test by their names.

#include <QWidget>
#include <QtGlobal>

namespace joken::test {

// The child of `parent` named `name`; a missing one ends the test run, as
// no check could go on without it.
template <typename T> T* namedChild(const QWidget* parent, const char* name)
{
    T* widget = parent->findChild<T*>(QLatin1String(name));
    if (!widget) {
        qFatal("no %s in %s", name, qPrintable(parent->objectName()));
    }
    return widget;
}

} // namespace joken::test
