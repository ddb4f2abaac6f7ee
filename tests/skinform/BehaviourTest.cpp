// The form as a whole window: show and hide fades through the AnimateWindow seam, docking at the
// left screen edge (with the docked PNG), its own modal loop, centring of system dialogs and the
// hint window.
#include "SkinFormTestUtil.h"
#include "Seams.h"
#include <shellapi.h>

using namespace sf;
using namespace wintest;

namespace {

// A form whose Loaded can be run by the test.
class TModalForm : public TTestForm {
    VCL_CLASS(TModalForm, TTestForm)
public:
    using TTestForm::TTestForm;
    using TTestForm::Loaded;
};

bool HasFlags(DWORD Flags, DWORD Want) { return (Flags & Want) == Want; }

} // namespace

// The seam records each animation call in Calls with its window, time and flags. The test expects
// exactly one call per Show and one per Hide while ShowAnimate is on, and a CM_WINDOWANIMATED
// message to the form for each.
TEST(ShowHide, FadesGoThroughTheSeamAndTellTheForm)
{
    UseFixtureSkin();
    TAnimationSeams seams;
    TOwned<TModalForm> f(NewForm<TModalForm>(TRect(100, 100, 500, 400)));
    f->SetShowAnimate(true);
    // The filter lets only CM_WINDOWANIMATED through, so Count and Last see nothing else the form
    // receives.
    TMessageRecorder rec(f.get(), [](UINT m) { return m == CM_WINDOWANIMATED; });
    f->Show();
    HWND h = f->Handle();
    ASSERT_EQ(seams.Calls.size(), 1u);
    EXPECT_EQ(seams.Calls[0].Wnd, h);
    EXPECT_EQ(seams.Calls[0].Time, 200u);
    // A show fades in over 200 ms with blend, activate and centre. The hide below drops
    // AW_ACTIVATE and adds AW_HIDE.
    EXPECT_EQ(seams.Calls[0].Flags, DWORD(AW_BLEND | AW_ACTIVATE | AW_CENTER));
    // AW_ACTIVATE activates the window, so the frame must come out of the fade painted active.
    EXPECT_TRUE(f->NCActive());
    ASSERT_EQ(rec.Count(CM_WINDOWANIMATED), 1);
    // Only the show's message is checked for an LParam of 0. The hide's message is only counted.
    EXPECT_EQ(rec.Last(CM_WINDOWANIMATED)->LParam, 0);
    f->Hide();
    ASSERT_EQ(seams.Calls.size(), 2u);
    EXPECT_EQ(seams.Calls[1].Flags, DWORD(AW_HIDE | AW_BLEND | AW_CENTER));
    EXPECT_EQ(rec.Count(CM_WINDOWANIMATED), 2);
    // Maximized forms and forms with ShowAnimate off are not animated.
    f->SetShowAnimate(false);
    f->Show();
    f->Hide();
    // The count stays at 2 because the Show and Hide made with ShowAnimate off reach the seam zero
    // times.
    EXPECT_EQ(seams.Calls.size(), 2u);
}

TEST(ShowHide, TheRealAnimateWindowFinishesBothWays)
{
    // Wine's AnimateWindow is ShowWindow, which sends WM_SHOWWINDOW again: it must not recurse.
    UseFixtureSkin();
    TAnimationSeams seams(false);
    TOwned<TModalForm> f(NewForm<TModalForm>(TRect(100, 100, 500, 400)));
    f->SetShowAnimate(true);
    f->Show();
    HWND h = f->Handle();
    // Visibility is polled rather than read at once, and the same holds for the hide below.
    // Reaching it at all shows the show path did not loop back into itself.
    EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(h) != FALSE; }));
    EXPECT_TRUE(f->IsNCSkinned());
    f->Hide();
    EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(h); }));
    // The form's own Visible flag must follow the hidden window, not only the HWND's style bit.
    EXPECT_FALSE(f->Visible());
}

