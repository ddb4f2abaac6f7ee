/*
 * Reads a skin's XML into items, parts, states and slices, and hands out the pictures they draw
 * from. An item owns its parts and slices; a part owns its states, and each state reads its
 * rectangle and drawing attributes with the previous state as its default. Pictures come through
 * TSkinImageRef, which loads them with the engine's reader and can keep them in the engine's
 * shared image list, together with an opaque copy for 32-bit bitmaps. An item's map list can
 * redirect part ids per language, and InheritFrom fills blank parts from a base item.
 */
#include "SkinItems.h"
#include "GPGraphics.h"
#include "SkinEngine.h"
#include <cstdlib>

namespace {

bool IsElement(const IXMLNodePtr &Node, const wchar_t *Name)
{
    return SameText(Node->GetNodeName(), Name);
}

bool KindFits(TGraphic *Image, int Kind)
{
    // ikBitmap needs a TBitmap and ikGPGraphic a TGPGraphic; any other kind accepts every non-null
    // image.
    if (Kind == ikBitmap) return dynamic_cast<TBitmap *>(Image) != nullptr;
    if (Kind == ikGPGraphic) return dynamic_cast<TGPGraphic *>(Image) != nullptr;
    return Image != nullptr;
}

bool OwnTransparentColor(TColor Color)
{
    // clNone and clDefault both mean no colour key of its own.
    return Color != clNone && Color != clDefault;
}

} // namespace

// ---- TSkinImageRef ----------------------------------------------------------------------------

void TSkinImageRef::ReadXML(const IXMLNodePtr &E)
{
    Name = E->GetAttribute(L"Name");
    Type = E->GetAttribute(L"Type");
}

void TSkinImageRef::Assign(TPersistent *Source)
{
    if (auto *s = dynamic_cast<TSkinImageRef *>(Source)) {
        Name = s->Name;
        Type = s->Type;
        Folder = s->Folder;
        // The copy has taken nothing from the shared list yet.
        Shared = false;
        return;
    }
    inherited::Assign(Source);
}

TGraphic *TSkinImageRef::GetImage(int Kind, bool AShared)
{
    if (Name.empty() || !Engine) return nullptr;
    // An explicit Type wins; otherwise the type comes from the name.
    const String type = Type.empty() ? ExtractImageType(Name) : Type;
    TGraphic *image = nullptr;
    // An entry of the wrong kind is removed, freeing its image, and the picture is read again:
    // "btn.png" cached as a GDI+ picture and asked for as ikBitmap is reloaded as a bitmap and
    // stored under the same name.
    if (AShared) {
        if (TSkinImage *entry = Engine->SharedImages.Find(Name)) {
            if (KindFits(entry->Image.get(), Kind))
                image = entry->Image.get();
            else
                Engine->SharedImages.Remove(Name);
        }
    }
    if (!image && Engine->Reader()) {
        // Without AShared the image comes straight from the reader and is the caller's to free.
        image = Engine->Reader()->LoadGraphic(Name, type, Kind, Folder);
        // The PNG loader hands back a picture for multi-frame files; a bitmap was asked for.
        if (image && !KindFits(image, Kind)) {
            image->Free();
            image = nullptr;
        }
        // Add frees the new image when the name is already present, so the entry's image is what
        // is returned.
        if (image && AShared) image = Engine->SharedImages.Add(Name, image)->Image.get();
    }
    // A non-shared load leaves Shared as it was.
    if (AShared && image) Shared = true;
    return image;
}

TBitmap *TSkinImageRef::GetOpaqueBitmap()
{
    TBitmap *bitmap = GetBitmap();
    // Only 32-bit bitmaps get a copy; any other bitmap comes back unchanged.
    if (!bitmap || bitmap->PixelFormat() != pf32bit || !Engine) return bitmap;
    // "|" never occurs in a file name, so the derived name cannot meet a real image.
    const String key = Name + L"|opaque";
    if (TSkinImage *entry = Engine->SharedImages.Find(key))
        if (auto *opaque = dynamic_cast<TBitmap *>(entry->Image.get())) return opaque;
    // The copy has all alpha set to 255 and is kept under the derived name, so every later call
    // for this Name reuses it.
    TOwned<TBitmap> copy(new TBitmap);
    copy->Assign(bitmap);
    SetBitmapAlpha(copy.get(), 255);
    return static_cast<TBitmap *>(Engine->SharedImages.Add(key, copy.release())->Image.get());
}

