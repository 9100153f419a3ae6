#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "engine/files/FileIdentity.h"

// A file's metadata on POSIX: the identity a version is known by, and the
// owner, permissions and extended attributes a new file takes from an old one.
namespace kwgen {

FileIdentity IdentityOf(std::string path, const struct stat& info);

// The real file's full path, folders' links resolved too, for telling
// whether two names mean the same file.
std::string RealPath(const std::filesystem::path& path);

// Whether the version info describes is still the one id names: the same
// file, size, modification and change times.
bool SameVersion(const FileIdentity& id, const struct stat& info);

// Gives a new file the old one's owner (where allowed), extended attributes
// and permission bits, in an order that leaves the bits exactly as they were.
// Returns whether the owner and the group are the old file's. Throws
// CreateFailed when an attribute that governs access cannot be copied; where
// the group is not the old one, the group's bits are left off, as they would
// open the file to another group.
bool CopyMetadata(int from, int to, const struct stat& old);

}  // namespace kwgen
