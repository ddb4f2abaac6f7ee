/*
 * Implements a picture control that works out where its picture is drawn and whether it covers its
 * bounds, and a timer component whose ticks arrive through one hidden window per thread. Each
 * TImage setter, and the picture's own OnChange, funnels into PictureChanged, which re-applies
 * bounds, updates csOpaque and repaints; Paint and that opacity check share DestRect. Timers share
 * a process-wide id-to-timer map guarded by one mutex. UpdateTimer removes and re-adds a timer's
 * entry whenever its state changes, and the window procedure resolves each tick by id, so ticks
 * for stopped or freed timers find nothing.
 */
#include "ExtCtrls.h"
#include "Seams.h"
#include "UtilWindow.h"
#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

namespace {

// Runs once during static initialization; the bool exists only to force the lambda to run.
const bool kRegistered = [] {
    RegisterClasses({TImage::StaticClass(), TTimer::StaticClass()});
    return true;
}();

} // namespace

// ---- TImage ---------------------------------------------------------------------------------------

TImage::TImage(TComponent *AOwner) : TGraphicControl(AOwner), FPicture(new TPicture)
{
    // Hooking OnChange means any change to the graphic re-sizes, re-checks opacity and repaints,
    // as a setter does.
    FPicture->OnChange = MakeMethod(this, &TImage::PictureChanged);
    SetControlStyle(ControlStyle() + TControlStyle{csReplicatable});
    SetBounds(0, 0, 105, 105);
}

TImage::~TImage() { delete FPicture; }

void TImage::Publish(TClassPublisher &p)
{
    p.Property(L"Center", &TImage::Center, &TImage::SetCenter);
    p.Property(L"Picture", &TImage::Picture, &TImage::SetPicture);
    p.Property(L"Proportional", &TImage::Proportional, &TImage::SetProportional);
    p.Property(L"Stretch", &TImage::Stretch, &TImage::SetStretch);
    p.Property(L"Transparent", &TImage::Transparent, &TImage::SetTransparent);
}

void TImage::SetStretch(bool Value)
{
    if (FStretch == Value) return;
    FStretch = Value;
    // Each layout flag changes DestRect, so opacity must be re-evaluated and the control
    // repainted.
    PictureChanged(this);
}

void TImage::SetCenter(bool Value)
{
    if (FCenter == Value) return;
    FCenter = Value;
    PictureChanged(this);
}

void TImage::SetProportional(bool Value)
{
    if (FProportional == Value) return;
    FProportional = Value;
    PictureChanged(this);
}

void TImage::SetTransparent(bool Value)
{
    if (FTransparent == Value) return;
    FTransparent = Value;
    PictureChanged(this);
}

TRect TImage::DestRect()
{
    const int cw = ClientWidth(), ch = ClientHeight();
    int w = FPicture->Width(), h = FPicture->Height();
    // Scaling applies when Stretch is on, or when Proportional is on and the picture overflows
    // either client side. A smaller picture with only Proportional keeps its own size.
    if (FStretch || (FProportional && (w > cw || h > ch))) {
        // A proportional picture with a zero or negative side cannot be scaled by ratio, so it
        // falls through to filling the client area.
        if (FProportional && w > 0 && h > 0) {
            // The largest size of the picture's shape that fits.
            if (int64_t(cw) * h < int64_t(ch) * w) {
                h = MulDiv(h, cw, w);
                w = cw;
            } else {
                w = MulDiv(w, ch, h);
                h = ch;
            }
        } else {
            w = cw;
            h = ch;
        }
    }
    TRect r(0, 0, w, h);
    if (FCenter) {
        // Works for oversized pictures too: client width 100 with a picture width of 300 gives dx
        // = -100, cropping both sides evenly.
        const int dx = (cw - w) / 2, dy = (ch - h) / 2;
        r = TRect(dx, dy, dx + w, dy + h);
    }
    return r;
}

void TImage::Paint()
{
    TCanvas *canvas = Canvas();
    if (ComponentState().Contains(csDesigning)) {
        canvas->Pen()->SetStyle(psDash);
        canvas->Brush()->SetStyle(bsClear);
        canvas->Rectangle(0, 0, Width(), Height());
    }
    TGraphic *g = FPicture->Graphic();
    if (!g || g->Empty()) return;
    const bool wasTransparent = g->Transparent();
    // The control's Transparent setting is pushed into the graphic itself before drawing; icons
    // are left as they are.
    if (wasTransparent != FTransparent && !dynamic_cast<TIcon *>(g)) g->SetTransparent(FTransparent);
    canvas->StretchDraw(DestRect(), g);
}

bool TImage::CanAutoSize(int &NewWidth, int &NewHeight)
{
    const int w = FPicture->Width(), h = FPicture->Height();
    // An empty picture leaves the proposed size untouched.
    if (w <= 0 || h <= 0) return true;
    const TAlign a = Align();
    // Aligned sides are set by the parent. alLeft and alRight take only the picture's width, alTop
    // and alBottom only its height, and other alignments take neither.
    if (a == alNone || a == alLeft || a == alRight) NewWidth = w;
    if (a == alNone || a == alTop || a == alBottom) NewHeight = h;
    return true;
}

