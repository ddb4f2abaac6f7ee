/*
 * Implements labels, single-line edits and list boxes. A label paints its caption with DrawText
 * flags, sizes itself to the text in AdjustBounds, and drops whole words through CutWrappedText
 * when a wrapped ellipsis is wanted. Edits and list boxes wrap the system EDIT and LISTBOX
 * classes. Their properties become window styles in CreateParams, and any change a live window
 * cannot take goes through RecreateWnd. Selection, modified flag, items, top index and selected
 * indexes live in fields while no window exists. DestroyWnd saves them there and CreateWnd pushes
 * them back, so they survive re-creation. TListBoxStrings sends each item operation either to the
 * window or to the saved list.
 */
#include "StdCtrls.h"
#include <algorithm>

namespace {

// The lambda runs once during static initialization of this file and registers the three published
// classes.
const bool kRegistered = [] {
    RegisterClasses({TLabel::StaticClass(), TEdit::StaticClass(), TListBox::StaticClass()});
    return true;
}();

// 0xD800–0xDBFF is the UTF-16 range of the first unit of a surrogate pair.
bool IsLeadSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }

} // namespace

// Returns Text unchanged when it is empty or already fits. Otherwise it shortens a copy step by
// step and returns the first shortened form that fits with "..." appended, or an empty string if
// none fits. Example: "one two three" tries "one two...", then "one...". After that it removes one
// character at a time ("on...", "o..."), and if still nothing fits it returns empty.
String CutWrappedText(const String &Text, const std::function<bool(const String &)> &Fits)
{
    if (Text.empty() || Fits(Text)) return Text;
    String cut = Text;
    while (!cut.empty()) {
        const size_t blank = cut.find_last_of(L" \t");
        // Requiring blank > 0 keeps a leading blank from cutting everything at once. In that case
        // the text loses one character instead.
        if (blank != String::npos && blank > 0) {
            // Drops the last blank and everything after it. The loop below then removes any blanks
            // left before it, so "a  b" becomes "a".
            cut.resize(blank);
            while (!cut.empty() && (cut.back() == L' ' || cut.back() == L'\t')) cut.pop_back();
        } else {
            cut.pop_back();
            // If the removed character was the second half of a pair, the first half is removed
            // too, so a pair is never split.
            if (!cut.empty() && IsLeadSurrogate(cut.back())) cut.pop_back();
        }
        // An empty cut is never offered, so a bare "..." is never returned.
        if (!cut.empty() && Fits(cut + L"...")) return cut + L"...";
    }
    // Nothing fits. DoDrawText then keeps the full text.
    return String();
}

// ---- TCustomLabel ---------------------------------------------------------------------------------

TCustomLabel::TCustomLabel(TComponent *AOwner) : TGraphicControl(AOwner)
{
    // Opaque by default, so Transparent starts false. Auto-size goes through TControl::SetAutoSize
    // directly and not through TCustomLabel::SetAutoSize.
    SetControlStyle(ControlStyle() + TControlStyle{csOpaque, csReplicatable});
    SetBounds(0, 0, 65, 17);
    TControl::SetAutoSize(true);
}

void TCustomLabel::Publish(TClassPublisher &p)
{
    p.Property(L"Alignment", &TCustomLabel::Alignment, &TCustomLabel::SetAlignment);
    p.Property(L"EllipsisPosition", &TCustomLabel::EllipsisPosition, &TCustomLabel::SetEllipsisPosition);
    p.Property(L"FocusControl", &TCustomLabel::FocusControl, &TCustomLabel::SetFocusControl);
    p.Property(L"Layout", &TCustomLabel::Layout, &TCustomLabel::SetLayout);
    p.Property(L"ShowAccelChar", &TCustomLabel::ShowAccelChar, &TCustomLabel::SetShowAccelChar);
    p.Property(L"Transparent", &TCustomLabel::Transparent, &TCustomLabel::SetTransparent);
    p.Property(L"WordWrap", &TCustomLabel::WordWrap, &TCustomLabel::SetWordWrap);
}

void TCustomLabel::SetAlignment(TAlignment Value)
{
    // Equal values return early here and in the other setters, so repeated sets cause no repaint
    // or re-measure.
    if (FAlignment == Value) return;
    FAlignment = Value;
    Invalidate();
}

void TCustomLabel::SetLayout(TTextLayout Value)
{
    if (FLayout == Value) return;
    FLayout = Value;
    Invalidate();
}

void TCustomLabel::SetWordWrap(bool Value)
{
    if (FWordWrap == Value) return;
    FWordWrap = Value;
    // Wrapping and prefix handling change the measured size, so these two setters re-measure
    // before repainting. Alignment, layout and ellipsis only move or clip the text.
    AdjustBounds();
    Invalidate();
}

void TCustomLabel::SetShowAccelChar(bool Value)
{
    if (FShowAccelChar == Value) return;
    FShowAccelChar = Value;
    AdjustBounds();
    Invalidate();
}

void TCustomLabel::SetTransparent(bool Value)
{
    // Transparent has no field of its own. It is the absence of csOpaque, which Paint checks
    // before filling the background.
    if (Transparent() == Value) return;
    if (Value)
        SetControlStyle(ControlStyle() - TControlStyle{csOpaque});
    else
        SetControlStyle(ControlStyle() + TControlStyle{csOpaque});
    Invalidate();
}

void TCustomLabel::SetEllipsisPosition(TEllipsisPosition Value)
{
    if (FEllipsisPosition == Value) return;
    FEllipsisPosition = Value;
    Invalidate();
}

void TCustomLabel::SetFocusControl(TWinControl *Value)
{
    if (FFocusControl == Value) return;
    // The free notification moves from the old control to the new one, so Notification can clear
    // FFocusControl when the target is destroyed.
    if (FFocusControl) FFocusControl->RemoveFreeNotification(this);
    FFocusControl = Value;
    if (Value) Value->FreeNotification(this);
}

void TCustomLabel::Notification(TComponent *AComponent, TOperation Operation)
{
    TGraphicControl::Notification(AComponent, Operation);
    // Without this, CM_DIALOGCHAR would call SetFocus on a destroyed control.
    if (Operation == opRemove && AComponent == FFocusControl) FFocusControl = nullptr;
}

void TCustomLabel::SetAutoSize(bool Value)
{
    if (AutoSize() == Value) return;
    TGraphicControl::SetAutoSize(Value);
    Invalidate();
}

void TCustomLabel::AdjustSize() { AdjustBounds(); }