TEST(ShowHide, CompositionStopsTheFadeOfBorderedFormsOnly)
{
    UseFixtureSkin();
    // With the second argument set, Loaded turns ShowAnimate off for the bordered form only, as
    // the expectations below check.
    TAnimationSeams seams(true, true);
    TOwned<TModalForm> bordered(NewForm<TModalForm>(TRect(100, 100, 500, 400)));
    TOwned<TModalForm> borderless(NewForm<TModalForm>(TRect(100, 100, 500, 400)));
    borderless->SetBorderStyle(bsNone);
    for (TModalForm *f : {bordered.get(), borderless.get()}) {
        f->SetShowAnimate(true);
        // Loaded is where ShowAnimate is reconsidered, so it runs after SetShowAnimate(true) for
        // the difference to show.
        f->Loaded();
    }
    EXPECT_FALSE(bordered->ShowAnimate());
    EXPECT_TRUE(borderless->ShowAnimate());
    bordered->Show();
    // The bordered form lost ShowAnimate in Loaded, so its Show makes no seam call. Only the
    // borderless Show adds one.
    EXPECT_TRUE(seams.Calls.empty());
    borderless->Show();
    ASSERT_EQ(seams.Calls.size(), 1u);
    EXPECT_EQ(seams.Calls[0].Wnd, borderless->Handle());
}

TEST(Docking, SnapsToTheLeftEdgeSlidesAwayAndBack)
{
    UseFixtureSkin();
    // The slide hides the window as the real AnimateWindow(AW_HIDE) does.
    TAnimationSeams seams;
    // The hook still appends to seams.Calls so the flag checks below see every slide. It also
    // hides the window on AW_HIDE because the docked-hidden state is read through IsWindowVisible.
    AnimateWindowHook = [&](HWND w, DWORD t, DWORD f) {
        seams.Calls.push_back({w, t, f});
        if (f & AW_HIDE) ShowWindow(w, SW_HIDE);
        return TRUE;
    };
    TOwned<TModalForm> f(NewForm<TModalForm>(TRect(300, 200, 700, 500)));
    ShowActive(f.get());
    HWND h = f->Handle();
    int before = 0, after = 0;
    // Each counter increments the int it points at. Two instances keep the before-dock and
    // after-dock counts apart.
    struct TCounter : TObject {
        int *N;
        void Inc(TObject *) { ++*N; }
    } cb, ca;
    cb.N = &before;
    ca.N = &after;
    f->OnBeforeDock = MakeMethod(&cb, &TCounter::Inc);
    f->OnAfterDock = MakeMethod(&ca, &TCounter::Inc);
    f->SetAutoDock(true);
    // Within SnapBuffer (10) of the left edge: snaps to 0 and docks there.
    f->SetBounds(5, 200, 400, 300);
    // Both the form's Left and the real window rectangle are checked, so the snap must reach the
    // HWND and not only the property.
    EXPECT_EQ(f->Left(), 0);
    EXPECT_EQ(WindowRectOf(h).Left, 0);
    EXPECT_EQ(f->DockPos(), dpLeft);

    // The mouse over the form, then away: within a tick plus the slide only a strip is left.
    ASSERT_TRUE(TInput().MoveTo(200, 350).Run());
    // The test waits until the window under the point really is the form before it counts the
    // mouse as over it.
    EXPECT_TRUE(WaitFor([&] { return WindowFromPoint(POINT{200, 350}) == h; }, 3000));
    // Pumping for 600 ms gives the form at least one timer tick with the mouse over it before the
    // mouse leaves.
    PumpFor(600);
    ASSERT_TRUE(TInput().MoveTo(900, 350).Run());
    EXPECT_TRUE(WaitFor([&] { return f->DockedHidden(); }, 3000));
    // 2 - 400 = -398, so the 400-wide form keeps only screen columns 0 and 1 as the strip.
    EXPECT_EQ(f->Left(), 2 - 400);
    EXPECT_EQ(WindowRectOf(h).Left, 2 - 400);
    ASSERT_FALSE(seams.Calls.empty());
    // The last recorded call must be the hiding slide toward negative x. HasFlags allows extra
    // bits.
    EXPECT_TRUE(HasFlags(seams.Calls.back().Flags, AW_HIDE | AW_SLIDE | AW_HOR_NEGATIVE));
    // The visible bit is back: the strip shows the frame's right border.
    EXPECT_TRUE(IsWindowVisible(h));
    EXPECT_TRUE(wintest::WaitFor([&] {
        // Column 0 lies inside the 2-pixel strip. Either frame colour is accepted because
        // activation may have moved away from the form.
        const uint32_t p = ScreenPixel(0, 350);
        return p == Rgb(kActive) || p == Rgb(kInactive);
    }, 3000));
    // The slide away fired each dock event exactly once.
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 1);
    SavePng(L"skinform_docked.png", CaptureScreen(TRect(0, 150, 240, 550)));

    // The mouse on the strip: the form slides back.
    ASSERT_TRUE(TInput().MoveTo(1, 350).Run());
    EXPECT_TRUE(WaitFor([&] { return !f->DockedHidden(); }, 3000));
    EXPECT_EQ(f->Left(), 0);
    EXPECT_TRUE(HasFlags(seams.Calls.back().Flags, AW_SLIDE | AW_HOR_POSITIVE));
    // The client colour at window point (200, 150) shows the form repainted after sliding back.
    EXPECT_TRUE(WaitForPixel(h, 200, 150, kClient));
    // Docking is turned off and the mouse is parked far away so the end state does not carry into
    // later tests.
    f->SetAutoDock(false);
    TInput().MoveTo(1100, 900).Run();
}

