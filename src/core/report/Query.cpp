/*
 * Turns the entered conditions into a query's text and the values for its "?" markers, in step
 * with each other. blankToNull, conditionParameter and conditionParameters settle what one
 * condition passes; queryParameters joins these for a query sent as it is. Once a multi-choice
 * list takes part, expandedCall rewrites the text, giving the list one marker per value or, for an
 * index in byQuery, its ITEM_SQL as a subquery. tooManyValues counts by the same rules, so it must
 * change together with them, and it needs the same byQuery set as queryCall to agree with it.
 */
#include "core/report/Query.h"

#include "core/definition/DateText.h"
#include "platform/Error.h"

#include <QFileInfo>
#include <QLocale>
#include <algorithm>

namespace joken {
namespace {

bool hasCheckList(const ConditionDefinition& definition)
{
    for (const ConditionControlDefinition& c : definition.controls) {
        if (c.kind == ConditionKind::CheckList) {
            return true;
        }
    }
    return false;
}

// The entries a multi-choice list passes: the ticked ones, or every one
// when nothing is ticked under NONE_CHECKED=ALL.
const QStringList& passedEntries(const ConditionControlDefinition& control, const ConditionValue& value)
{
    // A list filled from the database brings its entries with its value.
    const QStringList& every = value.entries.isEmpty() ? control.items : value.entries;
    // Nothing ticked without NONE_CHECKED=ALL gives an empty list; conditionParameters and
    // tooManyValues both count that as one value.
    return value.checked.isEmpty() && control.noneCheckedMeansAll ? every : value.checked;
}

// "?, ?, ?" for three values; a single "?" for one.
QString markersFor(std::size_t count)
{
    QString text = QStringLiteral("?");
    // Starts at 1 because the first "?" is already there; a count of zero also gives one "?".
    for (std::size_t k = 1; k < count; ++k) {
        text += QStringLiteral(", ?");
    }
    return text;
}

} // namespace

odbc::ParameterValue blankToNull(const QString& value)
{
    qsizetype end = value.size();
    // Only plain blanks at the end go: "AB  " becomes "AB", "  A" keeps its front, and "   "
    // becomes NULL.
    while (end > 0 && value[end - 1] == QLatin1Char(' ')) {
        --end;
    }
    if (end == 0) {
        return std::nullopt;
    }
    return value.left(end);
}

odbc::ParameterValue conditionParameter(const ConditionControlDefinition& control, const ConditionValue& value)
{
    if (control.kind == ConditionKind::Combo && control.hasItemAll && value.listIndex == 0) {
        return std::nullopt; // "every one": a query's COALESCE(?, column) drops the condition
    }
    return blankToNull(control.kind == ConditionKind::Date ? slashedDate(value.text) : value.text);
}

std::vector<odbc::ParameterValue> conditionParameters(
    const ConditionControlDefinition& control, const ConditionValue& value)
{
    if (!takesMarker(control.kind)) {
        return {};
    }
    if (control.kind == ConditionKind::CheckList) {
        const QStringList& entries = passedEntries(control, value);
        std::vector<odbc::ParameterValue> parameters;
        parameters.reserve(static_cast<std::size_t>(entries.size()));
        for (const QString& entry : entries) {
            parameters.push_back(blankToNull(entry));
        }
        // IN () is not valid in standard SQL, so a list without entries still passes one NULL; IN
        // (NULL) matches no row.
        if (parameters.empty()) {
            parameters.push_back(std::nullopt);
        }
        return parameters;
    }
    return { conditionParameter(control, value) };
}

namespace {

// What one condition puts into the query's markers.
void appendParameters(std::vector<odbc::ParameterValue>& parameters, const ConditionControlDefinition& c,
    const ConditionValues& values)
{
    for (odbc::ParameterValue& p : conditionParameters(c, values.at(c.index))) {
        parameters.push_back(std::move(p));
    }
}

} // namespace

std::vector<odbc::ParameterValue> queryParameters(
    const ConditionDefinition& definition, const ConditionValues& values)
{
    std::vector<odbc::ParameterValue> parameters;
    for (const ConditionControlDefinition& c : definition.controls) {
        appendParameters(parameters, c, values);
    }
    return parameters;
}

std::vector<odbc::ParameterValue> queryParameters(
    const ConditionDefinition& definition, const ConditionValues& values, const QList<int>& chosen)
{
    std::vector<odbc::ParameterValue> parameters;
    for (const int index : chosen) {
        // An index outside the controls adds no value, and an index named twice adds its values
        // twice.
        if (index >= 1 && index <= definition.controls.size()) {
            appendParameters(parameters, definition.controls[index - 1], values);
        }
    }
    return parameters;
}

bool listPassableByQuery(const ConditionControlDefinition& control, const ConditionValue& value)
{
    // The subquery may stand in for the entries only when ITEM_SQL alone supplies them: a ticked
    // choice, fixed items or an entry for all would be lost in it.
    return control.kind == ConditionKind::CheckList && control.noneCheckedMeansAll && value.checked.isEmpty()
        && !control.itemSql.trimmed().isEmpty() && control.items.isEmpty() && !control.hasItemAll;
}

std::optional<ConditionRefusal> tooManyValues(const ConditionDefinition& definition,
    const ConditionValues& values, const std::optional<QList<int>>& chosen, int limit, const QString& database,
    const QSet<int>& byQuery)
{
    qint64 total = 0;
    const ConditionControlDefinition* largest = nullptr;
    qint64 largestCount = 0;
    // Counts what one condition would pass, by the rules of conditionParameters, and remembers the
    // longest list; of two equally long lists the first stays.
    const auto count = [&](const ConditionControlDefinition& c) {
        if (!takesMarker(c.kind)) {
            return;
        }
        if (c.kind != ConditionKind::CheckList) {
            ++total;
            return;
        }
        if (byQuery.contains(c.index)) {
            // The subquery brings its own markers, one value per itemParams entry, as
            // listParameters fills them.
            total += c.itemParams.size();
            return;
        }
        // At least 1, for the NULL that an empty list passes.
        const qint64 passed = std::max<qint64>(passedEntries(c, values.at(c.index)).size(), 1);
        total += passed;
        if (passed > largestCount) {
            largest = &c;
            largestCount = passed;
        }
    };
    if (chosen) {
        for (const int index : *chosen) {
            if (index >= 1 && index <= definition.controls.size()) {
                count(definition.controls.at(index - 1));
            }
        }
    } else {
        for (const ConditionControlDefinition& c : definition.controls) {
            count(c);
        }
    }
    // The message advises on ticks, so without a counted list there is no refusal, even above the
    // limit. With a limit of 1000, one single value and a list of 1000 ticks make 1001 and are
    // refused.
    if (total <= limit || !largest) {
        return std::nullopt;
    }
    const QLocale locale(QLocale::Japanese, QLocale::Japan);
    const QString label = labelBefore(definition, largest->index);
    const QString list = label.isEmpty() ? QStringLiteral("[CONTROL%1]").arg(largest->index)
                                         : QStringLiteral("「%1」").arg(label);
    const ConditionValue& value = values.at(largest->index);
    const QString passes = value.checked.isEmpty()
        ? QStringLiteral("チェックがないため全 %1 項目を渡します (NONE_CHECKED=ALL)").arg(locale.toString(largestCount))
        : QStringLiteral("%1 項目にチェックが付いています").arg(locale.toString(largestCount));
    const QString remedy = value.checked.isEmpty() ? QStringLiteral("渡す項目にチェックを付けて選んでください。")
                                                   : QStringLiteral("チェックする項目を減らしてください。");
    return ConditionRefusal { largest->index,
        QStringLiteral("チェックリスト %1 は%2。%3 のクエリに一度に渡せる値は %4 個までで、"
                       "ほかの条件と合わせて %5 個になるため、クエリを実行していません。%6")
            .arg(list, passes, database, locale.toString(limit), locale.toString(total), remedy) };
}

std::vector<odbc::ParameterValue> listParameters(
    const ConditionDefinition& definition, const ConditionControlDefinition& list, const ConditionValues& values)
{
    std::vector<odbc::ParameterValue> parameters;
    parameters.reserve(static_cast<std::size_t>(list.itemParams.size()));
    for (const int index : list.itemParams) {
        if (index >= 1 && index <= definition.controls.size()) {
            // One value per index, through conditionParameter and not conditionParameters, so that
            // each fills exactly one marker of ITEM_SQL.
            parameters.push_back(conditionParameter(definition.controls.at(index - 1), values.at(index)));
        } else {
            // Unlike in queryParameters, a wrong index is not skipped: its NULL holds the place,
            // so the later values keep their markers.
            parameters.push_back(std::nullopt);
        }
    }
    return parameters;
}

namespace {

// The conditions that fill PRINT.SQL's markers: every one that takes a
// marker, in index order.
QList<int> markerConditions(const ConditionDefinition& definition)
{
    QList<int> order;
    for (const ConditionControlDefinition& c : definition.controls) {
        // The index put into order is later used as controls.at(index - 1), so a control's index
        // must be its position counted from 1.
        if (takesMarker(c.kind)) {
            order << c.index;
        }
    }
    return order;
}

// The message for a multi-choice list among `order` whose marker cannot
// be known (the query's markers and the conditions differ in number).
QString mismatchOf(const ConditionDefinition& definition, const QList<int>& order, int markers,
    const QString& queryName)
{
    if (markers == order.size()) {
        return {};
    }
    QStringList lists;
    for (const int index : order) {
        const ConditionControlDefinition& c = definition.controls.at(index - 1);
        if (c.kind == ConditionKind::CheckList && !lists.contains(QString::number(index))) {
            const QString label = labelBefore(definition, c.index);
            lists << (label.isEmpty() ? QStringLiteral("[CONTROL%1]").arg(c.index)
                                      : QStringLiteral("「%1」([CONTROL%2])").arg(label).arg(c.index));
        }
    }
    // Without a list among them no message is made here, since single values need no rewriting of
    // the text.
    if (lists.isEmpty()) {
        return {};
    }
    lists.removeDuplicates();
    return QStringLiteral("%1 の ? は %2 個、値を渡す条件は %3 個で、数が合わないため、"
                          "チェックリスト %4 がどの ? に入るかわかりません。"
                          "チェックリストには %1 に ? を 1 つだけ書き（例: WHERE 地域 IN (?)）、"
                          "チェックした項目の数だけ ? に広げます。")
        .arg(queryName)
        .arg(markers)
        .arg(order.size())
        .arg(lists.join(QStringLiteral("、")));
}

// The query with the marker of each multi-choice list among `order` (the
// conditions filling its markers, in marker order) written once per value.
// A list's ITEM_SQL as a subquery in place of its marker: on lines of its
// own, so that a comment at its end cannot reach past it.
QString entriesQuery(const QString& itemSql)
{
    // A semicolon inside the parentheses would break the statement, so those at the end go:
    // "SELECT a FROM t ; ;" becomes "SELECT a FROM t".
    QString text = itemSql.trimmed();
    while (text.endsWith(QLatin1Char(';'))) {
        text.chop(1);
        text = text.trimmed();
    }
    return QStringLiteral("SELECT * FROM (\n%1\n) joken_entries").arg(text);
}

QueryCall expandedCall(const QString& sql, const QueryMarkers& found, const ConditionDefinition& definition,
    const ConditionValues& values, const QList<int>& order, const QString& sqlPath, const QString& queryName,
    const QSet<int>& byQuery)
{
    QueryCall call;
    bool expands = false;
    for (const int index : order) {
        expands = expands || definition.controls.at(index - 1).kind == ConditionKind::CheckList;
    }
    // Without a list the text goes out exactly as written, and the marker count is not checked
    // here.
    if (!expands) {
        call.text = sql;
        call.parameters = queryParameters(definition, values, order);
        return call;
    }
    // order holds a list at this point, so differing counts always give a message and throw; past
    // it, each index in order has its own entry in found.markers.
    if (const QString mismatch = mismatchOf(definition, order, static_cast<int>(found.markers.size()), queryName);
        !mismatch.isEmpty()) {
        throw Error(ErrorKind::Usage, mismatch, ErrorPlace { sqlPath, {}, {}, {} });
    }
    // copied is how far sql has been taken over. For "a = ? AND b IN (?)" the markers stand at 4
    // and 16; with three ticks the result is "a = ? AND b IN (?, ?, ?)" and four values.
    qsizetype copied = 0;
    qsizetype marker = 0;
    for (const int index : order) {
        const ConditionControlDefinition& c = definition.controls.at(index - 1);
        const bool passedByQuery = byQuery.contains(c.index);
        std::vector<odbc::ParameterValue> parameters = passedByQuery
            ? listParameters(definition, c, values)
            : conditionParameters(c, values.at(c.index));
        // The markers are used from first to last while copied only moves forward, so their
        // offsets must be in rising order, or text would be copied wrongly.
        const qsizetype at = found.markers.at(marker++).offset;
        call.text += QStringView(sql).mid(copied, at - copied);
        call.text += passedByQuery ? entriesQuery(c.itemSql) : markersFor(parameters.size());
        copied = at + 1;
        for (odbc::ParameterValue& p : parameters) {
            call.parameters.push_back(std::move(p));
        }
    }
    call.text += QStringView(sql).mid(copied);
    return call;
}

} // namespace

QString listMarkerMismatch(const ConditionDefinition& definition, int markers, int conditions)
{
    // conditions serves only for this early way out; the message counts the conditions anew
    // through markerConditions.
    if (markers == conditions || !hasCheckList(definition)) {
        return {};
    }
    return mismatchOf(definition, markerConditions(definition), markers, QStringLiteral("PRINT.SQL"));
}

QueryCall queryCall(const QString& sql, const QueryMarkers& found, const ConditionDefinition& definition,
    const ConditionValues& values, const QString& printSqlPath, const QSet<int>& byQuery)
{
    return expandedCall(sql, found, definition, values, markerConditions(definition), printSqlPath,
        QStringLiteral("PRINT.SQL"), byQuery);
}

QueryCall queryCall(const QString& sql, const QueryMarkers& found, const ConditionDefinition& definition,
    const ConditionValues& values, const QList<int>& chosen, const QString& sqlPath, const QSet<int>& byQuery)
{
    QList<int> order;
    for (const int index : chosen) {
        // expandedCall expects each index to exist and gives each one a marker, so indexes outside
        // the controls and kinds without a marker are dropped here; order and repeats stay as
        // chosen.
        if (index >= 1 && index <= definition.controls.size()
            && takesMarker(definition.controls.at(index - 1).kind)) {
            order << index;
        }
    }
    return expandedCall(sql, found, definition, values, order, sqlPath, QFileInfo(sqlPath).fileName(), byQuery);
}

} // namespace joken
