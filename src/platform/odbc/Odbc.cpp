/*
 * Keeps connection and command settings in memory and reaches no database: what is set can be read
 * back, while opening, assigning a parameter or reading a field ends in the Error from notYet().
 * State queries answer as for something closed and empty.
 */
#include "platform/odbc/Odbc.h"

// Placeholder until the data-access layer lands: every operation fails.
namespace joken::odbc {
namespace {
// Being noreturn lets functions with a result, such as Field::Name(), consist of this call alone.
[[noreturn]] void notYet()
{
    throw Error(QStringLiteral("データアクセス層がまだ組み込まれていません。"));
}
} // namespace

struct Connection::Impl
{
    QString provider;
    QString connectionString;
};
Connection::Connection() : m_impl(std::make_unique<Impl>()) {}
// Defaulted here, where Impl is complete, because unique_ptr cannot delete an incomplete type.
Connection::~Connection() = default;
int Connection::State() const { return 0; }
void Connection::Close() { notYet(); }
QString Connection::Provider() const { return m_impl->provider; }
void Connection::setProvider(const QString& p) { m_impl->provider = p; }
QString Connection::ConnectionString() const { return m_impl->connectionString; }
void Connection::setConnectionString(const QString& s) { m_impl->connectionString = s; }
void Connection::Open() { notYet(); }

void Parameter::setValue(const ParameterValue&) { notYet(); }

struct Command::Impl
{
    Connection* connection = nullptr;
    QString text;
};
Command::Command() : m_impl(std::make_unique<Impl>()) {}
Command::~Command() = default;
// Borrowed, not owned: the command never deletes it.
void Command::setActiveConnection(Connection* c) { m_impl->connection = c; }
Connection* Command::ActiveConnection() const { return m_impl->connection; }
void Command::setCommandText(const QString& t) { m_impl->text = t; }
QString Command::CommandText() const { return m_impl->text; }
Parameter Command::Parameters(int k) { return Parameter(*this, k); }

QString Field::Name() const { notYet(); }
FieldValue Field::Value() const { notYet(); }
int FieldCollection::Count() const { return 0; }
// The index j goes unchecked, even though Count() is 0; the throw comes from the field's Name() or
// Value().
Field FieldCollection::operator()(int j) const { return Field(*m_recordset, j); }

struct Recordset::Impl
{
};
Recordset::Recordset() : m_impl(std::make_unique<Impl>()) {}
Recordset::~Recordset() = default;
void Recordset::setCursorType(int) {}
void Recordset::setLockType(int) {}
void Recordset::Open(Command&) { notYet(); }
// True from the start, so a loop on !Eof() runs zero times and never reaches MoveNext(), which
// throws.
bool Recordset::Eof() const { return true; }
void Recordset::MoveNext() { notYet(); }
void Recordset::Close() {}
bool Recordset::IsOpen() const { return false; }

std::vector<QString> DataSourceNames() { return {}; }

} // namespace joken::odbc
