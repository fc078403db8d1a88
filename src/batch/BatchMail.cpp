/*
 * Decides from the exit status whether a run sends a mail, and builds that mail from the run's
 * record for the system's mail command.
 */
#include "batch/BatchMail.h"

#include "batch/BatchRun.h"
#include "core/delivery/ReportMail.h"
#include "platform/mail/Sendmail.h"

#include <QRandomGenerator>

namespace joken::batch {

bool mailDue(const BatchOptions& options, int exitStatus)
{
    // This comes first so that a status of kInterrupted or above sends nothing even with
    // mailOnFailure set.
    if (options.mailTo.isEmpty() || exitStatus >= kInterrupted) {
        return false;
    }
    return exitStatus == kWritten || options.mailOnFailure;
}

void mailResult(const BatchOptions& options, const RunRecord& record, int exitStatus,
    const std::function<bool()>& stopRequested)
{
    const RunResult& result = record.result();
    ReportMailFacts facts;
    facts.caption = record.caption();
    facts.folder = record.folder();
    facts.started = result.started;
    facts.seconds = record.seconds();
    facts.sheets = result.sheets;
    facts.rows = result.rows;
    facts.files = result.files;
    // Errors take the place of the ordinary messages when there are any, whichever of the two
    // mails is then built from the facts.
    facts.messages = result.errors.isEmpty() ? result.messages : result.errors;
    MailContent mail = exitStatus == kWritten ? writtenReportMail(facts) : failedReportMail(facts);
    mail.from = options.mailFrom;
    mail.to = options.mailTo;
    // "=_" never occurs in base64 text nor in the encoded headers.
    const QByteArray boundary = "=_joken_" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    mail::sendMail(mimeMessage(mail, boundary), options.mailTo, stopRequested);
}

} // namespace joken::batch