// ---- TSkinMapList -----------------------------------------------------------------------------

void TSkinMapList::ReadXML(const IXMLNodePtr &E)
{
    Entries.clear();
    // Each child element becomes an entry whatever its tag; missing attributes read as 0.
    for (const IXMLNodePtr &child : ChildElements(E))
        Entries.push_back({SkinReadInt(child, L"Id", 0), SkinReadInt(child, L"Mapto", 0), SkinReadInt(child, L"LangId", 0)});
}

int TSkinMapList::Lookup(int Id, int LangId) const
{
    // Exact language first, then language 0, else the Id itself. With entries {5→7, lang 0} and
    // {5→9, lang 1033}: Lookup(5,1033) is 9, Lookup(5,1031) is 7, Lookup(6,1033) is 6.
    for (const TSkinMapItem &e : Entries)
        if (e.Id == Id && e.LangId == LangId) return e.Mapto;
    if (LangId == 0) return Id;
    for (const TSkinMapItem &e : Entries)
        if (e.Id == Id && e.LangId == 0) return e.Mapto;
    return Id;
}

// ---- TSkinItemState ---------------------------------------------------------------------------

TSkinItemState::TSkinItemState(TSkinItem *AItem, TSkinItemPart *APart) : Item(AItem), Part(APart) {}

TSkinItemState::~TSkinItemState()
{
    FreeRegionData();
}

void TSkinItemState::FreeRegionData()
{
    std::free(RegionData);
    RegionData = nullptr;
}

void TSkinItemState::ReadXML(const IXMLNodePtr &E, TSkinItemState *Previous)
{
    // Transparency attributes on a State are written into its part; the part reads its own
    // attributes again after all states.
    if (Part) Part->ReadTransparency(E);
    if (Previous) {
        ImageRect = Previous->ImageRect;
        SourceMargins.Assign(&Previous->SourceMargins);
        Font.Assign(&Previous->Font);
    }
    StateType = StateTypeFromText(E->GetAttribute(L"type"));
    TRect r;
    // Unset Left and Top continue from the previous state's Right and Bottom: after (0,0,20,16),
    // Top="0" Width="20" Height="16" gives (20,0,40,16).
    r.Left = SkinReadInt(E, L"Left", Previous ? ImageRect.Right : 0);
    r.Top = SkinReadInt(E, L"Top", Previous ? ImageRect.Bottom : 0);
    r.Right = SkinReadInt(E, L"Right", 0);
    // A Right of 0 means the width is given instead; the same holds for Bottom and Height.
    if (r.Right == 0) r.Right = r.Left + SkinReadInt(E, L"Width", 0);
    r.Bottom = SkinReadInt(E, L"Bottom", 0);
    if (r.Bottom == 0) r.Bottom = r.Top + SkinReadInt(E, L"Height", 0);
    ImageRect = r;

    int margins = 0;
    for (const IXMLNodePtr &child : ChildElements(E)) {
        if (IsElement(child, L"Color"))
            Color = SkinTextToColor(child->GetText(), clNone);
        else if (IsElement(child, L"Margins")) {
            // The first Margins element gives the source margins, the second the destination ones;
            // any further ones are ignored.
            if (margins == 0)
                SourceMargins.ReadXML(child);
            else if (margins == 1)
                DestMargins.ReadXML(child);
            ++margins;
        } else if (IsElement(child, L"Spaces"))
            Spaces.ReadXML(child);
        else if (IsElement(child, L"Alignment"))
            Alignment = (uint8_t)StrToIntDef(child->GetText(), 0);
        else if (IsElement(child, L"Font"))
            Font.ReadXML(child);
        else if (IsElement(child, L"Pen"))
            Pen.ReadXML(child);
        else if (IsElement(child, L"Brush"))
            Brush.ReadXML(child);
        else if (IsElement(child, L"Shadow"))
            Shadow.ReadXML(child);
        else if (IsElement(child, L"Frame"))
            Frames.ReadXML(child);
        else if (IsElement(child, L"Animation"))
            Animation.ReadXML(child);
    }
    // With a single Margins element both margins are the same.
    if (margins == 1) DestMargins.Assign(&SourceMargins);
    // When nothing above marked Font as loaded, the part's font is used.
    if (!Font.Loaded && Part) Font.Assign(&Part->Font);
}

