#pragma once

#include "core/check/MainIniChecker.h"
#include "core/definition/DateRule.h"

#include <optional>

namespace joken::check {

// [CONTROL1] to [CONTROLn]: each one's type, place, tab and the keys of its
// kind (DEFAULT with `calendar`), and whether it stands on its page.
ControlWalk checkControls(MainIniChecker& ini, std::optional<int> controlCount, std::optional<int> tabCount,
    const FormSize& form, const ReportCalendar& calendar);

// Controls on one page that cover each other.
void checkOverlaps(MainIniChecker& ini, const QList<Box>& placed);

} // namespace joken::check
