#include "core/settings/Profile.h"

#include "core/settings/ProfileDocument.h"
#include "core/settings/RegularFile.h"

#include <QFileInfo>
#include <QSaveFile>
#include <exception>
#include <functional>
#include <memory>

namespace joken {
namespace {

// Loads the profile, lets change() edit it and writes it back when it
// changed. A file that is there but cannot be read is left alone rather than
// replaced. The new content goes to a temporary file in the same folder that
// is renamed over the old one, so a failure leaves the old file whole.
void rewriteProfile(
    const QString& path, bool createWhenMissing, const std::function<bool(ProfileDocument&)>& change)
{
    // Only a regular file is rewritten: the new file would replace a link,
    // and a link's target (a file anywhere, ~/.profile say) is never written.
    const WriteTarget target = writeTargetOf(path);
    if (target != WriteTarget::RegularFile && target != WriteTarget::Missing) {
        return;
    }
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

ProfileSnapshot::ProfileSnapshot(const QString& path)
    : m_path(path)
{
    try {
        if (!FileExists(path)) {
            return;
        }
        const FileReadResult read = readRegularFile(path);
        if (read.status == FileReadResult::Status::Ok) {
            m_document = std::make_unique<const ProfileDocument>(read.bytes);
        }
    } catch (const std::exception&) {
        m_document.reset(); // reads as a missing file
    }
}

ProfileSnapshot::~ProfileSnapshot() = default;
ProfileSnapshot::ProfileSnapshot(ProfileSnapshot&&) noexcept = default;
ProfileSnapshot& ProfileSnapshot::operator=(ProfileSnapshot&&) noexcept = default;

QString ProfileSnapshot::value(const QString& section, const QString& key) const
{
    try {
        return m_document ? m_document->value(section, key) : QString();
    } catch (const std::exception&) {
        return {};
    }
}

QString GetIniValue(const QString& path, const QString& section, const QString& key)
{
    return ProfileSnapshot(path).value(section, key);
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
