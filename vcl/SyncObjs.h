// Synchronisation objects: critical section, event, multi-reader lock, and RAII guards for them.
#pragma once
#include "SysUtils.h"
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

// A recursive lock, like the system's critical section.
class TCriticalSection {
public:
    TCriticalSection() = default;
    TCriticalSection(const TCriticalSection &) = delete;
    TCriticalSection &operator=(const TCriticalSection &) = delete;
    void Enter() { FLock.lock(); }
    void Leave() { FLock.unlock(); }
    void Acquire() { FLock.lock(); }
    void Release() { FLock.unlock(); }
    bool TryEnter() { return FLock.try_lock(); }
    // For std::lock_guard and friends.
    void lock() { FLock.lock(); }
    void unlock() { FLock.unlock(); }
    bool try_lock() { return FLock.try_lock(); }

private:
    std::recursive_mutex FLock;
};

class TCriticalSectionLock {
public:
    explicit TCriticalSectionLock(TCriticalSection &cs) : FCS(cs) { FCS.Enter(); }
    ~TCriticalSectionLock() { FCS.Leave(); }
    TCriticalSectionLock(const TCriticalSectionLock &) = delete;
    TCriticalSectionLock &operator=(const TCriticalSectionLock &) = delete;

private:
    TCriticalSection &FCS;
};

enum TWaitResult { wrSignaled, wrTimeout, wrAbandoned, wrError, wrIOCompletion };

constexpr unsigned INFINITE_WAIT = 0xFFFFFFFFu;

// A system event (manual or automatic reset), usable with the system's wait functions through Handle.
class TEvent {
public:
    // Raises EOSError when the system refuses the event.
    explicit TEvent(bool ManualReset = true, bool InitialState = false, const String &Name = {});
    ~TEvent();
    TEvent(const TEvent &) = delete;
    TEvent &operator=(const TEvent &) = delete;
    void SetEvent();
    void ResetEvent();
    // Waits up to Timeout ms (INFINITE_WAIT: forever).
    TWaitResult WaitFor(unsigned Timeout = INFINITE_WAIT);
    void *Handle() const { return FHandle; }
    // System error of the last wrError result.
    unsigned long LastError() const { return FLastError; }

private:
    void *FHandle = nullptr;
    unsigned long FLastError = 0;
};

// A manual-reset event, initially not signalled.
class TSimpleEvent : public TEvent {
public:
    TSimpleEvent() : TEvent(true, false) {}
};

// Many readers or one writer. Tolerates nesting within one thread: a writer may take the read or the
// write side again, a reader may take the read side again, and a reader may upgrade to the write side
// (its read hold is set aside while it waits, so two upgrading readers do not deadlock each other).
class TMultiReadExclusiveWriteSynchronizer {
public:
    TMultiReadExclusiveWriteSynchronizer() = default;
    TMultiReadExclusiveWriteSynchronizer(const TMultiReadExclusiveWriteSynchronizer &) = delete;
    TMultiReadExclusiveWriteSynchronizer &operator=(const TMultiReadExclusiveWriteSynchronizer &) = delete;
    void BeginRead();
    void EndRead();
    // True when no other thread wrote between this call and getting the lock.
    bool BeginWrite();
    void EndWrite();

private:
    bool OthersReading(std::thread::id self) const;
    std::mutex FLock;
    std::condition_variable FChanged;
    std::map<std::thread::id, int> FReads;   // read holds per thread
    std::map<std::thread::id, int> FParked;  // threads waiting to upgrade: their reads do not block writers
    std::thread::id FWriter;                  // default id: no writer
    int FWriteDepth = 0;
    int FWaitingWriters = 0;
    unsigned FRevision = 0;
};
using TMREWSync = TMultiReadExclusiveWriteSynchronizer;

// The simple read/write synchroniser: one exclusive recursive lock for both sides.
class TSimpleRWSync {
public:
    void BeginRead() { FLock.lock(); }
    void EndRead() { FLock.unlock(); }
    bool BeginWrite() { FLock.lock(); return true; }
    void EndWrite() { FLock.unlock(); }

private:
    std::recursive_mutex FLock;
};

template <class Sync>
class TReadLockT {
public:
    explicit TReadLockT(Sync &s) : FSync(s) { FSync.BeginRead(); }
    ~TReadLockT() { FSync.EndRead(); }
    TReadLockT(const TReadLockT &) = delete;
    TReadLockT &operator=(const TReadLockT &) = delete;

private:
    Sync &FSync;
};

template <class Sync>
class TWriteLockT {
public:
    explicit TWriteLockT(Sync &s) : FSync(s) { FUnchanged = FSync.BeginWrite(); }
    ~TWriteLockT() { FSync.EndWrite(); }
    TWriteLockT(const TWriteLockT &) = delete;
    TWriteLockT &operator=(const TWriteLockT &) = delete;
    bool Unchanged() const { return FUnchanged; }

private:
    Sync &FSync;
    bool FUnchanged = true;
};

using TReadLock = TReadLockT<TMultiReadExclusiveWriteSynchronizer>;
using TWriteLock = TWriteLockT<TMultiReadExclusiveWriteSynchronizer>;
