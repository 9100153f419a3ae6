#pragma once

#include <string>
#include <string_view>

// The texts of the load's and the save's failures, the same on every system
// but for the system's own reason.
namespace kwgen {

inline constexpr std::string_view kInUse = "The file is in use by another program.";

inline constexpr std::string_view kChangedOutside =
    "The file was changed by another program after it was loaded. Go back to step 1 to load it "
    "again.";

// The system's text without blanks, control characters or full stops at its end.
std::string TrimmedReason(std::string text);

// "<what> "<full path>". <reason>"
std::string FileMessage(std::string_view what, const std::string& path, std::string_view reason);

// "Cannot open file "<full path>". <reason>"
std::string CannotOpenMessage(const std::string& path, std::string_view reason);

// "Stream write error. <reason>"
std::string WriteMessage(std::string_view reason);

// What a failure while the file was written in place adds to its message,
// where its previous version could not be put back.
std::string InPlaceNote(const std::string& keptName);

// The same where the previous version was put back.
std::string RolledBackNote();

// Another program wrote the file while the save wrote it in place.
std::string ChangedWhileSaved(const std::string& keptName);

// The journal of a save that wrote the whole file cannot be removed.
std::string JournalLeft(const std::string& journalName, std::string_view reason);

// A save's journal is already beside the file: an earlier save was cut short.
std::string JournalInTheWay(const std::string& journalName);

// What a load says when it found that a save of the file was cut short and
// put its previous version back.
std::string PutBackMessage(const std::string& path);

// The same where the file then held other bytes than its previous version,
// kept first under keptName: a save's part, or another program's edit.
std::string PutBackKeptMessage(const std::string& path, const std::string& keptName);

// The same when the previous version could not be put back.
std::string NotPutBackMessage(const std::string& path, const std::string& journalName,
                              std::string_view reason);

// Why the previous version could not become the .bak.
std::string BackupFailure(const std::string& bakName, std::string_view reason);

// What a failure that left the previous version under a name the save made
// adds to its message: the new file is in place all the same.
std::string PreviousKeptNote(const std::string& keptName);

// The folder refuses what the save needs: "new files" or "the file to be replaced".
std::string FolderRefusal(const std::string& folder, std::string_view what);

}  // namespace kwgen
