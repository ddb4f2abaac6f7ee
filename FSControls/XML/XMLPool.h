// Small-block pool for node objects: documents make and free millions of equal-sized nodes, and
// the system heap is slow at that. Blocks come from large chunks and go back to free lists by
// size; the pool is shared by all threads and keeps its chunks for the life of the process.
#pragma once
#include <cstddef>

namespace fsxml {

void *XMLPoolAlloc(size_t Size);
void XMLPoolFree(void *Block, size_t Size);

// Standard allocator over the pool (the node lists' item arrays).
template <class T>
struct TXMLPoolAllocator {
    using value_type = T;
    TXMLPoolAllocator() = default;
    template <class U> TXMLPoolAllocator(const TXMLPoolAllocator<U> &) {}
    T *allocate(size_t n) { return static_cast<T *>(XMLPoolAlloc(n * sizeof(T))); }
    void deallocate(T *p, size_t n) { XMLPoolFree(p, n * sizeof(T)); }
    template <class U> bool operator==(const TXMLPoolAllocator<U> &) const { return true; }
    template <class U> bool operator!=(const TXMLPoolAllocator<U> &) const { return false; }
};

} // namespace fsxml
