#include "core/report/WorkbookWriter.h"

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

WorkbookResult writeWorkbook(odbc::Cursor& cursor, const WorkbookOptions& options, ReportObserver& observer)
{
    WorkbookResult result;
    observer.writingStarted();
    std::optional<spreadsheet::WorkbookStream> book;
    try {
        book.emplace(options);

        const int n = cursor.columnCount();
        QStringList names;
        for (int j = 0; j < n; ++j) {
            names << cursor.columnName(j);
        }
        book->setColumns(names);
        int sheets = 1;
        observer.sheetStarted(1);

        // A row's texts as the driver's UTF-8 bytes where it has them (no
        // conversion on the way), its other values in their types.
        std::vector<std::optional<std::string_view>> texts(static_cast<std::size_t>(n));
        std::vector<odbc::FieldValue> values(static_cast<std::size_t>(n));
        qint64 rows = 0;
        for (;;) {
            if (rows % kBlockRows == 0 && observer.cancelRequested()) {
                result.failure = WorkbookResult::Failure::Cancelled;
                break;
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
            book->beginRow();
            for (std::size_t k = 0; k < texts.size(); ++k) {
                if (texts[k]) {
                    book->utf8Cell(*texts[k]);
                } else {
                    book->cell(values[k]);
                }
            }
            book->endRow();
            ++rows;
            if (book->sheets() != sheets) {
                sheets = book->sheets();
                observer.sheetStarted(sheets);
            }
            if (rows % kBlockRows == 0) {
                observer.rowsWritten(rows);
            }
        }
        result.rows = rows;
        result.sheets = book->sheets();
        cursor.close();
        if (result.failure == WorkbookResult::Failure::None) {
            if (rows % kBlockRows != 0) {
                observer.rowsWritten(rows);
            }
            // A stop that comes before the workbook has its name still drops it.
            result.path = book->finish([&observer] { return !observer.cancelRequested(); });
            if (result.path.isEmpty()) {
                result.failure = WorkbookResult::Failure::Cancelled;
            }
            result.replacedCharacters = book->replacedCharacters();
        }
    } catch (const FetchFailed& f) {
        result.failure = WorkbookResult::Failure::Database;
        result.error = f.error;
    } catch (const std::exception& e) {
        result.failure = WorkbookResult::Failure::Workbook;
        result.error = asError(e);
    }
    if (book) {
        result.rows = std::max(result.rows, book->rows());
        result.sheets = std::max(result.sheets, book->sheets());
    }
    if (result.failure != WorkbookResult::Failure::None) {
        cursor.close();
        result.path.clear();
        book.reset(); // removes the unfinished file
    }
    observer.writingEnded();
    return result;
}

} // namespace joken
