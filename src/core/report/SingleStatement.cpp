#include "core/report/SingleStatement.h"

#include <vector>

namespace joken {
namespace {

// How one database reads quotes and comments.
struct Reading
{
    bool backslashEscapes = false; // in '' and "" strings
    bool hashComments = false; // "#" to the end of the line
    bool dashesNeedBlank = false; // "--" is a comment only before a blank
    bool nestedComments = false;
    bool dollarQuotes = false; // $tag$ ... $tag$
    bool escapeStrings = false; // E'...' with backslash escapes
};

constexpr Reading postgres { false, false, false, true, true, true };
constexpr Reading sqlite {};
constexpr Reading mysql { true, true, true, false, false, false };
constexpr Reading mysqlWithoutBackslashes { false, true, true, false, false, false };

bool isIdentifierChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// Reads the text as one dialect reads it.
class StatementScanner
{
public:
    StatementScanner(const QString& sql, Reading reading)
        : m_sql(sql)
        , m_reading(reading)
    {
    }

    std::optional<int> secondStatementLine()
    {
        bool separated = false; // a top-level ";" was passed
        while (m_at < m_sql.size()) {
            const QChar c = m_sql[m_at];
            if (skipComment()) {
                continue;
            }
            if (c.isSpace()) {
                ++m_at;
                continue;
            }
            if (c == QLatin1Char(';')) {
                separated = true;
                ++m_at;
                continue;
            }
            if (separated) {
                return lineAt(m_at);
            }
            skipToken();
        }
        return std::nullopt;
    }

private:
    QChar at(qsizetype i) const { return i < m_sql.size() ? m_sql[i] : QChar(); }

    int lineAt(qsizetype i) const { return static_cast<int>(m_sql.left(i).count(QLatin1Char('\n'))) + 1; }

    bool skipComment()
    {
        const QChar c = at(m_at);
        const QChar n = at(m_at + 1);
        const bool dashes = c == QLatin1Char('-') && n == QLatin1Char('-');
        const bool lineComment
            = (dashes && (!m_reading.dashesNeedBlank || m_at + 2 >= m_sql.size() || at(m_at + 2).isSpace()))
            || (m_reading.hashComments && c == QLatin1Char('#'));
        if (lineComment) {
            while (m_at < m_sql.size() && m_sql[m_at] != QLatin1Char('\n')) {
                ++m_at;
            }
            return true;
        }
        if (c == QLatin1Char('/') && n == QLatin1Char('*')) {
            m_at += 2;
            int depth = 1;
            while (m_at < m_sql.size() && depth > 0) {
                if (at(m_at) == QLatin1Char('*') && at(m_at + 1) == QLatin1Char('/')) {
                    --depth;
                    m_at += 2;
                } else if (m_reading.nestedComments && at(m_at) == QLatin1Char('/')
                    && at(m_at + 1) == QLatin1Char('*')) {
                    ++depth;
                    m_at += 2;
                } else {
                    ++m_at;
                }
            }
            return true;
        }
        return false;
    }

    // A quoted run that ends at `quote`; a doubled quote stays inside.
    void skipQuoted(QChar quote, bool backslashEscapes)
    {
        ++m_at;
        while (m_at < m_sql.size()) {
            const QChar c = m_sql[m_at];
            if (backslashEscapes && c == QLatin1Char('\\')) {
                m_at += 2;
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
        const QString tag = m_sql.mid(m_at, end - m_at + 1);
        const qsizetype close = m_sql.indexOf(tag, end + 1);
        m_at = close < 0 ? m_sql.size() : close + tag.size();
        return true;
    }

    void skipToken()
    {
        const QChar c = m_sql[m_at];
        if (c == QLatin1Char('\'')) {
            const bool escapeString = m_reading.escapeStrings && m_at > 0
                && (m_sql[m_at - 1] == QLatin1Char('E') || m_sql[m_at - 1] == QLatin1Char('e'))
                && (m_at < 2 || !isIdentifierChar(m_sql[m_at - 2]));
            skipQuoted(c, m_reading.backslashEscapes || escapeString);
        } else if (c == QLatin1Char('"')) {
            skipQuoted(c, m_reading.backslashEscapes);
        } else if (c == QLatin1Char('`')) {
            skipQuoted(c, false);
        } else if (m_reading.dollarQuotes && c == QLatin1Char('$') && skipDollarQuoted()) {
            return;
        } else {
            ++m_at;
        }
    }

    const QString& m_sql;
    Reading m_reading;
    qsizetype m_at = 0;
};

} // namespace

std::optional<int> lineOfSecondStatement(const QString& sql, odbc::DatabaseKind database)
{
    std::vector<Reading> readings;
    switch (database) {
    case odbc::DatabaseKind::Postgres:
        readings = { postgres };
        break;
    case odbc::DatabaseKind::Sqlite:
        readings = { sqlite };
        break;
    case odbc::DatabaseKind::MariaDb: // NO_BACKSLASH_ESCAPES may be in its SQL mode
        readings = { mysql, mysqlWithoutBackslashes };
        break;
    case odbc::DatabaseKind::Other:
        readings = { postgres, sqlite, mysql, mysqlWithoutBackslashes };
        break;
    }
    for (const Reading& reading : readings) {
        if (const auto line = StatementScanner(sql, reading).secondStatementLine()) {
            return line;
        }
    }
    return std::nullopt;
}

} // namespace joken
