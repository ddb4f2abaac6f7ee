// Groups of rows and work areas of the icon views: both collections are pushed into the window
// whenever something changes (the window keeps only a copy).
#include "FSComCtrls.h"
#include "Seams.h"
#include "WideFileUtils.h"
#include <algorithm>
#include <cstddef>

// The build stops unless LVGROUP has the full size this code expects, since cbSize below picks
// between it and the shorter record.
static_assert(sizeof(LVGROUP) == (sizeof(void *) == 8 ? 152 : 96), "the group record of this build");
// The XP-era record ends after uAlign.
constexpr UINT kXPGroupSize = UINT(offsetof(LVGROUP, uAlign) + sizeof(UINT));
static_assert(kXPGroupSize == (sizeof(void *) == 8 ? 52 : 40), "the XP-era group record");

namespace {

bool VistaOrLater() { return WindowsMajorVersion() >= 6; }

bool Loading(TFSCustomListView *Lv) { return Lv && Lv->ComponentState().Contains(csLoading); }

bool Windowed(TFSCustomListView *Lv) { return Lv && Lv->HandleAllocated(); }

} // namespace

// ---- TFSListGroup ------------------------------------------------------------------------------------

TFSListGroup::TFSListGroup(TCollection *Collection) : TCollectionItem(Collection)
{
    // The smallest identifier no other group uses (this one has joined already: skip it).
    auto *groups = dynamic_cast<TFSListGroups *>(Collection);
    // Example: with other groups at 0, 1 and 3, the loop stops at 2.
    int id = 0;
    while (groups && groups->FindGroup(id, this)) ++id;
    FGroupID = id;
}

// A group created under a windowed view is pushed into the window at its collection index at once.
void TFSListGroup::AfterConstruction()
{
    inherited::AfterConstruction();
    if (auto *groups = dynamic_cast<TFSListGroups *>(Collection()); groups && Windowed(groups->Owner()))
        groups->InsertGroup(this, Index());
}

// Order matters: the group leaves the window, its rows move to group -1, the inherited step runs,
// and then all groups and their rows are pushed again. When the view itself is being destroyed
// none of this happens.
void TFSListGroup::BeforeDestruction()
{
    auto *groups = dynamic_cast<TFSListGroups *>(Collection());
    TFSCustomListView *lv = groups ? groups->Owner() : nullptr;
    const bool alive = lv && !lv->ComponentState().Contains(csDestroying);
    if (alive && lv->HandleAllocated()) groups->RemoveGroup(FGroupID);
    if (alive) {
        TFSListItems *rows = lv->Items();
        for (int i = 0; i < rows->Count(); ++i)
            if (TFSListItem *row = rows->Items(i); row && row->GroupID() == FGroupID) row->SetGroupID(-1);
    }
    inherited::BeforeDestruction();
    if (alive && lv->HandleAllocated()) groups->ReinsertAll();
}

void TFSListGroup::Publish(TClassPublisher &p)
{
    using G = TFSListGroup;
    p.Property(L"Header", &G::Header, &G::SetHeader);
    p.Property(L"Footer", &G::Footer, &G::SetFooter);
    p.Property(L"GroupID", &G::GroupID, &G::SetGroupID);
    p.Property(L"State", &G::State, &G::SetState);
    p.Property(L"HeaderAlign", &G::HeaderAlign, &G::SetHeaderAlign);
    p.Property(L"FooterAlign", &G::FooterAlign, &G::SetFooterAlign);
    p.Property(L"Subtitle", &G::Subtitle, &G::SetSubtitle);
    p.Property(L"Task", &G::Task, &G::SetTask);
    p.Property(L"TopDescription", &G::TopDescription, &G::SetTopDescription);
    p.Property(L"BottomDescription", &G::BottomDescription, &G::SetBottomDescription);
    p.Property(L"TitleImage", &G::TitleImage, &G::SetTitleImage);
    p.Property(L"ExtendedImage", &G::ExtendedImage, &G::SetExtendedImage);
    p.Property(L"SubsetTitle", &G::SubsetTitle, &G::SetSubsetTitle);
}

