// Pictures whose content is a GDI+ image: load anything GDI+ decodes, draw with alpha, convert
// to and from TBitmap, save per file format (GIF through the colour quantizer).
#pragma once
#include "Graphics.h"
#include "GdiPlusObjects.h"
#include "ImageAnimator.h"

// Shared by pictures assigned from one another (reference counted).
class TGPImageData {
public:
    TGPImageData() = default;
    ~TGPImageData();
    TGPImageData(const TGPImageData &) = delete;
    TGPImageData &operator=(const TGPImageData &) = delete;
    void Reference() { ++FRefCount; }
    void Release()
    {
        if (--FRefCount == 0) delete this;
    }
    void FreeHandle() {}

    TGPImage *Image = nullptr;   // owned; nullptr while the picture is empty
    TGPImageAnimator *Animator = nullptr;   // the image's animator, or nullptr
    int Height = 0;
    int Width = 0;

private:
    int FRefCount = 0;
};

TPixelFormat PixelFormatFromGP(TGPPixelFormat f);
// Size a picture reports: pixels scaled to the screen's resolution when the image has a real pixel
// size but no real resolution; a resolution that rounds to 0 keeps the pixel size.
TSize ImageDisplaySize(int pixelWidth, int pixelHeight, UINT flags, float hres, float vres, int screenDpi);
TGPPixelFormat GPPixelFormatFrom(TPixelFormat f);

class TGPGraphic : public TGraphic {
    VCL_CLASS(TGPGraphic, TGraphic)
public:
    TGPGraphic();
    ~TGPGraphic() override;

    void Assign(TPersistent *Source) override;
    void Draw(TCanvas *canvas, const TRect &r) override;
    bool Equals(TGraphic *other) override;
    // A 4-byte little-endian byte count, then the picture's bytes.
    void ReadData(TStream *stream) override;
    void WriteData(TStream *stream) override;
    void LoadFromFile(const String &fileName) override;
    void SaveToFile(const String &fileName) override;
    void LoadFromStream(TStream *stream) override;
    void SaveToStream(TStream *stream) override;
    void LoadFromClipboardFormat(unsigned format, HANDLE data, HPALETTE palette) override;
    void SaveToClipboardFormat(unsigned &format, HANDLE &data, HPALETTE &palette) override;

    TGPImage *Image() const { return FImageData->Image; }
    TGPImageData *ImageData() const { return FImageData; }
    void LoadFromStreamCount(TStream *stream, int64_t count);
    bool LoadAsBitmap() const { return FLoadAsBitmap; }
    void SetLoadAsBitmap(bool v);
    bool Animate() const { return FAnimate; }
    void SetAnimate(bool v);
    TPixelFormat PixelFormat() const { return FPixelFormat; }
    void SetPixelFormat(TPixelFormat v) { FPixelFormat = v; }
    const GUID &SaveFormat() const { return FSaveFormat; }
    void SetSaveFormat(const GUID &v) { FSaveFormat = v; }
    uint8_t JPEGQuality() const { return FJPEGQuality; }
    void SetJPEGQuality(uint8_t v) { FJPEGQuality = v; }
    uint8_t JPEGTransformation() const { return FJPEGTransformation; }
    void SetJPEGTransformation(uint8_t v) { FJPEGTransformation = v; }

    // Draws scaled into the rectangle of the surface (half-pixel offset, alpha honoured).
    void DrawTo(TGPGraphics *surface, const TRect &r);
    // Each takes exactly one target: a file name or a stream.
    void SaveAsBMP(const String *fileName, TStream *stream);
    // The kept GIF source, or the image quantized to 254 colours + black; GDI+'s own conversion
    // only for images that are already indexed.
    void SaveAsGIF(const String *fileName, TStream *stream);
    // GDI+ has no icon encoder: raises ArgumentException "GdiplusUnknownImageFormat", writes nothing.
    void SaveAsIcon(const String *fileName, TStream *stream);
    void SaveAsJPEG(const String *fileName, TStream *stream);
    void SaveAsPNG(const String *fileName, TStream *stream);
    void SaveAsTIFF(const String *fileName, TStream *stream);

protected:
    void AssignTo(TPersistent *Dest) override;
    bool GetEmpty() override { return FImageData->Image == nullptr; }
    int GetWidth() override { return FImageData->Width; }
    int GetHeight() override { return FImageData->Height; }
    void SetWidthValue(int v) override;
    void SetHeightValue(int v) override;

    void NewImageData();
    void ReadImageInfo();
    void UpdateAnimation();
    void FrameChanged(TObject *sender);
    void RecreateBitmap();
    // Saves the image in format f with the encoder of f (file or stream).
    void SaveImage(const String *fileName, TStream *stream, const GUID &format, const TGPEncoderParameters *params = nullptr);
    void SaveByFormat(const String *fileName, TStream *stream);

    TGPImageData *FImageData = nullptr;
    TPixelFormat FPixelFormat = pf32bit;
    bool FLoadAsBitmap = false;
    GUID FSaveFormat;
    bool FAnimate = false;
    uint8_t FJPEGQuality = 0;
    uint8_t FJPEGTransformation = 0;
};

class TJPEGImage : public TGPGraphic {
    VCL_CLASS(TJPEGImage, TGPGraphic)
public:
    TJPEGImage();
    void SaveToFile(const String &fileName) override { SaveAsJPEG(&fileName, nullptr); }
    void SaveToStream(TStream *stream) override { SaveAsJPEG(nullptr, stream); }
};

class TPNGImage : public TGPGraphic {
    VCL_CLASS(TPNGImage, TGPGraphic)
public:
    TPNGImage();
    void SaveToFile(const String &fileName) override { SaveAsPNG(&fileName, nullptr); }
    void SaveToStream(TStream *stream) override { SaveAsPNG(nullptr, stream); }
};

class TGIFImage : public TGPGraphic {
    VCL_CLASS(TGIFImage, TGPGraphic)
public:
    TGIFImage();
    void SaveToFile(const String &fileName) override { SaveAsGIF(&fileName, nullptr); }
    void SaveToStream(TStream *stream) override { SaveAsGIF(nullptr, stream); }
};

class TTIFImage : public TGPGraphic {
    VCL_CLASS(TTIFImage, TGPGraphic)
public:
    TTIFImage();
    void SaveToFile(const String &fileName) override { SaveAsTIFF(&fileName, nullptr); }
    void SaveToStream(TStream *stream) override { SaveAsTIFF(nullptr, stream); }
};

// Registers jfif, jpeg, jpg, png, gif, tif and tiff with TPicture (done by the unit's start-up;
// calling it again does nothing). UnregisterPictureFormats removes the four classes.
void RegisterPictureFormats();
void UnregisterPictureFormats();
