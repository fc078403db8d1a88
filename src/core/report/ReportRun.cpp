#include "core/report/ReportRun.h"

#include "core/connection/Connection.h"
#include "core/definition/ConditionRules.h"
#include "core/definition/Conversions.h"
#include "core/definition/DateText.h"
#include "core/definition/RememberedConditions.h"
#include "core/definition/ListParents.h"
#include "core/report/FileFormat.h"
#include "core/report/ListQuery.h"
#include "core/report/OutputPattern.h"
#include "core/report/Query.h"
#include "core/report/QueryMarkers.h"
#include "core/report/SingleStatement.h"
#include "core/settings/Profile.h"
#include "core/settings/RememberedValues.h"
#include "core/settings/TextFile.h"
#include "platform/spreadsheet/OutputFile.h"
#include "platform/spreadsheet/OutputLock.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace joken {
namespace {

// SQLSTATE class 08: the connection failed or broke.
bool isConnectionFailure(const Error& e)
{
    return e.kind() == ErrorKind::Database && e.sqlState().startsWith(QLatin1String("08"));
}

// A driver's word that the values and the query's markers do not agree
// (SQLSTATE 07001 wrong number of parameters, 07002 COUNT field incorrect).
bool isMarkerCountError(const Error& e)
{
    return e.kind() == ErrorKind::Database
        && (e.sqlState() == QLatin1String("07001") || e.sqlState() == QLatin1String("07002"));
}

// The same error with a hint for the report's author after its text.
Error withHint(const Error& e, const QString& hint)
{
    if (hint.isEmpty()) {
        return e;
    }
    return Error(e.kind(), e.description() + QLatin1Char('\n') + hint, e.place(), e.diagnostics());
}

QString describe(const std::exception& e)
{
    if (const auto* error = dynamic_cast<const Error*>(&e)) {
        return error->description();
    }
    if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) {
        return QStringLiteral("メモリが不足しています。");
    }
    return QStringLiteral("予期しないエラーが発生しました: %1").arg(QString::fromLocal8Bit(e.what()));
}

QList<ReportMessage> warningsOf(const SavedSettings& saved)
{
    QList<ReportMessage> messages;
    for (const QString& text : saved.messages()) {
        messages << ReportMessage::warning(text);
    }
    return messages;
}

QString cancelledText()
{
    return QStringLiteral("印刷をキャンセルしました。ブックは作成していません。");
}

QString number(qint64 n)
{
    return QLocale(QLocale::Japanese, QLocale::Japan).toString(n);
}

// The values of a written Print, for the next start of the window. The
// workbook stands whatever happens here.
void rememberValues(const ReportRun& run, const ConditionDefinition& d, const ConditionValues& values,
    ReportOutcome& outcome)
{
    try {
        saveRememberedValues(run.folder(), rememberedValuesOf(d, values));
    } catch (const Error& e) {
        outcome.messages << ReportMessage::warning(e.description());
    }
}

// Stopped on request; messages told before stay.
void recordCancel(ReportOutcome& outcome)
{
    outcome.kind = ReportOutcome::Kind::Cancelled;
    outcome.messages << ReportMessage::warning(cancelledText());
}

// A condition whose value cannot be used, with the tab MAIN.INI names for it now.
void recordRefusal(const ReportRun& run, const ConditionRefusal& refusal, ReportOutcome& outcome)
{
    outcome.kind = ReportOutcome::Kind::Refused;
    outcome.refusedIndex = refusal.index;
    outcome.messages << ReportMessage::warning(refusal.warning);
    try {
        outcome.refusedTab = run.tabOf(refusal.index);
    } catch (const Error& e) {
        outcome.messages << ReportMessage::error(e.description());
    }
}

// A name that may not be written stops the report before the query runs.
// True (with the outcome) when it does.
bool targetRefused(const ReportRun& run, WorkbookOptions& target, ReportOutcome& outcome)
{
    if (target.outputPath.isEmpty()) {
        return false;
    }
    try {
        target.outputPath = run.checkedOutputPath(target.outputPath);
        return false;
    } catch (const Error& e) {
        outcome.kind = ReportOutcome::Kind::WorkbookFailed;
        outcome.messages << ReportMessage::error(e.description());
        return true;
    }
}