// Each setter that changes a value pushes every group again when the view has a window. FState is
// copied as stored, without State()'s query of the window. GroupID, the images and the
// descriptions are not copied.
void TFSListGroup::Assign(TPersistent *Source)
{
    if (auto *g = dynamic_cast<TFSListGroup *>(Source)) {
        SetHeader(g->Header());
        SetFooter(g->Footer());
        SetState(g->FState);
        SetHeaderAlign(g->HeaderAlign());
        SetFooterAlign(g->FooterAlign());
        SetSubtitle(g->Subtitle());
        SetTask(g->Task());
        return;
    }
    inherited::Assign(Source);
}

String TFSListGroup::DisplayName() const { return FHeader.empty() ? inherited::DisplayName() : FHeader; }

TFSCustomListView *TFSListGroup::ListView() const
{
    auto *groups = dynamic_cast<TFSListGroups *>(Collection());
    return groups ? groups->Owner() : nullptr;
}

// Any change pushes the whole collection again, not just this group, and only when there is a
// window and the view is not loading.
void TFSListGroup::Reinsert()
{
    TFSCustomListView *lv = ListView();
    if (Windowed(lv) && !Loading(lv)) static_cast<TFSListGroups *>(Collection())->ReinsertAll();
}

// This is shared by the seven text setters; an equal value does nothing.
void TFSListGroup::SetText(String &Field, const String &Value)
{
    if (Field == Value) return;
    Field = Value;
    Reinsert();
}

void TFSListGroup::SetHeader(const String &Value) { SetText(FHeader, Value); }
void TFSListGroup::SetFooter(const String &Value) { SetText(FFooter, Value); }
void TFSListGroup::SetSubtitle(const String &Value) { SetText(FSubtitle, Value); }
void TFSListGroup::SetTask(const String &Value) { SetText(FTask, Value); }
void TFSListGroup::SetTopDescription(const String &Value) { SetText(FTopDescription, Value); }
void TFSListGroup::SetBottomDescription(const String &Value) { SetText(FBottomDescription, Value); }
void TFSListGroup::SetSubsetTitle(const String &Value) { SetText(FSubsetTitle, Value); }

void TFSListGroup::SetHeaderAlign(TAlignment Value)
{
    if (Value == FHeaderAlign) return;
    FHeaderAlign = Value;
    Reinsert();
}

void TFSListGroup::SetFooterAlign(TAlignment Value)
{
    if (Value == FFooterAlign) return;
    FFooterAlign = Value;
    Reinsert();
}

void TFSListGroup::SetTitleImage(int Value)
{
    if (Value == FTitleImage) return;
    FTitleImage = Value;
    Reinsert();
}

void TFSListGroup::SetExtendedImage(int Value)
{
    if (Value == FExtendedImage) return;
    FExtendedImage = Value;
    Reinsert();
}

void TFSListGroup::SetState(TListGroupStateSet Value)
{
    if (Value == FState) return;
    FState = Value;
    Reinsert();
}

// Without a window the stored set is returned. Otherwise the window is asked about the six flags
// it tracks. Each flag is included or excluded from the answer, other members keep their stored
// values, and the result is cached in FState. Example: a group the user collapsed now reports
// lgsCollapsed.
TListGroupStateSet TFSListGroup::State() const
{
    TFSCustomListView *lv = ListView();
    if (!Windowed(lv)) return FState;
    static const std::pair<TListGroupState, UINT> merged[] = {
        {lgsHidden, LVGS_HIDDEN},     {lgsCollapsed, LVGS_COLLAPSED}, {lgsFocused, LVGS_FOCUSED},
        {lgsSelected, LVGS_SELECTED}, {lgsSubseted, LVGS_SUBSETED},   {lgsSubSetLinkFocused, LVGS_SUBSETLINKFOCUSED}};
    UINT mask = 0;
    for (const auto &m : merged) mask |= m.second;
    const UINT state = (UINT)SendMessageW(lv->WindowHandle(), LVM_GETGROUPSTATE, WPARAM(FGroupID), LPARAM(mask));
    TListGroupStateSet result = FState;
    for (const auto &m : merged)
        if (state & m.second)
            result.Include(m.first);
        else
            result.Exclude(m.first);
    FState = result;
    return result;
}

