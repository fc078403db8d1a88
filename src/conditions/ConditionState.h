#pragma once

#include <QString>
#include <QStringList>

namespace joken {

// What the builder leaves for the check and the query.
extern QString gMainIniPath;     // full path of MAIN.INI
extern qint16 gTabCount;         // number of tabs (0 until a build completes)
extern qint16 gControlCount;     // number of condition controls (0 until then)
// TYPE text of CONTROLi exactly as read, at index i; element 0 stays empty;
// no elements at all when there are no controls.
extern QStringList gControlTypes;

void resetConditionState();

} // namespace joken
