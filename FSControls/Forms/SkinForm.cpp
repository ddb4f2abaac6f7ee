// The skinned form: skin item lookup and application, frame and caption painting, the frame inside
// the client area, the window region, skin reloads, DPI rescaling and the search for its layout.
#include "SkinForm.h"
#include "FSCommon.h"
#include "FSNCScrlbr.h"
#include "FSXMLPersistent.h"
#include "SyncObjs.h"
#include "WideFileUtils.h"

// The call runs during static initialization because its result initializes a namespace-scope
// constant; the names are listed in the same order as the TControlShapeType values, so reading and
// writing ShapeType by name depends on that order.
const bool ControlShapeNamesRegistered = RegisterEnumNames<TControlShapeType>(
    L"TControlShapeType", {L"fstNormal", L"fstRect", L"fstRoundRect", L"fstEllipse", L"fstAuto"});

// ---- TSkinFormShape -----------------------------------------------------------------------------------

void TSkinFormShape::Publish(TClassPublisher &p)
{
    // Each property is paired with its setter, so a value set through the published property goes
    // through the compare-and-Changed step below.
    p.Property(L"ShapeType", &TSkinFormShape::ShapeType, &TSkinFormShape::SetShapeType);
    p.Property(L"Value1", &TSkinFormShape::Value1, &TSkinFormShape::SetValue1);
    p.Property(L"Value2", &TSkinFormShape::Value2, &TSkinFormShape::SetValue2);
}

void TSkinFormShape::Changed()
{
    // Form is null for a shape built with the default constructor argument; such a shape only
    // stores its values. Otherwise the owning form rebuilds its window region and repaints.
    if (Form) Form->UpdateRegion(true);
}

void TSkinFormShape::SetShapeType(TControlShapeType Value)
{
    // An equal value returns early, so assigning the same value again does not rebuild the window
    // region.
    if (FShapeType == Value) return;
    FShapeType = Value;
    Changed();
}

void TSkinFormShape::SetValue1(int Value)
{
    if (FValue1 == Value) return;
    FValue1 = Value;
    Changed();
}

void TSkinFormShape::SetValue2(int Value)
{
    if (FValue2 == Value) return;
    FValue2 = Value;
    Changed();
}

void TSkinFormShape::Assign(TPersistent *Source)
{
    if (auto *s = dynamic_cast<TSkinFormShape *>(Source)) {
        FValue1 = s->FValue1;
        FValue2 = s->FValue2;
        FShapeType = s->FShapeType;
        return;
    }
    // A skin part's Width and Height become Value1 and Value2, which only fstRoundRect reads, as
    // the size of the corner ellipse.
    if (auto *s = dynamic_cast<TSkinControlShape *>(Source)) {
        FValue1 = s->Width;
        FValue2 = s->Height;
        FShapeType = s->Type;
        return;
    }
    // Any other source class goes to the base TPersistent::Assign.
    TPersistent::Assign(Source);
}

HRGN TSkinFormShape::CreateRegion(TSkinItemState *State, int Width, int Height) const
{
    switch (FShapeType) {
    // GDI leaves the right and bottom edges out of a region rectangle, so the +1 makes the region
    // reach the far edge. For example, a 300x200 window gets a region spanning 0..300 by 0..200.
    case fstRect: return CreateRectRgn(0, 0, Width + 1, Height + 1);
    case fstRoundRect: return CreateRoundRectRgn(0, 0, Width + 1, Height + 1, FValue1, FValue2);
    case fstEllipse: return CreateEllipticRgn(0, 0, Width + 1, Height + 1);
    // A null result means no region; UpdateRegion then removes any region the window had.
    case fstAuto: return State ? State->GetRegion(Width, Height) : nullptr;
    default: return nullptr;
    }
}

// ---- TExtendFrame -------------------------------------------------------------------------------------

void TExtendFrame::Publish(TClassPublisher &p)
{
    p.Property(L"Top", &TExtendFrame::Top, &TExtendFrame::SetTop);
    p.Property(L"Left", &TExtendFrame::Left, &TExtendFrame::SetLeft);
    p.Property(L"Right", &TExtendFrame::Right, &TExtendFrame::SetRight);
    p.Property(L"Bottom", &TExtendFrame::Bottom, &TExtendFrame::SetBottom);
}

