#include "connection/Connection.h"

#include "platform/ui/MessageBox.h"

#include <QCoreApplication>

namespace joken {

std::unique_ptr<odbc::Connection> gConnection;
bool gConnected = false;
QString gConnectIniPath;

namespace {

// A driver may repeat what it was given; the password must not reach the
// screen that way.
QString withoutPassword(QString description, const QString& connectionString, const QString& pwd)
{
    description.replace(connectionString, QStringLiteral("DSN=…;UID=…;PWD=****;"));
    if (!pwd.isEmpty()) {
        description.replace(QStringLiteral("PWD=") + pwd, QStringLiteral("PWD=****"), Qt::CaseInsensitive);
    }
    return description;
}

// However the program ends (not only through the main window's unload), the
// connection is closed while the application object still stands.
void closeWhenTheProgramEnds()
{
    static bool registered = false;
    if (!registered && QCoreApplication::instance()) {
        qAddPostRoutine(CloseConnection);
        registered = true;
    }
}

} // namespace

QString BuildConnectionString(const QString& dsn, const QString& uid, const QString& pwd)
{
    return QStringLiteral("DSN=") + dsn + QStringLiteral(";UID=") + uid + QStringLiteral(";PWD=") + pwd
        + QStringLiteral(";");
}

bool OpenConnection(const QString& dsn, const QString& uid, const QString& pwd)
{
    const QString connectionString = BuildConnectionString(dsn, uid, pwd);
    try {
        if (!gConnection) {
            gConnection = std::make_unique<odbc::Connection>();
        }
        if (gConnection->State() != 0) {
            gConnection->Close();
        }
        gConnection->setProvider(QStringLiteral("MSDASQL"));
        gConnection->setConnectionString(connectionString);
        gConnection->Open();
        closeWhenTheProgramEnds();
        return true;
    } catch (const Error& e) {
        ui::showError(withoutPassword(e.description(), connectionString, pwd));
    } catch (const std::exception& e) {
        ui::showError(withoutPassword(QString::fromLocal8Bit(e.what()), connectionString, pwd));
    }
    return false;
}

void CloseConnection()
{
    if (gConnection) {
        try {
            gConnection->Close();
        } catch (...) {
            // closed already, or never opened
        }
    }
    gConnection.reset();
}

} // namespace joken
