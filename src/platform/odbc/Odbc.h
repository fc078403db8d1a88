#pragma once

// Data access over the unixODBC driver manager: a connection, statements
// prepared on it, and forward-only cursors over their results, with what the
// report needs and no more. Handles are owned (RAII) and every ODBC return
// code is checked. Every failure throws joken::Error (kind Database, or Usage
// for a call that cannot be made in the present state) whose description
// says what failed, followed by the driver's diagnostic records, which the
// error also carries one by one (SQLSTATE, native code, message). Nothing
// here shows a window.
//
// Text crosses the driver boundary exactly or not at all: as UTF-16 on the
// wide calls (psqlODBC), or as UTF-8 on the narrow calls where the driver's
// wide path loses characters (MariaDB Connector/ODBC, the SQLite driver); a
// text whose length the driver reports wrongly is an error, never a
// shortened value. Bytes that are no UTF-8 (a SQLite text holding any bytes)
// are not guessed at: each becomes U+FFFD and is counted. Parameters are bound as text in the
// type the driver describes (dates and times as plain text, which the
// database converts). A result is read in blocks of 100 rows where the driver
// can serve single cells of a block (psqlODBC), else row by row (SQLite);
// memory stays at one block however long the result. Driver limits that no
// code here can lift:
//   - the SQLite driver holds a whole result in memory unless the data source
//     sets StepAPI=1, and even then when the statement has parameters or a
//     transaction is open (a read-only connection therefore leaves SQLite's
//     autocommit on and uses its query_only mode instead);
//   - MariaDB Connector/ODBC before 3.1.17 holds a whole result, whatever
//     its settings (later ones stream with NO_CACHE=1);
//   - psqlODBC holds a whole result unless the data source sets
//     UseDeclareFetch=1;
//   - SQLite lets any column hold any value: a value that does not fit its
//     column's declared type arrives as it is stored ("abc" in an INTEGER
//     column as text, 12.7 as a double).

#include "platform/Error.h"
#include "platform/values/Value.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string_view>
#include <vector>

namespace joken::odbc {

// A column's value in its own type: the one value type of the platform
// (platform/values), which the workbook writes as it is.
using values::Date;
using values::Decimal;
using values::Null;
using values::Time;
using values::Timestamp;
using FieldValue = values::Value;

// A parameter value: text, or Null (std::nullopt).
using ParameterValue = std::optional<QString>;

// The three values a data source is opened with. They reach the driver
// manager as separate arguments, so a password may hold any character.
struct Login
{
    QString dataSource;
    QString user;
    QString password;
};

// How a connection is opened and how its statements run.
struct ConnectionOptions
{
    // Seconds to wait for the connection, and for a statement's first row;
    // 0: no limit of our own (the driver's). These are our own deadlines,
    // whatever the driver makes of its timeouts (which are set too): a
    // connect that has not answered in time is given up (SQLSTATE HYT01), a
    // statement that has not given its first row is cancelled (HYT00), each
    // with an error that names the limit.
    int loginTimeoutSeconds = 0;
    int queryTimeoutSeconds = 0;
    // Requesting stop on its source (from any thread) gives up a connect in
    // progress: open() then throws at once (SQLSTATE HY008).
    std::stop_token abandon;
    // Statements only read: the database refuses changes in its own
    // read-only mode (SQLite query_only, PostgreSQL and MariaDB read-only
    // transactions), and elsewhere they run in a transaction that rollBack()
    // ends, so nothing they change is kept. A data source without either
    // cannot be opened so.
    bool readOnly = false;
};

// The database behind a connection, where it is treated in a way of its own
// (its read-only mode, its SQL's quoting), known by its product name.
enum class DatabaseKind { Other, Sqlite, Postgres, MariaDb };

// The most parameters one statement may be given on the database through
// its driver. ODBC counts them in a signed 16-bit number, and drivers fail
// below that (wrongly, and one by crashing) rather than refuse: a statement
// with more must never reach the driver.
int parameterLimit(DatabaseKind database);

// What a result column's cells arrive as (the FieldValue alternative a cursor
// gives for them).
enum class ValueType { Integer, Floating, Decimal, Text, Date, Time, Timestamp, Binary };

// One column of a statement's result as the driver describes it.
struct ResultColumn
{
    QString name;
    int sqlType = 0; // the driver's SQL_* type code
    QString typeName; // the database's own name of the type ("numeric", "TEXT"); may be empty
    quint64 size = 0; // column size: characters, digits or bytes
    int decimalDigits = 0;
    bool nullable = true;
    // How a cursor reads it. Integers of a loosely typed database (SQLite)
    // arrive as numbers when they are numbers and as text otherwise.
    ValueType valueType = ValueType::Text;
};

// A table (or view) of the data source.
struct TableName
{
    QString schema; // empty where the database has none
    QString name;
    QString type; // "TABLE", "VIEW"
};

namespace detail {
class Session;
class PreparedStatement;
} // namespace detail

class Cursor;
class Statement;

class Connection
{
public:
    Connection(); // closed
    ~Connection(); // closes, passing over a failure
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool isOpen() const;
    // Connects to the data source. Throws when it is open already: close it
    // first. The driver connects on a thread of its own; when the time is up
    // or the options' abandon is requested first, open() throws and that
    // thread goes on until the driver returns (connectThreadsRunning()).
    void open(const Login& login, const ConnectionOptions& options = {});
    // Starts the transaction that the next statements of a read-only
    // connection run in, read-only at the database where it can be. Call it
    // before preparing them. Throws on a closed connection or a refusal.
    void beginReadOnly();
    // Connects given up that are still in their drivers, on threads of
    // their own. A program that ends while one runs should end with _exit
    // (after flushing its output): exit handlers would run under its feet.
    static int connectThreadsRunning() noexcept;
    // Ends the current transaction of a read-only connection, undoing
    // whatever its statements changed. Throws on a closed connection.
    void rollBack();
    // Asks the driver to stop a statement of this connection that waits for
    // its first row; that statement then fails with the driver's cancel
    // error. A result being read is left alone (a cancel between fetches
    // would close it in some drivers). May be called from any thread at any
    // time; does nothing when no statement waits.
    void cancel() noexcept;
    // Frees every statement made on it, then disconnects. Throws when the
    // driver reports a failed disconnect (the connection is closed all the
    // same). Nothing happens on a closed connection.
    void close();

