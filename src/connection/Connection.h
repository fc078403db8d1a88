#pragma once

#include "platform/odbc/Odbc.h"

#include <QString>

#include <memory>

class QWidget;

namespace joken {

extern std::unique_ptr<odbc::Connection> gConnection; // the program's one connection
extern bool gConnected;                               // true once a connection was opened
extern QString gConnectIniPath;                       // full path of CONNECT.INI

// The connection string for the three settings: "DSN=" dsn ";UID=" uid
// ";PWD=" pwd ";", each value as it stands.
QString BuildConnectionString(const QString& dsn, const QString& uid, const QString& pwd);

// Opens gConnection on the data source (closing it first when open); on
// failure shows the "エラー" box with the driver's description and returns
// false. Needs no window.
bool OpenConnection(const QString& dsn, const QString& uid, const QString& pwd);

// Closes and releases gConnection. Never fails, never shows anything.
void CloseConnection();

// Connects with CONNECT.INI, else through the connect dialog, modal over
// parent. Its outcome is gConnected.
void ConnectAtStartup(QWidget* parent);

} // namespace joken
