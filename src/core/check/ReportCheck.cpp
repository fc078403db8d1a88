// A report folder checked before the first Print: CONNECT.INI, PRINT.SQL,
// the query prepared on the data source, its markers and its result.

#include "core/check/ReportCheck.h"

#include "core/check/DataSourceAdvice.h"
#include "core/check/LayoutCheck.h"
#include "core/check/LoginRights.h"
#include "core/check/TemplateCheck.h"
#include "core/report/Query.h"
#include "core/report/ListQuery.h"
#include "core/report/QueryMarkers.h"
#include "core/definition/ListParents.h"
#include "core/report/SingleStatement.h"
#include "core/connection/Connection.h"
#include "core/connection/DataSourceList.h"
#include "core/report/ReportRun.h"
#include "core/settings/Profile.h"
#include "core/settings/TextFile.h"
#include "platform/spreadsheet/OutputFile.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace joken {
namespace {

using Severity = CheckFinding::Severity;

// Builds a finding without a text position: line and column keep their defaults, so callers that
// know one set f.line and f.column on the result. The code goes through QLatin1String, so it must
// stay plain ASCII; the message and advice may be any text.
CheckFinding finding(Severity severity, const char* code, const QString& file, const QString& message,
    const QString& advice = {}, const QString& section = {}, const QString& key = {},
    const QString& value = {})
{
    return CheckFinding { severity, QLatin1String(code), ErrorPlace { file, section, key, value }, message,
        advice };
}

// Time and Binary go to Text along with real text, so a Text plan does not by itself mean that the
// driver gave a string. planColumns therefore looks at the value type as well before it warns. The
// switch has no default, which lets a compiler point out a new ValueType; the last return only
// serves a value outside the enum.
ColumnPlan::Written writtenAs(odbc::ValueType type)
{
    switch (type) {
    case odbc::ValueType::Integer:
    case odbc::ValueType::Floating:
    case odbc::ValueType::Decimal:
        return ColumnPlan::Written::Number;
    case odbc::ValueType::Date:
        return ColumnPlan::Written::Date;
    case odbc::ValueType::Timestamp:
        return ColumnPlan::Written::DateTime;
    case odbc::ValueType::Text:
    case odbc::ValueType::Time:
    case odbc::ValueType::Binary:
        return ColumnPlan::Written::Text;
    }
    return ColumnPlan::Written::Text;
}

QString writtenWord(ColumnPlan::Written written)
{
    switch (written) {
    case ColumnPlan::Written::Number:
        return QStringLiteral("数値");
    case ColumnPlan::Written::Text:
        return QStringLiteral("文字列");
    case ColumnPlan::Written::Date:
        return QStringLiteral("日付");
    case ColumnPlan::Written::DateTime:
        return QStringLiteral("日時");
    }
    return {};
}

// The fixed words of the JSON report, kept apart from writtenWord's Japanese ones so that display
// wording can change without breaking a program that reads the JSON.
QString writtenCode(ColumnPlan::Written written)
{
    switch (written) {
    case ColumnPlan::Written::Number:
        return QStringLiteral("number");
    case ColumnPlan::Written::Text:
        return QStringLiteral("text");
    case ColumnPlan::Written::Date:
        return QStringLiteral("date");
    case ColumnPlan::Written::DateTime:
        return QStringLiteral("datetime");
    }
    return {};
}

QString severityCode(Severity s)
{
    switch (s) {
    case Severity::Error:
        return QStringLiteral("error");
    case Severity::Warning:
        return QStringLiteral("warning");
    case Severity::Note:
        return QStringLiteral("note");
    }
    return {};
}

QString severityWord(Severity s)
{
    switch (s) {
    case Severity::Error:
        return QStringLiteral("エラー");
    case Severity::Warning:
        return QStringLiteral("警告");
    case Severity::Note:
        return QStringLiteral("情報");
    }
    return {};
}

// A database type name that holds exact numbers.
bool namesNumber(const QString& typeName)
{
    // Looked for anywhere in the upper-cased name, so lengths, prefixes and case do not matter:
    // "bigint" is found by INT, "decimal(10,2)" by DEC, "smallmoney" by MONEY.
    static const QStringList words = { QStringLiteral("DEC"), QStringLiteral("NUMERIC"),
        QStringLiteral("NUMBER"), QStringLiteral("MONEY"), QStringLiteral("INT"), QStringLiteral("REAL"),
        QStringLiteral("DOUBLE"), QStringLiteral("FLOAT") };
    const QString upper = typeName.toUpper();
    return std::any_of(words.begin(), words.end(), [&](const QString& w) { return upper.contains(w); });
}

// A line of PRINT.SQL cut to about 40 characters around the character at
// `index` (0-based), with "…" where something was cut.
QString excerptAround(const QString& line, qsizetype index)
{
    constexpr qsizetype kShown = 40; // characters; a pair of surrogates is one
    QStringList characters;
    // Splits the line into whole characters, joining each low surrogate to the high one before it.
    // Cutting by QChar could halve a pair and leave an unreadable character at the edge of the
    // excerpt.
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i].isLowSurrogate() && !characters.isEmpty()) {
            characters.last() += line[i];
        } else {
            characters << QString(line[i]);
        }
    }
    const qsizetype count = characters.size();
    if (count <= kShown) {
        return line;
    }
    const auto join = [&](qsizetype from, qsizetype n) { return characters.mid(from, n).join(QString()); };
    // Near the start only the end is cut: 39 characters and "…" make 40. An index up to 34 comes
    // here, so at least four characters after the marker are still shown.
    if (index < kShown - 5) {
        return join(0, kShown - 1) + QStringLiteral("…");
    }
    // Puts the marker about 20 characters into the window, but no further right than the last 39
    // characters. With 100 characters, index 50 gives min(30, 61) = 30, and index 90 gives min(70,
    // 61) = 61. The result stays above zero, because the index is at least 35 and the count at
    // least 41 here.
    const qsizetype from = std::min(index - kShown / 2, count - (kShown - 1));
    // True just when the window ends with the line: from 61, 61 + 39 = 100, so only the front gets
    // "…". From 30 the line goes on, and 38 characters between two "…" keep the total at 40.
    if (from + kShown - 1 >= count) {
        return QStringLiteral("…") + join(from, kShown - 1);
    }
    return QStringLiteral("…") + join(from, kShown - 2) + QStringLiteral("…");
}

