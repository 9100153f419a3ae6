/*
 * Hashes a byte stream to 64 bits, with the same result however the stream is cut into pieces. Add
 * mixes full stripes into four lanes and holds the remainder in pending_ for the next call. Value
 * folds lanes, total length and held bytes into a local, so more bytes may be added afterwards.
 */
#include "engine/files/ContentHash.h"

#include <bit>
#include <cstring>

namespace kwgen {

namespace {

constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ULL;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4FULL;
constexpr std::uint64_t kPrime3 = 0x165667B19E3779F9ULL;

// Little-endian on every machine, so hashes agree between them; memcpy also allows unaligned
// bytes.
std::uint64_t Word(const unsigned char* bytes) {
    std::uint64_t word = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&word, bytes, sizeof word);
    } else {
        for (int at = 7; at >= 0; --at) {
            word = word << 8 | bytes[at];
        }
    }
    return word;
}

std::uint64_t Round(std::uint64_t lane, std::uint64_t word) {
    return std::rotl(lane + word * kPrime2, 31) * kPrime1;
}

// Each step is reversible, so distinct inputs stay distinct here.
std::uint64_t Avalanche(std::uint64_t h) {
    h ^= h >> 33;
    h *= kPrime2;
    h ^= h >> 29;
    h *= kPrime3;
    h ^= h >> 32;
    return h;
}

}  // namespace

void ContentHash::Mix(const unsigned char* stripe) {
    for (std::size_t lane = 0; lane < 4; ++lane) {
        lanes_[lane] = Round(lanes_[lane], Word(stripe + 8 * lane));
    }
}

void ContentHash::Add(const char* data, std::size_t size) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    total_ += size;
    if (waiting_ > 0) {
        // With 32-byte stripes and 20 bytes waiting, 50 new ones split into 12 that complete
        // pending_, 32 mixed directly and 6 kept.
        const std::size_t take = size < kStripe - waiting_ ? size : kStripe - waiting_;
        std::memcpy(pending_ + waiting_, bytes, take);
        waiting_ += take;
        bytes += take;
        size -= take;
        if (waiting_ < kStripe) {
            return;
        }
        Mix(pending_);
        waiting_ = 0;
    }
    for (; size >= kStripe; bytes += kStripe, size -= kStripe) {
        Mix(bytes);
    }
    if (size > 0) {
        std::memcpy(pending_, bytes, size);
        waiting_ = size;
    }
}

std::uint64_t ContentHash::Value() const {
    std::uint64_t h = std::rotl(lanes_[0], 1) + std::rotl(lanes_[1], 7) + std::rotl(lanes_[2], 12) +
                      std::rotl(lanes_[3], 18);
    for (const std::uint64_t lane : lanes_) {
        h = (h ^ Round(0, lane)) * kPrime1 + kPrime3;
    }
    h += total_;
    std::size_t at = 0;
    // Thirteen held bytes give one word, then five single bytes; stale bytes past waiting_ are
    // never read.
    for (; at + 8 <= waiting_; at += 8) {
        h = std::rotl(h ^ Round(0, Word(pending_ + at)), 27) * kPrime1 + kPrime3;
    }
    for (; at < waiting_; ++at) {
        h = std::rotl(h ^ (pending_[at] * kPrime2), 11) * kPrime1;
    }
    return Avalanche(h);
}

std::uint64_t HashOf(const char* data, std::size_t size) {
    ContentHash hash;
    hash.Add(data, size);
    return hash.Value();
}

}  // namespace kwgen