void TExtendFrame::Changed()
{
    // Unlike the shape, a change to the frame inside the client area only repaints the whole form
    // and does not rebuild the region.
    if (Form) Form->InvalidateAll();
}

void TExtendFrame::SetSide(int &Field, int Value)
{
    // Field is one of the four side members, passed by reference, so all four setters share this
    // compare-and-notify step.
    if (Field == Value) return;
    Field = Value;
    Changed();
}

void TExtendFrame::Assign(TPersistent *Source)
{
    // Both branches call Changed, unlike TSkinFormShape::Assign, so taking a skin part's Padding
    // repaints the form at once.
    if (auto *s = dynamic_cast<TExtendFrame *>(Source)) {
        FLeft = s->FLeft;
        FTop = s->FTop;
        FRight = s->FRight;
        FBottom = s->FBottom;
        Changed();
        return;
    }
    if (auto *s = dynamic_cast<TBorderMargins *>(Source)) {
        FLeft = s->Left;
        FTop = s->Top;
        FRight = s->Right;
        FBottom = s->Bottom;
        Changed();
        return;
    }
    TPersistent::Assign(Source);
}

void TExtendFrame::Clear()
{
    // With every side at zero, AllZero is true and FrameInClient answers false unless the form is
    // full skin or borderless.
    FLeft = FTop = FRight = FBottom = 0;
    Changed();
}

// ---- TSkinForm: life ----------------------------------------------------------------------------------

TSkinForm::TSkinForm(TComponent *AOwner)
    : TBaseForm(AOwner), FFormShape(new TSkinFormShape(this)), FExtendFrame(new TExtendFrame(this))
{
    // Without a skin engine nothing is registered, and the form is never told of reloads. The same
    // method is removed again in BeforeDestruction and the destructor.
    if (SkinEngine) SkinEngine->RegisterSkinCallback(MakeMethod(this, &TSkinForm::SkinChanged));
}

TSkinForm::~TSkinForm()
{
    if (SkinEngine) SkinEngine->UnregisterSkinCallback(MakeMethod(this, &TSkinForm::SkinChanged));
    // The handle is destroyed before the shape and the frame are deleted, because painting and
    // UpdateRegion read both objects while the window is still alive.
    if (WindowHandle()) DestroyHandle();
    delete FExtendFrame;
    delete FFormShape;
}

void TSkinForm::BeforeDestruction()
{
    if (SkinEngine) SkinEngine->UnregisterSkinCallback(MakeMethod(this, &TSkinForm::SkinChanged));
    inherited::BeforeDestruction();
}

void TSkinForm::Publish(TClassPublisher &p)
{
    p.Property(L"SkinName", &TSkinForm::SkinName, &TSkinForm::SetSkinName);
    p.Property(L"FormShape", &TSkinForm::FormShape, &TSkinForm::SetFormShape);
    p.Property(L"SkinEnabled", &TSkinForm::SkinEnabled, &TSkinForm::SetSkinEnabled);
    p.Property(L"FullSkin", &TSkinForm::FullSkin, &TSkinForm::SetFullSkin);
    p.Property(L"TaskIcon", &TSkinForm::TaskIcon, &TSkinForm::SetTaskIcon);
    p.Property(L"ShowAnimate", &TSkinForm::ShowAnimate, &TSkinForm::SetShowAnimate);
    p.Property(L"AnimateTime", &TSkinForm::AnimateTime, &TSkinForm::SetAnimateTime);
    p.Property(L"KeepingSize", &TSkinForm::KeepingSize, &TSkinForm::SetKeepingSize);
    p.Property(L"AutoDock", &TSkinForm::AutoDock, &TSkinForm::SetAutoDock);
    p.Property(L"DockPos", &TSkinForm::DockPos, &TSkinForm::SetDockPos);
    // Events have no setter method, so the event field is passed as both the getter and the
    // setter.
    p.Property(L"OnBeforeDock", &TSkinForm::OnBeforeDock, &TSkinForm::OnBeforeDock);
    p.Property(L"OnAfterDock", &TSkinForm::OnAfterDock, &TSkinForm::OnAfterDock);
    p.Property(L"OnLoadSkin", &TSkinForm::OnLoadSkin, &TSkinForm::OnLoadSkin);
    p.Property(L"CloseButton", &TSkinForm::CloseButton, &TSkinForm::SetCloseButton);
    p.Property(L"RestoreButton", &TSkinForm::RestoreButton, &TSkinForm::SetRestoreButton);
    p.Property(L"MaxButton", &TSkinForm::MaxButton, &TSkinForm::SetMaxButton);
    p.Property(L"MinButton", &TSkinForm::MinButton, &TSkinForm::SetMinButton);
    p.Property(L"CustomButton", &TSkinForm::CustomButton, &TSkinForm::SetCustomButton);
    p.Property(L"SysMenuIcon", &TSkinForm::SysMenuIcon, &TSkinForm::SetSysMenuIcon);
    p.Property(L"NCMetrics", &TSkinForm::NCMetrics, &TSkinForm::SetNCMetrics);
    p.Property(L"ExtendFrame", &TSkinForm::ExtendFrame, &TSkinForm::SetExtendFrame);
}

