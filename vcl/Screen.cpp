/*
 * Supplies screen-wide state for a Win32 UI layer: a global TScreen holding the cursor table, the
 * system fonts, the list of forms in focus order and the monitor objects, plus a global TMouse for
 * cursor position, capture and wheel settings. Cursors come from the system or are painted at
 * startup into a 32 x 32 character grid, which TCursorPicture turns into AND/XOR masks; the screen
 * destroys the ones it painted. Forms join through AddForm, and FormFocused moves a form to the
 * front and fires change events. Monitor objects are cached by handle, and MonitorCount rebuilds
 * the cache, reusing objects whose display remains.
 */
#include "Screen.h"
#include <algorithm>

namespace {

// ---- Our own cursors (the system has no drag, split or wait-for-data cursors) ------------------------

// A 32 x 32 monochrome picture: ' ' transparent, 'X' black, 'o' white.
struct TCursorPicture {
    // Each row holds 32 pixels plus a terminating zero, which the constructor writes at index 32.
    char Pixel[32][33];
    TCursorPicture()
    {
        for (auto &row : Pixel) {
            std::fill(row, row + 32, ' ');
            row[32] = 0;
        }
    }
    void Set(int x, int y, char c)
    {
        // Out-of-range points are dropped, so shapes may overhang the grid, as the bounding loop
        // of Circle does, without writing past the array.
        if (x >= 0 && x < 32 && y >= 0 && y < 32) Pixel[y][x] = c;
    }
    void Box(int l, int t, int r, int b)   // white box with a black frame, inclusive
    {
        for (int y = t; y <= b; ++y)
            for (int x = l; x <= r; ++x) Set(x, y, (x == l || x == r || y == t || y == b) ? 'X' : 'o');
    }
    void Arrow()   // the usual pointer, hot spot at (0, 0)
    {
        for (int y = 0; y <= 11; ++y)
            for (int x = 0; x <= y; ++x) Set(x, y, (x == 0 || x == y) ? 'X' : 'o');
        // Rebuilds row 11 as the arrow's lower edge: after the next line it is black at x = 0 and
        // 7..11 and white at 1..6, leaving an opening where the tail starts.
        for (int x = 0; x <= 11; ++x) Set(x, 11, (x <= 4 || x >= 7) ? 'X' : 'o');
        for (int x = 1; x <= 4; ++x) Set(x, 11, 'o');
        Set(0, 12, 'X'), Set(1, 12, 'o'), Set(2, 12, 'o'), Set(3, 12, 'X');
        Set(0, 13, 'X'), Set(1, 13, 'o'), Set(2, 13, 'X');
        Set(0, 14, 'X'), Set(1, 14, 'X');
        // The tail moves one column right every two rows: y = 11 starts at x = 4, y = 17 at x = 7,
        // giving a slanted strip four pixels wide.
        for (int y = 11; y <= 17; ++y) {
            const int x = 4 + (y - 11) / 2;
            Set(x, y, 'X'), Set(x + 1, y, 'o'), Set(x + 2, y, 'o'), Set(x + 3, y, 'X');
        }
        for (int x = 7; x <= 10; ++x) Set(x, 18, 'X');
    }
    void Circle(int cx, int cy, int r)   // ring with a slash: "not here"
    {
        for (int y = cy - r - 1; y <= cy + r + 1; ++y)
            for (int x = cx - r - 1; x <= cx + r + 1; ++x) {
                const int d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                // Black where the squared distance lies between (r - 2)^2 and r^2, white inside;
                // with r = 7 that is a ring for d from 25 to 49 with a white disk below 25.
                if (d <= r * r && d >= (r - 2) * (r - 2)) Set(x, y, 'X');
                else if (d < (r - 2) * (r - 2)) Set(x, y, 'o');
            }
        // Draws a two-pixel-wide diagonal from lower left to upper right across the inner disk.
        for (int i = -r + 2; i <= r - 2; ++i) Set(cx + i, cy - i, 'X'), Set(cx + i + 1, cy - i, 'X');
    }
    void Hourglass(int l, int t)
    {
        // Top and bottom caps are 9 x 2 boxes; with l = 14 and t = 17 the whole glass spans x
        // 14..22 and y 17..29, inside the grid.
        Box(l, t, l + 8, t + 1);
        Box(l, t + 11, l + 8, t + 12);
        for (int i = 0; i < 4; ++i) {
            // The upper funnel is solid black, narrowing from 7 pixels at i = 0 to 1 pixel at i =
            // 3; the lower funnel mirrors it from row t + 10 upward, outlined with a white inside.
            for (int x = l + 1 + i; x <= l + 7 - i; ++x) Set(x, t + 2 + i, 'X');
            for (int x = l + 1 + i; x <= l + 7 - i; ++x) Set(x, t + 10 - i, x == l + 1 + i || x == l + 7 - i ? 'X' : 'o');
        }
        Set(l + 4, t + 6, 'X');
    }
    void Splitter(bool Horizontal)   // two bars with arrows across them, hot spot in the middle
    {
        // For Horizontal a vertical band at x 13..18 runs over rows 4..27, black at 13, 15, 16 and
        // 18 and white at 14 and 17; otherwise the same band is laid across.
        for (int i = 4; i <= 27; ++i) {
            if (Horizontal) {
                for (int x = 13; x <= 18; ++x) Set(x, i, (x == 13 || x == 18 || x == 15 || x == 16) ? 'X' : 'o');
            } else {
                for (int y = 13; y <= 18; ++y) Set(i, y, (y == 13 || y == 18 || y == 15 || y == 16) ? 'X' : 'o');
            }
        }
        // Each k widens the arrowhead by one pixel per side, so the tips sit at 5 and 26 and the
        // heads reach 12 pixels tall at k = 5.
        for (int k = 0; k <= 5; ++k)
            for (int j = -k; j <= k; ++j) {
                if (Horizontal) {
                    Set(5 + k, 15 + j, 'X'), Set(5 + k, 16 + j, 'X');
                    Set(26 - k, 15 + j, 'X'), Set(26 - k, 16 + j, 'X');
                } else {
                    Set(15 + j, 5 + k, 'X'), Set(16 + j, 5 + k, 'X');
                    Set(15 + j, 26 - k, 'X'), Set(16 + j, 26 - k, 'X');
                }
            }
        // Shafts join each head to the band: positions 6..12 and 19..25 on the two middle lines.
        for (int k = 6; k <= 12; ++k) {
            if (Horizontal) {
                Set(k, 15, 'X'), Set(k, 16, 'X'), Set(31 - k, 15, 'X'), Set(31 - k, 16, 'X');
            } else {
                Set(15, k, 'X'), Set(16, k, 'X'), Set(15, 31 - k, 'X'), Set(16, 31 - k, 'X');
            }
        }
    }
    // Returns null if CreateCursor fails; the caller must destroy the handle it gets.
    HCURSOR Make(int HotX, int HotY) const
    {
        BYTE andMask[32 * 4], xorMask[32 * 4];
        for (int y = 0; y < 32; ++y)
            for (int b = 0; b < 4; ++b) {
                BYTE a = 0, x = 0;
                for (int bit = 0; bit < 8; ++bit) {
                    const char c = Pixel[y][b * 8 + bit];
                    // Bits go most significant first, four bytes per row. Transparent is AND 1,
                    // XOR 0; black is AND 0, XOR 0; white is AND 0, XOR 1.
                    a = BYTE(a << 1) | (c == ' ' ? 1 : 0);
                    x = BYTE(x << 1) | (c == 'o' ? 1 : 0);
                }
                andMask[y * 4 + b] = a;
                xorMask[y * 4 + b] = x;
            }
        return CreateCursor(GetModuleHandleW(nullptr), HotX, HotY, 32, 32, andMask, xorMask);
    }
};

HCURSOR MakeDragCursor(bool Many, bool NoDrop)
{
    TCursorPicture p;
    p.Arrow();
    if (NoDrop) {
        // Without a drop target the ring is painted over the arrow instead of the page boxes.
        p.Circle(20, 22, 7);
    } else {
        // The back box is drawn first so the front box at (13, 19)-(22, 29) covers its lower-left
        // part.
        if (Many) p.Box(17, 15, 26, 25);
        p.Box(13, 19, 22, 29);
    }
    return p.Make(0, 0);
}

HCURSOR MakeSplitCursor(bool Horizontal)
{
    TCursorPicture p;
    p.Splitter(Horizontal);
    // Hot spot at (15, 15), the centre of the band and the arrows.
    return p.Make(15, 15);
}

HCURSOR MakeWaitCursor()
{
    TCursorPicture p;
    p.Arrow();
    p.Hourglass(14, 17);
    return p.Make(0, 0);
}

HCURSOR SystemCursor(LPCWSTR id) { return LoadCursorW(nullptr, id); }

TFont *FontFromLog(const LOGFONTW &lf)
{
    auto *f = new TFont;
    HFONT h = CreateFontIndirectW(&lf);
    // If font creation fails the returned TFont keeps its default handle.
    if (h) f->SetHandle(h);
    return f;
}

} // namespace

