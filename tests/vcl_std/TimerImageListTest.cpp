// Timers (a timer freeing its own form from OnTimer) and image lists (masked drawing, disabled
// silhouettes, the "Bitmap" strip data, change links, drag images).
#include "ExtCtrls.h"
#include "Filer.h"
#include "ImgList.h"
#include "Seams.h"
#include "Streams.h"
#include "StdTestUtil.h"
#include <cstring>
#include <gtest/gtest.h>

using namespace stdtest;
using wintest::Rgb;

namespace {

// Takes over the window timers: starts are recorded, ticks are posted by the test.
struct TTimerSeam {
    // Each record keeps the window, id and interval exactly as the timer code passed them, so Tick
    // can later post a WM_TIMER to that same window and id.
    struct TStarted {
        HWND Wnd;
        UINT_PTR Id;
        UINT Elapse;
    };
    std::vector<TStarted> Started;
    std::vector<UINT_PTR> Stopped;
    // These default member initializers capture the hooks in force before the constructor replaces
    // them, and the destructor puts them back, so each test leaves the global hooks as it found
    // them.
    std::function<UINT_PTR(HWND, UINT_PTR, UINT)> OldSet = SetTimerHook;
    std::function<BOOL(HWND, UINT_PTR)> OldKill = KillTimerHook;
    TTimerSeam()
    {
        // No system timer is started and the id is returned as though it were accepted, so a tick
        // happens only when the test calls Tick.
        SetTimerHook = [this](HWND w, UINT_PTR id, UINT ms) {
            Started.push_back({w, id, ms});
            return id;
        };
        KillTimerHook = [this](HWND, UINT_PTR id) {
            Stopped.push_back(id);
            return TRUE;
        };
    }
    ~TTimerSeam()
    {
        SetTimerHook = OldSet;
        KillTimerHook = OldKill;
    }
    // Tick posts the message rather than sending it, so the tick is handled only while the test
    // pumps messages, as WaitFor and PumpFor do.
    void Tick(const TStarted &T) { PostMessageW(T.Wnd, WM_TIMER, T.Id, 0); }
};

struct TFreer {
    TForm *Form = nullptr;
    int Ticks = 0;
    bool Release = false;
    bool Destroyed = false;
    void OnTimer(TObject *)
    {
        ++Ticks;
        // Once the form is gone, Form is null, so any later tick only counts and touches nothing.
        if (!Form) return;
        TForm *f = Form;
        if (Release) {
            f->Release();
        } else {
            // Form is cleared before Free, so nothing in this object points at the form once it
            // has been freed.
            Form = nullptr;
            f->Free();   // the timer goes with its form, inside its own event
        }
    }
    void OnDestroy(TObject *)
    {
        Destroyed = true;
        // This is how Form is cleared on the Release path, where the form is destroyed after
        // OnTimer has returned.
        Form = nullptr;
    }
};

// A 16 x 16 bitmap in fuchsia with a red 4 x 4 square at (6, 6).
void PaintSquare(TBitmap &Bmp)
{
    Bmp.SetSize(16, 16);
    Bmp.Canvas()->Brush()->SetColor(clFuchsia);
    Bmp.Canvas()->FillRect(TRect(0, 0, 16, 16));
    Bmp.Canvas()->Brush()->SetColor(clRed);
    Bmp.Canvas()->FillRect(TRect(6, 6, 10, 10));
}

// Runs an object's custom binary property "Bitmap" on a stream.
struct TBinaryProps : public TFiler {
    // Only the procs of the property named "Bitmap" are kept. DefineProperty does nothing, so
    // ordinary properties are ignored.
    TStreamProc Read, Write;
    void DefineProperty(const String &, TReaderProc, TWriterProc, bool) override {}
    void DefineBinaryProperty(const String &Name, TStreamProc R, TStreamProc W, bool) override
    {
        if (Name == L"Bitmap") {
            Read = R;
            Write = W;
        }
    }
    void FlushBuffer() override {}
};

// The list registers its properties on the stub filer, the captured Write proc runs into a memory
// stream, and the stream's bytes are copied out as they are.
std::string WriteImages(TCustomImageList *List)
{
    TBinaryProps p;
    List->DefineProperties(&p);
    TMemoryStream s;
    p.Write(&s);
    return std::string(static_cast<const char *>(s.Memory()), size_t(s.Size()));
}

void ReadImages(TCustomImageList *List, const std::string &Bytes)
{
    TBinaryProps p;
    List->DefineProperties(&p);
    TMemoryStream s;
    // The position is rewound after WriteBuffer, which leaves it at the end, so that Read starts
    // at the first byte.
    s.WriteBuffer(Bytes.data(), int(Bytes.size()));
    s.SetPosition(0);
    p.Read(&s);
}

// Image Index drawn on a green ground.
wintest::TShot DrawOnGreen(TCustomImageList *List, int Index, bool Enabled = true)
{
    // The DIB has a 2-pixel ground on every side and the image is drawn at (2, 2). For a 16 x 16
    // list the DIB is 20 x 20, and image pixel (x, y) is read at (2 + x, 2 + y).
    wintest::TDib dib(List->Width() + 4, List->Height() + 4);
    HBRUSH green = CreateSolidBrush(RGB(0, 128, 0));
    RECT r{0, 0, dib.Width, dib.Height};
    FillRect(dib.DC, &r, green);
    DeleteObject(green);
    TCanvas canvas;
    canvas.SetHandle(dib.DC);
    List->Draw(&canvas, 2, 2, Index, Enabled);
    // The canvas lets go of the DC before the DIB is read. GdiFlush makes sure batched GDI drawing
    // has reached the bits that Shot copies.
    canvas.SetHandle(nullptr);
    GdiFlush();
    return dib.Shot();
}

} // namespace

