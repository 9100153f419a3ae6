/*
 * Ends a temporary file's life by moving it into place or deleting it. Each way closes the handle
 * first, and kept_ tells the destructor that it has nothing left to delete.
 */
#include <windows.h>

#include "engine/files/TempFile.h"
#include "engine/files/win32/RetryWhileHeld.h"
#include "engine/files/win32/SaveFolder.h"
#include "engine/files/win32/SystemCallEntries.h"

namespace kwgen {

TempFile::~TempFile() {
    Close();
    if (!kept_) {
        sys::DeleteFileW(folder_->PathOf(name_).c_str());
    }
}

bool TempFile::RenameTo(const std::string& to) {
    // Held open, shared with nobody, it could not be moved.
    Close();
    if (!MoveWhileHeld(folder_->PathOf(name_), folder_->PathOf(to),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        // name_ and kept_ are unchanged, so the destructor still deletes the temporary file.
        return false;
    }
    name_ = to;
    kept_ = true;
    return true;
}

void TempFile::Remove() {
    Close();
    DeleteWhileHeld(folder_->PathOf(name_));
    kept_ = true;
}

}  // namespace kwgen
