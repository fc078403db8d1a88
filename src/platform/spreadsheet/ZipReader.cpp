/*
 * Reads the container from its end: the constructor loads the file, finds the end record, and
 * walks the central directory into m_entries. read() later looks an entry up there, steps over its
 * local header to the packed bytes, unpacks them and compares the checksum. Sizes, method and CRC
 * come from the central directory, not the local header. Bad contents leave through damaged(),
 * which throws, so a failed constructor leaves no half-filled reader.
 */
#include "platform/spreadsheet/ZipReader.h"

#include <QFile>
#include <cstring>
#include <zlib.h>

namespace joken::spreadsheet {
namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kEnd64Signature = 0x06064b50;
constexpr std::uint32_t kEnd64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
// A template larger than this is no template.
constexpr qint64 kLargestTemplate = 512LL << 20;

// Starts with the highest byte, so 50 4B 05 06 reads as 0x06054b50. The cast keeps bytes from 0x80
// up from being sign-extended. It checks no bounds; p must have that many bytes.
std::uint64_t little(const char* p, int bytes)
{
    std::uint64_t v = 0;
    for (int k = bytes - 1; k >= 0; --k) {
        v = (v << 8) | static_cast<unsigned char>(p[k]);
    }
    return v;
}

} // namespace

ZipReader::ZipReader(const QString& path)
    : m_path(path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Failing to open is reported as kind File, unlike bad contents, which damaged() reports
        // as kind Workbook.
        throw Error(ErrorKind::File,
            QStringLiteral("ファイル「%1」を開けません: %2").arg(path, file.errorString()),
            ErrorPlace { path, {}, {}, {} });
    }
    // Checked before readAll(), so an oversized file is not loaded first.
    if (file.size() > kLargestTemplate) {
        damaged(QStringLiteral("ファイルが大きすぎます"));
    }
    m_bytes = file.readAll();
    const auto size = static_cast<std::uint64_t>(m_bytes.size());
    const char* data = m_bytes.constData();
    // The end record is in the last 64 KiB + 22 bytes (its comment at most 65,535).
    if (size < 22) {
        damaged(QStringLiteral("zip ファイルではありません"));
    }
    std::uint64_t end = size - 22;
    // For a file of 100,000 bytes the search runs from 99,978 down to 34,443. For a short file it
    // stops at 0, which keeps the unsigned subtraction from wrapping.
    const std::uint64_t lowest = size > 22 + 65535 ? size - 22 - 65535 : 0;
    for (;; --end) {
        // The signature is tested before the limit, so the lowest position is tried too. Going
        // backwards, the signature nearest the end of the file wins.
        if (little(data + end, 4) == kEndSignature) {
            break;
        }
        if (end == lowest) {
            damaged(QStringLiteral("zip ファイルではありません"));
        }
    }
    std::uint64_t count = little(data + end + 10, 2);
    std::uint64_t directory = little(data + end + 16, 4);
    // All ones in either field means that the real value is in the 64-bit end record. The locator
    // for it occupies the 20 bytes just before the ordinary end record; if it is absent, the
    // values are used as they stand.
    if ((count == 0xFFFF || directory == 0xFFFFFFFF) && end >= 20
        && little(data + end - 20, 4) == kEnd64LocatorSignature) {
        const std::uint64_t end64 = little(data + end - 20 + 8, 8);
        if (end64 + 56 > size || little(data + end64, 4) != kEnd64Signature) {
            damaged(QStringLiteral("zip64 の終わりの記録が壊れています"));
        }
        count = little(data + end64 + 32, 8);
        directory = little(data + end64 + 48, 8);
    }
    std::uint64_t at = directory;
    for (std::uint64_t i = 0; i < count; ++i) {
        // The fixed part of a directory record is 46 bytes. Its presence is checked before its
        // fields are read, and the variable parts are checked before the name is copied.
        if (at + 46 > size || little(data + at, 4) != kCentralSignature) {
            damaged(QStringLiteral("中央ディレクトリが壊れています"));
        }
        Entry e;
        e.method = static_cast<std::uint16_t>(little(data + at + 10, 2));
        e.crc = static_cast<std::uint32_t>(little(data + at + 16, 4));
        e.compressed = little(data + at + 20, 4);
        e.uncompressed = little(data + at + 24, 4);
        const std::uint64_t nameSize = little(data + at + 28, 2);
        const std::uint64_t extraSize = little(data + at + 30, 2);
        const std::uint64_t commentSize = little(data + at + 32, 2);
        e.headerOffset = little(data + at + 42, 4);
        if (at + 46 + nameSize + extraSize + commentSize > size) {
            damaged(QStringLiteral("中央ディレクトリが壊れています"));
        }
        e.name.assign(data + at + 46, nameSize);
        // The 64-bit values, in the order of the ones that overflowed.
        for (std::uint64_t x = at + 46 + nameSize; x + 4 <= at + 46 + nameSize + extraSize;) {
            const std::uint64_t id = little(data + x, 2);
            const std::uint64_t length = little(data + x + 2, 2);
            if (id == 0x0001) {
                std::uint64_t field = x + 4;
                // The order of this list matters, because a value has a place in the block just
                // when its 32-bit field is all ones. If that is so for headerOffset alone, the
                // first 8 bytes are the offset, not a size.
                for (std::uint64_t* v : { &e.uncompressed, &e.compressed, &e.headerOffset }) {
                    if (*v == 0xFFFFFFFF && field + 8 <= x + 4 + length) {
                        *v = little(data + field, 8);
                        field += 8;
                    }
                }
            }
            x += 4 + length;
        }
        m_entries.push_back(std::move(e));
        at += 46 + nameSize + extraSize + commentSize;
    }
}

