#include "core/delivery/MailMessage.h"

#include <QLocale>
#include <cstdlib>

namespace joken {
namespace {

constexpr qsizetype kLineLength = 76;
// Bytes of text in one encoded word: its base64 (52 characters) with
// "=?UTF-8?B?" and "?=" stays within a folded header line.
constexpr qsizetype kWordBytes = 39;

// The text cut into pieces of at most `limit` UTF-8 bytes, never inside a character.
QList<QByteArray> utf8Pieces(const QString& text, qsizetype limit)
{
    QList<QByteArray> pieces;
    QByteArray piece;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray bytes = text.mid(i, length).toUtf8();
        i += length - 1;
        if (!piece.isEmpty() && piece.size() + bytes.size() > limit) {
            pieces << piece;
            piece.clear();
        }
        piece += bytes;
    }
    if (!piece.isEmpty()) {
        pieces << piece;
    }
    return pieces;
}

// RFC 2047 encoded words, one per piece.
QList<QByteArray> encodedWords(const QString& text)
{
    QList<QByteArray> words;
    for (const QByteArray& piece : utf8Pieces(text, kWordBytes)) {
        words << "=?UTF-8?B?" + piece.toBase64() + "?=";
    }
    return words;
}

// base64 in lines of 76 characters.
QByteArray base64Lines(const QByteArray& bytes)
{
    const QByteArray encoded = bytes.toBase64();
    QByteArray lines;
    lines.reserve(encoded.size() + encoded.size() / kLineLength + 1);
    for (qsizetype i = 0; i < encoded.size(); i += kLineLength) {
        lines += encoded.mid(i, kLineLength) + '\n';
    }
    return lines;
}

// RFC 2231 percent-encoding of UTF-8, in pieces that never split a character.
QList<QByteArray> percentPieces(const QString& text, qsizetype limit)
{
    QList<QByteArray> pieces;
    // Each byte becomes at most 3 characters.
    for (const QByteArray& piece : utf8Pieces(text, limit / 3)) {
        pieces << piece.toPercentEncoding("", "'*%()<>@,;:\\\"/[]?= ");
    }
    return pieces;
}

// A header with its words on folded lines of at most 76 characters; the
// value starts on a line of its own when its first word would not fit.
QByteArray headerLine(const QByteArray& name, const QList<QByteArray>& words, const QByteArray& separator)
{
    QByteArray line = name + ':';
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QByteArray word = words[i] + (i + 1 < words.size() ? separator : QByteArray());
        if (line.size() - lineStart + 1 + word.size() > kLineLength) {
            line += '\n';
            lineStart = line.size();
        }
        line += ' ' + word;
    }
    return line + '\n';
}

QByteArray attachmentPart(const MailAttachment& file, const QByteArray& boundary)
{
    QByteArray part = "--" + boundary + "\n";
    // name= for readers that know only RFC 2047, as quoted encoded words.
    QList<QByteArray> nameWords = encodedWords(file.fileName);
    if (!nameWords.isEmpty()) {
        nameWords.front().prepend("name=\"");
        nameWords.back().append('"');
    }
    part += headerLine("Content-Type", QList<QByteArray> { file.contentType + ';' } + nameWords, "");
    part += "Content-Transfer-Encoding: base64\n";
    // filename*= (RFC 2231) in continued pieces, each on a line of its own.
    // 45 characters with " filename*NN*=UTF-8''" and ";" stay within a line.
    const QList<QByteArray> pieces = percentPieces(file.fileName, 45);
    QByteArray disposition = "Content-Disposition: attachment";
    if (pieces.size() == 1) {
        disposition += ";\n filename*=UTF-8''" + pieces.front();
    } else {
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            disposition
                += ";\n filename*" + QByteArray::number(i) + "*=" + (i == 0 ? "UTF-8''" : "") + pieces[i];
        }
    }
    part += disposition + "\n\n";
    part += base64Lines(file.bytes);
    return part;
}

} // namespace

bool isMailAddress(const QString& address)
{
    if (address.isEmpty() || address.startsWith(QLatin1Char('-')) || address.count(QLatin1Char('@')) != 1
        || address.size() > 254) {
        return false;
    }
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    if (at == 0 || at == address.size() - 1) {
        return false;
    }
    static const QString forbidden = QStringLiteral(" ,;:\"'<>()[]\\`$|&");
    for (const QChar c : address) {
        if (c.unicode() < 0x21 || c.unicode() == 0x7f || forbidden.contains(c) || c.isSpace()) {
            return false;
        }
    }
    return true;
}

QByteArray attachmentType(const QString& fileName)
{
    if (fileName.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive)) {
        return "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
    }
    if (fileName.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)) {
        return "text/csv";
    }
    return "application/octet-stream";
}

QByteArray mimeMessage(const MailContent& mail, const QByteArray& boundary)
{
    QByteArray message;
    if (!mail.from.isEmpty()) {
        message += "From: " + mail.from.toUtf8() + '\n';
    }
    QList<QByteArray> to;
    for (const QString& address : mail.to) {
        to << address.toUtf8();
    }
    message += headerLine("To", to, ",");
    message += headerLine("Subject", encodedWords(mail.subject), "");
    // RFC 5322's date: English day and month names whatever the locale.
    message
        += "Date: " + QLocale::c().toString(mail.date, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss ")).toUtf8();
    const int offset = mail.date.offsetFromUtc() / 60;
    message += QStringLiteral("%1%2%3\n")
                   .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                   .arg(std::abs(offset) / 60, 2, 10, QLatin1Char('0'))
                   .arg(std::abs(offset) % 60, 2, 10, QLatin1Char('0'))
                   .toLatin1();
    message += "MIME-Version: 1.0\n";
    message += "Content-Type: multipart/mixed;\n boundary=\"" + boundary + "\"\n";
    message += "\n";
    message += "--" + boundary + "\n";
    message += "Content-Type: text/plain; charset=UTF-8\n";
    message += "Content-Transfer-Encoding: base64\n\n";
    message += base64Lines(mail.body.toUtf8());
    for (const MailAttachment& file : mail.attachments) {
        message += attachmentPart(file, boundary);
    }
    message += "--" + boundary + "--\n";
    return message;
}

} // namespace joken
