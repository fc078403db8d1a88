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

// The file's text (UTF-8), or "<missing>" when it cannot be read.
inline QString readText(const QString& path)
{
    return QString::fromUtf8(readAll(path));
}

// Writes the file whole (made or emptied first); a failure fails the test.
inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate),
        qPrintable(path + QStringLiteral(": ") + f.errorString()));
    QCOMPARE(f.write(bytes), bytes.size());
}

// The same with text, written as UTF-8.
inline void writeText(const QString& path, const QString& text)
{
    writeFile(path, text.toUtf8());
}

// Makes the folder and any missing above it; a failure fails the test.
inline void makeFolder(const QString& path)
{
    QVERIFY2(QDir().mkpath(path), qPrintable(path));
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