TEST(Docking, NeverAtTheTaskBarsEdge)
{
    UseFixtureSkin();
    TOwned<TModalForm> f(NewForm<TModalForm>(TRect(300, 200, 700, 500)));
    f->Show();
    f->SetAutoDock(true);
    APPBARDATA abd{};
    abd.cbSize = sizeof(abd);
    // ABM_GETTASKBARPOS returns nonzero on success and fills uEdge with the bar's edge.
    const bool bar = SHAppBarMessage(ABM_GETTASKBARPOS, &abd) != 0;
    const int screenH = GetSystemMetrics(SM_CYSCREEN);
    // Top is screenH - 304 and bottom is screenH - 4, which puts the lower edge 4 pixels from the
    // screen bottom and within snapping range.
    f->SetBounds(300, screenH - 300 - 4, 400, 300);
    if (bar && abd.uEdge == ABE_BOTTOM) {
        EXPECT_EQ(f->DockPos(), dpNone);
        // A bottom task bar blocks the dock, and the form is not snapped either: Top stays at
        // screenH - 304.
        EXPECT_EQ(f->Top(), screenH - 304);
    } else {
        EXPECT_EQ(f->DockPos(), dpBottom);
    }
    // The top edge docks.
    f->SetBounds(300, 6, 400, 300);
    // A top of 6 is within the snap distance, so the form snaps to 0 and docks at the top.
    EXPECT_EQ(f->Top(), 0);
    EXPECT_EQ(f->DockPos(), dpTop);
    f->SetAutoDock(false);
}

