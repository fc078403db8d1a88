#pragma once

// A spreadsheet application with the operations a report needs: a new
// workbook, its active sheet, whole-column number formats, and values written
// cell by cell or as whole blocks. The values are kept on disk as they arrive
// (rows from the top down, so that memory stays flat at any size); making the
// application visible writes the .xlsx file from them under its name.
// Opening it in a spreadsheet program is the front end's business.
//
// Rows and columns are 1-based, as in the spreadsheet program. Every failure
// throws joken::Error with a description for the user.

#include "platform/Error.h"
#include "platform/spreadsheet/Value.h"
#include "platform/spreadsheet/XlsxText.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include <cstdio>

namespace joken::spreadsheet {

inline constexpr int kSheetRows = 1'048'576;
inline constexpr int kSheetColumns = 16'384;

struct ApplicationOptions
{
    // Names the workbook file: "<caption> YYYYMMDD-HHMMSS.xlsx".
    QString caption;
    // Where workbooks are saved; empty: the documents folder, else home.
    QString folder;
    // Save to this file instead, replacing it when it exists.
    QString outputPath;
    // How many rows a sheet holds (a small sheet for tests).
    int sheetRows = kSheetRows;
};

// Raised when values would go below the sheet's last row. The rows of the
// block above that row have been written.
class SheetFull : public Error
{
public:
    SheetFull(int lastRow, int rowsWritten);
    int rowsWritten() const { return m_rowsWritten; }

private:
    int m_rowsWritten;
};

class Worksheet;
class Workbook;
class Application;

// A rectangle of cells. Cheap to copy; valid while its application lives.
class Range
{
public:
    Worksheet& Parent() const { return *m_sheet; }
    int Row() const { return m_row; }
    int Column() const { return m_column; }
    int RowCount() const { return m_rows; }
    int ColumnCount() const { return m_columns; }
    QString Address() const; // "A1", or "A2:H101"

    // The range of the same size moved by rows down and columns across.
    Range Offset(int rows, int columns) const;

    // A number format ("@" is text) for whole columns (from Worksheet::Columns).
    // Cells written afterwards into those columns carry it.
    void setNumberFormat(const QString& format);

    // One value into every cell of the range.
    void setValue(const Value& value);
    // A block of the range's shape: its first index runs down the rows, the
    // second across. Empty elements leave their cells untouched. Values that
    // would go below the sheet's last row raise SheetFull after the rows
    // above it have been written.
    void setValue(const ValueArray& values);

private:
    friend class Worksheet;
    Range(Worksheet& sheet, int row, int column, int rows, int columns);

    Worksheet* m_sheet;
    int m_row;
    int m_column;
    int m_rows;
    int m_columns;
};

class Worksheet
{
public:
    ~Worksheet();
    Worksheet(const Worksheet&) = delete;
    Worksheet& operator=(const Worksheet&) = delete;

    // "B3" or "A2:H101".
    spreadsheet::Range Range(const QString& address);
    // The rectangle spanned by two ranges (usually two single cells).
    spreadsheet::Range Range(const spreadsheet::Range& first, const spreadsheet::Range& second);
    spreadsheet::Range Cells(int row, int column);
    spreadsheet::Range Columns(int column);
    // Makes this the sheet in front when the workbook opens. Once the
    // workbook is finished (shown) it is the sheet in front already.
    void Activate();

    // The sheet's last row.
    int RowLimit() const { return m_rowLimit; }

private:
    friend class Workbook;
    friend class spreadsheet::Range;
    // Columns first..last (1-based) carry number format `format` (an index
    // into the workbook's formats).
    struct ColumnsFormat
    {
        int first;
        int last;
        int format;
    };

    Worksheet(Workbook& book, std::FILE* cells, int rowLimit);

    void checkCell(int row, int column) const;
    void setColumnsFormat(int first, int last, const QString& format);
    void write(int row, int column, const Value& value);
    void writeBlock(const spreadsheet::Range& range, const ValueArray& values);
    void fill(const spreadsheet::Range& range, const Value& value);
    void record(const void* data, std::size_t size);

    Workbook* m_book;
    // The cells as written, in order, until the workbook file is made from
    // them: an unlinked file in the destination folder.
    std::FILE* m_cells;
    int m_rowLimit;
    std::vector<int> m_columnFormats; // format by 0-based column; -1: General
    std::vector<ColumnsFormat> m_columnsFormats; // in the order set
    bool m_activated = false;
    int m_currentRow = 0; // rows above it cannot be written any more
    int m_usedRows = 0;
    int m_usedColumns = 0;
    bool m_hasText = false;
    // At least as many bytes as the sheet's XML will take.
    long long m_xmlBytes = 0;
    XlsxText m_text;
};

class Workbook
{
public:
    ~Workbook();
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    Worksheet& ActiveSheet() { return *m_sheet; }
    // The finished file; empty until the application was made visible.
    QString FullName() const { return m_path; }
    bool isFinished() const { return m_finished; }

private:
    friend class Workbooks;
    friend class Worksheet;
    friend class Application;
    explicit Workbook(const ApplicationOptions& options);

    int numberFormat(const QString& format);
    void finish();
    void writeFile();

    const ApplicationOptions& m_options;
    QString m_folder;
    QString m_baseName;
    QString m_scratch;
    QByteArray m_scratchName;
    QByteArray m_tmpdir;
    bool m_finished = false;
    std::unique_ptr<Worksheet> m_sheet;
    std::vector<QString> m_formats;
    QString m_path;
};

class Workbooks
{
public:
    // A new workbook with one empty sheet.
    Workbook& Add();
    int Count() const { return static_cast<int>(m_books.size()); }

private:
    friend class Application;
    explicit Workbooks(const ApplicationOptions& options)
        : m_options(options)
    {
    }

    const ApplicationOptions& m_options;
    std::vector<std::unique_ptr<Workbook>> m_books;
};

class Application
{
public:
    // A new application that is not shown yet.
    explicit Application(ApplicationOptions options = {});
    // Workbooks that were never shown are dropped, their files removed.
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    spreadsheet::Workbooks& Workbooks() { return m_workbooks; }

    bool Visible() const { return m_visible; }
    // true: finishes every workbook file under its name (FullName).
    void setVisible(bool visible);

private:
    ApplicationOptions m_options;
    spreadsheet::Workbooks m_workbooks;
    bool m_visible = false;
};

// "A", "B", ..., "Z", "AA", ... for a 1-based column.
QString columnName(int column);

} // namespace joken::spreadsheet
