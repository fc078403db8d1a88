#include "platform/odbc/Handles.h"

#include "platform/odbc/DataSourceSettings.h"
#include "platform/odbc/Diagnostics.h"
#include "platform/odbc/Wide.h"

#include <QScopeGuard>
#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <string_view>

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
    // The narrow call with UTF-8 bytes, as isql makes it: unixODBC looks the
    // name up in odbc.ini as bytes, and its wide call cuts each character of
    // the name, user and password to one byte before that (a name such as
    // 受注DB is then not found, a Japanese user arrives empty).
    const QByteArray dsnBytes = dsn.toUtf8();
    const QByteArray uidBytes = uid.toUtf8();
    QByteArray pwdBytes = pwd.toUtf8();
    // The password's copy goes from memory on every way out.
    const auto wipe = qScopeGuard(
        [&pwdBytes] { explicit_bzero(pwdBytes.data(), static_cast<std::size_t>(pwdBytes.size())); });
    for (const QByteArray* value : { &dsnBytes, &uidBytes, static_cast<const QByteArray*>(&pwdBytes) }) {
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
    const auto narrow = [](const QByteArray& bytes) {
        return reinterpret_cast<SQLCHAR*>(const_cast<char*>(bytes.constData()));
    };
    const auto length = [](const QByteArray& bytes) { return static_cast<SQLSMALLINT>(bytes.size()); };
    if (!m_sqlite && dataSourceDriverFile(dsn).contains(QLatin1String("sqlite"), Qt::CaseInsensitive)) {
        m_sqlite.emplace();
    }
    SQLRETURN rc = SQL_ERROR;
    {
        std::optional<SqliteLibrary::ConnectionCatch> catching;
        if (m_sqlite) {
            catching.emplace(m_sqliteConnection);
        }
        rc = SQLConnect(m_dbc, narrow(dsnBytes), length(dsnBytes), narrow(uidBytes), length(uidBytes),
            narrow(pwdBytes), length(pwdBytes));
    }
    if (!SQL_SUCCEEDED(rc)) {
        m_sqliteConnection = nullptr; // the driver closed what it opened
    }
    check(rc, QStringLiteral("データソース「%1」に接続できませんでした。").arg(dsn), SQL_HANDLE_DBC, m_dbc);
    m_connected = true;
    try {
        readTraits();
        if (m_traits.database == DatabaseKind::Sqlite) {
            guardSqlite();
        }
        if (m_mariadbDriver) {
            speakUtf8();
        }
        if (options.readOnly) {
            setUpReadOnly();
        }
    } catch (...) {
        (void)disconnect();
        throw;
    }
}

namespace {

// How each database is asked for its read-only mode: for the session, and
// again at the start of every transaction (a statement before it may have
// changed the session's default). Null where a database has no such mode.
struct ReadOnlyStatements
{
    const char* session = nullptr;
    const char* transaction = nullptr;
};

ReadOnlyStatements readOnlyStatements(DatabaseKind database)
{
    switch (database) {
    case DatabaseKind::Sqlite:
        return { "PRAGMA query_only = ON", "PRAGMA query_only = ON" };
    case DatabaseKind::Postgres:
        return { "SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY", "SET TRANSACTION READ ONLY" };
    case DatabaseKind::MariaDb:
        return { "SET SESSION TRANSACTION READ ONLY", "START TRANSACTION READ ONLY" };
    case DatabaseKind::Other:
        break;
    }
    return {};
}

} // namespace

// Each database refuses changes in its own read-only mode; the transaction
// that rollBack() ends undoes the rest where a database has none.
//  - SQLite: query_only, and autocommit stays on: its driver steps through a
//    result only outside a transaction (else it reads the whole result first).
//  - PostgreSQL and MariaDB: read-only transactions by default for the
//    session (set while autocommit is still on, so that a rollback cannot
//    undo it), every transaction begun read-only again (beginReadOnly), and
//    autocommit off so that rollBack() ends them.
//  - Other databases: autocommit off and the driver's read-only access mode,
//    which some drivers pass on to the database.
void Session::setUpReadOnly()
{
    if (const char* session = readOnlyStatements(m_traits.database).session) {
        run(session, QStringLiteral("データベースを読み取り専用にできませんでした。"));
    }
    if (m_traits.database == DatabaseKind::Sqlite) {
        return;
    }
    check(SQLSetConnectAttr(m_dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
        QStringLiteral("このデータソースではトランザクションを使えないため、読み取りだけで実行できません。"),
        SQL_HANDLE_DBC, m_dbc);
    (void)SQLSetConnectAttr(m_dbc, SQL_ATTR_ACCESS_MODE, reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY), 0);
}