TScreen *Screen = Create<TScreen>();
// TMouse has one static instance, and Mouse points to it.
static TMouse MouseObject;
TMouse *Mouse = &MouseObject;

// ---- TMonitor ---------------------------------------------------------------------------------------

bool TMonitor::Primary() const
{
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    // Gives false when GetMonitorInfoW fails as well as for secondary displays.
    return GetMonitorInfoW(FHandle, &mi) && (mi.dwFlags & MONITORINFOF_PRIMARY);
}

TRect TMonitor::BoundsRect() const
{
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    // Falls back to the primary screen size at origin (0, 0).
    if (!GetMonitorInfoW(FHandle, &mi)) return TRect(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    return mi.rcMonitor;
}

TRect TMonitor::WorkareaRect() const
{
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    // The fallback repeats the lookup in BoundsRect, which on failure again gives the primary
    // screen size.
    if (!GetMonitorInfoW(FHandle, &mi)) return BoundsRect();
    return mi.rcWork;
}

// ---- TScreen ----------------------------------------------------------------------------------------

TScreen::TScreen(TComponent *AOwner)
    : TComponent(AOwner), FHintFont(new TFont), FIconFont(new TFont), FMenuFont(new TFont)
{
    // Set before InsertCursors so any index with no cursor already resolves to the arrow.
    FDefaultCursor = SystemCursor(IDC_ARROW);
    InsertCursors();
    // The three fonts are allocated in the initializer list because ReadSystemFonts assigns into
    // them.
    ReadSystemFonts();
}

TScreen::~TScreen()
{
    for (TMonitor *m : FMonitors) delete m;
    // Only the cursors painted here are destroyed; shared system cursors and handles passed to
    // SetCursors are left alone.
    for (HCURSOR c : FOwnCursors) DestroyCursor(c);
    delete FHintFont;
    delete FIconFont;
    delete FMenuFont;
}

void TScreen::InsertCursors()
{
    struct Entry {
        int Index;
        LPCWSTR Id;
    };
    static const Entry system[] = {
        {crArrow, IDC_ARROW}, {crCross, IDC_CROSS}, {crIBeam, IDC_IBEAM}, {-5, IDC_SIZEALL},
        {crSizeNESW, IDC_SIZENESW}, {crSizeNS, IDC_SIZENS}, {crSizeNWSE, IDC_SIZENWSE}, {crSizeWE, IDC_SIZEWE},
        {crUpArrow, IDC_UPARROW}, {crHourGlass, IDC_WAIT}, {crNo, IDC_NO}, {crAppStart, IDC_APPSTARTING},
        {crHelp, IDC_HELP}, {crHandPoint, IDC_HAND}, {crSizeAll, IDC_SIZEALL},
    };
    // A later entry with the same index overwrites an earlier one; a cursor that fails to load
    // leaves its index unset, so Cursors returns the default.
    for (const Entry &e : system)
        if (HCURSOR h = SystemCursor(e.Id)) FCursorList[e.Index] = h;
    auto own = [this](int index, HCURSOR h) {
        // A cursor that could not be created leaves its index unset and is not recorded for
        // destruction.
        if (!h) return;
        FOwnCursors.push_back(h);
        FCursorList[index] = h;
    };
    own(crDrag, MakeDragCursor(false, false));
    own(crNoDrop, MakeDragCursor(false, true));
    own(crHSplit, MakeSplitCursor(true));
    own(crVSplit, MakeSplitCursor(false));
    own(crMultiDrag, MakeDragCursor(true, false));
    own(crSQLWait, MakeWaitCursor());
}

void TScreen::ReadSystemFonts()
{
    NONCLIENTMETRICSW ncm{};
    ncm.cbSize = sizeof(ncm);
    // Each LOGFONT becomes a temporary TFont whose settings Assign copies before it is deleted; if
    // the call fails the fonts keep their defaults.
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(ncm), &ncm, 0)) {
        TFont *hint = FontFromLog(ncm.lfStatusFont);
        FHintFont->Assign(hint);
        delete hint;
        TFont *menu = FontFromLog(ncm.lfMenuFont);
        FMenuFont->Assign(menu);
        delete menu;
    }
    LOGFONTW lf{};
    if (SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof(lf), &lf, 0)) {
        TFont *icon = FontFromLog(lf);
        FIconFont->Assign(icon);
        delete icon;
    }
    // Applied whether or not the system metrics could be read.
    FHintFont->SetColor(clInfoText);
}

