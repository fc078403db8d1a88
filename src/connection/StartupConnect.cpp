/*
 * Tries the saved settings first and falls back to the connect dialog when the file is missing or
 * the connection fails; in the second case OpenConnection has already shown its error box.
 */
#include "connection/ConnectDialog.h"
#include "connection/ConnectSettings.h"
#include "connection/Connection.h"
#include "settings/Profile.h"
#include "settings/ProgramDirectory.h"

namespace joken {

void ConnectAtStartup(QWidget* parent)
{
    gConnectIniPath = ConnectIniPathIn(programDirectory());
    if (FileExists(gConnectIniPath)) {
        const ConnectSettings saved = LoadConnectSettings(gConnectIniPath);
        if (OpenConnection(saved.dsn, saved.uid, saved.pwd)) {
            gConnected = true;
            return;
        }
    }
    ConnectDialog dialog(parent);
    dialog.exec();
}

} // namespace joken
