#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kwgen {

// What tells one version of a file from another: where it is, which file it
// is, its size, and when its bytes and its inode last changed.
struct FileIdentity {
    std::string path;   // the real file's full path, links resolved; empty when there is none
    std::string named;  // the full path as it was named, links kept
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    // Set by the system on every change, so unlike the modification time no
    // program can set it back.
    std::int64_t changedSeconds = 0;
    std::int64_t changedNanoseconds = 0;
    // The hash of the version's bytes (ContentHash), where they were read
    // whole; what a save checks the file against where times cannot tell.
    std::optional<std::uint64_t> contentHash;
    // Another program changed the file since: every save is refused until
    // it is loaded again.
    bool changedOutside = false;

    bool operator==(const FileIdentity&) const = default;
};

// The loaded version a save is checked against, when the save is to that
// file: under the name it was loaded by, or to the same real file. Null when
// nothing was loaded or the save is to another file. named is the save's
// name in full, real the file it leads to.
FileIdentity* LoadedVersionOf(FileIdentity* loaded, const std::string& named,
                              const std::string& real);

// A whole file's bytes and the version they were read from.
struct FileBytes {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
    FileIdentity identity;
    std::uint64_t hash = 0;  // of the bytes read (ContentHash)
};

}  // namespace kwgen
