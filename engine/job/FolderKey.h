#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kwgen {

// The text up to and including its last backslash or colon; empty without one.
std::string_view PathHead(std::string_view path);

// "C:" or, for a network path, the server and share names with their leading
// backslashes; empty otherwise. Read as loosely as Windows reads a path.
std::string_view DrivePart(std::string_view path);

// The length of the drive part of an absolute Windows path: a letter and a
// colon, or a share that names both server and share, going on with a
// backslash; 0 for any other text.
std::size_t AbsoluteDriveLength(std::string_view path);

class KeywordOrder;

// The folder of mediaPath relative to the folder base (a path head), less a
// leading "media\". Windows path rules on every host. names tells drive and
// folder names the same, and counts characters, as the file's text does.
std::string FolderKey(std::string_view mediaPath, std::string_view base, const KeywordOrder& names);

}  // namespace kwgen
