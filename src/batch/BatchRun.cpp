#include "batch/BatchRun.h"

#include "batch/BatchConditions.h"
#include "batch/Schedule.h"
#include "batch/BatchMail.h"
#include "batch/RunRecord.h"
#include "batch/StopSignals.h"
#include "core/check/ReportCheck.h"
#include "core/connection/ConnectSettings.h"
#include "core/connection/DataSourceList.h"
#include "core/definition/ListParents.h"
#include "core/report/OutputPattern.h"
#include "core/report/ReportRun.h"
#include "core/starter/StarterReport.h"
#include "platform/Error.h"
#include "platform/ShownText.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <iostream>
#include <optional>
#include <stop_token>
#include <string>
#include <unistd.h>

namespace joken::batch {
namespace {

QByteArray shownBytes(const QString& text)
{
    return shownText(text).toUtf8();
}

void printErr(const QString& text)
{
    const QByteArray bytes = shownBytes(text) + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

void printOut(const QString& text)
{
    std::fprintf(stdout, "%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

// A message of the report as the window's box would title it.
void printMessage(const ReportMessage& message)
{
    const QString title = message.severity == ReportMessage::Severity::Warning ? QStringLiteral("警告")
                                                                               : QStringLiteral("エラー");
    printErr(title + QStringLiteral(": ") + message.text);
}

// A message told and kept for the run's result.
void printMessage(RunRecord& record, const ReportMessage& message)
{
    record.said(message);
    printMessage(message);
}

// A line of joken-batch's own about the command, told and kept as an error.
void printUsageError(RunRecord& record, const QString& text)
{
    record.said(ReportMessage::error(text));
    printErr(QStringLiteral("joken-batch: %1").arg(text));
}

// The running row count on a terminal.
class BatchProgress : public ReportObserver
{
public:
    explicit BatchProgress(bool shown)
        : m_enabled(shown)
    {
    }
    ~BatchProgress() override
    {
        if (m_shown) {
            std::fputc('\n', stderr);
        }
    }
    BatchProgress(const BatchProgress&) = delete;
    BatchProgress& operator=(const BatchProgress&) = delete;

    bool cancelRequested() override { return stopSignal() != 0; }
    void sheetStarted(int sheet) override { m_sheets = sheet; }
    int sheets() const { return m_sheets; }

    void rowsWritten(qint64 rows) override
    {
        if (!m_enabled || (m_timer.isValid() && m_timer.elapsed() < 200)) {
            return;
        }
        m_timer.start();
        QString line = QStringLiteral("\r%1 行").arg(QLocale(QLocale::English).toString(rows));
        if (m_sheets > 1) {
            line += QStringLiteral(" (%1 シート目)").arg(m_sheets);
        }
        std::fputs(line.toUtf8().constData(), stderr);
        std::fflush(stderr);
        m_shown = true;
    }

private:
    bool m_enabled;
    bool m_shown = false;
    int m_sheets = 0;
    QElapsedTimer m_timer;
};

// A multi-choice list as --list shows it: every entry, a ticked one
// marked [x], and what nothing ticked does.
QString checkListShown(const QStringList& listEntries, const ConditionControlDefinition& list,
    const ConditionValue& value)
{
    const QSet<QString> ticked(value.checked.cbegin(), value.checked.cend());
    QStringList entries;
    entries.reserve(listEntries.size());
    for (const QString& entry : listEntries) {
        entries << (ticked.contains(entry) ? QStringLiteral("[x] ") : QStringLiteral("[ ] ")) + entry;
    }
    QString shown = QStringLiteral("（一覧: %1）").arg(entries.join(QStringLiteral("、")));
    if (value.checked.isEmpty()) {
        shown.prepend(list.noneCheckedMeansAll ? QStringLiteral("チェックなし＝すべての項目")
                                               : QStringLiteral("チェックなし（このままでは印刷できません）"));
    }
    return shown;
}

void listConditions(const ConditionDefinition& definition, const BatchConditions& conditions)
{
    printOut(QStringLiteral("番号\t種類\tタブ\t見出し\t初期値"));
    for (const auto& c : definition.controls) {
        if (!takesMarker(c.kind)) {
            continue;
        }
        const QString tab = c.tab >= 1 ? definition.tabCaptions.value(c.tab - 1) : QString();
        QString initial = conditions.values().text(c.index);
        if (c.kind == ConditionKind::Combo) {
            initial += QStringLiteral("（一覧: %1）").arg(conditions.entries(c.index).join(QStringLiteral("、")));
        } else if (c.kind == ConditionKind::CheckList) {
            initial = checkListShown(conditions.entries(c.index), c, conditions.values().at(c.index));
        }
        if (c.hasDefault) {
            // What the value came from; a date's formula is evaluated for today.
            initial += QStringLiteral("（DEFAULT=%1）").arg(c.defaultValue);
        }
        printOut(QStringLiteral("%1\t%2\t%3\t%4\t%5")
                     .arg(c.index)
                     .arg(c.typeWord, tab, labelBefore(definition, c.index), initial));
    }
}

QString readPasswordLine()
{
    std::string line;
    std::getline(std::cin, line);
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    QString password = QString::fromStdString(line);
    std::fill(line.begin(), line.end(), '\0');
    return password;
}

int exitStatusOf(ReportOutcome::Kind kind)
{
    switch (kind) {
    case ReportOutcome::Kind::Written:
        return kWritten;
    case ReportOutcome::Kind::Refused:
        return kConditionRefused;
    case ReportOutcome::Kind::ConnectionFailed:
        return kConnectionFailed;
    case ReportOutcome::Kind::QueryFailed:
        return kQueryFailed;
    case ReportOutcome::Kind::WorkbookFailed:
        return kWorkbookFailed;
    case ReportOutcome::Kind::Busy:
        return kBusy;
    case ReportOutcome::Kind::Cancelled:
        return kInterrupted + stopSignal();
    }
    return kWorkbookFailed;
}

// The settings to connect with. The kept password belongs to CONNECT.INI's
// data source and user: it is read only for those, and not at all when the
// password comes from standard input.
std::optional<ConnectSettings> connectSettings(const ReportRun& run, const BatchOptions& options)
{
    ConnectSettings settings;
    const bool saved = run.hasSavedSettings();
    if (saved) {
        settings = loadConnectNames(run.connectIniPath());
    } else if (!options.dsn) {
        return std::nullopt;
    }
    const ConnectSettings file = settings;
    if (options.dsn) {
        settings.dsn = *options.dsn;
    }
    if (options.uid) {
        settings.uid = *options.uid;
    }
    if (options.timeoutSeconds) {
        settings.timeoutSeconds = options.timeoutSeconds;
    }
    if (options.passwordFromStdin) {
        settings.pwd = readPasswordLine();
    } else if (saved && settings.dsn == file.dsn && settings.uid == file.uid) {
        fillSavedPassword(run.connectIniPath(), settings);
    }
    return settings;
}

// The joken next to this program (installed), or the one of the build folder.
QString programNextToUs()
{
    const QDir here(QCoreApplication::applicationDirPath());
    for (const QString& candidate : { QStringLiteral("joken"), QStringLiteral("../app/joken") }) {
        const QFileInfo file(here.filePath(candidate));
        if (file.isFile() && file.isExecutable()) {
            return QDir::cleanPath(file.absoluteFilePath());
        }
    }
    return {};
}

// Where every MAIN.INI key is described: the tutorial installed with the
// program, else the one of the source tree this program was built from.
QString tutorialPath()
{
    const QDir here(QCoreApplication::applicationDirPath());
    const QFileInfo installed(here.filePath(QStringLiteral(JOKEN_BIN_TO_DOC "/tutorial.md")));
    if (installed.isFile()) {
        return QDir::cleanPath(installed.absoluteFilePath());
    }
    const QFileInfo source(QStringLiteral(JOKEN_SOURCE_TUTORIAL));
    return source.isFile() ? source.absoluteFilePath() : QString();
}

int runNew(const BatchOptions& options)
{
    StarterOptions starter;
    starter.folder = QFileInfo(options.reportFolder).absoluteFilePath();
    starter.table = options.table;
    starter.program = programNextToUs();
    starter.reference = tutorialPath();
    if (options.dsn) {
        starter.settings.dsn = *options.dsn;
    } else {
        const QStringList sources = machineDataSourceNames();
        if (sources.isEmpty()) {
            printErr(QStringLiteral("エラー: データソースが登録されていません。--dsn で指定してください。"));
            return kConnectionFailed;
        }
        starter.settings.dsn = sources.first();
        printErr(QStringLiteral("データソース %1 を使います（--dsn で別のものを選べます）。")
                     .arg(sources.first()));
    }
    starter.settings.uid = options.uid.value_or(QString());
    if (options.passwordFromStdin) {
        starter.settings.pwd = readPasswordLine();
    }
    try {
        const StarterResult made = createStarterReport(starter);
        for (const QString& note : made.notes) {
            printErr(note);
        }
        for (const QString& file : made.files) {
            printOut(file);
        }
        if (!made.link.isEmpty()) {
            printOut(made.link + QStringLiteral(" -> ") + starter.program);
        }
        // Keeping the password is part of the job: the report is made, but
        // a run without --password-stdin would not connect.
        for (const QString& warning : made.warnings) {
            printMessage(ReportMessage { made.passwordKept ? ReportMessage::Severity::Warning
                                                           : ReportMessage::Severity::Error,
                warning });
        }
        if (!made.passwordKept) {
            printErr(QStringLiteral("レポートは作りましたが、パスワードを保存できませんでした。"
                                    "実行するときは --password-stdin でパスワードを渡してください。"));
            return kNotSaved;
        }
        printErr(QStringLiteral("次に: joken-batch --check %1").arg(starter.folder));
        return kWritten;
    } catch (const Error& e) {
        printMessage(ReportMessage::error(e.description()));
        return e.kind() == ErrorKind::Database ? kConnectionFailed : kBadArguments;
    }
}

// The -o a check looks at: dated names as a run now would write them; one
// whose dated folders a run would make is not looked at (the check makes nothing).
QString checkedName(const QString& given)
{
    if (!hasDateFields(given)) {
        return given;
    }
    const QString name = expandDateFields(given, QDateTime::currentDateTime());
    return QFileInfo(name).dir().exists() ? name : QString();
}

int runCheck(const ReportRun& run, const BatchOptions& options)
{
    const CheckReport report = checkReportFolder(run, connectSettings(run, options), checkedName(options.outputFile));
    const QByteArray text = options.json ? checkReportJson(report) : shownBytes(checkReportText(report));
    std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
    std::fflush(stdout);
    return report.canRun() ? kWritten : kCheckFailed;
}

// MAIN.INI loaded into the run; false (with the messages) when it does not load.
bool loadDefinition(ReportRun& run, RunRecord& record)
{
    try {
        run.loadDefinition();
        record.setReport(run.folder(), run.definition().caption);
        return true;
    } catch (const Error& e) {
        record.setOutcome(QStringLiteral("definition_failed"));
        printMessage(record, ReportMessage::error(e.description()));
        printMessage(record, ReportMessage::error(QStringLiteral("INIファイルの設定が正しくありません。")));
        return false;
    }
}

// A stop signal that came while `step` was under way, before the report's
// query: told as the other stops are. Gives the exit status.
int stoppedWhile(const QString& step, const BatchOptions& options, RunRecord& record)
{
    const QString workbook = options.list ? QString() : QStringLiteral("ブックは作成していません。");
    printMessage(
        record, ReportMessage::warning(QStringLiteral("%1途中でキャンセルしました。%2").arg(step, workbook)));
    return kInterrupted + stopSignal();
}

// The values given with --set; the exit status when the run ends here (the
// first value refused, with the message; a stop signal).
std::optional<int> setConditions(
    BatchConditions& conditions, const BatchOptions& options, RunRecord& record, const std::stop_token& stop)
{
    try {
        for (auto it = options.settings.cbegin(); it != options.settings.cend(); ++it) {
            if (!conditions.set(it.key(), it.value(), stop)) {
                return stoppedWhile(QStringLiteral("--set の値を設定する"), options, record);
            }
        }
        return std::nullopt;
    } catch (const Error& e) {
        printUsageError(record, e.description());
        return kBadArguments;
    }
}

// Where the workbook goes. A name that may not be written stops the run
// before anything runs: nothing then (with the message).
// -o, else MAIN.INI's FILE_NAME; date fields in the name are filled from
// the start of the run, and the folders they name made.
std::optional<WorkbookOptions> workbookTarget(const ReportRun& run, const BatchOptions& options, RunRecord& record)
{
    WorkbookOptions target;
    target.encoding = options.encoding;
    try {
        QString given = options.outputFile.isEmpty() ? run.fileNamePath(record.started()) : options.outputFile;
        if (!options.outputFile.isEmpty()) {
            // Kept relative: messages name it as given.
            given = expandDateFields(given, record.started());
            if (hasDateFields(options.outputFile)) {
                makeOutputFolders(given, options.outputFile);
            }
        }
        if (!given.isEmpty()) {
            target.outputPath = run.checkedOutputPath(given);
        }
    } catch (const Error& e) {
        printMessage(record, ReportMessage::error(e.description()));
        return std::nullopt;
    }
    return target;
}

// Connects; the exit status when the run ends here (a failure, a stop signal).
std::optional<int> connectRun(
    ReportRun& run, const ConnectSettings& settings, std::stop_token abandon, RunRecord& record)
{
    try {
        // The report runs even when a clear PWD= could not be moved: warnings only.
        for (const ReportMessage& warning : run.connect(settings, std::move(abandon))) {
            printMessage(record, warning);
        }
        return std::nullopt;
    } catch (const Error& e) {
        if (const int stoppedBy = stopSignal()) {
            printMessage(record, ReportMessage::warning(
                QStringLiteral("接続をキャンセルしました。ブックは作成していません。")));
            return kInterrupted + stoppedBy;
        }
        printMessage(record, ReportMessage::error(e.description()));
        return kConnectionFailed;
    }
}

// The outcome's messages, summary and workbook path; gives the exit status.
int tellOutcome(const ReportOutcome& outcome, const ConditionDefinition& definition,
    const BatchConditions& conditions, bool quiet, RunRecord& record)
{
    record.tookOutcome(outcome);
    for (const ReportMessage& message : outcome.messages) {
        printMessage(record, message);
    }
    switch (outcome.kind) {
    case ReportOutcome::Kind::Written:
        if (!quiet) {
            printErr((outcome.csv ? QStringLiteral("%1 行を %2 個の CSV ファイルに書き込みました。")
                                  : QStringLiteral("%1 行を %2 枚のシートに書き込みました。"))
                         .arg(QLocale(QLocale::English).toString(outcome.rows))
                         .arg(outcome.csv ? outcome.outputFiles.size() : outcome.sheets));
        }
        for (const QString& file : outcome.outputFiles) {
            printOut(file); // CSV: one file per sheet
        }
        break;
    case ReportOutcome::Kind::Refused: {
        const int i = outcome.refusedIndex;
        const QString text = QStringLiteral("条件 %1（%2）の値「%3」は使えません。")
                                 .arg(i)
                                 .arg(labelBefore(definition, i), conditions.values().text(i));
        record.said(ReportMessage::error(text));
        printErr(text);
        break;
    }
    case ReportOutcome::Kind::WorkbookFailed:
    case ReportOutcome::Kind::Busy:
    case ReportOutcome::Kind::Cancelled:
    case ReportOutcome::Kind::ConnectionFailed:
    case ReportOutcome::Kind::QueryFailed:
        break;
    }
    return exitStatusOf(outcome.kind);
}

// The query lists filled in parent order with the values set so far; the
// exit status when the run ends here (a list that failed, a value given
// that its list does not hold, a stop signal while a list is read or ticked).
std::optional<int> fillQueryLists(ReportRun& run, BatchConditions& conditions, const BatchOptions& options,
    RunRecord& record, const std::stop_token& stop)
{
    const ConditionDefinition& definition = run.definition();
    for (const int index : listFillOrder(definition)) {
        const QString label = labelBefore(definition, index);
        const QString step = QStringLiteral("条件 %1%2 の一覧を読み込む")
                                 .arg(index)
                                 .arg(label.isEmpty() ? QString() : QStringLiteral("（%1）").arg(label));
        QStringList entries;
        try {
            entries = run.listEntries(definition, index, conditions.values(), stop);
        } catch (const Error& e) {
            if (stopSignal()) {
                return stoppedWhile(step, options, record);
            }
            printMessage(record, ReportMessage::error(e.description()));
            return e.kind() == ErrorKind::Database && e.sqlState().startsWith(QLatin1String("08"))
                ? kConnectionFailed
                : kQueryFailed;
        }
        try {
            if (!conditions.settleList(index, entries, stop)) {
                return stoppedWhile(step, options, record);
            }
        } catch (const Error& e) {
            printUsageError(record, e.description());
            return kBadArguments;
        }
    }
    return std::nullopt;
}

// Connects, fills the query lists, then lists the conditions or prints.
// A stop gives up the connect; the report itself stops at its next check.
int connectAndRun(ReportRun& run, const ConnectSettings& settings, BatchConditions& conditions,
    const WorkbookOptions& target, const BatchOptions& options, RunRecord& record,
    const std::stop_token& stop)
{
    if (const std::optional<int> ended = connectRun(run, settings, stop, record)) {
        return *ended;
    }
    if (const std::optional<int> ended = fillQueryLists(run, conditions, options, record, stop)) {
        return *ended;
    }
    if (options.list) {
        listConditions(run.definition(), conditions);
        return kWritten;
    }
    ReportOutcome outcome;
    {
        BatchProgress progress(!options.quiet && isatty(STDERR_FILENO));
        outcome = run.print(conditions.values(), progress, target);
    }
    return tellOutcome(outcome, run.definition(), conditions, options.quiet, record);
}

// The report of a folder: checked, listed or run.
int runReport(const BatchOptions& options, RunRecord& record)
{
    const QFileInfo folder(options.reportFolder);
    if (!folder.isDir()) {
        printUsageError(record, QStringLiteral("レポートフォルダーがありません: %1").arg(options.reportFolder));
        return kBadArguments;
    }
    ReportRun run(folder.absoluteFilePath());
    record.setReport(run.folder(), QString());
    if (options.check) {
        return runCheck(run, options);
    }
    if (!loadDefinition(run, record)) {
        return kBadArguments;
    }
    BatchConditions conditions(run.definition(), run.initialValues());
    // From the first --set to the end of the report, a stop signal requests
    // `stop`, which each step looks at between its pieces of work (a value
    // set or ticked, a list's row read) and the connect gives up on, and
    // cancels the query that is awaited.
    std::stop_source stop;
    StopWatcher watcher([&] {
        stop.request_stop();
        run.cancelQuery();
    });
    // --list shows the values that --set gives; lists filled from the
    // database are listed as their parents' values fill them, which needs
    // the connection.
    if (const std::optional<int> ended = setConditions(conditions, options, record, stop.get_token())) {
        return *ended;
    }
    const bool queryLists = !listFillOrder(run.definition()).isEmpty();
    if (options.list && !queryLists) {
        listConditions(run.definition(), conditions);
        return kWritten;
    }
    const std::optional<WorkbookOptions> target
        = options.list ? std::optional<WorkbookOptions>(WorkbookOptions {}) : workbookTarget(run, options, record);
    if (!target) {
        return kWorkbookFailed;
    }
    std::optional<ConnectSettings> settings;
    try {
        settings = connectSettings(run, options);
    } catch (const Error& e) {
        printMessage(record, ReportMessage::error(e.description()));
        return kConnectionFailed;
    }
    if (!settings) {
        printMessage(record, ReportMessage::error(
            QStringLiteral("接続先がわかりません。CONNECT.INI がないときは --dsn を指定してください。")));
        return kConnectionFailed;
    }
    return connectAndRun(run, *settings, conditions, *target, options, record, stop.get_token());
}

// Whether the command line asks for the result as JSON, read before its
// parse: a command line that cannot be used is answered in JSON too.
bool asksForJson(const QList<QByteArray>& arguments)
{
    for (const QByteArray& argument : arguments) {
        if (argument == "--") {
            return false;
        }
        if (argument == "--json") {
            return true;
        }
    }
    return false;
}

void printResultLine(const RunResult& result)
{
    const QByteArray line = runResultJson(result) + '\n';
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    std::fflush(stdout);
}

// The mail --mail-to asks for; the exit status after it. A written
// workbook stays whatever happens to its mail.
int sendMail(const BatchOptions& options, RunRecord& record, int status)
{
    if (!mailDue(options, status)) {
        return status;
    }
    try {
        mailResult(options, record, status, [] { return stopSignal() != 0; });
        record.mailedTo(options.mailTo);
        if (!options.quiet) {
            printErr(QStringLiteral("メールを送りました: %1").arg(options.mailTo.join(QStringLiteral(", "))));
        }
        return status;
    } catch (const Error& e) {
        printMessage(record, ReportMessage::error(e.description()));
        if (const int stoppedBy = stopSignal()) {
            return kInterrupted + stoppedBy;
        }
        // A failed run keeps its own status: it tells what to do next.
        return status == kWritten ? kMailFailed : status;
    }
}

} // namespace

int runBatch(const QList<QByteArray>& arguments)
{
    RunRecord record;
    BatchOptions options;
    try {
        options = parseBatchOptions(decodeArguments(arguments));
    } catch (const Error& e) {
        record.said(ReportMessage::error(e.description()));
        printErr(QStringLiteral("joken-batch: %1\n詳しくは joken-batch --help").arg(e.description()));
        if (asksForJson(arguments)) {
            printResultLine(record.finished(kBadArguments));
        }
        return kBadArguments;
    }
    if (options.help) {
        std::fputs(batchHelpText().toUtf8().constData(), stdout);
        return kWritten;
    }
    if (options.schedule) {
        return scheduleReport(options);
    }
    if (options.unschedule) {
        return unscheduleReport(options);
    }
    if (options.newReport) {
        return runNew(options);
    }
    catchStopSignals();
    int status = runReport(options, record);
    if (options.check) {
        return status; // --json there is the check's own
    }
    status = sendMail(options, record, status);
    if (options.json) {
        printResultLine(record.finished(status));
    }
    return status;
}

} // namespace joken::batch
