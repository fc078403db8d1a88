#include "platform/odbc/Cursor.h"
#include "platform/odbc/Odbc.h"
#include "platform/odbc/PreparedStatement.h"

namespace joken::odbc {

Statement::Statement(std::shared_ptr<detail::PreparedStatement> prepared)
    : m_prepared(std::move(prepared))
{
}
Statement::Statement(Statement&&) noexcept = default;
Statement& Statement::operator=(Statement&&) noexcept = default;
Statement::~Statement() = default;

const QString& Statement::text() const
{
    return m_prepared->text();
}

int Statement::parameterCount() const
{
    return m_prepared->parameterCount();
}

bool Statement::isUsable() const
{
    return m_prepared && m_prepared->statement().alive();
}

Cursor Statement::execute(const std::vector<ParameterValue>& values)
{
    if (!m_prepared->statement().alive()) {
        throw Error(ErrorKind::Usage,
            QStringLiteral("クエリの接続は閉じられています。接続し直してから準備し直してください。"));
    }
    // A cursor closed part-way leaves some drivers (SQLite's, reading step
    // by step) where it stopped, and the next run would start there: such a
    // statement is prepared afresh.
    if (!m_prepared->reusable()) {
        m_prepared->closeCursor(); // the cursor of the run before ends here, as with a reused statement
        m_prepared = std::make_shared<detail::PreparedStatement>(
            m_prepared->statement().session(), m_prepared->text());
    }
    // Parameter numbers are shown counted from 1, like the markers in the text.
    const int count = parameterCount();
    if (static_cast<int>(values.size()) > count) {
        throw Error(ErrorKind::Database,
            QStringLiteral("パラメータ %1 はありません（このクエリのパラメータは %2 個です）。")
                .arg(count + 1)
                .arg(count));
    }
    if (static_cast<int>(values.size()) < count) {
        throw Error(ErrorKind::Database,
            QStringLiteral("パラメータ %1 に値が設定されていません（このクエリのパラメータは %2 個です）。")
                .arg(values.size() + 1)
                .arg(count));
    }
    auto impl = std::make_unique<Cursor::Impl>();
    auto wait = std::make_unique<detail::FirstRowWait>(m_prepared->statement());
    try {
        wait->run([&] { impl->open(m_prepared, values); });
    } catch (...) {
        impl->close();
        throw;
    }
    impl->firstRow = std::move(wait); // until the first fetch has returned
    return Cursor(std::move(impl));
}

} // namespace joken::odbc
