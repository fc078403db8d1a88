#pragma once

// A report written into a workbook of the author's own ([OUTPUT] TEMPLATE,
// TEMPLATE_SHEET, START_CELL, HEADER of MAIN.INI): the keys as read, and the
// template opened and checked before a query runs, with every refusal placed
// at the key to change.

#include "platform/spreadsheet/TemplateBook.h"

#include <QString>
#include <memory>
#include <optional>

namespace joken {

struct TemplatePlan
{
    QString file; // TEMPLATE as written: a file in the report folder
    QString sheet; // TEMPLATE_SHEET; empty: the first sheet
    QString startCell = QStringLiteral("A1"); // START_CELL
    bool header = true; // HEADER=0: the template has its own header row
};

// Reads the keys; nothing without TEMPLATE. Throws joken::Error
// (InvalidSetting) with the place for a value that cannot be used: a file
// outside the report folder, a START_CELL that is no cell, a HEADER other
// than 0 or 1.
std::optional<TemplatePlan> loadTemplatePlan(const QString& mainIniPath);

// The template's full path in the report folder of `mainIniPath`.
QString templatePath(const TemplatePlan& plan, const QString& mainIniPath);

// Opens and checks the template (it exists and stays in the report folder,
// is a workbook, has the sheet; the start cell is free below). Throws
// joken::Error whose description ends with MAIN.INI's place of the key to
// change, as the other MAIN.INI errors do.
std::shared_ptr<const spreadsheet::TemplateBook> openTemplate(
    const TemplatePlan& plan, const QString& mainIniPath);

// The same check for an author: nothing when the template can be used,
// else the refusal with its place and a description without the place.
std::optional<Error> templateRefusal(const TemplatePlan& plan, const QString& mainIniPath);

} // namespace joken