// With duplicate names the first entry in directory order is found. The pointer leads into
// m_entries, so it must not outlive the reader.
const ZipReader::Entry* ZipReader::find(const std::string& name) const
{
    for (const Entry& e : m_entries) {
        if (e.name == name) {
            return &e;
        }
    }
    return nullptr;
}

void ZipReader::damaged(const QString& why) const
{
    throw Error(ErrorKind::Workbook,
        QStringLiteral("「%1」は読めるブック (.xlsx) ではありません (%2)。").arg(m_path, why),
        ErrorPlace { m_path, {}, {}, {} });
}

std::string ZipReader::read(const std::string& name) const
{
    const Entry* e = find(name);
    if (e == nullptr) {
        damaged(QStringLiteral("%1 がありません").arg(QString::fromStdString(name)));
    }
    const auto size = static_cast<std::uint64_t>(m_bytes.size());
    const char* data = m_bytes.constData();
    if (e->headerOffset + 30 > size || little(data + e->headerOffset, 4) != kLocalSignature) {
        damaged(QStringLiteral("%1 の見出しが壊れています").arg(QString::fromStdString(name)));
    }
    // The name and extra lengths are taken from the local header, since its extra field may differ
    // in length from the one in the central directory.
    const std::uint64_t start = e->headerOffset + 30 + little(data + e->headerOffset + 26, 2)
        + little(data + e->headerOffset + 28, 2);
    // The unpacked size is limited before it is used to size the output.
    if (start + e->compressed > size || e->uncompressed > kLargestTemplate) {
        damaged(QStringLiteral("%1 が壊れています").arg(QString::fromStdString(name)));
    }
    std::string out;
    if (e->method == 0) {
        out.assign(data + start, e->compressed);
    } else if (e->method == 8) {
        out.resize(e->uncompressed);
        z_stream z {};
        // Negative window bits select raw deflate data, because zip entries carry no zlib header
        // or trailer.
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
            damaged(QStringLiteral("展開を始められません"));
        }
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data + start));
        z.avail_in = static_cast<uInt>(e->compressed);
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        // One call suffices because the input and the output buffer are both complete. A stream
        // that unpacks to more than the stated size runs out of room and does not reach
        // Z_STREAM_END; a shorter one fails the total_out comparison.
        const int status = inflate(&z, Z_FINISH);
        const bool complete = status == Z_STREAM_END && z.total_out == e->uncompressed;
        // Freed before the result is judged, since damaged() throws and would skip it.
        inflateEnd(&z);
        if (!complete) {
            damaged(QStringLiteral("%1 を展開できません").arg(QString::fromStdString(name)));
        }
    } else {
        damaged(QStringLiteral("%1 の圧縮方式 %2 には対応していません")
                    .arg(QString::fromStdString(name))
                    .arg(e->method));
    }
    const auto crc = static_cast<std::uint32_t>(crc32(
        crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(out.data()), static_cast<uInt>(out.size())));
    if (crc != e->crc) {
        damaged(QStringLiteral("%1 のチェックサムが合いません").arg(QString::fromStdString(name)));
    }
    return out;
}

} // namespace joken::spreadsheet
