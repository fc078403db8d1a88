/*
 * Builds a zip file with two threads that share the compressor, the current entry and the output
 * buffer. The caller's thread gathers bytes and passes them on through m_handedOver; the deflating
 * thread compresses them into m_out, which goes to the file whenever it fills. That shared state
 * is used without holding m_lock: m_deflating says whose turn it is, and beginEntry(), endEntry()
 * and finish() call drain() before touching it. The expected order is beginEntry(), write() as
 * often as needed, endEntry(), repeated per entry, then finish() once.
 */
#include "platform/spreadsheet/ZipStream.h"

#include "platform/SystemError.h"
#include "platform/WriteAll.h"

#include <QDateTime>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace joken::spreadsheet {
namespace {

constexpr std::size_t kOutputBytes = 1 << 20;
constexpr std::size_t kPortionBytes = 256 << 10;
// In a 32-bit size or offset field this value tells readers to take the real one from the 64-bit
// record.
constexpr std::uint32_t k32 = 0xFFFFFFFFU;
// Extra fields: 64-bit sizes, and room kept for them.
constexpr std::uint16_t kZip64Extra = 0x0001;
constexpr std::uint16_t kGrowthHintExtra = 0xA220;
constexpr std::uint16_t kGrowthHintSignature = 0xA028;
// Both forms of the field, the 64-bit sizes and the growth hint, fill exactly these 20 bytes. That
// is what lets endEntry() rewrite the header without moving the data behind it.
constexpr std::uint16_t kLocalExtraBytes = 20; // 4 bytes of header, 16 of data

// Collects a record in memory, low byte first whatever the machine's byte order: u32(0x04034b50)
// appends 50 4B 03 04.
class Bytes
{
public:
    void u16(std::uint16_t v)
    {
        m_data.push_back(static_cast<char>(v & 0xFF));
        m_data.push_back(static_cast<char>(v >> 8));
    }
    void u32(std::uint32_t v)
    {
        u16(static_cast<std::uint16_t>(v & 0xFFFF));
        u16(static_cast<std::uint16_t>(v >> 16));
    }
    void u64(std::uint64_t v)
    {
        u32(static_cast<std::uint32_t>(v & k32));
        u32(static_cast<std::uint32_t>(v >> 32));
    }
    void text(const std::string& s) { m_data += s; }
    void zeros(std::size_t n) { m_data.append(n, '\0'); }
    const std::string& data() const { return m_data; }

private:
    std::string m_data;
};

std::uint32_t low32(std::uint64_t v, bool large)
{
    return large ? k32 : static_cast<std::uint32_t>(v);
}

} // namespace

QString writeFailure(const QString& destination, int error)
{
    return QStringLiteral("「%1」にブックを書き込めません: %2").arg(destination, systemErrorText(error));
}

ZipStream::ZipStream(int fd, QString fileName, int level, std::uint64_t zip64Limit)
    : m_fd(fd)
    , m_fileName(std::move(fileName))
    , m_level(level)
    , m_zip64Limit(zip64Limit)
    , m_out(kOutputBytes)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    // Seconds are stored halved to fit five bits: 13:45:30 gives 13 << 11 | 45 << 5 | 15 = 28079.
    // The stamp is taken once, so every entry's local header and directory record agree.
    m_dosTime = static_cast<std::uint16_t>((t.hour() << 11) | (t.minute() << 5) | (t.second() / 2));
    // The year is counted from 1980 and an earlier clock is raised to that, since the field cannot
    // hold a negative year.
    m_dosDate
        = static_cast<std::uint16_t>(((std::max(d.year(), 1980) - 1980) << 9) | (d.month() << 5) | d.day());
    // The -15 asks for raw deflate output without a zlib header, as zip entries need.
    if (deflateInit2(&m_zlib, m_level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw Error(
            ErrorKind::OutOfMemory, QStringLiteral("圧縮の準備ができません (メモリが不足しています)。"));
    }
    m_zlibReady = true;
    m_gathered.reserve(kPortionBytes);
    // Started last, after the compressor and buffers it uses are ready.
    m_deflater = std::thread([this] { deflateLoop(); });
}