// Where marker `n` (1-based) of the text stands, when the text has it.
void placeMarker(MarkerLink& link, const QString& sql, const QueryMarkers& found)
{
    if (link.marker < 1 || link.marker > found.markers.size()) {
        return;
    }
    const SqlPosition at = found.markers.at(link.marker - 1).position;
    link.line = at.line;
    link.column = at.column;
    const QString line = lineOf(sql, at.line);
    link.lineText = line.trimmed();
    qsizetype blanks = 0; // characters before the trimmed text (blanks are never surrogates)
    while (blanks < line.size() && line[blanks].isSpace()) {
        ++blanks;
    }
    // The column is 1-based in the untrimmed line, while the excerpt index is 0-based in the
    // trimmed one. Column 12 after 4 leading blanks becomes 12 - 1 - 4 = 7.
    link.excerpt = excerptAround(link.lineText, at.column - 1 - blanks);
}

// Gives the n-th control that takes a marker the n-th "?", in the order of the definition, and
// leaves one link per condition plus one per surplus marker. Needs report.definition to be set,
// and should run after prepareQuery, whose markerCount decides which links are in the query. With
// 3 conditions and 2 markers the third link has inQuery false; with 5 markers, links 4 and 5 have
// no condition.
void pairMarkers(CheckReport& report, const QString& sql, const QueryMarkers& found)
{
    const ConditionDefinition& d = *report.definition;
    int marker = 0;
    for (const ConditionControlDefinition& c : d.controls) {
        if (!takesMarker(c.kind)) {
            continue;
        }
        ++marker;
        MarkerLink link;
        link.marker = marker;
        link.condition = c.index;
        link.typeWord = c.typeWord;
        link.tab = c.tab;
        // Tabs are numbered from 1 and the captions from 0. value() gives an empty string when the
        // tab has no caption in the list.
        link.tabCaption = c.tab >= 1 ? d.tabCaptions.value(c.tab - 1) : QString();
        link.label = labelBefore(d, c.index);
        // While markerCount is negative no count is known, so no condition is ruled out and the
        // places come from scanning the text alone.
        link.inQuery = report.markerCount < 0 || marker <= report.markerCount;
        if (link.inQuery) {
            placeMarker(link, sql, found);
        }
        report.markers << link;
    }
    // checkMarkerCount compares against this total, so pairing has to come first, even when there
    // is nothing to pair.
    report.conditionCount = marker;
    // Surplus markers leave link.condition unset; the text report shows them as having no
    // condition and the JSON as null. A negative markerCount skips the loop.
    for (int m = marker + 1; m <= report.markerCount; ++m) {
        MarkerLink link;
        link.marker = m;
        placeMarker(link, sql, found);
        report.markers << link;
    }
}

// Where the workbook goes (refused names), and what a killed run left there.
void checkDestination(CheckReport& report, const ReportRun& run, const QString& outputPath)
{
    // Without an output path the default folder is looked at, so leftovers there are reported even
    // when the caller named no workbook.
    QString destination = spreadsheet::defaultOutputFolder();
    if (!outputPath.isEmpty()) {
        try {
            destination = QFileInfo(run.checkedOutputPath(outputPath)).path();
        } catch (const Error& e) {
            // An empty destination skips the search for leftovers below: a refused path gives no
            // folder worth searching. The finding takes its place from the error itself, which is
            // why it is not built with finding().
            destination.clear();
            report.findings << CheckFinding { Severity::Error, QStringLiteral("output-refused"), e.place(),
                e.description(),
                QStringLiteral("ブックには普通のファイル名か新しい名前を指定してください。") };
        }
    }
    const QStringList abandoned
        = destination.isEmpty() ? QStringList() : spreadsheet::abandonedScratchFiles(destination);
    // Leftovers are only reported here, not deleted. As warnings they do not stop canRun.
    for (const QString& left : abandoned) {
        report.findings << finding(Severity::Warning, "abandoned-workbook", left,
            QStringLiteral("中断された実行が書きかけのブックを残しています (%1 バイト)。")
                .arg(QFileInfo(left).size()),
            QStringLiteral(
                "次にこのフォルダーへブックを作成するときに消します。すぐに消してもかまいません。"));
    }
}