void TSkinItemState::Assign(TPersistent *Source)
{
    if (auto *s = dynamic_cast<TSkinItemState *>(Source)) {
        // GetRect may first check the source's rectangle against its picture.
        ImageRect = s->GetRect();
        SourceMargins.Assign(&s->SourceMargins);
        DestMargins.Assign(&s->DestMargins);
        Spaces.Assign(&s->Spaces);
        Font.Assign(&s->Font);
        Pen.Assign(&s->Pen);
        Brush.Assign(&s->Brush);
        Shadow.Assign(&s->Shadow);
        Frames.Assign(&s->Frames);
        StateType = s->StateType;
        Color = s->Color;
        Grayed = s->Grayed;
        Alignment = s->Alignment;
        // Checks and region data belong to each copy, so they are reset and computed again.
        AlphaFixed = false;
        RectChecked = false;
        FreeRegionData();
        return;
    }
    inherited::Assign(Source);
}

bool TSkinItemState::IsEmpty() const
{
    // Type 0 draws from the picture, so only its rectangle counts; other types draw with pen and
    // brush.
    if (StateType == 0) return ImageRect.IsEmpty();
    return !Pen.IsSet() && !Brush.IsSet();
}

TRect TSkinItemState::GetRect()
{
    // An unchecked rectangle whose Right is 0 first goes through GetBitmap, which checks it once
    // and sets RectChecked.
    if (!RectChecked && ImageRect.Right == 0) GetBitmap();
    return ImageRect;
}

TBitmap *TSkinItemState::GetBitmap()
{
    // The part's picture is preferred, then the item's.
    TSkinImageRef *ref = Part ? Part->GetImage() : Item ? Item->GetImage() : nullptr;
    TBitmap *bitmap = ref ? ref->GetBitmap() : nullptr;
    if (!bitmap) return nullptr;
    if (!RectChecked) {
        // A rectangle outside the picture becomes empty: with a 64x32 bitmap, (0,0,80,32) fails
        // because 80 > 64.
        if (bitmap->Width() < ImageRect.Right || bitmap->Height() < ImageRect.Bottom || ImageRect.Left < 0 ||
            ImageRect.Top < 0)
            ImageRect = TRect();
        RectChecked = true;
    }
    // Users that ignore alpha draw from the opaque variant: the image itself keeps its alpha for
    // the blending states and shapes that read the same pixels.
    if (!(Part && Part->TransparentMode == 2)) {
        // TransparentMode 2 keeps the alpha picture; every other mode draws from the opaque copy
        // when one exists.
        if (TBitmap *opaque = ref->GetOpaqueBitmap()) bitmap = opaque;
        AlphaFixed = true;
    }
    return bitmap;
}

// ---- TSkinItemPart ----------------------------------------------------------------------------

TSkinItemPart::TSkinItemPart(TSkinItem *AItem) : Item(AItem), Graphic(AItem ? AItem->Engine : nullptr, this) {}

TSkinItemPart::~TSkinItemPart() = default;

