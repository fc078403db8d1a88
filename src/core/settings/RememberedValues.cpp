/*
 * Stores a list of values for each report folder as a JSON file in the user's state folder, and
 * reads it back. The file name is derived from the folder's canonical path, and the path itself is
 * stored inside so that a reader can check whose values it holds. Reading treats a missing or
 * unusable file as no values, while saving throws Error when the file cannot be written. The two
 * functions share no state and have to agree on the JSON member names.
 */
#include "core/settings/RememberedValues.h"

#include "platform/Error.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace joken {
namespace {

// The same folder reached by a link or by "..": one file.
QString canonicalFolder(const QString& reportFolder)
{
    const QFileInfo info(reportFolder);
    // Empty when the folder does not exist. The fallback then removes "." and ".." from the
    // absolute path but does not resolve links.
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// With XDG_STATE_HOME unset and the home folder /home/u, this gives /home/u/.local/state/joken.
QString stateFolder()
{
    // The XDG rule: a relative or empty XDG_STATE_HOME is ignored.
    const QString configured = qEnvironmentVariable("XDG_STATE_HOME");
    const QString base = QDir::isAbsolutePath(configured) ? configured
                                                          : QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/joken");
}

// The folder's values are for this user alone.
bool makePrivateFolder(const QString& path)
{
    if (QFileInfo(path).isDir()) {
        return true;
    }
    if (!QDir().mkpath(path)) {
        return false;
    }
    // mkpath() may have made parents such as ~/.local/state as well. Their permissions are left
    // alone, since other programs keep their state there too.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}

} // namespace

QString rememberedValuesPath(const QString& reportFolder)
{
    // The hash gives a name of fixed length without "/", whatever the path contains. The first 32
    // hex digits stand for 16 of its 32 bytes. Files already saved would no longer be found if
    // this derivation changed.
    const QByteArray hash
        = QCryptographicHash::hash(canonicalFolder(reportFolder).toUtf8(), QCryptographicHash::Sha256).toHex();
    return stateFolder() + QLatin1Char('/') + QString::fromLatin1(hash.left(32)) + QStringLiteral(".json");
}

QList<RememberedValue> readRememberedValues(const QString& reportFolder)
{
    QFile file(rememberedValuesPath(reportFolder));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QJsonParseError parsed;
    // At most 1 << 24 bytes (16 MiB) are read. A longer file is cut there, which normally leaves
    // broken JSON and so no values.
    const QJsonDocument document = QJsonDocument::fromJson(file.read(1 << 24), &parsed);
    const QJsonObject root = document.object();
    // The name holds only part of the hash, so the stored path decides whether the values belong
    // to this folder.
    if (parsed.error != QJsonParseError::NoError
        || root.value(QStringLiteral("folder")).toString() != canonicalFolder(reportFolder)) {
        return {};
    }
    QList<RememberedValue> values;
    for (const QJsonValue& entry : root.value(QStringLiteral("values")).toArray()) {
        const QJsonObject o = entry.toObject();
        const QJsonValue index = o.value(QStringLiteral("index"));
        const QJsonValue type = o.value(QStringLiteral("type"));
        const QJsonValue text = o.value(QStringLiteral("text"));
        if (!index.isDouble() || !type.isString() || !text.isString()) {
            continue; // a damaged entry: that control keeps its default
        }
        QStringList checked;
        // A missing "checked" reads as an empty array, which fits saveRememberedValues(): it
        // leaves the member out when the list is empty.
        for (const QJsonValue& ticked : o.value(QStringLiteral("checked")).toArray()) {
            checked << ticked.toString();
        }
        values << RememberedValue { index.toInt(), type.toString(), text.toString(), checked };
    }
    return values;
}

void saveRememberedValues(const QString& reportFolder, const QList<RememberedValue>& values)
{
    const QString path = rememberedValuesPath(reportFolder);
    QJsonArray entries;
    for (const RememberedValue& v : values) {
        QJsonObject entry { { QStringLiteral("index"), v.index }, { QStringLiteral("type"), v.typeWord },
            { QStringLiteral("text"), v.text } };
        if (!v.checked.isEmpty()) {
            entry.insert(QStringLiteral("checked"), QJsonArray::fromStringList(v.checked));
        }
        entries.append(entry);
    }
    const QJsonObject root { { QStringLiteral("folder"), canonicalFolder(reportFolder) },
        { QStringLiteral("values"), entries } };
    QSaveFile file(path);
    // The folder has to exist before open(), because QSaveFile puts its temporary file beside the
    // target. The chain stops at the first failure, and without a successful commit() an earlier
    // file stays as it was.
    const bool saved = makePrivateFolder(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly)
        && file.write(QJsonDocument(root).toJson()) >= 0 && file.commit();
    if (!saved) {
        const QString reason = file.errorString();
        throw Error(ErrorKind::File,
            QStringLiteral("前回の条件を保存できませんでした: %1（%2）").arg(path, reason),
            ErrorPlace { path, {}, {}, {} });
    }
}

} // namespace joken