TEST(Timer, FreesItsFormFromOnTimerAndLaterTicksFindNothing)
{
    // The same scenario runs twice: once freeing the form inside OnTimer, and once calling
    // Release.
    for (const bool release : {false, true}) {
        TTimerSeam seam;
        TFreer freer;
        freer.Release = release;
        TForm *f = CreateNew<TForm>(nullptr);
        freer.Form = f;
        f->OnDestroy = MakeMethod(&freer, &TFreer::OnDestroy);
        TTimer *t = Create<TTimer>(f);
        t->SetInterval(25);
        t->OnTimer = MakeMethod(&freer, &TFreer::OnTimer);
        // By the time OnTimer is set, the timer has started a window timer, so the last recorded
        // start is this timer's, with the 25 ms interval.
        ASSERT_FALSE(seam.Started.empty());
        const TTimerSeam::TStarted started = seam.Started.back();
        EXPECT_EQ(started.Elapse, 25u);
        seam.Tick(started);
        ASSERT_TRUE(wintest::WaitFor([&] { return freer.Destroyed; })) << (release ? "Release" : "Free");
        EXPECT_EQ(freer.Ticks, 1);
        // Freeing the form took the timer with it, and the timer killed its window timer.
        EXPECT_FALSE(seam.Stopped.empty()) << "the freed timer stopped its window timer";
        // A tick already queued for the freed timer reaches nobody.
        seam.Tick(started);
        // Pumping for 50 ms gives the reposted WM_TIMER time to be handled before Ticks is
        // checked.
        wintest::PumpFor(50);
        EXPECT_EQ(freer.Ticks, 1);
    }
}

TEST(Timer, StartsOnlyWhileEnabledWithAnInterval)
{
    TTimerSeam seam;
    TTimer *t = Create<TTimer>(nullptr);
    stdtest::TCounter ticks;
    t->OnTimer = ticks.Event();
    // The timer is enabled by default, so it has started once with the default interval of 1000
    // ms.
    ASSERT_EQ(seam.Started.size(), 1u);
    EXPECT_EQ(seam.Started[0].Elapse, 1000u);
    t->SetEnabled(false);
    EXPECT_EQ(seam.Stopped.size(), 1u);
    // Setting the interval to 0 while disabled, then enabling, starts nothing. Setting the
    // interval to 40 while enabled then starts the timer again.
    t->SetInterval(0);
    t->SetEnabled(true);
    EXPECT_EQ(seam.Started.size(), 1u) << "an interval of 0 runs nothing";
    t->SetInterval(40);
    ASSERT_EQ(seam.Started.size(), 2u);
    seam.Tick(seam.Started[1]);
    ASSERT_TRUE(wintest::WaitFor([&] { return ticks.Count == 1; }));
    // OnTimer receives the timer itself as its sender.
    EXPECT_EQ(ticks.LastSender, t);
    t->Free();
}

