#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kwgen {

// What one try at a new name gave.
enum class NameTry { Made, Taken, Failed };

// Tries names "<name><mark>XXXXXX.tmp", which a user who finds one after a
// crash can tell for what it is, until make(leaf) gives something other than
// Taken. Returns the name it stopped at; empty when every try was taken.
std::string TryTempNames(const std::string& name, std::string_view mark,
                         const std::function<NameTry(const std::string&)>& make);

// "<name><suffix>", or, where that would pass the usual name limit of 255
// bytes, the name cut short and told apart from others cut the same way by a
// hash of it whole.
std::string NameWithSuffix(const std::string& name, std::string_view suffix);

// The name of the n-th copy of a file kept as a load found it, from 1:
// "<name>.as-found", then "-2" and on.
std::string AsFoundName(const std::string& name, int n);

}  // namespace kwgen
