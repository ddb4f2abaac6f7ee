// Small-block pool for node objects: documents make and free millions of equal-sized nodes, and
// the system heap is slow at that. Blocks come from large chunks and go back to free lists by
// size; the pool is shared by all threads and keeps its chunks for the life of the process.
// Freeing a document hands its blocks back in one step (TXMLPoolBatch).
#pragma once
#include <cstddef>

namespace fsxml {

void *XMLPoolAlloc(size_t Size);
void XMLPoolFree(void *Block, size_t Size);

// While one lives, the blocks this thread frees are collected and go back to the pool together
// when it ends (a whole document's nodes at once). Nested batches join the outer one.
class TXMLPoolBatch {
public:
    TXMLPoolBatch();
    ~TXMLPoolBatch();
    TXMLPoolBatch(const TXMLPoolBatch &) = delete;
    TXMLPoolBatch &operator=(const TXMLPoolBatch &) = delete;

private:
    bool FOuter;
};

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
