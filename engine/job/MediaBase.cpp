// The media base, the Windows folder that a file's relative media paths
// start from, in its sections:
//   ToCp1252, HostFolder   the file's own folder, in the file's code page
//   WineBase               the file's Windows name inside a Wine prefix
//   HeaderReader           the HEAD record's absolute FILE line
//   MediaFolderMatch       the longest media folder ending in the file's folder
//   Resolve                the rules in order, for the scan and the preview
//   LineStream             the preview's own reading of the file, in blocks
//   Preview                step 1's look-up, from the header or every media line
// Drives are read by FolderKey's rules.

#include "engine/job/MediaBase.h"

#include <cstdlib>
#include <cstring>
#include <system_error>

#include "engine/files/SystemCalls.h"
#include "engine/job/FolderKey.h"
#include "engine/lines/GedLines.h"
#include "engine/lines/LineRules.h"
#include "engine/text/Cp1252.h"
#include "engine/text/EightBitText.h"
#include "engine/text/LineEnd.h"
#include "engine/text/StringHash.h"
#include "engine/text/Utf8.h"

namespace kwgen {

namespace {

namespace fs = std::filesystem;

bool IsAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A host folder name in the file's code page: UTF-8 that Windows-1252 can
// write is converted, anything else is kept byte for byte.
std::string ToCp1252(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const Utf8Char c = DecodeUtf8(utf8.substr(i));
        const std::optional<char> byte = c.length == 0 ? std::nullopt : TryFromUnicode(c.code);
        if (!byte) {
            return std::string(utf8);
        }
        out += *byte;
        i += c.length;
    }
    return out;
}

// The folder that holds the named file, absolute, as named.
fs::path HostFolder(const std::string& name) {
    std::error_code ec;
    fs::path path = fs::absolute(fs::path(name), ec);
    if (ec) {
        path = fs::path(name);
    }
    return path.lexically_normal().parent_path();
}

// True when folder is target or lies below it; both are canonical.
bool LiesUnder(const fs::path& folder, const fs::path& target, fs::path& rest) {
    auto f = folder.begin();
    for (auto t = target.begin(); t != target.end(); ++t, ++f) {
        if (t->empty()) {
            continue;  // the empty name after a trailing separator
        }
        if (f == folder.end() || *f != *t) {
            return false;
        }
    }
    rest.clear();
    for (; f != folder.end(); ++f) {
        if (!f->empty()) {
            rest /= *f;
        }
    }
    return true;
}

// The file's Windows name in a Wine prefix: a drive_c folder above it, a
// drive link (dosdevices/x:) or a user folder link (drive_c/users/*/x, such
// as Pictures, which Wine links to the same folder of $HOME) of a prefix that
// holds the file or of one of prefixes. The deepest folder wins; a drive that
// maps the whole root (Wine's Z:) names no folder that a Windows export would
// use, so it is skipped.
std::optional<MediaBase> WineBase(const std::string& name, const std::vector<fs::path>& prefixes) {
    std::error_code ec;
    const fs::path asNamed = HostFolder(name);
    fs::path folder = fs::weakly_canonical(asNamed, ec);
    if (ec) {
        folder = asNamed;
    }

    // A host folder and the Windows folder ("C:\users\ann\Pictures\") it is.
    struct Drive {
        char letter;
        std::string head;
        fs::path target;
    };
    std::vector<Drive> drives;
    std::vector<fs::path> linked = prefixes;
    // The file may lie in a prefix as named, through a link out of it, or
    // only once the links are followed.
    const fs::path starts[] = {folder, asNamed};
    for (const fs::path& start : starts) {
        for (fs::path p = start;; p = p.parent_path()) {
            if (p.filename() == "drive_c" && &start == &starts[0]) {
                drives.push_back({'C', "C:\\", p});
            }
            if (fs::is_directory(p / "dosdevices", ec)) {
                linked.push_back(p);
            }
            if (p == p.parent_path()) {
                break;
            }
        }
    }
    // The folder a link leads to, if it is one worth naming.
    const auto followed = [](const fs::path& link) -> std::optional<fs::path> {
        std::error_code linkError;
        const fs::path target = fs::canonical(link, linkError);
        if (linkError || target == target.root_path() || !fs::is_directory(target, linkError)) {
            return std::nullopt;
        }
        return target;
    };
    for (const fs::path& prefix : linked) {
        for (fs::directory_iterator it(prefix / "dosdevices", ec), end; !ec && it != end;
             it.increment(ec)) {
            const std::string link = it->path().filename().string();
            if (link.size() != 2 || !IsAsciiLetter(link[0]) || link[1] != ':') {
                continue;
            }
            if (const auto target = followed(it->path())) {
                const char letter =
                    static_cast<char>(link[0] >= 'a' ? link[0] - ('a' - 'A') : link[0]);
                drives.push_back({letter, std::string{letter, ':', '\\'}, *target});
            }
        }
        std::error_code usersError;
        for (fs::directory_iterator user(prefix / "drive_c" / "users", usersError), end;
             !usersError && user != end; user.increment(usersError)) {
            std::error_code userError;
            for (fs::directory_iterator it(user->path(), userError); !userError && it != end;
                 it.increment(userError)) {
                std::error_code linkError;
                if (!it->is_symlink(linkError)) {
                    continue;
                }
                if (const auto target = followed(it->path())) {
                    drives.push_back({'C',
                                      "C:\\users\\" + ToCp1252(user->path().filename().string()) +
                                          '\\' + ToCp1252(it->path().filename().string()) + '\\',
                                      *target});
                }
            }
        }
    }

    const Drive* best = nullptr;
    fs::path bestRest;
    std::ptrdiff_t bestDepth = -1;
    for (const Drive& drive : drives) {
        fs::path rest;
        if (!LiesUnder(folder, drive.target, rest)) {
            continue;
        }
        const std::ptrdiff_t depth = std::distance(drive.target.begin(), drive.target.end());
        if (depth > bestDepth || (depth == bestDepth && drive.head < best->head)) {
            best = &drive;
            bestRest = rest;
            bestDepth = depth;
        }
    }
    if (best == nullptr) {
        return std::nullopt;
    }
    MediaBase result;
    result.source = MediaBaseSource::Wine;
    result.wineDrive = {best->letter, ':'};
    result.base = best->head;
    for (const fs::path& part : bestRest) {
        result.base += ToCp1252(part.string());
        result.base += '\\';
    }
    return result;
}

// Follows the lines of a file from its start and keeps the path head of an
// absolute Windows FILE line in its HEAD record.
class HeaderReader final {
public:
    // Takes the next line; false once the header is over.
    bool Add(std::string_view line) {
        if (first_ && line.starts_with("\xEF\xBB\xBF")) {
            line.remove_prefix(3);
        }
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string_view::npos) {
            return true;  // blank lines carry nothing
        }
        line.remove_prefix(start);
        const bool levelZero = line.starts_with("0 ") || line == "0";
        if (first_) {
            first_ = false;
            return levelZero && line.substr(2, 4) == "HEAD" &&
                   line.find_first_not_of(" \t", 6) == std::string_view::npos;
        }
        if (levelZero) {
            return false;
        }
        if (line.starts_with("1 FILE ")) {
            const std::string_view value = line.substr(7);
            if (AbsoluteDriveLength(value) > 0) {
                base_ = std::string(PathHead(value));
                return false;
            }
        }
        return true;
    }