bool TSkinForm::LoadFormData()
{
    // The plain TSkinForm class, and any form at design time, skip the lookup and report success;
    // only descendants at run time read a description.
    if (ClassType() == TSkinForm::StaticClass() || ComponentState().Contains(csDesigning)) return true;
    // The global name space stays write-locked through both XML attempts and the inherited
    // fallback.
    TWriteLock nameSpace(GlobalNameSpace());
    const String program = WideExtractFilePath(WideGetModuleFileName(nullptr));
    if (LoadFormFromXML(this, TSkinForm::StaticClass(), String())) return true;
    if (LoadFormFromXML(this, TSkinForm::StaticClass(), program + L"xforms")) return true;
    return inherited::LoadFormData();
}

void TSkinForm::SetName(const String &NewName)
{
    inherited::SetName(NewName);
    // Only while the form is being streamed does a non-empty new name load the skin file of that
    // name; renames at run time load nothing.
    if (ComponentState().Contains(csLoading) && !NewName.empty() && SkinEngine) SkinEngine->LoadSkinFile(NewName);
}

void TSkinForm::ReadState(TReader &Reader)
{
    // FReadingForm marks the streaming interval for ScaleControls. The catch clears it before
    // rethrowing, so a failed read cannot leave constraint scaling switched on.
    FReadingForm = true;
    try {
        inherited::ReadState(Reader);
    } catch (...) {
        FReadingForm = false;
        throw;
    }
    FReadingForm = false;
}

void TSkinForm::ScaleControls(int M, int D)
{
    inherited::ScaleControls(M, D);
    // The form's own constraints follow its children when a description is read at another DPI.
    if (!FReadingForm || M == D) return;
    TSizeConstraints *c = Constraints();
    // Only positive constraints are scaled, because 0 means no limit and must stay 0. For example,
    // a MaxWidth of 800 read with M=144 and D=96 becomes MulDiv(800,144,96)=1200.
    auto scale = [&](int v) { return v > 0 ? MulDiv(v, M, D) : v; };
    c->SetMaxWidth(scale(c->MaxWidth()));
    c->SetMaxHeight(scale(c->MaxHeight()));
    c->SetMinWidth(scale(c->MinWidth()));
    c->SetMinHeight(scale(c->MinHeight()));
}

// ---- Skin application -----------------------------------------------------------------------------------

void TSkinForm::SkinChanged(TFSSkinEngine *, int Phase)
{
    // Only phase 1 of the engine's notification is acted on; every other phase is ignored.
    if (Phase == 1) BroadcastSkinChanged(this);
}

void TSkinForm::LoadSkin()
{
    // When Name and SkinName differ, the item named after the form is tried first with
    // OnlyIfFound, so a missing item changes nothing. SkinName is then applied without that
    // condition. For a form named frmAbout with SkinName SkinForm, this applies frmAbout if it
    // exists, else SkinForm.
    if (Name() != FSkinName) {
        if (!ApplySkin(Name(), true)) ApplySkin(FSkinName, false);
    } else {
        ApplySkin(Name(), false);
    }
    // OnLoadSkin fires after the item is applied, so handlers see the new frame, buttons and child
    // looks.
    OnLoadSkin(this);
    inherited::LoadSkin();
}

