/*
 * Keeps one process-wide registry of units, each with optional start-up and shut-down procedures,
 * and a list of exit procedures. RegisterUnit queues a unit until InitializeUnits starts the queue
 * sorted by order, or starts it at once after that. FinalizeUnits runs the exit procedures, then
 * shuts the started units down in reverse. A recursive lock is held while these procedures run, so
 * one of them may register units or exit procedures on the same thread.
 */
#include "UnitInit.h"
#include <algorithm>
#include <mutex>

namespace {

struct Unit {
    String Name;
    int Order;
    TUnitProc Init, Fini;
    size_t Seq;
};

struct Registry {
    std::recursive_mutex Lock;
    std::vector<Unit> Pending;     // registered, not started
    std::vector<Unit> Started;     // in start order
    std::vector<TUnitProc> ExitProcs;
    bool Initialized = false;
    size_t NextSeq = 0;
};

Registry &Units()
{
    // It is never deleted, so calls made during static destruction still find it.
    static Registry *r = new Registry;   // used from static initialisers of other files
    return *r;
}

// Shuts down Started in reverse; returns the first exception.
std::exception_ptr ShutDown(Registry &r)
{
    std::exception_ptr first;
    while (!r.Started.empty()) {
        Unit u = std::move(r.Started.back());
        r.Started.pop_back();
        if (!u.Fini) continue;
        try {
            u.Fini();
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    return first;
}

} // namespace

void RegisterUnit(const String &Name, int Order, TUnitProc Init, TUnitProc Fini)
{
    Registry &r = Units();
    std::lock_guard<std::recursive_mutex> lock(r.Lock);
    Unit u{Name, Order, std::move(Init), std::move(Fini), r.NextSeq++};
    if (r.Initialized) {
        // If Init raises, the exception passes on and the unit is not recorded as started.
        if (u.Init) u.Init();
        r.Started.push_back(std::move(u));
    } else {
        r.Pending.push_back(std::move(u));
    }
}

void InitializeUnits()
{
    Registry &r = Units();
    std::lock_guard<std::recursive_mutex> lock(r.Lock);
    if (r.Initialized) return;
    std::vector<Unit> pending = r.Pending;
    // Stable: orders 100, 0, 100 registered as A, B, C start as B, A, C.
    std::stable_sort(pending.begin(), pending.end(), [](const Unit &a, const Unit &b) { return a.Order < b.Order; });
    // Set before the loop, so a unit registered by a running Init starts at once instead of
    // staying pending.
    r.Initialized = true;
    for (Unit &u : pending) {
        try {
            if (u.Init) u.Init();
        } catch (...) {
            ShutDown(r);   // the registrations stay pending for another attempt
            r.Initialized = false;
            throw;
        }
        r.Started.push_back(u);
    }
    r.Pending.clear();
}

void FinalizeUnits()
{
    Registry &r = Units();
    std::lock_guard<std::recursive_mutex> lock(r.Lock);
    std::exception_ptr first;
    while (!r.ExitProcs.empty()) {
        TUnitProc proc = std::move(r.ExitProcs.back());
        r.ExitProcs.pop_back();
        try {
            if (proc) proc();
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    // Exceptions from exit procedures come before those of the units.
    std::exception_ptr fromUnits = ShutDown(r);
    r.Initialized = false;
    if (!first) first = fromUnits;
    if (first) std::rethrow_exception(first);
}

void AddExitProc(TUnitProc Proc)
{
    Registry &r = Units();
    std::lock_guard<std::recursive_mutex> lock(r.Lock);
    r.ExitProcs.push_back(std::move(Proc));
}

std::vector<String> InitializedUnits()
{
    Registry &r = Units();
    std::lock_guard<std::recursive_mutex> lock(r.Lock);
    std::vector<String> names;
    for (const Unit &u : r.Started) names.push_back(u.Name);
    return names;
}