// MAIN.INI's FILE_NAME names the workbook when the front end gave no
// file. True (with the outcome) when that fails.
bool namedTargetRefused(const ReportRun& run, const QDateTime& started, WorkbookOptions& target,
    ReportOutcome& outcome)
{
    if (!target.outputPath.isEmpty()) {
        return false;
    }
    try {
        target.outputPath = run.fileNamePath(started, target.folder);
        return false;
    } catch (const Error& e) {
        outcome.kind = ReportOutcome::Kind::WorkbookFailed;
        outcome.messages << ReportMessage::error(e.description());
        return true;
    }
}

// A named file is written by one run at a time: `lock` holds it until the
// workbook is in place. True (with the outcome) when another run holds it.
bool targetBusy(const WorkbookOptions& target, std::optional<spreadsheet::OutputLock>& lock, ReportOutcome& outcome)
{
    if (target.outputPath.isEmpty()) {
        return false; // a new name of its own: never one another run writes
    }
    try {
        lock = spreadsheet::OutputLock::tryTake(target.outputPath);
        if (lock) {
            return false;
        }
        outcome.kind = ReportOutcome::Kind::Busy;
        outcome.messages << ReportMessage::error(
            QStringLiteral("別の実行がこのファイルを書き込み中です。終わってからもう一度実行してください: %1")
                .arg(target.outputPath));
    } catch (const Error& e) {
        outcome.kind = ReportOutcome::Kind::WorkbookFailed;
        outcome.messages << ReportMessage::error(e.description());
    }
    return true;
}

// Read anew at every Print: an edit takes effect without a restart. A file
// that cannot be read is told, and then runs as an empty query.
QString readQuery(const QString& path, ReportOutcome& outcome)
{
    try {
        return readTextFile(path);
    } catch (const Error& e) {
        outcome.messages << ReportMessage::error(e.description());
        return {};
    }
}

// A NUL would end the statement early in the driver: what runs would not
// be what the file says. True (with the outcome) when the text holds one.
bool nulRefused(const QString& path, const QString& sql, ReportOutcome& outcome)
{
    const qsizetype nul = sql.indexOf(QChar(0));
    if (nul < 0) {
        return false;
    }
    const qsizetype line = sql.left(nul).count(QStringLiteral("\r\n")) + 1;
    outcome.kind = ReportOutcome::Kind::QueryFailed;
    outcome.messages << ReportMessage::error(
        QStringLiteral("%1 の %2 行目に NUL 文字があります。テキストとして保存し直してください。")
            .arg(path)
            .arg(line));
    return true;
}

QString nothingWritten(const WorkbookResult& written)
{
    return written.csv ? QStringLiteral("CSV ファイルは作成していません。") : QStringLiteral("ブックは作成していません。");
}

// How the writing of the workbook ended.
void recordWorkbook(const WorkbookResult& written, ReportObserver& observer, ReportOutcome& outcome)
{
    outcome.rows = written.rows;
    outcome.sheets = written.sheets;
    outcome.csv = written.csv;
    switch (written.failure) {
    case WorkbookResult::Failure::None:
        outcome.kind = ReportOutcome::Kind::Written;
        outcome.workbookPath = written.path;
        outcome.outputFiles = written.paths;
        if (written.replacedCharacters > 0) {
            outcome.messages << ReportMessage::warning((written.csv
                    ? QStringLiteral("UTF-8 として読めないバイトが %1 個あったため、「\uFFFD」に置き換えました。")
                    : QStringLiteral(
                        "XML に書けない文字 (制御文字など) や UTF-8 として読めないバイトが %1 個あったため、"
                        "「\uFFFD」に置き換えました。"))
                                                           .arg(number(written.replacedCharacters)));
        }
        break;
    case WorkbookResult::Failure::Cancelled:
        outcome.kind = ReportOutcome::Kind::Cancelled;
        outcome.messages << ReportMessage::warning(cancelledText());
        break;
    case WorkbookResult::Failure::Database:
        // A query stopped while the first rows were awaited fails in the fetch.
        if (observer.cancelRequested()) {
            outcome.kind = ReportOutcome::Kind::Cancelled;
            outcome.messages << ReportMessage::warning(cancelledText());
            break;
        }
        outcome.kind = isConnectionFailure(*written.error) ? ReportOutcome::Kind::ConnectionFailed
                                                           : ReportOutcome::Kind::QueryFailed;
        outcome.messages << ReportMessage::error(written.error->description() + QLatin1Char('\n')
            + QStringLiteral("%1 行目を読み込むところで止まりました。%2")
                  .arg(number(written.rows + 1), nothingWritten(written)));
        break;
    case WorkbookResult::Failure::Workbook:
        outcome.kind = ReportOutcome::Kind::WorkbookFailed;
        outcome.messages << ReportMessage::error(
            written.error->description() + QLatin1Char('\n') + nothingWritten(written));
        break;
    }
}

} // namespace

