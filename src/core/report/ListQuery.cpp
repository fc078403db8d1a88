/*
 * Checks that a list's ITEM_SQL is one reading statement, and turns a value into the text of a
 * list entry. checkListQueryText first looks for a second statement, then compares the first word;
 * both refusals go through listQueryError, so the message and the ErrorPlace name the same
 * setting. The check works on the text alone and runs nothing.
 */
#include "core/report/ListQuery.h"

#include "core/report/SingleStatement.h"
#include "core/report/SqlReading.h"
#include "platform/Error.h"
#include "platform/spreadsheet/CellContent.h"

#include <QFileInfo>
#include <QLocale>
#include <cmath>

namespace joken {
namespace {

// The first word of the statement, comments and blanks before it passed over.
QString firstWord(const QString& sql, odbc::DatabaseKind database)
{
    const SqlReading reading = SqlReading::of(database).front();
    for (const SqlPiece& piece : splitSql(sql, reading)) {
        if (piece.part == SqlPart::LineComment || piece.part == SqlPart::BlockComment) {
            continue;
        }
        qsizetype at = piece.begin;
        while (at < piece.end && sql[at].isSpace()) {
            ++at;
        }
        if (at == piece.end) {
            continue;
        }
        qsizetype end = at;
        while (end < piece.end && (sql[end].isLetter() || sql[end] == QLatin1Char('_'))) {
            ++end;
        }
        // A piece that opens with a character such as "(" gives an empty word, so "(SELECT 1)" is
        // refused; the upper case lets "select" pass.
        return sql.mid(at, end - at).toUpper();
    }
    return {};
}

Error listQueryError(const ConditionControlDefinition& list, const QString& mainIniPath, const QString& why)
{
    const QString section = QStringLiteral("CONTROL%1").arg(list.index);
    return Error(ErrorKind::InvalidSetting,
        why + QLatin1Char('\n') + listQueryPlace(list, mainIniPath) + QLatin1Char('\n')
            + QStringLiteral("一覧の ITEM_SQL には、行を返す文 (SELECT、WITH、VALUES で始まる文) を 1 つだけ書いてください。"),
        ErrorPlace { mainIniPath, section, QStringLiteral("ITEM_SQL"), list.itemSql });
}

} // namespace

QString listQueryPlace(const ConditionControlDefinition& list, const QString& mainIniPath)
{
    return QStringLiteral("%1 [CONTROL%2] ITEM_SQL").arg(QFileInfo(mainIniPath).fileName()).arg(list.index);
}

void checkListQueryText(
    const ConditionControlDefinition& list, const QString& mainIniPath, odbc::DatabaseKind database)
{
    // Only a text of no characters counts as having no query: blanks or comments alone go on, give
    // an empty first word and are refused.
    if (list.itemSql.isEmpty()) {
        return;
    }
    // The first word alone would accept "SELECT 1; DELETE FROM t", hence this check as well.
    if (lineOfSecondStatement(list.itemSql, database)) {
        throw listQueryError(list, mainIniPath, QStringLiteral("一覧の ITEM_SQL に 2 つ目の文があります。"));
    }
    const QString word = firstWord(list.itemSql, database);
    if (word != QLatin1String("SELECT") && word != QLatin1String("WITH") && word != QLatin1String("VALUES")) {
        throw listQueryError(list, mainIniPath,
            QStringLiteral("一覧の ITEM_SQL は読み取るだけの文でなければなりません（「%1」で始まっています）。")
                .arg(word));
    }
}

void checkListQueryTexts(const ConditionDefinition& definition, const QString& mainIniPath)
{
    for (const ConditionControlDefinition& c : definition.controls) {
        checkListQueryText(c, mainIniPath, odbc::DatabaseKind::Other);
    }
}

QString entryText(const values::Value& value)
{
    // Whole numbers leave here with all their digits; a double is exact only up to 2^53.
    if (const auto* whole = std::get_if<std::int64_t>(&value)) {
        return QString::number(*whole);
    }
    const spreadsheet::CellContent cell = spreadsheet::cellContent(value);
    if (cell.kind == spreadsheet::CellContent::Kind::Number) {
        // A whole number without an exponent, as a cell shows 100000.
        if (std::fabs(cell.number) < 1e15 && std::trunc(cell.number) == cell.number) {
            return QString::number(cell.number, 'f', 0);
        }
        // Fractions and numbers from 1e15 up: 0.1 gives "0.1", 1e15 gives "1e+15".
        return QString::number(cell.number, 'g', QLocale::FloatingPointShortest);
    }
    return cell.text;
}

} // namespace joken
