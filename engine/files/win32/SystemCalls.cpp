/*
 * Puts Win32 calls for names, error texts, locks, file data and pages behind plain functions that
 * hide 32-bit counts, partial writes and UTF-16. The functions that write, flush, rewind or
 * truncate throw WriteFailed with the system's code, CopyBytes hands read errors to FailCreate,
 * and LockWhole, OpenToPeek and ReadSome report through their results. The direct-write,
 * write-back and huge-page functions have no work to do here.
 */
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>

#include "engine/files/SaveFailures.h"
#include "engine/files/SystemCalls.h"
#include "engine/files/win32/SystemCallEntries.h"
#include "engine/files/win32/Win32Calls.h"
#include "engine/text/win32/WideText.h"

namespace kwgen {

namespace {

// ReadFile and WriteFile take a 32-bit count.
constexpr std::size_t kMaxIo = std::size_t{1} << 30;
// What a copy reads at a time.
constexpr std::size_t kCopyPiece = std::size_t{256} << 10;

}  // namespace

std::wstring Wide(const std::string& name) {
    // The strict conversion comes first, and an empty result is the sign of bytes that are not
    // UTF-8; an empty name is empty either way, so it is not tried again.
    std::wstring wide = WideFromBytes(name, CP_UTF8, MB_ERR_INVALID_CHARS);
    if (wide.empty() && !name.empty()) {
        wide = WideFromBytes(name, CP_ACP, 0);
    }
    return wide;
}

std::string Narrow(const std::wstring& name) {
    return Utf8FromWide(name);
}

int LastError() {
    return static_cast<int>(::GetLastError());
}

std::string SystemText(int err) {
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(err), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0 || text == nullptr) {
        return "System error " + std::to_string(static_cast<DWORD>(err));
    }
    std::string narrow = Narrow(std::wstring(text, length));
    ::LocalFree(text);
    return TrimmedReason(std::move(narrow));
}

std::string FullPath(const std::string& path) {
    const std::wstring wide = Wide(path);
    if (wide.empty()) {
        return path;
    }
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        // Too small a buffer makes the call return the size needed with the terminator: a
        // 300-character result returns 301, the buffer grows to 301, and the next call returns
        // 300, which is less and ends the loop.
        const DWORD length =
            ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) {
            return path;
        }
        if (length < full.size()) {
            full.resize(length);
            return Narrow(full);
        }
        full.resize(length);
    }
}

std::string LockFailure(int err) {
    return err == ERROR_LOCK_VIOLATION ? std::string(kInUse) : SystemText(err);
}

bool LockWhole(FileHandle file, bool exclusive) {
    // The zeroed offset and the two full halves of the length cover 2^64 - 1 bytes from the start,
    // so bytes added later are locked too.
    OVERLAPPED at{};
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    return sys::LockFileEx(file, flags, 0, MAXDWORD, MAXDWORD, &at) != 0;
}

void WriteAll(FileHandle file, const char* data, std::size_t size) {
    while (size > 0) {
        DWORD done = 0;
        // One call is asked for at most 1 GiB and may store less, so data and size move on by what
        // was stored: 2.5 GiB takes at least three calls.
        if (!sys::WriteFile(file, data, static_cast<DWORD>(std::min(size, kMaxIo)), &done,
                            nullptr)) {
            throw WriteFailed{static_cast<int>(::GetLastError())};
        }
        if (done == 0) {
            // A write that stores nothing without an error has run out of room.
            throw WriteFailed{ERROR_DISK_FULL};
        }
        data += done;
        size -= done;
    }
}

void CopyBytes(FileHandle from, FileHandle to, std::uint64_t size) {
    auto buffer = std::make_unique_for_overwrite<char[]>(kCopyPiece);
    std::uint64_t done = 0;
    while (done < size) {
        // Read at an offset, as pread does: the position of from stays.
        OVERLAPPED at{};
        // The offset travels in two halves: 5 GiB is 0x140000000, so OffsetHigh gets 1 and Offset
        // 0x40000000.
        at.Offset = static_cast<DWORD>(done);
        at.OffsetHigh = static_cast<DWORD>(done >> 32);
        DWORD got = 0;
        if (!sys::ReadFile(from, buffer.get(), static_cast<DWORD>(kCopyPiece), &got, &at)) {
            FailCreate(static_cast<int>(::GetLastError()));
        }
        if (got == 0) {
            FailCreate(ERROR_HANDLE_EOF);
        }
        WriteAll(to, buffer.get(), got);
        done += got;
    }
}

void SyncWritten(FileHandle file) {
    if (!sys::FlushFileBuffers(file)) {
        throw WriteFailed{static_cast<int>(::GetLastError())};
    }
}

void Rewind(FileHandle file) {
    LARGE_INTEGER start{};
    if (!sys::SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) {
        throw WriteFailed{static_cast<int>(::GetLastError())};
    }
}

// Cuts at the current file position, so right after Rewind it empties the file.
void TruncateHere(FileHandle file) {
    if (!sys::SetEndOfFile(file)) {
        throw WriteFailed{static_cast<int>(::GetLastError())};
    }
}

// Unbuffered writes must be asked for when the file is opened; the save's
// files are opened for cached writes only.
bool StartDirectWrites(FileHandle) {
    return false;
}

std::size_t WriteDirect(FileHandle, const char*, std::size_t) {
    return 0;
}

void EndDirectWrites(FileHandle) {}

void StartWriteback(FileHandle, std::uint64_t, std::size_t) {
    // Windows has no call that only starts write-back; the flush does it all.
}

void* MapPages(std::size_t bytes) {
    return ::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

// MEM_RELEASE demands a size of 0 and the address MapPages returned; the whole reservation goes,
// hence the unused count.
void UnmapPages(void* block, std::size_t) noexcept {
    ::VirtualFree(block, 0, MEM_RELEASE);
}

void AdviseHugePages(char*, std::size_t, std::size_t) {
    // Large pages on Windows need a privilege users do not hold.
}

bool OpenToPeek(const std::string& path, FileHandle& file, bool& exists) {
    // Shared with readers and writers alike: a peek holds nobody up.
    file = sys::CreateFileW(Wide(path).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD err = ::GetLastError();
        // Other errors, such as a sharing violation, are taken to mean that something is there but
        // cannot be opened: exists is true though the result is false.
        exists =
            err != ERROR_FILE_NOT_FOUND && err != ERROR_PATH_NOT_FOUND && err != ERROR_INVALID_NAME;
        return false;
    }
    exists = true;
    // A device or pipe can open under a path too; it is closed here, so after false the caller has
    // no handle to close.
    if (::GetFileType(file) != FILE_TYPE_DISK) {
        CloseFile(file);
        return false;
    }
    return true;
}

// Gives the count read, 0 at the end of the file and -1 on failure; the 1 GiB cap keeps the count
// within even a 32-bit ptrdiff_t.
std::ptrdiff_t ReadSome(FileHandle file, char* data, std::size_t size) {
    DWORD got = 0;
    if (!sys::ReadFile(file, data, static_cast<DWORD>(std::min(size, kMaxIo)), &got, nullptr)) {
        return -1;
    }
    return static_cast<std::ptrdiff_t>(got);
}

void CloseFile(FileHandle file) noexcept {
    ::CloseHandle(file);
}

}  // namespace kwgen
