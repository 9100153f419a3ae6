#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The system calls of the file layer, retried where a signal cut them short,
// and the texts made of the system's errors.
namespace kwgen {

inline constexpr std::string_view kInUse = "The file is in use by another program.";

// Windows-style system text: no blanks, control characters or full stops at its end.
std::string SystemText(int err);

// The path made absolute against the current folder, without touching the disk.
std::string FullPath(const std::string& path);

// "<what> "<full path>". <reason>"
std::string FileMessage(std::string_view what, const std::string& path, std::string_view reason);

// The reason a lock could not be taken: somebody else holds it, or the system's text.
std::string LockFailure(int err);

// openat() that leaves the descriptor to no child program and no terminal.
int OpenAt(int folder, const char* path, int flags, mode_t mode = 0);

// Never waits: somebody else holding the lock is a failure with EWOULDBLOCK.
bool LockFile(int fd, int how);

// Writes all of data at the file's position. Throws WriteFailed.
void WriteAll(int fd, const char* data, std::size_t size);

// Copies size bytes of from, from its start, to the position of to. Throws
// WriteFailed for a write, CreateFailed for a read that fails.
void CopyBytes(int from, int to, std::uint64_t size);

// fsync() of a file whose bytes were written. Throws WriteFailed.
void SyncWritten(int fd);

// Starts writing the range to disk without waiting, so that the sync at the
// end finds little left to do. Only advice: the sync still checks every byte.
void StartWriteback(int fd, std::uint64_t offset, std::size_t size);

}  // namespace kwgen