// An equal ID, or one another group holds, is ignored silently. Rows are collected under the old
// ID before it changes, the window's old group is removed and all groups are pushed again, and
// then the rows follow. Example: group 2 holding rows A and B becomes 5, and A and B end up in
// group 5. While loading, the window is not touched.
void TFSListGroup::SetGroupID(int Value)
{
    auto *groups = dynamic_cast<TFSListGroups *>(Collection());
    if (Value == FGroupID || (groups && groups->FindGroup(Value, this))) return;
    TFSCustomListView *lv = ListView();
    std::vector<TFSListItem *> members;
    if (lv)
        for (int i = 0; i < lv->Items()->Count(); ++i)
            if (TFSListItem *row = lv->Items()->Items(i); row && row->GroupID() == FGroupID) members.push_back(row);
    const bool loading = Loading(lv);
    if (!loading && Windowed(lv)) groups->RemoveGroup(FGroupID);
    FGroupID = Value;
    if (!loading && Windowed(lv)) groups->ReinsertAll();
    for (TFSListItem *row : members) row->SetGroupID(Value);
}

// ---- TFSListGroups -----------------------------------------------------------------------------------

TFSListGroups::TFSListGroups(TFSCustomListView *AOwner)
    : TOwnedCollection(AOwner, TFSListGroup::StaticClass()), FOwner(AOwner)
{
}

// Except lets a group search past itself, as the constructor and SetGroupID need.
TFSListGroup *TFSListGroups::FindGroup(int GroupID, const TFSListGroup *Except) const
{
    for (int i = 0; i < Count(); ++i)
        if (TFSListGroup *g = Items(i); g != Except && g->GroupID() == GroupID) return g;
    return nullptr;
}

void TFSListGroups::RemoveGroup(int GroupID)
{
    if (Windowed(FOwner)) SendMessageW(FOwner->WindowHandle(), LVM_REMOVEGROUP, WPARAM(GroupID), 0);
}

