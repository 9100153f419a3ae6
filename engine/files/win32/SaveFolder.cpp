/*
 * Creates a save's temporary files inside one folder and turns bare names into full paths there.
 * CreateTemp gives TryTempNames a callback that tries one name; the handle and error code of the
 * latest try live outside it, and once the tries end they decide between a TempFile, which takes
 * over the open handle, and FailCreate.
 */
#include "engine/files/win32/SaveFolder.h"

#include <windows.h>

#include <utility>

#include "engine/files/FileMessages.h"
#include "engine/files/SaveFailures.h"
#include "engine/files/TempNames.h"
#include "engine/files/win32/OwnedHandle.h"
#include "engine/files/win32/SystemCallEntries.h"
#include "engine/files/win32/Win32Calls.h"

namespace kwgen {

SaveFolder::SaveFolder(std::wstring path) : path_(std::move(path)) {}

std::wstring SaveFolder::PathOf(const std::string& name) const {
    // No separator is added: "C:\out\" and "a.ged" give "C:\out\a.ged", but "C:\out" would give
    // "C:\outa.ged".
    return path_ + Wide(name);
}

TempFile SaveFolder::CreateTemp(const std::string& name, std::string_view mark,
                                void* security) const {
    OwnedHandle made;
    int err = 0;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, security, FALSE};
    const std::string leaf = TryTempNames(name, mark, [&](const std::string& tried) {
        // CREATE_NEW checks and creates in one step, so a file that already bears the name is
        // never opened or overwritten.
        made = OwnedHandle(sys::CreateFileW(PathOf(tried).c_str(),
                                            GENERIC_READ | GENERIC_WRITE | DELETE, 0,
                                            security != nullptr ? &attributes : nullptr, CREATE_NEW,
                                            FILE_ATTRIBUTE_NORMAL, nullptr));
        err = made.Valid() ? 0 : static_cast<int>(::GetLastError());
        if (made.Valid()) {
            return NameTry::Made;
        }
        return err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS ? NameTry::Taken
                                                                       : NameTry::Failed;
    });
    if (!made.Valid()) {
        if (err == ERROR_ACCESS_DENIED) {
            FailCreate(err, FolderRefusal(Narrow(path_), "new files"));
        }
        FailCreate(err);
    }
    return TempFile(*this, leaf, made.Release());
}

}  // namespace kwgen