// Joins before deflateEnd(), because the thread may still be inside deflate(). Nothing is
// completed here: without finish() the file has no central directory.
ZipStream::~ZipStream()
{
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_deflater.join();
    if (m_zlibReady) {
        deflateEnd(&m_zlib);
    }
}

void ZipStream::fail(int error) const
{
    throw Error(ErrorKind::Workbook, writeFailure(m_fileName, error));
}

// Runs on either thread. A failure on the deflating thread is caught in deflateLoop() and reaches
// the caller later.
void ZipStream::flushOutput()
{
    if (const int error = writeAll(m_fd, m_out.data(), m_outUsed)) {
        fail(error);
    }
    m_outUsed = 0;
}

void ZipStream::put(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        if (m_outUsed == m_out.size()) {
            flushOutput();
        }
        const std::size_t n = std::min(size, m_out.size() - m_outUsed);
        std::memcpy(m_out.data() + m_outUsed, bytes, n);
        m_outUsed += n;
        // Counting bytes as they enter the buffer makes m_offset the file position of the next
        // byte, which beginEntry() and finish() rely on without flushing.
        m_offset += n;
        bytes += n;
        size -= n;
    }
}

void ZipStream::writeAt(std::uint64_t offset, const void* data, std::size_t size)
{
    // The header to be replaced may still be waiting in m_out. Writing it first would let a later
    // flush put the old header back over the new one. m_offset stays as it is, since nothing is
    // added.
    flushOutput();
    if (const int error = writeAllAt(m_fd, data, size, static_cast<off_t>(offset))) {
        fail(error);
    }
}

void ZipStream::deflateLoop()
{
    std::string portion;
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || m_deflating; });
        if (m_stopping) { // an unfinished stream is given up: what waits is not wanted
            return;
        }
        // Swapping passes the cleared buffer back, so its capacity is reused for a later portion.
        portion.swap(m_handedOver);
        // Deflating without the lock lets the caller go on, and wait in handOver(), in the
        // meantime.
        lock.unlock();
        std::exception_ptr failure;
        try {
            deflatePortion(portion);
        } catch (...) {
            // An exception leaving the thread's function would end the program. It is stored
            // instead and never cleared, so each later handOver() or drain() throws it again.
            failure = std::current_exception();
        }
        portion.clear();
        lock.lock();
        if (failure && !m_failure) {
            m_failure = failure;
        }
        // Cleared after the portion is fully processed, so a caller that sees false finds the
        // entry and the output settled.
        m_deflating = false;
        m_changed.notify_all();
    }
}

void ZipStream::deflatePortion(const std::string& portion)
{
    const char* data = portion.data();
    std::size_t size = portion.size();
    // zlib takes at most 4 GiB at a time.
    while (size > 0) {
        const std::size_t n = std::min<std::size_t>(size, 1U << 30);
        m_entry.crc = static_cast<std::uint32_t>(
            crc32(m_entry.crc, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(n)));
        m_entry.uncompressed += n;
        deflateInput(data, n, Z_NO_FLUSH);
        data += n;
        size -= n;
    }
}

// Waits for the previous portion, not for the one it passes on. The failure is checked before the
// empty case, so an earlier error surfaces even when there is nothing to hand over.
void ZipStream::handOver()
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait(lock, [this] { return !m_deflating; });
    if (m_failure) {
        std::rethrow_exception(m_failure);
    }
    if (m_gathered.empty()) {
        return;
    }
    m_handedOver.swap(m_gathered);
    m_gathered.clear();
    m_gathered.reserve(kPortionBytes);
    m_deflating = true;
    lock.unlock();
    m_changed.notify_all();
}

void ZipStream::drain()
{
    handOver();
    std::unique_lock<std::mutex> lock(m_lock);
    // handOver() returns while its portion is still being deflated, hence the second wait and the
    // second look at m_failure.
    m_changed.wait(lock, [this] { return !m_deflating; });
    if (m_failure) {
        std::rethrow_exception(m_failure);
    }
}

