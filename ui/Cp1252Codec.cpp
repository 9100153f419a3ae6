/*
 * Converts text one character at a time through the engine's Windows-1252 mapping functions.
 */
#include "ui/Cp1252Codec.h"

#include "engine/text/Cp1252.h"

namespace Cp1252Codec {

QString Decode(std::string_view bytes) {
    // Left uninitialised because the loop writes exactly one character per byte.
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char byte : bytes) {
        // Where char is signed, bytes from 0x80 up would otherwise be negative.
        const auto b = static_cast<unsigned char>(byte);
        *out++ = QChar(static_cast<char16_t>(kwgen::ToUnicode(b)));
    }
    return text;
}

std::string Encode(const QString& text) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A character beyond the basic plane is one character, not two.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            // Skips the low surrogate, so U+1F600 adds one byte, not two.
            ++i;
        }
        bytes.push_back(kwgen::FromUnicode(c.unicode()));
    }
    return bytes;
}

}  // namespace Cp1252Codec
