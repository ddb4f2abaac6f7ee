/*
 * Provides the shared fixture for the scroll-bar tests. StartSkins writes two temporary skin
 * folders: a full one with a 14-part scroll-bar item plus a size grid, and a barless one with only
 * the size grid. It makes the full one active in the skin engine, and StopSkins undoes this.
 * TModeEnvironment wraps a test run in unit initialization, an optional theme override,
 * common-control registration and the skins. Around this sit noinline wrappers for the scroll APIs
 * and three host controls that each own a TNCScrollBar: a painted window that logs and answers its
 * own scroll messages, a list box and a report list view. A form host, input helpers and pixel
 * helpers find colors in window captures.
 */
#include "NCTestUtil.h"
#include "FixtureSkin.h"
#include "TestFiles.h"
#include "Themes.h"
#include "UnitInit.h"
#include <algorithm>
#include <memory>

namespace nctest {

namespace {

// Each directory object lives until StopSkins resets its pointer.
std::unique_ptr<TTempDir> SkinDir, BarlessDir;
// BarlessPath is a separate copy of the barless folder's path, so BarlessFolder can return a
// reference. StopSkins does not clear it.
std::wstring BarlessPath;

// Both skins get the same grid item: part 0 is 16x16 in the kCorner colors and part 1 is 6x6 in
// the kGrip colors.
void AddSizeGrid(TFixtureSkin &Skin)
{
    TFixtureSkin::Item &grid = Skin.AddItem(L"SizeGrid");
    grid.AddPart(0).Size(16, 16).Colors({int32_t(kCorner[0]), int32_t(kCorner[1])});
    grid.AddPart(1).Size(6, 6).Colors({int32_t(kGrip[0]), int32_t(kGrip[1])});
}

} // namespace

void StartSkins()
{
    SkinDir = std::make_unique<TTempDir>();
    BarlessDir = std::make_unique<TTempDir>();
    {
        TFixtureSkin skin(SkinDir->Path);
        TFixtureSkin::Item &bars = skin.AddItem(L"ScrollBar");
        // Parts 0..13 are sized by role. Ids 4, 5, 11 and 12 take kArrowGlyph, ids 6 and 13 take
        // kThumbGlyph, and every other id is 16. Each part gets four colors, PartColor(id, 0..3).
        for (int id = 0; id < 14; ++id) {
            const bool arrowGlyph = id == 4 || id == 5 || id == 11 || id == 12;
            const bool thumbGlyph = id == 6 || id == 13;
            const int size = arrowGlyph ? kArrowGlyph : thumbGlyph ? kThumbGlyph : 16;
            bars.AddPart(id).Size(size, size).Colors({int32_t(PartColor(id, 0)), int32_t(PartColor(id, 1)),
                                                      int32_t(PartColor(id, 2)), int32_t(PartColor(id, 3))});
        }
        AddSizeGrid(skin);
        // Each skin is written inside its own block, so its TFixtureSkin is destroyed before the
        // next one is built.
        skin.Write();
    }
    {
        TFixtureSkin skin(BarlessDir->Path);
        AddSizeGrid(skin);
        skin.Write();
    }
    BarlessPath = BarlessDir->Path;
    // Only the full skin is made active. The barless folder is exposed through BarlessFolder.
    SkinEngine->SetSkinFolder(SkinDir->Path);
}

void StopSkins()
{
    // The folder is cleared while the directories still exist, and the call is skipped when
    // SkinEngine is null.
    if (SkinEngine) SkinEngine->SetSkinFolder(L"");
    SkinDir.reset();
    BarlessDir.reset();
}

const std::wstring &BarlessFolder() { return BarlessPath; }

void TModeEnvironment::SetUp()
{
    // The override has to come before StartSkins. Otherwise the skins would start under the
    // default theme setting.
    InitializeUnits();
    // Without visual styles the hooks are inline detours even though the common controls import
    // SetScrollInfo as well.
    if (ForceDetours) SetThemesEnabledOverride(0);
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    StartSkins();
}

void TModeEnvironment::TearDown()
{
    StopSkins();
    FinalizeUnits();
    // The override set in SetUp is reset only after the units are finalized.
    SetThemesEnabledOverride(-1);
}

// ---- Scroll calls ---------------------------------------------------------------------------------

__attribute__((noinline)) int SetBarInfo(HWND Wnd, int Bar, int Min, int Max, int Page, int Pos, bool Redraw)
{
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    // SIF_DISABLENOSCROLL disables the bar instead of hiding it when the range needs no scrolling.
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    si.nMin = Min;
    si.nMax = Max;
    si.nPage = UINT(Page);
    si.nPos = Pos;
    return SetScrollInfo(Wnd, Bar, &si, Redraw);
}

__attribute__((noinline)) int SetBarPos(HWND Wnd, int Bar, int Pos, bool Redraw)
{
    return SetScrollPos(Wnd, Bar, Pos, Redraw);
}

__attribute__((noinline)) bool SetBarRange(HWND Wnd, int Bar, int Min, int Max, bool Redraw)
{
    return SetScrollRange(Wnd, Bar, Min, Max, Redraw) != FALSE;
}

__attribute__((noinline)) SCROLLINFO BarInfo(HWND Wnd, int Bar)
{
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    // GetScrollInfo's result is ignored. If the call fails, the caller gets the zeroed fields,
    // with only cbSize and fMask set.
    si.fMask = SIF_ALL;
    GetScrollInfo(Wnd, Bar, &si);
    return si;
}

// ---- Windows --------------------------------------------------------------------------------------

TBarsControl::TBarsControl(TComponent *AOwner) : TCustomControl(AOwner), Bars(new TNCScrollBar(this))
{
    SetParentColor(false);
    SetColor(clWhite);
}

TBarsControl::~TBarsControl() { delete Bars; }

int TBarsControl::Count(UINT Msg, int Code) const
{
    int n = 0;
    // Each bool match adds 0 or 1, so n counts events whose message and code both match.
    for (const TScrollEvent &e : Events) n += e.Msg == Msg && e.Code == Code;
    return n;
}

void TBarsControl::CreateParams(TCreateParams &Params)
{
    TCustomControl::CreateParams(Params);
    Params.Style |= BarStyles;
}

void TBarsControl::CreateWnd()
{
    TCustomControl::CreateWnd();
    // With AttachBars false the window keeps the system-drawn bars. Engine must be set before
    // attaching.
    if (!AttachBars) return;
    Bars->Engine = BarsEngine;
    Bars->AttachToControl(this, true);
}

void TBarsControl::Dispatch(TMessage &Message)
{
    // An lParam of 0 marks a message from the window's own standard bars rather than from a
    // scroll-bar control.
    if ((Message.Msg == WM_VSCROLL || Message.Msg == WM_HSCROLL) && Message.LParam == 0) {
        const HWND h = WindowHandle();
        const int bar = Message.Msg == WM_VSCROLL ? SB_VERT : SB_HORZ;
        const SCROLLINFO si = BarInfo(h, bar);
        // The position comes from HIWORD, while nTrackPos is read back through BarInfo.
        // PressedPart records which part the skinned bar held when the message arrived.
        const TScrollEvent e{Message.Msg, LOWORD(Message.WParam), HIWORD(Message.WParam), si.nTrackPos,
                             Bars->PressedPart, GetTickCount()};
        Events.push_back(e);
        int pos = si.nPos;
        // The page is at least 1, so paging still moves when nPage is 0. For example, nPos 10 with
        // SB_PAGEDOWN becomes 11.
        const int page = std::max(1, int(si.nPage));
        switch (e.Code) {
        case SB_LINEUP: pos -= 1; break;
        case SB_LINEDOWN: pos += 1; break;
        case SB_PAGEUP: pos -= page; break;
        case SB_PAGEDOWN: pos += page; break;
        case SB_THUMBTRACK:
        // Both thumb codes jump straight to the track position read above.
        case SB_THUMBPOSITION: pos = si.nTrackPos; break;
        default: break;
        }
        if (pos != si.nPos) SetBarPos(h, bar, pos);
        Message.Result = 0;
        // OnScroll runs after the position is updated, so it sees the new nPos.
        if (OnScroll) OnScroll(e);
        // Returning here keeps these scroll messages away from TCustomControl::Dispatch.
        return;
    }
    TCustomControl::Dispatch(Message);
}

void TBarsControl::Paint()
{
    // The whole client area is filled with kClient, and the brush is deleted right after use.
    HBRUSH b = CreateSolidBrush(kClient);
    RECT r{0, 0, ClientWidth(), ClientHeight()};
    FillRect(Canvas()->Handle(), &r, b);
    DeleteObject(b);
}

TListBoxControl::TListBoxControl(TComponent *AOwner) : TWinControl(AOwner), Bars(new TNCScrollBar(this))
{
    SetParentColor(false);
    SetColor(clWhite);
}

TListBoxControl::~TListBoxControl() { delete Bars; }

void TListBoxControl::CreateParams(TCreateParams &Params)
{
    TWinControl::CreateParams(Params);
    // LBS_NOINTEGRALHEIGHT keeps the list box at exactly the height it is given, instead of
    // rounding to whole items.
    CreateSubClass(Params, L"LISTBOX");
    Params.Style |= WS_VSCROLL | LBS_NOINTEGRALHEIGHT | LBS_HASSTRINGS | LBS_NOTIFY;
    Params.ExStyle |= WS_EX_CLIENTEDGE;
}

void TListBoxControl::CreateWnd()
{
    TWinControl::CreateWnd();
    // Unlike TBarsControl, this attaches unconditionally and leaves Engine unset.
    Bars->AttachToControl(this, true);
}

void TListBoxControl::AddItems(int Count)
{
    for (int i = 0; i < Count; ++i) {
        const std::wstring text = L"Item " + std::to_wstring(i + 1);
        SendMessageW(Handle(), LB_ADDSTRING, 0, LPARAM(text.c_str()));
    }
}

TListViewControl::TListViewControl(TComponent *AOwner) : TWinControl(AOwner), Bars(new TNCScrollBar(this))
{
    SetParentColor(false);
    SetColor(clWhite);
}

TListViewControl::~TListViewControl() { delete Bars; }

void TListViewControl::CreateParams(TCreateParams &Params)
{
    TWinControl::CreateParams(Params);
    // Report view with one column. The column is inserted in CreateWnd because it needs a window
    // handle.
    CreateSubClass(Params, WC_LISTVIEWW);
    Params.Style |= LVS_REPORT | LVS_SHOWSELALWAYS;
    Params.ExStyle |= WS_EX_CLIENTEDGE;
}

void TListViewControl::CreateWnd()
{
    TWinControl::CreateWnd();
    LVCOLUMNW col{};
    col.mask = LVCF_WIDTH | LVCF_TEXT;
    col.cx = 600;
    col.pszText = const_cast<wchar_t *>(L"Name");
    SendMessageW(WindowHandle(), LVM_INSERTCOLUMNW, 0, LPARAM(&col));
    if (AttachBars) Bars->AttachToControl(this, true);
}

void TListViewControl::AddRows(int Count)
{
    // New rows go after the existing ones and continue the 1-based numbering.
    const int first = RowCount();
    for (int i = 0; i < Count; ++i) {
        const std::wstring text = L"Row " + std::to_wstring(first + i + 1);
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = first + i;
        item.pszText = const_cast<wchar_t *>(text.c_str());
        SendMessageW(Handle(), LVM_INSERTITEMW, 0, LPARAM(&item));
    }
}

int TListViewControl::RowCount() { return int(SendMessageW(Handle(), LVM_GETITEMCOUNT, 0, 0)); }

THost::THost(int ClientWidth, int ClientHeight, TFormBorderStyle Border) : Form(CreateNew<TForm>(nullptr))
{
    Form->SetBorderStyle(Border);
    Form->SetCaption(L"Scroll bars");
    // SetBounds places the form, then the two client setters fix the exact client size.
    Form->SetBounds(20, 20, ClientWidth + 20, ClientHeight + 40);
    Form->SetClientWidth(ClientWidth);
    Form->SetClientHeight(ClientHeight);
}

THost::~THost()
{
    // Messages are pumped after the form is freed, so its pending messages are processed before
    // returning.
    Form->Free();
    wintest::Pump();
}

TBarsControl *AddBars(THost &Host, int VertPos)
{
    auto *c = Host.Add<TBarsControl>(10, 10, 300, 200);
    // Horizontal range 0..999 with page 100, and vertical range 0..199 with page 100 starting at
    // VertPos.
    SetBarInfo(c->Handle(), SB_HORZ, 0, 999, 100, 0);
    SetBarInfo(c->Handle(), SB_VERT, 0, 199, 100, VertPos);
    return c;
}

wintest::TInput DragBy(const TPoint &Start, int DX, int DY, int Steps)
{
    wintest::TInput in;
    in.MoveTo(Start).LeftDown();
    // Each step pauses 30 ms and moves by another (DX, DY). DragBy({10,10}, 0, 5, 4) ends at
    // (10,30) before releasing.
    for (int i = 1; i <= Steps; ++i) in.Pause(30).MoveTo(Start.X + i * DX, Start.Y + i * DY);
    in.Pause(30).LeftUp();
    return in;
}

bool THost::Show()
{
    Form->Show();
    SetForegroundWindow(Form->Handle());
    // The form counts as shown only when it is visible, in the foreground and has no pending
    // update region.
    return wintest::WaitFor([&] {
        return IsWindowVisible(Form->Handle()) && GetForegroundWindow() == Form->Handle() &&
               !GetUpdateRect(Form->Handle(), nullptr, FALSE);
    });
}

// ---- Screen ---------------------------------------------------------------------------------------

wintest::TShot CaptureWindow(HWND Wnd)
{
    RECT r{};
    GetWindowRect(Wnd, &r);
    return wintest::CaptureScreen(TRect(r));
}

wintest::TShot WindowSurface(HWND Wnd)
{
    RECT r{};
    GetWindowRect(Wnd, &r);
    HDC dc = GetWindowDC(Wnd);
    // Reads the window's own DC, including its frame, with (0,0) at the window's top-left corner
    // rather than on the screen.
    wintest::TShot shot = wintest::CaptureDC(dc, TRect(0, 0, r.right - r.left, r.bottom - r.top));
    ReleaseDC(Wnd, dc);
    return shot;
}

TPoint ScreenOf(HWND Wnd, const TPoint &WindowPt)
{
    RECT r{};
    GetWindowRect(Wnd, &r);
    // Window points are measured from the window rectangle's top-left, frame included.
    return TPoint(r.left + WindowPt.X, r.top + WindowPt.Y);
}

bool WaitForPixel(HWND Wnd, const TPoint &WindowPt, COLORREF Color, unsigned TimeoutMs)
{
    return wintest::WaitFor(
        [&] {
            const TPoint s = ScreenOf(Wnd, WindowPt);
            return wintest::ScreenPixel(s.X, s.Y) == Px(Color);
        },
        TimeoutMs);
}

void ParkMouse()
{
    // Moves the cursor 3 pixels inside the bottom-right corner of the screen.
    wintest::TInput().MoveTo(GetSystemMetrics(SM_CXSCREEN) - 3, GetSystemMetrics(SM_CYSCREEN) - 3).Run();
}

std::pair<int, int> RunOf(const wintest::TShot &Shot, bool Vertical, int Across, int From, int To, COLORREF Color)
{
    int first = -1, last = -1;
    for (int i = From; i < To; ++i) {
        const uint32_t px = Vertical ? Shot.At(Across, i) : Shot.At(i, Across);
        if (px != Px(Color)) continue;
        if (first < 0) first = i;
        // The result is half-open, [first, last), and gaps are not checked. Matches at 5, 6 and 9
        // give {5,10}, and no match gives {-1,-1}.
        last = i + 1;
    }
    return {first, last};
}

} // namespace nctest