void ZipStream::beginEntry(const std::string& name)
{
    // Must come before m_entry and the compressor are reset, as the deflating thread may still be
    // using both.
    drain();
    m_entry = Entry {};
    m_entry.name = name;
    m_entry.headerOffset = m_offset;
    m_entry.crc = static_cast<std::uint32_t>(crc32(0L, Z_NULL, 0));
    m_inEntry = true;
    // Starts an independent stream for this entry while keeping the memory zlib has already
    // allocated.
    if (deflateReset(&m_zlib) != Z_OK) {
        throw Error(ErrorKind::Workbook, QStringLiteral("圧縮を始められません。"));
    }
    // The header as it will be, with its sizes still unknown and room kept
    // for the 64-bit ones.
    Bytes h;
    h.u32(0x04034b50);
    h.u16(20);
    h.u16(0);
    h.u16(8);
    h.u16(m_dosTime);
    h.u16(m_dosDate);
    h.u32(0);
    h.u32(0);
    h.u32(0);
    h.u16(static_cast<std::uint16_t>(name.size()));
    h.u16(kLocalExtraBytes);
    h.text(name);
    h.u16(kGrowthHintExtra);
    h.u16(kLocalExtraBytes - 4);
    h.u16(kGrowthHintSignature);
    h.u16(kLocalExtraBytes - 8);
    h.zeros(kLocalExtraBytes - 8);
    put(h.data().data(), h.data().size());
}

// Called on the deflating thread for data and on the caller's thread from endEntry(), which is
// allowed there because drain() came first.
void ZipStream::deflateInput(const char* data, std::size_t size, int flush)
{
    m_zlib.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    m_zlib.avail_in = static_cast<uInt>(size);
    for (;;) {
        if (m_outUsed == m_out.size()) {
            flushOutput();
        }
        m_zlib.next_out = m_out.data() + m_outUsed;
        const std::size_t room = m_out.size() - m_outUsed;
        m_zlib.avail_out = static_cast<uInt>(room);
        const int rc = deflate(&m_zlib, flush);
        if (rc == Z_STREAM_ERROR) {
            throw Error(ErrorKind::Workbook, QStringLiteral("ブックの圧縮に失敗しました。"));
        }
        const std::size_t produced = room - m_zlib.avail_out;
        m_outUsed += produced;
        m_offset += produced;
        m_entry.compressed += produced;
        // Finishing may take several rounds until Z_STREAM_END. Otherwise used-up input is not
        // enough: a full output buffer can mean that zlib holds more, so the loop ends when room
        // is left over.
        if (flush == Z_FINISH) {
            if (rc == Z_STREAM_END) {
                return;
            }
        } else if (m_zlib.avail_in == 0 && m_zlib.avail_out != 0) {
            return;
        }
    }
}

void ZipStream::write(const char* data, std::size_t size)
{
    while (size > 0) {
        // Takes what still fits into the portion. A single write of 600 KiB into an empty buffer
        // hands over two portions of 256 KiB and keeps 88 KiB.
        const std::size_t n = std::min(size, kPortionBytes - std::min(m_gathered.size(), kPortionBytes));
        m_gathered.append(data, n);
        data += n;
        size -= n;
        if (m_gathered.size() >= kPortionBytes) {
            handOver();
        }
    }
}

void ZipStream::endEntry()
{
    drain();
    // Ends the stream and writes what zlib still holds. The compressed size is final after this,
    // so the header has to wait for it.
    deflateInput("", 0, Z_FINISH);
    m_inEntry = false;
    Entry& e = m_entry;
    // If either size is above the limit, both move to the 64-bit field and both 32-bit fields
    // become all ones.
    e.zip64 = e.uncompressed > m_zip64Limit || e.compressed > m_zip64Limit;
    // The header again, now with the sizes.
    Bytes h;
    h.u32(0x04034b50);
    h.u16(e.zip64 ? 45 : 20);
    h.u16(0);
    h.u16(8);
    h.u16(m_dosTime);
    h.u16(m_dosDate);
    h.u32(e.crc);
    h.u32(low32(e.compressed, e.zip64));
    h.u32(low32(e.uncompressed, e.zip64));
    h.u16(static_cast<std::uint16_t>(e.name.size()));
    h.u16(kLocalExtraBytes);
    h.text(e.name);
    if (e.zip64) {
        h.u16(kZip64Extra);
        h.u16(16);
        h.u64(e.uncompressed);
        h.u64(e.compressed);
    } else {
        h.u16(kGrowthHintExtra);
        h.u16(kLocalExtraBytes - 4);
        h.u16(kGrowthHintSignature);
        h.u16(kLocalExtraBytes - 8);
        h.zeros(kLocalExtraBytes - 8);
    }
    writeAt(e.headerOffset, h.data().data(), h.data().size());
    m_entries.push_back(std::move(m_entry));
}

