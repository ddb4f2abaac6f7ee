// The skin object model: items with numbered parts, parts with states, image references, map
// lists and slices. Objects are made while a document is read and live as long as that document
// (until the engine's next reload has finished); controls hold plain pointers into them.
#pragma once
#include "SkinTypes.h"
#include <memory>
#include <vector>

class TFSSkinEngine;
class TSkinFile;
class TSkinItem;
class TSkinItemPart;

// Image kinds asked of an image reference.
enum : int { ikAny = 0, ikBitmap = 1, ikGPGraphic = 2 };

// Names an image file; holds no image itself (images live in the engine's shared list).
class TSkinImageRef : public TPersistent {
    VCL_CLASS(TSkinImageRef, TPersistent)
public:
    explicit TSkinImageRef(TFSSkinEngine *AEngine = nullptr, TPersistent *AOwner = nullptr)
        : Engine(AEngine), Owner(AOwner) {}
    void ReadXML(const IXMLNodePtr &E);
    // Copies Name, Type and Folder and forgets any image handed out before.
    void Assign(TPersistent *Source) override;
    bool IsAssigned() const { return !Name.empty(); }
    // Kind ikBitmap gives a TBitmap or nullptr, ikGPGraphic a TGPGraphic, ikAny either. Shared: the
    // image stays in the engine's shared list (keyed by Name alone) and must not be freed; not
    // shared: a fresh image the caller owns. nullptr when nothing loads.
    TGraphic *GetImage(int Kind = ikBitmap, bool Shared = true);
    // The shared bitmap, or nullptr.
    TBitmap *GetBitmap() { return static_cast<TBitmap *>(GetImage(ikBitmap, true)); }
    // The shared bitmap for users that ignore alpha: a 32-bit image gets one copy with alpha 255
    // everywhere, shared under a derived name, so the image itself keeps its alpha for blending
    // users of the same pixels. Other images are returned as they are.
    TBitmap *GetOpaqueBitmap();

    String Name;
    String Type;
    String Folder;
    bool Shared = false;
    TFSSkinEngine *Engine;
    TPersistent *Owner;
};

struct TSkinMapItem {
    int Id = 0;
    int Mapto = 0;
    int LangId = 0;
};

// Part-id remapping of an item.
class TSkinMapList : public TObject {
    VCL_CLASS(TSkinMapList, TObject)
public:
    // One entry per child element ("Id", "LangId", "Mapto"); the element names are not looked at.
    void ReadXML(const IXMLNodePtr &E);
    // The entry for (Id, LangId); with LangId 0 nothing else; otherwise the entry for (Id, 0);
    // Id itself when there is none.
    int Lookup(int Id, int LangId) const;

    std::vector<TSkinMapItem> Entries;
};

// One look of a part: a rectangle of the part's image or a shape drawn with pen and brush.
class TSkinItemState : public TPersistent {
    VCL_CLASS(TSkinItemState, TPersistent)
public:
    TSkinItemState(TSkinItem *AItem = nullptr, TSkinItemPart *APart = nullptr);
    ~TSkinItemState() override;
    // Previous: the part's state before this one (its rectangle, source margins and font carry
    // over), or nullptr.
    void ReadXML(const IXMLNodePtr &E, TSkinItemState *Previous);
    // Copies rectangle (as GetRect gives it), margins, font, pen, brush, shadow, frames, type,
    // colour, grey mark and alignment; not the animation (a copy is a single frame).
    void Assign(TPersistent *Source) override;
    // An image state with an empty rectangle; a shape state with neither pen nor brush.
    bool IsEmpty() const;

    // The image rectangle; the first call on a rectangle whose right edge is 0 checks it against
    // the image first.
    TRect GetRect();
    int GetWidth() { return GetRect().Width(); }
    int GetHeight() { return GetRect().Height(); }
    // The part's image as a shared bitmap, after the once-only checks: a rectangle outside the
    // image becomes empty, and (unless the part blends by alpha) the bitmap is the image's opaque
    // variant, whose alpha is 255.
    TBitmap *GetBitmap();

