/*
 * Opens, closes and cancels one session with a data source and prepares statements on it. open()
 * connects a new session and stores it in m_session only once it is up; close() takes it out
 * again. Both change the pointer under m_sessionLock, so that cancel() can copy it from another
 * thread. The other calls read it without the lock, so they belong on the thread that opens and
 * closes.
 */
#include "platform/odbc/ConnectAttempt.h"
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
    // A limit of 10 seconds becomes 11 for the driver, while 0, no limit, has to stay 0.
    detail::SessionOptions sessionOptions;
    // The driver's own limit a second after ours, so that the user hears of
    // ours (libpq's rounds to whole seconds and may end a second early).
    sessionOptions.loginTimeoutSeconds
        = options.loginTimeoutSeconds > 0 ? options.loginTimeoutSeconds + 1 : 0;
    sessionOptions.queryTimeoutSeconds = options.queryTimeoutSeconds;
    sessionOptions.readOnly = options.readOnly;
    detail::connectWithin(session, login, sessionOptions, options.loginTimeoutSeconds, options.abandon);
    // Reached only after a successful connect: a throw leaves m_session as it was, and the lock is
    // not held during the wait.
    const std::lock_guard<std::mutex> lock(m_sessionLock);
    m_session = std::move(session);
}

int Connection::connectThreadsRunning() noexcept
{
    return detail::connectThreadsRunning();
}

void Connection::cancel() noexcept
{
    std::shared_ptr<detail::Session> session;
    {
        // The copy keeps the session alive for the call below even if close() empties m_session
        // meanwhile.
        const std::lock_guard<std::mutex> lock(m_sessionLock);
        session = m_session;
    }
    if (session) {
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
    std::shared_ptr<detail::Session> session;
    {
        const std::lock_guard<std::mutex> lock(m_sessionLock);
        session = std::move(m_session);
    }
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
