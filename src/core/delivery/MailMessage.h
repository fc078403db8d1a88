#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QList>

namespace joken {

// A file sent with a mail.
struct MailAttachment
{
    QString fileName; // as the reader's mail program shows it
    QByteArray contentType; // "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"
    QByteArray bytes;
};

// A mail as the report sends it: plain text, and its files (none, one, or
// one per sheet for CSV).
struct MailContent
{
    QString from; // empty: no From: header (the mail command puts the user's)
    QStringList to;
    QString subject;
    QString body;
    QDateTime date;
    QList<MailAttachment> attachments;
};

// An address that may go on the mail command's line and into a header: one
// "@" with text on both sides, nothing a header or an option could take for
// its own (no blank, control character, comma, quote, angle bracket or
// leading "-").
bool isMailAddress(const QString& address);

// The whole message, ready for the mail command's standard input: a MIME
// multipart/mixed in UTF-8, the subject as RFC 2047 encoded words, the body
// and each attachment in base64, an attachment's name as RFC 2231 (with an
// RFC 2047 name= for older readers). Lines end in "\n" (the mail command's
// convention) and stay within 76 characters. `boundary` separates the parts
// (it never occurs in base64 text or in the headers written).
QByteArray mimeMessage(const MailContent& mail, const QByteArray& boundary);

// The content type of a workbook (or other output) by its file name.
QByteArray attachmentType(const QString& fileName);

} // namespace joken
