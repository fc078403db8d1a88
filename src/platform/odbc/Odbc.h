#pragma once

// Connection / Command / Recordset over the unixODBC driver manager, with the
// operations the report needs and no more. Every failure throws joken::Error
// whose description says what failed, followed by the driver's diagnostic
// records (SQLSTATE, native code, message). Nothing here shows a window.
//
// Wide (UTF-16) ODBC calls throughout. Parameters are bound as text in the
// type the driver describes (dates and times as plain text, which the
// database converts). A result is read in blocks of 100 rows where the driver
// can serve single cells of a block (psqlODBC), else row by row (SQLite);
// memory stays at one block however long the result. Driver limits that no
// code here can lift:
//   - the SQLite driver holds a whole result in memory unless the data source
//     sets StepAPI=1, and even then when the statement has parameters;
//   - psqlODBC holds a whole result unless the data source sets
//     UseDeclareFetch=1;
//   - SQLite lets any column hold any value: a value that does not fit its
//     column's declared type arrives as it is stored ("abc" in an INTEGER
//     column as text, 12.7 as a double).

#include "platform/Error.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace joken::odbc {

struct Null
{
    bool operator==(const Null&) const = default;
};
struct Decimal // exact numeric, kept as the driver's text ("-12.50")
{
    QString text;
    bool operator==(const Decimal&) const = default;
};
struct Date
{
    int year = 0, month = 0, day = 0;
    bool operator==(const Date&) const = default;
};
struct Time
{
    int hour = 0, minute = 0, second = 0;
    bool operator==(const Time&) const = default;
};
struct Timestamp
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::uint32_t fraction = 0; // nanoseconds
    bool operator==(const Timestamp&) const = default;
};

// One column value of the current row, in its own type.
using FieldValue = std::variant<Null, std::int64_t, double, Decimal, QString, Date, Time,
                                Timestamp, QByteArray>;

// A parameter value: text, or Null (std::nullopt).
using ParameterValue = std::optional<QString>;

class Connection
{
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    int State() const; // 0 closed, 1 open
    void Close();      // throws when the connection is not open

    QString Provider() const;
    void setProvider(const QString& provider); // only "MSDASQL" (ODBC) exists
    QString ConnectionString() const;
    void setConnectionString(const QString& connectionString);

    // Connects with the DSN, UID and PWD attributes of ConnectionString
    // ("DSN=...;UID=...;PWD=...;"), handed to the driver manager as separate
    // values, so a password may hold any character. Throws when the
    // connection is already open: close it first.
    void Open();

    struct Impl;
    Impl& impl() const { return *m_impl; }

private:
    std::unique_ptr<Impl> m_impl;
};

class Command;

class Parameter
{
public:
    void setValue(const ParameterValue& value);

private:
    friend class Command;
    Parameter(Command& command, int ordinal) : m_command(&command), m_ordinal(ordinal) {}
    Command* m_command;
    int m_ordinal;
};

class Command
{
public:
    Command();
    ~Command();
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    void setActiveConnection(Connection* connection);
    Connection* ActiveConnection() const;
    // Taken unchanged. Setting the text clears the parameter values; the
    // statement is prepared again only when the text (or the connection)
    // differs from the one prepared last.
    void setCommandText(const QString& text);
    QString CommandText() const;

    // Parameter k (0-based) of the statement's markers. The statement is
    // prepared on first use; an ordinal it lacks throws. Every marker must
    // have a value (text or Null) before the command runs.
    Parameter Parameters(int k);

    struct Impl;
    Impl& impl() const { return *m_impl; }

private:
    std::unique_ptr<Impl> m_impl;
};

class Recordset;

class Field
{
public:
    QString Name() const;
    FieldValue Value() const;

private:
    friend class FieldCollection;
    Field(const Recordset& rs, int ordinal) : m_recordset(&rs), m_ordinal(ordinal) {}
    const Recordset* m_recordset;
    int m_ordinal;
};

class FieldCollection
{
public:
    int Count() const;
    Field operator()(int j) const;

private:
    friend class Recordset;
    explicit FieldCollection(const Recordset& rs) : m_recordset(&rs) {}
    const Recordset* m_recordset;
};

class Recordset
{
public:
    Recordset();
    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    void setCursorType(int cursorType); // accepted; reading is forward-only
    void setLockType(int lockType);     // accepted; the recordset is read-only

    // Runs the command with its parameter values; stands on the first row,
    // or at the end when there is none. A statement without a result set throws.
    void Open(Command& command);

    // Fields, Eof and MoveNext throw on a recordset that is not open;
    // Fields(j).Value and MoveNext also at the end.
    FieldCollection Fields() const { return FieldCollection(*this); }
    bool Eof() const; // true after the last row ("EOF" is a C macro)
    void MoveNext();
    void Close(); // frees the cursor; nothing happens on a closed recordset
    bool IsOpen() const;

    struct Impl;
    Impl& impl() const { return *m_impl; }

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace joken::odbc