// Any window group with this ID is removed first, so the call also replaces it. Before Vista,
// cbSize names the shorter record, and only the texts, ID, lgsHidden and header alignment are
// sent. Vista adds the images, subtitle, descriptions, the other states and footer alignment.
void TFSListGroups::InsertGroup(TFSListGroup *Group, int Index)
{
    if (!Windowed(FOwner)) return;
    const HWND h = FOwner->WindowHandle();
    RemoveGroup(Group->FGroupID);
    const bool vista = VistaOrLater();
    // Texts stay alive in the group while the window copies them.
    LVGROUP g{};
    g.cbSize = vista ? sizeof(LVGROUP) : kXPGroupSize;
    g.mask = LVGF_ALIGN | LVGF_STATE | LVGF_GROUPID;
    auto text = [](String &s, LPWSTR &ptr, int &len) {
        ptr = s.data();
        len = (int)s.size();
    };
    if (!Group->FHeader.empty()) {
        g.mask |= LVGF_HEADER;
        text(Group->FHeader, g.pszHeader, g.cchHeader);
    }
    if (!Group->FFooter.empty()) {
        g.mask |= LVGF_FOOTER;
        text(Group->FFooter, g.pszFooter, g.cchFooter);
    }
    g.iGroupId = Group->FGroupID;
    const TListGroupStateSet st = Group->FState;
    if (st.Contains(lgsHidden)) g.state |= LVGS_HIDDEN;
    // Indexed by the alignment's ordinal: left, right, center.
    static const UINT headerAlign[] = {LVGA_HEADER_LEFT, LVGA_HEADER_RIGHT, LVGA_HEADER_CENTER};
    static const UINT footerAlign[] = {LVGA_FOOTER_LEFT, LVGA_FOOTER_RIGHT, LVGA_FOOTER_CENTER};
    g.uAlign = headerAlign[Group->FHeaderAlign];
    if (vista) {
        g.mask |= LVGF_TITLEIMAGE | LVGF_EXTENDEDIMAGE;
        g.iTitleImage = Group->FTitleImage;
        g.iExtendedImage = Group->FExtendedImage;
        if (!Group->FSubtitle.empty()) {
            g.mask |= LVGF_SUBTITLE;
            g.pszSubtitle = Group->FSubtitle.data();
            g.cchSubtitle = (UINT)Group->FSubtitle.size();
        }
        if (!Group->FTopDescription.empty()) {
            g.mask |= LVGF_DESCRIPTIONTOP;
            g.pszDescriptionTop = Group->FTopDescription.data();
            g.cchDescriptionTop = (UINT)Group->FTopDescription.size();
        }
        if (!Group->FBottomDescription.empty()) {
            g.mask |= LVGF_DESCRIPTIONBOTTOM;
            g.pszDescriptionBottom = Group->FBottomDescription.data();
            g.cchDescriptionBottom = (UINT)Group->FBottomDescription.size();
        }
        static const std::pair<TListGroupState, UINT> vistaStates[] = {
            {lgsNoHeader, LVGS_NOHEADER}, {lgsCollapsible, LVGS_COLLAPSIBLE}, {lgsCollapsed, LVGS_COLLAPSED},
            {lgsFocused, LVGS_FOCUSED},   {lgsSelected, LVGS_SELECTED},       {lgsSubseted, LVGS_SUBSETED},
            {lgsSubSetLinkFocused, LVGS_SUBSETLINKFOCUSED}};
        for (const auto &v : vistaStates)
            if (st.Contains(v.first)) g.state |= v.second;
        g.uAlign |= footerAlign[Group->FFooterAlign];
    }
    g.stateMask = 0;
    SendMessageW(h, LVM_INSERTGROUP, WPARAM(Index), reinterpret_cast<LPARAM>(&g));
}

// Every row is taken out of its group (null rows skipped) with its ID remembered. Each group is
// then reinserted at its collection index, and each row gets its old ID back. Example: rows in
// groups 0 and 3 return to 0 and 3 after the window's groups are rebuilt.
void TFSListGroups::ReinsertAll()
{
    if (!Windowed(FOwner)) return;
    TFSListItems *rows = FOwner->Items();
    std::vector<std::pair<TFSListItem *, int>> kept;
    for (int i = 0; i < rows->Count(); ++i)
        if (TFSListItem *row = rows->Items(i)) {
            kept.emplace_back(row, row->GroupID());
            row->SetGroupID(-1);
        }
    for (int i = 0; i < Count(); ++i) InsertGroup(Items(i), i);
    for (auto &k : kept) k.first->SetGroupID(k.second);
}

// A single group is reinserted at its index; a null item pushes all groups.
void TFSListGroups::Update(TCollectionItem *Item)
{
    if (!Windowed(FOwner)) return;
    if (auto *g = dynamic_cast<TFSListGroup *>(Item))
        InsertGroup(g, g->Index());
    else
        ReinsertAll();
}

// ---- Work areas --------------------------------------------------------------------------------------

void TFSWorkArea::SetRect(const TRect &Value)
{
    FRect = Value;
    Changed(true);
}

void TFSWorkArea::SetDisplayName(const String &Value)
{
    FDisplayName = Value;
    Changed(true);
}

void TFSWorkArea::SetColor(TColor Value)
{
    FColor = Value;
    Changed(true);
}

TFSWorkAreas::TFSWorkAreas(TFSCustomListView *AOwner)
    : TOwnedCollection(AOwner, TFSWorkArea::StaticClass()), FOwner(AOwner)
{
}