ReportRun::ReportRun(QString folder)
    : m_folder(std::move(folder))
{
}

ReportRun::~ReportRun()
{
    disconnect();
}

QString ReportRun::mainIniPath() const
{
    return QDir(m_folder).filePath(QStringLiteral("MAIN.INI"));
}

QString ReportRun::printSqlPath() const
{
    return QDir(m_folder).filePath(QStringLiteral("PRINT.SQL"));
}

QString ReportRun::connectIniPath() const
{
    return connectIniPathIn(m_folder);
}

QStringList ReportRun::ownFiles() const
{
    const QDir folder(m_folder);
    return { mainIniPath(), printSqlPath(), connectIniPath(), folder.filePath(QStringLiteral("joken")) };
}

QString ReportRun::checkedOutputPath(const QString& given) const
{
    const spreadsheet::OutputName out = spreadsheet::resolveOutputName(given);
    const QString name = QFileInfo(out.path).fileName();
    for (const QString& own : ownFiles()) {
        const bool sameName = name == QFileInfo(own).fileName() && spreadsheet::isSameFile(out.folder, m_folder);
        if (sameName || spreadsheet::isSameFile(out.path, own)) {
            throw Error(ErrorKind::Workbook,
                QStringLiteral("ブックの保存先「%1」はレポートのファイル %2 です。別の名前を指定してください。")
                    .arg(given, QDir::toNativeSeparators(own)),
                ErrorPlace { given, {}, {}, {} });
        }
    }
    return out.path;
}

const ConditionDefinition& ReportRun::loadDefinition()
{
    // Assigned only once the whole file has loaded.
    m_planBefore = m_plan;
    ConditionDefinition loaded = loadConditionDefinition(mainIniPath());
    checkListQueryTexts(loaded, mainIniPath());
    WorkbookPlan plan = loadWorkbookPlan(mainIniPath(), loaded);
    m_definition = std::move(loaded);
    m_plan = std::move(plan);
    return *m_definition;
}

const ConditionDefinition& ReportRun::definition() const
{
    if (!m_definition) {
        throw Error(ErrorKind::Usage, QStringLiteral("MAIN.INI はまだ読み込まれていません。"));
    }
    return *m_definition;
}

ConditionValues ReportRun::initialValues() const
{
    return initialConditionValues(definition(), todayAsDateDigits());
}

ConditionValues ReportRun::startingValues(QHash<int, QString>* listEntries) const
{
    const ConditionDefinition& d = definition();
    if (!d.remember) {
        return initialValues();
    }
    const QList<RememberedValue> remembered = readRememberedValues(m_folder);
    if (listEntries) {
        *listEntries = rememberedListEntries(d, remembered);
    }
    return withRememberedValues(d, remembered, initialValues());
}

bool ReportRun::hasSavedSettings() const
{
    return fileExists(connectIniPath());
}

ConnectSettings ReportRun::savedSettings() const
{
    return loadConnectSettings(connectIniPath());
}

