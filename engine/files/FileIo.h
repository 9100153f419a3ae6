#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "engine/files/ByteSink.h"
#include "engine/files/FileIdentity.h"
#include "engine/files/FileMessages.h"
#include "engine/files/LockedFile.h"

namespace kwgen {

// Whether a save keeps the file it replaces as "<name>.bak" beside it.
enum class Backup { None, Keep };

// How ReplaceFile treats the file it replaces.
struct ReplaceOptions {
    // The version the bytes came from: a save under the name it was loaded
    // by, or to the file it was, is refused unless that name still leads,
    // through the same links, to that very version. Null for a save that
    // checks nothing. Where its contentHash is set, the file's bytes are
    // checked against it wherever the save's own steps moved the times.
    // When the save itself changed the old file's times (by linking it as the
    // .bak, or writing it in place) and then failed, they are taken again
    // here while the file holds the bytes loaded, so that the next save does
    // not take the file for changed; a change by another program sets
    // changedOutside, which refuses every save with it.
    FileIdentity* loaded = nullptr;
    Backup backup = Backup::None;
};

// Replaces the file at path (or the file a symbolic link there leads to) by
// the bytes that produce hands to its sink: they go to a new file beside it,
// private to the old file's readers from the start, which takes the old
// file's owner, permissions and extended attributes and is renamed over it
// only once it is complete and synced. A file whose owner or group the new
// file cannot take, or that has other links, is written in place instead,
// after a complete, synced copy of it became its journal, which becomes
// "<name>.bak" (or goes) once the write is whole and checked. Returns the new
// version's identity. Throws EFCreateError or EWriteError; on failure the old
// file is unchanged (written in place, it was put back from the journal; where
// even that failed, the journal stays and the message names it) and nothing
// else the save made is left.
FileIdentity ReplaceFile(const std::string& path, const std::function<void(ByteSink&)>& produce,
                         const ReplaceOptions& options = {});

// Where a save of path with Backup::Keep puts the previous version.
std::string BackupPath(const std::string& path);

// The text that names a save's new file while it is written; a file whose
// name holds it is what an interrupted save left, safe to delete.
inline constexpr std::string_view kUnfinishedSaveMark = ".unfinished-save-";
// The same for the previous version while it waits to become "<name>.bak".
inline constexpr std::string_view kUnfinishedBackupMark = ".unfinished-backup-";
// What ends the name of the previous version while the file is written in
// place: "<name>.save-journal". Found beside the file, it is the previous
// version of a save cut short, which the load puts back.
inline constexpr std::string_view kSaveJournalSuffix = ".save-journal";
// What ends the name of the bytes a load found in place of the previous
// version it put back ("<name>.as-found", then "-2" and on where taken):
// a save's part, or another program's edit, kept for the user to choose.
inline constexpr std::string_view kAsFoundSuffix = ".as-found";

// Puts back the previous version of a save of path cut short, where its
// journal is beside the file. Throws EFOpenError when it did, saying so, and
// when it could not, naming the journal; does nothing when there is none.
void PutBackCutShortSave(const std::string& path);

}  // namespace kwgen
