#pragma once

#include "core/definition/ConditionDefinition.h"
#include "core/report/TemplateOutput.h"
#include "platform/spreadsheet/WorkbookStream.h"

#include <QList>
#include <QString>
#include <optional>

namespace joken {

// One query of its own with the sheet it fills ([SHEETn] of MAIN.INI).
struct SheetQuery
{
    int number = 0; // n
    QString name; // NAME
    QString sqlFile; // SQL as written: a file in the report folder
    // PARAMS: the conditions filling the query's markers, in order;
    // nothing: every condition in order, as PRINT.SQL.
    std::optional<QList<int>> conditions;
};

// How the workbook of a report is laid out ([OUTPUT], [SHEET_COUNT] and
// [SHEETn] of MAIN.INI). Without any of these keys it is today's workbook:
// one plain sheet "Sheet1" from PRINT.SQL.
struct WorkbookPlan
{
    spreadsheet::SheetStyle style = spreadsheet::SheetStyle::Plain; // STYLE=TABLE|PLAIN
    QString sheetName = QStringLiteral("Sheet1"); // SHEET_NAME: PRINT.SQL's sheet
    bool conditionsSheet = false; // CONDITIONS_SHEET=1
    // FILE_NAME: the workbook's name under the window's output folder, with
    // date fields ({yyyyMMdd}); empty: "<caption> YYYYMMDD-HHMMSS.xlsx".
    QString fileName;
    spreadsheet::OutputFormat format = spreadsheet::OutputFormat::Xlsx; // FORMAT=XLSX|CSV
    spreadsheet::CsvEncoding encoding = spreadsheet::CsvEncoding::Utf8Bom; // ENCODING= (CSV only)
    QList<SheetQuery> sheets; // empty: PRINT.SQL alone
    std::optional<TemplatePlan> templatePlan; // TEMPLATE: the rows go into the author's workbook
};

// The conditions sheet's name.
QString conditionsSheetName();

// Reads the workbook keys of MAIN.INI. Throws joken::Error (InvalidSetting,
// TypeMismatch or Overflow) at the first value that cannot be used; the
// description ends with the file, section, key and value, as the place says.
WorkbookPlan loadWorkbookPlan(const QString& mainIniPath, const ConditionDefinition& definition);

} // namespace joken
