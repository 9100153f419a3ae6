#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kwgen {

// How many of a file's first bytes tell UTF-16 text from other bytes.
inline constexpr std::size_t kTextKindBytes = 64;

// Why a file that holds a NUL byte is no GEDCOM text this program can work
// on, in words a user can act on; head is the file's first bytes (up to
// kTextKindBytes of them).
std::string NotEightBitReason(std::string_view head);

}  // namespace kwgen
