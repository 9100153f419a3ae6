#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kwgen {

// What tells one version of a file from another: where it is, which file it
// is, its size, and when its bytes and its inode last changed.
struct FileIdentity {
    std::string path;  // the real file's full path; empty when there is none
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    // Set by the system on every change, so unlike the modification time no
    // program can set it back.
    std::int64_t changedSeconds = 0;
    std::int64_t changedNanoseconds = 0;

    bool operator==(const FileIdentity&) const = default;
};

// A whole file's bytes and the version they were read from.
struct FileBytes {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
    FileIdentity identity;
};

// A regular file open for reading under a shared lock, so no cooperating
// program writes it until this is destroyed.
class LockedFile final {
public:
    // Throws EFOpenError.
    explicit LockedFile(const std::string& path);
    ~LockedFile();
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;

    // The version open now, taken under the lock.
    const FileIdentity& Identity() const { return identity_; }

    // Reads the whole file into fresh memory, piece by piece, telling
    // onRead(data, bytes read so far) after each piece, so that the bytes
    // can be worked on while the rest is read. Throws EFOpenError.
    FileBytes Read(const std::function<void(const char*, std::size_t)>& onRead = {}) const;

private:
    std::string path_;
    int fd_ = -1;
    FileIdentity identity_;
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

// Receives the bytes of a file being written, in order. Small pieces are
// copied inline into the buffer being filled; the writer behind it takes
// over when that buffer is full.
class ByteSink {
public:
    // Takes a copy of bytes, so they need not outlive the call.
    void operator()(std::string_view bytes) {
        if (bytes.size() <= static_cast<std::size_t>(end_ - next_)) {
            if (!bytes.empty()) {
                std::memcpy(next_, bytes.data(), bytes.size());
                next_ += bytes.size();
            }
        } else {
            Overflow(bytes);
        }
    }

protected:
    ByteSink() = default;
    ~ByteSink() = default;
    ByteSink(const ByteSink&) = delete;
    ByteSink& operator=(const ByteSink&) = delete;

    // Takes bytes that do not fit between next_ and end_.
    virtual void Overflow(std::string_view bytes) = 0;

    char* next_ = nullptr;
    char* end_ = nullptr;
};

// "Cannot open file "<full path>". <reason>"
std::string CannotOpenMessage(const std::string& path, std::string_view reason);

// Replaces the file at path (or the file a symbolic link there leads to) by
// the bytes that produce hands to its sink: they go to a new file beside it,
// private to the old file's readers from the start, which takes the old
// file's owner, permissions and extended attributes and is renamed over it
// only once it is complete and synced. Returns the new version's identity.
// Throws EFCreateError or EWriteError; on failure the old file is unchanged.
FileIdentity ReplaceFile(const std::string& path, const std::function<void(ByteSink&)>& produce,
                         const ReplaceOptions& options = {});

// Where a save of path with Backup::Keep puts the previous version.
std::string BackupPath(const std::string& path);

// The text that names a save's new file while it is written; a file whose
// name holds it is what an interrupted save left, safe to delete.
inline constexpr std::string_view kUnfinishedSaveMark = ".unfinished-save-";

}  // namespace kwgen
