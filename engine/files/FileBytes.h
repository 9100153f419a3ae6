#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "engine/files/SystemCalls.h"

namespace kwgen {

// The bytes a hash of a file's bytes reads at a time.
inline constexpr std::size_t kHashPiece = std::size_t{64} << 10;

// The hash of the file's bytes from its position on, up to upTo of them, and
// how many there were. Throws CreateFailed.
std::pair<std::uint64_t, std::uint64_t> HashOfBytes(FileHandle file, std::uint64_t upTo);

// Whether every byte of part is in whole, at the same place from the start:
// whole then holds all that part does. Both are left at their starts.
// Throws WriteFailed or CreateFailed.
bool IsPrefixOf(FileHandle part, FileHandle whole);

// Whether two files hold the same bytes, as IsPrefixOf reads them.
bool SameBytes(FileHandle a, FileHandle b);

}  // namespace kwgen
