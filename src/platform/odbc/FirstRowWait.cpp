#include "platform/odbc/FirstRowWait.h"

#include "platform/odbc/Diagnostics.h"

namespace joken::odbc::detail {

FirstRowWait::FirstRowWait(Statement& statement)
    : m_statement(statement)
    , m_deadline(statement.session()->options().queryTimeoutSeconds,
          [session = statement.session()] { session->cancel(); })
{
    m_statement.setAwaitingRows(true);
}

FirstRowWait::~FirstRowWait()
{
    m_statement.setAwaitingRows(false);
}

void FirstRowWait::timedOut(const QList<Diagnostic>& driverRecords) const
{
    // Ours first: code decides on HYT00. The driver's records (its words
    // for the cancel) stay with the error but are not shown.
    QList<Diagnostic> records { Diagnostic { QStringLiteral("HYT00"), 0,
        QStringLiteral("クエリの待ち時間 (TIMEOUT) の %1 秒が過ぎました。").arg(m_deadline.seconds()) } };
    const QString description
        = QStringLiteral("クエリが TIMEOUT の %1 秒を過ぎても結果を返さなかったため、取り消しました。\n")
              .arg(m_deadline.seconds())
        + diagnosticText(records);
    records += driverRecords;
    throw Error(ErrorKind::Database, description, {}, std::move(records));
}

} // namespace joken::odbc::detail