// MAIN.INI, and what the window would build from it.
void checkDefinition(CheckReport& report, const ReportRun& run)
{
    // Fills report.definition through the pointer and returns the findings. When it stays empty,
    // the steps that need conditions (workbook plan, marker pairing, list queries) are skipped,
    // while the connection and PRINT.SQL are still checked.
    report.findings << checkDefinitionFile(run.mainIniPath(), &report.definition);
    if (!report.definition) {
        return;
    }
    for (const ConditionControlDefinition& c : report.definition->controls) {
        // A list with one choice still works, so this is a note and does not block printing. Only
        // combos and check lists are looked at, by the items the definition holds.
        if ((c.kind == ConditionKind::Combo || c.kind == ConditionKind::CheckList) && c.items.size() == 1) {
            report.findings << finding(Severity::Note, "single-item", run.mainIniPath(),
                QStringLiteral("一覧に項目が 1 つしかありません。選ぶものがありません。"),
                QStringLiteral("ITEM_COUNT を増やし ITEM_TEXT2… を書いてください。"),
                QStringLiteral("CONTROL%1").arg(c.index), QStringLiteral("ITEM_COUNT"), QStringLiteral("1"));
        }
    }
}

// CONNECT.INI: there, and naming a data source unless one is given.
void checkConnectFile(
    CheckReport& report, const ReportRun& run, const std::optional<ConnectSettings>& settings)
{
    const QString connectIni = run.connectIniPath();
    if (!fileExists(connectIni)) {
        // With settings from the caller the file is not needed for this check, so its absence is
        // only a note; without them it is an error, and canRun turns false.
        report.findings << finding(settings ? Severity::Note : Severity::Error, "connect-missing", connectIni,
            QStringLiteral("CONNECT.INI がありません。"),
            QStringLiteral("[CONNECT] の下に DSN=データソース名 と UID=ユーザー を書いてください"
                           "（画面の joken は最初の起動で尋ねて保存します）。"));
    } else if (iniValue(connectIni, QStringLiteral("CONNECT"), QStringLiteral("DSN")).trimmed().isEmpty()
        && !(settings && !settings->dsn.isEmpty())) {
        report.findings << finding(Severity::Error, "dsn-missing", connectIni,
            QStringLiteral("データソースが書かれていません。"),
            QStringLiteral("DSN= にデータソース名を書いてください。"), QStringLiteral("CONNECT"),
            QStringLiteral("DSN"));
    }
}

// PRINT.SQL's text; nothing when it is missing, unreadable or empty.
std::optional<QString> readQueryText(CheckReport& report, const QString& printSql)
{
    if (!fileExists(printSql)) {
        report.findings << finding(Severity::Error, "sql-missing", printSql,
            QStringLiteral("PRINT.SQL がありません。"),
            QStringLiteral("結果の行を返す SELECT 文を 1 つ書いてください。条件の値は ? の位置に入ります。"));
        return std::nullopt;
    }
    QString sql;
    try {
        sql = readTextFile(printSql);
    } catch (const Error& e) {
        report.findings << finding(Severity::Error, "sql-unreadable", printSql, e.description());
        return std::nullopt;
    }
    if (sql.trimmed().isEmpty()) {
        report.findings << finding(Severity::Error, "sql-empty", printSql,
            QStringLiteral("PRINT.SQL が空です。"),
            QStringLiteral("結果の行を返す SELECT 文を 1 つ書いてください。"));
        return std::nullopt;
    }
    return sql;
}

// The check's own connection. False (with the finding) when it fails.
bool connectForCheck(CheckReport& report, odbc::Connection& connection, const ConnectSettings& settings,
    const QString& connectIni)
{
    try {
        openConnection(connection, settings);
        // Set only once openConnection has returned. The text report reads this flag to say
        // whether the data source could be reached, and canRun requires it.
        report.connected = true;
        return true;
    } catch (const Error& e) {
        QString advice;
        const QStringList sources = machineDataSourceNames();
        // Advice is given only when the name is not among the registered data sources: it then
        // lists those there are, or says there are none. For a registered name the cause lies
        // elsewhere, and the driver's own description stands alone.
        if (!sources.contains(settings.dsn)) {
            advice = sources.isEmpty()
                ? QStringLiteral("このマシンにはデータソースが登録されていません（odbcinst -q -s）。")
                : QStringLiteral("登録されているデータソース: %1").arg(sources.join(QStringLiteral("、")));
        }
        report.findings << finding(Severity::Error, "connect", connectIni, e.description(), advice,
            QStringLiteral("CONNECT"), QStringLiteral("DSN"), settings.dsn);
        return false;
    }
}

