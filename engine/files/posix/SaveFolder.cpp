/*
 * Keeps one folder open and does the save's work on names relative to that descriptor, so a folder
 * renamed or replaced meanwhile cannot redirect it. The path is walked once at construction and
 * again by StillThere, which compares the two results. The temporary files made here refer back to
 * this object to rename or unlink themselves, so it must outlive them and stay where it is.
 */
#include "engine/files/posix/SaveFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "engine/files/SaveFailures.h"
#include "engine/files/SystemCalls.h"
#include "engine/files/TempNames.h"
#include "engine/files/posix/PosixCalls.h"
#include "engine/files/posix/SystemCallEntries.h"

namespace kwgen {

namespace {

#ifdef O_PATH
// Opens a folder to work inside it without reading it, so a folder that
// may be passed but not listed can be opened too.
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW;
#else
// Without O_PATH, each folder on the way must be readable, not just passable.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW;
#endif

// Opens path step by step from the root; invalid, with errno set, where a
// step is missing, is a link or is no folder.
Fd OpenWithoutLinks(const std::string& path) {
    // O_NOFOLLOW checks only the last part of a path, so each step is opened by itself, inside the
    // one before. For "/srv//data" these are "/", "srv" and "data"; the empty pieces between
    // slashes are skipped.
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

// What a try at a new name gave, by errno.
NameTry Tried(bool made) {
    if (made) {
        return NameTry::Made;
    }
    return errno == EEXIST ? NameTry::Taken : NameTry::Failed;
}

// These errors mean that the path itself has changed. Others, such as EACCES, leave that
// undecided, so StillThere throws for them.
bool IsMissingStep(int err) {
    return err == ENOENT || err == ENOTDIR || err == ELOOP;
}

}  // namespace

// fd_ is opened from path_, not from the moved-from parameter, which relies on path_ being
// declared before fd_.
SaveFolder::SaveFolder(std::string path) : path_(std::move(path)), fd_(OpenWithoutLinks(path_)) {
    if (!fd_.Valid() || sys::fstat(fd_.Get(), &info_) != 0) {
        FailCreate(errno);
    }
}

bool SaveFolder::StillThere() const {
    const Fd now = OpenWithoutLinks(path_);
    struct stat info {};
    if (!now.Valid() || sys::fstat(now.Get(), &info) != 0) {
        if (IsMissingStep(errno)) {
            return false;
        }
        FailCreate(errno);
    }
    // Both numbers are needed, as an inode is unique only within its device. A new folder put
    // under the old name differs here.
    return info.st_dev == info_.st_dev && info.st_ino == info_.st_ino;
}

bool SaveFolder::Stat(const std::string& name, struct stat& info) const {
    if (sys::fstatat(fd_.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        return true;
    }
    if (errno != ENOENT) {
        FailCreate(errno);
    }
    return false;
}

TempFile SaveFolder::CreateTemp(const std::string& name, std::string_view mark, mode_t mode) const {
    Fd fd;
    const std::string made = TryTempNames(name, mark, [this, &fd, mode](const std::string& leaf) {
        // O_EXCL fails with EEXIST where the name is in use, even by a dangling link, so a file
        // already there is never opened or cut.
        fd = Fd(OpenAt(fd_.Get(), leaf.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, mode));
        return Tried(fd.Valid());
    });
    if (!fd.Valid()) {
        FailNewFile(errno);
    }
    return TempFile(*this, made, fd.Release());
}

std::optional<TempFile> SaveFolder::LinkTemp(const std::string& name, std::string_view mark) const {
    bool linked = false;
    const std::string made =
        TryTempNames(name, mark, [this, &name, &linked](const std::string& leaf) {
            linked = sys::linkat(fd_.Get(), name.c_str(), fd_.Get(), leaf.c_str(), 0) == 0;
            return Tried(linked);
        });
    if (!linked) {
        return std::nullopt;
    }
    return TempFile(*this, made, std::nullopt);
}

void SaveFolder::Sync() const {
    // fsync refuses an O_PATH descriptor, so the folder is opened again for reading. Where it may
    // not be read, the sync is skipped.
    const Fd fd(OpenAt(fd_.Get(), ".", O_RDONLY | O_DIRECTORY));
    if (fd.Valid()) {
        (void)sys::fsync(fd.Get());
    }
}

void SaveFolder::FailNewFile(int err) const {
    if (err == EACCES) {
        FailCreate(err, FolderRefusal(path_, "new files"));
    }
    FailCreate(err);
}

}  // namespace kwgen
