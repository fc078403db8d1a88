#pragma once

// A sheet's XML without the results that its formulas last gave (<v> after
// <f>): a template's totals were computed over the template's rows, and a
// spreadsheet program that trusts a saved result (LibreOffice does, whatever
// the workbook asks) would show them. Without one it computes the formula.

#include <string>

namespace joken::spreadsheet {

std::string withoutFormulaResults(const std::string& sheetXml);

} // namespace joken::spreadsheet
