#include "FaultInjection.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>
#include <string_view>

#include "engine/files/FileIo.h"

namespace fault {
namespace {

Call g_call = Call::None;
int g_err = 0;
std::string g_name;
FirstOwnerChange g_firstChown;
std::size_t g_readLimit = 0;
int g_slowReads = 0;

template <typename F>
F* Real(const char* name) {
    return reinterpret_cast<F*>(dlsym(RTLD_NEXT, name));
}

// Whether fd is open on a save's new file, or on the file whose path ends
// as Inject() named.
bool IsWriteTarget(int fd) {
    char link[PATH_MAX];
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t size = readlink(proc.c_str(), link, sizeof link);
    const std::string_view path(link, size > 0 ? static_cast<std::size_t>(size) : 0);
    if (!g_name.empty()) {
        return path.ends_with(g_name);
    }
    return path.find(kwgen::kUnfinishedSaveMark) != std::string_view::npos;
}

bool Fails(Call call) {
    if (g_call != call) {
        return false;
    }
    errno = g_err;
    return true;
}

bool IsSaveRename(std::string_view from, std::string_view to) {
    return (from.find(kwgen::kUnfinishedSaveMark) != std::string_view::npos &&
            Fails(Call::Rename)) ||
           (to.ends_with(".bak") && Fails(Call::BackupRename));
}

}  // namespace

void Inject(Call call, int err, std::string name) {
    g_call = call;
    g_err = err;
    g_name = std::move(name);
}

void LimitReads(std::size_t bytes, int slowReads) {
    g_readLimit = bytes;
    g_slowReads = slowReads;
}

void Clear() {
    g_call = Call::None;
    g_name.clear();
    g_firstChown = {};
    g_readLimit = 0;
    g_slowReads = 0;
}

FirstOwnerChange FirstChown() {
    return g_firstChown;
}

}  // namespace fault

extern "C" {

int rename(const char* from, const char* to) noexcept {
    if (fault::IsSaveRename(from, to)) {
        return -1;
    }
    return fault::Real<int(const char*, const char*)>("rename")(from, to);
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to) noexcept {
    if (fault::IsSaveRename(from, to)) {
        return -1;
    }
    return fault::Real<int(int, const char*, int, const char*)>("renameat")(fromFolder, from,
                                                                            toFolder, to);
}

int lstat(const char* path, struct stat* info) noexcept {
    if (fault::Fails(fault::Call::NameStat)) {
        return -1;
    }
    return fault::Real<int(const char*, struct stat*)>("lstat")(path, info);
}

int fstatat(int folder, const char* name, struct stat* info, int flags) noexcept {
    if (fault::Fails(fault::Call::NameStat)) {
        return -1;
    }
    return fault::Real<int(int, const char*, struct stat*, int)>("fstatat")(folder, name, info,
                                                                            flags);
}

ssize_t write(int fd, const void* data, size_t size) {
    if (fault::g_call == fault::Call::Write && fault::IsWriteTarget(fd) &&
        fault::Fails(fault::Call::Write)) {
        return -1;
    }
    static const auto real = fault::Real<ssize_t(int, const void*, size_t)>("write");
    return real(fd, data, size);
}

ssize_t read(int fd, void* data, size_t size) {
    static const auto real = fault::Real<ssize_t(int, void*, size_t)>("read");
    if (fault::g_readLimit == 0) {
        return real(fd, data, size);
    }
    const ssize_t got = real(fd, data, std::min(size, fault::g_readLimit));
    if (fault::g_slowReads > 0) {
        --fault::g_slowReads;
        usleep(5000);
    }
    return got;
}

int fsync(int fd) {
    struct stat info {};
    if (fstat(fd, &info) == 0 &&
        fault::Fails(S_ISDIR(info.st_mode) ? fault::Call::FolderSync : fault::Call::FileSync)) {
        return -1;
    }
    return fault::Real<int(int)>("fsync")(fd);
}

int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) noexcept {
    if (name == fault::g_name && fault::Fails(fault::Call::SetAttribute)) {
        return -1;
    }
    return fault::Real<int(int, const char*, const void*, size_t, int)>("fsetxattr")(
        fd, name, value, size, flags);
}

int link(const char* from, const char* to) noexcept {
    if (fault::Fails(fault::Call::Link)) {
        return -1;
    }
    return fault::Real<int(const char*, const char*)>("link")(from, to);
}

int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) noexcept {
    if (fault::Fails(fault::Call::Link)) {
        return -1;
    }
    return fault::Real<int(int, const char*, int, const char*, int)>("linkat")(fromFolder, from,
                                                                               toFolder, to, flags);
}

int fchown(int fd, uid_t owner, gid_t group) noexcept {
    struct stat info {};
    if (!fault::g_firstChown.seen && fstat(fd, &info) == 0) {
        fault::g_firstChown = {true, info.st_mode & 07777, info.st_size};
    }
    return fault::Real<int(int, uid_t, gid_t)>("fchown")(fd, owner, group);
}

}  // extern "C"
