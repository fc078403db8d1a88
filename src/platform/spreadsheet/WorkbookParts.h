#pragma once

// The parts of a workbook around its sheets, as XML: the workbook with its
// list of sheets, the relationships, the styles (index 1 is the text style),
// the document properties and the content types. Sheet n's part is
// "xl/worksheets/sheet<n>.xml"; the sheets are named "<first>", "<first> (2)", ...

#include <QDateTime>
#include <QString>
#include <string>

namespace joken::spreadsheet::parts {

inline constexpr const char* kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
inline constexpr const char* kMainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr const char* kRelNamespace = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// The text style: cellXfs index 1, built-in number format 49 ("@").
inline constexpr const char* kTextStyle = "1";

std::string workbook(const QString& firstSheetName, int sheets); // xl/workbook.xml
std::string workbookRelationships(int sheets); // xl/_rels/workbook.xml.rels
std::string styles(); // xl/styles.xml
std::string coreProperties(const QDateTime& created); // docProps/core.xml
std::string appProperties(); // docProps/app.xml
std::string packageRelationships(); // _rels/.rels
std::string contentTypes(int sheets); // [Content_Types].xml

} // namespace joken::spreadsheet::parts