TEST(ImageList, MaskedImagesDrawTransparentlyAndDisabledAsASilhouette)
{
    TBitmap bmp;
    PaintSquare(bmp);
    TOwned<TImageList> list(Create<TImageList>(nullptr));
    // AddMasked returns the index of the first image it adds. Fuchsia pixels become the
    // transparent part of the mask.
    ASSERT_EQ(list->AddMasked(&bmp, clFuchsia), 0);
    EXPECT_EQ(bmp.Canvas()->Pixels(0, 0), clFuchsia) << "the caller's bitmap stays as it was";

    // Shot pixels are read as 0xRRGGBB. The red square covers image pixels 6..9, so (7, 7) is red,
    // while (1, 1) and (15, 15) show the green ground.
    const uint32_t green = 0x008000, red = 0xFF0000;
    const wintest::TShot on = DrawOnGreen(list.get(), 0);
    EXPECT_EQ(on.At(2 + 7, 2 + 7), red);
    EXPECT_EQ(on.At(2 + 1, 2 + 1), green);
    EXPECT_EQ(on.At(2 + 15, 2 + 15), green);

    // Disabled: the square's shape in the shadow colour, its highlight copy one pixel down-right.
    const wintest::TShot off = DrawOnGreen(list.get(), 0, false);
    // Pixel (6, 6) is covered only by the shadow copy. Pixel (10, 10) is just outside the square
    // and is covered only by the highlight copy, which is shifted to 7..10.
    EXPECT_EQ(off.At(2 + 6, 2 + 6), Rgb(ColorToRGB(clBtnShadow)));
    EXPECT_EQ(off.At(2 + 10, 2 + 10), Rgb(ColorToRGB(clBtnHighlight)));
    EXPECT_EQ(off.At(2 + 1, 2 + 1), green);

    // A background colour fills under normal drawing.
    list->SetBkColor(clBlue);
    // DIB (3, 3) is image pixel (1, 1), a masked pixel outside the square, which the blue
    // background colour now fills.
    EXPECT_EQ(DrawOnGreen(list.get(), 0).At(3, 3), 0x0000FFu);

    // The three drawings are saved side by side in a PNG for inspection by eye.
    wintest::TContactSheet sheet(3);
    sheet.Add(on, L"masked");
    sheet.Add(off, L"disabled");
    sheet.Add(DrawOnGreen(list.get(), 0), L"BkColor blue");
    EXPECT_TRUE(sheet.Save(L"vcl_std_imagelist.png"));
}

