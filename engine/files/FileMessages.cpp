/*
 * Builds the texts of failed loads and saves by joining fixed wording with a path, a kept name and
 * a reason. Some functions give a whole message, others a reason or a note to be joined to one.
 * Notes that begin with a full stop close the sentence before them, so the text they follow should
 * end without one.
 */
#include "engine/files/FileMessages.h"

#include "engine/files/SystemCalls.h"

namespace kwgen {

std::string TrimmedReason(std::string text) {
    while (!text.empty()) {
        // As a signed char, a byte of a UTF-8 letter would be negative, compare below the blank
        // and be cut off.
        const auto last = static_cast<unsigned char>(text.back());
        // "Access denied. \r\n" becomes "Access denied"; a text of nothing but such characters
        // comes back empty.
        if (last > ' ' && last != '.' && last != 0x7F) {
            break;
        }
        text.pop_back();
    }
    return text;
}

// The reason goes in as it is, so whether the message ends in a full stop depends on the caller.
std::string FileMessage(std::string_view what, const std::string& path, std::string_view reason) {
    std::string message(what);
    message += " \"";
    message += FullPath(path);
    message += "\". ";
    message += reason;
    return message;
}

std::string CannotOpenMessage(const std::string& path, std::string_view reason) {
    return FileMessage("Cannot open file", path, reason);
}

std::string WriteMessage(std::string_view reason) {
    return "Stream write error. " + std::string(reason);
}

// RollBack appends this when PutJournalBack fails, so keptName is then the only name the message
// gives for the previous version.
std::string InPlaceNote(const std::string& keptName) {
    return ". The file was written only in part; its previous version is kept as \"" + keptName +
           "\".";
}

std::string RolledBackNote() {
    return ". The file was put back as it was before the save.";
}

std::string ChangedWhileSaved(const std::string& keptName) {
    return "The file was changed by another program while it was saved; its previous version is "
           "kept as \"" +
           keptName + "\".";
}

std::string JournalLeft(const std::string& journalName, std::string_view reason) {
    return "The copy of the previous version \"" + journalName +
           "\" cannot be removed: " + std::string(reason);
}

// Replacement::Run refuses with this before it writes anything, as a new journal would take the
// name of the earlier save's copy.
std::string JournalInTheWay(const std::string& journalName) {
    return "An earlier save of the file was cut short; its previous version is kept as \"" +
           journalName + "\". Go back to step 1 to load it again.";
}

std::string PutBackMessage(const std::string& path) {
    return "A save of \"" + FullPath(path) +
           "\" was cut short; its previous version has been put back. Press Next to load it.";
}

std::string PutBackKeptMessage(const std::string& path, const std::string& keptName) {
    return "A save of \"" + FullPath(path) +
           "\" was cut short; its previous version has been put back, and the file as it was "
           "found is kept as \"" +
           keptName + "\". Press Next to load it.";
}

// The outer sentence comes from FileMessage; the journal's name and the system's reason are nested
// inside its reason.
std::string NotPutBackMessage(const std::string& path, const std::string& journalName,
                              std::string_view reason) {
    return FileMessage("Cannot open file", path,
                       "A save of it was cut short, and its previous version, kept as \"" +
                           journalName + "\", cannot be put back: " + std::string(reason));
}

// Ends with the bare reason so that a note can follow, as KeepPrevious does with PreviousKeptNote.
std::string BackupFailure(const std::string& bakName, std::string_view reason) {
    return "The previous version cannot be kept as \"" + bakName + "\": " + std::string(reason);
}

std::string PreviousKeptNote(const std::string& keptName) {
    return ". The file was saved; its previous version is kept as \"" + keptName + "\".";
}

std::string FolderRefusal(const std::string& folder, std::string_view what) {
    return "The folder \"" + FullPath(folder) + "\" does not allow " + std::string(what) + ".";
}

}  // namespace kwgen
