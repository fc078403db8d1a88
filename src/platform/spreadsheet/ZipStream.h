#pragma once

// A zip container written front to back into an open file: entries are
// deflated as their bytes arrive, so no entry is ever held whole in memory.
// Each entry's local header is written first with room kept for the zip
// container's 64-bit sizes (a "growth hint" extra field, which readers skip);
// once the entry is complete the header is filled in, with the 64-bit sizes
// only when the entry needs them. The central directory likewise takes the
// 64-bit records only when sizes, offsets or the number of entries call for
// them, so an ordinary workbook is an ordinary zip file.
//
// Deflating takes most of a workbook's time, so it runs on a thread of the
// stream's own while the caller goes on making the next bytes: write()
// gathers them and hands them over in portions, one portion deflating while
// the next is gathered (memory stays at two portions).
//
// Every write is checked; a failure throws joken::Error (kind Workbook) that
// says what the system reported (a full disk, a file too large, ...), from
// the next call after the deflating thread met it.

#include "platform/Error.h"

#include <QString>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <zlib.h>

namespace joken::spreadsheet {

class ZipStream
{
public:
    // Writes into `fd` (not owned) from its current start. `level`: zlib's
    // compression level. Sizes and offsets above `zip64Limit` take the
    // 64-bit records (tests lower it to see those records without writing
    // gigabytes).
    ZipStream(int fd, QString fileName, int level, std::uint64_t zip64Limit = 0xFFFFFFFEULL);
    ~ZipStream();
    ZipStream(const ZipStream&) = delete;
    ZipStream& operator=(const ZipStream&) = delete;

    void beginEntry(const std::string& name);
    void write(const char* data, std::size_t size);
    void endEntry();
    // Writes the central directory and flushes. The file is not synced or closed.
    void finish();

    std::uint64_t bytesWritten() const { return m_offset; }

private:
    struct Entry
    {
        std::string name;
        std::uint64_t headerOffset = 0;
        std::uint32_t crc = 0;
        std::uint64_t compressed = 0;
        std::uint64_t uncompressed = 0;
        bool zip64 = false;
    };

    // The deflating thread: takes the handed-over portion, adds it to the entry.
    void deflateLoop();
    void deflatePortion(const std::string& portion);
    // Hands the gathered bytes to the deflating thread (waiting while it is
    // still busy with the portion before).
    void handOver();
    // Waits until every byte handed over is deflated; rethrows what the
    // deflating thread met. After it, this thread may touch the entry and the file.
    void drain();
    void deflateInput(const char* data, std::size_t size, int flush);
    void put(const void* data, std::size_t size);
    void flushOutput();
    void writeAt(std::uint64_t offset, const void* data, std::size_t size);
    [[noreturn]] void fail(int error) const;

    int m_fd;
    QString m_fileName;
    int m_level;
    std::uint64_t m_zip64Limit;
    std::uint16_t m_dosTime = 0;
    std::uint16_t m_dosDate = 0;
    z_stream m_zlib {};
    bool m_zlibReady = false;
    bool m_inEntry = false;
    Entry m_entry;
    std::vector<Entry> m_entries;
    std::uint64_t m_offset = 0; // bytes of the file written or waiting in m_out
    std::vector<unsigned char> m_out; // output waiting to be written
    std::size_t m_outUsed = 0;
    std::vector<unsigned char> m_deflated;

    std::string m_gathered; // bytes of the entry not yet handed over
    std::string m_handedOver; // the portion waiting for the deflating thread
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_deflating = false; // the deflating thread holds a portion
    bool m_stopping = false;
    std::exception_ptr m_failure; // what the deflating thread met
    std::thread m_deflater;
};

// A message for a failed write of a workbook with errno `error`: a full disk
// and a file too large are named as such. `destination` is what the user
// knows: the file asked for, or the folder that gets a new name.
QString writeFailure(const QString& destination, int error);

} // namespace joken::spreadsheet
