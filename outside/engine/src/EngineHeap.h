// The engine's own heap (see EngineHeap.cpp); zlib's buffers come from it as well.
#pragma once
#include <cstddef>

namespace engine_heap {
// Zeroed memory of Items * Size bytes, or nullptr.
void *Alloc(unsigned Items, unsigned Size);
void Free(void *Block);
}  // namespace engine_heap
