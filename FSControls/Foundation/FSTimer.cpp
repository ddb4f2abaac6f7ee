/*
 * Runs windowless timers. UpdateTimer kills any running system timer and, when interval, enabled
 * flag and handler allow, starts a new one and records it in a process-wide id-to-object map. The
 * system callback looks its object up there and calls Timer. Every setter and the destructor go
 * through UpdateTimer, and KillSystemTimer removes the map entry, so the map holds only timers
 * whose system timer is running.
 */
#include "FSClasses.h"
#include "Rtti.h"
#include "UnitInit.h"
#include <map>
#include <mutex>

namespace {

// System timer id -> its timer object. The callback finds its object here, so a tick that arrives
// for a timer already freed finds nothing and does nothing.
std::mutex &TimerLock()
{
    static std::mutex lock;
    return lock;
}

std::map<UINT_PTR, TWndLessTimer *> &Timers()
{
    static std::map<UINT_PTR, TWndLessTimer *> timers;
    return timers;
}

// Registers each class for streaming only when no class of that name is registered yet.
TUnitRegistration fsTimerUnit(L"FSTimer", uoClassLibrary, [] {
    if (!GetClass(L"TWndLessTimer")) RegisterClass<TWndLessTimer>();
    if (!GetClass(L"TFSTimer")) RegisterClass<TFSTimer>();
}, nullptr);

} // namespace

TWndLessTimer::TWndLessTimer(TComponent *AOwner) : TComponent(AOwner) {}

TWndLessTimer::~TWndLessTimer()
{
    // With FEnabled false, UpdateTimer only kills and never restarts. Its exceptions are swallowed
    // because a destructor must not throw.
    FEnabled = false;
    try {
        UpdateTimer();
    } catch (...) {
    }
    KillSystemTimer();
}

void TWndLessTimer::Publish(TClassPublisher &p)
{
    p.Property(L"Enabled", &TWndLessTimer::Enabled, &TWndLessTimer::SetEnabled);
    p.Property(L"Interval", &TWndLessTimer::Interval, &TWndLessTimer::SetInterval);
    p.Property(L"OnTimer", &TWndLessTimer::OnTimer, &TWndLessTimer::SetOnTimer);
}

void TWndLessTimer::SetEnabled(bool Value)
{
    if (Value == FEnabled) return;
    FEnabled = Value;
    UpdateTimer();
}

void TWndLessTimer::SetInterval(unsigned Value)
{
    if (Value == FInterval) return;
    FInterval = Value;
    UpdateTimer();
}

void TWndLessTimer::SetOnTimer(const TNotifyEvent &Value)
{
    // There is no equality check, so assigning the same handler still restarts the system timer.
    FOnTimer = Value;
    UpdateTimer();
}

void TWndLessTimer::KillSystemTimer()
{
    if (!FTimerID) return;
    KillTimer(nullptr, FTimerID);
    std::lock_guard<std::mutex> lock(TimerLock());
    Timers().erase(FTimerID);
    FTimerID = 0;
}

void TWndLessTimer::UpdateTimer()
{
    KillSystemTimer();
    if (FInterval != 0 && FEnabled && FOnTimer) {
        UINT_PTR id = SetTimer(nullptr, 0, FInterval, &TWndLessTimer::TimerProc);
        if (!id) throw EOutOfResources(L"Not enough timers available");
        std::lock_guard<std::mutex> lock(TimerLock());
        Timers()[id] = this;
        FTimerID = id;
    }
}

void TWndLessTimer::Timer()
{
    if (FOnTimer) FOnTimer(this);
}

void CALLBACK TWndLessTimer::TimerProc(HWND Wnd, UINT Msg, UINT_PTR Id, DWORD Time)
{
    (void)Wnd;
    (void)Time;
    if (Msg != WM_TIMER) return;
    TWndLessTimer *timer = nullptr;
    {
        // The lock is released before the handler runs, so a handler that frees the timer can take
        // it again in KillSystemTimer without blocking on itself.
        std::lock_guard<std::mutex> lock(TimerLock());
        auto it = Timers().find(Id);
        if (it != Timers().end()) timer = it->second;
    }
    if (!timer) return;
    // The handler may free the timer: nothing of it is touched afterwards. Exceptions must not
    // cross the system's callback.
    try {
        timer->Timer();
    } catch (...) {
        HandleAppException(timer);
    }
}