void TSkinItemPart::ReadTransparency(const IXMLNodePtr &E)
{
    const String colour = Trim(E->GetAttribute(L"TransparentColor"));
    if (!colour.empty()) {
        TransparentColor = StringToColor(colour);
        // A colour key switches to mode 1; an explicit TransparentMode, read after it, overrides
        // that.
        TransparentMode = 1;
    }
    const String mode = Trim(E->GetAttribute(L"TransparentMode"));
    if (!mode.empty()) TransparentMode = TransparentModeFromText(mode);
}

void TSkinItemPart::ReadXML(const IXMLNodePtr &E, int DefaultId)
{
    // A part with no attributes and no children is blank, which lets InheritFrom fill it in.
    Blank = E->GetAttributes()->ItemCount() == 0 && !E->HasChildNodes();
    Id = SkinReadInt(E, L"id", DefaultId);
    Name = E->GetAttribute(L"Name");
    Visible = SkinReadBool(E, L"Visible", true);
    Enabled = SkinReadBool(E, L"Enabled", true);
    LangID = SkinReadInt(E, L"LangID", 0);
    // "Window", trimmed and in any case, selects window size; everything else, even empty, means
    // client.
    KeepingSize = SameText(Trim(E->GetAttribute(L"KeepingSize")), L"Window") ? kstWindow : kstClient;
    String fill = E->GetAttribute(L"FillMode");
    // "Stretch" is read only when "FillMode" is absent.
    if (fill.empty()) fill = E->GetAttribute(L"Stretch");
    FillMode = FillModeFromText(fill);
    // Position reads the part's attributes; a Position child read later overrides them.
    Position.ReadXML(E);
    // Read before the states so each state can fall back to this font.
    if (IXMLNodePtr font = ChildElement(E, L"Font")) Font.ReadXML(font);

    for (const IXMLNodePtr &child : ChildElements(E)) {
        if (IsElement(child, L"State")) {
            TOwned<TSkinItemState> state(new TSkinItemState(Item, this));
            // Each state gets the one before it as its default.
            state->ReadXML(child, States.empty() ? nullptr : States.back().get());
            AddState(state.release());
        } else if (IsElement(child, L"Position"))
            Position.ReadXML(child);
        else if (IsElement(child, L"Margins"))
            Margins.ReadXML(child);
        else if (IsElement(child, L"Padding"))
            Padding.ReadXML(child);
        else if (IsElement(child, L"Graphic"))
            Graphic.ReadXML(child);
        else if (IsElement(child, L"Shape"))
            Shape.ReadXML(child);
    }
    // The part's own transparency attributes are read last, so they win over those written by its
    // states.
    ReadTransparency(E);
}

void TSkinItemPart::AddState(TSkinItemState *State)
{
    States.emplace_back(State);
    // A part with states is never blank, so InheritFrom leaves it alone.
    Blank = false;
}

TSkinItemState *TSkinItemPart::StateAt(int Index) const
{
    if (Index < 0 || Index >= (int)States.size()) return nullptr;
    return States[(size_t)Index].get();
}

TSize TSkinItemPart::GetSize() const
{
    if (States.empty()) return TSize();
    const TRect r = States.front()->GetRect();
    return TSize(r.Width(), r.Height());
}

TColor TSkinItemPart::GetColor() const
{
    return States.empty() ? clNone : States.front()->Color;
}

TSkinImageRef *TSkinItemPart::GetImage() const
{
    if (Graphic.IsAssigned()) return const_cast<TSkinImageRef *>(&Graphic);
    return Item ? Item->GetImage() : nullptr;
}

TSkinItemState *TSkinItemPart::SelectStateEx(bool AEnabled, bool Hot, bool Down, bool Focused)
{
    // Priority is disabled (3), down (2), hot (1), focused (4), else 0; enabled, hot and down
    // together give 2.
    const int index = !AEnabled ? 3 : Down ? 2 : Hot ? 1 : Focused ? 4 : 0;
    TSkinItemState *state = StateAt(index);
    if (state && !state->IsEmpty()) return state;
    // A disabled request with no usable slot gets a greyed copy of state 0, made once and kept in
    // GreyState.
    if (!AEnabled) {
        if (!GreyState && HasStates()) {
            TOwned<TSkinItemState> grey(new TSkinItemState(Item, this));
            grey->Assign(States.front().get());
            grey->Grayed = true;
            GreyState = std::move(grey);
        }
        if (GreyState) return GreyState.get();
    } else if (state)
        return state;
    return StateAt(0);
}

