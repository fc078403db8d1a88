/*
 * Builds the fixed and the list-like XML parts of a workbook package as strings; nothing is
 * written here. The parts refer to each other by number, so they must be built for the same
 * sheets: sheet n has the relationship id rId<n> in the workbook and its relationships, and the
 * file name sheet<n>.xml in the relationships and the content types. The styles take the id after
 * the last sheet. The order of the cell formats in styles() is what the style constants of the
 * header point to, and the table flag has to be the same for workbook() and styles().
 */
#include "platform/spreadsheet/WorkbookParts.h"

#include "platform/spreadsheet/XmlTags.h"

#include <algorithm>

namespace joken::spreadsheet::parts {
namespace {

// For text placed between double quotes in the XML, as UTF-8.
std::string xmlAttribute(const QString& text)
{
    return xml::escape(text.toStdString());
}

// "A", "B", ..., "AA", ... for a 1-based column.
std::string letters(int column)
{
    // There is no digit for zero in column names, hence the column - 1 in both steps. For 28, 27 %
    // 26 = 1 gives B and 27 / 26 = 1 is left, which gives A in front: "AB". For 26, 25 gives Z and
    // nothing is left. A column of 0 or less gives the empty text.
    std::string name;
    while (column > 0) {
        name.insert(name.begin(), static_cast<char>('A' + (column - 1) % 26));
        column = (column - 1) / 26;
    }
    return name;
}

// A sheet name as a formula quotes it.
QString quotedSheet(const QString& name)
{
    // Quotes inside the name are doubled before the outer ones are added, otherwise the outer ones
    // would be doubled as well: It's becomes 'It''s'.
    QString doubled = name;
    doubled.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + doubled + QLatin1Char('\'');
}

// The filter range and the printed header of each table sheet.
std::string tableNames(const std::vector<SheetEntry>& sheets)
{
    std::string names;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const SheetEntry& s = sheets[i];
        // A sheet without a header has nothing to filter or repeat, and letters(0) would be empty
        // and leave a broken reference.
        if (s.columns == 0) {
            continue;
        }
        // First quoted for the formula, then escaped for the XML: the reader undoes the XML
        // escapes and must find the formula's quotes in place.
        const std::string sheet = xmlAttribute(quotedSheet(s.name));
        // localSheetId is the 0-based position in the list of sheets, unlike sheetId and the
        // relationship ids, which start at 1. Skipped sheets still count, so i is used as it is.
        const std::string local = " localSheetId=\"" + std::to_string(i) + "\"";
        // For Sheet1 with 3 columns and the last row 10 the range is 'Sheet1'!$A$1:$C$10. With no
        // row written the range still covers row 1, because a row 0 does not exist.
        names += "<definedName name=\"_xlnm._FilterDatabase\"" + local + " hidden=\"1\">" + sheet + "!$A$1:$"
            + letters(s.columns) + "$" + std::to_string(std::max(1, s.lastRow)) + "</definedName>";
        names += "<definedName name=\"_xlnm.Print_Titles\"" + local + ">" + sheet + "!$1:$1</definedName>";
    }
    // When no sheet has columns, the enclosing element is left out too.
    return names.empty() ? names : "<definedNames>" + names + "</definedNames>";
}

} // namespace

std::string workbook(const std::vector<SheetEntry>& sheets, bool table)
{
    std::string list;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        // The first sheet gets sheetId 1 and rId1; workbookRelationships() numbers its targets the
        // same way.
        const std::string n = std::to_string(i + 1);
        list += "<sheet name=\"" + xmlAttribute(sheets[i].name) + "\" sheetId=\"" + n + "\" r:id=\"rId" + n
            + "\"/>";
    }
    // The order of the elements is set by the file format: the defined names have to follow the
    // sheets.
    return std::string(kXmlDeclaration) + "<workbook xmlns=\"" + kMainNamespace + "\" xmlns:r=\"" + kRelNamespace
        + "\"><workbookPr/><bookViews><workbookView activeTab=\"0\"/></bookViews><sheets>" + list + "</sheets>"
        + (table ? tableNames(sheets) : std::string()) + "</workbook>";
}

// The count must be the size of the list given to workbook(). For 2 sheets, rId1 and rId2 lead to
// sheet1.xml and sheet2.xml, and rId3 to the styles. The targets are relative to the xl folder,
// where the workbook part lies.
std::string workbookRelationships(int sheets)
{
    std::string sheetRels;
    for (int i = 1; i <= sheets; ++i) {
        const std::string n = std::to_string(i);
        sheetRels += "<Relationship Id=\"rId" + n
            + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
              "Target=\"worksheets/sheet"
            + n + ".xml\"/>";
    }
    // The styles come after the sheets' ids.
    const std::string styleId = "rId" + std::to_string(sheets + 1);
    return std::string(kXmlDeclaration)
        + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + sheetRels
        + "<Relationship Id=\"" + styleId
        + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
          "Target=\"styles.xml\"/></Relationships>";
}

