// The drag manager with real mouse input: a drag between two controls (the CM_DRAG sequence the
// target sees, the drop and the end), Esc and a refusing target, and a press released before the
// threshold that stays a click.
#include "DragDrop.h"
#include "Screen.h"
#include "StdTestUtil.h"
#include <gtest/gtest.h>

using namespace stdtest;

namespace {

// Counts the drag events of the source and the target and records the end target, the drop source
// and both points. Accept is what DragOver reports back, so a test can make the target refuse.
struct TDragLog {
    int Starts = 0, Ends = 0, Drops = 0, Overs = 0;
    // Starts as a non-null pointer, so a test expecting null can tell a null end target apart from
    // an OnEndDrag that never ran.
    TObject *EndTarget = reinterpret_cast<TObject *>(1);
    TObject *DropSource = nullptr;
    TPoint DropAt, EndAt;
    bool Accept = true;
    void StartDrag(TObject *, TDragObject *&) { ++Starts; }
    void EndDrag(TObject *, TObject *Target, int X, int Y)
    {
        ++Ends;
        EndTarget = Target;
        EndAt = TPoint(X, Y);
    }
    void DragOver(TObject *, TObject *, int, int, TDragState, bool &Accepted)
    {
        ++Overs;
        Accepted = Accept;
    }
    void DragDrop(TObject *, TObject *Source, int X, int Y)
    {
        ++Drops;
        DropSource = Source;
        DropAt = TPoint(X, Y);
    }
};

class DragTest : public testing::Test {
protected:
    void SetUp() override
    {
        Form = MakeHost(400, 200);
        Source = Put<demo::TPatternControl>(Form, 20, 40, 100, 100);
        Target = Put<demo::TGradientPanel>(Form, 240, 40, 120, 100);
        // dmAutomatic lets a left press followed by movement past the threshold start a drag
        // without code calling BeginDrag.
        Source->SetDragMode(dmAutomatic);
        Source->OnStartDrag = MakeMethod(&Log, &TDragLog::StartDrag);
        Source->OnEndDrag = MakeMethod(&Log, &TDragLog::EndDrag);
        Target->OnDragOver = MakeMethod(&Log, &TDragLog::DragOver);
        Target->OnDragDrop = MakeMethod(&Log, &TDragLog::DragDrop);
        ASSERT_TRUE(demo::ShowAndSettle(Form));
        // Created after the form is shown, the recorder keeps only CM_DRAG messages to the target.
        // Their WParam is the drag message kind, which Sequence collects.
        Recorder = std::make_unique<wintest::TMessageRecorder>(Target, [](UINT m) { return m == CM_DRAG; });
    }
    void TearDown() override
    {
        // The recorder goes first because it is attached to Target, which is freed together with
        // the form.
        Recorder.reset();
        FreeObject(Form);
    }
    // Press on the source and move over to the target in steps (the button stays down).
    bool PressAndMove()
    {
        const TPoint from = wintest::ScreenPointOf(Source), to = wintest::ScreenPointOf(Target);
        wintest::TInput in;
        in.MoveTo(from).LeftDown();
        for (int i = 1; i <= 8; ++i)
            in.Pause(15).MoveTo(from.X + (to.X - from.X) * i / 8, from.Y + (to.Y - from.Y) * i / 8);
        // The steps count as a started drag only once both the source's Dragging and the global
        // drag object are set.
        return in.Run() && wintest::WaitFor([&] { return Source->Dragging() && DragObject(); });
    }
    std::vector<WPARAM> Sequence() const
    {
        std::vector<WPARAM> s;
        for (const TMessage &m : Recorder->Messages) s.push_back(m.WParam);
        return s;
    }
    TForm *Form = nullptr;
    demo::TPatternControl *Source = nullptr;
    demo::TGradientPanel *Target = nullptr;
    TDragLog Log;
    std::unique_ptr<wintest::TMessageRecorder> Recorder;
};

} // namespace

