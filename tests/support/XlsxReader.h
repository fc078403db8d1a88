#pragma once

// Reads an .xlsx file back for tests: the zip's entries (through `unzip`),
// the first sheet's cells, column styles and ignored-error ranges, and the
// number format of each style, as a spreadsheet program would see them.

#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace joken::test {

struct XlsxCell
{
    enum class Kind { Blank, Number, Text, Other };
    Kind kind = Kind::Blank;
    QString value; // the text (escapes decoded), or the number as written
    int style = 0; // index into the style table
};

class XlsxReader
{
public:
    // False (and the reason in error()) when the file is no readable workbook.
    // `sheet`: which sheet's cells to read (1-based, in the workbook's order).
    bool load(const QString& path, int sheet = 1);
    QString error() const { return m_error; }

    QStringList entries() const { return m_entries; }
    // The sheets' names as the workbook lists them.
    QStringList sheetNames() const { return m_sheetNames; }
    // Cells keyed by (row, column), 1-based; cells absent from the file are absent here.
    const std::map<std::pair<int, int>, XlsxCell>& cells() const { return m_cells; }
    std::optional<XlsxCell> cell(int row, int column) const;
    int lastRow() const;

    // The number format code of a style ("General", "@", or a custom code).
    QString numberFormat(int style) const;
    // The style a whole column carries (0 when the file sets none).
    int columnStyle(int column) const;
    // The ranges (sqref) marked to show no "number stored as text" warning.
    QString numberStoredAsTextIgnored() const { return m_ignoredNumberAsText; }
    // The sheet's <dimension ref="...">.
    QString dimension() const { return m_dimension; }
    // The raw XML of a zip entry.
    QByteArray entry(const QString& name) const;

private:
    bool parseStyles(const QByteArray& xml);
    bool parseSharedStrings(const QByteArray& xml);
    bool parseSheet(const QByteArray& xml);

    QString m_path;
    QString m_error;
    QStringList m_entries;
    QStringList m_sharedStrings;
    QStringList m_sheetNames;
    std::map<int, QString> m_customFormats;
    std::vector<int> m_styleFormats; // cellXfs index -> numFmtId
    std::map<int, int> m_columnStyles;
    std::map<std::pair<int, int>, XlsxCell> m_cells;
    QString m_ignoredNumberAsText;
    QString m_dimension;
};

// Decodes the "_xHHHH_" escapes of a cell text as a spreadsheet program does.
QString decodeXlsxEscapes(const QString& text);

} // namespace joken::test
