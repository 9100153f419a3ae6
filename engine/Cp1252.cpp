#include "engine/Cp1252.h"

namespace kwgen {

unsigned char FoldCase(unsigned char c) { return c; }  // TODO

bool SameName(std::string_view a, std::string_view b) { return a == b; }  // TODO

}  // namespace kwgen