TCustomForm *TScreen::CustomForms(int Index) const
{
    if (Index < 0 || Index >= (int)FCustomForms.size())
        throw EListError(Format(L"List index out of bounds (%d)", {Index}));
    return FCustomForms[Index];
}

int TScreen::FormCount() const
{
    int n = 0;
    for (TCustomForm *f : FCustomForms)
        if (dynamic_cast<TForm *>(f)) ++n;
    return n;
}

TForm *TScreen::Forms(int Index) const
{
    int n = 0;
    // Index counts among TForm entries only: for [custom A, TForm B, TForm C], Forms(1) returns C.
    // Negative or too-large indexes fall through to the throw.
    for (TCustomForm *f : FCustomForms)
        if (auto *form = dynamic_cast<TForm *>(f))
            if (n++ == Index) return form;
    throw EListError(Format(L"List index out of bounds (%d)", {Index}));
}

void TScreen::AddForm(TCustomForm *Form)
{
    FCustomForms.push_back(Form);
}

void TScreen::RemoveForm(TCustomForm *Form)
{
    auto drop = [](auto &list, auto *item) {
        auto it = std::find(list.begin(), list.end(), item);
        if (it != list.end()) list.erase(it);
    };
    drop(FCustomForms, Form);
    drop(FSaveFocusedList, Form);
    // Every cached pointer to the form is cleared so nothing keeps pointing at it after removal.
    if (FFocusedForm == Form) FFocusedForm = nullptr;
    const bool formChange = FActiveCustomForm == Form;
    if (FActiveCustomForm == Form) FActiveCustomForm = nullptr;
    if (static_cast<TCustomForm *>(FActiveForm) == Form) FActiveForm = nullptr;
    if (FActiveControl && GetParentForm(FActiveControl) == Form) FActiveControl = nullptr;
    // The event fires after all state is cleared, and only when the removed form was the active
    // custom form.
    if (formChange) OnActiveFormChange(this);
}