TEST(Modal, OnlyTheOwnerIsDisabledAndEverythingComesBack)
{
    UseFixtureSkin();
    TOwned<TTestForm> owner(NewForm(TRect(100, 100, 500, 400), L"Owner"));
    TOwned<TTestForm> other(NewForm(TRect(600, 100, 900, 300), L"Other"));
    other->Show();
    ShowActive(owner.get());
    TModalForm *m = NewForm<TModalForm>(TRect(200, 200, 500, 400), L"Modal", owner.get());
    // Both flags start opposite to the expected values, so the assertions fail if Before never
    // sees a CM_ACTIVATE.
    bool ownerEnabled = true, otherEnabled = false;
    HWND modalOwner = nullptr;
    TMessageRecorder rec(m, [](UINT msg) { return msg == CM_ACTIVATE; });
    // The loop's own CM_ACTIVATE comes last (showing may send one earlier).
    rec.Before = [&](TMessage &msg) {
        if (msg.Msg != CM_ACTIVATE) return false;
        ownerEnabled = IsWindowEnabled(owner->Handle()) != FALSE;
        otherEnabled = IsWindowEnabled(other->Handle()) != FALSE;
        modalOwner = GetWindow(m->Handle(), GW_OWNER);
        // WM_CLOSE is posted only while Count reads 1, so a single close is queued and ends the
        // loop with mrCancel.
        if (rec.Count(CM_ACTIVATE) == 1) PostMessageW(m->Handle(), WM_CLOSE, 0, 0);
        return false;
    };
    EXPECT_EQ(m->ShowModal(), mrCancel);
    // These three values were read inside the loop. The modal form is owned by owner, owner is
    // disabled, and the unrelated form stays enabled.
    EXPECT_EQ(modalOwner, owner->Handle());
    EXPECT_FALSE(ownerEnabled);
    EXPECT_TRUE(otherEnabled);
    // These checks run after the loop. The owner is enabled again, the form is hidden with fsModal
    // cleared, and activation has returned to the owner.
    EXPECT_TRUE(IsWindowEnabled(owner->Handle()));
    EXPECT_FALSE(m->Visible());
    EXPECT_FALSE(m->FormState().Contains(fsModal));
    EXPECT_EQ(GetActiveWindow(), owner->Handle());

    // An exception inside the loop (an idle handler here) restores the same.
    struct TThrower : TObject {
        // Armed makes the handler throw only once, so idle processing after the failure returns
        // normally.
        bool Armed = true;
        void Idle(TObject *, bool &)
        {
            if (!Armed) return;
            Armed = false;
            throw Exception(L"idle failed");
        }
    } thrower;
    // Clear resets the counts. The new Before only samples the owner's state and posts no close,
    // so the loop ends only through the exception.
    rec.Clear();
    rec.Before = [&](TMessage &msg) {
        if (msg.Msg == CM_ACTIVATE) ownerEnabled = IsWindowEnabled(owner->Handle()) != FALSE;
        return false;
    };
    Application->OnIdle = MakeMethod(&thrower, &TThrower::Idle);
    // The idle exception must come out of ShowModal itself, not be swallowed by the loop.
    EXPECT_THROW(m->ShowModal(), Exception);
    // OnIdle is cleared so the pumps in later code never call into the stack-local thrower.
    Application->OnIdle = {};
    EXPECT_FALSE(ownerEnabled);
    EXPECT_TRUE(IsWindowEnabled(owner->Handle()));
    EXPECT_FALSE(m->FormState().Contains(fsModal));
    EXPECT_FALSE(m->Visible());

    // A visible form cannot be made modal.
    rec.Restore();
    m->Show();
    try {
        m->ShowModal();
        ADD_FAILURE() << "no exception";
    } catch (const EInvalidOperation &e) {
        // The check is on the exact message, not just on the exception type.
        EXPECT_EQ(e.Message(), L"Cannot make a visible window modal");
    }
    m->Hide();
}

