/*
 * Installs and removes the pair of systemd user units that run a report on a calendar. Scheduling
 * checks the folder and the calendar before it touches the disk, has the unit texts built, writes
 * service and timer, and prints the systemctl commands for the user to run. Unscheduling derives
 * the same unit name from the folder and deletes what it finds under it. The name is the only link
 * between the two, so both must start from the same form of the folder's path.
 */
#include "batch/Schedule.h"

#include "batch/BatchRun.h"
#include "batch/ScheduleUnits.h"
#include "platform/ShownText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <cstdio>

namespace joken::batch {
namespace {

void print(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = shownText(text).toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    // Flushed at once so that lines for standard output and standard error keep their order when
    // both go to the same place.
    std::fflush(stream);
}

// Where systemd looks for the units of this user.
QString unitFolder()
{
    // The generic location is the user's configuration folder itself, without an application's
    // name added, which is where the systemd folder belongs.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/systemd/user");
}

// A unit name as a shell word: the escapes systemd puts into names hold
// backslashes.
QString shellWord(const QString& word)
{
    for (const QChar c : word) {
        // Non-ASCII letters count as unsafe too. Plain single quotes are enough for unit names,
        // because scheduleUnitName turns a quote in the folder's name into \x27.
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && !QStringLiteral("-_.:@").contains(c)) {
            return QLatin1Char('\'') + word + QLatin1Char('\'');
        }
    }
    return word;
}

// Refuses a calendar that systemd would not read, asking systemd itself
// where it can. Empty when it is fine, else the message.
QString calendarProblem(const QString& calendar)
{
    if (calendar.trimmed().isEmpty()) {
        return QStringLiteral("--schedule には実行する日時（systemd の OnCalendar の書き方、"
                              "例: \"Mon..Fri 07:00\"）を指定してください。");
    }
    for (const QChar c : calendar) {
        // The unit text would carry U+FFFD in place of such a character, and so a different
        // calendar from the one given.
        if (c.category() == QChar::Other_Control) {
            return QStringLiteral("--schedule の日時に制御文字（改行など）は使えません。");
        }
    }
    const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    if (analyze.isEmpty()) {
        // Only a notice: without the tool the calendar is accepted unchecked, and scheduling goes
        // on.
        print(stderr, QStringLiteral("注意: systemd-analyze がないため、日時「%1」を確かめずに書きます。").arg(calendar));
        return {};
    }
    QProcess check;
    // The tool's complaint may come on standard error; merged, it reaches the message built from
    // readAll() below.
    check.setProcessChannelMode(QProcess::MergedChannels);
    // After "--" a calendar that begins with '-' is still read as a value and not as an option.
    check.start(analyze, { QStringLiteral("calendar"), QStringLiteral("--"), calendar });
    if (!check.waitForFinished(60000)) {
        check.kill();
        // Waits for the killed process to end, so that the QProcess is not destroyed while it
        // still runs.
        check.waitForFinished();
        return QStringLiteral("systemd-analyze calendar が終わりませんでした。");
    }
    // The exit code means something only after a normal exit, so a crash is tested first.
    if (check.exitStatus() != QProcess::NormalExit || check.exitCode() != 0) {
        return QStringLiteral("「%1」は systemd の日時（OnCalendar）として読めません"
                              "（例: \"daily\"、\"Mon..Fri 07:00\"、\"*-*-01 06:30\"）。\n%2")
            .arg(calendar, QString::fromUtf8(check.readAll()).trimmed());
    }
    return {};
}

// Writes the file whole or leaves the old one; the reason when it cannot.
QString writeWhole(const QString& path, const QString& text)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return file.errorString();
    }
    const QByteArray bytes = text.toUtf8();
    // The text goes to a temporary file that commit() renames over the path. Returning before a
    // successful commit drops that file and leaves the old unit untouched.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        return file.errorString();
    }
    return {};
}

// The folder as the units name it: canonical when it exists, else (a
// folder already removed) its absolute path.
QString folderPath(const QString& folder)
{
    const QFileInfo info(folder);
    const QString canonical = info.canonicalFilePath();
    // canonicalFilePath() is empty for a path that does not exist, which is how a removed folder
    // is noticed.
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

} // namespace

