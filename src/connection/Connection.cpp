#include "connection/Connection.h"

// Placeholder until the connection work lands: the window stays usable.
namespace joken {

std::unique_ptr<odbc::Connection> gConnection;
bool gConnected = false;
QString gConnectIniPath;

bool OpenConnection(const QString&, const QString&, const QString&) { return false; }

void CloseConnection() { gConnection.reset(); }

void ConnectAtStartup(QWidget*) { gConnected = true; }

} // namespace joken
