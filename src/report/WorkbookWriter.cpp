/*
 * Writes a recordset into a new workbook: field names first, then the records in blocks, then the
 * finished book is made visible. Records are read forward once; each block is filled in memory and
 * handed to the sheet in a single assignment. The window is made non-interactive before writing
 * and interactive again afterwards, on the error path too. The row copier shows its own errors and
 * returns normally, so the finishing steps still run after it fails.
 */
#include "report/WorkbookWriter.h"

#include "platform/ui/MessageBox.h"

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

// Groups the digits: 12345 becomes "12,345".
QString number(qint64 n)
{
    return QLocale(QLocale::Japanese, QLocale::Japan).toString(n);
}

QString unexpected(const std::exception& e)
{
    return QStringLiteral("予期しないエラーが発生しました: %1").arg(QString::fromLocal8Bit(e.what()));
}

// The records from the current one to the end.
qint64 countRemaining(odbc::Recordset& recordset)
{
    qint64 count = 0;
    while (!recordset.Eof()) {
        ++count;
        recordset.MoveNext();
    }
    return count;
}

// The sheet is full: tell how many records did not fit, counting the ones
// still unread.
QString sheetFullMessage(const spreadsheet::SheetFull& full, qint64 leftInBlock, odbc::Recordset& recordset)
{
    try {
        // The copier has already moved past the block's last record, so nothing is counted twice.
        // If 40 rows of a full block fit and 250 records are unread, 60 + 250 = 310 were left out.
        // Should the counting fail, the message still says that the sheet is full.
        const qint64 leftOut = leftInBlock + countRemaining(recordset);
        return full.description() + QLatin1Char('\n')
            + QStringLiteral("%1 行は出力されていません。").arg(number(leftOut));
    } catch (const Error& e) {
        return full.description() + QLatin1Char('\n')
            + QStringLiteral("出力されなかった行は数えられませんでした: %1").arg(e.description());
    }
}

} // namespace

void WriteRecordRows(odbc::Recordset& recordset, spreadsheet::Worksheet& sheet, CellPosition& position,
    const std::function<void(qint64)>& rowsWritten)
{
    try {
        const int n = recordset.Fields().Count();
        qint64 written = 0;
        while (!recordset.Eof()) {
            // A new block each round, so a short last block carries no values over from the one
            // before.
            spreadsheet::ValueArray block(kBlockRows, n);
            int filled = 0;
            // The outer loop has checked that there is a current record, so a round fills at least
            // one row. 250 records give blocks with 100, 100 and 50 filled rows; an empty
            // recordset gives none.
            for (int i = 0; i < kBlockRows; ++i) {
                const odbc::FieldCollection fields = recordset.Fields();
                const int count = fields.Count(); // read again for each row
                for (int j = 0; j < count; ++j) {
                    block(i, j) = blockValue(fields(j).Value());
                }
                ++filled;
                recordset.MoveNext();
                if (recordset.Eof()) {
                    break;
                }
            }
            // Both corners are inclusive, hence the -1: starting at row 2, the first block covers
            // rows 2 to 101 and the next starts at 102.
            spreadsheet::Range target = sheet.Range(sheet.Cells(position.Row, position.Column),
                sheet.Cells(position.Row + kBlockRows - 1, position.Column + n - 1));
            try {
                target.setValue(block);
            } catch (const spreadsheet::SheetFull& full) {
                // Rows of this block that did fit are added to the earlier blocks' total before
                // the box appears.
                if (rowsWritten && full.rowsWritten() > 0) {
                    rowsWritten(written + full.rowsWritten());
                }
                ui::showError(sheetFullMessage(full, filled - full.rowsWritten(), recordset));
                return;
            }
            position.Row += kBlockRows;
            written += filled;
            if (rowsWritten) {
                rowsWritten(written);
            }
        }
        recordset.Close();
    } catch (const Error& e) {
        ui::showError(e.description());
    } catch (const std::exception& e) {
        ui::showError(unexpected(e));
    }
}

QString WriteWorkbook(odbc::Recordset& recordset, ReportHost& host, const WorkbookOptions& options)
{
    // Declared outside the try because the error path and the return value need them. `book`
    // points to a workbook obtained from `excel`, so `excel` must live until FullName() has been
    // read.
    std::unique_ptr<spreadsheet::Application> excel;
    spreadsheet::Workbook* book = nullptr;
    try {
        spreadsheet::ApplicationOptions appOptions;
        appOptions.caption = host.reportCaption();
        appOptions.outputPath = options.outputPath;
        appOptions.open = options.open;
        appOptions.sheetRows = options.sheetRows;
        // Holds `host` by reference, so the host must outlive the application object, which ends
        // with this function.
        appOptions.interactiveChanged = [&host](bool interactive) { host.setInteractive(interactive); };
        excel = std::make_unique<spreadsheet::Application>(std::move(appOptions));
        excel->setInteractive(false);

        book = &excel->Workbooks().Add();
        spreadsheet::Worksheet& sheet = book->ActiveSheet();
        spreadsheet::Range header = sheet.Range(QStringLiteral("A1"));

        const int last = recordset.Fields().Count() - 1;
        for (int i = 0; i <= last; ++i) {
            header.Parent().Columns(i + 1).setNumberFormat(QStringLiteral("@"));
            header.setValue(recordset.Fields()(i).Name());
            // The range moves right between fields but not after the last: three fields use A1, B1
            // and C1 with two moves.
            if (i < last) {
                header = header.Offset(0, 1);
            }
        }

        CellPosition position;
        position.Address = QStringLiteral("A2");
        position.Column = 1;
        position.Row = 2;
        WriteRecordRows(recordset, sheet, position, [&host](qint64 rows) { host.rowsWritten(rows); });

        excel->setInteractive(true);
        excel->setVisible(true);
        sheet.Activate();
    } catch (const std::exception& e) {
        // One handler serves both kinds of error so that the finishing below is shared; the cast
        // finds the program's own errors, which carry their own description.
        const auto* error = dynamic_cast<const Error*>(&e);
        ui::showError(error != nullptr ? error->description() : unexpected(e));
        if (excel) {
            // Whatever was written is still saved and shown; errors here are passed over.
            try {
                excel->setInteractive(true);
            } catch (...) {
            }
            try {
                excel->setVisible(true);
            } catch (...) {
            }
        }
    }
    // Stays null when the failure came before the workbook was added, which gives the empty text.
    return book != nullptr ? book->FullName() : QString();
}

void WriteWorkbook(odbc::Recordset& recordset, ReportHost& host)
{
    WriteWorkbook(recordset, host, WorkbookOptions {});
}

} // namespace joken
