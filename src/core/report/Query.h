#pragma once

#include "core/definition/ConditionDefinition.h"
#include "core/definition/ConditionRules.h"
#include "core/definition/ConditionValues.h"
#include "core/report/QueryMarkers.h"
#include "platform/odbc/Odbc.h"

#include <QSet>
#include <QString>
#include <optional>
#include <vector>

namespace joken {

// Null for a text of spaces only (or empty); else the text without its
// trailing spaces (leading ones stay).
odbc::ParameterValue blankToNull(const QString& value);

// The parameter that condition `control` with `value` passes to a marker:
// blanks become Null, a date is sent as YYYY/MM/DD, a list's ITEM_ALL entry
// is Null. The one conversion for PRINT.SQL and the lists' queries alike.
odbc::ParameterValue conditionParameter(const ConditionControlDefinition& control, const ConditionValue& value);

// The values that condition `control` passes, one per marker it fills once
// the query is expanded: a list, text, number or date field one (blanks
// become Null, a date is sent as YYYY/MM/DD); a multi-choice list each
// ticked entry, or with nothing ticked under NONE_CHECKED=ALL every entry
// (a single Null when that leaves none, so that `IN (?)` stays valid and
// matches nothing). Nothing for a label or an unknown type word.
std::vector<odbc::ParameterValue> conditionParameters(
    const ConditionControlDefinition& control, const ConditionValue& value);

// Every condition's parameters in index order, as the expanded query takes them.
std::vector<odbc::ParameterValue> queryParameters(
    const ConditionDefinition& definition, const ConditionValues& values);

// The same for the chosen conditions only, in the order given (a query of
// its own that takes some of the conditions). An index of no condition, or
// of one that takes no marker, gives nothing.
std::vector<odbc::ParameterValue> queryParameters(
    const ConditionDefinition& definition, const ConditionValues& values, const QList<int>& chosen);

// The query as it runs: PRINT.SQL's text with the one marker of each
// multi-choice list written as many times as it passes values
// (`IN (?)` -> `IN (?, ?, ?)`), and one parameter per marker. Without a
// multi-choice list the text is PRINT.SQL's own.
struct QueryCall
{
    QString text;
    std::vector<odbc::ParameterValue> parameters;
};

// Throws joken::Error (Usage, place PRINT.SQL) when the definition has a
// multi-choice list and the query's markers are not one per condition: the
// marker that the list stands for cannot be known then.
// `byQuery`: the multi-choice lists (by index) whose every entry goes as
// the list's own ITEM_SQL, in place of the marker
// (`IN (SELECT * FROM (<ITEM_SQL>) joken_entries)`, with ITEM_PARAMS'
// values for its markers): the database reads the entries itself, however
// many (listPassedByQuery).
QueryCall queryCall(const QString& sql, const QueryMarkers& found, const ConditionDefinition& definition,
    const ConditionValues& values, const QString& printSqlPath, const QSet<int>& byQuery = {});

// The same for a query of its own that takes the chosen conditions, in the
// order given (a condition may come more than once); `sqlPath` names it in
// the error.
QueryCall queryCall(const QString& sql, const QueryMarkers& found, const ConditionDefinition& definition,
    const ConditionValues& values, const QList<int>& chosen, const QString& sqlPath,
    const QSet<int>& byQuery = {});

// Whether multi-choice list `control` may pass its entries as its own query
// (queryCall's byQuery): nothing ticked under NONE_CHECKED=ALL, every entry
// from ITEM_SQL (no ITEM_TEXTk, no ITEM_ALL). Whether that query gives one
// column is the caller's to know.
bool listPassableByQuery(const ConditionControlDefinition& control, const ConditionValue& value);

// The message for a multi-choice list whose marker cannot be known, naming
// the list and PRINT.SQL; empty when the definition has no such list or the
// counts agree. `markers` is the query's marker count, `conditions` the
// count of conditions that take one.
QString listMarkerMismatch(const ConditionDefinition& definition, int markers, int conditions);

// Refuses a query that would need more values than `limit`
// (odbc::parameterLimit): a multi-choice list passes one per ticked entry,
// or every entry when nothing is ticked under NONE_CHECKED=ALL. The refusal
// names the list that passes the most values, with the counts and what to
// do; nothing when the values fit. `chosen`: the conditions of a query of
// its own, in its order; nothing: every condition (PRINT.SQL).
// `byQuery` lists count the markers of their ITEM_SQL.
std::optional<ConditionRefusal> tooManyValues(const ConditionDefinition& definition,
    const ConditionValues& values, const std::optional<QList<int>>& chosen, int limit, const QString& database,
    const QSet<int>& byQuery = {});

// The parameters of query list `list`'s ITEM_SQL: the values of the
// conditions its ITEM_PARAMS names, in that order.
std::vector<odbc::ParameterValue> listParameters(
    const ConditionDefinition& definition, const ConditionControlDefinition& list, const ConditionValues& values);

} // namespace joken
