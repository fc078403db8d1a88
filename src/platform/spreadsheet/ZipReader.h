#pragma once

// A zip file read whole into memory, for a workbook that serves as a
// template: its entries listed by name and each one's bytes inflated on
// request. A template is a small file (a few sheets, a logo); the rows of a
// report never pass through here.
//
// Every failure throws joken::Error (kind Workbook): a file that is no zip,
// an entry that is damaged or packed in a way that is not stored or deflated.

#include "platform/Error.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

namespace joken::spreadsheet {

class ZipReader
{
public:
    struct Entry
    {
        std::string name;
        std::uint16_t method = 0; // 0 stored, 8 deflated
        std::uint32_t crc = 0;
        std::uint64_t compressed = 0;
        std::uint64_t uncompressed = 0;
        std::uint64_t headerOffset = 0;
    };

    // Reads `path`. Throws when it cannot be read or is no zip file.
    explicit ZipReader(const QString& path);

    const std::vector<Entry>& entries() const { return m_entries; }
    bool contains(const std::string& name) const { return find(name) != nullptr; }
    const Entry* find(const std::string& name) const;
    // The entry's bytes as they were before packing; its CRC checked.
    std::string read(const std::string& name) const;

private:
    [[noreturn]] void damaged(const QString& why) const;

    QString m_path;
    QByteArray m_bytes;
    std::vector<Entry> m_entries;
};

} // namespace joken::spreadsheet