    const std::optional<std::string>& Base() const { return base_; }

private:
    bool first_ = true;
    std::optional<std::string> base_;
};

// The longest absolute media folder whose last name is that of the file's own
// folder; among equally long ones, the one whose further names match more of
// the file's folder, then the first met.
class MediaFolderMatch final {
public:
    explicit MediaFolderMatch(const std::string& name) {
        for (const fs::path& part : HostFolder(name).relative_path()) {
            if (!part.empty()) {
                hostNames_.push_back(ToCp1252(part.string()));
            }
        }
    }

    // Takes the value of a media line.
    void Add(std::string_view mediaPath) {
        if (hostNames_.empty()) {
            return;
        }
        const std::size_t drive = AbsoluteDriveLength(mediaPath);
        if (drive == 0) {
            return;
        }
        const std::string_view head = PathHead(mediaPath);
        if (headsSeen_.find(head) != headsSeen_.end()) {
            return;
        }
        headsSeen_.emplace(head);
        std::vector<std::string_view> names;
        for (std::size_t start = drive + 1; start < head.size();) {
            const std::size_t end = head.find('\\', start);
            if (end == std::string_view::npos) {
                break;
            }
            names.push_back(head.substr(start, end - start));
            start = end + 1;
            Consider(head.substr(0, end + 1), names);
        }
    }

