#include "core/connection/ConnectSettings.h"

#include "core/settings/Profile.h"
#include "platform/credentials/Credentials.h"

namespace joken {
namespace {
const QString kSection = QStringLiteral("CONNECT");
const QString kDsn = QStringLiteral("DSN");
const QString kUid = QStringLiteral("UID");
const QString kPwd = QStringLiteral("PWD");
} // namespace

QString ConnectIniPathIn(const QString& programDir)
{
    return programDir + QStringLiteral("/CONNECT.INI");
}

QString ReadSavedPassword(const QString& iniPath)
{
    if (!FileExists(iniPath)) {
        return {}; // no settings file, no settings: a password kept for it is stale
    }
    const QString inFile = GetIniValue(iniPath, kSection, kPwd);
    if (!inFile.isEmpty()) {
        return inFile;
    }
    return credentials::LoadPassword(iniPath).value_or(QString());
}

ConnectSettings LoadConnectNames(const QString& iniPath)
{
    return ConnectSettings { GetIniValue(iniPath, kSection, kDsn), GetIniValue(iniPath, kSection, kUid), {} };
}

ConnectSettings LoadConnectSettings(const QString& iniPath)
{
    ConnectSettings settings = LoadConnectNames(iniPath);
    settings.pwd = ReadSavedPassword(iniPath);
    return settings;
}

void SaveConnectSettings(const QString& iniPath, const ConnectSettings& settings)
{
    PutIniValue(iniPath, kSection, kDsn, settings.dsn);
    PutIniValue(iniPath, kSection, kUid, settings.uid);
    RemoveIniKey(iniPath, kSection, kPwd);
    credentials::StorePassword(iniPath, settings.pwd);
}

} // namespace joken
