/*
 * Opens a template workbook, finds the sheet that receives the rows, and later copies the other
 * parts with their ranges fitted to the rows written. The constructor does the checks in a fixed
 * order: the start cell first, because the header and data row numbers derive from it, then the
 * sheet and its table parts, then the sheet's content and the tables. After that the object is
 * only read. The patching methods need the last written row, so they run once the rows are done.
 * They copy XML text through unchanged and replace just the tags or ranges concerned.
 */
#include "platform/spreadsheet/TemplateBook.h"

#include "platform/spreadsheet/FormulaResults.h"
#include "platform/spreadsheet/XmlTags.h"
#include "platform/spreadsheet/ZipStream.h"

#include <QRegularExpression>
#include <algorithm>

namespace joken::spreadsheet {
namespace {

const std::string kWorkbookPart = "xl/workbook.xml";
const std::string kWorkbookRelsPart = "xl/_rels/workbook.xml.rels";
const std::string kCalcChainPart = "xl/calcChain.xml";

QString fromUtf8(std::string_view s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// A relationship's target as a part name: relative to the folder of `from`.
std::string resolvePart(const std::string& from, std::string_view target)
{
    // A target with a leading slash counts from the package root, while entry names in the zip
    // have no leading slash, so it is cut off.
    if (!target.empty() && target[0] == '/') {
        return std::string(target.substr(1));
    }
    std::string folder = from.substr(0, from.rfind('/') + 1);
    std::string rest(target);
    // Each "../" takes one folder off the end. From "xl/worksheets/sheet1.xml", the target
    // "../tables/table1.xml" first shortens the folder to "xl/" and then gives
    // "xl/tables/table1.xml".
    while (rest.rfind("../", 0) == 0) {
        rest.erase(0, 3);
        folder.pop_back();
        folder.erase(folder.rfind('/') + 1);
    }
    return folder + rest;
}

// The rels part that belongs to `part`: "a/b.xml" -> "a/_rels/b.xml.rels".
std::string relsOf(const std::string& part)
{
    // For a part without a folder, rfind gives npos and slash + 1 wraps to 0, so the folder is
    // empty and the whole name is kept.
    const auto slash = part.rfind('/');
    return part.substr(0, slash + 1) + "_rels/" + part.substr(slash + 1) + ".rels";
}

struct Relationship
{
    std::string id;
    std::string type;
    std::string target;
};

// Collects the relationships of a rels part in file order. A missing attribute becomes an empty
// string, so a damaged entry stays in the list but matches no type. The strings are copies because
// callers pass in a temporary XML text.
std::vector<Relationship> relationships(std::string_view xml)
{
    std::vector<Relationship> list;
    xml::TagScanner tags(xml);
    while (const auto tag = tags.next()) {
        if (tag->name == "Relationship" && !tag->closing) {
            list.push_back({ std::string(xml::attribute(*tag, "Id").value_or("")),
                std::string(xml::attribute(*tag, "Type").value_or("")),
                xml::unescape(xml::attribute(*tag, "Target").value_or("")) });
        }
    }
    return list;
}

bool endsWith(std::string_view s, std::string_view end)
{
    return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// `xml` without the tags that `drop` picks (an empty tag, or a start tag up to its end).
template <class Pick> std::string withoutTags(const std::string& xml, Pick drop)
{
    std::string out;
    // Everything before this offset has been copied or dropped. Text goes out in stretches between
    // dropped tags, so what stays is kept byte for byte.
    std::size_t copied = 0;
    xml::TagScanner tags(xml);
    while (const auto tag = tags.next()) {
        if (!tag->closing && drop(*tag)) {
            out.append(xml, copied, tag->begin - copied);
            copied = tag->end;
            if (!tag->empty) {
                // Skip to its end tag.
                while (const auto inner = tags.next()) {
                    // The first end tag of the same name closes the element, so this suits
                    // elements that do not nest in themselves, such as Relationship and Override.
                    if (inner->closing && inner->name == tag->name) {
                        copied = inner->end;
                        break;
                    }
                }
            }
        }
    }
    out.append(xml, copied);
    return out;
}

} // namespace

// Throws through refuse() on the first problem, so a finished object has a valid start cell and an
// existing worksheet. m_start must be set before the sheet and tables are read: with START_CELL B5
// the header row is 5 and the data start at 6, or without a header 4 and 5.
TemplateBook::TemplateBook(const TemplateRequest& request)
    : m_path(request.path)
    , m_zip(request.path)
    , m_header(request.header)
{
    if (!m_zip.contains(kWorkbookPart)) {
        refuse(QStringLiteral("TEMPLATE"),
            QStringLiteral(
                "テンプレート「%1」はブック (.xlsx) ではありません (xl/workbook.xml がありません)。"
                "Excel か LibreOffice で「Excel 2007-365 (.xlsx)」形式で保存し直してください。")
                .arg(m_path));
    }
    const auto start = parseCellAddress(request.startCell.trimmed().toStdString());
    if (!start) {
        refuse(QStringLiteral("START_CELL"),
            QStringLiteral("START_CELL「%1」はセル番地ではありません。A1 や B5 "
                           "のように列の文字と行の番号で書いてください。")
                .arg(request.startCell));
    }
    m_start = *start;
    findSheet(request.sheet);
    readStyles();
    readSheet();
    checkTables();
}

// Does not return. Callers rely on that and go on to use the value they have just checked. The key
// names the setting the user has to change.
void TemplateBook::refuse(const QString& key, const QString& why) const
{
    throw Error(ErrorKind::InvalidSetting, why, ErrorPlace { m_path, {}, key, {} });
}

// Needs just the workbook part, so it lists the names without checking a start cell or a sheet.
// Sheets that are not worksheets are listed too.
QStringList templateSheetNames(const QString& path)
{
    const ZipReader zip(path);
    QStringList names;
    const std::string workbook = zip.read(kWorkbookPart);
    xml::TagScanner tags(workbook);
    while (const auto tag = tags.next()) {
        if (tag->name == "sheet" && !tag->closing) {
            names << fromUtf8(xml::unescape(xml::attribute(*tag, "name").value_or("")));
        }
    }
    return names;
}

// Walks the sheets in workbook order and takes the first one, or the one whose name matches
// without regard to case. The names are gathered along the way so that the message for an unknown
// name can list them.
void TemplateBook::findSheet(const QString& wanted)
{
    const std::string workbook = m_zip.read(kWorkbookPart);
    const std::vector<Relationship> rels = m_zip.contains(kWorkbookRelsPart)
        ? relationships(m_zip.read(kWorkbookRelsPart))
        : std::vector<Relationship> {};
    QStringList names;
    xml::TagScanner tags(workbook);
    while (const auto tag = tags.next()) {
        if (tag->name != "sheet" || tag->closing) {
            continue;
        }
        const QString name = fromUtf8(xml::unescape(xml::attribute(*tag, "name").value_or("")));
        names << name;
        // An empty m_sheetPart means that no sheet is chosen yet; once it is set, later sheets
        // just add their names.
        if (!m_sheetPart.empty() || !(wanted.isEmpty() || name.compare(wanted, Qt::CaseInsensitive) == 0)) {
            continue;
        }
        const std::string id(xml::attribute(*tag, "r:id").value_or(""));
        for (const Relationship& r : rels) {
            // The end of the type is compared because the address before it differs between the
            // transitional and strict forms of the format. A chart sheet's type ends in
            // "/chartsheet" and so does not match.
            if (r.id == id && endsWith(r.type, "/worksheet")) {
                m_sheetPart = resolvePart(kWorkbookPart, r.target);
            }
        }
        // Also reached when the workbook has no rels part, since the id then finds nothing.
        // Without a sheet name set, a first sheet of another kind is refused too, not skipped in
        // favour of the next.
        if (m_sheetPart.empty() || !m_zip.contains(m_sheetPart)) {
            refuse(wanted.isEmpty() ? QStringLiteral("TEMPLATE") : QStringLiteral("TEMPLATE_SHEET"),
                QStringLiteral(
                    "テンプレート「%1」のシート「%2」はワークシートではありません (グラフのシートなど)。"
                    "TEMPLATE_SHEET に行を受けるワークシートの名前を書いてください。")
                    .arg(m_path, name));
        }
        m_sheetName = name;
        // The current name is already in the list, so the 0-based index is the size less one.
        m_sheetIndex = static_cast<int>(names.size()) - 1;
    }
    if (m_sheetPart.empty()) {
        refuse(wanted.isEmpty() ? QStringLiteral("TEMPLATE") : QStringLiteral("TEMPLATE_SHEET"),
            wanted.isEmpty() ? QStringLiteral(
                "テンプレート「%1」にはシートがありません。シートのあるブックにしてください。")
                                   .arg(m_path)
                             : QStringLiteral("テンプレート「%1」にシート「%2」はありません。TEMPLATE_SHEET "
                                              "をあるシートの名前 (%3) にしてください。")
                                   .arg(m_path, wanted, names.join(QStringLiteral("、"))));
    }
    m_sheetRelsPart = relsOf(m_sheetPart);
    if (m_zip.contains(m_sheetRelsPart)) {
        // Table targets are relative to the sheet's folder, not the workbook's, so they are
        // resolved from m_sheetPart.
        for (const Relationship& r : relationships(m_zip.read(m_sheetRelsPart))) {
            if (endsWith(r.type, "/table")) {
                m_tableParts.push_back(resolvePart(m_sheetPart, r.target));
            }
        }
    }
}

// Refuses tables that the rows would run into, except those that extendedRange() can stretch over
// them. With START_CELL A5 and HEADER=0, a table A4:C6 passes because its header is right above
// the data, A1:C3 passes because it ends above, and A2:C6 is refused.
void TemplateBook::checkTables()
{
    for (const std::string& part : m_tableParts) {
        if (!m_zip.contains(part)) {
            continue;
        }
        const std::string table = m_zip.read(part);
        xml::TagScanner tags(table);
        const auto tag = tags.next();
        if (!tag || tag->name != "table") {
            continue;
        }
        const auto range = parseCellRange(xml::attribute(*tag, "ref").value_or(""));
        if (!range) {
            continue;
        }
        const QString ref = fromUtf8(xml::attribute(*tag, "ref").value_or(""));
        // A table header in this row would be overwritten by the report's own, and a table's
        // column names must agree with its header cells.
        if (m_header && range->first.row == headerRow()) {
            refuse(QStringLiteral("START_CELL"),
                QStringLiteral("シート「%1」のテーブル (%2) は START_CELL の行に見出しがあります。"
                               "テーブルの見出しはテンプレートのものを使うので、HEADER=0 にして START_CELL "
                               "をその下の行にしてください。")
                    .arg(m_sheetName, ref));
        }
        // A table wholly below the start is refused here as well, since its last row lies past the
        // start row.
        if (range->last.row >= m_start.row && range->first.row != headerRow()
            && range->first.row != firstDataRow()) {
            refuse(QStringLiteral("START_CELL"),
                QStringLiteral(
                    "シート「%1」のテーブル (%2) がレポートの行の範囲 (%3 行目から下) にかかっています。"
                    "テーブルを上に移すか、見出しが START_CELL のすぐ上の行に来るようにしてください。")
                    .arg(m_sheetName, ref)
                    .arg(m_start.row));
        }
    }
}

std::string TemplateBook::extendedRange(std::string_view range, int lastRow, bool coveringToo) const
{
    // A text that is not a range leaves r empty, so both tests fail and it is returned as it came.
    const auto r = parseCellRange(range);
    const bool starts = r && (r->first.row == headerRow() || r->first.row == firstDataRow());
    // For names such as a print area: with the first data row at 6 and the last written row at 40,
    // A1:F10 becomes A1:F40, while A1:F3 ends above the data and stays.
    const bool covers = r && coveringToo && r->first.row <= firstDataRow() && r->last.row >= firstDataRow();
    if (!starts && !covers) {
        return std::string(range);
    }
    // Keep the "$" as written: cut the row digits of the second address.
    const auto colon = range.find(':');
    // A single cell has no second address to move.
    if (colon == std::string_view::npos) {
        return std::string(range);
    }
    std::size_t digits = range.size();
    while (digits > colon + 1 && range[digits - 1] >= '0' && range[digits - 1] <= '9') {
        --digits;
    }
    // The end row is replaced, so a range longer than the data is also shortened: $A$4:$C$500 with
    // last row 20 becomes $A$4:$C$20. With no data rows it still reaches one row below its first,
    // because a table needs a row under its header.
    const int last = std::max(lastRow, r->first.row + 1);
    return std::string(range.substr(0, digits)) + std::to_string(last);
}

// Makes two changes in one pass: ranges in defined names that point to the receiving sheet get the
// new last row, and the calculation settings ask for a full recalculation on opening. The latter
// is needed because the stored formula results are removed elsewhere.
std::string TemplateBook::patchedWorkbook(int lastRow) const
{
    const std::string in = m_zip.read(kWorkbookPart);
    std::string out;
    std::size_t copied = 0;
    bool calcDone = false;
    // The sheet's name as a formula writes it before "!", XML-escaped.
    const QRegularExpression reference(QStringLiteral(
        R"(('(?:[^']|'')+'|[^\s!'(),;:=<>&+\-*/^"{}]+)!(\$?[A-Za-z]{1,3}\$?[0-9]+:\$?[A-Za-z]{1,3}\$?[0-9]+))"));
    xml::TagScanner tags(in);
    std::optional<xml::Tag> openName;
    while (const auto tag = tags.next()) {
        // The name's formula is the text between its start and end tags, so the start tag is
        // remembered until the end tag arrives. An empty tag has no formula and no end tag to wait
        // for.
        if (tag->name == "definedName" && !tag->closing && !tag->empty) {
            openName = tag;
            continue;
        }
        if (tag->name == "definedName" && tag->closing && openName) {
            out.append(in, copied, openName->end - copied);
            const QString text
                = fromUtf8(std::string_view(in).substr(openName->end, tag->begin - openName->end));
            QString patched;
            qsizetype at = 0;
            auto matches = reference.globalMatch(text);
            while (matches.hasNext()) {
                const auto m = matches.next();
                // The captured name is both XML-escaped and quoted as in a formula. Both layers
                // come off for the comparison only: 'Bob''s' is compared as Bob's, while the
                // output keeps the original spelling.
                QString sheet = fromUtf8(xml::unescape(m.captured(1).toStdString()));
                if (sheet.startsWith(QLatin1Char('\''))) {
                    sheet = sheet.mid(1, sheet.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
                }
                // Text between matches is copied as it stands, including whole-row references such
                // as Sheet1!$1:$4, which the pattern does not match because it wants column
                // letters.
                patched += text.mid(at, m.capturedStart(2) - at);
                if (sheet.compare(m_sheetName, Qt::CaseInsensitive) == 0) {
                    patched += fromUtf8(extendedRange(m.captured(2).toStdString(), lastRow, true));
                } else {
                    patched += m.captured(2);
                }
                at = m.capturedEnd(2);
            }
            patched += text.mid(at);
            out += patched.toStdString();
            // Copying resumes at the end tag, so that tag goes out with the next stretch.
            copied = tag->begin;
            openName.reset();
            continue;
        }
        if (tag->name == "calcPr" && !tag->closing) {
            out.append(in, copied, tag->begin - copied);
            out += xml::withAttribute(*tag, "fullCalcOnLoad", "1");
            copied = tag->end;
            calcDone = true;
            continue;
        }
        // The schema fixes the order of the workbook's children, and these come after calcPr. A
        // new calcPr therefore goes before the first of them, or before the closing workbook tag
        // if there are none.
        static const char* const kAfterCalc[] = { "oleSize", "customWorkbookViews", "pivotCaches",
            "smartTagPr", "smartTagTypes", "webPublishing", "fileRecoveryPr", "webPublishObjects", "extLst" };
        bool after = tag->name == "workbook" && tag->closing;
        for (const char* name : kAfterCalc) {
            after = after || (tag->name == name && !tag->closing);
        }
        if (after && !calcDone) {
            out.append(in, copied, tag->begin - copied);
            out += "<calcPr fullCalcOnLoad=\"1\"/>";
            copied = tag->begin;
            calcDone = true;
        }
    }
    out.append(in, copied);
    return out;
}

// The table and the filter inside it each carry their own range, and the two must agree, so both
// go through the same extension.
std::string TemplateBook::patchedTable(const std::string& xml, int lastRow) const
{
    std::string out;
    std::size_t copied = 0;
    xml::TagScanner tags(xml);
    while (const auto tag = tags.next()) {
        if ((tag->name == "table" || tag->name == "autoFilter") && !tag->closing) {
            if (const auto ref = xml::attribute(*tag, "ref")) {
                out.append(xml, copied, tag->begin - copied);
                out += xml::withAttribute(*tag, "ref", extendedRange(*ref, lastRow));
                copied = tag->end;
            }
        }
    }
    out.append(xml, copied);
    return out;
}

// Writes the entries in the template's order, reading each one whole. Call it after the rows are
// written, because table and name ranges depend on lastRow.
void TemplateBook::writeOtherParts(ZipStream& zip, int lastRow) const
{
    for (const ZipReader::Entry& e : m_zip.entries()) {
        // The receiving sheet is left to the sheet writer, since writing it here would put the
        // same name into the zip twice. Folder entries hold no content.
        if (e.name == m_sheetPart || e.name == kCalcChainPart || endsWith(e.name, "/")) {
            continue;
        }
        std::string content = m_zip.read(e.name);
        if (e.name == kWorkbookPart) {
            content = patchedWorkbook(lastRow);
        } else if (e.name == kWorkbookRelsPart) {
            // The calculation chain is known in three places: the part itself, this relationship
            // and its content type. They must go together, or the package would refer to a part
            // that is not there.
            content = withoutTags(content, [](const xml::Tag& t) {
                return t.name == "Relationship"
                    && endsWith(xml::attribute(t, "Type").value_or(""), "/calcChain");
            });
        } else if (e.name == "[Content_Types].xml") {
            content = withoutTags(content, [](const xml::Tag& t) {
                // Part names here start with a slash, unlike the entry names in the zip.
                return t.name == "Override"
                    && xml::attribute(t, "PartName").value_or("") == "/xl/calcChain.xml";
            });
        } else if (std::find(m_tableParts.begin(), m_tableParts.end(), e.name) != m_tableParts.end()) {
            content = patchedTable(content, lastRow);
        } else if (e.name.rfind("xl/worksheets/", 0) == 0 && endsWith(e.name, ".xml")
            && e.name.find("/_rels/") == std::string::npos) {
            // The other sheets may hold totals over the receiving sheet, and their stored results
            // would still show the template's figures.
            content = withoutFormulaResults(content);
        }
        zip.beginEntry(e.name);
        zip.write(content.data(), content.size());
        zip.endEntry();
    }
}

} // namespace joken::spreadsheet