QList<ReportMessage> ReportRun::connect(const ConnectSettings& settings, std::stop_token abandon)
{
    m_command.reset();
    ConnectSettings withTimeout = settings;
    if (!withTimeout.timeoutSeconds) {
        withTimeout.timeoutSeconds = loadConnectTimeout(connectIniPath());
    }
    try {
        openConnection(m_connection, withTimeout, std::move(abandon));
    } catch (const Error& e) {
        if (settings.passwordProblem.isEmpty()) {
            throw;
        }
        // The driver's words, then why the password it got was empty.
        throw Error(e.kind(), e.description() + QLatin1Char('\n') + settings.passwordProblem, e.place(),
            e.diagnostics());
    }
    m_dataSource = settings.dsn;
    if (!settings.passwordFromFile) {
        return {};
    }
    return warningsOf(movePlainPassword(connectIniPath(), settings.pwd));
}

QList<ReportMessage> ReportRun::saveSettings(const ConnectSettings& settings)
{
    return warningsOf(saveConnectSettings(connectIniPath(), settings));
}

void ReportRun::disconnect() noexcept
{
    const std::lock_guard<std::mutex> turn(m_connectionUse);
    m_command.reset();
    try {
        m_connection.close();
    } catch (...) {
        // Closed all the same; nothing to tell at the end.
    }
}

int ReportRun::tabOf(int index) const
{
    const QString path = mainIniPath();
    const QString section = QStringLiteral("CONTROL%1").arg(index);
    const QString key = QStringLiteral("TAB");
    const QString value = iniValue(path, section, key);
    try {
        return toInt16(value);
    } catch (const Error& e) {
        throw Error(e.kind(),
            QStringLiteral("%1\n(%2 [%3] %4=%5)").arg(e.description(), path, section, key, value),
            ErrorPlace { path, section, key, value });
    }
}

// One query of the workbook with the sheet it fills.
struct ReportRun::PlannedQuery
{
    std::optional<QString> sheetName; // nothing: the first sheet's own name
    QString sqlPath;
    std::optional<QList<int>> conditions; // nothing: every condition
    // How a failure names it ("シート「売上」(SALES.SQL): "); empty for PRINT.SQL alone.
    QString context;
};

odbc::Cursor ReportRun::runQuery(
    const QString& sql, const ConditionValues& values, const PlannedQuery& query, ReportObserver& observer)
{
    const QString& sqlPath = query.sqlPath;
    if (!m_connection.isOpen()) {
        throw Error(ErrorKind::Usage, QStringLiteral("データベースに接続されていません。"));
    }
    // A second statement would run outside what the query is checked for
    // (a COMMIT followed by a DELETE, say): nothing runs then.
    if (const auto line = lineOfSecondStatement(sql, m_connection.databaseKind())) {
        throw Error(ErrorKind::Usage,
            QStringLiteral("%1 の %2 行目から 2 つ目の文が始まっています。PRINT.SQL には行を返す文を 1 つだけ"
                           "書いてください。クエリは実行していません。")
                .arg(sqlPath)
                .arg(*line),
            ErrorPlace { sqlPath, {}, {}, {} });
    }
    // A multi-choice list's marker becomes one per ticked entry: the text
    // that runs, and is kept prepared while it stays the same.
    const QueryMarkers found = QueryMarkers::of(sql, m_connection.databaseKind());
    const QueryCall call = query.conditions
        ? queryCall(sql, found, *m_definition, values, *query.conditions, sqlPath, m_listsByQuery)
        : queryCall(sql, found, *m_definition, values, sqlPath, m_listsByQuery);
    if (observer.cancelRequested()) {
        throw Error(ErrorKind::Usage, cancelledText()); // told as a cancel by startQuery
    }
    m_connection.beginReadOnly();
    if (!m_command || m_command->text() != call.text || !m_command->isUsable()) {
        m_command.reset();
        try {
            m_command.emplace(m_connection.prepare(call.text));
        } catch (const Error& e) {
            // SQLite's driver counts a "?" in a comment and then refuses the query.
            if (e.kind() != ErrorKind::Database || isConnectionFailure(e)) {
                throw;
            }
            throw withHint(e, commentMarkerHint(found));
        }
    }
    try {
        return m_command->execute(call.parameters);
    } catch (const Error& e) {
        const bool countDiffers = static_cast<int>(call.parameters.size()) != m_command->parameterCount();
        if (!countDiffers && !isMarkerCountError(e)) {
            throw;
        }
        throw withHint(e, markerCountHint(found, static_cast<int>(call.parameters.size())));
    }
}

