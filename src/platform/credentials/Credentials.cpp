/*
 * Keeps and finds the password that belongs to a settings file, trying the desktop's keyring
 * before the sealed file. Saving and loading both turn the file name into the same key first, so a
 * password saved under one spelling is found under another. A keyring that fails does not end a
 * save: the reason is remembered and the sealed store takes over.
 */
#include "platform/credentials/Credentials.h"

#include "platform/Error.h"
#include "platform/credentials/SealedStore.h"
#include "platform/credentials/SecretService.h"

#include <QDir>
#include <QFileInfo>

namespace joken::credentials {

QString settingsFileKey(const QString& settingsFile)
{
    const QFileInfo info(QDir::cleanPath(QDir::current().absoluteFilePath(settingsFile)));
    // canonicalPath() is empty for a folder that does not exist, hence the fallback to the plain
    // absolute path. With /home/u/r linked to /data/r, r/CONNECT.INI becomes /data/r/CONNECT.INI;
    // a link in the file name itself is not resolved.
    const QString folder = info.dir().canonicalPath();
    return folder.isEmpty() ? info.filePath() : QDir(folder).filePath(info.fileName());
}

QString KeptPassword::keyringProblem() const
{
    const QString words = keyringWords.isEmpty() ? QString() : QStringLiteral("（%1）").arg(keyringWords);
    switch (keyring) {
    case Keyring::Locked:
        return QStringLiteral("デスクトップのキーリングがロックされていて、パスワードを保存できませんでした%1。")
            .arg(words);
    case Keyring::Refused:
        return QStringLiteral("デスクトップのキーリングがパスワードの保存を拒否しました%1。").arg(words);
    case Keyring::Absent:
    case Keyring::Kept:
        break;
    }
    return {};
}

KeptPassword storePassword(const QString& settingsFile, const QString& password)
{
    const QString key = settingsFileKey(settingsFile);
    const SealedStore sealed = SealedStore::forCurrentUser();
    KeptPassword kept;
    if (secret_service::available()) {
        const secret_service::StoreAnswer answer = secret_service::store(key, password);
        switch (answer.kind) {
        case secret_service::StoreAnswer::Kind::Kept:
            sealed.remove(key); // an older copy sealed while no keyring answered
            kept.keyring = KeptPassword::Keyring::Kept;
            return kept;
        case secret_service::StoreAnswer::Kind::Locked:
            kept.keyring = KeptPassword::Keyring::Locked;
            break;
        case secret_service::StoreAnswer::Kind::Refused:
        case secret_service::StoreAnswer::Kind::NoAnswer:
            kept.keyring = KeptPassword::Keyring::Refused;
            break;
        }
        kept.keyringWords = answer.words;
    }
    try {
        kept.sealedFile = sealed.store(key, password);
    } catch (const Error& e) {
        // Empty when no keyring answered, so the message then speaks of the sealed file alone.
        const QString keyring = kept.keyringProblem();
        const QString sealedText = keyring.isEmpty()
            ? QStringLiteral("パスワードを暗号化したファイルに保存できませんでした。\n")
            : keyring + QStringLiteral("\n暗号化したファイルにも保存できませんでした。\n");
        // Rethrown as Credentials whatever kind the sealed store threw, with its place kept.
        throw Error(ErrorKind::Credentials, sealedText + e.description(), e.place());
    }
    return kept;
}

std::optional<QString> loadPassword(const QString& settingsFile, bool* keyringLocked)
{
    const QString key = settingsFileKey(settingsFile);
    bool locked = false;
    if (secret_service::available()) {
        secret_service::LookupAnswer answer = secret_service::lookup(key);
        if (answer.password) {
            return answer.password;
        }
        locked = answer.locked;
    }
    // Tried after a locked keyring too, since storePassword falls back to this copy then.
    std::optional<QString> sealed = SealedStore::forCurrentUser().load(key);
    if (keyringLocked) {
        *keyringLocked = locked && !sealed;
    }
    return sealed;
}

} // namespace joken::credentials
