/*
 * Small blocks come from aligned operator new and larger ones straight from mmap. FreePages picks
 * the release by size alone, so it must get the same byte count and alignment as the allocation.
 */
#include "engine/PageAllocator.h"

#include <sys/mman.h>

namespace kwgen {

void* AllocatePages(std::size_t bytes, std::size_t alignment) {
    if (bytes < kPageBlock) {
        return ::operator new (bytes, std::align_val_t{alignment});
    }
    void* block =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) {
        throw std::bad_alloc();
    }
    return block;
}

void FreePages(void* block, std::size_t bytes, std::size_t alignment) noexcept {
    if (bytes < kPageBlock) {
        ::operator delete (block, bytes, std::align_val_t{alignment});
        return;
    }
    ::munmap(block, bytes);
}

}  // namespace kwgen
