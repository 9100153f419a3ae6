#pragma once

#include <QString>
#include <optional>
#include <string>
#include <string_view>

#include "engine/text/Encoding.h"

// The engine's bytes <-> Qt strings, in the encoding of the file they came
// from: UTF-8 or one of the 8-bit Windows code pages.
class TextCodec final {
public:
    void SetEncoding(kwgen::Encoding encoding) { encoding_ = encoding; }
    kwgen::Encoding Encoding() const { return encoding_; }
    // "UTF-8" or "Windows-125x".
    QString Name() const;

    // Bytes that are no UTF-8 in a UTF-8 file show as replacement marks.
    QString Decode(std::string_view bytes) const;
    // The bytes of text, or none when the encoding cannot hold one of its
    // characters; then reason, if given, says which in plain words.
    std::optional<std::string> Encode(const QString& text, QString* reason = nullptr) const;

private:
    kwgen::Encoding encoding_ = kwgen::kDefaultEncoding;
};