void ReportRun::cancelQuery() noexcept
{
    m_connection.cancel();
}


std::optional<ConditionRefusal> ReportRun::tooManyValuesFor(const ConditionValues& values)
{
    m_listsByQuery.clear();
    if (!m_connection.isOpen()) {
        return std::nullopt; // the query tells
    }
    const ConditionDefinition& d = definition();
    const int limit = odbc::parameterLimit(m_connection.databaseKind());
    QString name = m_connection.databaseProduct();
    if (name.isEmpty()) {
        name = QStringLiteral("このデータベース");
    }
    for (const PlannedQuery& query : plannedQueries()) {
        // A list with nothing ticked under NONE_CHECKED=ALL passes every
        // entry: too many to write out, its own query stands in for them.
        for (;;) {
            std::optional<ConditionRefusal> refusal
                = tooManyValues(d, values, query.conditions, limit, name, m_listsByQuery);
            if (!refusal) {
                break;
            }
            const ConditionControlDefinition& list = d.controls.at(refusal->index - 1);
            if (m_listsByQuery.contains(list.index) || !listPassableByQuery(list, values.at(list.index))
                || !givesOneColumn(list.itemSql)) {
                m_listsByQuery.clear();
                return refusal;
            }
            m_listsByQuery.insert(list.index);
        }
    }
    return std::nullopt;
}

bool ReportRun::givesOneColumn(const QString& sql)
{
    bool one = false;
    try {
        m_connection.beginReadOnly();
        odbc::Statement statement = m_connection.prepare(sql);
        one = statement.resultColumns().size() == 1;
    } catch (const Error&) {
        one = false; // the list then stays refused as too long
    }
    endTransaction();
    return one;
}

QList<ReportRun::PlannedQuery> ReportRun::plannedQueries() const
{
    if (m_plan.sheets.isEmpty()) {
        return { PlannedQuery { m_plan.sheetName, printSqlPath(), std::nullopt, {} } };
    }
    QList<PlannedQuery> queries;
    for (const SheetQuery& q : m_plan.sheets) {
        const QString path = QDir(m_folder).filePath(q.sqlFile);
        queries << PlannedQuery { q.name, path, q.conditions,
            QStringLiteral("シート「%1」のクエリ %2 ([SHEET%3]):\n").arg(q.name, path).arg(q.number) };
    }
    return queries;
}

std::optional<odbc::Cursor> ReportRun::startQuery(const QString& sql, const ConditionValues& values,
    const PlannedQuery& query, ReportObserver& observer, ReportOutcome& outcome)
{
    try {
        return runQuery(sql, values, query, observer);
    } catch (const Error& e) {
        // Stopped on request: the driver's words for it are no news.
        if (observer.cancelRequested()) {
            recordCancel(outcome);
            return std::nullopt;
        }
        outcome.kind = isConnectionFailure(e) || !m_connection.isOpen()
            ? ReportOutcome::Kind::ConnectionFailed
            : ReportOutcome::Kind::QueryFailed;
        outcome.messages << ReportMessage::error(query.context + e.description());
        return std::nullopt;
    }
}

