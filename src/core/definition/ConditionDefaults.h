#pragma once

#include "core/definition/ConditionDefinition.h"
#include "core/definition/ConditionValues.h"

#include <QDate>
#include <QString>
#include <optional>

namespace joken {

// [FORM] FISCAL_YEAR_MONTH as written: 1 to 12; nothing written reads as 4.
std::optional<int> fiscalYearMonthOf(const QString& text);
// [FORM] REMEMBER as written: 1 or 0; nothing written reads as 0.
std::optional<bool> rememberOf(const QString& text);

// Why a control's DEFAULT cannot be its starting value (what to write
// instead); the empty text when it can. A date field's is a formula
// (DateRule) and a CLOSING_* word needs `calendar.closingDay`; a list's must
// be one of its entries; a text or number field's must be what the field
// could hold, a number field's a number.
QString defaultValueRefusal(const ConditionControlDefinition& control, const ReportCalendar& calendar);

// The value a control starts with: its DEFAULT evaluated for `today` where
// it has one, else the window's plain start (a list's first entry, "0", today,
// nothing).
ConditionValue startingValue(
    const ConditionControlDefinition& control, const QDate& today, const ReportCalendar& calendar);

} // namespace joken
