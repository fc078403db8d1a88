#include "core/connection/Connection.h"

namespace joken {
namespace {

// A driver may repeat what it was given; the password must not reach the
// screen that way.
QString withoutPassword(QString text, const QString& pwd)
{
    if (!pwd.isEmpty()) {
        text.replace(QStringLiteral("PWD=") + pwd, QStringLiteral("PWD=****"), Qt::CaseInsensitive);
    }
    return text;
}

} // namespace

bool connectsStillRunning()
{
    return odbc::Connection::connectThreadsRunning() > 0;
}

void openConnection(odbc::Connection& connection, const ConnectSettings& settings, std::stop_token abandon)
{
    try {
        if (connection.isOpen()) {
            connection.close();
        }
        odbc::ConnectionOptions options;
        options.loginTimeoutSeconds = settings.timeoutSeconds.value_or(0);
        options.queryTimeoutSeconds = settings.timeoutSeconds.value_or(0);
        // A report only reads: whatever PRINT.SQL would change is undone.
        options.readOnly = true;
        options.abandon = std::move(abandon);
        connection.open(odbc::Login { settings.dsn, settings.uid, settings.pwd }, options);
    } catch (const Error& e) {
        QList<Diagnostic> diagnostics = e.diagnostics();
        for (Diagnostic& d : diagnostics) {
            d.message = withoutPassword(d.message, settings.pwd);
        }
        throw Error(e.kind(), withoutPassword(e.description(), settings.pwd), e.place(), diagnostics);
    }
}

} // namespace joken
