#include "batch/ScheduleUnits.h"

#include <QCryptographicHash>

namespace joken::batch {
namespace {

// A unit name may be 255 bytes long; the folder's part is cut well below
// that, at a whole escape, so that the suffixes always fit.
constexpr qsizetype kMaxFolderPart = 120;

// Specifiers are expanded in every value, not only in command lines; a
// control character would break the line.
QString unitValue(const QString& text)
{
    QString value;
    for (const QChar c : text) {
        if (c == QLatin1Char('%')) {
            value += QStringLiteral("%%");
        } else {
            value += c.category() == QChar::Other_Control ? QChar(0xFFFD) : c;
        }
    }
    return value;
}

QString hexByte(unsigned char byte)
{
    return QStringLiteral("\\x%1").arg(uint(byte), 2, 16, QLatin1Char('0'));
}

} // namespace

QString scheduleUnitName(const QString& canonicalFolder)
{
    const qsizetype slash = canonicalFolder.lastIndexOf(QLatin1Char('/'));
    const QByteArray own = canonicalFolder.mid(slash + 1).toUtf8();
    // As systemd-escape: ASCII letters, digits, ':', '_' and '.' (not
    // first) stay; every other byte becomes \xNN.
    QString escaped;
    for (qsizetype i = 0; i < own.size(); ++i) {
        const auto byte = static_cast<unsigned char>(own[i]);
        QString part;
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')
            || byte == ':' || byte == '_' || (byte == '.' && i > 0)) {
            part = QChar(QLatin1Char(static_cast<char>(byte)));
        } else {
            part = hexByte(byte);
        }
        if (escaped.size() + part.size() > kMaxFolderPart) {
            break;
        }
        escaped += part;
    }
    const QByteArray hash = QCryptographicHash::hash(canonicalFolder.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("joken-report-%1-%2").arg(escaped, QString::fromLatin1(hash.left(8)));
}

QString execStartLine(const QStringList& command)
{
    QStringList words;
    for (const QString& argument : command) {
        QByteArray word = "\"";
        for (const char c : argument.toUtf8()) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte == '"' || byte == '\\') {
                word += '\\';
                word += c;
            } else if (byte == '%' || byte == '$') {
                word += c; // %% and $$ stand for the character itself
                word += c;
            } else if (byte < 0x20 || byte == 0x7f) {
                // A control character would end the line or be unreadable.
                word += hexByte(byte).toLatin1();
            } else {
                word += c;
            }
        }
        word += '"';
        words << QString::fromUtf8(word);
    }
    return words.join(QLatin1Char(' '));
}

ScheduleUnits scheduleUnits(const QString& canonicalFolder, const QString& onCalendar, const QStringList& command)
{
    ScheduleUnits units;
    units.name = scheduleUnitName(canonicalFolder);
    const QString what = unitValue(canonicalFolder);
    const QString header = QStringLiteral("# joken-batch --schedule が作りました。joken-batch --unschedule で消せます。\n");
    units.service = header
        + QStringLiteral("[Unit]\n"
                         "Description=Joken レポート「%1」\n"
                         "Documentation=man:joken-batch(1)\n"
                         "\n"
                         "[Service]\n"
                         "Type=oneshot\n"
                         "ExecStart=%2\n")
              .arg(what, execStartLine(command));
    units.timer = header
        + QStringLiteral("[Unit]\n"
                         "Description=Joken レポート「%1」の予定\n"
                         "Documentation=man:joken-batch(1)\n"
                         "\n"
                         "[Timer]\n"
                         "OnCalendar=%2\n"
                         "Persistent=true\n"
                         "\n"
                         "[Install]\n"
                         "WantedBy=timers.target\n")
              .arg(what, unitValue(onCalendar));
    return units;
}

} // namespace joken::batch
