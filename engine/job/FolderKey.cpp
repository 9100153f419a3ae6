#include "engine/job/FolderKey.h"

#include <bit>
#include <cstddef>
#include <cstdint>

#include "engine/text/ByteWords.h"
#include "engine/text/Cp1252.h"
#include "engine/text/KeywordOrder.h"
#include "engine/text/Utf8.h"

namespace kwgen {

std::string_view DrivePart(std::string_view path) {
    const std::size_t n = path.size();
    if (n >= 2 && path[1] == ':') {
        return path.substr(0, 2);
    }
    if (n < 2 || path[0] != '\\' || path[1] != '\\') {
        return {};
    }
    // Positions counted from 1, as path[i - 1] is character i.
    std::size_t i = 3;
    int backslashes = 0;
    while (i < n && backslashes < 2) {
        if (path[i - 1] == '\\') {
            ++backslashes;
        }
        if (backslashes < 2) {
            ++i;
        }
    }
    if (i <= n && path[i - 1] == '\\') {
        --i;
    }
    return path.substr(0, i);
}

std::size_t AbsoluteDriveLength(std::string_view path) {
    const std::string_view drive = DrivePart(path);
    if (drive.empty() || drive.size() == path.size() || path[drive.size()] != '\\') {
        return 0;
    }
    if (drive[1] == ':') {
        const char letter = drive[0];
        return (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z') ? 2 : 0;
    }
    // A share: both the server and the share named.
    const std::size_t serverEnd = drive.find('\\', 2);
    return serverEnd != std::string_view::npos && serverEnd > 2 && serverEnd + 1 < drive.size()
               ? drive.size()
               : 0;
}

namespace {

constexpr std::string_view kSeparators = "\\:";
constexpr std::string_view kMediaPrefix = "media\\";
constexpr std::size_t kKeyLimit = 1000;

constexpr bool IsSeparator(char c) {
    return c == '\\' || c == ':';
}

constexpr std::uint64_t kLowBits = 0x7F7F7F7F7F7F7F7Fu;

// The high bit of each zero byte of word, and of no other: no carry crosses
// a byte, so a byte's mark never depends on its neighbours.
constexpr std::uint64_t ZeroBytes(std::uint64_t word) {
    return ~(((word & kLowBits) + kLowBits) | word | kLowBits);
}

// The high bit of each backslash and colon in word.
constexpr std::uint64_t SeparatorBytes(std::uint64_t word) {
    return ZeroBytes(word ^ (kEveryByte * '\\')) | ZeroBytes(word ^ (kEveryByte * ':'));
}

// Every byte value, at every place of a word, is marked exactly when it is a separator.
constexpr bool SeparatorBytesIsExact() {
    for (std::uint64_t byte = 0; byte < 256; ++byte) {
        for (int shift = 0; shift < 64; shift += 8) {
            const std::uint64_t mark = IsSeparator(static_cast<char>(byte)) ? 0x80 : 0;
            if (SeparatorBytes(byte << shift) != mark << shift) {
                return false;
            }
        }
    }
    return true;
}
static_assert(SeparatorBytesIsExact());

// The place within a loaded word of the last byte that hits marks.
std::size_t LastMarked(std::uint64_t hits) {
    return static_cast<std::size_t>((63 - std::countl_zero(hits)) / 8);
}

std::string_view NamePart(std::string_view s) {
    const std::size_t pos = s.find_last_of(kSeparators);
    return pos == std::string_view::npos ? s : s.substr(pos + 1);
}

// The final backslash is dropped unless it follows a drive colon or another
// backslash, or stands first.
std::string_view Folder(std::string_view s) {
    std::size_t i = PathHead(s).size();  // the last separator, counted from 1
    if (i > 1 && s[i - 1] == '\\' && !IsSeparator(s[i - 2])) {
        --i;
    }
    return s.substr(0, i);
}

std::string_view DriveFreeHead(std::string_view s) {
    const std::string_view head = PathHead(s);
    const std::size_t k = DrivePart(s).size();
    return k >= head.size() ? std::string_view{} : head.substr(k);
}

// A drive-free head split at its backslashes: b backslashes give b + 1
// pieces, an empty head none.
class Pieces final {
public:
    explicit Pieces(std::string_view head) : head_(head) {}

    std::size_t Count() const {
        if (head_.empty()) {
            return 0;
        }
        std::size_t count = 1;
        for (const char c : head_) {
            count += c == '\\' ? 1 : 0;
        }
        return count;
    }
    // The current piece; empty once past the last.
    std::string_view Current() const {
        return pos_ > head_.size() ? std::string_view{} : head_.substr(pos_, PieceEnd() - pos_);
    }
    // Everything after the current piece's closing backslash.
    std::string_view Rest() const {
        const std::size_t end = PieceEnd();
        return end >= head_.size() ? std::string_view{} : head_.substr(end + 1);
    }
    void Next() { pos_ = PieceEnd() + 1; }

private:
    std::size_t PieceEnd() const {
        const std::size_t end = head_.find('\\', pos_);
        return end == std::string_view::npos ? head_.size() : end;
    }

    std::string_view head_;
    std::size_t pos_ = 0;
};

// The path from the folder base to the file or folder d, which is named in
// full at the end.
std::string RelativePath(std::string_view base, std::string_view d, const KeywordOrder& names) {
    const auto same = [&names](std::string_view a, std::string_view b) {
        return names.SameName(a, b);
    };
    if (!same(DrivePart(base), DrivePart(d))) {
        return std::string(d);
    }
    Pieces b(DriveFreeHead(base));
    Pieces dp(DriveFreeHead(d));
    const std::size_t m = b.Count();
    const std::size_t n = dp.Count();
    std::size_t k = 0;
    while (k < m && k < n && same(b.Current(), dp.Current())) {
        ++k;
        b.Next();
        dp.Next();
    }

    std::string out;
    for (std::size_t up = k + 1; up < m; ++up) {
        out += "..\\";
    }
    if (k < n) {
        if (!dp.Current().empty()) {
            out += dp.Current();
            out += '\\';
        }
        if (k + 1 < n) {
            out += dp.Rest();
        }
    }
    out += NamePart(d);
    return out;
}

bool StartsWithMedia(std::string_view r) {
    if (r.size() < kMediaPrefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < kMediaPrefix.size(); ++i) {
        char c = r[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != kMediaPrefix[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string_view PathHead(std::string_view path) {
    // Every media line of the file comes through here, so the file name is
    // searched from its end eight bytes at a time.
    std::size_t end = path.size();
    for (; end >= 8; end -= 8) {
        if (const std::uint64_t hits = SeparatorBytes(LoadWord(path.data() + end - 8))) {
            return path.substr(0, end - 8 + LastMarked(hits) + 1);
        }
    }
    while (end > 0 && !IsSeparator(path[end - 1])) {
        --end;
    }
    return path.substr(0, end);
}

std::string FolderKey(std::string_view mediaPath, std::string_view base,
                      const KeywordOrder& names) {
    std::string r = RelativePath(base, Folder(mediaPath), names);
    if (StartsWithMedia(r)) {
        std::string_view key = std::string_view(r).substr(kMediaPrefix.size());
        // The limit counts characters: a UTF-8 character of several bytes is one.
        const bool unicode = names.Unicode();
        return std::string(key.substr(0, unicode ? Utf8Prefix(key, kKeyLimit) : kKeyLimit));
    }
    return r;
}

}  // namespace kwgen
