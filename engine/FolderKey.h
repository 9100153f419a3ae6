#pragma once

#include <string>
#include <string_view>

namespace kwgen {

// The text up to and including its last backslash or colon; empty without one.
std::string_view PathHead(std::string_view path);

// The folder of mediaPath relative to the folder base (a path head), less a
// leading "media\". Windows path rules on every host.
std::string FolderKey(std::string_view mediaPath, std::string_view base);

}  // namespace kwgen