// One statement only: a text with a second one is not even prepared (a
// driver may run what it cannot describe). True (with the finding) when
// there is a second.
bool findSecondStatement(
    CheckReport& report, const QString& sql, odbc::DatabaseKind database, const QString& printSql)
{
    const auto line = lineOfSecondStatement(sql, database);
    if (!line) {
        return false;
    }
    CheckFinding f = finding(Severity::Error, "second-statement", printSql,
        QStringLiteral("%1 行目から 2 つ目の文が始まっています。印刷ではクエリを実行しません。").arg(*line),
        QStringLiteral("PRINT.SQL には行を返す文（SELECT など）を 1 つだけ書いてください"
                       "（最後の ; はあってもなくてもかまいません）。"));
    f.line = *line;
    report.findings << f;
    return true;
}

// "?" that the database does not take as markers.
void reportOtherQuestionMarks(CheckReport& report, const QueryMarkers& found, const QString& printSql)
{
    for (const QuestionMark& mark : found.others) {
        // A "?" in a comment is a warning because a driver may count it and then refuse the query,
        // as prepareQuery describes. One in a string or a quoted name is only a note.
        const bool comment = mark.part == SqlPart::LineComment || mark.part == SqlPart::BlockComment;
        CheckFinding f = finding(comment ? Severity::Warning : Severity::Note, "not-a-marker", printSql,
            notAMarkerText(mark), notAMarkerAdvice(mark));
        f.line = mark.position.line;
        f.column = mark.position.column;
        report.findings << f;
    }
}

// The result's columns and how the workbook will write each.
void planColumns(CheckReport& report, const std::vector<odbc::ResultColumn>& columns, const QString& printSql)
{
    // Set even when there are no columns, to tell a statement that returns nothing from a query
    // whose result was never described.
    report.columnsKnown = true;
    for (const odbc::ResultColumn& c : columns) {
        ColumnPlan plan;
        plan.name = c.name;
        plan.typeName = c.typeName;
        plan.sqlType = c.sqlType;
        plan.written = writtenAs(c.valueType);
        report.columns << plan;
        // Both tests are needed: Time and Binary columns are also written as text, but only a
        // column the driver itself hands over as text can be a number in disguise. A column of
        // type "numeric" with ValueType::Text is warned about; one with ValueType::Decimal is not.
        if (plan.written == ColumnPlan::Written::Text && c.valueType == odbc::ValueType::Text
            && namesNumber(c.typeName)) {
            report.findings << finding(Severity::Warning, "number-as-text", printSql,
                QStringLiteral("列「%1」はデータベースでは %2 ですが、ドライバーが文字列として渡すので"
                               "文字列で書かれます。")
                    .arg(c.name, c.typeName),
                QStringLiteral("数値で書きたいときは CAST(%1 AS DECIMAL(18,2)) のように型を付けてください"
                               "（PostgreSQL の numeric は CAST(%1 AS FLOAT8) でも）。")
                    .arg(c.name));
        }
    }
    // The statement did prepare, so report.prepared is true by now; it is this error that keeps
    // canRun false.
    if (columns.empty()) {
        report.findings << finding(Severity::Error, "no-result", printSql,
            QStringLiteral("このクエリは結果の行を返さない文です。印刷ではクエリを実行しません。"),
            QStringLiteral("結果の行を返す SELECT 文を 1 つだけ書いてください。"));
    }
}

// The query, prepared and never run: its markers and its result.
void prepareQuery(CheckReport& report, odbc::Connection& connection, const QString& sql,
    const QueryMarkers& found, const QString& dsn, const QString& printSql)
{
    try {
        // Opened before the prepare, so that whatever a driver does while describing the query
        // happens in a read-only transaction. It is not closed here: prepareListQueries rolls it
        // back before its first statement, and otherwise it lasts until the connection goes.
        connection.beginReadOnly();
        odbc::Statement statement = connection.prepare(sql);
        report.prepared = true;
        report.markerCount = statement.parameterCount();
        // The statement is local to this block, so it is destroyed before a later step rolls the
        // transaction back.
        planColumns(report, statement.resultColumns(), printSql);
        report.findings << dataSourceAdvice(connection, dsn);
    } catch (const Error& e) {
        // SQLite's driver counts a "?" in a comment, then refuses the query.
        const bool commentMark
            = std::any_of(found.others.begin(), found.others.end(), [](const QuestionMark& m) {
                  return m.part == SqlPart::LineComment || m.part == SqlPart::BlockComment;
              });
        // The extra hint points to "the warning above", which holds only because
        // reportOtherQuestionMarks adds its findings before this function is called.
        report.findings << finding(Severity::Error, "prepare", printSql, e.description(),
            QStringLiteral("PRINT.SQL をデータベースの SQL の書き方に合わせて直してください。")
                + (commentMark
                        ? QStringLiteral("コメントの中の ? を消すと準備できることがあります（上の警告）。")
                        : QString()));
    }
}

