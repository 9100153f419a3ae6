#pragma once

#include <QString>
#include <string>
#include <string_view>

// Windows-1252 text of the engine's tables <-> Qt strings.
namespace Cp1252Codec {

// One character per byte; the five bytes the code page leaves undefined map to
// the control characters of the same number, so every byte comes back unchanged.
QString Decode(std::string_view bytes);

// One byte per character; a character the code page lacks becomes '?'.
std::string Encode(const QString& text);

}  // namespace Cp1252Codec
