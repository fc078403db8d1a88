#pragma once

#include "core/report/ReportOutcome.h"
#include "core/report/RunResult.h"

#include <QElapsedTimer>
#include <QString>

namespace joken::batch {

// What one run of joken-batch said and came to, kept as it goes for the
// --json line and the mail: every message, the workbook and its rows.
class RunRecord
{
public:
    RunRecord(); // the run starts now: the one clock reading of dated names
    const QDateTime& started() const { return m_result.started; }

    void setReport(const QString& folder, const QString& caption);
    const QString& caption() const { return m_caption; }
    const QString& folder() const { return m_result.report; }
    // The run ends for a reason its exit status does not tell apart (a
    // broken MAIN.INI ends as bad arguments do): the outcome's word.
    void setOutcome(const QString& word) { m_outcome = word; }

    void said(const ReportMessage& message);
    void tookOutcome(const ReportOutcome& outcome);
    void mailedTo(const QStringList& recipients) { m_result.mailedTo = recipients; }

    const RunResult& result() const { return m_result; }
    double seconds() const { return static_cast<double>(m_clock.nsecsElapsed()) / 1e9; }
    // The result once the run has ended with `exitStatus`.
    RunResult finished(int exitStatus) const;

private:
    RunResult m_result;
    QString m_caption;
    QString m_outcome;
    QElapsedTimer m_clock;
};

// The outcome's word for an exit status of a run (docs/run-result.md).
QString outcomeWord(int exitStatus);
// Whether a scheduler may run it again unchanged: the causes that pass.
bool worthRetrying(int exitStatus);

} // namespace joken::batch
