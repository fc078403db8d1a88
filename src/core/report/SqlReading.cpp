/*
 * Cuts SQL text into code, quoted runs and comments as a given database reads it, and finds lines
 * in that text. A Splitter walks the text once, and at each offset either passes over a whole
 * quoted run or comment or takes one character as code. The flags of an SqlReading decide which
 * forms it knows. The pieces cover the text in order and without gaps, so a caller can search the
 * code alone. A run left open is no error here; it reaches to the end of the text.
 */
#include "core/report/SqlReading.h"

namespace joken {
namespace {

// The values are positional and follow the member order of SqlReading, so reordering its members
// would silently change these readings.
constexpr SqlReading postgres { false, false, false, true, true, true };
constexpr SqlReading sqlite {};
constexpr SqlReading mysql { true, true, true, false, false, false, true };
constexpr SqlReading mysqlWithoutBackslashes { false, true, true, false, false, false, true };

QChar at(const QString& text, qsizetype i)
{
    return i < text.size() ? text[i] : QChar();
}

bool isIdentifierChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

class Splitter
{
public:
    Splitter(const QString& sql, const SqlReading& reading)
        : m_sql(sql)
        , m_reading(reading)
    {
    }

    // Code is gathered from codeStart until something else begins: "a 'b';" gives code [0,2), a
    // literal [2,5) and code [5,6). The pieces are moved out at the end, so a Splitter serves for
    // one call.
    std::vector<SqlPiece> split()
    {
        qsizetype codeStart = 0;
        while (m_at < m_sql.size()) {
            const qsizetype start = m_at;
            // Moves m_at only when it returns a part; otherwise the loop must step on itself or it
            // would never end.
            const std::optional<SqlPart> part = skipQuotedOrComment();
            if (!part) {
                ++m_at;
                continue;
            }
            if (codeStart < start) {
                m_pieces.push_back({ SqlPart::Code, codeStart, start });
            }
            m_pieces.push_back({ *part, start, m_at });
            codeStart = m_at;
        }
        if (codeStart < m_sql.size()) {
            m_pieces.push_back({ SqlPart::Code, codeStart, m_sql.size() });
        }
        return std::move(m_pieces);
    }

private:
    QChar at(qsizetype i) const { return i < m_sql.size() ? m_sql[i] : QChar(); }

    // Passes over what starts here when it is not code.
    std::optional<SqlPart> skipQuotedOrComment()
    {
        const QChar c = at(m_at);
        const QChar n = at(m_at + 1);
        const bool dashes = c == QLatin1Char('-') && n == QLatin1Char('-');
        // With dashesNeedBlank, "5--3" stays code, while "--" at the very end of the text still
        // counts as a comment.
        if ((dashes && (!m_reading.dashesNeedBlank || m_at + 2 >= m_sql.size() || at(m_at + 2).isSpace()))
            || (m_reading.hashComments && c == QLatin1Char('#'))) {
            while (m_at < m_sql.size() && m_sql[m_at] != QLatin1Char('\n')) {
                ++m_at;
            }
            return SqlPart::LineComment;
        }
        if (c == QLatin1Char('/') && n == QLatin1Char('*')) {
            skipBlockComment();
            return SqlPart::BlockComment;
        }
        if (c == QLatin1Char('\'')) {
            // The E must stand alone: in "name'" it ends a longer word and gives no escapes. The E
            // itself stays in the code piece before the literal.
            const bool escapeString = m_reading.escapeStrings && m_at > 0
                && (m_sql[m_at - 1] == QLatin1Char('E') || m_sql[m_at - 1] == QLatin1Char('e'))
                && (m_at < 2 || !isIdentifierChar(m_sql[m_at - 2]));
            skipQuoted(c, m_reading.backslashEscapes || escapeString);
            return SqlPart::Literal;
        }
        if (c == QLatin1Char('"')) {
            skipQuoted(c, m_reading.backslashEscapes);
            return m_reading.doubleQuotedStrings ? SqlPart::Literal : SqlPart::QuotedName;
        }
        if (c == QLatin1Char('`')) {
            skipQuoted(c, false);
            return SqlPart::QuotedName;
        }
        if (m_reading.dollarQuotes && c == QLatin1Char('$') && skipDollarQuoted()) {
            return SqlPart::Literal;
        }
        return std::nullopt;
    }

