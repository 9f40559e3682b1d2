// Reading descriptors and whole files: the one read loop behind read(),
// the validator's view of a read() target and the cache files' reader;
// and the one write loop.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zvr::io {

// Waits until `fd` is ready for `events` (POLLIN, POLLOUT), or a signal
// interrupts the wait. A descriptor that another process made non-blocking
// answers a read or write that would block with EAGAIN: the caller waits
// here and tries again, as a blocking descriptor would have waited.
void Await(int fd, short events);

// The most one read() takes of a file: 512 MiB.
inline constexpr size_t kMaxReadText = size_t{512} << 20;

// "read PATH: file too big: read() takes at most 512 MiB".
std::string ReadTooBig(const std::string& path);

enum class ReadEnd { Done, Failed, TooBig };

// Reads what is left of the open file `fd` onto the end of `data`.
// Failed: a read failed, with the system's reason in `error`. TooBig:
// `data` would pass `limit` bytes; it stops before taking them.
ReadEnd ReadRest(int fd, const std::string& path, std::string& data, std::string& error, size_t limit = SIZE_MAX);

// Room in `s` for `more` bytes after its end. Capacities go in powers of
// two from 64 KiB, so text kept below a cap of a power of two never holds
// more room than that cap.
void ReserveFor(std::string& s, size_t more);

// Reads a whole file for read(), whatever it is (a pipe or a device is
// read once, to its end); nullopt with the reason in `error` when it
// cannot be read or holds more than kMaxReadText bytes (a regular file
// that big is not read at all).
std::optional<std::string> ReadFile(const std::string& path, std::string& error);

// Writes every byte of `data` to `fd`, at `offset` (or at the current
// offset when it is negative); false with errno set on failure.
bool WriteAll(int fd, std::string_view data, off_t offset = -1);

}  // namespace zvr::io
