#include "engine/files/posix/FileMetadata.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/files/SaveFailures.h"
#include "engine/files/SystemCalls.h"
#include "engine/files/posix/SystemCallEntries.h"

namespace kwgen {

namespace {

constexpr std::string_view kAccessList = "system.posix_acl_access";

// An extended attribute's value, or nothing with errno set.
std::optional<std::string> ReadAttribute(int fd, const char* name) {
    for (;;) {
        const ssize_t size = sys::fgetxattr(fd, name, nullptr, 0);
        if (size < 0) {
            return std::nullopt;
        }
        std::string value(static_cast<std::size_t>(size), '\0');
        const ssize_t got = sys::fgetxattr(fd, name, value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return value;
        }
        if (errno != ERANGE) {
            return std::nullopt;  // ERANGE: it grew meanwhile, so ask again
        }
    }
}

// The names of fd's extended attributes; none where the file system has none.
std::vector<std::string> AttributeNames(int fd) {
    std::string names;
    for (;;) {
        const ssize_t size = sys::flistxattr(fd, nullptr, 0);
        if (size < 0) {
            if (errno == ENOTSUP) {
                return {};
            }
            FailCreate(errno,
                       "The file's extended attributes cannot be read: " + SystemText(errno));
        }
        names.assign(static_cast<std::size_t>(size), '\0');
        const ssize_t got = sys::flistxattr(fd, names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE) {
            FailCreate(errno,
                       "The file's extended attributes cannot be read: " + SystemText(errno));
        }
    }
    std::vector<std::string> out;
    for (std::size_t pos = 0; pos < names.size();) {
        const std::size_t end = std::min(names.find('\0', pos), names.size());
        if (end > pos) {
            out.emplace_back(names, pos, end - pos);
        }
        pos = end + 1;
    }
    return out;
}

// Access lists and security labels decide who may use the file; losing one
// could let in somebody who was kept out. Other attributes only describe it.
bool GovernsAccess(std::string_view name) {
    return name == kAccessList || name.starts_with("security.");
}

[[noreturn]] void FailAttribute(std::string_view name, int err) {
    FailCreate(err, "The file's attribute \"" + std::string(name) +
                        "\" cannot be copied: " + SystemText(err));
}

// Copies every extended attribute of from that may be read and set. One that
// cannot be copied is left out unless it governs access.
void CopyAttributes(int from, int to) {
    bool hasAccessList = false;
    for (const std::string& name : AttributeNames(from)) {
        hasAccessList = hasAccessList || name == kAccessList;
        const std::optional<std::string> value = ReadAttribute(from, name.c_str());
        if (!value) {
            if (GovernsAccess(name)) {
                FailAttribute(name, errno);
            }
            continue;
        }
        // A label the system gave the new file already may not be ours to set.
        if (ReadAttribute(to, name.c_str()) == value) {
            continue;
        }
        if (sys::fsetxattr(to, name.c_str(), value->data(), value->size(), 0) != 0 &&
            GovernsAccess(name)) {
            FailAttribute(name, errno);
        }
    }
    // An access list the folder handed down would add to what the old file allowed.
    if (!hasAccessList && sys::fremovexattr(to, kAccessList.data()) != 0 && errno != ENODATA &&
        errno != ENOTSUP) {
        FailAttribute(kAccessList, errno);
    }
}

}  // namespace

FileIdentity IdentityOf(std::string path, const struct stat& info) {
    FileIdentity id;
    id.path = std::move(path);
    id.device = static_cast<std::uint64_t>(info.st_dev);
    id.inode = static_cast<std::uint64_t>(info.st_ino);
    id.size = static_cast<std::uint64_t>(info.st_size);
    id.modifiedSeconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
    id.modifiedNanoseconds = static_cast<std::int64_t>(info.st_mtim.tv_nsec);
    id.changedSeconds = static_cast<std::int64_t>(info.st_ctim.tv_sec);
    id.changedNanoseconds = static_cast<std::int64_t>(info.st_ctim.tv_nsec);
    return id;
}

std::string RealPath(const std::filesystem::path& path) {
    std::error_code ec;
    const std::filesystem::path real =
        std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
    return ec ? FullPath(path.string()) : real.string();
}

bool SameVersion(const FileIdentity& id, const struct stat& info) {
    FileIdentity now = IdentityOf(id.path, info);
    now.named = id.named;
    now.contentHash = id.contentHash;
    now.changedOutside = id.changedOutside;
    return now == id;
}

bool CopyMetadata(int from, int to, const struct stat& old) {
    // Not allowed to give the file away, the group may still be ours to give.
    // What took is read back from the file either way.
    if (sys::fchown(to, old.st_uid, old.st_gid) != 0 &&
        sys::fchown(to, static_cast<uid_t>(-1), old.st_gid) != 0) {
        // The group stays the folder's; the modes below leave it no rights.
    }
    struct stat made {};
    if (sys::fstat(to, &made) != 0) {
        FailCreate(errno);
    }
    const bool ownerKept = made.st_uid == old.st_uid && made.st_gid == old.st_gid;
    CopyAttributes(from, to);
    // A change of owner clears set-id bits, and an access list sets group
    // bits, so the bits go last.
    const mode_t mode = made.st_gid == old.st_gid ? old.st_mode & 07777 : old.st_mode & 07707;
    if (sys::fchmod(to, mode) != 0) {
        FailCreate(errno);
    }
    return ownerKept;
}

}  // namespace kwgen