void TImage::PictureChanged(TObject *)
{
    if (AutoSize() && FPicture->Width() > 0 && FPicture->Height() > 0) SetBounds(Left(), Top(), Width(), Height());
    // Opaque only when the picture covers the whole control.
    TGraphic *g = FPicture->Graphic();
    const TRect d = DestRect();
    // For example, a stretched opaque bitmap fills the control, so csOpaque is set; centring a
    // smaller picture leaves gaps and clears it.
    const bool covers = g && !g->Empty() && !FTransparent && !g->Transparent() && d.Left <= 0 && d.Top <= 0 &&
                        d.Right >= Width() && d.Bottom >= Height();
    if (covers)
        SetControlStyle(ControlStyle() + TControlStyle{csOpaque});
    else
        SetControlStyle(ControlStyle() - TControlStyle{csOpaque});
    Invalidate();
}

// ---- TTimer ---------------------------------------------------------------------------------------

// The hidden window of a thread's timers; ticks find their timer by id, so a tick for a timer
// freed meanwhile finds nothing.
struct TTimerWindow {
    static std::mutex &Lock()
    {
        static std::mutex m;
        return m;
    }
    static std::map<UINT_PTR, TTimer *> &Timers()
    {
        static auto *m = new std::map<UINT_PTR, TTimer *>;
        return *m;
    }
    static HWND Window()
    {
        // Each thread gets its own window, recreated if it was destroyed. The thread_local owner
        // is the object the window procedure is bound to.
        thread_local HWND h = nullptr;
        thread_local TTimerWindow owner;
        if (!h || !IsWindow(h)) h = AllocateHWnd(MakeMethod(&owner, &TTimerWindow::Proc));
        return h;
    }
    void Proc(TMessage &Message)
    {
        if (Message.Msg != WM_TIMER) {
            DefaultUtilWindowProc(Message);
            return;
        }
        TTimer *timer = nullptr;
        {
            // The lock is held only for the lookup. OnTimer may start or stop timers, which take
            // the same non-recursive mutex.
            std::lock_guard<std::mutex> g(Lock());
            auto it = Timers().find(Message.WParam);
            if (it != Timers().end()) timer = it->second;
        }
        if (!timer) {
            // A tick whose id is no longer registered is stale; its window timer is stopped so it
            // does not fire again.
            StopWindowTimer(Window(), Message.WParam);
            return;
        }
        try {
            timer->Timer();   // may free the timer: nothing touches it afterwards
        } catch (...) {
            // Exceptions never leave the window procedure. They go to ApplicationHandleException
            // when it is set, and are otherwise dropped.
            if (ApplicationHandleException) ApplicationHandleException(nullptr);
        }
    }
};

// Enabled defaults to true and Interval to 1000, so a new timer starts at once unless designing.
TTimer::TTimer(TComponent *AOwner) : TComponent(AOwner) { UpdateTimer(); }

TTimer::~TTimer()
{
    // Clearing FEnabled first makes UpdateTimer only stop and unregister.
    FEnabled = false;
    UpdateTimer();
}

void TTimer::Publish(TClassPublisher &p)
{
    p.Property(L"Enabled", &TTimer::Enabled, &TTimer::SetEnabled);
    p.Property(L"Interval", &TTimer::Interval, &TTimer::SetInterval);
    p.Property(L"OnTimer", &TTimer::OnTimer, &TTimer::OnTimer);
}

void TTimer::SetEnabled(bool Value)
{
    if (FEnabled == Value) return;
    FEnabled = Value;
    UpdateTimer();
}

void TTimer::SetInterval(unsigned Value)
{
    if (FInterval == Value) return;
    FInterval = Value;
    UpdateTimer();
}

void TTimer::UpdateTimer()
{
    static std::atomic<UINT_PTR> nextId{0x7100};
    // Any change stops the running timer first. A restart then takes a fresh id, so an old id's
    // queued ticks find nothing.
    if (FRunning) {
        {
            std::lock_guard<std::mutex> g(TTimerWindow::Lock());
            TTimerWindow::Timers().erase(FId);
        }
        StopWindowTimer(FWindow, FId);
        FRunning = false;
    }
    if (!FEnabled || FInterval == 0 || ComponentState().Contains(csDesigning) ||
        ComponentState().Contains(csDestroying))
        return;
    FId = nextId++;
    {
        std::lock_guard<std::mutex> g(TTimerWindow::Lock());
        TTimerWindow::Timers()[FId] = this;
    }
    // FWindow records the starting thread's window, so stopping targets that window even from
    // another thread.
    FWindow = TTimerWindow::Window();
    // On failure the map entry is removed and FRunning stays false before EOutOfResources is
    // thrown.
    if (!StartWindowTimer(FWindow, FId, FInterval)) {
        std::lock_guard<std::mutex> g(TTimerWindow::Lock());
        TTimerWindow::Timers().erase(FId);
        throw EOutOfResources(L"Not enough timers available");
    }
    FRunning = true;
}

void TTimer::Timer() { OnTimer(this); }