void TSkinItemPart::ApplyTo(TControl *Control) const
{
    if (!Control) return;
    // At design time the part is applied only while Ctrl is held, which makes GetKeyState
    // negative.
    if (Control->ComponentState().Contains(csDesigning) && GetKeyState(VK_CONTROL) >= 0) return;
    Position.ApplyToControl(Control);
    const TColor colour = GetColor();
    // Colour comes from the first state; Enabled and Visible can only switch the control off,
    // never on.
    if (colour != clNone) Control->SetColor(colour);
    if (!Enabled) Control->SetEnabled(false);
    if (!Visible) Control->SetVisible(false);
    Font.ApplyTo(Control->Font());
}

void TSkinItemPart::Assign(TPersistent *Source)
{
    if (auto *s = dynamic_cast<TSkinItemPart *>(Source)) {
        Id = s->Id;
        Name = s->Name;
        Position.Assign(&s->Position);
        Font.Assign(&s->Font);
        Margins.Assign(&s->Margins);
        Padding.Assign(&s->Padding);
        Graphic.Assign(&s->Graphic);
        Shape.Assign(&s->Shape);
        Enabled = s->Enabled;
        Visible = s->Visible;
        FillMode = s->FillMode;
        TransparentMode = s->TransparentMode;
        TransparentColor = s->TransparentColor;
        LangID = s->LangID;
        Blank = s->Blank;
        States.clear();
        // States are copied one by one and bound to this part and its item, not shared with
        // Source.
        for (const TOwned<TSkinItemState> &src : s->States) {
            TOwned<TSkinItemState> copy(new TSkinItemState(Item, this));
            copy->Assign(src.get());
            States.push_back(std::move(copy));
        }
        return;
    }
    inherited::Assign(Source);
}

// ---- TSkinItemSlice ---------------------------------------------------------------------------

void TSkinItemSlice::ReadXML(const IXMLNodePtr &E)
{
    // A slice's name comes from its "Id" attribute.
    Name = E->GetAttribute(L"Id");
    Rect = Bounds(SkinReadInt(E, L"Left", 0), SkinReadInt(E, L"Top", 0), SkinReadInt(E, L"Width", 0),
                  SkinReadInt(E, L"Height", 0));
    TransparentColor = SkinReadColor(E, L"TransparentColor", clDefault);
    // The "rect" attribute is consulted only when the four bounds give an empty rectangle.
    if (Rect.IsEmpty()) {
        const String text = E->GetAttribute(L"rect");
        if (!text.empty()) ParseRectText(text, Rect);
    }
    for (const IXMLNodePtr &child : ChildElements(E))
        if (IsElement(child, L"Margins")) Margins.ReadXML(child);
}

void TSkinItemSlice::Assign(TPersistent *Source)
{
    if (auto *s = dynamic_cast<TSkinItemSlice *>(Source)) {
        Name = s->Name;
        Rect = s->Rect;
        Margins.Assign(&s->Margins);
        TransparentColor = s->TransparentColor;
        return;
    }
    inherited::Assign(Source);
}

TBitmap *TSkinItemSlice::GetBitmap()
{
    TSkinImageRef *ref = Item ? Item->GetImage() : nullptr;
    TBitmap *bitmap = ref ? ref->GetBitmap() : nullptr;
    // Only a slice with its own colour key draws from the opaque copy.
    if (bitmap && OwnTransparentColor(TransparentColor)) {
        if (TBitmap *opaque = ref->GetOpaqueBitmap()) bitmap = opaque;
        AlphaFixed = true;
    }
    return bitmap;
}

