// Every allocation of the engine comes from a heap of its own that keeps its first megabytes
// committed. On the shared heap, blocks freed at its top are decommitted at once, so documents
// checked or opened one after another would have the same memory taken back and faulted in again
// page by page (under Wine, where the heap does so, about as costly as reading the document).
#include "EngineHeap.h"
#include <windows.h>
#include <new>

namespace {

constexpr SIZE_T kKeptCommitted = SIZE_T(8) << 20;

HANDLE Heap()
{
    static const HANDLE heap = [] {
        HANDLE h = HeapCreate(0, kKeptCommitted, 0);
        return h ? h : GetProcessHeap();
    }();
    return heap;
}

}  // namespace

namespace engine_heap {

void *Alloc(unsigned Items, unsigned Size)
{
    const unsigned long long n = (unsigned long long)Items * Size;
    if (n > SIZE_T(-1) / 2) return nullptr;
    return HeapAlloc(Heap(), HEAP_ZERO_MEMORY, n ? SIZE_T(n) : 1);
}

void Free(void *Block)
{
    if (Block) HeapFree(Heap(), 0, Block);
}

}  // namespace engine_heap

void *operator new(std::size_t n)
{
    for (;;) {
        if (void *p = HeapAlloc(Heap(), 0, n ? n : 1)) return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

void *operator new[](std::size_t n) { return ::operator new(n); }

void *operator new(std::size_t n, const std::nothrow_t &) noexcept
{
    try {
        return ::operator new(n);
    } catch (...) {
        return nullptr;
    }
}

void *operator new[](std::size_t n, const std::nothrow_t &) noexcept { return ::operator new(n, std::nothrow); }

void operator delete(void *p) noexcept
{
    if (p) HeapFree(Heap(), 0, p);
}

void operator delete[](void *p) noexcept { ::operator delete(p); }
void operator delete(void *p, std::size_t) noexcept { ::operator delete(p); }
void operator delete[](void *p, std::size_t) noexcept { ::operator delete(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { ::operator delete(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { ::operator delete(p); }
