#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kwgen {

// What tells one version of a file from another: where it is, which file it
// is, and its size and modification time.
struct FileIdentity {
    std::string path;  // the real file's full path; empty when there is none
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;

    bool operator==(const FileIdentity&) const = default;
};

// A whole file's bytes and the version they were read from.
struct FileBytes {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
    FileIdentity identity;
};

// Whether a save keeps the file it replaces as "<name>.bak" beside it.
enum class Backup { None, Keep };

// How ReplaceFile treats the file it replaces.
struct ReplaceOptions {
    // The version the bytes came from: the save is refused when the file at
    // its path is no longer that version. Null for a save that checks nothing.
    const FileIdentity* loaded = nullptr;
    Backup backup = Backup::None;
};

// Receives the bytes of a file being written, in order.
using ByteSink = std::function<void(std::string_view)>;

// "Cannot open file "<full path>". <reason>"
std::string CannotOpenMessage(const std::string& path, std::string_view reason);

// Reads the whole regular file at path while holding a shared lock on it.
// Throws EFOpenError.
FileBytes ReadLockedFile(const std::string& path);

// Replaces the file at path (or the file a symbolic link there leads to) by
// the bytes that produce hands to its sink: they go to a new file beside it,
// private to the old file's readers from the start, which takes the old
// file's owner, permissions and extended attributes and is renamed over it
// only once it is complete and synced. Returns the new version's identity.
// Throws EFCreateError or EWriteError; on failure the old file is unchanged.
FileIdentity ReplaceFile(const std::string& path,
                         const std::function<void(const ByteSink&)>& produce,
                         const ReplaceOptions& options = {});

// Where a save of path with Backup::Keep puts the previous version.
std::string BackupPath(const std::string& path);

// The text that names a save's new file while it is written; a file whose
// name holds it is what an interrupted save left, safe to delete.
inline constexpr std::string_view kUnfinishedSaveMark = ".unfinished-save-";

}  // namespace kwgen
