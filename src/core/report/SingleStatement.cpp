#include "core/report/SingleStatement.h"

#include "core/report/SqlReading.h"

namespace joken {
namespace {

// The index where a second statement starts as `reading` reads the text:
// anything but blanks and comments after a ";" of the statement itself.
std::optional<qsizetype> secondStatementStart(const QString& sql, const SqlReading& reading)
{
    bool separated = false; // a ";" of the statement was passed
    for (const SqlPiece& piece : splitSql(sql, reading)) {
        switch (piece.part) {
        case SqlPart::LineComment:
        case SqlPart::BlockComment:
            continue;
        case SqlPart::Literal:
        case SqlPart::QuotedName:
            if (separated) {
                return piece.begin;
            }
            continue;
        case SqlPart::Code:
            for (qsizetype i = piece.begin; i < piece.end; ++i) {
                const QChar c = sql[i];
                if (c == QLatin1Char(';')) {
                    separated = true;
                } else if (separated && !c.isSpace()) {
                    return i;
                }
            }
            continue;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<int> lineOfSecondStatement(const QString& sql, odbc::DatabaseKind database)
{
    for (const SqlReading& reading : SqlReading::of(database)) {
        if (const auto start = secondStatementStart(sql, reading)) {
            return positionIn(sql, *start).line;
        }
    }
    return std::nullopt;
}

} // namespace joken
