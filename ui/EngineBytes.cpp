/*
 * Converts both ways with the same encoding on each platform, since a name encoded here must
 * decode to the same text.
 */
#include "ui/EngineBytes.h"

#include <QByteArray>
#include <QFile>

std::string ToEngineBytes(const QString& text) {
#ifdef Q_OS_WIN
    return text.toStdString();
#else
    return QFile::encodeName(text).toStdString();
#endif
}

QString FromEngineBytes(std::string_view bytes) {
    const QByteArray array(bytes.data(), static_cast<qsizetype>(bytes.size()));
#ifdef Q_OS_WIN
    return QString::fromUtf8(array);
#else
    return QFile::decodeName(array);
#endif
}
