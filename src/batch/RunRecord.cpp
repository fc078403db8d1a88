/*
 * Collects what a run says and produces, and turns it into a result when the run ends. Messages
 * and the report's outcome are added to one RunResult as they come; finished() then completes a
 * copy with the values that depend on the exit status. The two free functions derive the outcome
 * word and the retry advice from that status alone.
 */
#include "batch/RunRecord.h"

#include "batch/BatchRun.h"

namespace joken::batch {

RunRecord::RunRecord()
{
    m_result.started = QDateTime::currentDateTime();
    // Durations come from this timer and not from the start time, so setting the system clock
    // during a run does not distort them.
    m_clock.start();
}

void RunRecord::setReport(const QString& folder, const QString& caption)
{
    m_result.report = folder;
    m_caption = caption;
}

void RunRecord::said(const ReportMessage& message)
{
    (message.severity == ReportMessage::Severity::Warning ? m_result.warnings : m_result.errors)
        << message.text;
    m_result.messages << message.text;
}

void RunRecord::tookOutcome(const ReportOutcome& outcome)
{
    m_result.workbook = outcome.workbookPath;
    m_result.files = outcome.outputFiles;
    m_result.sheets = outcome.sheetRows;
    m_result.rows = outcome.rows;
}

RunResult RunRecord::finished(int exitStatus) const
{
    RunResult result = m_result;
    result.exitStatus = exitStatus;
    // A word given to setOutcome wins over the status's own, except after a signal: status 130
    // gives "cancelled" whatever was set.
    result.outcome = m_outcome.isEmpty() || exitStatus >= kInterrupted ? outcomeWord(exitStatus) : m_outcome;
    result.retry = worthRetrying(exitStatus);
    result.seconds = seconds();
    return result;
}

QString outcomeWord(int exitStatus)
{
    // Tested ahead of the switch because the signal's number is added to 128: 143 equals no
    // enumerator.
    if (exitStatus >= kInterrupted) {
        return QStringLiteral("cancelled");
    }
    switch (exitStatus) {
    case kWritten:
        return QStringLiteral("written");
    case kBadArguments:
        return QStringLiteral("bad_arguments");
    case kConditionRefused:
        return QStringLiteral("refused");
    case kConnectionFailed:
        return QStringLiteral("connection_failed");
    case kQueryFailed:
        return QStringLiteral("query_failed");
    case kWorkbookFailed:
        return QStringLiteral("workbook_failed");
    case kBusy:
        return QStringLiteral("busy");
    case kMailFailed:
        return QStringLiteral("mail_failed");
    default:
        // kCheckFailed and kNotSaved end up here too, having no word of their own.
        return QStringLiteral("failed");
    }
}

bool worthRetrying(int exitStatus)
{
    // A connection, a file another run holds, a mail system or a stop from
    // outside may be different the next time; a refused value, a broken
    // report or a bad command line stays as it is.
    return exitStatus == kConnectionFailed || exitStatus == kBusy || exitStatus == kMailFailed
        || exitStatus >= kInterrupted;
}

} // namespace joken::batch
