#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kwgen {

// A whole file's bytes.
struct FileBytes {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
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
// which is renamed over the old one only once it is complete and synced.
// Throws EFCreateError or EWriteError; on failure the old file is unchanged.
void ReplaceFile(const std::string& path, const std::function<void(const ByteSink&)>& produce);

}  // namespace kwgen
