#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/files/FileMessages.h"

// The system calls of the file layer, retried where a signal cut them short,
// and the texts made of the system's errors. posix/SystemCalls.cpp speaks to POSIX,
// win32/SystemCalls.cpp to Windows; error numbers are errno values on the one
// and Win32 error codes on the other. What only one system has is in
// posix/PosixCalls.h and win32/Win32Calls.h.
namespace kwgen {

#ifdef _WIN32
using FileHandle = void*;  // a Win32 HANDLE
#else
using FileHandle = int;
#endif

// The error of the last call that failed: errno, or GetLastError().
int LastError();

// The system's text for err, trimmed as TrimmedReason() does.
std::string SystemText(int err);

// The path made absolute against the current folder, without touching the disk.
std::string FullPath(const std::string& path);

// The reason a lock could not be taken: somebody else holds it, or the system's text.
std::string LockFailure(int err);

// Writes all of data at the file's position. Throws WriteFailed.
void WriteAll(FileHandle file, const char* data, std::size_t size);

// Copies size bytes of from, from its start, to the position of to. Throws
// WriteFailed for a write, CreateFailed for a read that fails.
void CopyBytes(FileHandle from, FileHandle to, std::uint64_t size);

// Flushes a file whose bytes were written to the disk. Throws WriteFailed.
void SyncWritten(FileHandle file);

// Moves the file's position to its start. Throws WriteFailed.
void Rewind(FileHandle file);

// Cuts the file off at its position. Throws WriteFailed.
void TruncateHere(FileHandle file);

// What memory, file position and size a direct write needs to be a multiple of.
constexpr std::size_t kDirectAlignment = 4096;

// Turns the file to writes past the system's file cache, where it lies on a
// local disk and the system offers that for it: the bytes then need no cache
// pages of their own, which on a fast disk cost more than the write itself.
// False when it does not.
bool StartDirectWrites(FileHandle file);

// Writes data, past the cache, at the file's position. data, size and the
// position must be multiples of kDirectAlignment. Returns how many bytes went
// that way: all of them, or fewer when the system refused, and then the file
// is back to cached writes for the rest. Throws WriteFailed.
std::size_t WriteDirect(FileHandle file, const char* data, std::size_t size);

// Turns the file back to cached writes, for a last piece of any size.
// Throws WriteFailed.
void EndDirectWrites(FileHandle file);

// Starts writing the range to disk without waiting, so that the sync at the
// end finds little left to do. Only advice: the sync still checks every byte.
void StartWriteback(FileHandle file, std::uint64_t offset, std::size_t size);

// Fresh whole pages from the system, or null; handed back by UnmapPages.
void* MapPages(std::size_t bytes);
void UnmapPages(void* block, std::size_t bytes) noexcept;

// Asks for large pages for the whole pages of a fresh buffer, when they
// span more than from bytes: its first touch then takes a few hundred faults
// instead of one per 4 KiB page. Only advice; may do nothing.
void AdviseHugePages(char* data, std::size_t size, std::size_t from);

// A file to peek into, shared with every other program: open for reading
// when it is a regular file. exists tells whether anything is there by that
// name, whether or not it can be read. Returns false when it is not open.
bool OpenToPeek(const std::string& path, FileHandle& file, bool& exists);
// Reads up to size bytes at the file's position: how many, 0 at the end,
// below 0 for a failure.
std::ptrdiff_t ReadSome(FileHandle file, char* data, std::size_t size);
void CloseFile(FileHandle file) noexcept;

}  // namespace kwgen
