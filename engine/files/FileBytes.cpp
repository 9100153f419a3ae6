/*
 * Compares open files by the hash and count of their bytes, read a piece at a time so that no file
 * is held whole in memory. The comparisons go through HashAndSize, which rewinds on both sides of
 * the read; HashOfBytes starts where the file stands and leaves it after the last byte read.
 */
#include "engine/files/FileBytes.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

#include "engine/files/ContentHash.h"
#include "engine/files/SaveFailures.h"

namespace kwgen {

namespace {

constexpr std::uint64_t kWhole = ~std::uint64_t{0};

// The hash of the file's first upTo bytes, and how many there were.
std::pair<std::uint64_t, std::uint64_t> HashAndSize(FileHandle file, std::uint64_t upTo) {
    Rewind(file);
    const auto result = HashOfBytes(file, upTo);
    Rewind(file);
    return result;
}

}  // namespace

std::pair<std::uint64_t, std::uint64_t> HashOfBytes(FileHandle file, std::uint64_t upTo) {
    ContentHash hash;
    std::uint64_t size = 0;
    auto buffer = std::make_unique_for_overwrite<char[]>(kHashPiece);
    // A read may give less than asked, so size grows by got; with kWhole, only the file's end
    // stops the loop.
    while (size < upTo) {
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(upTo - size, kHashPiece));
        const std::ptrdiff_t got = ReadSome(file, buffer.get(), want);
        if (got < 0) {
            FailCreate(LastError());
        }
        if (got == 0) {
            break;
        }
        hash.Add(buffer.get(), static_cast<std::size_t>(got));
        size += static_cast<std::uint64_t>(got);
    }
    return {hash.Value(), size};
}

bool IsPrefixOf(FileHandle part, FileHandle whole) {
    const auto [hash, size] = HashAndSize(part, kWhole);
    // For a part of 10 bytes and a whole of 25, just the first 10 of whole are hashed; a shorter
    // whole gives a smaller count and compares unequal.
    return HashAndSize(whole, size) == std::pair{hash, size};
}

bool SameBytes(FileHandle a, FileHandle b) {
    return HashAndSize(a, kWhole) == HashAndSize(b, kWhole);
}

}  // namespace kwgen
