#include "platform/odbc/PreparedStatement.h"

#include "platform/odbc/Wide.h"

#include <climits>

namespace joken::odbc::detail {
namespace {

bool isCharacterType(SQLSMALLINT type)
{
    switch (type) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
        return true;
    default:
        return false;
    }
}

// Drivers parse a text bound as a date, time or timestamp themselves, each
// with its own idea of the form: psqlODBC reads the "2024/01/31" the
// conditions send as 0000-00-00. Such parameters are bound as plain text, and
// the database converts it by its own, wider rules.
bool isDateTimeType(SQLSMALLINT type)
{
    switch (type) {
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TYPE_TIMESTAMP:
    case SQL_DATE:
    case SQL_TIME:
    case SQL_TIMESTAMP:
        return true;
    default:
        return false;
    }
}

} // namespace

PreparedStatement::PreparedStatement(std::shared_ptr<Session> session, QString text)
    : m_statement(std::move(session))
    , m_text(std::move(text))
{
    if (m_text.size() > INT_MAX / 2) {
        throw Error(ErrorKind::Database, QStringLiteral("クエリが長すぎます。"));
    }
    const SQLHSTMT h = m_statement.handle();
    if (const int timeout = m_statement.session()->options().queryTimeoutSeconds; timeout > 0) {
        m_statement.check(SQLSetStmtAttr(h, SQL_ATTR_QUERY_TIMEOUT,
                              reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(timeout)), 0),
            QStringLiteral("このドライバーにはクエリの待ち時間 (TIMEOUT) を設定できません。"));
    }
    (void)m_statement.session()->takeSqliteRefusal(); // of a statement before
    const QString what = QStringLiteral("クエリを準備できませんでした。");
    if (utf8()) {
        QByteArray bytes = m_text.toUtf8();
        if (bytes.size() > INT_MAX / 2) {
            throw Error(ErrorKind::Database, QStringLiteral("クエリが長すぎます。"));
        }
        m_statement.check(
            SQLPrepare(h, reinterpret_cast<SQLCHAR*>(bytes.data()), static_cast<SQLINTEGER>(bytes.size())), what);
    } else {
        m_statement.check(SQLPrepareW(h, wideArgument(m_text), static_cast<SQLINTEGER>(m_text.size())), what);
    }
    // A statement is known by its result before it runs: one that gives no
    // rows (a change, DDL that commits on its own) is never executed.
    SQLSMALLINT resultColumns = 0;
    m_statement.check(SQLNumResultCols(h, &resultColumns), QStringLiteral("クエリの結果の列を数えられませんでした。"));
    m_describesResult = resultColumns > 0;
    if (!m_describesResult && traits().database == DatabaseKind::Sqlite) {
        reportSqliteSyntaxError();
    }
    SQLSMALLINT count = 0;
    m_statement.check(SQLNumParams(h, &count), QStringLiteral("クエリのパラメータを数えられませんでした。"));
    m_parameters.resize(static_cast<std::size_t>(qMax<SQLSMALLINT>(count, 0)));
    for (Parameter& p : m_parameters) {
        p.sqlType = plainTextType();
    }
    describeParameters();
}

// The SQLite driver prepares only what it takes for a query and leaves the
// rest to SQLExecute, so a misspelt SELECT describes no columns and says
// nothing. SQLite explains a statement without running it: preparing
// "EXPLAIN" + the text brings its own error to light.
// A statement that read-only SQLite refuses (an UPDATE, ATTACH) is no
// mistake of spelling: it is then told as what it is, a statement that
// gives no rows.
void PreparedStatement::reportSqliteSyntaxError()
{
    Statement explain(m_statement.session());
    const QByteArray bytes = QByteArrayLiteral("EXPLAIN ") + m_text.toUtf8();
    const SQLRETURN rc = SQLPrepare(explain.handle(),
        reinterpret_cast<SQLCHAR*>(const_cast<char*>(bytes.constData())), static_cast<SQLINTEGER>(bytes.size()));
    if (!SQL_SUCCEEDED(rc) && !m_statement.session()->takeSqliteRefusal().isEmpty()) {
        return;
    }
    explain.check(rc, QStringLiteral("クエリを準備できませんでした。"));
}