// The prepared query's markers against the conditions that take one.
void checkMarkerCount(CheckReport& report, const QueryMarkers& found, const QString& printSql)
{
    // Without a prepared query the count says nothing about the SQL, and the prepare error already
    // tells the user what to mend first.
    if (!report.prepared || report.markerCount == report.conditionCount) {
        return;
    }
    // Positive means surplus markers, negative means missing ones. 5 markers for 3 conditions
    // gives 2 and "多い"; 2 for 3 gives -1, shown as 1 with "少ない".
    const int diff = report.markerCount - report.conditionCount;
    report.findings << finding(Severity::Error, "marker-count", printSql,
        QStringLiteral("PRINT.SQL の ? は %1 個ですが、値を渡す条件は %2 個です（? が %3 個%4）。")
            .arg(report.markerCount)
            .arg(report.conditionCount)
            .arg(std::abs(diff))
            .arg(diff > 0 ? QStringLiteral("多い") : QStringLiteral("少ない")),
        (diff > 0 ? QStringLiteral(
             "余分な ? を消すか、MAIN.INI に条件を足してください"
             "（一覧・テキスト・数値・日付が CONTROL の番号順に ? を 1 つずつ受け持ちます）。")
                  : QStringLiteral("条件の数だけ ? を書くか、使わない条件を MAIN.INI から消してください"
                                   "（ラベル以外の条件が CONTROL の番号順に ? を 1 つずつ受け持ちます）。"))
            + (found.others.isEmpty()
                    ? QString()
                    : QStringLiteral("コメント・文字列・引用符で囲んだ名前の中の ? は数えません。")));
    // A second error beside the plain count, added only when listMarkerMismatch has something to
    // say about lists; an empty string means it has not.
    if (const QString lists = !report.definition
            ? QString()
            : listMarkerMismatch(*report.definition, report.markerCount, report.conditionCount);
        !lists.isEmpty()) {
        report.findings << finding(Severity::Error, "checklist-marker", printSql, lists,
            QStringLiteral("? の数を条件の数に合わせてください。"));
    }
}

// Every query list's ITEM_SQL, prepared and never run, and its markers
// against its ITEM_PARAMS.
void prepareListQueries(CheckReport& report, odbc::Connection& connection, const QString& mainIni)
{
    for (const ConditionControlDefinition& c : report.definition->controls) {
        if (!isQueryList(c)) {
            continue;
        }
        const QString section = QStringLiteral("CONTROL%1").arg(c.index);
        // Each statement in a read-only transaction of its own.
        const auto endTransaction = [&connection] {
            try {
                connection.rollBack();
            } catch (const Error&) {
                // A connection that broke is told by the next prepare.
            }
        };
        // Rolls back before the first list as well, since PRINT.SQL's transaction may still be
        // open. After a failed statement this matters more: PostgreSQL refuses further commands in
        // a transaction until it is rolled back, so one bad query would make the next ones look
        // bad too.
        endTransaction();
        try {
            // Stands before the prepare and inside the try: if it throws, the text does not reach
            // the driver and the reason is reported as a list-prepare finding.
            checkListQueryText(c, mainIni, connection.databaseKind());
            connection.beginReadOnly();
            odbc::Statement statement = connection.prepare(c.itemSql);
            const int markers = statement.parameterCount();
            if (markers != c.itemParams.size()) {
                // Scanned only for the advice: the driver's count decides the error, and this
                // tells whether some "?" in the text were passed over, which may explain the
                // difference.
                const QueryMarkers found = QueryMarkers::of(c.itemSql, connection.databaseKind());
                report.findings << finding(Severity::Error, "list-marker-count", mainIni,
                    QStringLiteral("ITEM_SQL の ? は %1 個ですが、ITEM_PARAMS の条件は %2 個です。")
                        .arg(markers)
                        .arg(c.itemParams.size()),
                    QStringLiteral("ITEM_PARAMS に「?」の順で条件の番号を 1 つずつ書いてください。")
                        + (found.others.isEmpty()
                                ? QString()
                                : QStringLiteral("コメント・文字列・引用符で囲んだ名前の中の ? は数えません。")),
                    section, QStringLiteral("ITEM_PARAMS"),
                    [&c] {
                        // Turns the condition numbers back into the form of the INI value for
                        // display: 3 and 5 become "3,5".
                        QStringList numbers;
                        for (const int n : c.itemParams) {
                            numbers << QString::number(n);
                        }
                        return numbers.join(QLatin1Char(','));
                    }());
            }
        } catch (const Error& e) {
            QString message = listQueryPlace(c, mainIni) + QLatin1Char('\n') + e.description();
            if (!e.sqlState().isEmpty()) {
                message += QStringLiteral("\n(SQLSTATE %1)").arg(e.sqlState());
            }
            report.findings << finding(Severity::Error, "list-prepare", mainIni, message,
                QStringLiteral("ITEM_SQL をデータベースの SQL の書き方に合わせて直してください。"), section,
                QStringLiteral("ITEM_SQL"), c.itemSql);
        }
        // Runs after success and failure alike. The statement was local to the try block and is
        // gone by now, so no prepared statement is still held when the transaction ends.
        endTransaction();
    }
}

