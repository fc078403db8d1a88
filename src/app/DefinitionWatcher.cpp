#include "app/DefinitionWatcher.h"

#include "core/settings/RegularFile.h"

#include <QCryptographicHash>
#include <QFileInfo>

namespace joken {
namespace {

// Editors write a file in steps; the change is looked at once they are done.
constexpr int kSettleMs = 250;

} // namespace

DefinitionWatcher::DefinitionWatcher(const QString& mainIniPath, QObject* parent)
    : QObject(parent)
    , m_path(mainIniPath)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    connect(&m_settle, &QTimer::timeout, this, &DefinitionWatcher::settle);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &DefinitionWatcher::stirred);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &DefinitionWatcher::stirred);
    m_watcher.addPath(QFileInfo(m_path).absolutePath());
    if (QFileInfo::exists(m_path)) {
        m_watcher.addPath(m_path);
    }
    rememberCurrent();
}

void DefinitionWatcher::rememberCurrent()
{
    m_digest = currentDigest();
}

void DefinitionWatcher::stirred()
{
    m_settle.start();
}

void DefinitionWatcher::settle()
{
    // A file replaced by a rename is a new file: watch it again.
    if (!m_watcher.files().contains(m_path) && QFileInfo::exists(m_path)) {
        m_watcher.addPath(m_path);
    }
    const QByteArray digest = currentDigest();
    if (digest.isEmpty() || digest == m_digest) {
        return; // gone for the moment, or the same bytes saved again
    }
    m_digest = digest;
    Q_EMIT changed();
}

QByteArray DefinitionWatcher::currentDigest() const
{
    const FileReadResult read = readRegularFile(m_path);
    if (read.status != FileReadResult::Status::Ok) {
        return {};
    }
    return QCryptographicHash::hash(read.bytes, QCryptographicHash::Sha256);
}

} // namespace joken
