#include "platform/odbc/Handles.h"
#include "platform/odbc/Odbc.h"
#include "platform/odbc/PreparedStatement.h"

namespace joken::odbc {

Connection::Connection() = default;

Connection::~Connection()
{
    if (m_session) {
        (void)m_session->disconnect(); // nobody is left to hear about a failure
    }
}

bool Connection::isOpen() const
{
    return m_session && m_session->connected();
}

void Connection::open(const Login& login, const ConnectionOptions& options)
{
    if (isOpen()) {
        throw Error(
            ErrorKind::Usage, QStringLiteral("接続はすでに開いています。開き直すときは先に閉じてください。"));
    }
    auto session = std::make_shared<detail::Session>();
    detail::SessionOptions sessionOptions;
    sessionOptions.loginTimeoutSeconds = options.loginTimeoutSeconds;
    sessionOptions.queryTimeoutSeconds = options.queryTimeoutSeconds;
    sessionOptions.readOnly = options.readOnly;
    session->connect(login.dataSource, login.user, login.password, sessionOptions);
    m_session = std::move(session);
}

void Connection::cancel() noexcept
{
    if (const std::shared_ptr<detail::Session> session = m_session) {
        session->cancel();
    }
}

void Connection::beginReadOnly()
{
    if (!isOpen()) {
        throw Error(ErrorKind::Usage, QStringLiteral("データベースに接続していません。"));
    }
    m_session->beginReadOnly();
}

void Connection::rollBack()
{
    if (!isOpen()) {
        throw Error(ErrorKind::Usage, QStringLiteral("データベースに接続していません。"));
    }
    m_session->rollBack();
}

void Connection::close()
{
    if (!m_session) {
        return;
    }
    // Statements still held elsewhere are freed here and read as closed.
    const std::shared_ptr<detail::Session> session = std::move(m_session);
    session->close();
}

Statement Connection::prepare(const QString& text)
{
    if (!isOpen()) {
        throw Error(ErrorKind::Usage, QStringLiteral("データベースに接続していません。"));
    }
    if (text.trimmed().isEmpty()) {
        throw Error(ErrorKind::Usage, QStringLiteral("実行するクエリが空です。"));
    }
    return Statement(std::make_shared<detail::PreparedStatement>(m_session, text));
}

} // namespace joken::odbc
