#pragma once

#include <cstddef>
#include <cstdint>

namespace kwgen {

// A fast 64-bit hash of a stream of bytes, the same however the stream is cut
// into pieces: what a save compares the file's bytes with where no time stamp
// can tell a change from its own. Not for anything an adversary chooses:
// it tells an edit from none, it does not sign.
class ContentHash final {
public:
    void Add(const char* data, std::size_t size);
    std::uint64_t Value() const;

    // The bytes taken in at a time; fewer wait for the next piece.
    static constexpr std::size_t kStripe = 32;

private:
    void Mix(const unsigned char* stripe);

    std::uint64_t lanes_[4] = {0x9E3779B185EBCA87ULL, 0xC2B2AE3D27D4EB4FULL, 0x165667B19E3779F9ULL,
                               0x85EBCA77C2B2AE63ULL};
    unsigned char pending_[kStripe] = {};
    std::size_t waiting_ = 0;
    std::uint64_t total_ = 0;
};

// The hash of data, whole.
std::uint64_t HashOf(const char* data, std::size_t size);

}  // namespace kwgen
