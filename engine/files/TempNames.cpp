/*
 * Builds the leaf names for files placed beside a user's file, without touching the disk itself.
 * Temporary names are random and go to the caller's make until one is not taken. The other names
 * follow from the input alone, so the same name and suffix lead to the same file again.
 */
#include "engine/files/TempNames.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "engine/files/ContentHash.h"
#include "engine/files/FileIo.h"

namespace kwgen {

namespace {

constexpr int kNameTries = 100;
constexpr std::size_t kNameLimit = 255;
constexpr std::size_t kKeptStem = 200;

std::uint64_t NameNoise() {
    static const std::uint64_t seed = [] {
        std::random_device device;
        return (std::uint64_t{device()} << 32) ^ device();
    }();
    static std::atomic<std::uint64_t> counter{0};
    const auto now =
        static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    // The counter lands in the top 16 bits, so calls within one clock tick still start from
    // different values.
    std::uint64_t x = seed ^ now ^ (counter.fetch_add(1) << 48);
    // splitmix64 finaliser
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9U;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBU;
    return x ^ (x >> 31);
}

}  // namespace

std::string TryTempNames(const std::string& name, std::string_view mark,
                         const std::function<NameTry(const std::string&)>& make) {
    static constexpr std::string_view kLetters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // Leaves room for the mark and suffix within the usual name limit of 255.
    std::string stem(std::string_view(name).substr(0, kKeptStem));
    stem += mark;
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        std::string leaf = stem;
        std::uint64_t noise = NameNoise();
        for (int i = 0; i < 6; ++i) {
            leaf += kLetters[noise % kLetters.size()];
            noise /= kLetters.size();
        }
        leaf += ".tmp";
        // Failed ends the search too and returns its name, so only make can tell the caller
        // whether a file exists.
        if (make(leaf) != NameTry::Taken) {
            return leaf;
        }
    }
    return {};
}

std::string NameWithSuffix(const std::string& name, std::string_view suffix) {
    if (name.size() + suffix.size() <= kNameLimit) {
        return name + std::string(suffix);
    }
    // If a two-byte character fills bytes 199 and 200, cut drops to 199 and the character goes
    // whole.
    std::size_t cut = kKeptStem;
    // Never through the middle of a UTF-8 character.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0U) == 0x80U) {
        --cut;
    }
    // A dash, 16 hex digits and the terminator.
    char tag[18];
    std::snprintf(tag, sizeof tag, "-%016llx",
                  static_cast<unsigned long long>(HashOf(name.data(), name.size())));
    return name.substr(0, cut) + tag + std::string(suffix);
}

std::string AsFoundName(const std::string& name, int n) {
    // Appended piece by piece: GCC 12 at -O3 warns of an overlap in the
    // one-expression form.
    std::string suffix(kAsFoundSuffix);
    // The number joins the suffix before any shortening, so copies of a long name stay distinct.
    if (n > 1) {
        suffix += '-';
        suffix += std::to_string(n);
    }
    return NameWithSuffix(name, suffix);
}

}  // namespace kwgen
