// Skin names, the control's skin record, the skin-changed broadcast, and the names the windows
// look up against a fixture skin.
#include "ControlSkin.h"
#include "SkinAnimators.h"
#include "SkinNames.h"
#include "SkinTestUtil.h"
#include <functional>

// The rows pin down how ParseSkinName reads "Name(id)". The id is the first number inside the
// parentheses, and later numbers are ignored. Text that is not a number, or empty parentheses,
// gives id 0. "$A" is read as hexadecimal, giving 10. Text with no name fails.
TEST(ControlSkin, SkinNameText)
{
    struct TRow {
        const wchar_t *Text;
        const wchar_t *Name;
        int Id;
        bool Result;
    };
    const TRow rows[] = {
        {L"Button", L"Button", 0, true},   {L"Button(2)", L"Button", 2, true}, {L"Button(2,5)", L"Button", 2, true},
        {L"Button(x)", L"Button", 0, true}, {L"(3)", L"", 0, false},          {L"", L"", 0, false},
        {L"Button()", L"Button", 0, true},  {L"Button($A)", L"Button", 10, true},
    };
    for (const TRow &r : rows) {
        SCOPED_TRACE(Narrow(r.Text));
        // The outputs are seeded with junk so that each row proves both are written, even when
        // parsing fails: a failed row expects an empty name and id 0.
        String name = L"junk";
        int id = -1;
        EXPECT_EQ(ParseSkinName(r.Text, name, id), r.Result);
        EXPECT_EQ(name, r.Name);
        EXPECT_EQ(id, r.Id);
    }
    // Id 0 gives the bare name, with no "(0)". An empty name gives empty text even when it has an
    // id.
    EXPECT_EQ(FormatSkinName(L"Button", 0), L"Button");
    EXPECT_EQ(FormatSkinName(L"Button", 7), L"Button(7)");
    EXPECT_EQ(FormatSkinName(L"", 7), L"");
}

TEST(ControlSkin, RecordFollowsItsNameThroughTheGlobalEngine)
{
    TSkinFolder f;
    // Part 0 of "Button" is red and part 2 is blue, so the colour a control receives shows which
    // part the record picked.
    f.Skin.AddItem(L"Button").AddPart().Colors({clRed}).ColorText().AddPart(2).Colors({clBlue}).ColorText();
    f.Skin.Write();
    ASSERT_NE(SkinEngine, nullptr);
    // The record resolves through the global engine, so that engine is pointed at the fixture here
    // and pointed away again at the end of the test.
    SkinEngine->SetSkinFolder(f.Dir.Path);

    TOwned<TControl> control(Create<TControl>(nullptr));
    TControlSkinPart rec;
    rec.Init(control.get());
    rec.SetSkinName(L"Button");
    rec.UpdatePart();
    ASSERT_TRUE(rec.HasPart());
    EXPECT_EQ(rec.Part->Id, 0);
    rec.SetSkinName(L"Button(0)");   // parses to the same name and id: nothing changes
    // The name comes back without "(0)", the same form FormatSkinName gives for id 0.
    EXPECT_EQ(rec.GetSkinName(), L"Button");
    rec.SetSkinName(L"Button(2)");
    // The text is split into a name and a part id; the stored name has no parentheses.
    EXPECT_EQ(rec.SkinName, L"Button");
    EXPECT_EQ(rec.PartId, 2);
    rec.UpdatePart();
    ASSERT_TRUE(rec.HasPart());
    rec.ApplyTo(control.get());
    EXPECT_EQ(control->Color(), clBlue);
    // No item is called "False". The record then has no part, and ApplyTo leaves the blue from
    // part 2 on the control.
    rec.SetSkinName(L"False");
    rec.UpdatePart();
    EXPECT_FALSE(rec.HasPart());
    rec.ApplyTo(control.get());
    EXPECT_EQ(control->Color(), clBlue);

    // the frame animator is made on first use, also for no state, and follows the drawn state
    EXPECT_EQ(rec.FrameIndex(), 0);
    // A null state with true still creates the animator, which is bound to the record's control
    // but not active.
    rec.UpdateAnimator(nullptr, true);
    ASSERT_NE(rec.Animator, nullptr);
    EXPECT_FALSE(rec.Animator->Active);
    EXPECT_EQ(rec.Animator->Control, control.get());
    TSkinItemState strip(nullptr, nullptr);
    strip.Animation.FrameCount = 4;
    // A 4-frame strip makes the animator active; with false as the second argument it is not
    // Enabled.
    rec.UpdateAnimator(&strip, false);
    EXPECT_TRUE(rec.Animator->Active);
    EXPECT_FALSE(rec.Animator->Enabled);
    rec.Animator->SetFrame(3);
    EXPECT_EQ(rec.FrameIndex(), 3);
    strip.Animation.FrameCount = 5;
    rec.UpdateAnimator(&strip, true);   // another strip keeps the frame number
    EXPECT_EQ(rec.FrameIndex(), 3);
    // Clear keeps both the control and the animator; only Done frees the animator.
    rec.Clear();
    EXPECT_EQ(rec.Control, control.get());
    EXPECT_NE(rec.Animator, nullptr);
    rec.Done();
    EXPECT_EQ(rec.Animator, nullptr);

    SkinEngine->SetSkinFolder(L"");
}

