#include "core/connection/ConnectSettings.h"

#include "core/settings/Profile.h"
#include "core/settings/RegularFile.h"
#include "platform/Error.h"
#include "platform/credentials/Credentials.h"

namespace joken {
namespace {
const QString kSection = QStringLiteral("CONNECT");
const QString kDsn = QStringLiteral("DSN");
const QString kUid = QStringLiteral("UID");
const QString kPwd = QStringLiteral("PWD");
const QString kTimeout = QStringLiteral("TIMEOUT");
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

int LoadConnectTimeout(const QString& iniPath)
{
    const QString value = GetIniValue(iniPath, kSection, kTimeout);
    if (value.trimmed().isEmpty()) {
        return 0;
    }
    bool ok = false;
    const int seconds = value.trimmed().toInt(&ok);
    if (!ok || seconds < 0) {
        throw Error(ErrorKind::InvalidSetting,
            QStringLiteral("CONNECT.INI [CONNECT] TIMEOUT = \"%1\"\n"
                           "待ち時間は 0 以上の秒数で書いてください（0 は上限なし）。")
                .arg(value),
            ErrorPlace { iniPath, kSection, kTimeout, value });
    }
    return seconds;
}

ConnectSettings LoadConnectNames(const QString& iniPath)
{
    return ConnectSettings { GetIniValue(iniPath, kSection, kDsn), GetIniValue(iniPath, kSection, kUid), {},
        LoadConnectTimeout(iniPath) };
}

ConnectSettings LoadConnectSettings(const QString& iniPath)
{
    ConnectSettings settings = LoadConnectNames(iniPath);
    settings.pwd = ReadSavedPassword(iniPath);
    return settings;
}

void SaveConnectSettings(const QString& iniPath, const ConnectSettings& settings)
{
    const ErrorPlace place { iniPath, kSection, {}, {} };
    switch (writeTargetOf(iniPath)) {
    case WriteTarget::Link:
        throw Error(ErrorKind::File,
            QStringLiteral("接続の設定を保存しませんでした: %1 はシンボリックリンクです。\n"
                           "設定はレポート フォルダーの中の普通のファイルにだけ保存します。"
                           "リンクを消すか、普通のファイルに置き換えてください。")
                .arg(iniPath),
            place);
    case WriteTarget::Other:
        throw Error(ErrorKind::File,
            QStringLiteral("接続の設定を保存しませんでした: %1 は普通のファイルではありません"
                           "（フォルダーや装置など）。")
                .arg(iniPath),
            place);
    case WriteTarget::Missing:
    case WriteTarget::RegularFile:
    case WriteTarget::Unknown:
        break;
    }
    PutIniValue(iniPath, kSection, kDsn, settings.dsn);
    PutIniValue(iniPath, kSection, kUid, settings.uid);
    RemoveIniKey(iniPath, kSection, kPwd);
    credentials::StorePassword(iniPath, settings.pwd);
}

} // namespace joken