void ZipStream::finish()
{
    drain();
    const std::uint64_t directoryOffset = m_offset;
    for (const Entry& e : m_entries) {
        const bool bigSizes = e.uncompressed > m_zip64Limit || e.compressed > m_zip64Limit;
        const bool bigOffset = e.headerOffset > m_zip64Limit;
        Bytes extra;
        if (bigSizes || bigOffset) {
            extra.u16(kZip64Extra);
            // Holds just the values whose 32-bit fields are all ones. A small entry far into a
            // large file gets 8 bytes, the offset alone.
            extra.u16(static_cast<std::uint16_t>((bigSizes ? 16 : 0) + (bigOffset ? 8 : 0)));
            if (bigSizes) {
                extra.u64(e.uncompressed);
                extra.u64(e.compressed);
            }
            if (bigOffset) {
                extra.u64(e.headerOffset);
            }
        }
        Bytes c;
        c.u32(0x02014b50);
        c.u16((3 << 8) | 45); // made on Unix
        c.u16(bigSizes || bigOffset ? 45 : 20);
        c.u16(0);
        c.u16(8);
        c.u16(m_dosTime);
        c.u16(m_dosDate);
        c.u32(e.crc);
        c.u32(low32(e.compressed, bigSizes));
        c.u32(low32(e.uncompressed, bigSizes));
        c.u16(static_cast<std::uint16_t>(e.name.size()));
        c.u16(static_cast<std::uint16_t>(extra.data().size()));
        c.u16(0);
        c.u16(0);
        c.u16(0);
        // The upper half holds the Unix mode, a regular file with permissions 644, matching the
        // Unix mark above.
        c.u32(0100644U << 16);
        c.u32(low32(e.headerOffset, bigOffset));
        c.text(e.name);
        c.text(extra.data());
        put(c.data().data(), c.data().size());
    }
    const std::uint64_t directoryBytes = m_offset - directoryOffset;
    const std::uint64_t count = m_entries.size();
    // A count of 0xFFFF is itself the mark for the 64-bit record, so 0xFFFE is the largest plain
    // count.
    const bool zip64 = count > 0xFFFE || directoryOffset > m_zip64Limit || directoryBytes > m_zip64Limit;
    Bytes end;
    if (zip64) {
        const std::uint64_t recordOffset = m_offset;
        end.u32(0x06064b50);
        // The record's length without its signature and this field: 2 + 2 + 4 + 4 + 4 * 8 = 44.
        end.u64(44);
        end.u16((3 << 8) | 45);
        end.u16(45);
        end.u32(0);
        end.u32(0);
        end.u64(count);
        end.u64(count);
        end.u64(directoryBytes);
        end.u64(directoryOffset);
        end.u32(0x07064b50);
        end.u32(0);
        // Still correct although more bytes were added to end since: they are put in one piece,
        // starting at recordOffset.
        end.u64(recordOffset);
        end.u32(1);
    }
    end.u32(0x06054b50);
    end.u16(0);
    end.u16(0);
    end.u16(zip64 ? 0xFFFF : static_cast<std::uint16_t>(count));
    end.u16(zip64 ? 0xFFFF : static_cast<std::uint16_t>(count));
    end.u32(low32(directoryBytes, zip64));
    end.u32(low32(directoryOffset, zip64));
    end.u16(0);
    put(end.data().data(), end.data().size());
    flushOutput();
}

} // namespace joken::spreadsheet
