/*
 * Each conversion calls the system twice, first without a buffer to learn the length, then to fill
 * a string of exactly that size.
 */
#include "engine/text/win32/WideText.h"

#include <windows.h>

namespace kwgen {

std::wstring WideFromBytes(std::string_view text, unsigned int codePage, unsigned long flags) {
    // The system call treats a size of zero as an error, so empty text is answered here.
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    const int length = ::MultiByteToWideChar(codePage, flags, text.data(), size, nullptr, 0);
    if (length <= 0) {
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(codePage, flags, text.data(), size, wide.data(), length);
    return wide;
}

std::string Utf8FromWide(const std::wstring& text) {
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    // With an explicit size, the length includes no terminating zero. CP_UTF8 requires the last
    // two arguments to be null.
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) {
        return {};
    }
    std::string narrow(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
    return narrow;
}

}  // namespace kwgen
