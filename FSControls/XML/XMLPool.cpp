#include "XMLPool.h"
#include <atomic>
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
    // A spin lock: it is held for a few instructions, and the system's locks wake waiters on every
    // release, which costs more than the work when a document's millions of nodes are freed.
    std::atomic<bool> Busy{false};
};

BlockPool Pool;

constexpr size_t Classes = MaxPooled / Granule + 1;

// The blocks freed on one thread during a batch, as a chain per size class.
struct Batch {
    FreeBlock *Head[Classes] = {};
    FreeBlock *Tail[Classes] = {};
};

// The thread's open batch, in a system TLS slot: the compiler's emulated thread-locals take a
// lock on every access.
DWORD BatchSlot()
{
    static const DWORD slot = TlsAlloc();
    return slot;
}

Batch *CurrentBatch() { return static_cast<Batch *>(TlsGetValue(BatchSlot())); }

struct Locked {
    Locked()
    {
        for (int spins = 0; Pool.Busy.exchange(true, std::memory_order_acquire);) {
            while (Pool.Busy.load(std::memory_order_relaxed)) {
                if (++spins < 64) YieldProcessor();
                else SwitchToThread();
            }
        }
    }
    ~Locked() { Pool.Busy.store(false, std::memory_order_release); }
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
    if (Batch *batch = CurrentBatch()) {
        b->Next = batch->Head[cls];
        if (!batch->Head[cls]) batch->Tail[cls] = b;
        batch->Head[cls] = b;
        return;
    }
    Locked lock;
    b->Next = Pool.Free[cls];
    Pool.Free[cls] = b;
}

TXMLPoolBatch::TXMLPoolBatch() : FOuter(CurrentBatch() == nullptr)
{
    if (FOuter) TlsSetValue(BatchSlot(), new Batch);
}

TXMLPoolBatch::~TXMLPoolBatch()
{
    if (!FOuter) return;
    Batch *batch = CurrentBatch();
    TlsSetValue(BatchSlot(), nullptr);
    {
        Locked lock;
        for (size_t cls = 0; cls < Classes; ++cls) {
            if (!batch->Head[cls]) continue;
            batch->Tail[cls]->Next = Pool.Free[cls];
            Pool.Free[cls] = batch->Head[cls];
        }
    }
    delete batch;
}

} // namespace fsxml
