/*
 * Reads from an open handle what tells one version of a file from another. IdentityOf joins the
 * 32-bit halves Windows reports and has SetTime convert both times to seconds and nanoseconds
 * since 1970. SameVersion runs it again on a handle and compares the result with an identity taken
 * earlier.
 */
#include <windows.h>

#include <string>
#include <string_view>

#include "engine/files/win32/FileMetadata.h"
#include "engine/files/win32/SystemCallEntries.h"
#include "engine/files/win32/Win32Calls.h"

namespace kwgen {

namespace {

// 100-nanosecond ticks from 1601 to 1970.
constexpr std::int64_t kTicksTo1970 = 116444736000000000;
constexpr std::int64_t kTicksPerSecond = 10000000;

void SetTime(std::int64_t ticks, std::int64_t& seconds, std::int64_t& nanoseconds) {
    ticks -= kTicksTo1970;
    seconds = ticks / kTicksPerSecond;
    nanoseconds = ticks % kTicksPerSecond * 100;
    // Division truncates toward zero, so a time before 1970 borrows a second: -1 tick gives 0 s
    // and -100 ns, which become -1 s and 999999900 ns.
    if (nanoseconds < 0) {
        seconds -= 1;
        nanoseconds += 1000000000;
    }
}

std::int64_t Ticks(DWORD high, DWORD low) {
    return static_cast<std::int64_t>((std::uint64_t{high} << 32) | low);
}

}  // namespace

bool IdentityOf(FileHandle file, std::string path, FileIdentity& id) {
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO basic{};
    // Both reads come before id is written, so a failure leaves it untouched; only the second
    // gives the change time.
    if (!sys::GetFileInformationByHandle(file, &info) ||
        !::GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) {
        return false;
    }
    id.path = std::move(path);
    id.device = info.dwVolumeSerialNumber;
    id.inode = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    id.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    SetTime(Ticks(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime),
            id.modifiedSeconds, id.modifiedNanoseconds);
    SetTime(basic.ChangeTime.QuadPart, id.changedSeconds, id.changedNanoseconds);
    return true;
}

std::uint32_t LinkCount(FileHandle file) {
    BY_HANDLE_FILE_INFORMATION info{};
    return sys::GetFileInformationByHandle(file, &info) ? info.nNumberOfLinks : 0;
}

std::string RealPath(FileHandle file) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetFinalPathNameByHandleW(
            file, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
        if (length == 0) {
            return {};
        }
        // Too small a buffer yields the size needed with the terminator, otherwise the length
        // without it: a 300-character path returns 301, then 300.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(length);
    }
    // The form the user knows: C:\... and \\server\share\..., not \\?\...
    std::wstring_view shown(path);
    // Tested first, as the shorter prefix below matches these paths too.
    if (shown.starts_with(L"\\\\?\\UNC\\")) {
        return "\\\\" + Narrow(std::wstring(shown.substr(8)));
    }
    if (shown.starts_with(L"\\\\?\\")) {
        shown.remove_prefix(4);
    }
    return Narrow(std::wstring(shown));
}

bool SameVersion(const FileIdentity& id, FileHandle file) {
    FileIdentity now;
    if (!IdentityOf(file, id.path, now)) {
        return false;
    }
    // Taken over from id, as the handle cannot tell them, so only the metadata just read can
    // differ.
    now.named = id.named;
    now.contentHash = id.contentHash;
    now.changedOutside = id.changedOutside;
    return now == id;
}

}  // namespace kwgen
