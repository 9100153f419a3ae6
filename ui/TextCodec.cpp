/*
 * Converts text between the engine's bytes and Qt strings by the encoding set last. Decode yields
 * a string for any input, while Encode into a code page gives up at the first character that has
 * no byte there.
 */
#include "ui/TextCodec.h"

#include "engine/text/CodePage.h"
#include "ui/Cp1252Codec.h"

QString TextCodec::Decode(std::string_view bytes) const {
    switch (encoding_) {
        case kwgen::Encoding::Utf8:
            return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
        case kwgen::Encoding::Cp1252:
            return Cp1252Codec::Decode(bytes);
        default:
            break;
    }
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char byte : bytes) {
        // Every code page's characters lie in the basic plane.
        *out++ = QChar(static_cast<char16_t>(
            kwgen::CodePageToUnicode(encoding_, static_cast<unsigned char>(byte))));
    }
    return text;
}

QString TextCodec::Name() const {
    const std::string_view name = kwgen::EncodingName(encoding_);
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

std::optional<std::string> TextCodec::Encode(const QString& text, QString* reason) const {
    if (encoding_ == kwgen::Encoding::Utf8) {
        const QByteArray bytes = text.toUtf8();
        return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A character beyond the basic plane fills two QChars. U+1F600 is looked up once as a
        // whole, and a refusal quotes both halves; the extra step at the loop's end skips the
        // second one. A lone surrogate is looked up by itself.
        const bool pair =
            text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const char32_t c =
            pair ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1)) : text.at(i).unicode();
        const std::optional<char> byte = kwgen::CodePageFromUnicode(encoding_, c);
        if (!byte) {
            if (reason != nullptr) {
                *reason = QStringLiteral("The file's encoding, %1, has no character \"%2\".")
                              .arg(Name(), text.mid(i, pair ? 2 : 1));
            }
            return std::nullopt;
        }
        bytes.push_back(*byte);
        if (pair) {
            ++i;
        }
    }
    return bytes;
}
