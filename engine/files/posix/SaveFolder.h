#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "engine/files/TempFile.h"
#include "engine/files/posix/Fd.h"

namespace kwgen {

// The folder a save writes in, open from the root one folder at a time with
// no link followed, so that a link put on the way cannot aim the save
// elsewhere. Every name the save touches is taken inside it.
class SaveFolder final {
public:
    // path: a full path, links resolved. Throws CreateFailed; ENOTDIR or
    // ELOOP where a link or a file now lies on the way.
    explicit SaveFolder(std::string path);

    int Handle() const { return fd_.Get(); }
    const std::string& Path() const { return path_; }
    const struct stat& Info() const { return info_; }

    // Whether path still leads, through no link, to this very folder.
    // Throws CreateFailed for a failure other than a missing or changed step.
    bool StillThere() const;

    // The entry name, not followed where it is a link; false when there is
    // none. Throws CreateFailed for any other failure.
    bool Stat(const std::string& name, struct stat& info) const;

    // A new file named "<name><mark>XXXXXX.tmp", which a user who finds one
    // after a crash can tell for what it is. Throws CreateFailed.
    TempFile CreateTemp(const std::string& name, std::string_view mark, mode_t mode) const;

    // A second link to the file name, named as CreateTemp names its files;
    // Handle() of the result is invalid. Nothing, with errno set, when the
    // link cannot be made.
    std::optional<TempFile> LinkTemp(const std::string& name, std::string_view mark) const;

    // Makes the folder's changes durable where it can.
    void Sync() const;

    // The reason a new file cannot be made here.
    [[noreturn]] void FailNewFile(int err) const;

private:
    std::string path_;
    Fd fd_;
    struct stat info_ {};
};

}  // namespace kwgen
