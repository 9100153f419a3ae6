#include "ui/TextCodec.h"

#include "engine/text/Cp1252.h"
#include "ui/Cp1252Codec.h"

QString TextCodec::Decode(std::string_view bytes) const {
    if (encoding_ == kwgen::Encoding::Utf8) {
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
    return Cp1252Codec::Decode(bytes);
}

std::optional<std::string> TextCodec::Encode(const QString& text, QString* reason) const {
    if (encoding_ == kwgen::Encoding::Utf8) {
        const QByteArray bytes = text.toUtf8();
        return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char32_t c = text.at(i).isHighSurrogate() && i + 1 < text.size()
                               ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
                               : text.at(i).unicode();
        if (!kwgen::TryFromUnicode(c)) {
            if (reason != nullptr) {
                const qsizetype length = c > 0xFFFF ? 2 : 1;
                *reason =
                    QStringLiteral("The file's encoding, %1, has no character \"%2\".")
                        .arg(QString::fromUtf8(
                                 kwgen::EncodingName(encoding_).data(),
                                 static_cast<qsizetype>(kwgen::EncodingName(encoding_).size())),
                             text.mid(i, length));
            }
            return std::nullopt;
        }
        if (c > 0xFFFF) {
            ++i;
        }
    }
    return Cp1252Codec::Encode(text);
}
