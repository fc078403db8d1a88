#pragma once

#include <QByteArray>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

namespace joken {

// Watches MAIN.INI for its author. Editors save in several ways (writing in
// place, or writing a new file and renaming it over the old one, which ends
// a watch on the old file): the folder is watched too and the file watched
// again whenever it is back. A change is told once things have settled, and
// only when the file's bytes differ from the ones remembered last.
class DefinitionWatcher : public QObject
{
    Q_OBJECT
public:
    DefinitionWatcher(const QString& mainIniPath, QObject* parent);

    // The file as it is now is the one the window shows.
    void rememberCurrent();

Q_SIGNALS:
    void changed();

private:
    void stirred();
    void settle();
    QByteArray currentDigest() const;

    QString m_path;
    QFileSystemWatcher m_watcher;
    QTimer m_settle;
    QByteArray m_digest;
};

} // namespace joken