int scheduleReport(const BatchOptions& options)
{
    const QFileInfo folder(options.reportFolder);
    // Comes before the canonical path is taken, which would be empty for a missing folder and give
    // a name that belongs to no report.
    if (!folder.isDir()) {
        print(stderr, QStringLiteral("joken-batch: レポートフォルダーがありません: %1").arg(options.reportFolder));
        return kBadArguments;
    }
    // A missing value becomes empty text, which calendarProblem refuses.
    const QString calendar = options.schedule.value_or(QString());
    if (const QString problem = calendarProblem(calendar); !problem.isEmpty()) {
        print(stderr, QStringLiteral("joken-batch: %1").arg(problem));
        return kBadArguments;
    }
    const QString canonical = folder.canonicalFilePath();
    // The order matters: the program's path must come first for ExecStart, then the options, with
    // the report folder last.
    QStringList command { QCoreApplication::applicationFilePath() };
    command << options.scheduledArguments;
    // The service does not start in today's folder.
    if (!options.outputFile.isEmpty()) {
        // Made absolute but not canonical, since the output file need not exist yet and would then
        // have no canonical path.
        command << QStringLiteral("-o") << QDir::cleanPath(QFileInfo(options.outputFile).absoluteFilePath());
    }
    command << canonical;
    const ScheduleUnits units = scheduleUnits(canonical, calendar, command);

    const QDir dir(unitFolder());
    if (!QDir().mkpath(dir.path())) {
        print(stderr, QStringLiteral("エラー: フォルダー %1 を作れません。").arg(dir.path()));
        return kWorkbookFailed;
    }
    const QString service = dir.filePath(units.name + QStringLiteral(".service"));
    const QString timer = dir.filePath(units.name + QStringLiteral(".timer"));
    // Has to be read before the loop writes the units, after which both exist. One old file is
    // enough to count as a replacement.
    const bool replaced = QFileInfo::exists(service) || QFileInfo::exists(timer);
    // Service first: if it cannot be written, no new timer is left pointing at it. Each path is
    // printed only once its file is in place.
    for (const auto& [path, text] : { std::pair { service, units.service }, std::pair { timer, units.timer } }) {
        if (const QString reason = writeWhole(path, text); !reason.isEmpty()) {
            print(stderr, QStringLiteral("エラー: %1 を書けません: %2").arg(path, reason));
            return kWorkbookFailed;
        }
        print(stdout, path);
    }
    const QString name = shellWord(units.name + QStringLiteral(".timer"));
    // A timer already loaded keeps its old calendar until it is reloaded and restarted; a new one
    // has to be enabled first.
    if (replaced) {
        print(stdout, QStringLiteral("前の予定を置き換えました。次のコマンドで読み直してください:\n"
                                     "  systemctl --user daemon-reload && systemctl --user restart %1").arg(name));
    } else {
        print(stdout, QStringLiteral("予定を書きました。次のコマンドで有効にしてください:\n"
                                     "  systemctl --user daemon-reload && systemctl --user enable --now %1").arg(name));
    }
    print(stdout, QStringLiteral("予定の確認: systemctl --user list-timers %1\n"
                                 "実行の記録: journalctl --user -u %2")
                      .arg(name, shellWord(units.name + QStringLiteral(".service"))));
    return kWritten;
}

int unscheduleReport(const BatchOptions& options)
{
    // The name holds a hash of the whole path, so this must give the path scheduleReport used; for
    // an existing folder both are canonical.
    const QString name = scheduleUnitName(folderPath(options.reportFolder));
    const QDir dir(unitFolder());
    const QStringList files { dir.filePath(name + QStringLiteral(".service")), dir.filePath(name + QStringLiteral(".timer")),
        // The link that `systemctl --user enable` made.
        dir.filePath(QStringLiteral("timers.target.wants/") + name + QStringLiteral(".timer")) };
    bool removedAny = false;
    for (const QString& file : files) {
        const QFileInfo info(file);
        // exists() follows links. The timer is removed before its enabling link, which then points
        // at nothing and is found only by isSymLink().
        if (!info.exists() && !info.isSymLink()) {
            continue;
        }
        if (!QFile::remove(file)) {
            print(stderr, QStringLiteral("エラー: %1 を消せません。").arg(file));
            return kWorkbookFailed;
        }
        print(stdout, file);
        removedAny = true;
    }
    if (!removedAny) {
        print(stderr, QStringLiteral("このレポートの予定はありません: %1").arg(folderPath(options.reportFolder)));
        // Nothing to remove counts as success, so unscheduling twice does not fail.
        return kWritten;
    }
    const QString timer = shellWord(name + QStringLiteral(".timer"));
    print(stdout, QStringLiteral("予定を消しました。動いているタイマーは次のコマンドで止めてください:\n"
                                 "  systemctl --user stop %1; systemctl --user daemon-reload")
                      .arg(timer));
    return kWritten;
}

} // namespace joken::batch