void TCustomLabel::Loaded()
{
    TGraphicControl::Loaded();
    // AdjustBounds returns early while loading, so the label is sized once here, after all its
    // properties are read.
    AdjustBounds();
}

String TCustomLabel::GetLabelText() { return Caption(); }

void TCustomLabel::DoDrawText(TRect &Rect, UINT Flags)
{
    String text = GetLabelText();
    const bool measuring = (Flags & DT_CALCRECT) != 0;
    // With DT_CALCRECT, an empty caption, or a lone "&" that prefix processing turns into nothing,
    // would measure zero high. One space keeps one line of height.
    if (measuring && (text.empty() || (FShowAccelChar && text == L"&"))) text += L' ';
    // Without accelerators, "&" is drawn literally and not as an underline marker.
    if (!FShowAccelChar) Flags |= DT_NOPREFIX;
    Flags = DrawTextBiDiModeFlags(Flags);
    TCanvas *canvas = Canvas();
    canvas->SetFont(Font());
    // An auto-sized label grows to fit its text, so ellipsis flags apply only to fixed-size
    // labels.
    if (FEllipsisPosition != epNone && !AutoSize()) {
        Flags &= ~UINT(DT_EXPANDTABS);
        // Indexed by FEllipsisPosition, so the table follows the order epNone, path, end, word. A
        // new enum value needs an entry here.
        static const UINT ellipsis[] = {0, DT_PATH_ELLIPSIS, DT_END_ELLIPSIS, DT_WORD_ELLIPSIS};
        Flags |= ellipsis[FEllipsisPosition];
        // For wrapped end or word ellipsis, the text is cut word by word until it fits. The cut
        // text is still drawn with the ellipsis flag set.
        if (FWordWrap && (FEllipsisPosition == epEndEllipsis || FEllipsisPosition == epWordEllipsis)) {
            // Whole words are dropped from the end until the text and "..." fit the height.
            const int dots = canvas->TextWidth(L"...");
            // The probe flags drop every ellipsis flag and add DT_CALCRECT, so a probe only
            // measures the wrapped height and draws nothing.
            const UINT measure = (Flags & ~UINT(DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS)) | DT_CALCRECT;
            // A label shorter than one line of the font still keeps one line as its limit.
            const int limit = std::max(ClientHeight(), Font()->Height());
            const String cut = CutWrappedText(text, [&](const String &t) {
                const bool dotted = t.size() >= 3 && t.compare(t.size() - 3, 3, L"...") == 0;
                // A candidate ending in "..." is measured in a rectangle narrowed by the width of
                // "...".
                TRect r(Rect.Left, Rect.Top, Rect.Right - (dotted ? dots : 0), Rect.Bottom);
                String probe = t;
                // DT_CALCRECT makes TextRect write the wrapped extent back into r. probe is a
                // copy, so t stays as it was.
                canvas->TextRect(r, probe, measure);
                return r.Height() <= limit;
            });
            // An empty cut means nothing fits, and the full text is kept.
            if (!cut.empty()) text = cut;
        }
    }
    // The text is drawn without its own background. Paint already filled it when the label is
    // opaque.
    canvas->Brush()->SetStyle(bsClear);
    if (Enabled()) {
        canvas->TextRect(Rect, text, Flags);
        return;
    }
    // Embossed: the highlight one pixel down and right, the shadow in place.
    const TColor color = Font()->Color();
    // Disabled text is drawn twice: the highlight first, offset by one pixel, then the shadow over
    // it in place.
    TRect shifted(Rect.Left + 1, Rect.Top + 1, Rect.Right + 1, Rect.Bottom + 1);
    canvas->Font()->SetColor(clBtnHighlight);
    canvas->TextRect(shifted, text, Flags);
    canvas->Font()->SetColor(clBtnShadow);
    canvas->TextRect(Rect, text, Flags);
    // The font's colour is restored so the next paint or measure starts from the control's colour.
    canvas->Font()->SetColor(color);
    // The one-pixel offset copy makes disabled text one pixel larger. Example: a measured 40×15
    // becomes 41×16, so AdjustBounds leaves room for it.
    if (measuring) {
        Rect.Right += 1;
        Rect.Bottom += 1;
    }
}

void TCustomLabel::Paint()
{
    TCanvas *canvas = Canvas();
    const TRect client = ClientRect();
    if (!Transparent()) {
        canvas->Brush()->SetStyle(bsSolid);
        canvas->Brush()->SetColor(Color());
        canvas->FillRect(client);
    }
    UINT flags = DT_EXPANDTABS | (FWordWrap ? DT_WORDBREAK : 0);
    TAlignment align = FAlignment;
    // Indexed by TAlignment, so the table relies on the order left, right, center.
    static const UINT alignFlags[] = {DT_LEFT, DT_RIGHT, DT_CENTER};
    flags |= alignFlags[align];
    TRect r = client;
    // For a centred or bottom layout, the text height is measured first and the drawing rectangle
    // is moved. Example: a client 40 high with text 16 high gives offset 12 for tlCenter and 24
    // for tlBottom.
    if (FLayout != tlTop) {
        TRect calc = client;
        DoDrawText(calc, flags | DT_CALCRECT);
        const int h = calc.Height();
        const int offset = FLayout == tlBottom ? client.Height() - h : (client.Height() - h) / 2;
        r.Top += offset;
        r.Bottom = r.Top + h;
    }
    DoDrawText(r, flags);
}

void TCustomLabel::AdjustBounds()
{
    // Skipped while streaming. Loaded calls it again once loading ends.
    if (ComponentState().Contains(csReading) || ComponentState().Contains(csLoading) || !AutoSize()) return;
    TRect r = ClientRect();
    // Measures through Canvas() on a screen DC, so sizing does not wait for a paint. The catch
    // releases the DC before rethrowing.
    HDC dc = GetDC(nullptr);
    try {
        PaintOnCanvas(Canvas(), dc, [&] {
            UINT flags = DT_EXPANDTABS | DT_CALCRECT;
            if (FWordWrap) flags |= DT_WORDBREAK;
            DoDrawText(r, flags);
        });
    } catch (...) {
        ReleaseDC(nullptr, dc);
        throw;
    }
    ReleaseDC(nullptr, dc);
    int x = Left();
    TAlignment align = FAlignment;
    // In right-to-left mode the sides swap, so the anchored edge follows what is seen on screen.
    if (UseRightToLeftAlignment()) {
        if (align == taLeftJustify)
            align = taRightJustify;
        else if (align == taRightJustify)
            align = taLeftJustify;
    }
    // The label grows away from the side it is aligned to.
    if (align == taRightJustify)
        x += Width() - r.Right;
    else if (align == taCenter)
        x += (Width() - r.Right) / 2;
    // Example: Width 100, measured text 60 wide, right-justified gives x += 40, so the right edge
    // stays put. Centred gives x += 20.
    SetBounds(x, Top(), r.Right, r.Bottom);
}

