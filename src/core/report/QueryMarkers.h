#pragma once

#include "core/report/SqlReading.h"
#include "platform/odbc/Odbc.h"

#include <QList>
#include <QString>

namespace joken {

// A "?" in the query's text and what it stands in.
struct QuestionMark
{
    SqlPart part = SqlPart::Code; // Code: a marker that takes a condition
    SqlPosition position;
    qsizetype offset = 0; // index of the "?" in the text
};

// The "?" of PRINT.SQL as its database reads the text (its likeliest
// reading): the markers, which take the conditions in order, and those in
// comments, literals and quoted names, which take none. Drivers count the
// markers the same way, except SQLite's, which counts a "?" in a comment
// too and then refuses the query.
struct QueryMarkers
{
    QList<QuestionMark> markers; // in text order
    QList<QuestionMark> others; // in text order

    static QueryMarkers of(const QString& sql, odbc::DatabaseKind database);
};

// "PRINT.SQL 3 行 14 桁の「?」はコメントの中にあるので条件の印になりません。"
QString notAMarkerText(const QuestionMark& mark);
// What to write instead.
QString notAMarkerAdvice(const QuestionMark& mark);

// What Print adds to a message when the query and the conditions do not
// agree on the markers: the count of each, and where a "?" that is no
// marker stands. Empty when there is nothing to add.
QString markerCountHint(const QueryMarkers& found, int conditions);
// The same for a query the database refused to prepare: only the "?" in
// comments, which some drivers count as markers.
QString commentMarkerHint(const QueryMarkers& found);

} // namespace joken
