#include "platform/odbc/Handles.h"

#include "platform/odbc/Diagnostics.h"
#include "platform/odbc/Wide.h"

#include <algorithm>
#include <array>
#include <climits>

namespace joken::odbc::detail {

Session::Session()
{
    SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env);
    if (!SQL_SUCCEEDED(rc)) {
        m_env = SQL_NULL_HENV;
        throw Error(
            ErrorKind::Database, QStringLiteral("ODBC ドライバー マネージャーを初期化できませんでした。"));
    }
    rc = SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (SQL_SUCCEEDED(rc)) {
        rc = SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc);
    }
    if (!SQL_SUCCEEDED(rc)) {
        m_dbc = SQL_NULL_HDBC;
        QList<Diagnostic> records = diagnosticRecords(SQL_HANDLE_ENV, m_env);
        SQLFreeHandle(SQL_HANDLE_ENV, m_env);
        m_env = SQL_NULL_HENV;
        throw Error(ErrorKind::Database,
            QStringLiteral("ODBC の接続を用意できませんでした。\n") + diagnosticText(records), {},
            std::move(records));
    }
}

Session::~Session()
{
    disconnect(); // a failure here has nobody left to tell
    if (m_dbc != SQL_NULL_HDBC) {
        SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
    }
    if (m_env != SQL_NULL_HENV) {
        SQLFreeHandle(SQL_HANDLE_ENV, m_env);
    }
}

void Session::connect(
    const QString& dsn, const QString& uid, const QString& pwd, const SessionOptions& options)
{
    for (const QString* value : { &dsn, &uid, &pwd }) {
        if (value->size() > SHRT_MAX) {
            throw Error(ErrorKind::Database, QStringLiteral("接続の設定が長すぎます。"));
        }
    }
    m_options = options;
    if (options.loginTimeoutSeconds > 0) {
        check(SQLSetConnectAttr(m_dbc, SQL_ATTR_LOGIN_TIMEOUT,
                  reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(options.loginTimeoutSeconds)), 0),
            QStringLiteral("このドライバーには接続の待ち時間 (TIMEOUT) を設定できません。"), SQL_HANDLE_DBC,
            m_dbc);
    }
    const SQLRETURN rc = SQLConnectW(m_dbc, wideArgument(dsn), shortLength(dsn), wideArgument(uid),
        shortLength(uid), wideArgument(pwd), shortLength(pwd));
    check(rc, QStringLiteral("データソース「%1」に接続できませんでした。").arg(dsn), SQL_HANDLE_DBC, m_dbc);
    m_connected = true;
    if (options.rolledBack) {
        try {
            check(SQLSetConnectAttr(
                      m_dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
                QStringLiteral(
                    "このデータソースではトランザクションを使えないため、読み取りだけで実行できません。"),
                SQL_HANDLE_DBC, m_dbc);
        } catch (...) {
            (void)disconnect();
            throw;
        }
        // Where the driver has it, the database itself refuses changes too; a
        // driver without it still has every change rolled back.
        (void)SQLSetConnectAttr(
            m_dbc, SQL_ATTR_ACCESS_MODE, reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY), 0);
    }
    readTraits();
}

void Session::cancel() noexcept
{
    const std::lock_guard<std::mutex> lock(m_statementsLock);
    for (Statement* statement : m_statements) {
        // The statement that is running fails with "operation cancelled"
        // (HY008), which its own thread reports; the others are idle and
        // take no notice.
        (void)SQLCancel(statement->handle());
    }
}

void Session::rollBack()
{
    check(SQLEndTran(SQL_HANDLE_DBC, m_dbc, SQL_ROLLBACK),
        QStringLiteral("トランザクションを取り消せませんでした。"), SQL_HANDLE_DBC, m_dbc);
}

void Session::readTraits()
{
    SQLUINTEGER extensions = 0;
    if (SQL_SUCCEEDED(SQLGetInfoW(m_dbc, SQL_GETDATA_EXTENSIONS, &extensions, sizeof extensions, nullptr))) {
        m_traits.getDataOnBound = (extensions & SQL_GD_BOUND) != 0;
        SQLUSMALLINT setPos = SQL_FALSE;
        const bool canPosition
            = SQL_SUCCEEDED(SQLGetFunctions(m_dbc, SQL_API_SQLSETPOS, &setPos)) && setPos == SQL_TRUE;
        m_traits.getDataInBlock = m_traits.getDataOnBound && canPosition && (extensions & SQL_GD_BLOCK) != 0;
    }
    std::array<SQLWCHAR, 64> name {};
    SQLSMALLINT length = 0;
    if (SQL_SUCCEEDED(
            SQLGetInfoW(m_dbc, SQL_DBMS_NAME, name.data(), static_cast<SQLSMALLINT>(sizeof name), &length))) {
        const qsizetype units = std::clamp<qsizetype>(length / 2, 0, static_cast<qsizetype>(name.size()) - 1);
        m_traits.looseColumnTypes
            = fromWide(name.data(), units).contains(QLatin1String("sqlite"), Qt::CaseInsensitive);
    }
}

SQLRETURN Session::disconnect() noexcept
{
    // Statements unregister themselves in release(); iterate over a copy.
    std::vector<Statement*> statements;
    {
        const std::lock_guard<std::mutex> lock(m_statementsLock);
        statements = m_statements;
    }
    for (Statement* statement : statements) {
        statement->release();
    }
    if (!m_connected) {
        return SQL_SUCCESS;
    }
    m_connected = false;
    return SQLDisconnect(m_dbc);
}

void Session::close()
{
    const SQLRETURN rc = disconnect();
    check(rc, QStringLiteral("データベースとの接続を正しく閉じられませんでした。"), SQL_HANDLE_DBC, m_dbc);
}

Statement::Statement(std::shared_ptr<Session> session)
    : m_session(std::move(session))
{
    const SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, m_session->handle(), &m_stmt);
    if (!SQL_SUCCEEDED(rc)) {
        m_stmt = SQL_NULL_HSTMT;
        raise(QStringLiteral("クエリを用意できませんでした。"), SQL_HANDLE_DBC, m_session->handle(), rc);
    }
    const std::lock_guard<std::mutex> lock(m_session->m_statementsLock);
    m_session->m_statements.push_back(this);
}

Statement::~Statement()
{
    release();
}

void Statement::release() noexcept
{
    if (m_stmt == SQL_NULL_HSTMT) {
        return;
    }
    {
        // Out of the list first, so that cancel() never reaches a freed handle.
        const std::lock_guard<std::mutex> lock(m_session->m_statementsLock);
        auto& list = m_session->m_statements;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    // Nothing to do about a statement the driver cannot free: its connection
    // is closed next, which frees it with the rest.
    (void)SQLFreeHandle(SQL_HANDLE_STMT, m_stmt);
    m_stmt = SQL_NULL_HSTMT;
}

void Statement::check(SQLRETURN rc, const QString& what) const
{
    detail::check(rc, what, SQL_HANDLE_STMT, m_stmt);
}

} // namespace joken::odbc::detail
