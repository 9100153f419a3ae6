#pragma once

#include <QString>
#include <optional>

#include "engine/job/KeywordMemory.h"

// Where a GEDCOM file's keyword memory lives and how it is read and written:
// one small JSON file per GEDCOM file in the user's data folder, named after
// the file and a hash of its real path, written whole or not at all and
// readable by the user alone.
class KeywordMemoryStore final {
public:
    // An empty store: it reads nothing and writes nothing.
    KeywordMemoryStore() = default;
    // For the GEDCOM file gedFile; its real path, links resolved, keys it.
    explicit KeywordMemoryStore(const QString& gedFile);

    // The folder that holds every file's memory.
    static QString Folder();

    bool IsEmpty() const { return path_.isEmpty(); }
    // The memory file's path, and the real path of the GEDCOM file.
    const QString& Path() const { return path_; }
    const QString& GedFile() const { return gedFile_; }

    // The memory of the file; an empty one where there is none. A memory file
    // that cannot be read, or is not one of this GEDCOM file, is renamed with
    // ".broken" (replacing an older one); notice says so in one short line,
    // detail gives the reason and the whole path.
    kwgen::KeywordMemory Load(QString& notice, QString& detail) const;
    // The choice of encoding the memory file keeps, read on its own: none
    // where there is no file or it cannot be read, which Load then tells of.
    std::optional<kwgen::Encoding> ReadChoice() const;
    // Writes memory over the memory file at once; an empty memory where there
    // is no file yet writes nothing. Empty, or why it failed.
    QString Save(const kwgen::KeywordMemory& memory) const;

private:
    QString gedFile_;
    QString path_;
};