    // State painting (SkinPaint.cpp). Rect is the target; FrameIndex the frame of the state's strip
    // (outside the strip, or a frame that does not fit the image: the first); SliceMode the pieces
    // of the nine-slice draw (0 all); ClipRect limits the drawing (nullptr: none); Centre draws at
    // natural size, centred; NoShrink then draws nothing when the image does not fit. The result
    // is the nine-slice draw's for image states, false for shape states and when nothing was drawn.
    bool Draw(TCanvas *Canvas, const TRect &Rect, int FrameIndex = 0, uint8_t SliceMode = 0,
              const TRect *ClipRect = nullptr, bool Centre = false, bool NoShrink = false);
    bool DrawOnDC(HDC DC, const TRect &Rect, int FrameIndex = 0, uint8_t SliceMode = 0, const TRect *ClipRect = nullptr,
                  bool Centre = false, bool NoShrink = false);
    // At natural size with the top-left corner at (X, Y).
    bool DrawAt(TCanvas *Canvas, int X, int Y, int FrameIndex = 0, uint8_t SliceMode = 0, const TRect *ClipRect = nullptr);
    // The window region of the state's image at Width x Height (corners keep their margins); the
    // caller owns it. 0 when the state has no image.
    HRGN GetRegion(int Width, int Height);

    TSkinItem *Item;
    TSkinItemPart *Part;
    TBorderMargins SourceMargins{false};
    TBorderMargins DestMargins{true};
    TBorderMargins Spaces{true};
    TSkinFont Font;
    TSkinPen Pen;
    TSkinBrush Brush;
    TSkinFrames Frames;
    TSkinShadow Shadow;
    TRect ImageRect;
    bool AlphaFixed = false;
    bool RectChecked = false;
    TColor Color = clNone;
    uint8_t Alignment = 0;
    uint8_t StateType = 0;   // 0 image, 1 box, 2 rounded rectangle, 3 ellipse, 4/5 horizontal/vertical line
    bool Grayed = false;
    RGNDATA *RegionData = nullptr;   // owned (std::free)
    TSkinAnimation Animation{this};

    void FreeRegionData();
};

class TSkinItemPart : public TPersistent {
    VCL_CLASS(TSkinItemPart, TPersistent)
public:
    explicit TSkinItemPart(TSkinItem *AItem = nullptr);
    ~TSkinItemPart() override;
    // DefaultId: the running part counter of the item, used when the element has no "id".
    void ReadXML(const IXMLNodePtr &E, int DefaultId);
    // Appends (owned) and clears Blank.
    void AddState(TSkinItemState *State);
    int GetStateCount() const { return (int)States.size(); }
    bool HasStates() const { return !States.empty(); }
    // nullptr outside 0 .. count - 1.
    TSkinItemState *StateAt(int Index) const;
    // State 0's image size; (0, 0) without states.
    TSize GetSize() const;
    int GetHeight() const { return GetSize().cy; }
    TColor GetColor() const;
    bool IsTransparent() const { return TransparentMode == 1 || TransparentMode == 2; }
    // The part's own image, else the item's, else the document's; nullptr when none is assigned.
    TSkinImageRef *GetImage() const;
    TSkinItemState *SelectState(bool Enabled, bool Hot, bool Down) { return SelectStateEx(Enabled, Hot, Down, false); }
    // 3 disabled, 2 down, 1 hot, 4 focused, 0 otherwise; an empty or missing state falls back (a
    // disabled control gets the grey copy of state 0); nullptr without states.
    TSkinItemState *SelectStateEx(bool Enabled, bool Hot, bool Down, bool Focused);
    // Placement, colour, font; only ever disables or hides the control.
    void ApplyTo(TControl *Control) const;
    // Copies everything but KeepingSize, Opaque and the grey state; the states are copied anew.
    void Assign(TPersistent *Source) override;

    TSkinItem *Item;
    std::vector<TOwned<TSkinItemState>> States;
    TBorderMargins Margins{true};
    TOwned<TSkinItemState> GreyState;
    TSkinItemPos Position;
    TSkinFont Font;
    int Id = 0;
    String Name;
    bool Enabled = true;
    bool Visible = true;
    uint8_t FillMode = 0;
    uint8_t TransparentMode = 0;
    TColor TransparentColor = clFuchsia;
    int LangID = 0;
    bool Blank = true;
    TSkinImageRef Graphic;
    TSkinControlShape Shape;
    TBorderMargins Padding{true};
    TKeepingSizeType KeepingSize = kstUndefine;
    bool Opaque = false;

    // "TransparentColor" (sets mode 1 when given) then "TransparentMode" (when given).
    void ReadTransparency(const IXMLNodePtr &E);
};