bool TSkinForm::ApplySkin(const String &ItemName, bool OnlyIfFound)
{
    // A missing engine or an empty name yields no item; without OnlyIfFound, that removes the skin
    // from the form.
    TSkinItem *item = SkinEngine && !ItemName.empty() ? SkinEngine->FindItem(ItemName) : nullptr;
    if (item) {
        // Inheritance is resolved on each apply, before any of the item's parts are read.
        if (!item->InheritFromName.empty()) item->InheritFrom(SkinEngine->FindItem(item->InheritFromName));
        // SkinName only takes the name of an item that was found; a lookup that fails keeps the
        // previous name.
        FSkinName = ItemName;
    } else if (OnlyIfFound) {
        return false;
    }
    const bool wasActive = SkinActive();
    // The sizes to keep are taken before anything changes: button changes below refresh the frame.
    SaveSizes();
    // FKeepSizesFrozen is a counter, so nested applies stay frozen until the outermost one ends.
    // The catch lowers it before rethrowing, so an exception cannot leave it raised.
    ++FKeepSizesFrozen;
    try {
        FSkinItem = item;
        if (item) {
            if (TSkinItemPart *frame = item->GetPart(0)) {
                if (!frame->Blank) frame->Opaque = true;
                // kstUndefine leaves the form's own KeepingSize untouched.
                if (frame->KeepingSize != kstUndefine) SetKeepingSize(frame->KeepingSize);
                FFormShape->Assign(&frame->Shape);
                // Empty padding leaves ExtendFrame as it is, so a value set on the form survives
                // skins that have no padding.
                if (!frame->Padding.IsEmpty()) FExtendFrame->Assign(&frame->Padding);
                TNCMetrics *n = NCMetrics();
                n->BeginUpdate();
                const int top = SystemNCMetrics()->Top();
                // The non-client top stays at the system height, and any extra height of the
                // frame's top margin goes in the last argument. For example, a system top of 30
                // and a Margins.Top of 40 give a top of 30 and an extra 10. BeginUpdate and
                // EndUpdate make this a single change.
                n->SetAll(frame->Margins.Left, top, frame->Margins.Right, frame->Margins.Bottom, frame->Margins.Top - top);
                n->EndUpdate();
                frame->ApplyTo(this);
            }
        } else if (wasActive) {
            FExtendFrame->Clear();
            NCMetrics()->Reset();
        }
        // Parts 2-6 go to the caption buttons, and each button is called even when item is null.
        SysMenuIcon()->ApplyFormItem(item, 2);
        RestoreButton()->ApplyFormItem(item, 3);
        MinButton()->ApplyFormItem(item, 4);
        MaxButton()->ApplyFormItem(item, 5);
        CloseButton()->ApplyFormItem(item, 6);
        // The buttons are updated and laid out only after all five have their new looks.
        UpdateCaptionButtons();
        LayoutCaptionButtons();
        if (item)
            for (int i = 0; i < item->GetPartCount(); ++i) {
                TSkinItemPart *part = item->PartAt(i);
                // Parts 0-6, unnamed parts and parts with states are skipped, so only plain named
                // parts restyle children. A found component that is not a TControl is ignored.
                if (!part || part->Id < 7 || part->Name.empty() || part->HasStates()) continue;
                if (auto *control = dynamic_cast<TControl *>(FindComponent(part->Name))) part->ApplyTo(control);
            }
    } catch (...) {
        --FKeepSizesFrozen;
        throw;
    }
    --FKeepSizesFrozen;
    // The skin counts as active only when the item has states, so a found item without states
    // leaves the form unskinned.
    const bool active = item && item->HasStates();
    if (active != wasActive) {
        SetSkinActive(active);
    } else if (!ComponentState().Contains(csLoading)) {
        if (WindowHandle()) {
            // When the active state has not changed and the form is not loading, SWP_FRAMECHANGED
            // makes Windows recalculate the frame without moving, sizing, reordering or activating
            // the window. Pending messages are then processed before the kept size is restored.
            SetWindowPos(WindowHandle(), nullptr, 0, 0, 0, 0,
                         SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            if (Application) Application->ProcessMessages();
        }
        RestoreKeptSize();
    }
    // The answer is whether the skin is active, not whether an item was found.
    return SkinActive();
}

void TSkinForm::SetSkinName(const String &Value)
{
    if (FSkinName == Value) return;
    FSkinName = Value;
    // While streaming, only the name is stored and no skin is applied.
    if (ComponentState().Contains(csLoading)) return;
    ApplySkin(Value, false);
    // A form whose skin is inactive falls back to the standard button-face colour.
    if (!SkinActive()) SetColor(clBtnFace);
    if (WindowHandle()) {
        RefreshFrame(true);
        InvalidateAll();
    }
}

bool TSkinForm::FullSkin() const { return FFullSkin || BorderStyle() == bsNone || FExtendFrame->AnyFull(); }

void TSkinForm::SetFullSkin(bool Value)
{
    if (FFullSkin == Value) return;
    FFullSkin = Value;
    InvalidateAll();
}

bool TSkinForm::FrameInClient() const
{
    // Read another way, this is true for a stored FFullSkin, a borderless form, or any non-zero
    // ExtendFrame side. Sides of -1 are non-zero, so they count too.
    return !(!FFullSkin && BorderStyle() != bsNone && FExtendFrame->AllZero());
}

TRect TSkinForm::InnerClientRect(bool InWindow) const
{
    // For full skin or a borderless form the whole client area is frame, so the inner rectangle is
    // empty.
    if (FullSkin() || BorderStyle() == bsNone) return TRect();
    TRect r = InWindow ? GetClientRectInWindow() : ClientRect();
    r.Left += FExtendFrame->Left();
    r.Top += FExtendFrame->Top();
    r.Right -= FExtendFrame->Right();
    r.Bottom -= FExtendFrame->Bottom();
    // Sides wider than the client give an empty rectangle rather than an inverted one. For
    // example, a client 100 wide with Left 60 and Right 50 gives Right 50 against Left 60, which
    // is empty.
    if (r.Right <= r.Left || r.Bottom <= r.Top) return TRect();
    return r;
}

// ---- Painting -----------------------------------------------------------------------------------------

TRect TSkinForm::WindowBounds() const
{
    RECT wr;
    // With a handle, the real window size comes from GetWindowRect, moved to origin 0,0 so it is
    // in window coordinates; without one, Width and Height are used.
    if (WindowHandle() && GetWindowRect(WindowHandle(), &wr)) return TRect(0, 0, wr.right - wr.left, wr.bottom - wr.top);
    return TRect(0, 0, Width(), Height());
}

void TSkinForm::PrepareNCDC(HDC DC, bool ExcludeClient)
{
    if (!ExcludeClient) return;
    const TRect c = GetClientRectInWindow();
    // Clipping out the client rectangle keeps frame painting off the client area.
    ExcludeClipRect(DC, c.Left, c.Top, c.Right, c.Bottom);
}

void TSkinForm::DrawFrame()
{
    if (!FSkinItem) return;
    if (TSkinItemState *state = FSkinItem->SelectState(0, true, NCActive(), false)) state->Draw(Canvas(), WindowBounds());
    // The non-client scroll bars are drawn after the frame, so they sit on top of it.
    if (NCScrollBar()) NCScrollBar()->DrawNC(Canvas()->Handle(), WindowBounds());
}

void TSkinForm::DrawCaption()
{
    if (BorderStyle() == bsNone || !FSkinItem) return;
    TSkinItemPart *part = FSkinItem->GetPart(1);
    TSkinItemState *state = FSkinItem->SelectState(1, true, NCActive(), false);
    if (!part || !state || !part->Visible) return;
    TRect text = part->Position.CalcRect(WindowBounds());
    // The caption rectangle comes from the part's position within the window bounds, with its
    // right edge pulled in by CaptionTextReserve.
    text.Right -= CaptionTextReserve();
    const TCaptionButton *icon = SysMenuIcon();
    const TRect ir = icon->BoundsRect();
    const bool iconShown = !((!icon->Visible() && !ir.IsEmpty()) ||
                             (BorderStyle() != bsSingle && BorderStyle() != bsSizeable));
    // When the icon is not shown but lies on the caption row left of the text, the text starts at
    // the icon's horizontal middle. For example, an icon from 4 to 20 moves text.Left to 12.
    if (!iconShown && ir.Top == text.Top && ir.Right <= text.Left) text.Left = ir.Left + ir.Width() / 2;
    TCanvas *canvas = Canvas();
    // The canvas font is reset to the form's font before the state's font is applied over it. It
    // is reset again at the end, so later painting starts from the form's font.
    canvas->Font()->Assign(Font());
    state->Font.ApplyTo(canvas->Font());
    UINT align = DT_LEFT;
    if (state->Alignment == taRightJustify) align = DT_RIGHT;
    if (state->Alignment == taCenter) align = DT_CENTER;
    String caption = Caption();
    HDC dc = canvas->Handle();
    HGDIOBJ oldFont = SelectObject(dc, canvas->Font()->Handle());
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColor = SetTextColor(dc, ColorToRGB(canvas->Font()->Color()));
    RECT r = text;
    // The caption is drawn on a single line, centred vertically, with & shown literally and an
    // ellipsis when it is too long. The font, background mode and colour are restored in reverse
    // order afterwards.
    DrawTextW(dc, caption.c_str(), (int)caption.size(), &r, align | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    SetTextColor(dc, oldColor);
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
    canvas->Font()->Assign(Font());
}

void TSkinForm::DrawNC()
{
    DrawFrame();
    DrawCaption();
    // A form without a system menu paints no caption buttons or icon at all.
    if (!BorderIcons().Contains(biSystemMenu)) return;
    // The icon is painted only for single and sizeable borders; the five buttons are painted for
    // every style.
    if (BorderStyle() == bsSingle || BorderStyle() == bsSizeable) SysMenuIcon()->Paint(Canvas());
    for (TCaptionButton *b : {MaxButton(), RestoreButton(), MinButton(), CloseButton(), CustomButton()})
        b->Paint(Canvas());
}

void TSkinForm::Paint()
{
    HWND h = WindowHandle();
    // The frame is painted inside the client area only for a live, non-minimized window with its
    // skin enabled and active, and with FrameInClient true.
    if (h && !IsIconic(h) && SkinEnabled() && SkinActive() && FrameInClient()) {
        HDC dc = Canvas()->Handle();
        const int saved = SaveDC(dc);
        try {
            const TRect inner = InnerClientRect(false);
            // Excluding the inner rectangle leaves only the frame band for the non-client
            // painting.
            if (!inner.IsEmpty()) ExcludeClipRect(dc, inner.Left, inner.Top, inner.Right, inner.Bottom);
            const TRect client = GetClientRectInWindow();
            POINT org;
            GetWindowOrgEx(dc, &org);
            // Moving the window origin by the client offset makes frame drawing in window
            // coordinates land correctly on the client DC. For example, with the client at (8,31),
            // the frame point (8,31) maps to client pixel (0,0).
            SetWindowOrgEx(dc, org.x + client.Left, org.y + client.Top, nullptr);
            PaintNonClient(dc, client, static_cast<TNCPaintProc>(&TSkinForm::DrawNC), false, false);
        } catch (...) {
            // RestoreDC undoes the clipping and the origin shift even when painting throws.
            RestoreDC(dc, saved);
            throw;
        }
        RestoreDC(dc, saved);
    }
    inherited::Paint();
}

HRGN TSkinForm::GetWindowRegion()
{
    HWND h = WindowHandle();
    // No handle, a minimized window or an inactive skin gives no region.
    if (!h || IsIconic(h) || !SkinActive()) return nullptr;
    TSkinItemState *state = FSkinItem ? FSkinItem->SelectState(0, true, NCActive(), false) : nullptr;
    const TRect b = WindowBounds();
    return FFormShape->CreateRegion(state, b.Width(), b.Height());
}

void TSkinForm::UpdateRegion(bool Repaint)
{
    HWND h = WindowHandle();
    // FInUpdateRegion stops re-entry while the region is being replaced.
    if (FInUpdateRegion || !h) return;
    FInUpdateRegion = true;
    try {
        if (!IsIconic(h)) {
            HRGN region = GetWindowRegion();
            bool set = false;
            if (region || FHasRegion) {
                // SetWindowRgn is called when there is a new region or an old one to remove. After
                // a successful call the system owns the region, so it is deleted here only on
                // failure.
                set = SetWindowRgn(h, region, Repaint) != 0;
                if (!set && region) DeleteObject(region);
                if (Repaint && FrameInClient()) Invalidate();
            } else {
                // With neither an old nor a new region, only a repaint is needed.
                Invalidate();
            }
            // FHasRegion records whether the window now carries a region set here.
            FHasRegion = region && set;
        } else if (FHasRegion) {
            // A minimized window has its region removed.
            SetWindowRgn(h, nullptr, Repaint);
            FHasRegion = false;
            if (Repaint) Invalidate();
        }
    } catch (...) {
        FInUpdateRegion = false;
        throw;
    }
    FInUpdateRegion = false;
}

// ---- Messages -----------------------------------------------------------------------------------------

void TSkinForm::Dispatch(TMessage &Message)
{
    switch (Message.Msg) {
    case WM_ERASEBKGND: {
        HWND h = WindowHandle();
        // For unskinned cases, background erasing is left to the inherited handler.
        if (!h || IsIconic(h) || !(SkinEnabled() && SkinActive()) || !FrameInClient()) break;
        // With double buffering, the erase is processed only when WParam equals LParam; otherwise
        // it is just reported as done.
        if (!DoubleBuffered() || Message.WParam == WPARAM(Message.LParam)) {
            const TRect inner = InnerClientRect(false);
            // Only the inner client rectangle is erased by the inherited handler, so the painted
            // frame band is kept.
            if (!FFullSkin && !inner.IsEmpty()) {
                HDC dc = reinterpret_cast<HDC>(Message.WParam);
                const int saved = SaveDC(dc);
                IntersectClipRect(dc, inner.Left, inner.Top, inner.Right, inner.Bottom);
                try {
                    inherited::Dispatch(Message);
                } catch (...) {
                    RestoreDC(dc, saved);
                    throw;
                }
                RestoreDC(dc, saved);
            }
        }
        // A non-zero result tells Windows the background has been erased.
        Message.Result = 1;
        return;
    }
    case WM_NCACTIVATE: {
        inherited::Dispatch(Message);
        if (!IsNCSkinned()) return;
        HWND h = WindowHandle();
        // The inherited result is saved and put back afterwards, so the redraw calls below do not
        // change the answer to WM_NCACTIVATE.
        const LRESULT result = Message.Result;
        TSkinItemPart *frame = FSkinItem ? FSkinItem->GetPart(0) : nullptr;
        const TRect client = ClientRect();
        // A frame with more than one state looks different when active and inactive, so the band
        // between the client and inner rectangles is redrawn.
        if (FrameInClient() && frame && frame->GetStateCount() > 1) {
            RedrawRectDifference(h, client, InnerClientRect(false),
                                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_NOFRAME);
            Update();
        } else if (NCNarrowerThanSystem()) {
            const TNCMetrics &s = *SystemNCMetrics(), &n = *NCMetrics();
            const TRect wb = WindowBounds();
            const int w = wb.Width(), hgt = wb.Height();
            // Where the skinned frame is narrower than the system frame, the strip the system
            // frame covers is redrawn, in client coordinates. For example, a system Left of 8 and
            // a skinned Left of 4 give an inner left of 4.
            TRect inner(std::max(0, s.Left() - n.Left()), std::max(0, s.Top() - n.Top()),
                        std::max(0, w - s.Right() - n.Left()), std::max(0, hgt - s.Bottom() - n.Top()));
            RedrawRectDifference(h, client, inner, RDW_INVALIDATE | RDW_ERASE);
            Update();
        }
        Message.Result = result;
        return;
    }
    case CM_SKINCHANGED:
        inherited::Dispatch(Message);
        // On a skin reload the item is applied again; at design time the buttons are also laid out
        // and the region rebuilt before the frame refresh and repaint.
        LoadSkin();
        if (ComponentState().Contains(csDesigning)) {
            LayoutCaptionButtons();
            UpdateRegion(true);
        }
        RefreshFrame(true);
        InvalidateAll();
        Message.Result = 0;
        return;
    default:
        break;
    }
    inherited::Dispatch(Message);
}
