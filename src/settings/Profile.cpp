#include "settings/Profile.h"

#include "settings/ProfileDocument.h"
#include "settings/RegularFile.h"

#include <QFileInfo>
#include <QHash>
#include <memory>
#include <QSaveFile>
#include <exception>
#include <functional>

namespace joken {
namespace {

// The documents of the active ProfileReadCache (none outside one).
int g_cacheDepth = 0;
QHash<QString, std::shared_ptr<const ProfileDocument>>& cachedDocuments()
{
    static QHash<QString, std::shared_ptr<const ProfileDocument>> documents;
    return documents;
}

void forget(const QString& path)
{
    cachedDocuments().remove(path);
}


// Loads the profile, lets change() edit it and writes it back when it
// changed. A file that is there but cannot be read is left alone rather than
// replaced. The new content goes to a temporary file in the same folder that
// is renamed over the old one, so a failure leaves the old file whole.
void rewriteProfile(
    const QString& path, bool createWhenMissing, const std::function<bool(ProfileDocument&)>& change)
{
    forget(path);
    const FileReadResult read = readRegularFile(path);
    ProfileDocument document;
    if (read.status == FileReadResult::Status::Ok) {
        document = ProfileDocument(read.bytes);
    } else if (read.status != FileReadResult::Status::NotFound || !createWhenMissing || path.isEmpty()
        || QFileInfo(path).exists()) {
        return;
    }
    if (!change(document)) {
        return;
    }
    const QByteArray bytes = document.toBytes();
    if (read.status == FileReadResult::Status::Ok && bytes == read.bytes) {
        return;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return;
    }
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
    }
    file.commit();
}

} // namespace

ProfileReadCache::ProfileReadCache()
{
    ++g_cacheDepth;
}

ProfileReadCache::~ProfileReadCache()
{
    if (--g_cacheDepth == 0) {
        cachedDocuments().clear();
    }
}

QString GetIniValue(const QString& path, const QString& section, const QString& key)
{
    try {
        if (g_cacheDepth > 0) {
            if (const auto cached = cachedDocuments().value(path)) {
                return cached->value(section, key);
            }
        }
        if (!FileExists(path)) {
            return {};
        }
        const FileReadResult read = readRegularFile(path);
        if (read.status != FileReadResult::Status::Ok) {
            return {};
        }
        auto document = std::make_shared<const ProfileDocument>(read.bytes);
        if (g_cacheDepth > 0) {
            cachedDocuments().insert(path, document);
        }
        return document->value(section, key);
    } catch (const std::exception&) {
        return {};
    }
}

void PutIniValue(const QString& path, const QString& section, const QString& key, const QString& value)
{
    try {
        rewriteProfile(path, true, [&](ProfileDocument& document) {
            document.removeKey(section, key);
            return document.appendKey(section, key, value);
        });
    } catch (const std::exception&) {
        // A failed write is lost in silence.
    }
}

void RemoveIniKey(const QString& path, const QString& section, const QString& key)
{
    try {
        rewriteProfile(
            path, false, [&](ProfileDocument& document) { return document.removeKey(section, key); });
    } catch (const std::exception&) {
        // Nothing to report.
    }
}

bool FileExists(const QString& path)
{
    try {
        QString name = path;
        if (name.endsWith(QLatin1Char('/'))) {
            name.chop(1);
        }
        return canOpenRegularFile(name);
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace joken
