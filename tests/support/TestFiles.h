#pragma once

// Small file helpers shared by the tests.

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStringList>
#include <QTest>

namespace joken::test {

// The file's bytes, or "<missing>" when it cannot be read.
inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Every file below the folder (hidden ones too) whose bytes contain `bytes`.
inline QStringList filesContaining(const QString& folder, const QByteArray& bytes)
{
    QStringList hits;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(bytes)) {
            hits << f.fileName();
        }
    }
    return hits;
}

inline QStringList filesContaining(const QString& folder, const QString& text)
{
    return filesContaining(folder, text.toUtf8());
}

inline bool anyFileContains(const QString& folder, const QByteArray& bytes)
{
    return !filesContaining(folder, bytes).isEmpty();
}

inline bool anyFileContains(const QString& folder, const QString& text)
{
    return anyFileContains(folder, text.toUtf8());
}

inline bool anyFileContains(const QString& folder, const char* bytes)
{
    return anyFileContains(folder, QByteArray(bytes));
}

} // namespace joken::test
