/*
 * Renames a temporary file into place or unlinks it, by name within its folder's descriptor.
 */
#include "engine/files/TempFile.h"

#include "engine/files/posix/SaveFolder.h"
#include "engine/files/posix/SystemCallEntries.h"

namespace kwgen {

TempFile::~TempFile() {
    Close();
    if (!kept_) {
        sys::unlinkat(folder_->Handle(), name_.c_str(), 0);
    }
}

bool TempFile::RenameTo(const std::string& to) {
    if (sys::renameat(folder_->Handle(), name_.c_str(), folder_->Handle(), to.c_str()) != 0) {
        return false;
    }
    name_ = to;
    // Otherwise the destructor would delete the file just renamed.
    kept_ = true;
    return true;
}

void TempFile::Remove() {
    Close();
    sys::unlinkat(folder_->Handle(), name_.c_str(), 0);
    // Keeps the destructor from unlinking a name that may be another file's by then.
    kept_ = true;
}

}  // namespace kwgen
