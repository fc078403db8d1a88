/*
 * Runs one print from the conditions to the workbook: validation, reading the SQL, binding,
 * opening the recordset, writing. A step that fails returns false and the later ones are skipped.
 * The command object is shared between runs, while the recordset belongs to a single run. Steps
 * wrap themselves in the same error reporter, so an exception is shown where it is first caught
 * and the outer steps see just the false.
 */
#include "report/PrintReport.h"

#include "conditions/ConditionCheck.h"
#include "conditions/ConditionState.h"
#include "conditions/DateText.h"
#include "connection/Connection.h"
#include "platform/ui/MessageBox.h"
#include "report/WorkbookWriter.h"
#include "settings/ProgramDirectory.h"
#include "settings/TextFile.h"

#include <QDir>

namespace joken {

std::unique_ptr<odbc::Command> gCommand;

namespace {

const QString kPrinting = QStringLiteral("印刷しています...");

// Anything that is not our own error still reaches the user as one box.
template <typename Body> bool reportingErrors(Body body)
{
    try {
        return body();
    } catch (const Error& e) {
        ui::showError(e.description());
    } catch (const std::bad_alloc&) {
        ui::showError(QStringLiteral("メモリが不足しています。"));
    } catch (const std::exception& e) {
        ui::showError(QString::fromLocal8Bit(e.what()));
    }
    return false;
}

} // namespace

QString PrintSqlPath()
{
    return QDir(programDirectory()).filePath(QStringLiteral("PRINT.SQL"));
}

// Strips U+0020 only, so a full-width space counts as text. " A1  " becomes " A1", and "   "
// becomes null.
odbc::ParameterValue BlankToNull(const QString& value)
{
    qsizetype end = value.size();
    while (end > 0 && value[end - 1] == QLatin1Char(' ')) {
        --end;
    }
    if (end == 0) {
        return std::nullopt;
    }
    return value.left(end);
}

// The two levels of "nothing" differ: a blank condition returns a value that holds null and still
// takes up a parameter, while the outer nullopt means that the control has no parameter at all.
std::optional<odbc::ParameterValue> ConditionParameter(const ConditionView& conditions, int index)
{
    const QString type = gControlTypes.value(index);
    if (type == QLatin1String("COMBO") || type == QLatin1String("TEXT") || type == QLatin1String("NUMBER")) {
        return BlankToNull(conditions.conditionText(index));
    }
    if (type == QLatin1String("DATE")) {
        return BlankToNull(ToSlashDate(conditions.conditionText(index)));
    }
    return std::nullopt;
}

bool BindCommand(odbc::Connection& connection, odbc::Command& command, const QString& sql)
{
    return reportingErrors([&] {
        command.setActiveConnection(&connection);
        command.setCommandText(sql);
        return true;
    });
}

bool OpenRecordset(odbc::Command& command, odbc::Recordset& recordset)
{
    return reportingErrors([&] {
        recordset.setCursorType(1);
        recordset.setLockType(3);
        recordset.Open(command);
        return true;
    });
}

bool PrepareQuery(ConditionView& conditions, odbc::Recordset& recordset, const QString& sql)
{
    return reportingErrors([&] {
        if (!gConnection) {
            throw Error(QStringLiteral("データベースに接続されていません。"));
        }
        if (!gCommand) {
            gCommand = std::make_unique<odbc::Command>();
        }
        if (!BindCommand(*gConnection, *gCommand, sql)) {
            return false;
        }
        // Controls count from 1 and parameters from 0, and the ordinal advances only for controls
        // that yield a value. With a label, a TEXT and a DATE control, TEXT fills parameter 0 and
        // DATE parameter 1. The markers in the SQL must therefore stand in control order.
        qint16 ordinal = 0;
        const qint16 count = gControlCount;
        for (qint16 i = 1; i <= count; ++i) {
            if (const auto value = ConditionParameter(conditions, i)) {
                gCommand->Parameters(ordinal).setValue(*value);
                ++ordinal;
            }
        }
        return OpenRecordset(*gCommand, recordset);
    });
}

void PrintReport(ConditionView& conditions, ReportHost& host)
{
    host.setStatusText(kPrinting);
    reportingErrors([&] {
        if (!ValidateConditions(conditions)) {
            return false;
        }
        // Local to the run, so it is gone before the status text is cleared, while gCommand stays
        // for the next print.
        odbc::Recordset recordset;
        const QString sql = ReadTextFile(PrintSqlPath());
        if (!PrepareQuery(conditions, recordset, sql)) {
            return false;
        }
        WriteWorkbook(recordset, host);
        return true;
    });
    // Every end clears the notice, an error's too: it must not stay behind
    // as if printing went on.
    host.setStatusText(QString());
}

} // namespace joken