// A SQLite connection is used only when this session holds it: a cancel
// then reaches SQLite's own stop (the driver's is unsafe here), and a
// read-only one is read-only in SQLite itself, so that no text of a report
// can leave query_only or load code (SqliteReadOnly).
void Session::guardSqlite()
{
    void* connection = m_sqliteConnection.load();
    if (!m_sqlite || !connection || (m_options.readOnly && !m_sqlite->lockDown(connection, m_sqliteRules, m_sqliteRows))) {
        throw Error(ErrorKind::Database,
            QStringLiteral("このデータソースの SQLite を読み取り専用に設定できないため、接続しませんでした。"
                           "SQLite のドライバー (libsqlite3odbc.so) がシステムの SQLite ライブラリ "
                           "(libsqlite3.so.0) を使っているか確かめてください。"));
    }
}

void Session::beginReadOnly()
{
    if (!m_options.readOnly) {
        return;
    }
    if (const char* transaction = readOnlyStatements(m_traits.database).transaction) {
        run(transaction, QStringLiteral("読み取り専用のトランザクションを始められませんでした。"));
    }
}

void Session::run(const char* sql, const QString& what)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &stmt))) {
        raise(what, SQL_HANDLE_DBC, m_dbc, SQL_ERROR);
    }
    const SQLRETURN rc = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)), SQL_NTS);
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) {
        QList<Diagnostic> records = diagnosticRecords(SQL_HANDLE_STMT, stmt);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        throw Error(ErrorKind::Database,
            what + (records.isEmpty() ? QString() : QStringLiteral("\n") + diagnosticText(records)), {},
            std::move(records));
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

void Session::cancel() noexcept
{
    const std::lock_guard<std::mutex> lock(m_statementsLock);
    if (m_traits.database == DatabaseKind::Sqlite) {
        // SQLite's own stop, made for another thread (SqliteLibrary.h);
        // never the driver's. A SQLite session always holds its connection
        // until it disconnects (guardSqlite).
        const bool awaiting = std::any_of(m_statements.begin(), m_statements.end(),
            [](const Statement* statement) { return statement->m_awaitingRows; });
        void* sqlite = m_sqliteConnection.load();
        if (awaiting && sqlite && m_sqlite) {
            m_sqlite->interrupt(sqlite);
        }
        return;
    }
    for (Statement* statement : m_statements) {
        // The statement fails with the driver's cancel error, which its own
        // thread reports.
        if (statement->m_awaitingRows) {
            (void)SQLCancel(statement->handle());
        }
    }
}

void Session::rollBack()
{
    check(SQLEndTran(SQL_HANDLE_DBC, m_dbc, SQL_ROLLBACK),
        QStringLiteral("トランザクションを取り消せませんでした。"), SQL_HANDLE_DBC, m_dbc);
}

QString infoText(SQLHDBC dbc, SQLUSMALLINT item)
{
    std::array<SQLWCHAR, 256> text {};
    SQLSMALLINT bytes = 0;
    if (!SQL_SUCCEEDED(SQLGetInfoW(dbc, item, text.data(), static_cast<SQLSMALLINT>(sizeof text), &bytes))) {
        return {};
    }
    const qsizetype units = std::clamp<qsizetype>(bytes / 2, 0, static_cast<qsizetype>(text.size()) - 1);
    const auto end = std::find(text.begin(), text.begin() + units, SQLWCHAR { 0 });
    return fromWide(text.data(), end - text.begin());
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
    const QString product = infoText(m_dbc, SQL_DBMS_NAME);
    const auto named
        = [&product](const char* name) { return product.contains(QLatin1String(name), Qt::CaseInsensitive); };
    m_traits.database = named("sqlite")      ? DatabaseKind::Sqlite
        : named("postgres")                  ? DatabaseKind::Postgres
        : named("mariadb") || named("mysql") ? DatabaseKind::MariaDb
                                             : DatabaseKind::Other;
    m_traits.looseColumnTypes = m_traits.database == DatabaseKind::Sqlite;
    // The text path, by driver (the evidence is in docs/DESIGN.md and
    // tests/platform/odbc/test_odbc_text.cpp). The driver is known by its
    // file name, whatever the database behind it.
    //  - MariaDB Connector/ODBC (libmaodbc, 3.1.15 on Debian 12) is not exact
    //    on its wide path: it takes a UTF-16 unit whose low byte is D8-DB
    //    (高 U+9AD8, 髙 U+9AD9, 様 U+69D8, ...) for half of a surrogate pair,
    //    so such a text comes back a character short and reaches the server
    //    with a stray byte (a condition then matches nothing); characters
    //    outside the BMP arrive as U+FFFD, and a statement text with such
    //    characters corrupts its memory. Its narrow calls pass UTF-8 through
    //    as it is. Its SQLGetData does not start a value over after a bound
    //    buffer got the beginning of it, so nothing is bound: every cell is
    //    read whole with SQLGetData.
    //  - The SQLite driver (sqliteodbc 0.9998) returns column names holding
    //    characters outside the BMP garbled from SQLDescribeColW (𠂉 comes
    //    back as "@"), silently, and its SQLPrepareW refuses some statement
    //    texts holding such characters ("only one SQL statement allowed").
    //    SQLite itself speaks UTF-8, which the driver's narrow calls pass
    //    through exactly.
    //  - psqlODBC's wide path (PostgreSQL Unicode) is exact.
    const QString driver = infoText(m_dbc, SQL_DRIVER_NAME);
    m_mariadbDriver = driver.contains(QLatin1String("maodbc"), Qt::CaseInsensitive);
    if (m_mariadbDriver) {
        m_traits.textPath = TextPath::Utf8;
        m_traits.getDataOnBound = false;
        m_traits.getDataInBlock = false;
    } else if (driver.contains(QLatin1String("sqlite3odbc"), Qt::CaseInsensitive)) {
        m_traits.textPath = TextPath::Utf8;
    }
}

// Makes sure a MariaDB connection on the UTF-8 path speaks utf8mb4 both
// ways: the client, connection and result character sets must all be
// utf8mb4 (utf8mb3 cannot hold characters outside the BMP). A data source
// without CHARSET gets utf8mb4. One that names utf8 (utf8mb3) is switched to
// utf8mb4 on the server's side, which the driver passes through unchanged.
// Under any other CHARSET (latin1, sjis, ...) the driver itself converts the
// text it is given, so the connection is refused with what to change.
void Session::speakUtf8()
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &stmt))) {
        raise(QStringLiteral("接続の文字コードを確かめられませんでした。"), SQL_HANDLE_DBC, m_dbc, SQL_ERROR);
    }
    const auto fail = [&](const QString& what) {
        QList<Diagnostic> records = diagnosticRecords(SQL_HANDLE_STMT, stmt);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        throw Error(ErrorKind::Database,
            what + (records.isEmpty() ? QString() : QStringLiteral("\n") + diagnosticText(records)), {},
            std::move(records));
    };
    const QString what = QStringLiteral("接続の文字コードを UTF-8 (utf8mb4) にできませんでした。");
    const auto run = [&](const char* sql) {
        if (!SQL_SUCCEEDED(
                SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)), SQL_NTS))) {
            fail(what);
        }
    };
    // The client, connection and result character sets.
    const auto charsets = [&]() {
        run("SELECT @@character_set_client, @@character_set_connection, @@character_set_results");
        QStringList names;
        if (!SQL_SUCCEEDED(SQLFetch(stmt))) {
            fail(what);
        }
        for (SQLUSMALLINT column = 1; column <= 3; ++column) {
            std::array<char, 64> name {};
            SQLLEN length = 0;
            const SQLRETURN rc = SQLGetData(stmt, column, SQL_C_CHAR, name.data(), name.size(), &length);
            names << (SQL_SUCCEEDED(rc) && length >= 0 && length < static_cast<SQLLEN>(name.size())
                    ? QString::fromLatin1(name.data(), length)
                    : QString());
        }
        SQLCloseCursor(stmt);
        return names;
    };
    const QStringList utf8mb4 { QStringLiteral("utf8mb4"), QStringLiteral("utf8mb4"),
        QStringLiteral("utf8mb4") };
    QStringList names = charsets();
    if (names != utf8mb4) {
        const QString client = names.value(0);
        if (client != QLatin1String("utf8mb4") && client != QLatin1String("utf8mb3")
            && client != QLatin1String("utf8")) {
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
            throw Error(ErrorKind::Database,
                QStringLiteral(
                    "データ ソースの文字コード %1 では日本語を正しく受け渡しできません。"
                    "データ ソースの CHARSET を utf8mb4 にするか、CHARSET の指定を外してください。")
                    .arg(client));
        }
        run("SET character_set_client = utf8mb4, character_set_connection = utf8mb4, "
            "character_set_results = utf8mb4");
        names = charsets();
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    if (names != utf8mb4) {
        throw Error(ErrorKind::Database, what);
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
    {
        // cancel() holds the lock while it reaches the connection.
        const std::lock_guard<std::mutex> lock(m_statementsLock);
        m_sqliteConnection = nullptr;
    }
    if (!m_connected) {
        return SQL_SUCCESS;
    }
    m_connected = false;
    // Without autocommit a transaction may still be open; a driver refuses
    // to disconnect from it (SQLSTATE 25000). Nothing of it is to be kept.
    if (m_options.readOnly) {
        (void)SQLEndTran(SQL_HANDLE_DBC, m_dbc, SQL_ROLLBACK);
    }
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

void Statement::setAwaitingRows(bool awaiting) noexcept
{
    const std::lock_guard<std::mutex> lock(m_session->m_statementsLock);
    m_awaitingRows = awaiting;
}

void Statement::check(SQLRETURN rc, const QString& what) const
{
    if (SQL_SUCCEEDED(rc)) {
        return;
    }
    const QString refused = m_session->takeSqliteRefusal();
    if (refused.isEmpty()) {
        raise(what, SQL_HANDLE_STMT, m_stmt, rc);
    }
    raise(QStringLiteral("読み取りだけのクエリでは SQLite の %1 は使えません。"
                         "データベースやファイルを変えるもの、外のコードを読み込むものは実行しません。")
              .arg(refused),
        SQL_HANDLE_STMT, m_stmt, rc);
}

} // namespace joken::odbc::detail