    const std::optional<std::string>& Base() const { return base_; }

private:
    void Consider(std::string_view folder, const std::vector<std::string_view>& names) {
        std::size_t matched = 0;
        while (matched < names.size() && matched < hostNames_.size() &&
               SameName(names[names.size() - 1 - matched],
                        hostNames_[hostNames_.size() - 1 - matched])) {
            ++matched;
        }
        if (matched == 0) {
            return;
        }
        if (names.size() > bestDepth_ || (names.size() == bestDepth_ && matched > bestMatched_)) {
            base_ = std::string(folder);
            bestDepth_ = names.size();
            bestMatched_ = matched;
        }
    }

    std::vector<std::string> hostNames_;
    StringSet headsSeen_;
    std::optional<std::string> base_;
    std::size_t bestDepth_ = 0;
    std::size_t bestMatched_ = 0;
};

MediaBase Make(std::string base, MediaBaseSource source) {
    MediaBase result;
    result.base = std::move(base);
    result.source = source;
    return result;
}

// The rules in order; readHeader(HeaderReader&) and readMedia(MediaFolderMatch&)
// feed the file's lines, each only when its rule is reached.
template <typename ReadHeader, typename ReadMedia>
MediaBase Resolve(const std::string& name, const MediaBaseOptions& options, ReadHeader readHeader,
                  ReadMedia readMedia) {
    if (IsWindowsFormName(name)) {
        return Make(std::string(PathHead(name)), MediaBaseSource::WindowsName);
    }
    if (options.userBase) {
        return Make(*options.userBase, MediaBaseSource::User);
    }
    if (std::optional<MediaBase> wine = WineBase(name, options.winePrefixes)) {
        return *wine;
    }
    HeaderReader header;
    readHeader(header);
    if (header.Base()) {
        return Make(*header.Base(), MediaBaseSource::Header);
    }
    MediaFolderMatch media(name);
    readMedia(media);
    if (media.Base()) {
        return Make(*media.Base(), MediaBaseSource::MediaPaths);
    }
    return Make(std::string(PathHead(name)), MediaBaseSource::None);
}

// Reads a file in blocks and hands out its lines (ended by CR, LF or CR LF)
// from the start, then only its media lines.
class LineStream final {
public:
    // Only a regular file is read: a device or a pipe may never end.
    explicit LineStream(const std::string& name) { readable_ = OpenToPeek(name, file_, exists_); }
    ~LineStream() {
        if (readable_) {
            CloseFile(file_);
        }
    }
    LineStream(const LineStream&) = delete;
    LineStream& operator=(const LineStream&) = delete;

    // A regular file, open for reading.
    bool Readable() const { return readable_; }
    // Something is there by that name, whether or not it can be read.
    bool Exists() const { return exists_; }
    // Reads the first block, so that what it holds is known before any line.
    void ReadFirstBlock() { Fill(); }
    // Whether a NUL byte was met in what has been read.
    bool HoldsNul() const { return holdsNul_; }
    // The file's first bytes, as far as read.
    std::string_view Head() const { return head_; }

