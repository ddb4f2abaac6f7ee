/*
 * Implements TEvent as a thin wrapper over a Win32 event handle, and the
 * multi-reader/exclusive-writer synchroniser over one mutex and one condition variable. In the
 * synchroniser, each state change happens under FLock, and the ones that can free a waiter end in
 * notify_all; every waiter re-checks its predicate on FChanged. Readers wait until there is no
 * writer and no queued writer. Writers wait until there is no writer and no other reader that is
 * not parked. FReads counts read holds per thread, FParked marks readers that are upgrading, and
 * FRevision counts granted writes.
 */
#include "SyncObjs.h"
#include <windows.h>

TEvent::TEvent(bool ManualReset, bool InitialState, const String &Name)
{
    // An empty Name creates an unnamed event. A non-empty Name is passed to CreateEventW, which
    // may open an existing event of that name.
    FHandle = CreateEventW(nullptr, ManualReset, InitialState, Name.empty() ? nullptr : Name.c_str());
    // On failure, RaiseLastOSError throws EOSError carrying the code from GetLastError.
    if (!FHandle) RaiseLastOSError();
}

TEvent::~TEvent()
{
    if (FHandle) CloseHandle(FHandle);
}

void TEvent::SetEvent() { ::SetEvent(FHandle); }

void TEvent::ResetEvent() { ::ResetEvent(FHandle); }

TWaitResult TEvent::WaitFor(unsigned Timeout)
{
    // WAIT_FAILED and any other code fall to the default branch, which saves the system error for
    // LastError.
    switch (WaitForSingleObject(FHandle, Timeout)) {
    case WAIT_OBJECT_0: return wrSignaled;
    case WAIT_TIMEOUT: return wrTimeout;
    case WAIT_ABANDONED: return wrAbandoned;
    default:
        FLastError = GetLastError();
        return wrError;
    }
}

// The caller's own reads never count, which lets a reading thread upgrade. A parked thread's reads
// are also ignored, so two upgraders do not wait on each other.
bool TMultiReadExclusiveWriteSynchronizer::OthersReading(std::thread::id self) const
{
    for (const auto &[id, n] : FReads)
        if (id != self && n > 0 && !FParked.count(id)) return true;
    return false;
}

void TMultiReadExclusiveWriteSynchronizer::BeginRead()
{
    const auto self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(FLock);
    auto it = FReads.find(self);
    // Nested reads and reads inside the own write never wait: waiting would deadlock the thread.
    if (FWriter == self || (it != FReads.end() && it->second > 0)) {
        ++FReads[self];
        return;
    }
    // Fresh readers also wait while any writer is queued, so a steady stream of new readers cannot
    // starve that writer.
    FChanged.wait(lock, [&] { return FWriter == std::thread::id() && FWaitingWriters == 0; });
    ++FReads[self];
}

void TMultiReadExclusiveWriteSynchronizer::EndRead()
{
    const auto self = std::this_thread::get_id();
    std::lock_guard<std::mutex> lock(FLock);
    auto it = FReads.find(self);
    if (it == FReads.end()) return;   // unbalanced EndRead: ignore
    // Erasing at zero keeps FReads limited to live holds, which OthersReading and the upgrade test
    // in BeginWrite rely on.
    if (--it->second <= 0) FReads.erase(it);
    FChanged.notify_all();
}

bool TMultiReadExclusiveWriteSynchronizer::BeginWrite()
{
    const auto self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(FLock);
    if (FWriter == self) {
        ++FWriteDepth;
        return true;
    }
    // Each granted write increments FRevision. Example: seen is 5, another writer gets in first
    // and raises it to 6, so this call returns false and sets it to 7.
    const unsigned seen = FRevision;
    const bool upgrading = FReads.count(self) > 0;
    if (upgrading) {
        // Parking sets this thread's reads aside, so other writers are not blocked by them while
        // it waits.
        ++FParked[self];
        FChanged.notify_all();   // a writer waiting only for this thread's reads may go on
    }
    // While this count is above zero, new non-nested readers block in BeginRead.
    ++FWaitingWriters;
    FChanged.wait(lock, [&] { return FWriter == std::thread::id() && !OthersReading(self); });
    --FWaitingWriters;
    if (upgrading) {
        auto it = FParked.find(self);
        if (--it->second <= 0) FParked.erase(it);
    }
    FWriter = self;
    FWriteDepth = 1;
    const bool unchanged = FRevision == seen;
    ++FRevision;
    return unchanged;
}

void TMultiReadExclusiveWriteSynchronizer::EndWrite()
{
    const auto self = std::this_thread::get_id();
    std::lock_guard<std::mutex> lock(FLock);
    if (FWriter != self) return;   // not the writer: ignore
    // Nested EndWrite calls only lower the depth. The last one clears FWriter and wakes both
    // readers and writers.
    if (--FWriteDepth > 0) return;
    FWriter = std::thread::id();
    FChanged.notify_all();
}