void TCustomLabel::Dispatch(TMessage &Message)
{
    switch (Message.Msg) {
    case CM_TEXTCHANGED:
    case CM_FONTCHANGED:
    case CM_ENABLEDCHANGED:
        TGraphicControl::Dispatch(Message);
        // The base runs first, then the label re-measures. Enabled is included because disabled
        // text measures one pixel larger.
        AdjustBounds();
        Invalidate();
        return;
    case CM_DIALOGCHAR:
        // The accelerator is acted on only when it is shown and the target can take focus. Result
        // 1 marks the character as handled. Otherwise the base class sees it.
        if (FFocusControl && Enabled() && FShowAccelChar && IsAccel(WORD(Message.WParam), Caption()) &&
            FFocusControl->CanFocus()) {
            FFocusControl->SetFocus();
            Message.Result = 1;
            return;
        }
        break;
    }
    TGraphicControl::Dispatch(Message);
}

// ---- TCustomEdit ----------------------------------------------------------------------------------

TCustomEdit::TCustomEdit(TComponent *AOwner) : TWinControl(AOwner)
{
    // The style set is replaced, not added to. csFixedHeight goes with the font-driven height from
    // UpdateHeight.
    SetControlStyle(TControlStyle{csClickEvents, csSetCaption, csDoubleClicks, csFixedHeight});
    SetBounds(0, 0, 121, 25);
    SetTabStop(true);
    SetParentColor(false);
    SetColor(clWindow);
    TWinControl::SetAutoSize(true);
    UpdateHeight();
}

void TCustomEdit::Publish(TClassPublisher &p)
{
    p.Property(L"AutoSelect", &TCustomEdit::AutoSelect, &TCustomEdit::SetAutoSelect);
    p.Property(L"BorderStyle", &TCustomEdit::BorderStyle, &TCustomEdit::SetBorderStyle);
    p.Property(L"CharCase", &TCustomEdit::CharCase, &TCustomEdit::SetCharCase);
    p.Property(L"HideSelection", &TCustomEdit::HideSelection, &TCustomEdit::SetHideSelection);
    p.Property(L"MaxLength", &TCustomEdit::MaxLength, &TCustomEdit::SetMaxLength);
    p.Property(L"OEMConvert", &TCustomEdit::OEMConvert, &TCustomEdit::SetOEMConvert);
    p.Property(L"PasswordChar", &TCustomEdit::PasswordChar, &TCustomEdit::SetPasswordChar);
    p.Property(L"ReadOnly", &TCustomEdit::ReadOnly, &TCustomEdit::SetReadOnly);
    // The same member serves as both getter and setter of the event.
    p.Property(L"OnChange", &TCustomEdit::OnChange, &TCustomEdit::OnChange);
}

void TCustomEdit::CreateParams(TCreateParams &Params)
{
    TWinControl::CreateParams(Params);
    // Style bits take effect only when the window is created. This is why the setters of bits
    // listed here call RecreateWnd.
    CreateSubClass(Params, L"EDIT");
    Params.Style |= ES_AUTOHSCROLL | ES_AUTOVSCROLL;
    if (FBorderStyle == bsSingle) {
        if (Ctl3D())
            Params.ExStyle |= WS_EX_CLIENTEDGE;
        else
            Params.Style |= WS_BORDER;
    }
    if (FPasswordChar) Params.Style |= ES_PASSWORD;
    if (FReadOnly) Params.Style |= ES_READONLY;
    if (!FHideSelection) Params.Style |= ES_NOHIDESEL;
    if (FOEMConvert) Params.Style |= ES_OEMCONVERT;
    if (FCharCase == ecUpperCase) Params.Style |= ES_UPPERCASE;
    if (FCharCase == ecLowerCase) Params.Style |= ES_LOWERCASE;
}

void TCustomEdit::CreateWnd()
{
    // While the base creates the window, Dispatch ignores EN_CHANGE, so OnChange does not fire for
    // text put in at creation. The catch clears the flag if creation throws.
    FCreating = true;
    try {
        TWinControl::CreateWnd();
    } catch (...) {
        FCreating = false;
        throw;
    }
    FCreating = false;
    HWND h = WindowHandle();
    // Pushes the mirrored state into the new window. EM_LIMITTEXT with 0 means the system's
    // largest limit. The selection is sent as start and end.
    SendMessageW(h, EM_LIMITTEXT, WPARAM(FMaxLength), 0);
    SendMessageW(h, EM_SETPASSWORDCHAR, WPARAM(FPasswordChar), 0);
    SendMessageW(h, EM_SETMODIFY, FModified ? TRUE : FALSE, 0);
    SendMessageW(h, EM_SETSEL, WPARAM(FSelStart), LPARAM(FSelStart + FSelLength));
    UpdateHeight();
}