TEST_F(DragTest, DragBetweenTwoControlsEntersMovesAndDrops)
{
    ASSERT_TRUE(PressAndMove());
    EXPECT_EQ(Log.Starts, 1);
    // The cursor shows how the last target answered: crDrag while it accepts, crNoDrop while it
    // refuses.
    EXPECT_EQ(GetCursor(), Screen->Cursors(crDrag)) << "the target accepts";
    const TPoint to = wintest::ScreenPointOf(Target);
    ASSERT_TRUE(wintest::TInput().MoveTo(to.X + 5, to.Y).LeftUp().Run());
    ASSERT_TRUE(wintest::WaitFor([&] { return Log.Ends == 1; }));
    EXPECT_FALSE(Source->Dragging());

    const std::vector<WPARAM> seq = Sequence();
    ASSERT_GE(seq.size(), 3u);
    EXPECT_EQ(seq.front(), WPARAM(dmDragEnter));
    EXPECT_EQ(seq.back(), WPARAM(dmDragDrop));
    // Every entry between the first and the last must be a move; with three or more entries there
    // is at least one.
    for (size_t i = 1; i + 1 < seq.size(); ++i) EXPECT_EQ(seq[i], WPARAM(dmDragMove)) << i;
    EXPECT_EQ(Log.Drops, 1);
    EXPECT_EQ(Log.DropSource, Source) << "handlers see the dragged control";
    // The drop and the end both report the point in the target's client coordinates, not screen
    // coordinates.
    const TPoint local = Target->ScreenToClient(TPoint(to.X + 5, to.Y));
    EXPECT_EQ(Log.DropAt, local);
    EXPECT_EQ(Log.EndTarget, Target);
    EXPECT_EQ(Log.EndAt, local);
    // No window may keep the mouse capture once the drag has ended.
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(DragTest, EscCancelsAndARefusingTargetShowsNoDrop)
{
    Log.Accept = false;
    ASSERT_TRUE(PressAndMove());
    EXPECT_EQ(GetCursor(), Screen->Cursors(crNoDrop));
    Log.Accept = true;
    // With Accept now true, a further move must switch the cursor to crDrag. This shows the target
    // is asked again on each move.
    ASSERT_TRUE(wintest::TInput().MoveTo(wintest::ScreenPointOf(Target, 10, 10)).Run());
    ASSERT_TRUE(wintest::WaitFor([&] { return GetCursor() == Screen->Cursors(crDrag); }));
    ASSERT_TRUE(wintest::TInput().Key(VK_ESCAPE).Run());
    ASSERT_TRUE(wintest::WaitFor([&] { return Log.Ends == 1; }));
    // A cancelled drag ends with a null target and no drop.
    EXPECT_EQ(Log.EndTarget, nullptr);
    EXPECT_EQ(Log.Drops, 0);
    const std::vector<WPARAM> seq = Sequence();
    ASSERT_GE(seq.size(), 3u);
    // On Esc the last two messages the target receives are a leave and then a cancel.
    EXPECT_EQ(seq[seq.size() - 2], WPARAM(dmDragLeave));
    EXPECT_EQ(seq.back(), WPARAM(dmDragCancel));
    // Releasing the button afterwards drops nothing.
    ASSERT_TRUE(wintest::TInput().LeftUp().Run());
    wintest::PumpFor(50);
    EXPECT_EQ(Log.Drops, 0);
    EXPECT_EQ(Log.Ends, 1);

    // Releasing over a target that refuses cancels too.
    Log.Accept = false;
    // Clearing the recorder makes the last entry of the next sequence come from this second drag
    // only.
    Recorder->Clear();
    ASSERT_TRUE(PressAndMove());
    ASSERT_TRUE(wintest::TInput().LeftUp().Run());
    ASSERT_TRUE(wintest::WaitFor([&] { return Log.Ends == 2; }));
    EXPECT_EQ(Log.EndTarget, nullptr);
    EXPECT_EQ(Sequence().back(), WPARAM(dmDragCancel));
}

TEST_F(DragTest, ReleaseBeforeTheThresholdStaysAClick)
{
    TCounter clicks;
    Source->OnClick = clicks.Event();
    const TPoint from = wintest::ScreenPointOf(Source);
    // The 2-by-1-pixel move stays under the drag threshold, so press and release remain a click
    // and start no drag.
    ASSERT_TRUE(wintest::TInput().MoveTo(from).LeftDown().MoveTo(from.X + 2, from.Y + 1).LeftUp().Run());
    ASSERT_TRUE(wintest::WaitFor([&] { return clicks.Count == 1; }));
    EXPECT_EQ(Log.Starts, 0);
    EXPECT_FALSE(Source->Dragging());
    EXPECT_EQ(GetCapture(), nullptr);

    // BeginDrag in code starts at once; EndDrag(false) cancels it.
    Source->BeginDrag(true);
    EXPECT_TRUE(Source->Dragging());
    EXPECT_EQ(Log.Starts, 1);
    Source->EndDrag(false);
    EXPECT_FALSE(Source->Dragging());
    EXPECT_EQ(Log.Ends, 1);
    // EndDrag(false) is a cancel, so OnEndDrag sees a null target.
    EXPECT_EQ(Log.EndTarget, nullptr);
}
