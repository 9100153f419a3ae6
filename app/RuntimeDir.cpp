#include "app/RuntimeDir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

bool IsPrivateFolder(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
           (info.st_mode & 0777) == 0700;
}

std::string Getenv(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

void EnsureRuntimeDir() {
    if (!Getenv("XDG_RUNTIME_DIR").empty()) {
        return;
    }
    std::string root = Getenv("TMPDIR");
    if (root.empty()) {
        root = "/tmp";
    }
    // The same folder at every start, so runs do not litter the temp folder.
    std::string path = root + "/runtime-" + std::to_string(geteuid());
    if (mkdir(path.c_str(), 0700) != 0 && errno == EEXIST) {
        struct stat info {};
        if (lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid()) {
            chmod(path.c_str(), 0700);
        }
    }
    if (!IsPrivateFolder(path)) {
        // Someone else's, or not a folder: take a fresh one instead.
        std::string fresh = root + "/runtime-XXXXXX";
        if (mkdtemp(fresh.data()) == nullptr) {
            return;
        }
        path = fresh;
    }
    setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
}
