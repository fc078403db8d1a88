#pragma once

// Report folders over the items table of tests/batch/sheets/ (its MAIN.INI
// and PRINT.SQL, on the data source "Items"), each new one under `root`.

#include "support/TestData.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <utility>

namespace joken::test {

class ItemsReports
{
public:
    explicit ItemsReports(QString root)
        : m_root(std::move(root))
    {
    }

    // A new folder: the MAIN.INI with `keys` after it, the PRINT.SQL, a
    // CONNECT.INI for "Items", and `files` (name, text) beside them.
    QString make(const QString& keys, const QList<std::pair<QString, QString>>& files = {})
    {
        const QString folder = QDir(m_root).filePath(QStringLiteral("report%1").arg(++m_count));
        QDir().mkpath(folder);
        const QString sheets = sourcePath(QStringLiteral("tests/batch/sheets/"));
        writeText(folder + QStringLiteral("/MAIN.INI"),
            readText(sheets + QStringLiteral("MAIN.INI")) + QLatin1Char('\n') + keys);
        QFile::copy(sheets + QStringLiteral("PRINT.SQL"), folder + QStringLiteral("/PRINT.SQL"));
        writeText(folder + QStringLiteral("/CONNECT.INI"), QStringLiteral("[CONNECT]\nDSN=Items\nUID=\n"));
        for (const auto& [name, text] : files) {
            writeText(folder + QLatin1Char('/') + name, text);
        }
        return folder;
    }

private:
    QString m_root;
    int m_count = 0;
};

} // namespace joken::test