// The item is ignored: any change resends the full list.
void TFSWorkAreas::Update(TCollectionItem *)
{
    if (FOwner) FOwner->SendWorkAreas();
}

// Rects are converted to RECTs and sent in collection order; an empty collection sends a zero
// count with a null pointer. The view is invalidated so the painted outlines follow.
void TFSCustomListView::SendWorkAreas()
{
    if (!HandleAllocated()) return;
    std::vector<RECT> rects;
    for (int i = 0; i < FWorkAreas->Count(); ++i) {
        const TRect r = FWorkAreas->Items(i)->Rect();
        rects.push_back(RECT{r.Left, r.Top, r.Right, r.Bottom});
    }
    SendMessageW(WindowHandle(), LVM_SETWORKAREAS, WPARAM(rects.size()),
                 rects.empty() ? 0 : reinterpret_cast<LPARAM>(rects.data()));
    Invalidate();
}

// Outlines are drawn only with ShowWorkAreas set, in the icon or small-icon views, and when areas
// exist.
void TFSCustomListView::PaintWorkAreas(HDC DC)
{
    if (!FShowWorkAreas || (FViewStyle != vsIcon && FViewStyle != vsSmallIcon) || !FWorkAreas->Count()) return;
    POINT origin{};
    // Work areas are kept in view coordinates; the origin is subtracted to reach client ones.
    // Example: an area at x 100 with origin x 40 is drawn at 60.
    SendMessageW(WindowHandle(), LVM_GETORIGIN, 0, reinterpret_cast<LPARAM>(&origin));
    // SaveDC and RestoreDC undo the brush, background mode and text color set below.
    const int saved = SaveDC(DC);
    // The null brush makes Rectangle draw only the outline.
    SelectObject(DC, GetStockObject(NULL_BRUSH));
    SetBkMode(DC, TRANSPARENT);
    HGDIOBJ oldFont = SelectObject(DC, Font()->Handle());
    for (int i = 0; i < FWorkAreas->Count(); ++i) {
        TFSWorkArea *area = FWorkAreas->Items(i);
        const COLORREF color = ColorToRGB(area->Color());
        TRect r = area->Rect();
        r.Left -= origin.x;
        r.Right -= origin.x;
        r.Top -= origin.y;
        r.Bottom -= origin.y;
        // A cosmetic dotted pen: every other pixel, as the system draws focus outlines.
        LOGBRUSH lb{BS_SOLID, color, 0};
        // A new pen is made for each area's color and deleted once it is deselected.
        HPEN dotted = ExtCreatePen(PS_COSMETIC | PS_ALTERNATE, 1, &lb, 0, nullptr);
        HGDIOBJ oldPen = SelectObject(DC, dotted);
        Rectangle(DC, r.Left, r.Top, r.Right, r.Bottom);
        SelectObject(DC, oldPen);
        DeleteObject(dotted);
        const String &name = area->FDisplayName;
        if (!name.empty()) {
            HPEN solid = CreatePen(PS_SOLID, 1, color);
            oldPen = SelectObject(DC, solid);
            SetTextColor(DC, color);
            // The name is drawn from the rectangle's left edge at its bottom, just below the
            // outline.
            TextOutW(DC, r.Left, r.Bottom, name.c_str(), (int)name.size());
            SelectObject(DC, oldPen);
            DeleteObject(solid);
        }
    }
    SelectObject(DC, oldFont);
    RestoreDC(DC, saved);
}

// ---- Group view --------------------------------------------------------------------------------------

void TFSCustomListView::ApplyGroupView()
{
    // This needs a window and Windows XP; after group view is switched on or off, all groups are
    // pushed again.
    if (!HandleAllocated() || !IsWinXPOrLater) return;
    SendMessageW(WindowHandle(), LVM_ENABLEGROUPVIEW, FGroupView ? TRUE : FALSE, 0);
    FGroups->ReinsertAll();
}
