// The screen (forms, focus, cursors, resolution, work area, monitors) and the mouse.
#pragma once
#include "Controls.h"
#include <map>
#include <vector>

class TForm;

enum TMonitorDefaultTo { mdNearest, mdNull, mdPrimary };

// One display.
class TMonitor : public TObject {
    VCL_CLASS(TMonitor, TObject)
public:
    TMonitor() = default;
    HMONITOR Handle() const { return FHandle; }
    int MonitorNum() const { return FMonitorNum; }
    bool Primary() const;
    TRect BoundsRect() const;
    TRect WorkareaRect() const;
    int Left() const { return BoundsRect().Left; }
    int Top() const { return BoundsRect().Top; }
    int Width() const { return BoundsRect().Width(); }
    int Height() const { return BoundsRect().Height(); }

private:
    friend class TScreen;
    HMONITOR FHandle = nullptr;
    int FMonitorNum = 0;
};

class TScreen : public TComponent {
    VCL_CLASS(TScreen, TComponent)
public:
    explicit TScreen(TComponent *AOwner = nullptr);
    ~TScreen() override;

    // Every form, the most recently focused first; Forms only those of class TForm.
    int CustomFormCount() const { return (int)FCustomForms.size(); }
    TCustomForm *CustomForms(int Index) const;
    // Counted from CustomForms: a form registers from its base constructor, before it is a TForm.
    int FormCount() const;
    TForm *Forms(int Index) const;
    TCustomForm *ActiveCustomForm() const { return FActiveCustomForm; }
    TForm *ActiveForm() const { return FActiveForm; }
    TWinControl *ActiveControl() const { return FActiveControl; }
    // The form whose controls have the keyboard (CM_ACTIVATE went to it).
    TCustomForm *FocusedForm() const { return FFocusedForm; }
    // Focused forms saved by modal loops, innermost first.
    std::vector<TCustomForm *> &SaveFocusedList() { return FSaveFocusedList; }
    // Modal loops make their form the focused one and give the saved one back afterwards.
    void SetFocusedForm(TCustomForm *Form) { FFocusedForm = Form; }

    // crDefault leaves the cursor to the controls; any other value shows everywhere. Each set
    // counts (CursorCount), so a modal loop can tell whether someone changed it meanwhile.
    TCursor Cursor() const { return FCursor; }
    void SetCursor(TCursor Value);
    int CursorCount() const { return FCursorCount; }
    // The handle at Index: crNone 0, an index without a cursor the default (arrow) cursor. The
    // standard indexes -2..-22 are filled at start, with our own drawings where the system has none.
    HCURSOR Cursors(int Index) const;
    // Stores Handle at Index (0 clears it); at crDefault it replaces the default cursor.
    void SetCursors(int Index, HCURSOR Handle);

    int PixelsPerInch() const { return ScreenPixelsPerInch(); }
    int Width() const { return GetSystemMetrics(SM_CXSCREEN); }
    int Height() const { return GetSystemMetrics(SM_CYSCREEN); }
    TRect DesktopRect() const;
    int DesktopLeft() const { return DesktopRect().Left; }
    int DesktopTop() const { return DesktopRect().Top; }
    int DesktopWidth() const { return DesktopRect().Width(); }
    int DesktopHeight() const { return DesktopRect().Height(); }
    // The primary monitor's work area (without the task bar).
    TRect WorkAreaRect() const;
    int WorkAreaLeft() const { return WorkAreaRect().Left; }
    int WorkAreaTop() const { return WorkAreaRect().Top; }
    int WorkAreaWidth() const { return WorkAreaRect().Width(); }
    int WorkAreaHeight() const { return WorkAreaRect().Height(); }
    int MonitorCount();
    TMonitor *Monitors(int Index);
    TMonitor *PrimaryMonitor();
    TMonitor *MonitorFromPoint(const TPoint &Point, TMonitorDefaultTo Default = mdNearest);
    TMonitor *MonitorFromWindow(HWND Wnd, TMonitorDefaultTo Default = mdNearest);
    TMonitor *MonitorFromRect(const TRect &Rect, TMonitorDefaultTo Default = mdNearest);
    // Fonts of hints, icon titles and menus, from the system's settings.
    TFont *HintFont() const { return FHintFont; }
    void SetHintFont(TFont *Value) { FHintFont->Assign(Value); }
    TFont *IconFont() const { return FIconFont; }
    TFont *MenuFont() const { return FMenuFont; }

    TNotifyEvent OnActiveControlChange;
    TNotifyEvent OnActiveFormChange;

private:
    friend class TCustomForm;
    void AddForm(TCustomForm *Form);
    void RemoveForm(TCustomForm *Form);
    void FormFocused(TCustomForm *Form, TWinControl *Control);
    void ReadSystemFonts();
    TMonitor *FindMonitor(HMONITOR Handle);
    void InsertCursors();

    std::vector<TCustomForm *> FCustomForms;
    std::vector<TCustomForm *> FSaveFocusedList;
    std::vector<TMonitor *> FMonitors;
    std::map<int, HCURSOR> FCursorList;
    std::vector<HCURSOR> FOwnCursors;
    HCURSOR FDefaultCursor = nullptr;
    TCustomForm *FActiveCustomForm = nullptr;
    TForm *FActiveForm = nullptr;
    TWinControl *FActiveControl = nullptr;
    TCustomForm *FFocusedForm = nullptr;
    TFont *FHintFont;
    TFont *FIconFont;
    TFont *FMenuFont;
    TCursor FCursor = crDefault;
    int FCursorCount = 0;
};

// The one screen object, made at start-up.
extern TScreen *Screen;

class TMouse {
public:
    TPoint CursorPos() const;
    void SetCursorPos(const TPoint &P) { ::SetCursorPos(P.X, P.Y); }
    HWND Capture() const { return GetCapture(); }
    void SetCapture(HWND Wnd);
    // Pixels the mouse moves before an automatic drag starts.
    int DragThreshold() const { return FDragThreshold; }
    void SetDragThreshold(int Value) { FDragThreshold = Value; }
    bool DragImmediate() const { return FDragImmediate; }
    void SetDragImmediate(bool Value) { FDragImmediate = Value; }
    int WheelScrollLines() const;

private:
    int FDragThreshold = 5;
    bool FDragImmediate = true;
};

extern TMouse *Mouse;