    // Prepares the text as it stands. Throws on a closed connection, an
    // empty text, or a text the driver refuses.
    Statement prepare(const QString& text);

    // The tables and views the user can read, as the driver lists them
    // (SQLTables), tables first. Throws on a closed connection or a driver error.
    std::vector<TableName> tables();
    // The database product's name as the driver gives it ("SQLite",
    // "PostgreSQL"); empty when the driver does not say. Throws on a closed connection.
    QString databaseProduct() const;
    // The same as a kind. Throws on a closed connection.
    DatabaseKind databaseKind() const;
    // The driver's file name ("libsqlite3odbc.so", "psqlodbcw.so") and
    // version ("03.01.0015"); empty when the driver does not say. Throw on
    // a closed connection.
    QString driverFile() const;
    QString driverVersion() const;

private:
    QString driverInfo(unsigned short item) const;
    std::shared_ptr<detail::Session> m_session;
    std::mutex m_sessionLock; // cancel() reads m_session from other threads
};

// A prepared statement with one parameter per marker. Statements live no
// longer than their connection's open state: a closed connection frees them,
// and they then throw.
class Statement
{
public:
    Statement(Statement&&) noexcept;
    Statement& operator=(Statement&&) noexcept;
    ~Statement();

    const QString& text() const;
    int parameterCount() const;
    // False once its connection was closed: prepare it again.
    bool isUsable() const;

    // Runs the statement with one value per marker, in marker order, and
    // opens a cursor on its result. A value beyond the markers, a marker
    // without a value, or a statement that describes no result columns
    // after the prepare throws and runs nothing. Running again closes the
    // cursor of the run before.
    Cursor execute(const std::vector<ParameterValue>& values);

    // The columns of the result the statement would give, described after
    // the prepare without running it (SQLNumResultCols, SQLDescribeCol).
    // Empty for a statement that gives no result set (and for a driver that
    // cannot tell before running). Throws when its connection was closed or
    // the driver fails.
    std::vector<ResultColumn> resultColumns();

private:
    friend class Connection;
    explicit Statement(std::shared_ptr<detail::PreparedStatement> prepared);
    std::shared_ptr<detail::PreparedStatement> m_prepared;
};

// Reads a result forward, row by row, holding one block of rows at a time
// however long the result is.
// Takes the cells of a row in column order (Cursor::readRow).
class CellReader
{
public:
    virtual ~CellReader() = default;
    // A text cell as the driver's UTF-8 bytes, as Cursor::utf8Text() gives it.
    virtual void utf8Cell(std::string_view text) = 0;
    // Any other cell, as Cursor::value() gives it.
    virtual void valueCell(const FieldValue& value) = 0;
};

class Cursor
{
public:
    Cursor(Cursor&&) noexcept;
    Cursor& operator=(Cursor&&) noexcept;
    ~Cursor(); // closes

    int columnCount() const;
    QString columnName(int column) const; // 0-based
    // Moves to the next row (the first one on the first call). False at the
    // end of the result.
    bool next();
    // A column of the current row, in its own type. Throws before the first
    // row and after the last.
    FieldValue value(int column) const;
    // A text cell of the current row as the driver's UTF-8 bytes, not
    // copied: valid until next() or close(). Bytes that are no UTF-8 (SQLite
    // keeps whatever it is given) come as they are: a writer replaces them.
    // Nothing when the cell is Null or not at hand that way (not a text
    // column, a driver that speaks UTF-16, a value longer than the bound
    // buffer): value() gives it then. Throws as value() does.
    std::optional<std::string_view> utf8Text(int column) const;
    // Every cell of the current row in one call, each as utf8Text() has it,
    // else as value() gives it. Throws as value() does, and lets through
    // what the reader throws.
    void readRow(CellReader& reader) const;
    // Bytes that were no UTF-8 in the cells readRow() gave as values (long
    // texts read whole), each given as U+FFFD; the bytes it gave as they
    // came are the reader's to count.
    qint64 replacedBytes() const;
    // Frees the result; nothing happens on a closed cursor.
    void close() noexcept;
    // False once closed, or when its statement ran again or its connection closed.
    bool isOpen() const;

    struct Impl;

private:
    friend class Statement;
    explicit Cursor(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

} // namespace joken::odbc