QStringList ReportRun::listEntries(
    const ConditionDefinition& definition, int index, const ConditionValues& values, std::stop_token stop)
{
    if (index < 1 || index > definition.controls.size()) {
        throw Error(ErrorKind::Usage, QStringLiteral("条件 %1 はありません。").arg(index));
    }
    const ConditionControlDefinition& list = definition.controls.at(index - 1);
    if (!isQueryList(list)) {
        return fixedEntries(list);
    }
    const std::vector<odbc::ParameterValue> parameters = listParameters(definition, list, values);
    const std::lock_guard<std::mutex> turn(m_connectionUse);
    if (!m_connection.isOpen()) {
        throw Error(ErrorKind::Usage, QStringLiteral("データベースに接続されていません。"));
    }
    checkListQueryText(list, mainIniPath(), m_connection.databaseKind());
    // Whatever happens, the read-only transaction is undone.
    struct TransactionEnd
    {
        ReportRun& run;
        ~TransactionEnd() { run.endTransaction(); }
    } transactionEnd { *this };
    // A list of any length ends soon after a stop: the driver's cancel
    // reaches the query only until its first row.
    const auto stopped = [] {
        const QString text = QStringLiteral("一覧の読み込みをキャンセルしました。");
        return Error(ErrorKind::Database, text, {}, { Diagnostic { QStringLiteral("HY008"), 0, text } });
    };
    QStringList rows;
    try {
        if (stop.stop_requested()) {
            throw stopped();
        }
        m_connection.beginReadOnly();
        odbc::Statement statement = m_connection.prepare(list.itemSql);
        odbc::Cursor cursor = statement.execute(parameters);
        while (cursor.next()) {
            if (stop.stop_requested()) {
                throw stopped();
            }
            rows << entryText(cursor.value(0));
        }
    } catch (const Error& e) {
        throw Error(e.kind(), listQueryPlace(list, mainIniPath()) + QLatin1Char('\n') + e.description(),
            ErrorPlace { mainIniPath(), QStringLiteral("CONTROL%1").arg(index), QStringLiteral("ITEM_SQL"),
                list.itemSql },
            e.diagnostics());
    }
    return joken::listEntries(list, rows);
}

QList<QList<values::Value>> ReportRun::conditionRows(const ConditionValues& values, const QDateTime& started,
    const QList<std::pair<QString, qint64>>& sheetRows) const
{
    QList<QList<values::Value>> rows;
    const ConditionDefinition& d = definition();
    for (const ConditionControlDefinition& c : d.controls) {
        if (!takesMarker(c.kind)) {
            continue;
        }
        QString label = labelBefore(d, c.index);
        if (label.isEmpty()) {
            label = QStringLiteral("条件 %1").arg(c.index);
        }
        const QString text = values.text(c.index);
        rows << QList<values::Value> { label, c.kind == ConditionKind::Date ? slashedDate(text) : text };
    }
    rows << QList<values::Value> { QStringLiteral("データ ソース"), m_dataSource };
    const QDate day = started.date();
    const QTime time = started.time();
    rows << QList<values::Value> { QStringLiteral("実行日時"),
        values::Timestamp { day.year(), day.month(), day.day(), time.hour(), time.minute(), time.second(), 0 } };
    for (const auto& [name, count] : sheetRows) {
        rows << QList<values::Value> { QStringLiteral("行数: %1").arg(name), static_cast<std::int64_t>(count) };
    }
    return rows;
}

QString ReportRun::fileNamePath(const QDateTime& when, const QString& folder) const
{
    if (m_plan.fileName.isEmpty()) {
        return {};
    }
    const QString base = folder.isEmpty() ? spreadsheet::defaultOutputFolder() : folder;
    const QString path = datedOutputPath(m_plan.fileName, when, base, PatternReach::InsideBase);
    makeOutputFolders(path, m_plan.fileName);
    return path;
}