// The workbook's own queries ([SHEETn]): each file there, one statement,
// prepared, with as many markers as the conditions it names.
void checkSheetQueries(CheckReport& report, odbc::Connection& connection, const ReportRun& run,
    const WorkbookPlan& plan)
{
    // Becomes report.prepared at the end, so one sheet that cannot be read, holds a second
    // statement, fails to prepare or returns no rows makes the whole report unprepared. A wrong
    // marker count leaves it true and blocks canRun through its error instead.
    bool allPrepared = true;
    for (const SheetQuery& q : plan.sheets) {
        const QString path = QDir(run.folder()).filePath(q.sqlFile);
        const QString section = QStringLiteral("SHEET%1").arg(q.number);
        // Puts the sheet's name and section in front of every message, since several sheets can
        // fail in the same way and the user must tell them apart.
        const auto sheetFinding = [&](Severity severity, const char* code, const QString& message,
                                      const QString& advice) {
            CheckFinding f = finding(severity, code, path,
                QStringLiteral("シート「%1」([%2]) のクエリ: %3").arg(q.name, section, message), advice);
            report.findings << f;
        };
        QString sql;
        try {
            sql = readTextFile(path);
        } catch (const Error& e) {
            sheetFinding(Severity::Error, "sheet-sql", e.description(),
                QStringLiteral("[%1] SQL= にレポートのフォルダにあるファイルの名前を書いてください。").arg(section));
            // Goes on to the next sheet rather than returning, so that one run shows the faults of
            // all sheets.
            allPrepared = false;
            continue;
        }
        if (const auto line = lineOfSecondStatement(sql, connection.databaseKind())) {
            sheetFinding(Severity::Error, "sheet-second-statement",
                QStringLiteral("%1 行目から 2 つ目の文が始まっています。").arg(*line),
                QStringLiteral("行を返す文を 1 つだけ書いてください。"));
            allPrepared = false;
            continue;
        }
        int conditions = 0;
        // A sheet with its own list expects one marker per entry, and an empty list expects none.
        // Without a list it expects one for each control that takes a marker: with 4 controls of
        // which one is a label, 3.
        if (q.conditions) {
            conditions = static_cast<int>(q.conditions->size());
        } else if (report.definition) {
            for (const ConditionControlDefinition& c : report.definition->controls) {
                conditions += takesMarker(c.kind) ? 1 : 0;
            }
        }
        try {
            connection.beginReadOnly();
            odbc::Statement statement = connection.prepare(sql);
            const int markers = statement.parameterCount();
            if (statement.resultColumns().empty()) {
                sheetFinding(Severity::Error, "sheet-no-result", QStringLiteral("行を返しません。"),
                    QStringLiteral("SELECT など行を返す文を書いてください。"));
                allPrepared = false;
            } else if (markers != conditions) {
                sheetFinding(Severity::Error, "sheet-marker-count",
                    QStringLiteral("? は %1 個ですが、PARAMS の条件は %2 個です。").arg(markers).arg(conditions),
                    QStringLiteral("[%1] PARAMS= に ? の数だけ条件の番号を書いてください (? がなければ 0)。")
                        .arg(section));
            }
        } catch (const Error& e) {
            sheetFinding(Severity::Error, "sheet-prepare", e.description(),
                QStringLiteral("%1 をデータベースの SQL の書き方に合わせて直してください。").arg(q.sqlFile));
            allPrepared = false;
        }
        // Ends this sheet's transaction even when the prepare failed, so the next sheet starts
        // with one of its own. An error here is passed over: a broken connection shows up when the
        // next sheet is prepared.
        try {
            connection.rollBack();
        } catch (const Error&) {
        }
    }
    // Written once after the loop. Marker links and columns are not filled on this path, so those
    // parts of the text report are left out.
    report.prepared = allPrepared;
}

} // namespace

// Having no errors is not enough: a check that had no data source to connect to may find none, yet
// it has not shown that the query works. Warnings and notes do not count against it.
bool CheckReport::canRun() const
{
    return count(Severity::Error) == 0 && definition && connected && prepared;
}

int CheckReport::count(Severity severity) const
{
    return static_cast<int>(std::count_if(findings.begin(), findings.end(),
        [severity](const CheckFinding& f) { return f.severity == severity; }));
}

