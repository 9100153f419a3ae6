#pragma once

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cstdint>
#include <filesystem>
#include <string>

#include "engine/files/FileIdentity.h"
#include "engine/files/SystemCalls.h"

// A file's metadata: the identity a version is known by, and the owner,
// permissions and extended attributes a new file takes from an old one.
// posix/FileMetadata.cpp reads them from POSIX, win32/FileMetadata.cpp from Windows.
namespace kwgen {

#ifdef _WIN32
// The identity of the open file: volume serial number and file index in
// place of device and inode, the last write time, and the change time NTFS
// keeps beside it. False, with the last error set, when it cannot be read.
bool IdentityOf(FileHandle file, std::string path, FileIdentity& id);

// How many names the open file has; 0 when that cannot be read.
std::uint32_t LinkCount(FileHandle file);

// The open file's full path, links and junctions resolved; empty when the
// system cannot tell.
std::string RealPath(FileHandle file);

// Whether the open file is still the version id names.
bool SameVersion(const FileIdentity& id, FileHandle file);
#else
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
#endif

}  // namespace kwgen
