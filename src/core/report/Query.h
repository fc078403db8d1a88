#pragma once

#include "core/definition/ConditionDefinition.h"
#include "core/definition/ConditionValues.h"
#include "platform/odbc/Odbc.h"

#include <QString>
#include <vector>

namespace joken {

// Null for a text of spaces only (or empty); else the text without its
// trailing spaces (leading ones stay).
odbc::ParameterValue blankToNull(const QString& value);

// One parameter value per condition that takes a marker (lists, text,
// number and date fields, in index order; labels and unknown type words take
// none): blanks become Null, a date is sent as YYYY/MM/DD.
std::vector<odbc::ParameterValue> queryParameters(
    const ConditionDefinition& definition, const ConditionValues& values);

// The same for the chosen conditions only, in the order given (a query of
// its own that takes some of the conditions). An index of no condition, or
// of one that takes no marker, gives nothing.
std::vector<odbc::ParameterValue> queryParameters(
    const ConditionDefinition& definition, const ConditionValues& values, const QList<int>& chosen);

} // namespace joken