// A parameter is bound as text in the type the driver reports for it, so
// the driver converts the text ("2024/01/31", "12.5") to that type. Drivers
// that cannot describe parameters get the text as variable-length text and
// leave the conversion to the database.
void PreparedStatement::describeParameters()
{
    SQLUSMALLINT supported = SQL_FALSE;
    const SQLHDBC dbc = m_statement.session()->handle();
    if (!SQL_SUCCEEDED(SQLGetFunctions(dbc, SQL_API_SQLDESCRIBEPARAM, &supported)) || supported != SQL_TRUE) {
        return;
    }
    for (std::size_t k = 0; k < m_parameters.size(); ++k) {
        Parameter& p = m_parameters[k];
        SQLSMALLINT type = 0;
        SQLULEN size = 0;
        SQLSMALLINT digits = 0;
        SQLSMALLINT nullable = 0;
        if (!SQL_SUCCEEDED(SQLDescribeParam(
                m_statement.handle(), static_cast<SQLUSMALLINT>(k + 1), &type, &size, &digits, &nullable))) {
            return; // the rest stays variable-length text
        }
        p.described = type != SQL_UNKNOWN_TYPE && !isDateTimeType(type);
        p.sqlType = p.described ? type : plainTextType();
        p.columnSize = size;
        p.decimalDigits = qMax<SQLSMALLINT>(digits, 0);
    }
}

void PreparedStatement::bind(int ordinal)
{
    Parameter& p = m_parameters[static_cast<std::size_t>(ordinal)];
    static SQLWCHAR noText[1] = { 0 };
    SQLPOINTER data = noText;
    SQLLEN bytes = 0;
    SQLULEN length = 0; // in the C type's units, at least its characters
    const bool narrow = utf8();
    if (p.value && narrow) {
        p.utf8 = p.value->toUtf8();
        data = p.utf8.data();
        bytes = static_cast<SQLLEN>(p.utf8.size());
        length = static_cast<SQLULEN>(p.utf8.size());
        p.indicator = bytes;
    } else if (p.value) {
        data = wideArgument(*p.value);
        bytes = static_cast<SQLLEN>(p.value->size()) * static_cast<SQLLEN>(sizeof(SQLWCHAR));
        length = static_cast<SQLULEN>(p.value->size());
        p.indicator = bytes;
    } else {
        p.indicator = SQL_NULL_DATA;
    }
    // Character parameters get the value's own length as their size, so the
    // driver never cuts the text short; other types keep what the driver
    // described (precision and scale of a decimal, say).
    const SQLSMALLINT type = p.sqlType;
    const bool character = !p.described || isCharacterType(type);
    const SQLULEN size
        = character ? qMax<SQLULEN>(length, 1) : (p.columnSize ? p.columnSize : qMax<SQLULEN>(length, 1));
    const SQLSMALLINT digits = character ? 0 : p.decimalDigits;
    m_statement.check(SQLBindParameter(m_statement.handle(), static_cast<SQLUSMALLINT>(ordinal + 1),
                          SQL_PARAM_INPUT, narrow ? SQL_C_CHAR : SQL_C_WCHAR, type, size, digits, data, bytes,
                          &p.indicator),
        QStringLiteral("パラメータ %1 の値を渡せませんでした。").arg(ordinal + 1));
}

std::uint64_t PreparedStatement::execute(const std::vector<ParameterValue>& values)
{
    if (!m_describesResult) {
        throw Error(ErrorKind::Database,
            QStringLiteral("このクエリは結果の行を返さない文なので、実行しませんでした。"
                           "行を返す文（SELECT など）を 1 つだけ書いてください。"));
    }
    closeCursor();
    ++m_run;
    const SQLHSTMT h = m_statement.handle();
    m_statement.check(
        SQLFreeStmt(h, SQL_RESET_PARAMS), QStringLiteral("パラメータを渡す用意ができませんでした。"));
    // The last first: a driver that grows its table of parameters to the
    // highest one bound (SQLite's, one realloc a parameter) then makes it once.
    for (std::size_t k = m_parameters.size(); k-- > 0;) {
        m_parameters[k].value = values.at(k);
        bind(static_cast<int>(k));
    }
    m_stoppedMidway = true;
    (void)m_statement.session()->takeSqliteColumnWithNul(); // of a statement before
    const SQLRETURN rc = SQLExecute(h);
    if (rc != SQL_NO_DATA) { // a statement that changed no rows
        m_statement.check(rc, QStringLiteral("クエリを実行できませんでした。"));
    }
    m_cursorOpen = true;
    return m_run;
}

void PreparedStatement::closeCursor() noexcept
{
    const SQLHSTMT h = m_statement.handle();
    if (h == SQL_NULL_HSTMT) {
        return;
    }
    // Best effort, and nothing to tell: the next run sets every one of these
    // again and checks it there.
    if (m_cursorOpen) {
        (void)SQLFreeStmt(h, SQL_CLOSE);
        m_cursorOpen = false;
    }
    (void)SQLFreeStmt(h, SQL_UNBIND);
    (void)SQLSetStmtAttr(h, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
    (void)SQLSetStmtAttr(h, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
    (void)SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN { 1 }), 0);
    ++m_run; // a cursor still holding the old run now reads as closed
}

} // namespace joken::odbc::detail
