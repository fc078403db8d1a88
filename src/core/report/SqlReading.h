#pragma once

#include "platform/odbc/Odbc.h"

#include <QString>
#include <vector>

namespace joken {

// How one database reads quotes and comments in a statement's text.
struct SqlReading
{
    bool backslashEscapes = false; // in '' and "" strings
    bool hashComments = false; // "#" to the end of the line
    bool dashesNeedBlank = false; // "--" is a comment only before a blank
    bool nestedComments = false;
    bool dollarQuotes = false; // $tag$ ... $tag$
    bool escapeStrings = false; // E'...' with backslash escapes
    bool doubleQuotedStrings = false; // "..." is a string, not a name (MariaDB)

    // The readings a database may give the text, the likeliest first
    // (MariaDB's SQL mode may or may not hold NO_BACKSLASH_ESCAPES; a
    // database of another kind may read it any of these ways).
    static std::vector<SqlReading> of(odbc::DatabaseKind database);
};

// What a stretch of the text is to the database.
enum class SqlPart {
    Code, // the statement itself: a "?" here is a marker
    LineComment, // -- (or #) to the end of the line
    BlockComment, // /* ... */
    Literal, // '...', E'...', $tag$...$tag$
    QuotedName, // "..." (a string on MariaDB), `...`
};

struct SqlPiece
{
    SqlPart part = SqlPart::Code;
    qsizetype begin = 0; // index into the text
    qsizetype end = 0; // one past the last
};

// A place in the text as an editor shows it: 1-based line and column, the
// column counted in characters (a character outside the BMP is one); a line
// ends at LF, CR LF or a lone CR.
struct SqlPosition
{
    int line = 1;
    int column = 1;
};
SqlPosition positionIn(const QString& sql, qsizetype index);

// The text of 1-based line `line`, without its line break.
QString lineOf(const QString& sql, int line);

// The whole text cut into pieces, in order, as `reading` reads it. An
// unclosed quote or comment runs to the end of the text.
std::vector<SqlPiece> splitSql(const QString& sql, const SqlReading& reading);

} // namespace joken