// Runs the checks that need no database first, then those that need a connection, and returns
// early once a later step has nothing to work on. Findings keep the order of the steps, and the
// early returns leave connected or prepared false, so a check cut short does not pass canRun.
CheckReport checkReportFolder(
    const ReportRun& run, const std::optional<ConnectSettings>& settings, const QString& outputPath)
{
    CheckReport report;
    report.folder = run.folder();
    checkDestination(report, run, outputPath);
    checkDefinition(report, run);
    checkConnectFile(report, run, settings);
    // With sheets of its own the workbook runs their queries instead of PRINT.SQL.
    std::optional<WorkbookPlan> plan;
    if (report.definition) {
        try {
            plan = loadWorkbookPlan(run.mainIniPath(), *report.definition);
        } catch (const Error&) {
            // Told with MAIN.INI's findings.
        }
    }
    if (plan) {
        checkTemplate(report, run, *plan);
    }
    // PRINT.SQL is neither read nor required on this path, so a folder whose workbook has its own
    // sheets can pass without one. Without a data source the function still returns here, with
    // connected and prepared false.
    if (plan && !plan->sheets.isEmpty()) {
        if (settings && !settings->dsn.trimmed().isEmpty()) {
            report.dataSource = settings->dsn;
            odbc::Connection connection;
            if (connectForCheck(report, connection, *settings, run.connectIniPath())) {
                report.findings << loginRightsFindings(connection, run.connectIniPath(), settings->uid);
                checkSheetQueries(report, connection, run, *plan);
                report.findings << dataSourceAdvice(connection, settings->dsn);
            }
        }
        return report;
    }
    const QString printSql = run.printSqlPath();
    // Read before the settings are looked at, so a missing or empty PRINT.SQL is reported even
    // when there is nothing to connect to.
    const std::optional<QString> sql = readQueryText(report, printSql);

    if (!settings || settings->dsn.trimmed().isEmpty()) {
        return report;
    }
    report.dataSource = settings->dsn;
    odbc::Connection connection;
    if (!connectForCheck(report, connection, *settings, run.connectIniPath())) {
        return report;
    }
    // Placed before the test of the SQL text, because the login's rights matter whether or not
    // PRINT.SQL can be used.
    report.findings << loginRightsFindings(connection, run.connectIniPath(), settings->uid);
    if (!sql || findSecondStatement(report, *sql, connection.databaseKind(), printSql)) {
        return report;
    }
    // Which "?" is a marker depends on the database's SQL, so the scan has to wait for the
    // connection to tell its kind.
    const QueryMarkers found = QueryMarkers::of(*sql, connection.databaseKind());
    reportOtherQuestionMarks(report, found, printSql);
    prepareQuery(report, connection, *sql, found, settings->dsn, printSql);
    if (report.definition) {
        // The order counts: prepareQuery above sets markerCount, pairMarkers uses it and sets
        // conditionCount, and checkMarkerCount compares the two. The list queries come last
        // because they roll back the transaction in which PRINT.SQL was prepared.
        pairMarkers(report, *sql, found);
        checkMarkerCount(report, found, printSql);
        prepareListQueries(report, connection, run.mainIniPath());
    }
    return report;
}

QString checkFindingLine(const CheckFinding& f)
{
    QString place = QFileInfo(f.place.file).fileName();
    if (!f.place.section.isEmpty()) {
        place += QStringLiteral(" [%1]").arg(f.place.section);
    }
    if (!f.place.key.isEmpty()) {
        // Key and value go in with one arg() call. Chained calls would search the inserted text
        // again, and a value such as an ITEM_SQL with "%1" in a LIKE pattern would be garbled.
        // With section CONTROL3, key ITEM_COUNT and value 1 the place ends in " [CONTROL3]
        // ITEM_COUNT=1".
        place += QStringLiteral(" %1=%2").arg(f.place.key, f.place.value);
    }
    return QStringLiteral("%1: %2").arg(place, f.message);
}

