/*
 * Chooses by size alone between operator new and mapped pages, so FreePages must be given the byte
 * count and alignment of the allocation to release the block the way it was obtained.
 */
#include "engine/lines/PageAllocator.h"

#include "engine/files/SystemCalls.h"

namespace kwgen {

void* AllocatePages(std::size_t bytes, std::size_t alignment) {
    if (bytes < kPageBlock) {
        return ::operator new (bytes, std::align_val_t{alignment});
    }
    void* block = MapPages(bytes);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

void FreePages(void* block, std::size_t bytes, std::size_t alignment) noexcept {
    if (bytes < kPageBlock) {
        ::operator delete (block, bytes, std::align_val_t{alignment});
        return;
    }
    UnmapPages(block, bytes);
}

}  // namespace kwgen
