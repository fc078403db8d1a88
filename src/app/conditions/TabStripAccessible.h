#pragma once

class QAccessibleInterface;
class QObject;
class QString;

namespace joken {

// What assistive technology (a screen reader) learns of a TabStrip, as Qt
// tells it of its own tab bar: a list of page tabs, each with its caption,
// its place and whether it is the selected one, and a press that selects
// it; then the two scroll buttons. An accessibility factory: TabStrip
// installs it.
QAccessibleInterface* tabStripAccessible(const QString& className, QObject* object);

} // namespace joken
