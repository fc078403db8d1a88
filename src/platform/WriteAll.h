#pragma once

#include <cerrno>
#include <cstddef>
#include <sys/types.h>
#include <unistd.h>

namespace joken {

namespace detail {
// Calls write(bytes, size, done) until every byte is taken: again after a
// short write or an interrupted call. Returns 0 or the errno of the failure;
// a write that takes nothing is a full disk (ENOSPC), not a reason to spin.
template <class Write> int writeUntilDone(const void* data, std::size_t size, Write write) noexcept
{
    const auto* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = write(bytes + done, size - done, done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (n == 0) {
            return ENOSPC;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}
} // namespace detail

// Writes all `size` bytes at the file's position. Returns 0 or the errno.
inline int writeAll(int fd, const void* data, std::size_t size) noexcept
{
    return detail::writeUntilDone(
        data, size, [fd](const char* bytes, std::size_t left, std::size_t) { return ::write(fd, bytes, left); });
}

// Writes all `size` bytes at `offset`, leaving the file's position alone.
// Returns 0 or the errno.
inline int writeAllAt(int fd, const void* data, std::size_t size, off_t offset) noexcept
{
    return detail::writeUntilDone(data, size, [fd, offset](const char* bytes, std::size_t left, std::size_t done) {
        return ::pwrite(fd, bytes, left, offset + static_cast<off_t>(done));
    });
}

} // namespace joken
