/*
 * Sorts the "?" of a query's text into those that take a condition's value and those that cannot,
 * and words the messages about the latter. The split is made once, by QueryMarkers::of; the hint
 * functions read only its two lists and never look at the SQL again. A hint is built from one line
 * per stray "?", with its line, column and surroundings.
 */
#include "core/report/QueryMarkers.h"

#include <QStringList>

namespace joken {
namespace {

// Where Print's message stops listing "?" that are no markers.
constexpr int kListedInMessage = 5;

// Empty for Code, which no mark in `others` has.
QString placeWord(SqlPart part)
{
    switch (part) {
    case SqlPart::LineComment:
    case SqlPart::BlockComment:
        return QStringLiteral("コメント");
    case SqlPart::Literal:
        return QStringLiteral("文字列");
    case SqlPart::QuotedName:
        return QStringLiteral("引用符で囲んだ名前");
    case SqlPart::Code:
        break;
    }
    return {};
}

bool inComment(const QuestionMark& mark)
{
    return mark.part == SqlPart::LineComment || mark.part == SqlPart::BlockComment;
}

QString listed(const QList<QuestionMark>& marks)
{
    QStringList lines;
    for (qsizetype i = 0; i < marks.size() && i < kListedInMessage; ++i) {
        lines << notAMarkerText(marks[i]);
    }
    // With 7 marks, five lines are followed by one that says 2 more exist.
    if (marks.size() > kListedInMessage) {
        lines << QStringLiteral("（ほかに %1 個あります。joken-batch --check ですべてを確かめられます。）")
                     .arg(marks.size() - kListedInMessage);
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

QueryMarkers QueryMarkers::of(const QString& sql, odbc::DatabaseKind database)
{
    QueryMarkers found;
    for (const SqlPiece& piece : splitSql(sql, SqlReading::of(database).front())) {
        for (qsizetype i = piece.begin; i < piece.end; ++i) {
            // In `WHERE a = ? -- ?` the first goes to `markers`, the second to `others`. The
            // offset is kept beside the line and column so that the text can be edited at the
            // mark.
            if (sql[i] == QLatin1Char('?')) {
                (piece.part == SqlPart::Code ? found.markers : found.others)
                    << QuestionMark { piece.part, positionIn(sql, i), i };
            }
        }
    }
    return found;
}

QString notAMarkerText(const QuestionMark& mark)
{
    return QStringLiteral("PRINT.SQL %1 行 %2 桁の「?」は%3の中にあるので条件の印になりません。")
        .arg(mark.position.line)
        .arg(mark.position.column)
        .arg(placeWord(mark.part));
}

QString notAMarkerAdvice(const QuestionMark& mark)
{
    if (inComment(mark)) {
        return QStringLiteral("条件の値を入れる所ならコメントの外に ? を書いてください。説明の文字なら全角の「？」に"
                              "するか消してください（SQLite のドライバーはコメントの中の ? も数え、"
                              "クエリを準備できなくなります）。");
    }
    return QStringLiteral("条件の値を入れる所なら、引用符の外に ? だけを書いてください"
                          "（'%' || ? || '%' のように）。文字の「?」のままでよければ直す必要はありません。");
}

QString markerCountHint(const QueryMarkers& found, int conditions)
{
    QString hint = QStringLiteral("PRINT.SQL の ? は %1 個、値を渡す条件は %2 個です"
                                  "（ラベル以外の条件が CONTROL の番号順に ? を 1 つずつ受け持ちます）。")
                       .arg(found.markers.size())
                       .arg(conditions);
    // Strays in literals and quoted names are listed here too, not just those in comments.
    if (!found.others.isEmpty()) {
        hint += QLatin1Char('\n') + listed(found.others);
    }
    return hint;
}

QString commentMarkerHint(const QueryMarkers& found)
{
    QList<QuestionMark> comments;
    for (const QuestionMark& mark : found.others) {
        if (inComment(mark)) {
            comments << mark;
        }
    }
    // An empty hint makes ReportRun's withHint pass the driver's error on unchanged.
    if (comments.isEmpty()) {
        return {};
    }
    // Every mark left is in a comment, so the first one's advice holds for all and is given once.
    return listed(comments) + QLatin1Char('\n') + notAMarkerAdvice(comments.front());
}

} // namespace joken
