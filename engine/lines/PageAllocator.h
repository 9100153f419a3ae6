#pragma once

#include <cstddef>
#include <new>

namespace kwgen {

// Memory for a large block that lives only through one pass. Blocks of at
// least kPageBlock bytes are whole pages from the system, handed back on free:
// through malloc, freeing one would raise the size from which malloc maps
// blocks itself, and the next pass's tables would stay resident as free heap.
void* AllocatePages(std::size_t bytes, std::size_t alignment);
void FreePages(void* block, std::size_t bytes, std::size_t alignment) noexcept;
inline constexpr std::size_t kPageBlock = std::size_t{256} * 1024;

// A standard allocator over AllocatePages, for the containers of such blocks.
// Not final: containers derive from their allocator.
template <typename T>
class PageAllocator {
public:
    using value_type = T;

    T* allocate(std::size_t count) {
        return static_cast<T*>(AllocatePages(count * sizeof(T), alignof(T)));
    }
    void deallocate(T* block, std::size_t count) noexcept {
        FreePages(block, count * sizeof(T), alignof(T));
    }

    template <typename U>
    bool operator==(const PageAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace kwgen
