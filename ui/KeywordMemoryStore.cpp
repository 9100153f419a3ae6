/*
 * Stores the keyword memory of one GEDCOM file as JSON in a folder of the user's application data.
 * The constructor fixes the memory file's path, and Load, ReadChoice and Save all work on that
 * path and do nothing with it in an empty store. A memory read back counts only if the path kept
 * inside it equals the store's own GEDCOM path. Load alone moves a bad file aside; ReadChoice
 * leaves it in place.
 */
#include "ui/KeywordMemoryStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "engine/Errors.h"

namespace {

// Long enough that two files' names never meet, short enough to read.
constexpr int kHashChars = 16;
// Leaves room for the hash and suffixes within a file name's 255 bytes.
constexpr int kNameChars = 100;

constexpr QFileDevice::Permissions kUserOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
const QString kBrokenSuffix = QStringLiteral(".broken");

}  // namespace

KeywordMemoryStore::KeywordMemoryStore(const QString& gedFile) {
    const QFileInfo info(gedFile);
    gedFile_ = info.canonicalFilePath();
    // canonicalFilePath is empty for a file that does not exist; without the absolute path
    // instead, every missing file would share one hash.
    if (gedFile_.isEmpty()) {
        gedFile_ = info.absoluteFilePath();
    }
    const QByteArray hash =
        QCryptographicHash::hash(gedFile_.toUtf8(), QCryptographicHash::Sha256).toHex();
    // A file a.ged gives "a.ged-", 16 hex digits of the hash and ".json".
    path_ = QDir(Folder()).filePath(info.fileName().left(kNameChars) + u'-' +
                                    QString::fromLatin1(hash.left(kHashChars)) +
                                    QStringLiteral(".json"));
}

QString KeywordMemoryStore::Folder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("keyword-memory"));
}

kwgen::KeywordMemory KeywordMemoryStore::Load(QString& notice, QString& detail) const {
    notice.clear();
    detail.clear();
    QFile file(path_);
    // No memory file yet is the usual first use, so it gives an empty memory and no notice.
    if (IsEmpty() || !file.exists()) {
        return kwgen::KeywordMemory(gedFile_.toStdString());
    }
    QString reason;
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray text = file.readAll();
        if (file.error() == QFileDevice::NoError) {
            try {
                kwgen::KeywordMemory memory = kwgen::KeywordMemory::FromJson(
                    std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
                if (QString::fromStdString(memory.File()) == gedFile_) {
                    return memory;
                }
                reason = QStringLiteral("it belongs to another file");
            } catch (const kwgen::EBadMemory& e) {
                reason = QString::fromUtf8(e.what());
            }
        }
    }
    // Still empty only if opening or reading failed. The error text is taken before close, which
    // clears it.
    if (reason.isEmpty()) {
        reason = file.errorString();
    }
    // Windows does not rename a file that is still open.
    file.close();
    const QString broken = path_ + kBrokenSuffix;
    // QFile::rename never overwrites, so an older broken file has to go first.
    QFile::remove(broken);
    const bool moved = QFile::rename(path_, broken);
    notice = QStringLiteral("Could not read your earlier keywords; ") +
             (moved ? QStringLiteral("set aside as ") + QFileInfo(broken).fileName()
                    : QStringLiteral("they will be written anew"));
    detail = QDir::toNativeSeparators(moved ? broken : path_) + QStringLiteral(": ") + reason;
    return kwgen::KeywordMemory(gedFile_.toStdString());
}

std::optional<kwgen::Encoding> KeywordMemoryStore::ReadChoice() const {
    QFile file(path_);
    if (IsEmpty() || !file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray text = file.readAll();
    try {
        const kwgen::KeywordMemory memory = kwgen::KeywordMemory::FromJson(
            std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
        if (QString::fromStdString(memory.File()) == gedFile_) {
            return memory.Choice();
        }
    } catch (const kwgen::EBadMemory&) {
        // Load sets it aside and says why.
    }
    return std::nullopt;
}

QString KeywordMemoryStore::Save(const kwgen::KeywordMemory& memory) const {
    // An empty memory is still written over an existing file, or keywords the user cleared would
    // come back.
    if (IsEmpty() || (memory.Empty() && !QFile::exists(path_))) {
        return {};
    }
    const QString folder = Folder();
    if (!QDir().mkpath(folder)) {
        return QStringLiteral("cannot make the folder ") + QDir::toNativeSeparators(folder);
    }
    // The owner needs the execute right to enter the folder.
    QFile::setPermissions(folder, kUserOnly | QFileDevice::ExeOwner);
    QSaveFile file(path_);
    const std::string text = memory.ToJson();
    // The order matters: the rights are narrowed before any text is written, and only commit
    // replaces the old file, so a failure at any step leaves it as it was.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(kUserOnly) ||
        file.write(text.data(), static_cast<qint64>(text.size())) !=
            static_cast<qint64>(text.size()) ||
        !file.commit()) {
        return file.errorString();
    }
    return {};
}
