#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "engine/files/FileIdentity.h"
#include "engine/files/SystemCalls.h"

namespace kwgen {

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

    // Reads the whole file into fresh memory, kReadPiece bytes at a time,
    // telling onRead(data, bytes read so far) after each piece, so that the
    // bytes can be worked on while the rest is read; data stays where it is
    // until the bytes are destroyed. Throws EFOpenError.
    FileBytes Read(const std::function<void(const char*, std::size_t)>& onRead = {}) const;

    // Small enough that what was just read is still in the cache when it is indexed.
    static constexpr std::size_t kReadPiece = std::size_t{1} << 20;
    // From this size on, a fresh buffer asks for large pages.
    static constexpr std::size_t kHugePageThreshold = std::size_t{8} << 20;

private:
    std::string path_;
    FileHandle file_{};
    FileIdentity identity_;
};

}  // namespace kwgen
