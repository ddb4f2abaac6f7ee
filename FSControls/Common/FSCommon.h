// Free helpers shared by the skinned forms and controls: button content placement, keyboard cues,
// parent backgrounds, borders, system check boxes and push buttons, non-client device contexts,
// coordinate conversions, DPI scaling, icon sizes and byte-count texts.
#pragma once
#include "Controls.h"
#include "Graphics.h"
#include <cstdint>

// Where the glyph stands relative to the caption.
VCL_ENUM(TFSButtonLayout, blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom)

inline int Min(int A, int B) { return A < B ? A : B; }
inline int Max(int A, int B) { return A > B ? A : B; }

// Stores Cursor in the screen's cursor table at the first free index (-3 downwards, then 1
// upwards) and returns it; 0 without a screen object.
int16_t RegisterCursor(HCURSOR Cursor);

// Glyph and caption positions inside a button of Width x Height. Offset moves everything right and
// down (1 while pressed); Margin applies at the aligned edge only. An axis whose layout or
// alignment value is out of range leaves its outputs as they were.
void CalcButtonLayout(TFSButtonLayout Layout, TAlignment Alignment, TVerticalAlignment VerticalAlignment, int Width,
                      int Height, int GlyphWidth, int GlyphHeight, int TextWidth, int TextHeight, int Offset,
                      int Margin, int Spacing, int &GlyphX, int &GlyphY, int &TextX, int &TextY);

// WM_QUERYUISTATE's answer, and whether it shows focus rectangles / accelerator underlines.
int QueryUIState(HWND Wnd);
bool FocusCuesVisible(HWND Wnd);
bool AccelCuesVisible(HWND Wnd);
// RedrawWindow over A minus B.
bool RedrawRectDifference(HWND Wnd, const TRect &A, const TRect &B, UINT Flags);

// The parent's background and content under Control, drawn into DC at the control's origin;
// nothing without a parent.
void DrawParentBackground(TControl *Control, HDC DC);
// Copies the screen under ScreenRect to DC at (0, 0).
bool CopyScreenToDC(HDC DC, const TRect &ScreenRect);
// Prints the windowed children of Parent into DC (whose origin is Parent's window origin) by
// WM_PRINT, each clipped to itself and not double-buffered meanwhile; under PRF_CHECKVISIBLE only
// visible ones.
void PrintChildren(TWinControl *Parent, HDC DC, UINT Flags);

// One-pixel outer frame, then an inner frame (clNone or clWindowFrame: none) with an optional
// second pixel along its left and top sides.
void DrawBorder(HDC DC, const TRect &R, TColor InnerColor, TColor OuterColor, bool Highlight);
// DrawBorder over the whole window on its window DC limited to Region.
void DrawWindowBorder(HWND Wnd, HRGN Region, TColor InnerColor, TColor OuterColor, bool Highlight);
bool GetKeyboardCues();
void DrawFocusRectOn(TCanvas *Canvas, const TRect &R);
// DrawFocusRect in black and white, the DC's state kept.
void DrawFocusRectDC(HDC DC, const TRect &R);
// The system check box / push button, themed when theme services are on.
void DrawCheckGlyph(TControl *Control, HDC DC, const TRect &R, bool Enabled, bool Hot, bool Pressed, bool Checked,
                    bool Transparent);
void DrawButtonFace(TControl *Control, HDC DC, const TRect &R, bool Enabled, bool Hot, bool Pressed, bool Focused,
                    bool Default, bool Transparent);
// The window DC clipped to Region (screen coordinates; 0 or 1: the whole window). The caller's
// region is only read, never handed over; release the DC with ReleaseDC.
HDC GetWindowDCEx(HWND Wnd, HRGN Region);
// A dashed outline while the control is being designed; nothing at run time.
void DrawDesignFrame(TControl *Control, TCanvas *Canvas);

// Client rectangle to window coordinates; false, R untouched, when the window rectangle fails.
bool ClientToWindowRect(HWND Wnd, TRect &R);
bool ScreenToWindowPoint(HWND Wnd, TPoint &P);
bool WindowToScreenPoint(HWND Wnd, TPoint &P);

// Value at the screen's pixels per inch (designed at 96), rounded as MulDiv rounds.
int ScaleForDPI(int Value);
void ScaleForDPIInPlace(int &Value);
// Tests: the resolution used while there is no screen object (0: read again on next use).
void SetScaleForDPICache(int PixelsPerInch);

// Size of the icon's colour bitmap; 0 x 0 without one or on failure.
void GetIconSize(HICON Icon, int &Width, int &Height);

// "1.50" -> "1.5", "2.00" -> "2", "100" stays; spaces count as zeros, only "." as the point.
String TrimFractionZeros(const String &S);
// "0", "512B", "1.5KB", "1024KB", "5GB", "1TB".
String FormatByteSizeEx(int Precision, uint64_t Size);
String FormatByteSize(uint64_t Size);