void TScreen::FormFocused(TCustomForm *Form, TWinControl *Control)
{
    // Both flags are taken before the fields are overwritten, so each event fires only on a real
    // change.
    const bool controlChange = FActiveControl != Control;
    const bool formChange = FActiveCustomForm != Form;
    FActiveControl = Control;
    FActiveCustomForm = Form;
    auto front = [](auto &list, auto *item) {
        auto it = std::find(list.begin(), list.end(), item);
        if (it != list.end()) list.erase(it);
        // The form goes to the front whether or not it was listed, so the list stays in
        // most-recently-focused order and gains an unlisted form.
        list.insert(list.begin(), item);
    };
    front(FCustomForms, Form);
    if (auto *f = dynamic_cast<TForm *>(Form)) {
        FActiveForm = f;
    } else {
        FActiveForm = nullptr;
    }
    // The control event fires before the form event.
    if (controlChange) OnActiveControlChange(this);
    if (formChange) OnActiveFormChange(this);
}

void TScreen::SetCursor(TCursor Value)
{
    if (Value != FCursor) {
        FCursor = Value;
        if (Value == crDefault) {
            // Let the window under the mouse choose its cursor again.
            POINT p;
            GetCursorPos(&p);
            HWND h = WindowFromPoint(p);
            // Only windows owned by the calling thread get the messages. WM_SETCURSOR takes the
            // hit-test code in its low word and the mouse message in its high word, so the window
            // picks its cursor as if the mouse had moved.
            if (h && GetWindowThreadProcessId(h, nullptr) == GetCurrentThreadId()) {
                const LRESULT code = SendMessageW(h, WM_NCHITTEST, 0, PointToLParam(p.x, p.y));
                SendMessageW(h, WM_SETCURSOR, reinterpret_cast<WPARAM>(h), MAKELPARAM(LOWORD(code), WM_MOUSEMOVE));
            }
        } else {
            ::SetCursor(Cursors(Value));
        }
    }
    // Counts every call, including calls that leave the cursor unchanged.
    ++FCursorCount;
}

