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

// The parameter that condition `control` with `value` passes to a marker:
// blanks become Null, a date is sent as YYYY/MM/DD, a list's ITEM_ALL entry
// is Null. The one conversion for PRINT.SQL and the lists' queries alike.
odbc::ParameterValue conditionParameter(const ConditionControlDefinition& control, const ConditionValue& value);

// One parameter value per condition that takes a marker (lists, text,
// number and date fields, in index order; labels and unknown type words take
// none): blanks become Null, a date is sent as YYYY/MM/DD.
std::vector<odbc::ParameterValue> queryParameters(
    const ConditionDefinition& definition, const ConditionValues& values);

// The parameters of query list `list`'s ITEM_SQL: the values of the
// conditions its ITEM_PARAMS names, in that order.
std::vector<odbc::ParameterValue> listParameters(
    const ConditionDefinition& definition, const ConditionControlDefinition& list, const ConditionValues& values);

} // namespace joken