ReportOutcome ReportRun::print(
    const ConditionValues& values, ReportObserver& observer, WorkbookOptions target)
{
    const std::lock_guard<std::mutex> turn(m_connectionUse);
    // On every way out, after the cursor below is gone: undo what the query changed.
    struct TransactionEnd
    {
        ReportRun& run;
        ~TransactionEnd() { run.endTransaction(); }
    } transactionEnd { *this };
    ReportOutcome outcome;
    try {
        const ConditionDefinition& d = definition();
        if (const auto refusal = checkConditions(d, values)) {
            recordRefusal(*this, *refusal, outcome);
            return outcome;
        }
        if (const auto refusal = tooManyValuesFor(values)) {
            recordRefusal(*this, *refusal, outcome);
            return outcome;
        }
        const QDateTime started = QDateTime::currentDateTime();
        if (namedTargetRefused(*this, started, target, outcome) || targetRefused(*this, target, outcome)) {
            return outcome;
        }
        std::optional<spreadsheet::OutputLock> lock;
        if (targetBusy(target, lock, outcome)) {
            return outcome;
        }
        if (target.caption.isEmpty()) {
            target.caption = d.caption;
        }
        target.style = m_plan.style;
        chooseFileFormat(target, m_plan);
        // A template is a workbook: CSV asked for by the output's name
        // (-o rows.csv) is written without it.
        if (m_plan.templatePlan && target.format != spreadsheet::OutputFormat::Csv) {
            // Checked before the query runs: a refusal costs no database time.
            try {
                target.templateBook = openTemplate(*m_plan.templatePlan, mainIniPath());
            } catch (const Error& e) {
                outcome.kind = ReportOutcome::Kind::WorkbookFailed;
                outcome.messages << ReportMessage::error(e.description());
                return outcome;
            }
        }
        const QList<PlannedQuery> queries = plannedQueries();
        std::optional<WorkbookWriter> writer;
        QList<std::pair<QString, qint64>> sheetRows;
        for (const PlannedQuery& query : queries) {
            const qsizetype told = outcome.messages.size();
            const QString sql = readQuery(query.sqlPath, outcome);
            if (nulRefused(query.sqlPath, sql, outcome)) {
                return outcome;
            }
            if (!query.context.isEmpty() && outcome.messages.size() > told) {
                // The file could not be read: the whole workbook fails with it.
                outcome.kind = ReportOutcome::Kind::QueryFailed;
                outcome.messages.last().text.prepend(query.context);
                return outcome;
            }
            if (observer.cancelRequested()) {
                recordCancel(outcome);
                return outcome;
            }
            std::optional<odbc::Cursor> cursor = startQuery(sql, values, query, observer, outcome);
            if (!cursor) {
                return outcome; // a writer made for earlier sheets drops its file
            }
            if (!writer) {
                writer.emplace(target, observer);
            }
            // Each query in a read-only transaction of its own.
            const bool last = &query == &queries.last();
            if (!writer->addSheet(*cursor, query.sheetName)) {
                break;
            }
            sheetRows << std::pair { *query.sheetName, writer->lastSheetRows() };
            if (!last) {
                endTransaction();
            }
        }
        if (writer && m_plan.conditionsSheet) {
            writer->addSheet(conditionsSheetName(), { QStringLiteral("項目"), QStringLiteral("値") },
                conditionRows(values, started, sheetRows));
        }
        const WorkbookResult written = writer->finish();
        if (written.failure != WorkbookResult::Failure::None && !queries.isEmpty()
            && !queries.first().context.isEmpty()) {
            recordWorkbook(written, observer, outcome);
            // Which sheet's query stopped it.
            const qsizetype failed = std::min<qsizetype>(sheetRows.size(), queries.size() - 1);
            if (written.failure == WorkbookResult::Failure::Database && !outcome.messages.isEmpty()) {
                outcome.messages.last().text.prepend(queries[failed].context);
            }
        } else {
            recordWorkbook(written, observer, outcome);
        }
        if (outcome.kind == ReportOutcome::Kind::Written) {
            outcome.sheetRows = sheetRows;
        }
        if (outcome.kind == ReportOutcome::Kind::Written && m_remembersValues && d.remember) {
            rememberValues(*this, d, values, outcome);
        }
    } catch (const std::exception& e) {
        outcome.kind = ReportOutcome::Kind::QueryFailed;
        outcome.messages << ReportMessage::error(describe(e));
    }
    return outcome;
}

void ReportRun::endTransaction() noexcept
{
    // Whatever PRINT.SQL changed is undone. A connection that broke has
    // nothing to undo, and the next Print tells about it.
    if (m_connection.isOpen()) {
        try {
            m_connection.rollBack();
        } catch (const std::exception&) {
        }
    }
}

} // namespace joken