HCURSOR TScreen::Cursors(int Index) const
{
    // crNone maps to a null handle, which hides the cursor; unknown indexes give FDefaultCursor.
    if (Index == crNone) return nullptr;
    auto it = FCursorList.find(Index);
    return it == FCursorList.end() ? FDefaultCursor : it->second;
}

void TScreen::SetCursors(int Index, HCURSOR Handle)
{
    if (Index == crDefault) {
        // A null handle restores the system arrow as the default.
        FDefaultCursor = Handle ? Handle : SystemCursor(IDC_ARROW);
        return;
    }
    if (Index == crNone) return;
    FCursorList.erase(Index);
    // Passing null only removes the entry, so that index then falls back to the default cursor.
    if (Handle) FCursorList[Index] = Handle;
}

TRect TScreen::DesktopRect() const
{
    // The virtual screen covers all displays; its left and top can be negative when a display sits
    // left of or above the primary one.
    const int l = GetSystemMetrics(SM_XVIRTUALSCREEN), t = GetSystemMetrics(SM_YVIRTUALSCREEN);
    int w = GetSystemMetrics(SM_CXVIRTUALSCREEN), h = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    if (w <= 0 || h <= 0) {
        w = Width();
        h = Height();
    }
    return TRect(l, t, l + w, t + h);
}

TRect TScreen::WorkAreaRect() const
{
    RECT r;
    // Gives the primary display's work area, or the full screen size if the query fails.
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0)) return TRect(0, 0, Width(), Height());
    return r;
}

namespace {
BOOL CALLBACK CollectMonitor(HMONITOR m, HDC, LPRECT, LPARAM data)
{
    reinterpret_cast<std::vector<HMONITOR> *>(data)->push_back(m);
    // Returning TRUE lets enumeration continue through every display.
    return TRUE;
}
} // namespace

