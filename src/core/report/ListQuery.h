#pragma once

#include "core/definition/ConditionDefinition.h"
#include "platform/odbc/Odbc.h"

#include <QString>

namespace joken {

// A query list's ITEM_SQL may only read: one statement whose first word is
// SELECT, WITH or VALUES (comments before it are passed over), as `database`
// reads the text. Throws joken::Error (InvalidSetting) whose place is
// MAIN.INI's [CONTROLi] ITEM_SQL; nothing for a list without ITEM_SQL.
void checkListQueryText(
    const ConditionControlDefinition& list, const QString& mainIniPath, odbc::DatabaseKind database);

// Every query list of the definition checked as above under every likely
// reading (the database is not known yet). Throws at the first one refused.
void checkListQueryTexts(const ConditionDefinition& definition, const QString& mainIniPath);

// "MAIN.INI [CONTROL3] ITEM_SQL": where a query list's message points.
QString listQueryPlace(const ConditionControlDefinition& list, const QString& mainIniPath);

// A cell as the workbook shows it, as a list entry: numbers in their
// shortest form, dates as YYYY/MM/DD, Null as the empty text.
QString entryText(const values::Value& value);

} // namespace joken