    // Calls onLine(line) from the current place until it returns false or the file ends.
    template <typename OnLine>
    void EachLine(OnLine onLine) {
        for (;;) {
            std::string_view rest = std::string_view(buffer_).substr(pos_);
            const std::size_t end = rest.find_first_of("\r\n");
            if (end == std::string_view::npos) {
                if (Fill()) {
                    continue;
                }
                // At the end too, Fill has moved what was left to the front.
                rest = std::string_view(buffer_).substr(pos_);
            }
            if (rest.empty()) {
                return;
            }
            const std::size_t lineEnd = end == std::string_view::npos ? rest.size() : end;
            pos_ += lineEnd + (lineEnd < rest.size() ? 1 : 0);
            if (!onLine(rest.substr(0, lineEnd))) {
                return;
            }
        }
    }

    // Calls onValue(value) for every media line from the current place on,
    // until stop is requested.
    template <typename OnValue>
    void EachMediaValue(OnValue onValue, const std::stop_token& stop) {
        while (!stop.stop_requested()) {
            const std::string_view text = std::string_view(buffer_).substr(pos_);
            // Only whole lines are searched; the last one waits for the next block.
            const std::size_t lastEnd = text.find_last_of("\r\n");
            const std::string_view whole =
                lastEnd == std::string_view::npos ? std::string_view{} : text.substr(0, lastEnd);
            for (std::size_t at = whole.find(kFileTag); at != std::string_view::npos;
                 at = whole.find(kFileTag, at + 1)) {
                if (at < 2 || IsLineEnd(whole[at - 1]) || IsLineEnd(whole[at - 2]) ||
                    (at > 2 && !IsLineEnd(whole[at - 3]))) {
                    continue;
                }
                std::string_view line = whole.substr(at - 2);
                line = line.substr(0, line.find_first_of("\r\n"));
                if (IsTaggedLine(line, kFileTag)) {
                    onValue(TagValue(line));
                }
            }
            pos_ += whole.size();
            if (!Fill()) {
                break;
            }
        }
        // The last line, unended.
        const std::string_view last = std::string_view(buffer_).substr(pos_);
        std::size_t start = last.find_first_not_of("\r\n");
        if (start != std::string_view::npos && IsTaggedLine(last.substr(start), kFileTag)) {
            onValue(TagValue(last.substr(start)));
        }
    }

private:
    // Appends the next block to what is left; false at the end of the file.
    bool Fill() {
        if (!readable_) {
            return false;
        }
        buffer_.erase(0, pos_);
        pos_ = 0;
        const std::size_t kept = buffer_.size();
        buffer_.resize(kept + kBlock);
        const std::ptrdiff_t got = ReadSome(file_, buffer_.data() + kept, kBlock);
        buffer_.resize(kept + (got > 0 ? static_cast<std::size_t>(got) : 0));
        if (head_.size() < kTextKindBytes) {
            head_.append(std::string_view(buffer_).substr(kept, kTextKindBytes - head_.size()));
        }
        holdsNul_ =
            holdsNul_ || std::memchr(buffer_.data() + kept, '\0', buffer_.size() - kept) != nullptr;
        return got > 0;
    }

    static constexpr std::size_t kBlock = std::size_t{1} << 20;
    FileHandle file_{};
    bool readable_ = false;
    bool exists_ = false;
    bool holdsNul_ = false;
    std::string head_;
    std::string buffer_;
    std::size_t pos_ = 0;
};

}  // namespace

bool IsWindowsFormName(std::string_view name) {
    return name.find('\\') != std::string_view::npos || (name.size() >= 2 && name[1] == ':');
}