// A named rectangle of the item's image, usable wherever a picture is.
class TSkinItemSlice : public TGraphic {
    VCL_CLASS(TSkinItemSlice, TGraphic)
public:
    explicit TSkinItemSlice(TSkinItem *AItem = nullptr) : Item(AItem) {}
    void ReadXML(const IXMLNodePtr &E);
    void Assign(TPersistent *Source) override;
    // The item's image as a shared bitmap; the first time, a slice with its own transparent
    // colour gets the alpha of its rectangle set to 255.
    TBitmap *GetBitmap();
    // Nine-sliced into r with Margins as source and destination margins.
    void Draw(TCanvas *Canvas, const TRect &r) override;
    // Another slice with the same name (with case), item and rectangle.
    bool Equals(TGraphic *Graphic) override;
    void LoadFromStream(TStream *) override {}
    void SaveToStream(TStream *) override {}
    void LoadFromClipboardFormat(unsigned, HANDLE, HPALETTE) override {}
    void SaveToClipboardFormat(unsigned &, HANDLE &, HPALETTE &) override {}

    TSkinItem *Item;
    String Name;
    TBorderMargins Margins{false};
    TRect Rect;
    TColor TransparentColor = clDefault;
    bool AlphaFixed = false;

protected:
    // To a slice: its Assign; to a TBitmap: the slice's pixels (and transparent colour).
    void AssignTo(TPersistent *Dest) override;
    bool GetEmpty() override { return Rect.IsEmpty(); }
    int GetWidth() override { return Rect.Width(); }
    int GetHeight() override { return Rect.Height(); }
    void SetWidthValue(int v) override { Rect.Right = Rect.Left + v; }
    void SetHeightValue(int v) override { Rect.Bottom = Rect.Top + v; }

private:
    // The transparent mode the slice draws with: 1 for its own colour, 2 for 32-bit images, else 0.
    uint8_t DrawMode(TBitmap *Bitmap) const;
};

class TSkinSliceList : public TObject {
    VCL_CLASS(TSkinSliceList, TObject)
public:
    int Count() const { return (int)FItems.size(); }
    TSkinItemSlice *Items(int Index) const { return FItems[(size_t)Index].get(); }
    void Add(TSkinItemSlice *Slice) { FItems.emplace_back(Slice); }
    // The first slice of that name (without case), or nullptr.
    TSkinItemSlice *Find(const String &Name) const;

private:
    std::vector<TOwned<TSkinItemSlice>> FItems;
};

class TSkinItem : public TPersistent {
    VCL_CLASS(TSkinItem, TPersistent)
public:
    explicit TSkinItem(TFSSkinEngine *AEngine = nullptr, TSkinFile *ADocument = nullptr);
    ~TSkinItem() override;
    // An Item element; without "name" the item takes the name its document was loaded under.
    void ReadXML(const IXMLNodePtr &E);
    // A new blank part (id = current part count, image folder of the document), appended.
    TSkinItemPart *AddPart();
    int GetPartCount() const { return (int)Parts.size(); }
    TSkinItemPart *PartAt(int Index) const;
    int IndexOfPart(int Id) const;
    // The part of the id the map list gives (language id of the engine), else of Id itself.
    TSkinItemPart *GetPart(int Id) const;
    TSkinItemState *SelectState(int Id, bool Enabled, bool Hot, bool Down);
    TSkinItemState *SelectStateEx(int Id, bool Enabled, bool Hot, bool Down, bool Focused);
    // State Index of part Id, or nullptr.
    TSkinItemState *GetStateAt(int Id, int Index) const;
    // Part 0 of the list exists and has a state: the item can skin a form.
    bool HasStates() const;
    // The item's image, else the document's; nullptr when neither is assigned.
    TSkinImageRef *GetImage() const;
    // Fills blank parts (and parts it lacks) from Base; nothing for nullptr. The item keeps an
    // image it declares; parts taken from Base carry Base's image for that part.
    void InheritFrom(TSkinItem *Base);
    // Copies PartIdStart, InheritFromName, the image, the map list, every part and every slice.
    void Assign(TPersistent *Source) override;

    TFSSkinEngine *Engine;
    TSkinFile *Document;
    String Name;
    std::vector<TOwned<TSkinItemPart>> Parts;
    TSkinSliceList Slices;
    TOwned<TSkinMapList> MapList;
    int PartIdStart = 0;
    String InheritFromName;   // the "InheritFrom" attribute
    TSkinImageRef Graphic;

    // The path part of the document's name ("" when loaded without one).
    String DocumentFolder() const;
    // Items alive in the process (for leak and lifetime checks).
    static int InstanceCount() { return FInstances; }

private:
    static inline int FInstances = 0;
};
