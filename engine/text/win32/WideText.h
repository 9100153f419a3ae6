#pragma once

#include <string>
#include <string_view>

// Text between bytes and the UTF-16 that Windows' own calls take, converted
// by the system so that every caller reads bytes the same way.
namespace kwgen {

// The bytes read in codePage with MultiByteToWideChar's flags; empty where
// they cannot be read so (MB_ERR_INVALID_CHARS) or are empty.
std::wstring WideFromBytes(std::string_view text, unsigned int codePage, unsigned long flags);

// UTF-16 from Windows as UTF-8.
std::string Utf8FromWide(const std::wstring& text);

}  // namespace kwgen
