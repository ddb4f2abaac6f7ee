// Image lists over the system's image lists: images of one size, drawn with their masks, change
// links to the controls that show them, and the drag image that follows the mouse in a drag.
//
// Form data: the images are the custom binary property "Bitmap" in a strip format of our own
// (read by nothing else): "PLIL", version (16 bits, 1), flags (16 bits, bit 0 masked), width,
// height and count (32 bits each, little endian), then count images of width x height BGRA
// pixels (top row first), then, for a masked list, count masks of one byte per pixel (1 =
// transparent).
#pragma once
#include "Components.h"
#include "Graphics.h"
#include <commctrl.h>
#include <vector>

class TCustomImageList;

VCL_ENUM(TDrawingStyle, dsFocus, dsSelected, dsNormal, dsTransparent)
VCL_ENUM(TImageType, itImage, itMask)

// Tells a client that an image list changed (its images, size or handle).
class TChangeLink : public TObject {
    VCL_CLASS(TChangeLink, TObject)
public:
    TChangeLink() = default;
    // Leaves the list it is registered with.
    ~TChangeLink() override;
    TCustomImageList *Sender() const { return FSender; }
    void SetSender(TCustomImageList *Value) { FSender = Value; }
    virtual void Change();
    TNotifyEvent OnChange;

private:
    TCustomImageList *FSender = nullptr;
};

class TCustomImageList : public TComponent {
    VCL_CLASS(TCustomImageList, TComponent)
public:
    explicit TCustomImageList(TComponent *AOwner = nullptr);
    // Destroys the system list (unless shared) and lets go of the links.
    ~TCustomImageList() override;
    static void Publish(TClassPublisher &p);
    // Copies the images and settings of another image list.
    void Assign(TPersistent *Source) override;
    // The images as the binary property "Bitmap" (the strip format above).
    void DefineProperties(TFiler *Filer) override;

    // The system list, made on first use.
    HIMAGELIST Handle();
    bool HandleAllocated() const { return FHandle != nullptr; }
    // Adopts a system list (its image size becomes Width and Height); the old one is destroyed
    // unless ShareImages.
    void SetHandle(HIMAGELIST Value);
    bool ShareImages() const { return FShareImages; }
    void SetShareImages(bool Value) { FShareImages = Value; }

    // A new size empties the list.
    int Width() const { return FWidth; }
    void SetWidth(int Value) { SetSize(Value, FHeight); }
    int Height() const { return FHeight; }
    void SetHeight(int Value) { SetSize(FWidth, Value); }
    void SetSize(int AWidth, int AHeight);
    int AllocBy() const { return FAllocBy; }
    void SetAllocBy(int Value) { FAllocBy = Value; }
    // Kept masks (transparent drawing); switching re-creates the list empty.
    bool Masked() const { return FMasked; }
    void SetMasked(bool Value);
    // clNone: images drawn transparently; any other colour fills under dsNormal drawing.
    TColor BkColor() const { return FBkColor; }
    void SetBkColor(TColor Value);
    TColor BlendColor() const { return FBlendColor; }
    void SetBlendColor(TColor Value);
    TDrawingStyle DrawingStyle() const { return FDrawingStyle; }
    void SetDrawingStyle(TDrawingStyle Value);
    TImageType ImageType() const { return FImageType; }
    void SetImageType(TImageType Value);

    int Count();
    // Adds Image (a strip of several images when wider than Width) with its mask (nullptr: none);
    // the index of the first image added, -1 on failure.
    int Add(TBitmap *Image, TBitmap *Mask);
    // Adds Image with every pixel of MaskColor transparent (clDefault: the bottom-left pixel's
    // colour). The bitmap itself is left unchanged.
    int AddMasked(TBitmap *Image, TColor MaskColor);
    int AddIcon(TIcon *Image);
    // Copies Count images of another list from Index on (all of them: Count -1).
    void AddImages(TCustomImageList *Value);
    void Replace(int Index, TBitmap *Image, TBitmap *Mask);
    void ReplaceMasked(int Index, TBitmap *NewImage, TColor MaskColor);
    // Raises EInvalidOperation "Invalid image list index (%d)" outside 0..Count-1.
    void Delete(int Index);
    void Clear();

    // Draws image Index at (X, Y) in DrawingStyle and ImageType; disabled images are drawn as an
    // embossed silhouette. An index outside the list draws nothing.
    void Draw(TCanvas *Canvas, int X, int Y, int Index, bool Enabled = true);
    void Draw(TCanvas *Canvas, int X, int Y, int Index, TDrawingStyle ADrawingStyle, TImageType AImageType,
              bool Enabled = true);
    // Image Index on BkColor (clNone: black) into Image, which takes the list's size.
    bool GetBitmap(int Index, TBitmap *Image);

    // Clients hear of every change through their link.
    void RegisterChanges(TChangeLink *Value);
    void UnRegisterChanges(TChangeLink *Value);
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();
    TNotifyEvent OnChange;

protected:
    virtual void Change();
    virtual void DoDraw(int Index, TCanvas *Canvas, int X, int Y, UINT Style, bool Enabled);
    void CheckIndex(int Index);

private:
    void CreateImageList();
    void FreeHandle();
    void ReadData(TStream *Stream);
    void WriteData(TStream *Stream);
    // Puts the first image of Scratch (made at this list's size and masking) at Index.
    void ReplaceFromScratch(int Index, TCustomImageList &Scratch);

    HIMAGELIST FHandle = nullptr;
    std::vector<TChangeLink *> FClients;
    int FWidth = 16, FHeight = 16;
    int FAllocBy = 4;
    int FUpdateCount = 0;
    bool FChanged = false;
    TColor FBkColor = clNone;
    TColor FBlendColor = clNone;
    TDrawingStyle FDrawingStyle = dsNormal;
    TImageType FImageType = itImage;
    bool FMasked = true;
    bool FShareImages = false;
};

// An image list that can show one of its images following the mouse (the system's image drag;
// one at a time in the process).
class TDragImageList : public TCustomImageList {
    VCL_CLASS(TDragImageList, TCustomImageList)
public:
    using TCustomImageList::TCustomImageList;
    ~TDragImageList() override;

    // Starts showing the drag image over Window at (X, Y) of its window coordinates (the desktop
    // window: screen coordinates). False when the list has no image at the drag index.
    bool BeginDrag(HWND Window, int X, int Y);
    bool DragLock(HWND Window, int X, int Y);
    bool DragMove(int X, int Y);
    void DragUnlock();
    bool EndDrag();
    void HideDragImage();
    void ShowDragImage();
    // The image that is dragged and its hot spot (a running drag takes it at once).
    bool SetDragImage(int Index, int HotSpotX, int HotSpotY);
    int DragIndex() const { return FDragIndex; }
    TPoint DragHotspot() const { return FDragHotspot; }
    bool Dragging() const { return FDragging; }
    int DragCursor() const { return FDragCursor; }
    void SetDragCursor(int Value) { FDragCursor = Value; }

private:
    TPoint FDragHotspot;
    HWND FLockWindow = nullptr;
    int FDragIndex = 0;
    int FDragCursor = -12;   // crDrag
    bool FDragging = false;
};

class TImageList : public TDragImageList {
    VCL_CLASS(TImageList, TDragImageList)
public:
    using TDragImageList::TDragImageList;
};
