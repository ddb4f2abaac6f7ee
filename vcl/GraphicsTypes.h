// Points, sizes and rectangles of the class library, layout-compatible with POINT, SIZE and RECT.
#pragma once
#include <windows.h>

// Converts implicitly from and to POINT, so a TPoint can be handed straight to platform calls.
struct TPoint {
    LONG X = 0, Y = 0;
    TPoint() = default;
    TPoint(LONG x, LONG y) : X(x), Y(y) {}
    TPoint(const POINT &p) : X(p.x), Y(p.y) {}
    operator POINT() const { return POINT{X, Y}; }
    bool operator==(const TPoint &o) const { return X == o.X && Y == o.Y; }
    bool operator!=(const TPoint &o) const { return !(*this == o); }
};

struct TSize {
    LONG cx = 0, cy = 0;
    TSize() = default;
    TSize(LONG w, LONG h) : cx(w), cy(h) {}
    TSize(const SIZE &s) : cx(s.cx), cy(s.cy) {}
    bool operator==(const TSize &o) const { return cx == o.cx && cy == o.cy; }
};

struct TRect {
    // Right and Bottom are exclusive edges; Width, Height and Contains all treat them that way.
    LONG Left = 0, Top = 0, Right = 0, Bottom = 0;
    TRect() = default;
    TRect(LONG l, LONG t, LONG r, LONG b) : Left(l), Top(t), Right(r), Bottom(b) {}
    TRect(const RECT &r) : Left(r.left), Top(r.top), Right(r.right), Bottom(r.bottom) {}
    TRect(const TPoint &tl, const TPoint &br) : Left(tl.X), Top(tl.Y), Right(br.X), Bottom(br.Y) {}
    operator RECT() const { return RECT{Left, Top, Right, Bottom}; }
    // The same memory seen as the platform's RECT (identical layout).
    RECT *AsRECT() { return reinterpret_cast<RECT *>(this); }
    const RECT *AsRECT() const { return reinterpret_cast<const RECT *>(this); }
    // Negative when Right lies left of Left, because nothing here normalises a rectangle.
    LONG Width() const { return Right - Left; }
    LONG Height() const { return Bottom - Top; }
    TPoint TopLeft() const { return {Left, Top}; }
    TPoint BottomRight() const { return {Right, Bottom}; }
    // A zero or negative extent counts as empty, so Rect(5, 5, 5, 9) is empty.
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    // Half-open: Rect(0, 0, 10, 10) contains (9, 9) but not (10, 0).
    bool Contains(const TPoint &p) const { return p.X >= Left && p.X < Right && p.Y >= Top && p.Y < Bottom; }
    void Offset(LONG dx, LONG dy) { Left += dx; Right += dx; Top += dy; Bottom += dy; }
    bool operator==(const TRect &o) const
    {
        return Left == o.Left && Top == o.Top && Right == o.Right && Bottom == o.Bottom;
    }
    bool operator!=(const TRect &o) const { return !(*this == o); }
};
// Guards AsRECT, whose pointer cast is only valid while these sizes match.
static_assert(sizeof(TRect) == sizeof(RECT) && sizeof(TPoint) == sizeof(POINT), "layout of the platform records");

inline TPoint Point(LONG x, LONG y) { return TPoint(x, y); }
inline TRect Rect(LONG l, LONG t, LONG r, LONG b) { return TRect(l, t, r, b); }
// Takes a width and height, so Bounds(10, 20, 30, 40) equals Rect(10, 20, 40, 60).
inline TRect Bounds(LONG x, LONG y, LONG w, LONG h) { return TRect(x, y, x + w, y + h); }