// Cells refer to a format by its position in cellXfs, so new formats go at the end and the
// constants in the header follow the order. Positions 0 (general) and 1 (text) are the same in
// both variants; 2 to 4 exist only with table set. Each count attribute has to be kept in step
// with its elements.
std::string styles(bool table)
{
    if (table) {
        // Ids of a book's own number formats start at 164, below that they belong to the built-in
        // ones. The first two fills, none and gray125, are reserved by the format, so the header's
        // fill is the third, fillId 2. Its bold font is fontId 1.
        return std::string(kXmlDeclaration) + "<styleSheet xmlns=\"" + kMainNamespace
            + "\"><numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"yyyy/mm/dd\"/>"
              "<numFmt numFmtId=\"165\" formatCode=\"yyyy/mm/dd hh:mm:ss\"/></numFmts>"
              "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
              "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
              "<fills count=\"3\"><fill><patternFill patternType=\"none\"/></fill>"
              "<fill><patternFill patternType=\"gray125\"/></fill>"
              "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFDDEBF7\"/><bgColor indexed=\"64\"/>"
              "</patternFill></fill></fills>"
              "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
              "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
              "borderId=\"0\"/></cellStyleXfs>"
              "<cellXfs count=\"5\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
              "<xf numFmtId=\"49\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
              "<xf numFmtId=\"49\" fontId=\"1\" fillId=\"2\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\" "
              "applyFont=\"1\" applyFill=\"1\"/>"
              "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
              "<xf numFmtId=\"165\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
              "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" "
              "builtinId=\"0\"/></cellStyles>"
              "<dxfs count=\"0\"/><tableStyles count=\"0\"/></styleSheet>";
    }
    // No number formats of its own are needed here: 0 and 49 are built in.
    return std::string(kXmlDeclaration) + "<styleSheet xmlns=\"" + kMainNamespace
        + "\"><fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family "
          "val=\"2\"/></font></fonts>"
          "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
          "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
          "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
          "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
          "borderId=\"0\"/></cellStyleXfs>"
          "<cellXfs count=\"2\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
          "<xf numFmtId=\"49\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
          "applyNumberFormat=\"1\"/>"
          "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" "
          "builtinId=\"0\"/></cellStyles>"
          "<dxfs count=\"0\"/><tableStyles count=\"0\"/></styleSheet>";
}

std::string coreProperties(const QDateTime& created)
{
    // Converted to UTC so that the ISO text ends in Z: 09:00 in Japan is written as 00:00:00Z. A
    // local time would be written without its offset. The file is new, so the same moment serves
    // as created and modified.
    const std::string when = created.toUTC().toString(Qt::ISODate).toStdString();
    return std::string(kXmlDeclaration)
        + "<cp:coreProperties "
          "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
          "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
          "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" "
          "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><dc:creator>Joken</dc:creator>"
          "<dcterms:created xsi:type=\"dcterms:W3CDTF\">"
        + when + "</dcterms:created><dcterms:modified xsi:type=\"dcterms:W3CDTF\">" + when
        + "</dcterms:modified></cp:coreProperties>";
}

std::string appProperties()
{
    return std::string(kXmlDeclaration)
        + "<Properties "
          "xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
          "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
          "<Application>Joken</Application></Properties>";
}

std::string packageRelationships()
{
    // The entry point of the package: a reader finds the workbook and the property parts from
    // here. The targets are relative to the root of the package.
    return std::string(kXmlDeclaration)
        + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" "
          "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
          "Target=\"xl/workbook.xml\"/>"
          "<Relationship Id=\"rId2\" "
          "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/"
          "core-properties\" "
          "Target=\"docProps/core.xml\"/>"
          "<Relationship Id=\"rId3\" "
          "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
          "extended-properties\" "
          "Target=\"docProps/app.xml\"/></Relationships>";
}

std::string contentTypes(int sheets)
{
    // The default for xml says only application/xml, so each sheet needs an entry with its own
    // type. Part names here start with a slash, unlike the relationship targets. The count must
    // match the sheets in the package.
    std::string overrides;
    for (int i = 1; i <= sheets; ++i) {
        overrides += "<Override PartName=\"/xl/worksheets/sheet" + std::to_string(i)
            + ".xml\" "
              "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    }
    return std::string(kXmlDeclaration)
        + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
          "<Default Extension=\"rels\" "
          "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
          "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
          "<Override PartName=\"/xl/workbook.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        + overrides
        + "<Override PartName=\"/xl/styles.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
          "<Override PartName=\"/docProps/core.xml\" "
          "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
          "<Override PartName=\"/docProps/app.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/></"
          "Types>";
}

} // namespace joken::spreadsheet::parts
