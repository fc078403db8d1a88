#pragma once

// RAII owners of the ODBC handles. A Session is one environment plus one
// connection; a Statement keeps its Session alive, and a Session frees its
// remaining statements itself before it disconnects, so that no statement
// handle outlives its connection (a freed handle's address can be handed out
// again, and freeing it twice would free someone else's statement).

#include "platform/odbc/Odbc.h"
#include "platform/odbc/SqliteLibrary.h"
#include "platform/odbc/SqliteReadOnly.h"
#include "platform/odbc/SqliteRowWatch.h"

#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <sql.h>
#include <sqlext.h>
#include <vector>

namespace joken::odbc::detail {

// How text crosses the driver boundary.
enum class TextPath {
    // UTF-16 through the wide calls (SQLPrepareW, SQL_C_WCHAR, SQLDescribeColW).
    Wide,
    // UTF-8 through the narrow calls (SQLPrepare, SQL_C_CHAR, SQLDescribeCol):
    // for drivers whose wide path is not exact. The connection then speaks
    // UTF-8 (utf8mb4), which the session makes sure of at connect time.
    Utf8,
};

// What the connected driver can do, read once at connect time.
struct DriverTraits
{
    // From the database's product name (SQL_DBMS_NAME).
    DatabaseKind database = DatabaseKind::Other;
    // Decided from the driver's file name (SQL_DRIVER_NAME); see readTraits().
    TextPath textPath = TextPath::Wide;
    // SQLGetData may be called on a bound column (to read a long value in
    // full after the bound buffer got only its start).
    bool getDataOnBound = false;
    // ... and on any row of a multi-row rowset after SQLSetPos(SQL_POSITION).
    bool getDataInBlock = false;
    // The database lets a column hold values of any type (SQLite): a value
    // may not fit the column's declared type, and the driver then reads it
    // as Null or cut down to an integer.
    bool looseColumnTypes = false;
};

class Statement;

// Text of an SQLGetInfoW string item; empty when the driver does not answer.
QString infoText(SQLHDBC dbc, SQLUSMALLINT item);

// How a session is opened and how its statements run.
struct SessionOptions
{
    int loginTimeoutSeconds = 0; // 0: the driver's own
    int queryTimeoutSeconds = 0; // 0: none
    // Statements only read: in the database's own read-only mode where it
    // has one, and otherwise in a transaction that rollBack() ends.
    bool readOnly = false;
};

class Session
{
public:
    Session(); // allocates the handles; throws Error
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Connects with the three values as separate arguments. Throws Error.
    void connect(
        const QString& dsn, const QString& uid, const QString& pwd, const SessionOptions& options = {});
    // Starts the read-only transaction that the next statements run in,
    // in the database's own read-only mode where it has one. Throws Error.
    void beginReadOnly();
    // Rolls back the current transaction. Throws Error.
    void rollBack();
    // Asks the driver to stop the statements of this session that wait for
    // their first row (Statement::setAwaitingRows); safe to call from
    // another thread while one runs. A statement whose rows are being read
    // is left alone: some drivers take a cancel between fetches as a close
    // of the cursor being read.
    void cancel() noexcept;
    // Frees every statement made on this session, then disconnects; gives
    // SQLDisconnect's return code (success when it was not connected).
    SQLRETURN disconnect() noexcept;
    // The same, throwing Error when the driver reports a failed disconnect.
    void close();

    bool connected() const { return m_connected; }
    SQLHDBC handle() const { return m_dbc; }
    const DriverTraits& traits() const { return m_traits; }
    const SessionOptions& options() const { return m_options; }
    // What SQLite refused of the last statement compiled on a read-only
    // connection (SqliteReadOnly), forgotten once taken; empty otherwise.
    QString takeSqliteRefusal() { return m_sqliteRules.takeRefusal(); }
    // The column of the first SQLite text holding a NUL character that a
    // statement stepped over since the last call (SqliteRowWatch).
    std::optional<QString> takeSqliteColumnWithNul() { return m_sqliteRows.takeColumnWithNul(); }

private:
    friend class Statement;
    void readTraits();
    void speakUtf8();
    void setUpReadOnly();
    void guardSqlite();
    // Runs a statement of our own that gives no result. Throws Error(what).
    void run(const char* sql, const QString& what);

    // Set up before the driver opens a database, for a data source whose
    // driver is SQLite's only.
    std::optional<SqliteLibrary> m_sqlite;
    SqliteReadOnly m_sqliteRules; // these two outlive the connection that calls them
    SqliteRowWatch m_sqliteRows;
    SQLHENV m_env = SQL_NULL_HENV;
    SQLHDBC m_dbc = SQL_NULL_HDBC;
    bool m_connected = false;
    bool m_mariadbDriver = false; // MariaDB Connector/ODBC
    DriverTraits m_traits;
    SessionOptions m_options;
    std::mutex m_statementsLock; // cancel() reads the list from another thread
    // The SQLite connection the driver opened for this session; null for
    // another database, or once disconnected (under m_statementsLock).
    std::atomic<void*> m_sqliteConnection { nullptr };
    std::vector<Statement*> m_statements;
};

class Statement
{
public:
    explicit Statement(std::shared_ptr<Session> session); // throws Error
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    SQLHSTMT handle() const { return m_stmt; }
    // False once the session has disconnected and freed the handle.
    bool alive() const { return m_stmt != SQL_NULL_HSTMT; }
    const std::shared_ptr<Session>& session() const { return m_session; }

    // Throws Error(what + diagnostics) unless rc is a success.
    void check(SQLRETURN rc, const QString& what) const;

    // From the run until its first row is there: Session::cancel() reaches
    // the statement only meanwhile. Thread-safe.
    void setAwaitingRows(bool awaiting) noexcept;

private:
    friend class Session;
    void release() noexcept;

    std::shared_ptr<Session> m_session;
    SQLHSTMT m_stmt = SQL_NULL_HSTMT;
    bool m_awaitingRows = false; // guarded by the session's m_statementsLock
};

} // namespace joken::odbc::detail