    void skipBlockComment()
    {
        m_at += 2;
        int depth = 1;
        while (m_at < m_sql.size() && depth > 0) {
            if (at(m_at) == QLatin1Char('*') && at(m_at + 1) == QLatin1Char('/')) {
                --depth;
                m_at += 2;
            } else if (m_reading.nestedComments && at(m_at) == QLatin1Char('/') && at(m_at + 1) == QLatin1Char('*')) {
                ++depth;
                m_at += 2;
            } else {
                ++m_at;
            }
        }
    }

    // A quoted run that ends at `quote`; a doubled quote stays inside.
    void skipQuoted(QChar quote, bool backslashEscapes)
    {
        ++m_at;
        while (m_at < m_sql.size()) {
            const QChar c = m_sql[m_at];
            if (backslashEscapes && c == QLatin1Char('\\')) {
                // A backslash as the last character would otherwise put m_at, and with it the
                // piece's end, past the text.
                m_at = std::min(m_at + 2, m_sql.size());
                continue;
            }
            ++m_at;
            if (c == quote) {
                if (at(m_at) == quote) {
                    ++m_at;
                    continue;
                }
                return;
            }
        }
    }

    // PostgreSQL's $tag$ ... $tag$; true when one starts here.
    bool skipDollarQuoted()
    {
        if (m_at > 0 && isIdentifierChar(m_sql[m_at - 1])) {
            return false; // part of a name such as a$b
        }
        qsizetype end = m_at + 1;
        if (at(end).isDigit()) {
            return false; // $1: a parameter
        }
        while (end < m_sql.size() && m_sql[end] != QLatin1Char('$')) {
            if (!(m_sql[end].isLetterOrNumber() || m_sql[end] == QLatin1Char('_'))) {
                return false;
            }
            ++end;
        }
        if (end >= m_sql.size()) {
            return false;
        }
        // The tag includes both dollar signs, so "$a$ x $b$ y $a$" runs to the second "$a$"; a
        // bare "$$" is a tag too.
        const QString tag = m_sql.mid(m_at, end - m_at + 1);
        const qsizetype close = m_sql.indexOf(tag, end + 1);
        m_at = close < 0 ? m_sql.size() : close + tag.size();
        return true;
    }

    const QString& m_sql;
    SqlReading m_reading;
    qsizetype m_at = 0;
    std::vector<SqlPiece> m_pieces;
};

} // namespace

// The order matters to a caller that stops at the first reading with a finding, as
// lineOfSecondStatement() does.
std::vector<SqlReading> SqlReading::of(odbc::DatabaseKind database)
{
    switch (database) {
    case odbc::DatabaseKind::Postgres:
        return { postgres };
    case odbc::DatabaseKind::Sqlite:
        return { sqlite };
    case odbc::DatabaseKind::MariaDb:
        return { mysql, mysqlWithoutBackslashes };
    case odbc::DatabaseKind::Other:
        return { sqlite, postgres, mysql, mysqlWithoutBackslashes };
    }
    return { sqlite };
}

// CR LF counts as one line end, at its LF, and a lone CR as one too. A surrogate pair takes one
// column. An index past the end gives the position at the end.
SqlPosition positionIn(const QString& sql, qsizetype index)
{
    SqlPosition position;
    for (qsizetype i = 0; i < index && i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\n') || (c == QLatin1Char('\r') && at(sql, i + 1) != QLatin1Char('\n'))) {
            ++position.line;
            position.column = 1;
        } else if (c != QLatin1Char('\r') && !c.isLowSurrogate()) {
            ++position.column;
        }
    }
    return position;
}

// Splits lines at the same ends as positionIn(), so its line numbers fit here. A line past the
// last gives an empty text.
QString lineOf(const QString& sql, int line)
{
    qsizetype start = 0;
    for (int n = 1; n < line; ++n) {
        const qsizetype lf = sql.indexOf(QLatin1Char('\n'), start);
        const qsizetype cr = sql.indexOf(QLatin1Char('\r'), start);
        if (lf < 0 && cr < 0) {
            return {};
        }
        if (cr >= 0 && (lf < 0 || cr < lf)) {
            start = cr + (at(sql, cr + 1) == QLatin1Char('\n') ? 2 : 1);
        } else {
            start = lf + 1;
        }
    }
    qsizetype end = start;
    while (end < sql.size() && sql[end] != QLatin1Char('\n') && sql[end] != QLatin1Char('\r')) {
        ++end;
    }
    return sql.mid(start, end - start);
}

std::vector<SqlPiece> splitSql(const QString& sql, const SqlReading& reading)
{
    return Splitter(sql, reading).split();
}

} // namespace joken