uint8_t TSkinItemSlice::DrawMode(TBitmap *Bitmap) const
{
    // 1 draws with the colour key, 2 blends a 32-bit picture's alpha, 0 copies the pixels.
    if (OwnTransparentColor(TransparentColor)) return 1;
    return Bitmap->PixelFormat() == pf32bit ? 2 : 0;
}

void TSkinItemSlice::Draw(TCanvas *Canvas, const TRect &r)
{
    TBitmap *bitmap = GetBitmap();
    if (!bitmap || !Canvas || Rect.Width() < 1 || Rect.Height() < 1) return;
    const TMargins m = Margins.AsMargins();
    // The same margins serve for source and destination.
    DrawNineSlice(Canvas->Handle(), r, bitmap->Handle(), Rect, m, m, DrawMode(bitmap), TransparentColor, 0, nullptr);
}

bool TSkinItemSlice::Equals(TGraphic *Graphic)
{
    auto *s = dynamic_cast<TSkinItemSlice *>(Graphic);
    // Name is compared with case here, while TSkinSliceList::Find ignores case.
    return s && s->Name == Name && s->Item == Item && s->Rect == Rect;
}

void TSkinItemSlice::AssignTo(TPersistent *Dest)
{
    if (auto *s = dynamic_cast<TSkinItemSlice *>(Dest)) {
        s->Assign(this);
        return;
    }
    // A bitmap receives this slice's rectangle of the picture; without a picture it is left
    // untouched.
    if (auto *b = dynamic_cast<TBitmap *>(Dest)) {
        if (TBitmap *bitmap = GetBitmap()) {
            CopyBitmapRect(bitmap, Rect, b);
            if (OwnTransparentColor(TransparentColor)) b->SetTransparentColor(TransparentColor);
        }
        return;
    }
    inherited::AssignTo(Dest);
}

TSkinItemSlice *TSkinSliceList::Find(const String &Name) const
{
    // Linear search ignoring case; the first slice of a name wins.
    for (const TOwned<TSkinItemSlice> &s : FItems)
        if (SameText(s->Name, Name)) return s.get();
    return nullptr;
}

// ---- TSkinItem --------------------------------------------------------------------------------

TSkinItem::TSkinItem(TFSSkinEngine *AEngine, TSkinFile *ADocument)
    : Engine(AEngine), Document(ADocument), Graphic(AEngine, this)
{
    Graphic.Folder = DocumentFolder();
    // Counts live items of every engine.
    ++FInstances;
}

TSkinItem::~TSkinItem()
{
    --FInstances;
}

String TSkinItem::DocumentFolder() const
{
    return Document ? Document->Folder : String();
}

void TSkinItem::ReadXML(const IXMLNodePtr &E)
{
    Name = E->GetAttribute(L"name");
    // An unnamed item takes the document's file name.
    if (Name.empty() && Document) Name = Document->FileName;
    InheritFromName = E->GetAttribute(L"InheritFrom");
    PartIdStart = SkinReadInt(E, L"PartIdStart", 0);
    Graphic.Folder = DocumentFolder();
    // Parts without an id count on from the last one: with PartIdStart 10, parts get 10 and 11,
    // and a part with id="20" makes the next default 21.
    int nextId = PartIdStart;
    for (const IXMLNodePtr &child : ChildElements(E)) {
        if (IsElement(child, L"Part")) {
            TSkinItemPart *part = AddPart();
            part->ReadXML(child, nextId);
            nextId = part->Id + 1;
        } else if (IsElement(child, L"Slice")) {
            TOwned<TSkinItemSlice> slice(new TSkinItemSlice(this));
            slice->ReadXML(child);
            Slices.Add(slice.release());
        } else if (IsElement(child, L"Graphic"))
            Graphic.ReadXML(child);
        else if (IsElement(child, L"MapList")) {
            TOwned<TSkinMapList> map(new TSkinMapList);
            map->ReadXML(child);
            // A later MapList replaces an earlier one.
            MapList = std::move(map);
        }
    }
}

