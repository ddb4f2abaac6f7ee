#include "XMLPool.h"
#include <new>
#include <windows.h>

namespace fsxml {

namespace {

constexpr size_t Granule = 16;
constexpr size_t MaxPooled = 512;
constexpr size_t ChunkSize = 256 * 1024;

struct FreeBlock { FreeBlock *Next; };

// One pool for the process: a node made on one thread may be freed on another (update answers
// are parsed on a worker and handed to the main thread), and blocks never leave the pool.
struct BlockPool {
    FreeBlock *Free[MaxPooled / Granule + 1] = {};
    char *ChunkPos = nullptr;
    size_t ChunkLeft = 0;
    SRWLOCK Lock = SRWLOCK_INIT;
};

BlockPool Pool;

struct Locked {
    Locked() { AcquireSRWLockExclusive(&Pool.Lock); }
    ~Locked() { ReleaseSRWLockExclusive(&Pool.Lock); }
};

} // namespace

void *XMLPoolAlloc(size_t Size)
{
    if (Size == 0 || Size > MaxPooled) return ::operator new(Size);
    size_t cls = (Size + Granule - 1) / Granule;
    Locked lock;
    BlockPool &p = Pool;
    if (FreeBlock *b = p.Free[cls]) {
        p.Free[cls] = b->Next;
        return b;
    }
    size_t bytes = cls * Granule;
    if (p.ChunkLeft < bytes) {
        p.ChunkPos = static_cast<char *>(::operator new(ChunkSize));
        p.ChunkLeft = ChunkSize;
    }
    void *r = p.ChunkPos;
    p.ChunkPos += bytes;
    p.ChunkLeft -= bytes;
    return r;
}

void XMLPoolFree(void *Block, size_t Size)
{
    if (!Block) return;
    if (Size == 0 || Size > MaxPooled) {
        ::operator delete(Block);
        return;
    }
    size_t cls = (Size + Granule - 1) / Granule;
    auto *b = static_cast<FreeBlock *>(Block);
    Locked lock;
    b->Next = Pool.Free[cls];
    Pool.Free[cls] = b;
}

} // namespace fsxml