namespace {

// Logs CM_SKINCHANGED and can run a handler on it.
class TLoggingControl : public TWinControl {
public:
    using TWinControl::TWinControl;
    // Points at the log the test owns, which is shared by every control in the tree.
    std::vector<std::string> *Log = nullptr;
    std::string Tag;
    // Runs inside the message, after the tag is logged, so a handler can change the tree while the
    // broadcast is in progress.
    std::function<void()> OnSkinChanged;

protected:
    void WndProc(TMessage &Message) override
    {
        // Other messages pass straight to the base class. The base class also receives this one
        // once it is logged, so normal handling is kept.
        if (Message.Msg == CM_SKINCHANGED) {
            Log->push_back(Tag);
            if (OnSkinChanged) OnSkinChanged();
        }
        TWinControl::WndProc(Message);
    }
};

} // namespace

TEST(ControlSkin, BroadcastGoesDepthFirstByIndex)
{
    std::vector<std::string> log;
    TOwned<TLoggingControl> root(Create<TLoggingControl>(nullptr));
    auto make = [&](TWinControl *parent, const char *tag) {
        // Every control is owned by root so that all of them are freed with it; the parent is set
        // separately to shape the tree.
        auto *c = Create<TLoggingControl>(root.get());
        c->Log = &log;
        c->Tag = tag;
        c->SetParent(parent);
        return c;
    };
    root->Log = &log;
    root->Tag = "root";
    TLoggingControl *a = make(root.get(), "a");
    make(a, "a1");
    TLoggingControl *a2 = make(a, "a2");
    make(a2, "a2x");
    TLoggingControl *b = make(root.get(), "b");
    make(b, "b1");
    // b adds a child while it is told: the new child is told too, nothing is told twice
    b->OnSkinChanged = [&] {
        // The handler clears itself first, so it adds a child only once.
        b->OnSkinChanged = nullptr;
        make(b, "b2");
    };
    BroadcastSkinChanged(root.get());
    // The order is pre-order: a parent comes before its children, children come in index order,
    // and b2, added during b's turn, comes after b1.
    EXPECT_EQ(log, (std::vector<std::string>{"root", "a", "a1", "a2", "a2x", "b", "b1", "b2"}));
    // Calls the broadcast with a null root; nothing is asserted afterwards.
    BroadcastSkinChanged(nullptr);
}

TEST(ControlSkin, EveryNameTheWindowsUseResolvesAgainstAFixtureSkin)
{
    // forms, scroll bars and the size grip in documents of their own (loaded on demand), the
    // rest in the preloaded "Controls"
    TSkinFolder f;
    for (const TWindowSkinName &n : kWindowSkinNames) {
        const std::wstring name = n.Name;
        // These five names get a document named after themselves; every other name goes into
        // "Controls".
        const bool own = name == L"MainForm" || name == L"SkinForm" || name == L"SkinForm1" || name == L"ScrollBar" ||
                         name == L"SizeGrid";
        // Each part is 6 by 4, and part 0 has two colours. AddPart is called on the previous part,
        // so the chain continues from the pointer kept in part.
        TFixtureSkin::Part *part = &f.Skin.AddItem(name, own ? name : L"Controls").AddPart(0).Size(6, 4).Colors({clRed, clLime});
        for (int id = 1; id < n.PartCount; ++id) part = &part->AddPart(id).Size(6, 4).Colors({clBlue});
    }
    f.Skin.Write();
    // The counting reader counts document loads. Setting its folder reloads the skin, which
    // preloads "Controls".
    auto *reader = new TCountingReader;
    f.Engine->SetReader(reader);
    reader->SetFolder(f.Dir.Path);

    for (const TWindowSkinName &n : kWindowSkinNames) {
        SCOPED_TRACE(Narrow(n.Name));
        TSkinItem *item = f.Engine->FindItem(n.Name);
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->HasStates());
        for (int id = 0; id < n.PartCount; ++id) {
            TSkinItemPart *part = item->GetPart(id);
            ASSERT_NE(part, nullptr) << "part " << id;
            // Every part must yield a state for these flags, with a bitmap that is 6 pixels wide,
            // as written into the fixture.
            TSkinItemState *state = part->SelectState(true, false, false);
            ASSERT_NE(state, nullptr);
            EXPECT_NE(state->GetBitmap(), nullptr);
            EXPECT_EQ(state->GetWidth(), 6);
        }
    }
    EXPECT_EQ(f.Engine->FindItem(L"button"), f.Engine->FindItem(L"Button"));   // the single-file window's spelling
    EXPECT_EQ(reader->Loads, 6);   // "Controls" and the five documents of their own, each once
    EXPECT_EQ(f.Engine->Files.size(), 6u);

    // The cached hit is taken before the misses, so the last check shows that misses leave
    // LastItem on it.
    TSkinItem *cached = f.Engine->FindItem(L"Button");
    for (const wchar_t *name : kDeliberateMissNames) EXPECT_EQ(f.Engine->FindItem(name), nullptr) << Narrow(name);
    for (const wchar_t *name : kFormNames) EXPECT_EQ(f.Engine->FindItem(name), nullptr) << Narrow(name);
    EXPECT_EQ(f.Engine->LastItem, cached);
}
