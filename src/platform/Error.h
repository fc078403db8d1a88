#pragma once

#include <QList>
#include <QString>
#include <exception>
#include <string>

namespace joken {

// What went wrong, for code that must decide something about an error.
// Descriptions are for people; code looks at the kind (and the place).
enum class ErrorKind {
    TypeMismatch, // a text that should be a number is not one
    Overflow, // a number outside its range
    InvalidSetting, // a setting that reads but cannot be used (a negative width, a missing tab, ...)
    File, // a file that cannot be read or written
    Database, // the driver or the driver manager failed
    Workbook, // the workbook cannot be written or finished
    SheetFull, // the sheet has no room for every row
    Credentials, // the protected password store failed
    Mail, // a mail could not be handed to the system's mail program
    Usage, // an operation that cannot be done in the present state
    OutOfMemory,
};

// Where an error comes from, as far as it comes from a file the user edits.
struct ErrorPlace
{
    QString file; // full path
    QString section;
    QString key;
    QString value; // as read

    bool isEmpty() const { return file.isEmpty() && section.isEmpty() && key.isEmpty(); }
};

// One diagnostic record of the driver or the driver manager.
struct Diagnostic
{
    QString sqlState; // five characters, "28P01"
    qint32 nativeCode = 0;
    QString message; // the driver's own words
};

// The one exception type of the program. Its description is written for the
// user (Japanese, with the driver's own words for a database error) and is
// shown as it is.
class Error : public std::exception
{
public:
    Error(ErrorKind kind, QString description, ErrorPlace place = {}, QList<Diagnostic> diagnostics = {})
        : m_kind(kind)
        , m_description(std::move(description))
        , m_place(std::move(place))
        , m_diagnostics(std::move(diagnostics))
        , m_utf8(m_description.toStdString())
    {
    }

    ErrorKind kind() const noexcept { return m_kind; }
    const QString& description() const noexcept { return m_description; }
    const ErrorPlace& place() const noexcept { return m_place; }
    const QList<Diagnostic>& diagnostics() const noexcept { return m_diagnostics; }
    // The first record's SQLSTATE, or the empty text.
    QString sqlState() const { return m_diagnostics.isEmpty() ? QString() : m_diagnostics.first().sqlState; }

    const char* what() const noexcept override { return m_utf8.c_str(); }

private:
    ErrorKind m_kind;
    QString m_description;
    ErrorPlace m_place;
    QList<Diagnostic> m_diagnostics;
    std::string m_utf8;
};

} // namespace joken
