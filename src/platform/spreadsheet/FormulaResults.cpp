/*
 * Copies a sheet's XML in one pass, cutting out each v element that follows an f in the same c
 * element and keeping every other byte as it was.
 */
#include "platform/spreadsheet/FormulaResults.h"

#include "platform/spreadsheet/XmlTags.h"

namespace joken::spreadsheet {

std::string withoutFormulaResults(const std::string& sheetXml)
{
    std::string out;
    std::size_t copied = 0;
    bool formula = false; // the cell being read has one
    xml::TagScanner tags(sheetXml);
    while (const auto tag = tags.next()) {
        // Both the opening and the closing tag of a cell reset the flag, so a formula never
        // affects the next cell's value.
        if (tag->name == "c") {
            formula = false;
        } else if (tag->name == "f" && !tag->closing) {
            formula = true;
        } else if (tag->name == "v" && !tag->closing && formula) {
            std::size_t end = tag->end;
            if (!tag->empty) {
                while (const auto inner = tags.next()) {
                    if (inner->name == "v" && inner->closing) {
                        end = inner->end;
                        break;
                    }
                }
            }
            out.append(sheetXml, copied, tag->begin - copied);
            copied = end;
        }
    }
    out.append(sheetXml, copied);
    return out;
}

} // namespace joken::spreadsheet
