#include "core/report/WorkbookWriter.h"

#include <QLocale>
#include <exception>
#include <memory>

namespace joken {
namespace {

template <class... Ts> struct Overloaded : Ts...
{
    using Ts::operator()...;
};

// A field value as the block holds it: in its own type, Null as the empty text.
spreadsheet::Value blockValue(odbc::FieldValue&& value)
{
    return std::visit(
        Overloaded {
            [](odbc::Null) { return spreadsheet::Value(QString()); },
            [](std::int64_t i) { return spreadsheet::Value(i); },
            [](double d) { return spreadsheet::Value(d); },
            [](odbc::Decimal& d) { return spreadsheet::Value(spreadsheet::Decimal { std::move(d.text) }); },
            [](QString& s) { return spreadsheet::Value(std::move(s)); },
            [](const odbc::Date& d) {
                return spreadsheet::Value(spreadsheet::Date { d.year, d.month, d.day });
            },
            [](const odbc::Time& t) {
                return spreadsheet::Value(spreadsheet::Time { t.hour, t.minute, t.second });
            },
            [](const odbc::Timestamp& t) {
                return spreadsheet::Value(spreadsheet::Timestamp {
                    t.year, t.month, t.day, t.hour, t.minute, t.second, t.fraction });
            },
            [](QByteArray& b) { return spreadsheet::Value(std::move(b)); },
        },
        value);
}

QString number(qint64 n)
{
    return QLocale(QLocale::Japanese, QLocale::Japan).toString(n);
}

QString unexpected(const std::exception& e)
{
    return QStringLiteral("予期しないエラーが発生しました: %1").arg(QString::fromLocal8Bit(e.what()));
}

QString describe(const std::exception& e)
{
    if (const auto* error = dynamic_cast<const Error*>(&e)) {
        return error->description();
    }
    if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) {
        return QStringLiteral("メモリが不足しています。");
    }
    return unexpected(e);
}

// The records from the one the cursor stands on (when `onRecord`) to the end.
qint64 countRemaining(odbc::Cursor& cursor, bool onRecord)
{
    qint64 count = onRecord ? 1 : 0;
    while (cursor.next()) {
        ++count;
    }
    return count;
}

// The sheet is full: tell how many records did not fit, counting the ones
// still unread.
QString sheetFullMessage(
    const spreadsheet::SheetFull& full, qint64 leftInBlock, odbc::Cursor& cursor, bool onRecord)
{
    try {
        const qint64 leftOut = leftInBlock + countRemaining(cursor, onRecord);
        return full.description() + QLatin1Char('\n')
            + QStringLiteral("%1 行は出力されていません。").arg(number(leftOut));
    } catch (const Error& e) {
        return full.description() + QLatin1Char('\n')
            + QStringLiteral("出力されなかった行は数えられませんでした: %1").arg(e.description());
    }
}

} // namespace

RowCopy WriteRecordRows(odbc::Cursor& cursor, spreadsheet::Worksheet& sheet, CellPosition& position,
    const std::function<void(qint64)>& rowsWritten)
{
    RowCopy copy;
    try {
        const int n = cursor.columnCount();
        bool onRecord = cursor.next();
        while (onRecord) {
            spreadsheet::ValueArray block(kBlockRows, n);
            int filled = 0;
            while (filled < kBlockRows && onRecord) {
                for (int j = 0; j < n; ++j) {
                    block(filled, j) = blockValue(cursor.value(j));
                }
                ++filled;
                onRecord = cursor.next();
            }
            spreadsheet::Range target = sheet.Range(sheet.Cells(position.Row, position.Column),
                sheet.Cells(position.Row + kBlockRows - 1, position.Column + n - 1));
            try {
                target.setValue(block);
            } catch (const spreadsheet::SheetFull& full) {
                copy.rows += full.rowsWritten();
                if (rowsWritten && full.rowsWritten() > 0) {
                    rowsWritten(copy.rows);
                }
                copy.error = sheetFullMessage(full, filled - full.rowsWritten(), cursor, onRecord);
                return copy;
            }
            position.Row += kBlockRows;
            copy.rows += filled;
            if (rowsWritten) {
                rowsWritten(copy.rows);
            }
        }
        cursor.close();
    } catch (const std::exception& e) {
        copy.error = describe(e);
    }
    return copy;
}

WorkbookResult WriteWorkbook(odbc::Cursor& cursor, const WorkbookOptions& options, ReportObserver& observer)
{
    WorkbookResult result;
    std::unique_ptr<spreadsheet::Application> excel;
    spreadsheet::Workbook* book = nullptr;
    observer.writingStarted();
    try {
        spreadsheet::ApplicationOptions appOptions;
        appOptions.caption = options.caption;
        appOptions.folder = options.folder;
        appOptions.outputPath = options.outputPath;
        appOptions.sheetRows = options.sheetRows;
        excel = std::make_unique<spreadsheet::Application>(std::move(appOptions));

        book = &excel->Workbooks().Add();
        spreadsheet::Worksheet& sheet = book->ActiveSheet();
        spreadsheet::Range header = sheet.Range(QStringLiteral("A1"));

        const int last = cursor.columnCount() - 1;
        for (int i = 0; i <= last; ++i) {
            header.Parent().Columns(i + 1).setNumberFormat(QStringLiteral("@"));
            header.setValue(cursor.columnName(i));
            if (i < last) {
                header = header.Offset(0, 1);
            }
        }

        CellPosition position;
        position.Address = QStringLiteral("A2");
        position.Column = 1;
        position.Row = 2;
        const RowCopy copy = WriteRecordRows(
            cursor, sheet, position, [&observer](qint64 rows) { observer.rowsWritten(rows); });
        result.rows = copy.rows;
        if (!copy.error.isEmpty()) {
            result.errors << copy.error;
        }
        excel->setVisible(true);
        sheet.Activate();
    } catch (const std::exception& e) {
        result.errors << describe(e);
        if (excel) {
            // Whatever was written is still saved; a second failure here is passed over.
            try {
                excel->setVisible(true);
            } catch (...) {
            }
        }
    }
    observer.writingEnded();
    if (book != nullptr && book->isFinished()) {
        result.path = book->FullName();
    }
    return result;
}

} // namespace joken
