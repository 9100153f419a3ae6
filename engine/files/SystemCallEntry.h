#pragma once

#include <atomic>
#include <cstddef>
#include <span>
#include <string_view>

#include "engine/files/SystemCallTable.h"

namespace kwgen {

// One entry of the table of system calls. Atomic, as the save's writing
// thread calls through the table while a test may fill another entry.
struct SystemCallEntry {
    std::string_view name;
    SystemCallPtr system;
    std::atomic<SystemCallPtr> current;
};

// The table, in the order of the system's list of calls.
std::span<SystemCallEntry> SystemCallEntries();

// The function the entry at index holds now.
inline SystemCallPtr CurrentSystemCall(std::size_t index) {
    return SystemCallEntries()[index].current.load(std::memory_order_acquire);
}

}  // namespace kwgen

// What a system's list of calls, KWGEN_SYSTEM_CALLS(CALL), is made into: an
// enumerator per call, a caller sys::name that is called as ::name is and
// calls what its entry holds, and the table's row. The caller converts to
// the call's own type, so arguments convert as they would for ::name.
#define KWGEN_SYSTEM_CALL_ENTRY(name) name,
#define KWGEN_SYSTEM_CALL_CALLER(name)                                     \
    struct name##_caller {                                                 \
        using Type = decltype(&::name);                                    \
        operator Type() const {                                            \
            return reinterpret_cast<Type>(                                 \
                CurrentSystemCall(static_cast<std::size_t>(Entry::name))); \
        }                                                                  \
    };                                                                     \
    inline constexpr name##_caller name{};
// The enumerators and callers of the system's list, in namespace kwgen::sys.
#define KWGEN_SYSTEM_CALL_DECLARATIONS                                              \
    namespace kwgen::sys {                                                          \
    enum class Entry : std::size_t { KWGEN_SYSTEM_CALLS(KWGEN_SYSTEM_CALL_ENTRY) }; \
    KWGEN_SYSTEM_CALLS(KWGEN_SYSTEM_CALL_CALLER)                                    \
    }
#define KWGEN_SYSTEM_CALL_ROW(name) \
    {#name, reinterpret_cast<SystemCallPtr>(&::name), {reinterpret_cast<SystemCallPtr>(&::name)}},
