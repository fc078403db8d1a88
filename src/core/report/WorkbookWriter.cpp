#include "core/report/WorkbookWriter.h"

#include "platform/spreadsheet/CsvStream.h"

#include <exception>
#include <optional>
#include <string_view>
#include <vector>

namespace joken {
namespace {

// Reading the result failed: kept apart from a failure of the file.
struct FetchFailed
{
    Error error;
};

Error asError(const std::exception& e)
{
    if (const auto* error = dynamic_cast<const Error*>(&e)) {
        return *error;
    }
    if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) {
        return Error(ErrorKind::OutOfMemory, QStringLiteral("メモリが不足しています。"));
    }
    return Error(ErrorKind::Workbook,
        QStringLiteral("予期しないエラーが発生しました: %1").arg(QString::fromLocal8Bit(e.what())));
}

} // namespace

WorkbookWriter::WorkbookWriter(const WorkbookOptions& options, ReportObserver& observer)
    : m_observer(observer)
{
    m_observer.writingStarted();
    try {
        m_result.csv = options.format == spreadsheet::OutputFormat::Csv;
        if (m_result.csv) {
            m_book = std::make_unique<spreadsheet::CsvStream>(options);
        } else {
            m_book = std::make_unique<spreadsheet::WorkbookStream>(options);
        }
    } catch (const std::exception& e) {
        fail(WorkbookResult::Failure::Workbook, asError(e));
    }
}

WorkbookWriter::~WorkbookWriter()
{
    if (!m_finished) {
        abandon();
    }
    m_observer.writingEnded();
}

void WorkbookWriter::fail(WorkbookResult::Failure failure, std::optional<Error> error)
{
    if (!ok()) {
        return;
    }
    m_result.failure = failure;
    m_result.error = std::move(error);
    abandon();
}

void WorkbookWriter::abandon()
{
    if (m_book) {
        m_result.rows = std::max(m_rows, m_book->rows());
        m_result.sheets = std::max(m_result.sheets, m_book->sheets());
        m_book.reset(); // removes the unfinished file
    }
    m_result.path.clear();
    m_result.paths.clear();
    m_finished = true;
}

int WorkbookWriter::sheets() const
{
    return m_book ? m_book->sheets() : m_result.sheets;
}

bool WorkbookWriter::startGroup(const std::optional<QString>& name, const QStringList& columns)
{
    if (name) {
        m_book->startSheet(*name, columns);
    } else {
        m_book->setColumns(columns);
    }
    ++m_sheets;
    m_observer.sheetStarted(m_book->sheets());
    return true;
}

bool WorkbookWriter::addSheet(odbc::Cursor& cursor, const std::optional<QString>& name)
{
    m_lastRows = 0;
    if (!ok() || !m_book) {
        cursor.close();
        return false;
    }
    try {
        const int n = cursor.columnCount();
        QStringList names;
        for (int j = 0; j < n; ++j) {
            names << cursor.columnName(j);
        }
        startGroup(name, names);
        int sheets = m_book->sheets();

        // A row's texts as the driver's UTF-8 bytes where it has them (no
        // conversion on the way), its other values in their types.
        std::vector<std::optional<std::string_view>> texts(static_cast<std::size_t>(n));
        std::vector<odbc::FieldValue> values(static_cast<std::size_t>(n));
        qint64& rows = m_rows;
        for (;;) {
            if (rows % kBlockRows == 0 && m_observer.cancelRequested()) {
                cursor.close();
                fail(WorkbookResult::Failure::Cancelled, std::nullopt);
                return false;
            }
            try {
                if (!cursor.next()) {
                    break;
                }
                for (int j = 0; j < n; ++j) {
                    const auto k = static_cast<std::size_t>(j);
                    texts[k] = cursor.utf8Text(j);
                    if (!texts[k]) {
                        values[k] = cursor.value(j);
                    }
                }
            } catch (const std::exception& e) {
                throw FetchFailed { asError(e) };
            }
            m_book->beginRow();
            for (std::size_t k = 0; k < texts.size(); ++k) {
                if (texts[k]) {
                    m_book->utf8Cell(*texts[k]);
                } else {
                    m_book->cell(values[k]);
                }
            }
            m_book->endRow();
            ++rows;
            ++m_lastRows;
            if (m_book->sheets() != sheets) {
                sheets = m_book->sheets();
                m_observer.sheetStarted(sheets);
            }
            if (rows % kBlockRows == 0) {
                m_observer.rowsWritten(rows);
            }
        }
        cursor.close();
        if (rows % kBlockRows != 0) {
            m_observer.rowsWritten(rows);
        }
        return true;
    } catch (const FetchFailed& f) {
        cursor.close();
        fail(WorkbookResult::Failure::Database, f.error);
    } catch (const std::exception& e) {
        cursor.close();
        fail(WorkbookResult::Failure::Workbook, asError(e));
    }
    return false;
}

bool WorkbookWriter::addSheet(const QString& name, const QStringList& columns, const QList<QList<values::Value>>& rows)
{
    if (!ok() || !m_book) {
        return false;
    }
    try {
        startGroup(name, columns);
        for (const QList<values::Value>& row : rows) {
            m_book->addRow(row.constData(), static_cast<int>(row.size()));
        }
        return true;
    } catch (const std::exception& e) {
        fail(WorkbookResult::Failure::Workbook, asError(e));
    }
    return false;
}

WorkbookResult WorkbookWriter::finish()
{
    if (ok() && m_book && !m_finished) {
        try {
            m_result.rows = m_rows;
            // A stop that comes before the workbook has its name still drops it.
            m_result.paths = m_book->finishAll([this] { return !m_observer.cancelRequested(); });
            m_result.path = m_result.paths.value(0);
            m_result.sheets = m_book->sheets();
            m_result.replacedCharacters = m_book->replacedCharacters();
            m_finished = true;
            if (m_result.path.isEmpty()) {
                m_result.failure = WorkbookResult::Failure::Cancelled;
                abandon();
            }
        } catch (const std::exception& e) {
            fail(WorkbookResult::Failure::Workbook, asError(e));
        }
    }
    if (!ok()) {
        abandon();
    }
    return m_result;
}

WorkbookResult writeWorkbook(odbc::Cursor& cursor, const WorkbookOptions& options, ReportObserver& observer)
{
    WorkbookWriter writer(options, observer);
    writer.addSheet(cursor);
    cursor.close();
    return writer.finish();
}

} // namespace joken
