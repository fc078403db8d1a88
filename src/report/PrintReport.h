#pragma once

#include "conditions/ConditionView.h"
#include "platform/odbc/Odbc.h"
#include "report/ReportHost.h"

#include <QString>

#include <memory>

namespace joken {

// The one command object, made at the first Print that passes the check and
// reused by every later Print.
extern std::unique_ptr<odbc::Command> gCommand;

// The Print command: check the conditions, read PRINT.SQL anew, run it with
// the conditions as parameters, write the workbook. Shows every problem itself.
void PrintReport(ConditionView& conditions, ReportHost& host);

// Binds the command, fills one parameter per bound condition control and opens
// the recordset. False: the user has been told.
bool PrepareQuery(ConditionView& conditions, odbc::Recordset& recordset, const QString& sql);
bool BindCommand(odbc::Connection& connection, odbc::Command& command, const QString& sql);
bool OpenRecordset(odbc::Command& command, odbc::Recordset& recordset);

// Null for a text of spaces only (or empty); else the text without its
// trailing spaces (leading ones stay).
odbc::ParameterValue BlankToNull(const QString& value);

// The parameter value of condition control i, or nothing when its type word
// takes no marker (labels and unknown words).
std::optional<odbc::ParameterValue> ConditionParameter(const ConditionView& conditions, int index);

// PRINT.SQL of the report folder.
QString PrintSqlPath();

} // namespace joken
