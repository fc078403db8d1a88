#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace joken::mail {

// The system's mail command: "sendmail" on PATH, else /usr/sbin/sendmail
// (what postfix, exim and msmtp all provide).
QString sendmailProgram();

// Hands `message` (a whole RFC 5322 message, lines ending in "\n") to the
// mail command for `recipients`: "sendmail -i -- RECIPIENT...", never
// through a shell. Returns once the command has taken it. Throws
// joken::Error (File: the mail command) with a Japanese description when the command cannot
// be started, fails, exits non-zero, or `stopRequested` says yes while it
// runs (it is then stopped).
void sendMail(const QByteArray& message, const QStringList& recipients,
    const std::function<bool()>& stopRequested = {});

} // namespace joken::mail
