#include "engine/SaveFolder.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <utility>

#include "engine/SaveFailures.h"
#include "engine/SystemCalls.h"

namespace kwgen {

namespace {

#ifdef O_PATH
// Opens a folder to work inside it without reading it, so a folder that
// may be passed but not listed can be opened too.
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW;
#else
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW;
#endif
constexpr int kNameTries = 100;

// Opens path step by step from the root; invalid, with errno set, where a
// step is missing, is a link or is no folder.
Fd OpenWithoutLinks(const std::string& path) {
    Fd at(OpenAt(AT_FDCWD, "/", kFolderFlags));
    std::size_t pos = 0;
    while (at.Valid() && pos < path.size()) {
        const std::size_t end = std::min(path.find('/', pos), path.size());
        if (end > pos) {
            const std::string step = path.substr(pos, end - pos);
            at = Fd(OpenAt(at.Get(), step.c_str(), kFolderFlags));
        }
        pos = end + 1;
    }
    return at;
}

bool IsMissingStep(int err) {
    return err == ENOENT || err == ENOTDIR || err == ELOOP;
}

std::uint64_t NameNoise() {
    static std::atomic<std::uint64_t> counter{0};
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::uint64_t x = static_cast<std::uint64_t>(now.tv_nsec) ^
                      (static_cast<std::uint64_t>(now.tv_sec) << 20) ^
                      (static_cast<std::uint64_t>(::getpid()) << 40) ^ counter.fetch_add(1);
    // splitmix64 finaliser
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9U;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBU;
    return x ^ (x >> 31);
}

// Tries names "<name><mark>XXXXXX.tmp" until make(leaf) gives something other
// than EEXIST; returns that name with errno as make left it.
template <typename Make>
std::string MakeUnique(const std::string& name, std::string_view mark, Make&& make) {
    static constexpr std::string_view kLetters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // Leaves room for the mark and suffix within the usual name limit of 255.
    std::string stem(std::string_view(name).substr(0, 200));
    stem += mark;
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        std::string leaf = stem;
        std::uint64_t noise = NameNoise();
        for (int i = 0; i < 6; ++i) {
            leaf += kLetters[noise % kLetters.size()];
            noise /= kLetters.size();
        }
        leaf += ".tmp";
        if (make(leaf) || errno != EEXIST) {
            return leaf;
        }
    }
    errno = EEXIST;
    return {};
}

}  // namespace

SaveFolder::SaveFolder(std::string path) : path_(std::move(path)), fd_(OpenWithoutLinks(path_)) {
    if (!fd_.Valid() || ::fstat(fd_.Get(), &info_) != 0) {
        FailCreate(errno);
    }
}

bool SaveFolder::StillThere() const {
    const Fd now = OpenWithoutLinks(path_);
    struct stat info {};
    if (!now.Valid() || ::fstat(now.Get(), &info) != 0) {
        if (IsMissingStep(errno)) {
            return false;
        }
        FailCreate(errno);
    }
    return info.st_dev == info_.st_dev && info.st_ino == info_.st_ino;
}

bool SaveFolder::Stat(const std::string& name, struct stat& info) const {
    if (::fstatat(fd_.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        return true;
    }
    if (errno != ENOENT) {
        FailCreate(errno);
    }
    return false;
}

TempFile SaveFolder::CreateTemp(const std::string& name, std::string_view mark, mode_t mode) const {
    Fd fd;
    const std::string made = MakeUnique(name, mark, [this, &fd, mode](const std::string& leaf) {
        fd = Fd(OpenAt(fd_.Get(), leaf.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, mode));
        return fd.Valid();
    });
    if (!fd.Valid()) {
        FailNewFile(errno);
    }
    return TempFile(fd_.Get(), made, std::move(fd));
}

std::optional<TempFile> SaveFolder::LinkTemp(const std::string& name, std::string_view mark) const {
    bool linked = false;
    const std::string made =
        MakeUnique(name, mark, [this, &name, &linked](const std::string& leaf) {
            linked = ::linkat(fd_.Get(), name.c_str(), fd_.Get(), leaf.c_str(), 0) == 0;
            return linked;
        });
    if (!linked) {
        return std::nullopt;
    }
    return TempFile(fd_.Get(), made, Fd());
}

void SaveFolder::Sync() const {
    const Fd fd(OpenAt(fd_.Get(), ".", O_RDONLY | O_DIRECTORY));
    if (fd.Valid()) {
        (void)::fsync(fd.Get());
    }
}

void SaveFolder::FailNewFile(int err) const {
    if (err == EACCES) {
        FailCreate(err, "The folder \"" + FullPath(path_) + "\" does not allow new files.");
    }
    FailCreate(err);
}

}  // namespace kwgen