void TCustomEdit::DestroyWnd()
{
    if (HWND h = WindowHandle()) {
        // Captures the modified flag and the selection before the window goes. Example: start 2
        // and end 5 give FSelStart 2 and FSelLength 3, which CreateWnd sends back.
        FModified = SendMessageW(h, EM_GETMODIFY, 0, 0) != 0;
        DWORD start = 0, end = 0;
        SendMessageW(h, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        FSelStart = int(start);
        FSelLength = int(end) - int(start);
    }
    TWinControl::DestroyWnd();
}

void TCustomEdit::Loaded()
{
    TWinControl::Loaded();
    UpdateHeight();
}

void TCustomEdit::Change() { OnChange(this); }

void TCustomEdit::Dispatch(TMessage &Message)
{
    switch (Message.Msg) {
    case CN_COMMAND:
        // Other reflected command codes are dropped here and not passed to the base.
        if (HIWORD(Message.WParam) == EN_CHANGE && !FCreating) Change();
        return;
    case CM_ENTER:
        // A focus by keyboard selects the text; a click places the caret where it clicked, and
        // a new window keeps the selection of the old one.
        if (FAutoSelect && !FRecreating && !ControlState().Contains(csLButtonDown) && WindowHandle()) SelectAll();
        TWinControl::Dispatch(Message);
        return;
    case CM_RECREATEWND:
        // While set, CM_ENTER skips AutoSelect. The catch clears the flag when re-creation throws.
        FRecreating = true;
        try {
            TWinControl::Dispatch(Message);
        } catch (...) {
            FRecreating = false;
            throw;
        }
        FRecreating = false;
        return;
    case CM_FONTCHANGED:
        TWinControl::Dispatch(Message);
        UpdateHeight();
        return;
    case CM_CTL3DCHANGED:
        TWinControl::Dispatch(Message);
        // The border style bits depend on Ctl3D, so the window is rebuilt. The border thickness
        // changes the height.
        RecreateWnd();
        UpdateHeight();
        return;
    default:
        TWinControl::Dispatch(Message);
        return;
    }
}

void TCustomEdit::SetAutoSize(bool Value)
{
    if (AutoSize() == Value) return;
    TWinControl::SetAutoSize(Value);
    UpdateHeight();
}

void TCustomEdit::UpdateHeight()
{
    // While loading or reading, the height is left alone. Loaded calls this again afterwards.
    if (AutoSize() && !ComponentState().Contains(csLoading) && !ComponentState().Contains(csReading)) AdjustHeight();
}

void TCustomEdit::AdjustHeight()
{
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, Font()->Handle());
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    // Example: a font with tmHeight 16, a single border and Ctl3D with SM_CYEDGE 2 give 16 + 4 +
    // 2×2 = 24.
    int h = tm.tmHeight + 4;
    if (FBorderStyle == bsSingle) h += 2 * GetSystemMetrics(Ctl3D() ? SM_CYEDGE : SM_CYBORDER);
    SetHeight(h);
}

void TCustomEdit::SetBorderStyle(TBorderStyle Value)
{
    if (FBorderStyle == Value) return;
    FBorderStyle = Value;
    UpdateHeight();
    RecreateWnd();
}

void TCustomEdit::SetCharCase(TEditCharCase Value)
{
    if (FCharCase == Value) return;
    FCharCase = Value;
    // The text already present is converted here, because ES_UPPERCASE and ES_LOWERCASE affect
    // what is typed afterwards.
    if (Value != ecNormal) {
        const String t = Text();
        const String c = Value == ecUpperCase ? UpperCase(t) : LowerCase(t);
        if (c != t) SetText(c);
    }
    RecreateWnd();
}

void TCustomEdit::SetHideSelection(bool Value)
{
    if (FHideSelection == Value) return;
    FHideSelection = Value;
    RecreateWnd();
}

void TCustomEdit::SetMaxLength(int Value)
{
    // Negative values become 0, which EM_LIMITTEXT treats as the system's largest limit.
    FMaxLength = std::max(0, Value);
    if (HWND h = WindowHandle()) SendMessageW(h, EM_LIMITTEXT, WPARAM(FMaxLength), 0);
}

void TCustomEdit::SetOEMConvert(bool Value)
{
    if (FOEMConvert == Value) return;
    FOEMConvert = Value;
    RecreateWnd();
}

void TCustomEdit::SetPasswordChar(wchar_t Value)
{
    if (FPasswordChar == Value) return;
    // ES_PASSWORD exists only at creation, so switching between zero and non-zero needs a new
    // window. A change from one non-zero character to another is sent to the live window. Without
    // a window, only the field changes and CreateParams and CreateWnd apply it later.
    const bool styleChanges = (FPasswordChar == 0) != (Value == 0);
    FPasswordChar = Value;
    if (HWND h = WindowHandle()) {
        if (styleChanges) {
            RecreateWnd();
        } else {
            SendMessageW(h, EM_SETPASSWORDCHAR, WPARAM(Value), 0);
            ::InvalidateRect(h, nullptr, TRUE);
        }
    }
}

void TCustomEdit::SetReadOnly(bool Value)
{
    if (FReadOnly == Value) return;
    FReadOnly = Value;
    if (HWND h = WindowHandle()) SendMessageW(h, EM_SETREADONLY, Value ? TRUE : FALSE, 0);
}

bool TCustomEdit::Modified()
{
    // Reads the live flag while a window exists and keeps the field in step for DestroyWnd.
    if (HWND h = WindowHandle()) FModified = SendMessageW(h, EM_GETMODIFY, 0, 0) != 0;
    return FModified;
}

void TCustomEdit::SetModified(bool Value)
{
    FModified = Value;
    if (HWND h = WindowHandle()) SendMessageW(h, EM_SETMODIFY, Value ? TRUE : FALSE, 0);
}

int TCustomEdit::SelStart()
{
    if (HWND h = WindowHandle()) {
        DWORD start = 0;
        SendMessageW(h, EM_GETSEL, reinterpret_cast<WPARAM>(&start), 0);
        return int(start);
    }
    return FSelStart;
}

void TCustomEdit::SetSelStart(int Value)
{
    // Moving the start collapses the selection to a caret. Negative starts become 0.
    FSelStart = std::max(0, Value);
    FSelLength = 0;
    if (HWND h = WindowHandle()) SendMessageW(h, EM_SETSEL, WPARAM(FSelStart), LPARAM(FSelStart));
}

