#pragma once

#include "platform/odbc/Odbc.h"

#include <QString>

#include <memory>

class QWidget;

namespace joken {

extern std::unique_ptr<odbc::Connection> gConnection; // the program's one connection
extern bool gConnected;                               // true once a connection was opened
extern QString gConnectIniPath;                       // full path of CONNECT.INI

// Opens gConnection on the data source; on failure shows the "エラー" box
// with the driver's description and returns false.
bool OpenConnection(const QString& dsn, const QString& uid, const QString& pwd);

// Closes and releases gConnection. Never fails, never shows anything.
void CloseConnection();

// Connects with CONNECT.INI, else through the connect dialog over parent.
void ConnectAtStartup(QWidget* parent);

} // namespace joken
