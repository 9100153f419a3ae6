// Times the keyword list on the texts the merge hands it: a keyword line's own
// keywords, a comma, then the pending text (a folder's default keyword text or
// the previous line's merged text). The texts are made once by walking
// generated records as the merge does; then each pass normalizes all of them.
// Prints the median time per text over the passes and a checksum of the
// output.
//
//   bench_keywords [--texts N] [--passes N]
//
// Under callgrind, count only the passes, and subtract the checksum's share
// (one pass checks, then --passes more are timed):
//   valgrind --tool=callgrind --toggle-collect='*RunPass*' bench_keywords --passes 1

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/text/KeywordList.h"

namespace {

// Keywords as family historians use them: short words, some capitalized, a
// few with accents, hyphens or digits.
constexpr std::string_view kKeywords[] = {"wedding",
                                          "portrait",
                                          "family",
                                          "Christmas",
                                          "church",
                                          "farm",
                                          "school",
                                          "grave",
                                          "baptism",
                                          "census",
                                          "letter",
                                          "Norway",
                                          "Denmark",
                                          "Scotland",
                                          "summer",
                                          "house",
                                          "ship",
                                          "funeral",
                                          "cousins",
                                          "\xC5rhus",
                                          "K\xF8"
                                          "benhavn",
                                          "Troms\xF8",
                                          "co-op",
                                          "1880s",
                                          "1930s",
                                          "12",
                                          "3",
                                          "unknown",
                                          "to-do",
                                          "Graduation",
                                          "Scans",
                                          "copy"};
constexpr std::string_view kPhrases[] = {"\"Family reunion\"", "\"St. Mary's church\"",
                                         "\"Old farm, Sm\345land\"", "\"Grandma's 80th\""};
constexpr std::string_view kSurnames[] = {"Andersson", "Johansson", "Karlsson", "Nilsson",
                                          "Eriksson",  "Larsson",   "Olsson",   "Persson",
                                          "Svensson",  "Gustafsson"};
constexpr std::string_view kCategories[] = {"Photos", "Documents", "Census", "Birth Certificates",
                                            "Marriage Records"};

// splitmix64, as the file generator uses.
class Rng final {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Below(std::uint64_t n) { return Next() % n; }
    template <typename T, std::size_t N>
    const T& Pick(const T (&items)[N]) {
        return items[Below(N)];
    }

private:
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    std::uint64_t state_;
};

// A keyword line's own value: mostly one to four keywords joined by commas,
// now and then typed with blanks or a quoted phrase, sometimes empty.
std::string LineValue(Rng& rng, std::string_view surname) {
    const std::uint64_t shape = rng.Below(100);
    if (shape < 5) {
        return "";
    }
    const bool typed = shape >= 70;
    std::string value;
    for (std::uint64_t n = 1 + rng.Below(4); n > 0; --n) {
        if (!value.empty()) {
            value += typed && rng.Below(2) == 0 ? ", " : ",";
        }
        const std::uint64_t pick = rng.Below(10);
        value += !typed || pick >= 3 ? rng.Pick(kKeywords)
                 : pick < 2          ? surname
                                     : rng.Pick(kPhrases);
    }
    return value;
}

// The texts the merge would pass to the keyword list, in walk order.
std::vector<std::string> MergeTexts(std::size_t count) {
    Rng rng(20240611);
    kwgen::KeywordList list;
    std::vector<std::string> texts;
    texts.reserve(count);
    std::string pending;
    while (texts.size() < count) {
        const std::string_view surname = rng.Pick(kSurnames);
        // A folder's default text: its names, blank-comma between levels.
        pending = std::string(surname) + " ," + std::string(rng.Pick(kCategories)) + " " +
                  std::to_string(1850 + rng.Below(170));
        for (std::uint64_t k = rng.Below(3); k > 0 && texts.size() < count; --k) {
            std::string joined = LineValue(rng, surname) + "," + pending;
            pending.clear();
            list.Normalize(joined, pending);
            texts.push_back(std::move(joined));
        }
    }
    return texts;
}

// Out of line, so that a profile can tell it from the list's own work.
[[gnu::noinline]] std::uint64_t Checksum(std::uint64_t sum, std::string_view text) {
    for (const char c : text) {
        sum = sum * 31 + static_cast<unsigned char>(c);
    }
    return sum;
}

// One pass over all texts; returns a checksum of the written texts, or only
// their lengths when timed.
[[gnu::noinline]] std::uint64_t RunPass(const std::vector<std::string>& texts,
                                        kwgen::KeywordList& list, std::string& out, bool check) {
    std::uint64_t sum = 0;
    for (const std::string& text : texts) {
        out.clear();
        list.Normalize(text, out);
        sum = check ? Checksum(sum, out) : sum + out.size();
    }
    return sum;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t textCount = 100000;
    int passes = 15;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view opt = argv[i];
        if (opt == "--texts") {
            textCount = std::strtoull(argv[i + 1], nullptr, 10);
        } else if (opt == "--passes") {
            passes = std::atoi(argv[i + 1]);
        } else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }
    const std::vector<std::string> texts = MergeTexts(textCount);
    std::size_t bytes = 0;
    for (const std::string& t : texts) {
        bytes += t.size();
    }

    kwgen::KeywordList list;
    std::string out;
    std::vector<double> nsPerText;
    const std::uint64_t sum = RunPass(texts, list, out, true);
    for (int p = 0; p < passes; ++p) {
        const auto start = std::chrono::steady_clock::now();
        RunPass(texts, list, out, false);
        const std::chrono::duration<double, std::nano> took =
            std::chrono::steady_clock::now() - start;
        nsPerText.push_back(took.count() / static_cast<double>(texts.size()));
    }
    std::sort(nsPerText.begin(), nsPerText.end());
    std::printf(
        "%zu texts, %.1f bytes each; median %.1f ns per text (min %.1f); checksum %016llx\n",
        texts.size(), static_cast<double>(bytes) / static_cast<double>(texts.size()),
        nsPerText[nsPerText.size() / 2], nsPerText.front(), static_cast<unsigned long long>(sum));
    return 0;
}
