/*
 * Reads a workbook back for checking, using the unzip program for the archive and QXmlStreamReader
 * for the XML inside. load lists and tests the archive, then parses styles, shared strings, sheet
 * names and one worksheet into the members that the lookup functions answer from. Styles and
 * shared strings are held as lists because cells refer to them by position. A failing step stops
 * load and leaves its reason in m_error.
 */
#include "support/XlsxReader.h"

#include <QProcess>
#include <QXmlStreamReader>

namespace joken::test {
namespace {

// Runs unzip and gives true only for a normal exit with code 0; each false return has set *error.
// Once unzip has finished, *out holds what it printed, even if the exit code then makes the result
// false.
bool run(const QStringList& arguments, QByteArray* out, QString* error)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), arguments);
    if (!unzip.waitForStarted(10000)) {
        *error = QStringLiteral("unzip does not start");
        return false;
    }
    // With its input closed, unzip cannot sit waiting for an answer on standard input.
    unzip.closeWriteChannel();
    if (!unzip.waitForFinished(120000)) {
        unzip.kill();
        unzip.waitForFinished();
        *error = QStringLiteral("unzip does not finish");
        return false;
    }
    *out = unzip.readAllStandardOutput();
    if (unzip.exitStatus() != QProcess::NormalExit || unzip.exitCode() != 0) {
        *error = QStringLiteral("unzip %1: %2")
                     .arg(arguments.join(u' '), QString::fromLocal8Bit(unzip.readAllStandardError()));
        return false;
    }
    return true;
}

// "BC12" -> (12, 55).
std::pair<int, int> parseRef(QStringView ref)
{
    int column = 0;
    qsizetype i = 0;
    for (; i < ref.size() && ref[i].isLetter(); ++i) {
        // Letters count in base 26 with A as 1 and no zero digit: B gives 2, then C gives 2 * 26 +
        // 3 = 55.
        column = column * 26 + (ref[i].toUpper().unicode() - u'A' + 1);
    }
    // What follows the letters is the row; an empty reference gives (0, 0).
    return { ref.mid(i).toInt(), column };
}

QString builtinFormat(int id)
{
    switch (id) {
    case 0:
        return QStringLiteral("General");
    case 1:
        return QStringLiteral("0");
    case 2:
        return QStringLiteral("0.00");
    case 14:
        return QStringLiteral("mm-dd-yy");
    case 49:
        return QStringLiteral("@");
    default:
        // Other ids stay recognisable in a test's message, for example 9 gives "builtin:9".
        return QStringLiteral("builtin:%1").arg(id);
    }
}

// The text of an <si> or <is> element: its <t> children, rich runs included.
QString readStringItem(QXmlStreamReader& xml)
{
    // Copied, because xml.name() changes with each readNext and the loop has to know its own
    // closing tag.
    const QString end = xml.name().toString();
    QString text;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"t") {
            text += xml.readElementText();
        } else if (xml.isEndElement() && xml.name() == end) {
            break;
        }
    }
    // Decoding waits until the runs are joined, so the whole text is scanned once.
    return decodeXlsxEscapes(text);
}

} // namespace

// Replaces each _xHHHH_ by the UTF-16 unit with that hexadecimal code: "a_x000D_b" becomes a,
// carriage return, b. Decoded characters are not scanned again, so "_x005F_x000D_" gives the
// literal text "_x000D_". Where the four characters are not a hexadecimal number, the text is kept
// as it stands.
QString decodeXlsxEscapes(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'_' && i + 6 < text.size() && text[i + 1] == u'x' && text[i + 6] == u'_') {
            bool ok = false;
            const ushort code = QStringView(text).mid(i + 2, 4).toUShort(&ok, 16);
            if (ok) {
                out += QChar(code);
                // The escape is seven characters long: six are skipped here and the loop's ++i
                // takes the seventh.
                i += 6;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

bool XlsxReader::load(const QString& path, int sheet)
{
    m_path = path;
    QByteArray listing;
    // -Z1 prints the bare entry names, one per line, which the split below relies on.
    if (!run({ QStringLiteral("-Z1"), path }, &listing, &m_error)) {
        return false;
    }
    m_entries = QString::fromUtf8(listing).split(u'\n', Qt::SkipEmptyParts);
    QByteArray check;
    // -t checks each entry's data against its checksum, so a damaged archive fails here with
    // unzip's own message and not later as an XML error.
    if (!run({ QStringLiteral("-tqq"), path }, &check, &m_error)) {
        return false;
    }
    if (!parseStyles(entry(QStringLiteral("xl/styles.xml")))) {
        return false;
    }
    // The shared string table is optional, as a workbook can hold its text inline. It has to be
    // parsed before the sheet, because parseSheet looks up string indexes at once.
    if (m_entries.contains(QStringLiteral("xl/sharedStrings.xml"))
        && !parseSharedStrings(entry(QStringLiteral("xl/sharedStrings.xml")))) {
        return false;
    }
    m_sheetNames.clear();
    QXmlStreamReader book(entry(QStringLiteral("xl/workbook.xml")));
    while (!book.atEnd()) {
        book.readNext();
        if (book.isStartElement() && book.name() == u"sheet") {
            m_sheetNames << book.attributes().value(QStringLiteral("name")).toString();
        }
    }
    if (book.hasError()) {
        m_error = QStringLiteral("workbook.xml: ") + book.errorString();
        return false;
    }
    return parseSheet(entry(QStringLiteral("xl/worksheets/sheet%1.xml").arg(sheet)));
}

// The result of run is dropped: a missing entry gives empty bytes, which the XML readers then
// report as a premature end of document.
QByteArray XlsxReader::entry(const QString& name) const
{
    QByteArray out;
    QString error;
    run({ QStringLiteral("-p"), m_path, name }, &out, &error);
    return out;
}

bool XlsxReader::parseStyles(const QByteArray& data)
{
    QXmlStreamReader xml(data);
    // cellStyleXfs holds xf elements too, but a cell's style number counts only those inside
    // cellXfs. Taking in the others would shift the positions in m_styleFormats.
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == u"numFmt") {
                m_customFormats[xml.attributes().value(QLatin1String("numFmtId")).toInt()]
                    = xml.attributes().value(QLatin1String("formatCode")).toString();
            } else if (xml.name() == u"cellXfs") {
                inCellXfs = true;
            } else if (inCellXfs && xml.name() == u"xf") {
                m_styleFormats.push_back(xml.attributes().value(QLatin1String("numFmtId")).toInt());
            }
        } else if (xml.isEndElement() && xml.name() == u"cellXfs") {
            inCellXfs = false;
        }
    }
    if (xml.hasError()) {
        m_error = QStringLiteral("styles.xml: ") + xml.errorString();
        return false;
    }
    return true;
}