int TCustomEdit::SelLength()
{
    if (HWND h = WindowHandle()) {
        DWORD start = 0, end = 0;
        SendMessageW(h, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        return int(end) - int(start);
    }
    return FSelLength;
}

void TCustomEdit::SetSelLength(int Value)
{
    // Keeps the current start, read live when a window exists, and sets only the end.
    const int start = SelStart();
    FSelStart = start;
    FSelLength = Value;
    if (HWND h = WindowHandle()) SendMessageW(h, EM_SETSEL, WPARAM(start), LPARAM(start + Value));
}

String TCustomEdit::SelText()
{
    const String t = Text();
    // Both values are clamped to the text. Example: "hello" with start 3 and length 10 gives n = 2
    // and returns "lo".
    const int s = std::clamp(SelStart(), 0, int(t.size()));
    const int n = std::clamp(SelLength(), 0, int(t.size()) - s);
    return t.substr(size_t(s), size_t(n));
}

void TCustomEdit::SetSelText(const String &Value)
{
    // EM_REPLACESEL needs a window, so one is created if needed. TRUE makes the replacement
    // undoable.
    HandleNeeded();
    SendMessageW(Handle(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(Value.c_str()));
}

void TCustomEdit::SelectAll()
{
    if (HWND h = WindowHandle()) {
        // The range 0 to -1 selects everything. Without a window, the full range is stored for
        // CreateWnd to apply.
        SendMessageW(h, EM_SETSEL, 0, -1);
    } else {
        FSelStart = 0;
        FSelLength = int(Text().size());
    }
}

void TCustomEdit::ClearSelection()
{
    // The clipboard and undo operations below do nothing without a window.
    if (HWND h = WindowHandle()) SendMessageW(h, WM_CLEAR, 0, 0);
}

void TCustomEdit::Clear() { SetText(String()); }

void TCustomEdit::CopyToClipboard()
{
    if (HWND h = WindowHandle()) SendMessageW(h, WM_COPY, 0, 0);
}

void TCustomEdit::CutToClipboard()
{
    if (HWND h = WindowHandle()) SendMessageW(h, WM_CUT, 0, 0);
}

void TCustomEdit::PasteFromClipboard()
{
    if (HWND h = WindowHandle()) SendMessageW(h, WM_PASTE, 0, 0);
}

bool TCustomEdit::CanUndo()
{
    HWND h = WindowHandle();
    // False without a window.
    return h && SendMessageW(h, EM_CANUNDO, 0, 0) != 0;
}

void TCustomEdit::Undo()
{
    if (HWND h = WindowHandle()) SendMessageW(h, WM_UNDO, 0, 0);
}

void TCustomEdit::ClearUndo()
{
    if (HWND h = WindowHandle()) SendMessageW(h, EM_EMPTYUNDOBUFFER, 0, 0);
}

// ---- List controls --------------------------------------------------------------------------------

void TCustomMultiSelectListControl::Publish(TClassPublisher &p)
{
    p.Property(L"MultiSelect", &TCustomMultiSelectListControl::MultiSelect, &TCustomMultiSelectListControl::SetMultiSelect);
}

void TCustomListControl::MoveSelection(TCustomListControl *Destination)
{
    // Copying must come first, because DeleteSelected removes exactly the items being copied.
    CopySelection(Destination);
    DeleteSelected();
}

// The items of a list box: in its window while it has one, else in its own list.
class TListBoxStrings : public TStrings {
    VCL_CLASS(TListBoxStrings, TStrings)
public:
    // Holds the list box whose window or saved list it works on.
    explicit TListBoxStrings(TCustomListBox *ListBox = nullptr) : FListBox(ListBox) {}

    int Count() const override
    {
        if (HWND h = Window()) return int(SendMessageW(h, LB_GETCOUNT, 0, 0));
        // Without a window, every operation goes to FSaveItems.
        return FListBox->FSaveItems->Count();
    }
    String Get(int Index) const override
    {
        HWND h = Window();
        if (!h) return FListBox->FSaveItems->Get(Index);
        // LB_GETTEXTLEN gives LB_ERR for a bad index, which is reported through Error. The buffer
        // has one extra character for the terminator and is then cut to the length actually
        // copied.
        const LRESULT len = SendMessageW(h, LB_GETTEXTLEN, WPARAM(Index), 0);
        if (len == LB_ERR) Error(L"List index out of bounds (%d)", Index);
        String s(size_t(len) + 1, L'\0');
        const LRESULT got = SendMessageW(h, LB_GETTEXT, WPARAM(Index), reinterpret_cast<LPARAM>(s.data()));
        s.resize(got > 0 ? size_t(got) : 0);
        return s;
    }
    TObject *GetObject(int Index) const override
    {
        HWND h = Window();
        if (!h) return FListBox->FSaveItems->GetObject(Index);
        // The index is checked before LB_GETITEMDATA is sent.
        if (Index < 0 || Index >= Count()) Error(L"List index out of bounds (%d)", Index);
        return reinterpret_cast<TObject *>(SendMessageW(h, LB_GETITEMDATA, WPARAM(Index), 0));
    }
    void PutObject(int Index, TObject *AObject) override
    {
        HWND h = Window();
        if (!h) {
            FListBox->FSaveItems->PutObject(Index, AObject);
            return;
        }
        if (Index < 0 || Index >= Count()) Error(L"List index out of bounds (%d)", Index);
        SendMessageW(h, LB_SETITEMDATA, WPARAM(Index), reinterpret_cast<LPARAM>(AObject));
    }
    void Put(int Index, const String &S) override
    {
        HWND h = Window();
        if (!h) {
            FListBox->FSaveItems->Put(Index, S);
            return;
        }
        // The text is replaced by deleting and inserting at the same index. The item's object and
        // the current ItemIndex are kept across the two steps.
        const int selected = FListBox->ItemIndex();
        TObject *obj = GetObject(Index);
        Delete(Index);
        InsertObject(Index, S, obj);
        FListBox->SetItemIndex(selected);
    }
    int Add(const String &S) override
    {
        HWND h = Window();
        if (!h) return FListBox->FSaveItems->Add(S);
        // LB_ADDSTRING returns the new index, which is the sorted position under LBS_SORT, or a
        // negative error code.
        const LRESULT i = SendMessageW(h, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(S.c_str()));
        if (i < 0) throw EOutOfResources(L"Out of system resources");
        return int(i);
    }
    void Insert(int Index, const String &S) override
    {
        HWND h = Window();
        if (!h) {
            FListBox->FSaveItems->Insert(Index, S);
            return;
        }
        // Index may equal Count, which appends.
        if (Index < 0 || Index > Count()) Error(L"List index out of bounds (%d)", Index);
        if (SendMessageW(h, LB_INSERTSTRING, WPARAM(Index), reinterpret_cast<LPARAM>(S.c_str())) < 0)
            throw EOutOfResources(L"Out of system resources");
    }
    void Delete(int Index) override
    {
        HWND h = Window();
        if (!h) {
            FListBox->FSaveItems->Delete(Index);
            return;
        }
        if (Index < 0 || Index >= Count()) Error(L"List index out of bounds (%d)", Index);
        SendMessageW(h, LB_DELETESTRING, WPARAM(Index), 0);
    }
    void Clear() override
    {
        if (HWND h = Window())
            SendMessageW(h, LB_RESETCONTENT, 0, 0);
        else
            FListBox->FSaveItems->Clear();
    }
    int IndexOf(const String &S) const override
    {
        HWND h = Window();
        if (!h) return FListBox->FSaveItems->IndexOf(S);
        // The system's search is by prefix: confirm the whole text.
        LRESULT i = SendMessageW(h, LB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(S.c_str()));
        // A start index of -1 searches the whole list from the top. LB_ERR, meaning no match,
        // becomes -1.
        return i == LB_ERR ? -1 : int(i);
    }

protected:
    void SetUpdateState(bool Updating) override
    {
        // Redraw is off while updating. Turning it back on invalidates the window, so changes made
        // in between show up.
        if (HWND h = Window()) {
            SendMessageW(h, WM_SETREDRAW, Updating ? FALSE : TRUE, 0);
            if (!Updating) ::InvalidateRect(h, nullptr, TRUE);
        }
    }

private:
    HWND Window() const { return FListBox ? FListBox->WindowHandle() : nullptr; }
    TCustomListBox *FListBox;
};

TCustomListBox::TCustomListBox(TComponent *AOwner)
    : TCustomMultiSelectListControl(AOwner), FSaveItems(new TStringList), FCanvas(new TControlCanvas)
{
    // FItems is the TStrings view over either the window or FSaveItems. FCanvas draws owner-drawn
    // items.
    FItems = new TListBoxStrings(this);
    FCanvas->SetControl(this);
    SetControlStyle(TControlStyle{csSetCaption, csDoubleClicks, csOpaque});
    SetBounds(0, 0, 121, 97);
    SetTabStop(true);
    SetParentColor(false);
    SetColor(clWindow);
}

TCustomListBox::~TCustomListBox()
{
    delete FCanvas;
    delete FItems;
    delete FSaveItems;
}

void TCustomListBox::Publish(TClassPublisher &p)
{
    p.Property(L"BorderStyle", &TCustomListBox::BorderStyle, &TCustomListBox::SetBorderStyle);
    p.Property(L"Columns", &TCustomListBox::Columns, &TCustomListBox::SetColumns);
    p.Property(L"ExtendedSelect", &TCustomListBox::ExtendedSelect, &TCustomListBox::SetExtendedSelect);
    p.Property(L"IntegralHeight", &TCustomListBox::IntegralHeight, &TCustomListBox::SetIntegralHeight);
    p.Property(L"ItemHeight", &TCustomListBox::ItemHeight, &TCustomListBox::SetItemHeight);
    p.Property(L"Items", &TCustomListBox::Items, &TCustomListBox::SetItems);
    p.Property(L"Sorted", &TCustomListBox::Sorted, &TCustomListBox::SetSorted);
    p.Property(L"Style", &TCustomListBox::Style, &TCustomListBox::SetStyle);
    p.Property(L"TabWidth", &TCustomListBox::TabWidth, &TCustomListBox::SetTabWidth);
    p.Property(L"OnDrawItem", &TCustomListBox::OnDrawItem, &TCustomListBox::OnDrawItem);
    p.Property(L"OnMeasureItem", &TCustomListBox::OnMeasureItem, &TCustomListBox::OnMeasureItem);
}

void TCustomListBox::CreateParams(TCreateParams &Params)
{
    TCustomMultiSelectListControl::CreateParams(Params);
    CreateSubClass(Params, L"LISTBOX");
    // LBS_NOTIFY makes the window send the LBN_SELCHANGE and LBN_DBLCLK codes that Dispatch turns
    // into Click and DblClick. LBS_HASSTRINGS keeps the text in the window even when owner-drawn.
    Params.Style |= WS_HSCROLL | WS_VSCROLL | LBS_NOTIFY | LBS_HASSTRINGS;
    if (FSorted) Params.Style |= LBS_SORT;
    if (FMultiSelect) Params.Style |= FExtendedSelect ? LBS_EXTENDEDSEL : LBS_MULTIPLESEL;
    if (!FIntegralHeight) Params.Style |= LBS_NOINTEGRALHEIGHT;
    if (FColumns > 0) Params.Style |= LBS_MULTICOLUMN;
    if (FTabWidth != 0) Params.Style |= LBS_USETABSTOPS;
    if (FStyle == lbOwnerDrawFixed) Params.Style |= LBS_OWNERDRAWFIXED;
    if (FStyle == lbOwnerDrawVariable) Params.Style |= LBS_OWNERDRAWVARIABLE;
    if (FBorderStyle == bsSingle) {
        if (Ctl3D())
            Params.ExStyle |= WS_EX_CLIENTEDGE;
        else
            Params.Style |= WS_BORDER;
    }
    // Without the redraw class styles, a resize does not repaint the whole list.
    Params.WindowClass.style &= ~UINT(CS_HREDRAW | CS_VREDRAW);
}

void TCustomListBox::CreateWnd()
{
    TCustomMultiSelectListControl::CreateWnd();
    HWND h = WindowHandle();
    if (FTabWidth != 0) {
        const int tabs = FTabWidth;
        // A single tab stop makes every tab stop fall at that interval.
        SendMessageW(h, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&tabs));
    }
    // Example: Width 121 with 2 columns gives (121 + 2 - 3) / 2 = 60 per column.
    if (FColumns > 0) SendMessageW(h, LB_SETCOLUMNWIDTH, WPARAM((Width() + FColumns - 3) / FColumns), 0);
    if (FStyle != lbStandard) SendMessageW(h, LB_SETITEMHEIGHT, 0, MAKELPARAM(FItemHeight, 0));
    // The items and selection the last window had (or that were set without a window).
    if (FSaveItems->Count() > 0) {
        FItems->BeginUpdate();
        try {
            for (int i = 0; i < FSaveItems->Count(); ++i) {
                // A sorted list lets the window place each string. Otherwise index -1 appends in
                // the saved order. Each object is stored at the index the string actually got.
                const LRESULT at = SendMessageW(h, FSorted ? LB_ADDSTRING : LB_INSERTSTRING, FSorted ? 0 : WPARAM(-1),
                                                reinterpret_cast<LPARAM>(FSaveItems->Get(i).c_str()));
                if (at >= 0)
                    SendMessageW(h, LB_SETITEMDATA, WPARAM(at), reinterpret_cast<LPARAM>(FSaveItems->GetObject(i)));
            }
        } catch (...) {
            FItems->EndUpdate();
            throw;
        }
        FItems->EndUpdate();
        // After the transfer the window holds the only copy, and TListBoxStrings reads from it
        // from now on.
        FSaveItems->Clear();
    }
    // Multi-select restores each saved selected index and then the caret. Single-select restores
    // the one saved index, now that the window exists.
    if (FMultiSelect) {
        for (int i : FSaveSelected) SendMessageW(h, LB_SETSEL, TRUE, LPARAM(i));
        if (FSaveIndex >= 0) SendMessageW(h, LB_SETCARETINDEX, WPARAM(FSaveIndex), FALSE);
    } else {
        SetItemIndexValue(FSaveIndex);
    }
    FSaveSelected.clear();
    SendMessageW(h, LB_SETTOPINDEX, WPARAM(FSaveTop), 0);
}

void TCustomListBox::DestroyWnd()
{
    if (HWND h = WindowHandle()) {
        // Captures index, top, items with their objects, and selected indexes while the window can
        // still be read. CreateWnd puts them back.
        FSaveIndex = GetItemIndex();
        FSaveTop = int(SendMessageW(h, LB_GETTOPINDEX, 0, 0));
        FSaveSelected.clear();
        FSaveItems->Clear();
        const int n = int(SendMessageW(h, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            FSaveItems->AddObject(FItems->Get(i), FItems->GetObject(i));
            if (SendMessageW(h, LB_GETSEL, WPARAM(i), 0) > 0) FSaveSelected.push_back(i);
        }
    }
    TCustomMultiSelectListControl::DestroyWnd();
}

namespace {

// The window's own selection mode (a list being re-created may differ from MultiSelect).
bool WindowMultiSelect(HWND h) { return (GetWindowLongW(h, GWL_STYLE) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }

} // namespace

int TCustomListBox::GetItemIndex()
{
    HWND h = WindowHandle();
    if (!h) return FSaveIndex;
    // Follows the window's own style, because a list being re-created may differ from
    // FMultiSelect. A multi-select window reports its caret as the index.
    const bool multi = WindowMultiSelect(h);
    const LRESULT i = SendMessageW(h, multi ? LB_GETCARETINDEX : LB_GETCURSEL, 0, 0);
    if (i == LB_ERR) return -1;
    // A multi-select list reports its caret even when nothing is selected.
    if (multi && SendMessageW(h, LB_GETSELCOUNT, 0, 0) <= 0) return -1;
    return int(i);
}

void TCustomListBox::SetItemIndexValue(int Value)
{
    HWND h = WindowHandle();
    if (!h) {
        FSaveIndex = Value;
        return;
    }
    // Multi-select first clears every item, since -1 means all, then selects Value and moves the
    // caret there. A negative Value leaves the selection as it is and only moves the caret.
    if (WindowMultiSelect(h)) {
        if (Value >= 0) {
            SendMessageW(h, LB_SETSEL, FALSE, -1);
            SendMessageW(h, LB_SETSEL, TRUE, LPARAM(Value));
        }
        SendMessageW(h, LB_SETCARETINDEX, WPARAM(Value), FALSE);
    } else {
        SendMessageW(h, LB_SETCURSEL, WPARAM(Value), 0);
    }
}

int TCustomListBox::GetSelCount()
{
    HWND h = WindowHandle();
    // Without a window, the count comes from the saved selection or the saved index.
    if (!h) return FMultiSelect ? int(FSaveSelected.size()) : (FSaveIndex >= 0 ? 1 : 0);
    if (!FMultiSelect) return GetItemIndex() >= 0 ? 1 : 0;
    const LRESULT n = SendMessageW(h, LB_GETSELCOUNT, 0, 0);
    return n < 0 ? 0 : int(n);
}

bool TCustomListBox::Selected(int Index)
{
    HWND h = WindowHandle();
    if (!h) {
        if (FMultiSelect) return std::find(FSaveSelected.begin(), FSaveSelected.end(), Index) != FSaveSelected.end();
        return Index == FSaveIndex;
    }
    const LRESULT r = SendMessageW(h, LB_GETSEL, WPARAM(Index), 0);
    // LB_GETSEL gives LB_ERR for a bad index, which becomes EListError.
    if (r == LB_ERR) throw EListError(Format(L"List index out of bounds (%d)", {Index}));
    return r > 0;
}

void TCustomListBox::SetSelected(int Index, bool Value)
{
    HWND h = WindowHandle();
    // Without a window, the saved state is edited. Selecting an index already saved adds no
    // duplicate.
    if (!h) {
        if (!FMultiSelect) {
            if (Value) FSaveIndex = Index;
            else if (FSaveIndex == Index) FSaveIndex = -1;
            return;
        }
        auto it = std::find(FSaveSelected.begin(), FSaveSelected.end(), Index);
        if (Value && it == FSaveSelected.end()) FSaveSelected.push_back(Index);
        if (!Value && it != FSaveSelected.end()) FSaveSelected.erase(it);
        return;
    }
    // In single-select, deselecting clears the index only when it points at Index.
    if (FMultiSelect) {
        if (SendMessageW(h, LB_SETSEL, Value ? TRUE : FALSE, LPARAM(Index)) == LB_ERR)
            throw EListError(Format(L"List index out of bounds (%d)", {Index}));
    } else if (Value) {
        SetItemIndexValue(Index);
    } else if (GetItemIndex() == Index) {
        SetItemIndexValue(-1);
    }
}

void TCustomListBox::AddItem(const String &Item, TObject *AObject) { FItems->AddObject(Item, AObject); }

void TCustomListBox::Clear() { FItems->Clear(); }

void TCustomListBox::ClearSelection()
{
    if (FMultiSelect) {
        for (int i = 0; i < Count(); ++i) SetSelected(i, false);
    } else {
        SetItemIndexValue(-1);
    }
}

void TCustomListBox::CopySelection(TCustomListControl *Destination)
{
    if (!Destination) return;
    // Selected items are copied in list order. A null destination does nothing.
    for (int i = 0; i < Count(); ++i)
        if (Selected(i)) Destination->AddItem(FItems->Get(i), FItems->GetObject(i));
}

void TCustomListBox::DeleteSelected()
{
    // Runs from the end, so each deletion leaves the indexes still to be visited unchanged.
    // Example: with 1 and 3 selected, deleting 3 first keeps item 1 where it was.
    for (int i = Count() - 1; i >= 0; --i)
        if (Selected(i)) FItems->Delete(i);
}

void TCustomListBox::SelectAll()
{
    // Single-select lists are left unchanged.
    if (!FMultiSelect) return;
    for (int i = 0; i < Count(); ++i) SetSelected(i, true);
}

int TCustomListBox::TopIndex()
{
    HWND h = WindowHandle();
    return h ? int(SendMessageW(h, LB_GETTOPINDEX, 0, 0)) : FSaveTop;
}

void TCustomListBox::SetTopIndex(int Value)
{
    FSaveTop = Value;
    if (HWND h = WindowHandle()) SendMessageW(h, LB_SETTOPINDEX, WPARAM(Value), 0);
}

int TCustomListBox::ItemAtPos(const TPoint &Pos, bool Existing)
{
    HWND h = WindowHandle();
    if (!h) return -1;
    const int n = Count();
    // Scans rectangles from the top visible item and stops at the first index the window rejects.
    // A miss returns -1 when Existing is set, else Count, the slot after the last item.
    for (int i = std::max(0, TopIndex()); i < n; ++i) {
        RECT r{};
        if (SendMessageW(h, LB_GETITEMRECT, WPARAM(i), reinterpret_cast<LPARAM>(&r)) == LB_ERR) break;
        if (PtInRect(&r, POINT{Pos.X, Pos.Y})) return i;
    }
    return Existing ? -1 : n;
}

TRect TCustomListBox::ItemRect(int Index)
{
    RECT r{};
    // Without a window, the rectangle stays empty.
    if (HWND h = WindowHandle()) SendMessageW(h, LB_GETITEMRECT, WPARAM(Index), reinterpret_cast<LPARAM>(&r));
    return TRect(r);
}

int TCustomListBox::ItemHeight()
{
    // A standard list asks the window, whose item height follows the font. Owner-drawn lists use
    // FItemHeight.
    if (HWND h = WindowHandle(); h && FStyle == lbStandard) {
        const LRESULT ih = SendMessageW(h, LB_GETITEMHEIGHT, 0, 0);
        if (ih > 0) return int(ih);
    }
    return FItemHeight;
}

void TCustomListBox::SetItemHeight(int Value)
{
    // Zero and negative heights are ignored.
    if (Value <= 0 || FItemHeight == Value) return;
    FItemHeight = Value;
    RecreateWnd();
}

void TCustomListBox::SetBorderStyle(TBorderStyle Value)
{
    if (FBorderStyle == Value) return;
    FBorderStyle = Value;
    RecreateWnd();
}

void TCustomListBox::SetColumns(int Value)
{
    if (FColumns == Value) return;
    // LBS_MULTICOLUMN exists only at creation, so crossing zero rebuilds the window. Otherwise
    // only the column width is sent.
    const bool styleChanges = (FColumns == 0) != (Value == 0);
    FColumns = std::max(0, Value);
    if (styleChanges)
        RecreateWnd();
    else if (HWND h = WindowHandle(); h && FColumns > 0)
        SendMessageW(h, LB_SETCOLUMNWIDTH, WPARAM((Width() + FColumns - 3) / FColumns), 0);
}

void TCustomListBox::SetExtendedSelect(bool Value)
{
    if (FExtendedSelect == Value) return;
    FExtendedSelect = Value;
    RecreateWnd();
}

void TCustomListBox::SetIntegralHeight(bool Value)
{
    if (FIntegralHeight == Value) return;
    FIntegralHeight = Value;
    RecreateWnd();
}

void TCustomListBox::SetMultiSelect(bool Value)
{
    if (FMultiSelect == Value) return;
    FMultiSelect = Value;
    RecreateWnd();
}

void TCustomListBox::SetSorted(bool Value)
{
    if (FSorted == Value) return;
    FSorted = Value;
    // The saved list is sorted too, so items kept without a window follow the same order.
    FSaveItems->SetSorted(Value);
    RecreateWnd();
}

void TCustomListBox::SetStyle(TListBoxStyle Value)
{
    if (FStyle == Value) return;
    FStyle = Value;
    RecreateWnd();
}

void TCustomListBox::SetTabWidth(int Value)
{
    if (FTabWidth == Value) return;
    FTabWidth = std::max(0, Value);
    RecreateWnd();
}

void TCustomListBox::Dispatch(TMessage &Message)
{
    switch (Message.Msg) {
    case CN_COMMAND:
        // Reflected selection and double-click notifications become Click and DblClick. Other
        // command codes are dropped.
        switch (HIWORD(Message.WParam)) {
        case LBN_SELCHANGE:
            Click();
            break;
        case LBN_DBLCLK:
            DblClick();
            break;
        }
        return;
    case CN_DRAWITEM: {
        auto *dis = reinterpret_cast<DRAWITEMSTRUCT *>(Message.LParam);
        if (!dis) return;
        // Items are painted through FCanvas on the item's DC. Selected items get highlight colours
        // before DrawItem runs.
        TOwnerDrawState state = OwnerDrawStateFromSystem(dis->itemState);
        PaintOnCanvas(FCanvas, dis->hDC, [&] {
            FCanvas->SetFont(Font());
            FCanvas->Brush()->SetStyle(bsSolid);
            FCanvas->Brush()->SetColor(state.Contains(odSelected) ? clHighlight : Color());
            if (state.Contains(odSelected)) FCanvas->Font()->SetColor(clHighlightText);
            // A negative itemID, used when there is no item to draw, only fills the rectangle.
            if (int(dis->itemID) >= 0) {
                DrawItem(int(dis->itemID), TRect(dis->rcItem), state);
            } else {
                FCanvas->FillRect(TRect(dis->rcItem));
            }
            if (state.Contains(odFocused) && !state.Contains(odNoFocusRect)) DrawFocusRect(dis->hDC, &dis->rcItem);
        });
        // TRUE tells the window the item was drawn.
        Message.Result = TRUE;
        return;
    }
    case CN_MEASUREITEM: {
        auto *mis = reinterpret_cast<MEASUREITEMSTRUCT *>(Message.LParam);
        if (!mis) return;
        // Every item gets FItemHeight unless the style is variable, in which case MeasureItem may
        // change it. The result is at least 1.
        int h = FItemHeight;
        if (FStyle == lbOwnerDrawVariable) MeasureItem(int(mis->itemID), h);
        mis->itemHeight = UINT(std::max(1, h));
        Message.Result = TRUE;
        return;
    }
    default:
        TCustomMultiSelectListControl::Dispatch(Message);
        return;
    }
}

void TCustomListBox::DrawItem(int Index, TRect Rect, TOwnerDrawState State)
{
    // An assigned OnDrawItem replaces the default drawing completely.
    if (OnDrawItem) {
        OnDrawItem(this, Index, Rect, State);
        return;
    }
    FCanvas->FillRect(Rect);
    if (Index < Count()) {
        String text = FItems->Get(Index);
        // The default draws the text 2 pixels in, on one line, vertically centred, with "&" drawn
        // literally.
        TRect r(Rect.Left + 2, Rect.Top, Rect.Right, Rect.Bottom);
        FCanvas->Brush()->SetStyle(bsClear);
        FCanvas->TextRect(r, text, DrawTextBiDiModeFlags(DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_EXPANDTABS));
    }
}

void TCustomListBox::MeasureItem(int Index, int &Height) { OnMeasureItem(this, Index, Height); }