QString checkReportText(const CheckReport& report)
{
    QStringList lines;
    lines << QStringLiteral("レポートフォルダー: %1").arg(report.folder);
    // Empty when no connection was tried, so the line is left out instead of claiming that the
    // data source could not be reached.
    if (!report.dataSource.isEmpty()) {
        lines << QStringLiteral("データソース: %1（%2）")
                     .arg(report.dataSource,
                         report.connected ? QStringLiteral("接続できました")
                                          : QStringLiteral("接続できません"));
    }
    for (const CheckFinding& f : report.findings) {
        lines << QStringLiteral("%1: %2").arg(severityWord(f.severity), checkFindingLine(f));
        if (!f.advice.isEmpty()) {
            lines << QStringLiteral("    → %1").arg(f.advice);
        }
    }
    if (report.definition && report.definition->autoLayout) {
        lines << QString() << QStringLiteral("条件の配置（LAYOUT=AUTO、位置は twip）:");
        lines << check::placementLines(*report.definition);
    }
    if (!report.markers.isEmpty()) {
        lines << QString() << QStringLiteral("? と条件（CONTROL の番号順）:");
        for (const MarkerLink& m : report.markers) {
            const QString marker
                = m.inQuery ? QStringLiteral("? %1").arg(m.marker) : QStringLiteral("(? なし)");
            const QString where = m.line == 0
                ? QString()
                : QStringLiteral(" — %1 行目: %2").arg(m.line).arg(m.excerpt);
            if (m.condition == 0) {
                lines << QStringLiteral("  %1 ← 値を渡す条件がありません%2").arg(marker, where);
                continue;
            }
            QString tab = QStringLiteral("タブ %1").arg(m.tab);
            if (!m.tabCaption.isEmpty()) {
                tab += QStringLiteral("「%1」").arg(m.tabCaption);
            }
            // The texts that come from the user's files (caption, heading, excerpt) go in last and
            // in a single call, so a "%" followed by a digit in them is not taken for a
            // placeholder.
            lines << QStringLiteral("  %1 ← 条件 %2 %3 %4%5%6")
                         .arg(marker)
                         .arg(m.condition)
                         .arg(m.typeWord, tab,
                             m.label.isEmpty() ? QString() : QStringLiteral(" 見出し「%1」").arg(m.label), where);
        }
    }
    if (report.columnsKnown && !report.columns.isEmpty()) {
        lines << QString() << QStringLiteral("結果の列とブックでの書き方:");
        int n = 0;
        for (const ColumnPlan& c : report.columns) {
            lines << QStringLiteral("  %1. %2（%3）→ %4")
                         .arg(++n)
                         .arg(c.name, c.typeName.isEmpty() ? QStringLiteral("型不明") : c.typeName,
                             writtenWord(c.written));
        }
    }
    lines << QString();
    // The second wording can come with 0 errors, because canRun also asks for a connection and a
    // prepared query.
    lines << (report.canRun()
            ? QStringLiteral("結果: 印刷できます（警告 %1 件）。").arg(report.count(Severity::Warning))
            : QStringLiteral("結果: このままでは印刷できません（エラー %1 件、警告 %2 件）。")
                  .arg(report.count(Severity::Error))
                  .arg(report.count(Severity::Warning)));
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QByteArray checkReportJson(const CheckReport& report)
{
    QJsonObject root;
    root[QStringLiteral("folder")] = report.folder;
    root[QStringLiteral("canRun")] = report.canRun();
    root[QStringLiteral("dataSource")] = report.dataSource;
    root[QStringLiteral("connected")] = report.connected;
    root[QStringLiteral("prepared")] = report.prepared;
    root[QStringLiteral("markerCount")] = report.markerCount;
    root[QStringLiteral("conditionCount")] = report.conditionCount;
    QJsonArray findings;
    for (const CheckFinding& f : report.findings) {
        QJsonObject o;
        o[QStringLiteral("severity")] = severityCode(f.severity);
        o[QStringLiteral("code")] = f.code;
        o[QStringLiteral("file")] = f.place.file;
        o[QStringLiteral("section")] = f.place.section;
        o[QStringLiteral("key")] = f.place.key;
        o[QStringLiteral("value")] = f.place.value;
        o[QStringLiteral("message")] = f.message;
        o[QStringLiteral("advice")] = f.advice;
        // A missing position is written as null rather than 0, so a reader of the JSON cannot take
        // it for a real line. The marker links below treat their line, column and condition in the
        // same way.
        o[QStringLiteral("line")] = f.line == 0 ? QJsonValue() : QJsonValue(f.line);
        o[QStringLiteral("column")] = f.column == 0 ? QJsonValue() : QJsonValue(f.column);
        findings << o;
    }
    root[QStringLiteral("findings")] = findings;
    QJsonArray markers;
    for (const MarkerLink& m : report.markers) {
        QJsonObject o;
        // Null for a condition that comes after the query's last marker: the number it would have
        // had does not exist in the SQL.
        o[QStringLiteral("marker")] = m.inQuery ? QJsonValue(m.marker) : QJsonValue();
        o[QStringLiteral("condition")] = m.condition == 0 ? QJsonValue() : QJsonValue(m.condition);
        o[QStringLiteral("type")] = m.typeWord;
        o[QStringLiteral("tab")] = m.tab;
        o[QStringLiteral("tabCaption")] = m.tabCaption;
        o[QStringLiteral("label")] = m.label;
        o[QStringLiteral("line")] = m.line == 0 ? QJsonValue() : QJsonValue(m.line);
        o[QStringLiteral("column")] = m.column == 0 ? QJsonValue() : QJsonValue(m.column);
        o[QStringLiteral("lineText")] = m.lineText;
        markers << o;
    }
    root[QStringLiteral("markers")] = markers;
    // The key is present only for an automatic layout, so readers must allow for its absence. The
    // other top-level keys are written in every case, with empty arrays where there is nothing to
    // list.
    if (report.definition && report.definition->autoLayout) {
        root[QStringLiteral("placement")] = check::placementJson(*report.definition);
    }
    QJsonArray columns;
    for (const ColumnPlan& c : report.columns) {
        QJsonObject o;
        o[QStringLiteral("name")] = c.name;
        o[QStringLiteral("databaseType")] = c.typeName;
        o[QStringLiteral("sqlType")] = c.sqlType;
        o[QStringLiteral("writtenAs")] = writtenCode(c.written);
        columns << o;
    }
    root[QStringLiteral("columns")] = columns;
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

} // namespace joken
