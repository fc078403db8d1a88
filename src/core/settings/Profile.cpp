#include "core/settings/Profile.h"

#include "core/settings/ProfileDocument.h"
#include "core/settings/RegularFile.h"
#include "platform/Error.h"

#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <exception>
#include <functional>
#include <memory>

namespace joken {
namespace {

// Why a save failed, in words for the user.
QString saveFailureReason(const QSaveFile& file)
{
    switch (file.error()) {
    case QFileDevice::PermissionsError:
        return QStringLiteral("アクセスが拒否されました。");
    case QFileDevice::ResourceError:
        return QStringLiteral("ディスクの空き容量が足りません。");
    default:
        return file.errorString();
    }
}

// Loads the profile, lets change() edit it and writes it back when it
// changed. A file that is there but cannot be read is left alone rather than
// replaced. The new content goes to a temporary file in the same folder that
// is renamed over the old one, so a failure leaves the old file whole.
// Every way the file is not written throws Error (File) with `place`.
void rewriteProfile(
    const ErrorPlace& place, bool createWhenMissing, const std::function<bool(ProfileDocument&)>& change)
{
    const QString& path = place.file;
    const auto fail = [&](const QString& why) {
        throw Error(ErrorKind::File, QStringLiteral("%1 に書き込めませんでした。\n%2").arg(path, why), place);
    };
    if (path.isEmpty()) {
        throw Error(ErrorKind::File, QStringLiteral("書き込む設定ファイルの名前がありません。"), place);
    }
    // Only a regular file is rewritten: the new file would replace a link,
    // and a link's target (a file anywhere, ~/.profile say) is never written.
    switch (writeTargetOf(path)) {
    case WriteTarget::Link:
        fail(QStringLiteral("シンボリックリンクを通しては書き込みません。"));
        break;
    case WriteTarget::Other:
        fail(QStringLiteral("普通のファイルではありません（フォルダーや装置など）。"));
        break;
    case WriteTarget::Missing:
    case WriteTarget::RegularFile:
    case WriteTarget::Unknown:
        break;
    }
    const FileReadResult read = readRegularFile(path);
    ProfileDocument document;
    if (read.status == FileReadResult::Status::Ok) {
        document = ProfileDocument(read.bytes);
    } else if (read.status != FileReadResult::Status::NotFound) {
        throw Error(ErrorKind::File, describeReadFailure(read, path), place);
    } else if (!createWhenMissing) {
        return; // nothing there to change
    } else if (QFileInfo(path).exists()) {
        fail(QStringLiteral("普通のファイルではありません（フォルダーや装置など）。"));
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
        fail(saveFailureReason(file));
    }
    if (file.write(bytes) != bytes.size()) {
        const QString why = saveFailureReason(file);
        file.cancelWriting();
        fail(why);
    }
    if (!file.commit()) {
        fail(saveFailureReason(file));
    }
}

} // namespace

ProfileSnapshot::ProfileSnapshot(const QString& path)
    : m_path(path)
{
    try {
        if (!fileExists(path)) {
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

QString iniValue(const QString& path, const QString& section, const QString& key)
{
    return ProfileSnapshot(path).value(section, key);
}

void putIniValue(const QString& path, const QString& section, const QString& key, const QString& value)
{
    editIniSection(path, section, { IniEdit { key, value } });
}

void removeIniKey(const QString& path, const QString& section, const QString& key)
{
    editIniSection(path, section, { IniEdit { key, std::nullopt } });
}

void editIniSection(const QString& path, const QString& section, const QList<IniEdit>& edits)
{
    if (edits.isEmpty()) {
        return;
    }
    // The place names the first key; values stay out of it (a password may be one).
    const ErrorPlace place { path, section, edits.first().key, {} };
    const bool writes = std::any_of(
        edits.cbegin(), edits.cend(), [](const IniEdit& edit) { return edit.value.has_value(); });
    try {
        rewriteProfile(place, writes, [&](ProfileDocument& document) {
            bool changed = false;
            for (const IniEdit& edit : edits) {
                changed = document.removeKey(section, edit.key) || changed;
                if (edit.value) {
                    changed = document.appendKey(section, edit.key, *edit.value) || changed;
                }
            }
            return changed;
        });
    } catch (const Error&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw Error(ErrorKind::OutOfMemory,
            QStringLiteral("%1 に書き込めませんでした。\nメモリが不足しています。").arg(path), place);
    }
}

bool fileExists(const QString& path)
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