TEST(Dialogs, AnOwnedSystemDialogIsCentredOverTheForm)
{
    UseFixtureSkin();
    TOwned<TTestForm> f(NewForm(TRect(300, 200, 700, 500)));
    ShowActive(f.get());
    HWND h = f->Handle();
    // "#32770" is the system dialog class. Passing h to a WS_POPUP makes the form its owner.
    HWND dlg = CreateWindowExW(0, L"#32770", L"Dialog", WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 200, 100, h, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(dlg, nullptr);
    ShowWindow(dlg, SW_SHOW);
    SetActiveWindow(dlg);
    // Activating the dialog is what leads the form to centre it. The test polls until the form
    // reports this dialog.
    EXPECT_TRUE(WaitFor([&] { return f->LastCenteredDialog() == dlg; }));
    const TRect fr = WindowRectOf(h), dr = WindowRectOf(dlg);
    // A tolerance of 1 allows for integer halving of odd widths.
    EXPECT_NEAR((dr.Left + dr.Right) / 2, (fr.Left + fr.Right) / 2, 1);
    EXPECT_NEAR((dr.Top + dr.Bottom) / 2, (fr.Top + fr.Bottom) / 2, 1);
    // The dialog was moved but not resized.
    EXPECT_EQ(dr.Width(), 200);
    DestroyWindow(dlg);
    // A window of another class is left where it is.
    HWND plain = CreateWindowExW(0, L"STATIC", L"x", WS_POPUP | WS_CAPTION, 0, 0, 200, 100, h, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    // The form is activated first so the static window's activation is a fresh change the form
    // reacts to.
    SetActiveWindow(h);
    Pump();
    ShowWindow(plain, SW_SHOW);
    SetActiveWindow(plain);
    Pump();
    // A Left still at 0 means the STATIC window was never moved.
    EXPECT_EQ(WindowRectOf(plain).Left, 0);
    DestroyWindow(plain);
}

TEST(Hint, TheHintWindowClassKeepsItsWindowOnTheDesktop)
{
    EXPECT_EQ(HintWindowClass, TFSHintWindow::StaticClass());
    TAnimationSeams seams;
    // TFakeClock::Now is advanced by hand below. The 250 ms and double-click decisions depend on
    // it, not on real time.
    TFakeClock clock;
    BOOL oldAnimation = FALSE, oldFade = FALSE;
    // The user's two tooltip settings are saved before both are switched on. They are put back
    // near the end of the test.
    SystemParametersInfoW(SPI_GETTOOLTIPANIMATION, 0, &oldAnimation, 0);
    SystemParametersInfoW(SPI_GETTOOLTIPFADE, 0, &oldFade, 0);
    SystemParametersInfoW(SPI_SETTOOLTIPANIMATION, 0, reinterpret_cast<PVOID>(TRUE), 0);
    SystemParametersInfoW(SPI_SETTOOLTIPFADE, 0, reinterpret_cast<PVOID>(TRUE), 0);
    TOwned<TFSHintWindow> hint(Create<TFSHintWindow>(nullptr));
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    // Beyond the right and bottom edges: moved back inside, 4 pixels taller.
    hint->ActivateHint(TRect(sw - 50, sh - 10, sw + 50, sh + 10), L"Hint text");
    HWND h = hint->Handle();
    const TRect r = WindowRectOf(h);
    // The width is (sw + 50) - (sw - 50) = 100 and the height is 20 + 4 = 24. Clamping then places
    // the window so it ends exactly at sw and sh.
    EXPECT_EQ(r.Width(), 100);
    EXPECT_EQ(r.Height(), 24);
    EXPECT_EQ(r.Right, sw);
    EXPECT_EQ(r.Bottom, sh);
    EXPECT_TRUE(IsWindowVisible(h));
    EXPECT_TRUE(GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_TOPMOST);
    // With both settings on, the hint fades.
    EXPECT_EQ(hint->LastAnimation(), DWORD(AW_BLEND | AW_SLIDE));
    // Left of the desktop: the left edge is the desktop's.
    TFakeClock::Now += 1000;
    hint->ActivateHint(TRect(-40, 100, 60, 120), L"Hint text");
    EXPECT_EQ(WindowRectOf(h).Left, 0);

    // Later adds to the running clock for each case. A 200 ms gap keeps the hint still, 300 ms
    // animates it, and text of 100 characters or more is never animated.
    struct TCase {
        const char *Name;
        DWORD Later;
        size_t Length;
        bool Animated;
    } cases[] = {
        {"within 250 ms", 200, 10, false},
        {"after 250 ms", 300, 10, true},
        {"99 characters", 300, 99, true},
        {"100 characters", 300, 100, false},
    };
    for (const TCase &c : cases) {
        TFakeClock::Now += c.Later;
        hint->ActivateHint(TRect(100, 100, 200, 120), String(c.Length, L'x'));
        // A LastAnimation of 0 means the hint was shown without animation.
        EXPECT_EQ(hint->LastAnimation() != 0, c.Animated) << c.Name;
    }
    // Without the fade setting the hint slides (upward when the cursor is below its top).
    SystemParametersInfoW(SPI_SETTOOLTIPFADE, 0, reinterpret_cast<PVOID>(FALSE), 0);
    // The cursor's y of 300 is below the hint's top of 100, which selects AW_VER_NEGATIVE.
    TInput().MoveTo(150, 300).Run();
    TFakeClock::Now += 1000;
    hint->ActivateHint(TRect(100, 100, 200, 120), L"Hint");
    EXPECT_EQ(hint->LastAnimation(), DWORD(AW_VER_NEGATIVE | AW_SLIDE));
    // The saved settings are restored. INT_PTR widens each BOOL before it becomes a pointer
    // argument.
    SystemParametersInfoW(SPI_SETTOOLTIPANIMATION, 0, reinterpret_cast<PVOID>(INT_PTR(oldAnimation)), 0);
    SystemParametersInfoW(SPI_SETTOOLTIPFADE, 0, reinterpret_cast<PVOID>(INT_PTR(oldFade)), 0);

    // Non-client clicks hide the hint, non-client moves do not.
    struct TMsgCase {
        UINT Msg;
        bool Hides;
    } msgs[] = {{WM_NCMOUSEMOVE, false}, {WM_NCLBUTTONDOWN, true}, {WM_NCLBUTTONDBLCLK, true},
                {WM_NCRBUTTONUP, true},  {WM_NCMBUTTONDOWN, true}, {WM_KEYDOWN, true}, {WM_LBUTTONDOWN, true}};
    for (const TMsgCase &c : msgs) {
        // Only the message code differs between cases, because the window and parameters are
        // fixed.
        MSG msg{h, c.Msg, 0, 0, 0, {0, 0}};
        EXPECT_EQ(hint->IsHintMsg(msg), c.Hides) << std::hex << c.Msg;
    }
    // The text sets the size: its width plus 6, its height plus 4.
    hint->ReleaseHandle();
    hint->SetCaption(L"Measured");
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, hint->Canvas()->Font()->Handle());
    SIZE sz{};
    GetTextExtentPoint32W(dc, L"Measured", 8, &sz);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    EXPECT_EQ(hint->Width(), sz.cx + 6);
    EXPECT_EQ(hint->Height(), sz.cy + 4);
}

TEST(SysCommand, CommandsCarryingTheBordersCodeStillAct)
{
    // Wine adds the hit code to the command (SC_SIZE + 2 for a border): only the command bits count.
    // The system's own handling would act on these too; only the form's clicks its caption button.
    UseFixtureSkin();
    TOwned<TTestForm> f(NewForm(TRect(100, 100, 500, 400)));
    ShowActive(f.get());
    HWND h = f->Handle();
    struct TClicks : TObject {
        int N = 0;
        void Click(TObject *) { ++N; }
    };
    // Each counter increments only when its own caption button's OnClick fires.
    TClicks minClicks, maxClicks, restoreClicks, closeClicks;
    f->MinButton()->OnClick = TNotifyEvent(&minClicks, &TClicks::Click);
    f->MaxButton()->OnClick = TNotifyEvent(&maxClicks, &TClicks::Click);
    f->RestoreButton()->OnClick = TNotifyEvent(&restoreClicks, &TClicks::Click);
    f->CloseButton()->OnClick = TNotifyEvent(&closeClicks, &TClicks::Click);
    struct TStep {
        const char *Name;
        WPARAM Command;
        TClicks *Button;
        std::function<bool()> Reached;
    };
    // Each command carries extra low bits (2, or 3 for close) that must be masked off. The order
    // matters because each restore step starts from the state the step before it left.
    const TStep steps[] = {
        {"maximize", SC_MAXIMIZE | 2, &maxClicks, [&] { return IsZoomed(h) != FALSE; }},
        {"restore from maximized", SC_RESTORE | 2, &restoreClicks, [&] { return !IsZoomed(h); }},
        {"minimize", SC_MINIMIZE | 2, &minClicks, [&] { return IsIconic(h) != FALSE; }},
        {"restore from minimized", SC_RESTORE | 2, &restoreClicks, [&] { return !IsIconic(h); }},
        {"close", SC_CLOSE | 3, &closeClicks, [&] { return !IsWindowVisible(h); }},
    };
    for (const TStep &st : steps) {
        SCOPED_TRACE(st.Name);
        const int before = st.Button->N;
        // The total across all four counters catches a click that went to the wrong button.
        const int all = minClicks.N + maxClicks.N + restoreClicks.N + closeClicks.N;
        SendMessageW(h, WM_SYSCOMMAND, st.Command, 0);
        EXPECT_EQ(st.Button->N, before + 1) << "the caption button was clicked";
        EXPECT_EQ(minClicks.N + maxClicks.N + restoreClicks.N + closeClicks.N, all + 1) << "and no other";
        // The window must also reach the commanded state, not only click the button.
        EXPECT_TRUE(WaitFor(st.Reached));
    }
}

TEST(Painting, FramePaintsLeaveNoGdiObjectsBehind)
{
    UseFixtureSkin();
    TOwned<TTestForm> f(NewForm(TRect(100, 100, 500, 400), L"Counted"));
    ShowActive(f.get());
    f->RepaintNonClient();
    Pump();
    // The baseline is taken after one repaint and pump, so objects created on the first paint are
    // not counted as leaks.
    const int before = GdiObjectCount();
    // The loop alternates the hot state and the active state 20 times, repainting the frame each
    // time.
    for (int i = 0; i < 20; ++i) {
        f->RepaintNonClient();
        f->CloseButton()->SetHot(i % 2 == 0);
        SendMessageW(f->Handle(), WM_NCACTIVATE, i % 2, 0);
        f->Invalidate();
        Pump();
    }
    EXPECT_EQ(GdiObjectCount(), before);
}