bool XlsxReader::parseSharedStrings(const QByteArray& data)
{
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"si") {
            // Empty items are added as well, since a cell refers to a string by its position in
            // this list.
            m_sharedStrings << readStringItem(xml);
        }
    }
    if (xml.hasError()) {
        m_error = QStringLiteral("sharedStrings.xml: ") + xml.errorString();
        return false;
    }
    return true;
}

bool XlsxReader::parseSheet(const QByteArray& data)
{
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) {
            continue;
        }
        const auto attributes = xml.attributes();
        if (xml.name() == u"dimension") {
            m_dimension = attributes.value(QLatin1String("ref")).toString();
        } else if (xml.name() == u"col") {
            const int min = attributes.value(QLatin1String("min")).toInt();
            const int max = attributes.value(QLatin1String("max")).toInt();
            // One col element covers a range: min 2 and max 4 set columns 2, 3 and 4. Without a
            // style attribute they get style 0.
            for (int c = min; c <= max; ++c) {
                m_columnStyles[c] = attributes.value(QLatin1String("style")).toInt();
            }
        } else if (xml.name() == u"ignoredError") {
            if (attributes.value(QLatin1String("numberStoredAsText")) == u"1") {
                m_ignoredNumberAsText = attributes.value(QLatin1String("sqref")).toString();
            }
        } else if (xml.name() == u"c") {
            XlsxCell cell;
            const auto key = parseRef(attributes.value(QLatin1String("r")));
            const QString type = attributes.value(QLatin1String("t")).toString();
            cell.style = attributes.value(QLatin1String("s")).toInt();
            // Reads on to the closing tag of this cell. Formula elements are passed over, and a
            // cell with neither is nor v keeps the default kind and value of XlsxCell.
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isEndElement() && xml.name() == u"c") {
                    break;
                }
                if (!xml.isStartElement()) {
                    continue;
                }
                if (xml.name() == u"is") {
                    cell.kind = XlsxCell::Kind::Text;
                    cell.value = readStringItem(xml);
                } else if (xml.name() == u"v") {
                    const QString v = xml.readElementText();
                    if (type == u"s") {
                        cell.kind = XlsxCell::Kind::Text;
                        // Here v is an index into the shared strings, whose escapes were decoded
                        // when the table was read.
                        cell.value = m_sharedStrings.value(v.toInt());
                    } else if (type.isEmpty() || type == u"n") {
                        cell.kind = XlsxCell::Kind::Number;
                        // The number stays as the text in the file, so a test can compare its
                        // exact digits.
                        cell.value = v;
                    } else if (type == u"str") {
                        cell.kind = XlsxCell::Kind::Text;
                        cell.value = decodeXlsxEscapes(v);
                    } else {
                        // Booleans (type b) and errors (type e) end up here with their raw text.
                        cell.kind = XlsxCell::Kind::Other;
                        cell.value = v;
                    }
                }
            }
            m_cells[key] = cell;
        }
    }
    if (xml.hasError()) {
        m_error = QStringLiteral("sheet1.xml: ") + xml.errorString();
        return false;
    }
    return true;
}

// Gives nullopt where the sheet has no c element at all; a cell that is there only for its style
// is still returned.
std::optional<XlsxCell> XlsxReader::cell(int row, int column) const
{
    const auto it = m_cells.find({ row, column });
    if (it == m_cells.end()) {
        return std::nullopt;
    }
    return it->second;
}

int XlsxReader::lastRow() const
{
    // Keys sort by row first, then column, so the last one has the highest row: (3, 5) and (12, 1)
    // give 12. An empty sheet gives 0.
    return m_cells.empty() ? 0 : m_cells.rbegin()->first.first;
}

// Goes from the style's position to its format id and then to the format text. Ids defined in
// styles.xml win over the built-in ones; a style whose id is 14 and not defined there gives
// "mm-dd-yy".
QString XlsxReader::numberFormat(int style) const
{
    if (style < 0 || static_cast<std::size_t>(style) >= m_styleFormats.size()) {
        return QStringLiteral("no such style %1").arg(style);
    }
    const int id = m_styleFormats[static_cast<std::size_t>(style)];
    const auto custom = m_customFormats.find(id);
    return custom != m_customFormats.end() ? custom->second : builtinFormat(id);
}

int XlsxReader::columnStyle(int column) const
{
    const auto it = m_columnStyles.find(column);
    // Columns that no col element covers have the default style 0.
    return it == m_columnStyles.end() ? 0 : it->second;
}

} // namespace joken::test
