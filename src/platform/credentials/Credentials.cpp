#include "platform/credentials/Credentials.h"

#include "platform/credentials/SealedStore.h"
#include "platform/credentials/SecretService.h"

#include <QDir>
#include <QFileInfo>

namespace joken::credentials {

QString SettingsFileKey(const QString& settingsFile)
{
    const QFileInfo info(QDir::cleanPath(QDir::current().absoluteFilePath(settingsFile)));
    const QString folder = info.dir().canonicalPath();
    return folder.isEmpty() ? info.filePath() : QDir(folder).filePath(info.fileName());
}

bool StorePassword(const QString& settingsFile, const QString& password)
{
    const QString key = SettingsFileKey(settingsFile);
    const SealedStore sealed = SealedStore::forCurrentUser();
    if (secret_service::Available() && secret_service::Store(key, password)) {
        sealed.remove(key); // an older copy sealed while no keyring answered
        return true;
    }
    return sealed.store(key, password);
}

std::optional<QString> LoadPassword(const QString& settingsFile)
{
    const QString key = SettingsFileKey(settingsFile);
    if (secret_service::Available()) {
        if (auto password = secret_service::Lookup(key)) {
            return password;
        }
    }
    return SealedStore::forCurrentUser().load(key);
}

} // namespace joken::credentials
