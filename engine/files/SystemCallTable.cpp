/*
 * Keeps one table of named system functions whose current pointer can be swapped and put back
 * while other threads call through it. Lookups compare names row by row. Stores release and loads
 * acquire, so a thread that picks up a replacement also sees what was written before it was set.
 */
#include "engine/files/SystemCallTable.h"

#include "engine/files/SystemCallEntry.h"
#ifdef _WIN32
#include "engine/files/win32/SystemCallEntries.h"
#else
#include "engine/files/posix/SystemCallEntries.h"
#endif

namespace kwgen {

namespace {

SystemCallEntry* Find(std::string_view name) {
    for (SystemCallEntry& entry : SystemCallEntries()) {
        if (entry.name == name) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace

std::span<SystemCallEntry> SystemCallEntries() {
    // Made on first use, so that a call made while statics are set up finds it.
    static SystemCallEntry entries[] = {KWGEN_SYSTEM_CALLS(KWGEN_SYSTEM_CALL_ROW)};
    // The span views the static array itself, so a pointer from Find() stays good after the call.
    return entries;
}

bool SetSystemCall(std::string_view name, SystemCallPtr call) {
    SystemCallEntry* entry = Find(name);
    if (entry == nullptr) {
        return false;
    }
    // Null picks the entry's own function, so current never holds null.
    entry->current.store(call != nullptr ? call : entry->system, std::memory_order_release);
    return true;
}

SystemCallPtr GetSystemCall(std::string_view name) {
    const SystemCallEntry* entry = Find(name);
    return entry != nullptr ? entry->current.load(std::memory_order_acquire) : nullptr;
}

SystemCallPtr SystemCallOf(std::string_view name) {
    const SystemCallEntry* entry = Find(name);
    return entry != nullptr ? entry->system : nullptr;
}

void ResetSystemCalls() {
    // Entries change one by one; a concurrent caller may meet some restored and others still
    // replaced.
    for (SystemCallEntry& entry : SystemCallEntries()) {
        entry.current.store(entry.system, std::memory_order_release);
    }
}

std::vector<std::string_view> SystemCallNames() {
    std::vector<std::string_view> names;
    for (const SystemCallEntry& entry : SystemCallEntries()) {
        names.push_back(entry.name);
    }
    return names;
}

}  // namespace kwgen