std::vector<fs::path> DefaultWinePrefixes() {
    std::vector<fs::path> prefixes;
    std::error_code ec;
    if (const char* prefix = std::getenv("WINEPREFIX"); prefix != nullptr && *prefix != '\0') {
        if (fs::is_directory(prefix, ec)) {
            prefixes.emplace_back(prefix);
        }
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        const fs::path wine = fs::path(home) / ".wine";
        if (fs::is_directory(wine, ec)) {
            prefixes.push_back(wine);
        }
    }
    return prefixes;
}

MediaBase ResolveMediaBase(const std::string& name, const GedLines& lines,
                           const MediaBaseOptions& options) {
    return Resolve(
        name, options,
        [&lines](HeaderReader& header) {
            for (std::size_t i = 0; i < lines.Count() && header.Add(lines.Line(i)); ++i) {
            }
        },
        [&lines](MediaFolderMatch& media) {
            for (GedLines::TaggedLines tagged(lines); tagged.Next();) {
                const std::string_view line = tagged.Line();
                if (IsTaggedLine(line, kFileTag)) {
                    media.Add(TagValue(line));
                }
            }
        });
}

namespace {

// The preview's rules; the media lines are read only with readMedia, and
// without it nothing comes back when they would be needed.
std::optional<MediaBase> Preview(const std::string& name, const MediaBaseOptions& options,
                                 bool readMedia, std::stop_token stop) {
    std::optional<LineStream> stream;
    if (!IsWindowsFormName(name)) {
        stream.emplace(name);
        if (!stream->Readable()) {
            MediaBase none = Make({}, MediaBaseSource::Unreadable);
            if (stream->Exists()) {
                none.problem = "The file cannot be read";
            }
            return none;
        }
        stream->ReadFirstBlock();
        if (stream->HoldsNul()) {
            MediaBase none = Make({}, MediaBaseSource::Unreadable);
            none.problem = NotEightBitReason(stream->Head());
            return none;
        }
    }
    bool mediaNeeded = false;
    MediaBase base = Resolve(
        name, options,
        [&](HeaderReader& header) {
            stream->EachLine([&header](std::string_view line) { return header.Add(line); });
        },
        [&](MediaFolderMatch& media) {
            mediaNeeded = true;
            if (readMedia && !stream->HoldsNul()) {
                // The media lines of the header too: start again from the top.
                stream.emplace(name);
                stream->EachMediaValue([&media](std::string_view value) { media.Add(value); },
                                       stop);
            }
        });
    if (stream && stream->HoldsNul()) {
        MediaBase none = Make({}, MediaBaseSource::Unreadable);
        none.problem = NotEightBitReason(stream->Head());
        return none;
    }
    if (mediaNeeded && !readMedia) {
        return std::nullopt;
    }
    return base;
}

}  // namespace

MediaBase PreviewMediaBase(const std::string& name, const MediaBaseOptions& options,
                           std::stop_token stop) {
    return *Preview(name, options, true, std::move(stop));
}

std::optional<Encoding> PreviewEncoding(const std::string& name) {
    // Unlike the base, the encoding is the file's own whatever the name's form:
    // on Windows every name has that form, and the scan reads the same file.
    LineStream stream(name);
    if (!stream.Readable()) {
        return std::nullopt;
    }
    // The header's lines, up to the second record, as DetectEncoding reads them.
    std::string header;
    bool first = true;
    stream.EachLine([&](std::string_view line) {
        const std::size_t start = line.find_first_not_of(" \t");
        if (!first && start != std::string_view::npos && line[start] == '0') {
            return false;
        }
        first = false;
        header.append(line);
        header.push_back('\n');
        return true;
    });
    return DetectEncoding(header).encoding;
}

std::optional<MediaBase> PreviewMediaBaseFromHeader(const std::string& name,
                                                    const MediaBaseOptions& options) {
    return Preview(name, options, false, {});
}

}  // namespace kwgen
