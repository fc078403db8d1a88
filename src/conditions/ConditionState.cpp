/*
 * Defines the globals shared by building and checking the conditions, and empties all four
 * together.
 */
#include "conditions/ConditionState.h"

namespace joken {

QString gMainIniPath;
qint16 gTabCount = 0;
qint16 gControlCount = 0;
QStringList gControlTypes;

void resetConditionState()
{
    gMainIniPath.clear();
    gTabCount = 0;
    gControlCount = 0;
    gControlTypes.clear();
}

} // namespace joken
