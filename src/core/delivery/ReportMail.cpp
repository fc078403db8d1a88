/*
 * Builds the mail of one run from its ReportMailFacts: the written mail adds row counts and reads
 * each output file into an attachment, the failed mail carries the messages instead. Both open
 * with the same lines from about() and leave from and to empty. Nothing is sent here.
 */
#include "core/delivery/ReportMail.h"

#include "platform/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace joken {
namespace {

QString number(qint64 n)
{
    return QLocale(QLocale::Japanese, QLocale::Japan).toString(n);
}

QString title(const ReportMailFacts& facts)
{
    return facts.caption.isEmpty() ? QFileInfo(facts.folder).fileName() : facts.caption;
}

// The lines every mail starts with: which report, when it ran.
QString about(const ReportMailFacts& facts)
{
    // One arg call fills all four places in a single pass, so a "%1" inside a caption or folder
    // name stays as written.
    return QStringLiteral("レポート: %1\nフォルダー: %2\n実行日時: %3（%4 秒）\n")
        .arg(title(facts), QDir::toNativeSeparators(facts.folder),
            facts.started.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")),
            QLocale::c().toString(facts.seconds, 'f', 1));
}

} // namespace

MailContent writtenReportMail(const ReportMailFacts& facts)
{
    MailContent mail;
    mail.date = facts.started;
    mail.subject = QStringLiteral("「%1」を出力しました（%2 行）").arg(title(facts), number(facts.rows));
    mail.body = about(facts) + QStringLiteral("\n");
    for (const auto& [name, rows] : facts.sheets) {
        mail.body += QStringLiteral("シート「%1」: %2 行\n").arg(name, number(rows));
    }
    QStringList names;
    for (const QString& path : facts.files) {
        QFile file(path);
        QByteArray bytes;
        if (file.open(QIODevice::ReadOnly)) {
            bytes = file.readAll();
        }
        // readAll gives no sign of failure and may return only part of a file, so the error is
        // checked after reading, so that a half-read workbook is not attached.
        if (!file.isOpen() || file.error() != QFileDevice::NoError) {
            throw Error(ErrorKind::File,
                QStringLiteral("メールに付けるファイルを読めません: %1: %2").arg(path, file.errorString()));
        }
        const QString name = QFileInfo(path).fileName();
        names << name;
        mail.attachments << MailAttachment { name, attachmentType(name), bytes };
    }
    mail.body += QStringLiteral("合計: %1 行\n\n添付: %2\n").arg(number(facts.rows), names.join(QStringLiteral("、")));
    return mail;
}

// sheets, rows and files are not read here, so they may stay at their defaults.
MailContent failedReportMail(const ReportMailFacts& facts)
{
    MailContent mail;
    mail.date = facts.started;
    mail.subject = QStringLiteral("「%1」の出力に失敗しました").arg(title(facts));
    mail.body = about(facts) + QStringLiteral("\nブックは作成していません。\n\n")
        + facts.messages.join(QLatin1Char('\n')) + QLatin1Char('\n');
    return mail;
}

} // namespace joken
