#pragma once

// The parts of a workbook around its sheets, as XML: the workbook with its
// list of sheets, the relationships, the styles (index 1 is the text style),
// the document properties and the content types. Sheet n's part is
// "xl/worksheets/sheet<n>.xml".

#include <QDateTime>
#include <QString>
#include <string>
#include <vector>

namespace joken::spreadsheet::parts {

inline constexpr const char* kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
inline constexpr const char* kMainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr const char* kRelNamespace = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// The text style: cellXfs index 1, built-in number format 49 ("@").
inline constexpr const char* kTextStyle = "1";
// The table style's further styles: the header row (bold on a light fill,
// text), dates (yyyy/mm/dd) and timestamps (yyyy/mm/dd hh:mm:ss).
inline constexpr const char* kHeaderStyle = "2";
inline constexpr const char* kDateStyle = "3";
inline constexpr const char* kTimestampStyle = "4";

// One sheet as the workbook lists it.
struct SheetEntry
{
    QString name;
    int columns = 0; // of its header row
    int lastRow = 0; // the last row written
};

// xl/workbook.xml. A table-style workbook also names each sheet's filter
// range and its header as the rows printed on every page.
std::string workbook(const std::vector<SheetEntry>& sheets, bool table);
std::string workbookRelationships(int sheets); // xl/_rels/workbook.xml.rels
std::string styles(bool table); // xl/styles.xml
std::string coreProperties(const QDateTime& created); // docProps/core.xml
std::string appProperties(); // docProps/app.xml
std::string packageRelationships(); // _rels/.rels
std::string contentTypes(int sheets); // [Content_Types].xml

} // namespace joken::spreadsheet::parts
