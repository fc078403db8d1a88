#include "platform/odbc/ConnectionString.h"
#include "platform/odbc/Internals.h"

namespace joken::odbc {
namespace {

// Only ODBC exists here. ADO's own default (no provider) is ODBC too, and a
// versioned name ("MSDASQL.1") names the same provider.
bool isOdbcProvider(const QString& provider)
{
    const QLatin1String odbc("MSDASQL");
    return provider.isEmpty() || provider.compare(odbc, Qt::CaseInsensitive) == 0
        || (provider.startsWith(odbc, Qt::CaseInsensitive) && provider.at(odbc.size()) == QLatin1Char('.'));
}

} // namespace

Connection::Connection()
    : m_impl(std::make_unique<Impl>())
{
}

Connection::~Connection()
{
    if (m_impl->session) {
        m_impl->session->disconnect();
    }
}

int Connection::State() const
{
    return m_impl->session && m_impl->session->connected() ? 1 : 0;
}

void Connection::Close()
{
    if (State() == 0) {
        throw Error(QStringLiteral("接続は開いていません。"));
    }
    // Statements still held by commands or recordsets are freed here; they
    // are prepared again on the next connection.
    m_impl->session->disconnect();
    m_impl->session.reset();
}

QString Connection::Provider() const
{
    return m_impl->provider;
}
void Connection::setProvider(const QString& provider)
{
    m_impl->provider = provider;
}
QString Connection::ConnectionString() const
{
    return m_impl->connectionString;
}
void Connection::setConnectionString(const QString& text)
{
    m_impl->connectionString = text;
}

void Connection::Open()
{
    if (State() != 0) {
        throw Error(QStringLiteral("接続はすでに開いています。開き直すときは先に閉じてください。"));
    }
    if (!isOdbcProvider(m_impl->provider)) {
        throw Error(QStringLiteral("プロバイダー「%1」は使えません。使えるのは MSDASQL（ODBC）だけです。")
                        .arg(m_impl->provider));
    }
    // The message names the expected form only: the text holds a password.
    const std::optional<detail::Login> login = detail::parseConnectionString(m_impl->connectionString);
    if (!login) {
        throw Error(
            QStringLiteral("接続文字列の形が正しくありません。DSN=…;UID=…;PWD=…; の形で指定してください。"));
    }
    auto session = std::make_shared<detail::Session>();
    session->connect(login->dsn, login->uid, login->pwd);
    m_impl->session = std::move(session);
}

} // namespace joken::odbc
