/*
 * Reads the mail switches out of the argument list one at a time, then judges them as a set.
 * takeMailOption recognises a switch and leaves its address to a shared helper, which moves the
 * index past a separate value; every refusal leaves as a Usage error. checkMailOptions makes sense
 * only once the whole command line is read, since the switches may come in any order.
 */
#include "batch/MailOptions.h"

#include "core/delivery/MailMessage.h"
#include "platform/Error.h"

namespace joken::batch {
namespace {

[[noreturn]] void refuse(const QString& text)
{
    throw Error(ErrorKind::Usage, text);
}

// The address of `option` at args[i] ("--mail-to=a@b" or "--mail-to a@b").
QString address(const QStringList& args, qsizetype& i, const QString& option)
{
    const QString& arg = args[i];
    QString value;
    if (arg.startsWith(option + QLatin1Char('='))) {
        // "--mail-to" has 9 characters, so the value of "--mail-to=a@b" starts at 10; an empty one
        // goes on to the address check.
        value = arg.mid(option.size() + 1);
    } else if (i + 1 < args.size()) {
        // Leaves i on the value, the last argument used up.
        value = args[++i];
    } else {
        refuse(QStringLiteral("%1 には値が必要です。").arg(option));
    }
    if (!isMailAddress(value)) {
        refuse(QStringLiteral("%1 のメールアドレスが正しくありません（name@example.jp の形で、空白・改行・"
                              "引用符・山かっこなどを含まず、- で始まらないもの）: %2")
                   .arg(option, value));
    }
    return value;
}

bool isOption(const QString& arg, const QString& option)
{
    // The '=' keeps a longer name that merely begins with the option from matching.
    return arg == option || arg.startsWith(option + QLatin1Char('='));
}

} // namespace

bool takeMailOption(BatchOptions& options, const QStringList& args, qsizetype& i)
{
    const QString& arg = args[i];
    if (isOption(arg, QStringLiteral("--mail-to"))) {
        // Appends, so each further --mail-to adds a recipient, while a repeated --mail-from
        // replaces the earlier one.
        options.mailTo << address(args, i, QStringLiteral("--mail-to"));
    } else if (isOption(arg, QStringLiteral("--mail-from"))) {
        options.mailFrom = address(args, i, QStringLiteral("--mail-from"));
    } else if (arg == QLatin1String("--mail-on-failure")) {
        options.mailOnFailure = true;
    } else {
        return false;
    }
    return true;
}

void checkMailOptions(const BatchOptions& options)
{
    const bool mailing = !options.mailTo.isEmpty();
    if (!mailing && (options.mailOnFailure || !options.mailFrom.isEmpty())) {
        refuse(QStringLiteral("--mail-on-failure と --mail-from は --mail-to と一緒に使ってください。"));
    }
    if (mailing && (options.check || options.list || options.newReport)) {
        refuse(QStringLiteral("--mail-to は --check・--list・--new とは一緒に使えません。"));
    }
}

} // namespace joken::batch
