#include "platform/odbc/Internals.h"

namespace joken::odbc {

Command::Command()
    : m_impl(std::make_unique<Impl>())
{
}
Command::~Command() = default;

// Setting the connection or the text only records it, so a command that is
// bound again before every run costs nothing until it is used; the prepared
// statement is kept when both are unchanged.
void Command::setActiveConnection(Connection* connection)
{
    m_impl->connection = connection;
}

Connection* Command::ActiveConnection() const
{
    return m_impl->connection;
}

void Command::setCommandText(const QString& text)
{
    m_impl->text = text;
    m_impl->values.clear(); // values belong to one binding of the text
}

QString Command::CommandText() const
{
    return m_impl->text;
}

Parameter Command::Parameters(int k)
{
    return Parameter(*this, k);
}

void Parameter::setValue(const ParameterValue& value)
{
    m_command->impl().assign(m_ordinal, value);
}

detail::PreparedStatement& Command::Impl::prepare()
{
    if (!connection) {
        throw Error(QStringLiteral("コマンドに接続が設定されていません。"));
    }
    const std::shared_ptr<detail::Session>& session = connection->impl().session;
    if (!session || !session->connected()) {
        throw Error(QStringLiteral("データベースに接続していません。"));
    }
    if (prepared && prepared->reusableOn(session.get()) && prepared->text() == text) {
        return *prepared;
    }
    prepared.reset();
    if (text.trimmed().isEmpty()) {
        throw Error(QStringLiteral("実行するクエリが空です。"));
    }
    prepared = std::make_shared<detail::PreparedStatement>(session, text);
    return *prepared;
}

void Command::Impl::assign(int ordinal, const ParameterValue& value)
{
    const int count = prepare().parameterCount();
    if (ordinal < 0 || ordinal >= count) {
        // Ordinals are shown counted from 1, like the markers in the text.
        throw Error(QStringLiteral("パラメータ %1 はありません（このクエリのパラメータは %2 個です）。")
                        .arg(ordinal + 1)
                        .arg(count));
    }
    values.resize(static_cast<std::size_t>(count));
    values[static_cast<std::size_t>(ordinal)] = value;
}

std::shared_ptr<detail::PreparedStatement> Command::Impl::execute(std::uint64_t& run)
{
    detail::PreparedStatement& statement = prepare();
    const int count = statement.parameterCount();
    std::vector<ParameterValue> bound;
    bound.reserve(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        const auto i = static_cast<std::size_t>(k);
        if (i >= values.size() || !values[i]) {
            throw Error(QStringLiteral(
                "パラメータ %1 に値が設定されていません（このクエリのパラメータは %2 個です）。")
                            .arg(k + 1)
                            .arg(count));
        }
        bound.push_back(*values[i]);
    }
    run = statement.execute(bound);
    return prepared;
}

} // namespace joken::odbc