TEST(ImageList, StripDataRoundTripsAndDamagedDataIsRefused)
{
    TBitmap strip;
    // The strip holds two 16 x 16 images side by side: a red square in the first, and a blue
    // rectangle at x 20..29, which is 4..13 within the second.
    strip.SetSize(32, 16);
    strip.Canvas()->Brush()->SetColor(clFuchsia);
    strip.Canvas()->FillRect(TRect(0, 0, 32, 16));
    strip.Canvas()->Brush()->SetColor(clRed);
    strip.Canvas()->FillRect(TRect(2, 2, 6, 6));
    strip.Canvas()->Brush()->SetColor(clBlue);
    strip.Canvas()->FillRect(TRect(20, 8, 30, 14));
    TOwned<TImageList> list(Create<TImageList>(nullptr));
    ASSERT_EQ(list->AddMasked(&strip, clFuchsia), 0);
    ASSERT_EQ(list->Count(), 2) << "a strip twice as wide as the list is two images";
    const std::string bytes = WriteImages(list.get());
    ASSERT_EQ(bytes.substr(0, 4), "PLIL");
    // 20 + 2 * 16 * 16 * 5 = 20 + 2560 = 2580 bytes for two 16 x 16 images.
    EXPECT_EQ(bytes.size(), 20u + 2 * 16 * 16 * 5);

    TOwned<TImageList> copy(Create<TImageList>(nullptr));
    // The copy starts at 8 x 8. Reading replaces that size with the stored width of 16.
    copy->SetSize(8, 8);
    ReadImages(copy.get(), bytes);
    EXPECT_EQ(copy->Width(), 16);
    ASSERT_EQ(copy->Count(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(DrawOnGreen(copy.get(), i).Pixels, DrawOnGreen(list.get(), i).Pixels) << "image " << i;

    // The lambda returns the EReadError message, or "read" when reading succeeded, so a read that
    // wrongly succeeds shows up as a mismatched string.
    auto damaged = [&](std::string b) {
        TOwned<TImageList> l(Create<TImageList>(nullptr));
        try {
            ReadImages(l.get(), b);
        } catch (EReadError &e) {
            return e.Message();
        }
        return String(L"read");
    };
    std::string bad = bytes;
    bad[0] = 'X';
    EXPECT_EQ(damaged(bad), L"Invalid image list data");
    bad = bytes;
    bad[16] = 3;   // three images announced, two stored
    EXPECT_EQ(damaged(bad), L"Invalid image list data");
    bad = bytes;
    std::memset(&bad[8], 0xFF, 4);   // width beyond reason
    EXPECT_EQ(damaged(bad), L"Invalid image list data");
    // Ten bytes end inside the header, so the stream itself fails before the data can be checked.
    EXPECT_EQ(damaged(bytes.substr(0, 10)), L"Stream read error");
}

TEST(ImageList, ChangeLinksHearChangesUntilTheyLeave)
{
    TOwned<TImageList> list(Create<TImageList>(nullptr));
    stdtest::TCounter heard;
    // The link is allocated on the heap because deleting it is what takes it off the list.
    auto *link = new TChangeLink;
    link->OnChange = heard.Event();
    list->RegisterChanges(link);
    TBitmap bmp;
    PaintSquare(bmp);
    list->AddMasked(&bmp, clFuchsia);
    EXPECT_EQ(heard.Count, 1);
    EXPECT_EQ(heard.LastSender, list.get());
    // Inside BeginUpdate and EndUpdate, both the add and the delete notify nothing, and EndUpdate
    // then sends a single change.
    list->BeginUpdate();
    list->AddMasked(&bmp, clFuchsia);
    list->Delete(0);
    EXPECT_EQ(heard.Count, 1);
    list->EndUpdate();
    EXPECT_EQ(heard.Count, 2) << "one change for the whole update";
    // Changing the width clears the images and counts as one change, bringing the total to 3.
    list->SetWidth(24);
    EXPECT_EQ(list->Count(), 0) << "a new size empties the list";
    EXPECT_EQ(heard.Count, 3);
    delete link;   // leaves the list
    // With the link deleted, neither Clear nor SetHeight reaches the counter.
    list->Clear();
    list->SetHeight(24);
    EXPECT_EQ(heard.Count, 3);

    // A link that outlives its list lets go of it.
    auto *late = new TChangeLink;
    {
        TOwned<TImageList> gone(Create<TImageList>(nullptr));
        gone->RegisterChanges(late);
    }
    // Destroying the list resets the link's Sender to null, so the link no longer refers to the
    // freed list.
    EXPECT_EQ(late->Sender(), nullptr);
    delete late;
}

TEST(ImageList, DragImageFollowsTheCallsAndAnEmptyListShowsNone)
{
    TOwned<TDragImageList> none(Create<TDragImageList>(nullptr));
    // A list with no images cannot start a drag.
    EXPECT_FALSE(none->BeginDrag(GetDesktopWindow(), 10, 10));
    EXPECT_FALSE(none->Dragging());

    TOwned<TDragImageList> list(Create<TDragImageList>(nullptr));
    TBitmap bmp;
    PaintSquare(bmp);
    list->AddMasked(&bmp, clFuchsia);
    list->AddMasked(&bmp, clFuchsia);
    // Image 1 is picked with hotspot (3, 4). The hotspot is read back from the system once the
    // drag has begun.
    EXPECT_TRUE(list->SetDragImage(1, 3, 4));
    ASSERT_TRUE(list->BeginDrag(GetDesktopWindow(), 100, 100));
    EXPECT_TRUE(list->Dragging());
    POINT at{}, hot{};
    EXPECT_NE(ImageList_GetDragImage(&at, &hot), nullptr);
    EXPECT_EQ(hot.x, 3);
    EXPECT_EQ(hot.y, 4);
    EXPECT_TRUE(list->DragMove(120, 110));
    list->HideDragImage();
    list->ShowDragImage();
    EXPECT_TRUE(list->SetDragImage(0, 1, 1));   // taken at once by the running drag
    EXPECT_TRUE(list->Dragging());
    EXPECT_TRUE(list->EndDrag());
    EXPECT_FALSE(list->Dragging());
    // After EndDrag the system reports no drag image. A second EndDrag, with no drag running,
    // returns false.
    EXPECT_EQ(ImageList_GetDragImage(&at, &hot), nullptr);
    EXPECT_FALSE(list->EndDrag());
}
