#pragma once

// The byte searches of the line store, in two forms behind one interface: a
// portable one in plain C++ and, where the machine has SSE2, one that looks
// at 16 bytes at once. Blocks is the form the engine uses; a test runs both
// against each other. The bodies are here so that they are inlined into the
// loops that call them for every 64 bytes.

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kwgen {

// Bytes looked at in one go.
inline constexpr std::size_t kBlock = 64;

// Which of kBlock bytes are LF and CR, one bit per byte; nul is nonzero when
// any of them is NUL.
struct BlockMasks {
    std::uint64_t lf = 0;
    std::uint64_t cr = 0;
    std::uint64_t nul = 0;
};

// Bit k set where byte k of the block ends a line; next is the byte after
// the block, or 0 at the end of the text.
inline std::uint64_t LineEnds(const BlockMasks& m, char next) {
    std::uint64_t ends = m.lf | (m.cr & ~(m.lf >> 1));
    if (next == '\n') {
        ends &= ~(m.cr & (std::uint64_t{1} << 63));
    }
    return ends;
}

// One byte at a time.
struct PortableBlocks {
    // The masks of the kBlock bytes at block.
    static BlockMasks ScanBlock(const char* block) {
        BlockMasks m;
        for (unsigned k = 0; k < kBlock; ++k) {
            const std::uint64_t bit = std::uint64_t{1} << k;
            m.lf |= block[k] == '\n' ? bit : 0;
            m.cr |= block[k] == '\r' ? bit : 0;
            m.nul |= block[k] == '\0' ? 1 : 0;
        }
        return m;
    }

    // The sum of the first n (1 to kBlock) bytes of a block.
    static std::size_t SumOfFirst(const std::uint8_t* block, std::size_t n) {
        std::size_t sum = 0;
        for (std::size_t k = 0; k < n; ++k) {
            sum += block[k];
        }
        return sum;
    }

    // sums[k] = the sum of the first k + 1 of a block's kBlock bytes.
    static void PrefixSums(const std::uint8_t* block, std::uint16_t* sums) {
        std::uint16_t sum = 0;
        for (std::size_t k = 0; k < kBlock; ++k) {
            sum = static_cast<std::uint16_t>(sum + block[k]);
            sums[k] = sum;
        }
    }
};

#if defined(__SSE2__)
// Sixteen bytes at a time; the same results as PortableBlocks.
struct Sse2Blocks {
    static BlockMasks ScanBlock(const char* block) {
        const __m128i lf = _mm_set1_epi8('\n');
        const __m128i cr = _mm_set1_epi8('\r');
        BlockMasks m;
        __m128i lowest = _mm_set1_epi8(-1);
        for (unsigned k = 0; k < kBlock / 16; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * k));
            const auto bits = [&v](__m128i needle) {
                return std::uint64_t{
                    static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, needle)))};
            };
            m.lf |= bits(lf) << (16 * k);
            m.cr |= bits(cr) << (16 * k);
            lowest = _mm_min_epu8(lowest, v);
        }
        m.nul = static_cast<std::uint64_t>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(lowest, _mm_setzero_si128())));
        return m;
    }

    static std::size_t SumOfFirst(const std::uint8_t* block, std::size_t n) {
        const __m128i place = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        const __m128i sixteen = _mm_set1_epi8(16);
        __m128i limit = _mm_set1_epi8(static_cast<char>(n));
        __m128i total = _mm_setzero_si128();
        for (std::size_t k = 0; k < n; k += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + k));
            // Bytes past the n-th are masked off: past the index's end they are unset.
            const __m128i wanted = _mm_and_si128(v, _mm_cmplt_epi8(place, limit));
            total = _mm_add_epi64(total, _mm_sad_epu8(wanted, _mm_setzero_si128()));
            limit = _mm_sub_epi8(limit, sixteen);
        }
        return static_cast<std::size_t>(_mm_cvtsi128_si64(total)) +
               static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(total, total)));
    }

    static void PrefixSums(const std::uint8_t* block, std::uint16_t* sums) {
        const __m128i zero = _mm_setzero_si128();
        __m128i carry = zero;  // the sum so far, in every lane
        const auto step = [&carry](__m128i v, std::uint16_t* out) {
            v = _mm_add_epi16(v, _mm_slli_si128(v, 2));
            v = _mm_add_epi16(v, _mm_slli_si128(v, 4));
            v = _mm_add_epi16(v, _mm_slli_si128(v, 8));
            v = _mm_add_epi16(v, carry);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
            const __m128i top = _mm_shufflehi_epi16(v, 0xFF);
            carry = _mm_unpackhi_epi64(top, top);
        };
        for (std::size_t k = 0; k < kBlock; k += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + k));
            step(_mm_unpacklo_epi8(v, zero), sums + k);
            step(_mm_unpackhi_epi8(v, zero), sums + k + 8);
        }
    }
};

using Blocks = Sse2Blocks;
#else
using Blocks = PortableBlocks;
#endif

}  // namespace kwgen