TSkinItemPart *TSkinItem::AddPart()
{
    TOwned<TSkinItemPart> part(new TSkinItemPart(this));
    // The index is only a default; ReadXML sets the real Id afterwards.
    part->Id = (int)Parts.size();
    part->Graphic.Folder = DocumentFolder();
    Parts.push_back(std::move(part));
    return Parts.back().get();
}

TSkinItemPart *TSkinItem::PartAt(int Index) const
{
    if (Index < 0 || Index >= (int)Parts.size()) return nullptr;
    return Parts[(size_t)Index].get();
}

int TSkinItem::IndexOfPart(int Id) const
{
    for (size_t i = 0; i < Parts.size(); ++i)
        if (Parts[i]->Id == Id) return (int)i;
    return -1;
}

TSkinItemPart *TSkinItem::GetPart(int Id) const
{
    // The language's mapped id is tried first, then the id as asked; with neither present,
    // PartAt(-1) gives nullptr.
    const int mapped = MapList ? MapList->Lookup(Id, Engine ? Engine->LangId : 0) : Id;
    int i = IndexOfPart(mapped);
    if (i < 0 && mapped != Id) i = IndexOfPart(Id);
    return PartAt(i);
}

TSkinItemState *TSkinItem::SelectState(int Id, bool Enabled, bool Hot, bool Down)
{
    TSkinItemPart *part = GetPart(Id);
    return part ? part->SelectState(Enabled, Hot, Down) : nullptr;
}

TSkinItemState *TSkinItem::SelectStateEx(int Id, bool Enabled, bool Hot, bool Down, bool Focused)
{
    TSkinItemPart *part = GetPart(Id);
    return part ? part->SelectStateEx(Enabled, Hot, Down, Focused) : nullptr;
}

TSkinItemState *TSkinItem::GetStateAt(int Id, int Index) const
{
    TSkinItemPart *part = GetPart(Id);
    return part ? part->StateAt(Index) : nullptr;
}

bool TSkinItem::HasStates() const
{
    // Only the first part is consulted.
    TSkinItemPart *first = PartAt(0);
    return first && first->HasStates();
}

TSkinImageRef *TSkinItem::GetImage() const
{
    // The item's own graphic, then its document's, else none.
    if (Graphic.IsAssigned()) return const_cast<TSkinImageRef *>(&Graphic);
    if (Document && Document->Graphic.IsAssigned()) return &Document->Graphic;
    return nullptr;
}

void TSkinItem::InheritFrom(TSkinItem *Base)
{
    // An item never inherits from itself.
    if (!Base || Base == this) return;
    if (!Graphic.IsAssigned()) Graphic.Assign(&Base->Graphic);
    for (const TOwned<TSkinItemPart> &basePart : Base->Parts) {
        // Base parts are matched through GetPart, so this item's map list applies; parts that are
        // not blank keep their own content.
        TSkinItemPart *own = GetPart(basePart->Id);
        if (!own) own = AddPart();
        if (!own->Blank) continue;
        own->Assign(basePart.get());
        // The copy cuts its rectangles out of the picture the base part draws from.
        if (!own->Graphic.IsAssigned())
            if (TSkinImageRef *image = basePart->GetImage()) own->Graphic.Assign(image);
    }
}

void TSkinItem::Assign(TPersistent *Source)
{
    if (auto *s = dynamic_cast<TSkinItem *>(Source)) {
        PartIdStart = s->PartIdStart;
        InheritFromName = s->InheritFromName;
        Graphic.Assign(&s->Graphic);
        if (s->MapList) {
            MapList.reset(new TSkinMapList);
            MapList->Entries = s->MapList->Entries;
        }
        // Source's parts and slices are added after those this item already has.
        for (const TOwned<TSkinItemPart> &p : s->Parts) AddPart()->Assign(p.get());
        for (int i = 0; i < s->Slices.Count(); ++i) {
            TOwned<TSkinItemSlice> slice(new TSkinItemSlice(this));
            slice->Assign(s->Slices.Items(i));
            Slices.Add(slice.release());
        }
        return;
    }
    inherited::Assign(Source);
}