TMonitor *TScreen::FindMonitor(HMONITOR Handle)
{
    for (TMonitor *m : FMonitors)
        if (m->FHandle == Handle) return m;
    // A display that came after the last count.
    MonitorCount();
    for (TMonitor *m : FMonitors)
        if (m->FHandle == Handle) return m;
    return nullptr;
}

int TScreen::MonitorCount()
{
    std::vector<HMONITOR> handles;
    EnumDisplayMonitors(nullptr, nullptr, &CollectMonitor, reinterpret_cast<LPARAM>(&handles));
    // Keep the objects of displays that are still there (callers may hold them).
    std::vector<TMonitor *> kept;
    for (size_t i = 0; i < handles.size(); ++i) {
        TMonitor *m = nullptr;
        for (TMonitor *old : FMonitors)
            if (old && old->FHandle == handles[i]) m = old;
        if (!m) {
            m = new TMonitor;
            m->FHandle = handles[i];
        }
        // Numbers follow enumeration order: with old [A, B] and now [B, C], B is reused as 0, C is
        // created as 1, and A is deleted.
        m->FMonitorNum = (int)i;
        kept.push_back(m);
    }
    for (TMonitor *old : FMonitors)
        if (std::find(kept.begin(), kept.end(), old) == kept.end()) delete old;
    FMonitors = kept;
    return (int)FMonitors.size();
}

TMonitor *TScreen::Monitors(int Index)
{
    // An out-of-range index triggers one refresh before the check that throws.
    if (Index < 0 || Index >= (int)FMonitors.size()) MonitorCount();
    if (Index < 0 || Index >= (int)FMonitors.size()) throw EListError(Format(L"List index out of bounds (%d)", {Index}));
    return FMonitors[Index];
}

// The primary display's top-left corner is at (0, 0) in virtual-screen coordinates, and mdPrimary
// covers the case where no display contains it.
TMonitor *TScreen::PrimaryMonitor() { return MonitorFromPoint(TPoint(0, 0), mdPrimary); }

namespace {
DWORD MonitorFlags(TMonitorDefaultTo d)
{
    // Any value other than mdNull or mdPrimary maps to the nearest display.
    return d == mdNull ? MONITOR_DEFAULTTONULL : d == mdPrimary ? MONITOR_DEFAULTTOPRIMARY : MONITOR_DEFAULTTONEAREST;
}
} // namespace

TMonitor *TScreen::MonitorFromPoint(const TPoint &Point, TMonitorDefaultTo Default)
{
    HMONITOR h = ::MonitorFromPoint(POINT(Point), MonitorFlags(Default));
    // The system returns a null handle only with mdNull; otherwise the handle is resolved through
    // the cache.
    return h ? FindMonitor(h) : nullptr;
}

TMonitor *TScreen::MonitorFromWindow(HWND Wnd, TMonitorDefaultTo Default)
{
    HMONITOR h = ::MonitorFromWindow(Wnd, MonitorFlags(Default));
    return h ? FindMonitor(h) : nullptr;
}

TMonitor *TScreen::MonitorFromRect(const TRect &Rect, TMonitorDefaultTo Default)
{
    RECT r = Rect;
    HMONITOR h = ::MonitorFromRect(&r, MonitorFlags(Default));
    return h ? FindMonitor(h) : nullptr;
}

// ---- TMouse -----------------------------------------------------------------------------------------

TPoint TMouse::CursorPos() const
{
    // Initialized so a failed GetCursorPos reports (0, 0).
    POINT p{0, 0};
    GetCursorPos(&p);
    return p;
}

void TMouse::SetCapture(HWND Wnd)
{
    // A null window releases any capture instead of setting one.
    if (Wnd)
        ::SetCapture(Wnd);
    else
        ReleaseCapture();
}

int TMouse::WheelScrollLines() const
{
    // Stays 3 if the query fails; the page-scroll setting WHEEL_PAGESCROLL is UINT_MAX, which the
    // cast turns into -1.
    UINT lines = 3;
    SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    return (int)lines;
}
