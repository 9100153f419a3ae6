#pragma once

#include <cstdint>
#include <string>

#include "engine/files/FileIdentity.h"
#include "engine/files/SystemCalls.h"

// A file's metadata on Windows: the identity a version is known by.
namespace kwgen {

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

}  // namespace kwgen
