// The object model: state choice, part lookup through the map list, inheritance from a base item,
// copies, image references and slices.
#include "GPGraphics.h"
#include "SkinTestUtil.h"

namespace {

// The index of a state in its part, or -1 for the grey copy, -2 for none.
int StateIndex(TSkinItemPart *part, TSkinItemState *state)
{
    if (!state) return -2;
    if (state == part->GreyState.get()) return -1;
    for (int i = 0; i < part->GetStateCount(); ++i)
        if (part->StateAt(i) == state) return i;
    return -3;
}

TColor PixelAt(TBitmap *b, int x, int y)
{
    return b->Canvas()->Pixels(x, y);
}

uint8_t AlphaAt(TBitmap *b, int x, int y)
{
    return (uint8_t)(static_cast<uint32_t *>(b->ScanLine(y))[x] >> 24);
}

} // namespace

TEST(SkinModel, StateChoiceForEachCondition)
{
    TSkinFolder f;
    // part 0: five states, the fifth (focused) empty; part 1: states 0-2; part 2: shapes;
    // part 3: a disabled state that is empty; part 4: no states
    TSkinItem *item = f.LoadItem(L"Choice",
        "<Part><State Width=\"4\" Height=\"4\"/><State Width=\"4\" Height=\"4\"/><State Width=\"4\" Height=\"4\"/>"
        "<State Width=\"4\" Height=\"4\"/><State/></Part>"
        "<Part><State Width=\"4\" Height=\"4\"/><State Width=\"4\" Height=\"4\"/><State Width=\"4\" Height=\"4\"/></Part>"
        "<Part><State type=\"box\"><Brush Color=\"clRed\"/></State><State type=\"box\"/></Part>"
        "<Part><State Width=\"4\" Height=\"4\"/><State Width=\"4\" Height=\"4\"/><State Width=\"4\" Height=\"4\"/><State/></Part>"
        "<Part id=\"4\"/>");
    ASSERT_NE(item, nullptr);
    struct TRow {
        int Part;
        bool Enabled, Hot, Down, Focused;
        int Expected;   // state index, -1 grey copy of state 0, -2 none
    };
    const TRow rows[] = {
        {0, true, false, false, false, 0},  {0, true, true, false, false, 1},  {0, true, true, true, false, 2},
        {0, false, true, true, true, 3},    {0, true, false, false, true, 4},  // focused: the empty state 4 itself
        {1, true, false, false, true, 0},   {1, true, true, true, false, 2},   {1, false, false, false, false, -1},
        {2, true, false, false, false, 0},  // a box with only a brush is not empty
        {2, true, true, false, false, 1},   // enabled: an empty existing state is still the answer
        {2, false, false, false, false, -1}, {3, false, false, false, false, -1},  // an empty disabled state: grey
        {4, true, false, false, false, -2}, {4, false, false, false, false, -2},
    };
    for (const TRow &r : rows) {
        SCOPED_TRACE(testing::Message() << "part " << r.Part << " enabled " << r.Enabled << " hot " << r.Hot << " down "
                                        << r.Down << " focused " << r.Focused);
        TSkinItemPart *part = item->GetPart(r.Part);
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(StateIndex(part, item->SelectStateEx(r.Part, r.Enabled, r.Hot, r.Down, r.Focused)), r.Expected);
    }
    TSkinItemPart *part1 = item->GetPart(1);
    TSkinItemState *grey = part1->GreyState.get();
    ASSERT_NE(grey, nullptr);
    EXPECT_TRUE(grey->Grayed);
    EXPECT_EQ(grey->ImageRect, part1->StateAt(0)->ImageRect);
    EXPECT_EQ(part1->SelectState(false, true, true), grey);   // made once
    EXPECT_EQ(item->SelectState(9, true, false, false), nullptr);
    EXPECT_EQ(item->GetStateAt(1, 2), part1->StateAt(2));
    EXPECT_EQ(item->GetStateAt(1, 3), nullptr);
    EXPECT_TRUE(item->HasStates());
}

TEST(SkinModel, MapListRemapsPartIds)
{
    TSkinFolder f;
    TSkinItem *item = f.LoadItem(L"Mapped", "<MapList><M Id=\"1\" Mapto=\"5\"/><M Id=\"2\" Mapto=\"6\"/>"
                                            "<M Id=\"3\" LangId=\"7\" Mapto=\"5\"/></MapList>"
                                            "<Part/><Part/><Part/><Part id=\"5\"/>");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetPart(1)->Id, 5);
    EXPECT_EQ(item->GetPart(2)->Id, 2);   // part 6 is missing: the part of the asked id
    EXPECT_EQ(item->GetPart(3), nullptr); // language 7 is never asked for: 3 maps to itself
    const TSkinMapList &map = *item->MapList;
    EXPECT_EQ(map.Lookup(3, 7), 5);
    EXPECT_EQ(map.Lookup(1, 7), 5);       // no entry for language 7: the language-neutral one
    EXPECT_EQ(map.Lookup(9, 7), 9);
}

TEST(SkinModel, InheritedPartsDrawFromTheBaseImageAndOwnPartsFromTheOwn)
{
    TSkinFolder f;
    f.Skin.AddItem(L"Base", L"Forms").AddPart().Size(8, 8).Colors({clRed}).AddPart().Size(8, 8).Colors({clBlue});
    f.Skin.AddItem(L"Derived", L"Forms").Attr(L"InheritFrom=\"Base\"").AddPart().Size(8, 8).Colors({clLime});
    f.Skin.AddItem(L"Bare", L"Forms").Attr(L"InheritFrom=\"Base\"").AddPart().Size(8, 8).Colors({clYellow});
    f.Skin.Write();
    // a derived item whose part 1 is blank; an item without an image of its own
    f.Doc(L"Extra", "<Skin><Item name=\"Derived2\"><Graphic Name=\"Derived.png\"/><Part><State Width=\"8\" Height=\"8\"/>"
                    "</Part><Part/></Item><Item name=\"NoImage\"><Part/><Part/></Item></Skin>");
    f.Open();
    f.Engine->LoadSkinFile(L"Forms");
    f.Engine->LoadSkinFile(L"Extra");
    TSkinItem *base = f.Engine->FindItem(L"Base");
    TSkinItem *derived = f.Engine->FindItem(L"Derived2");
    ASSERT_TRUE(base && derived);
    derived->InheritFrom(base);
    TSkinItemPart *own = derived->GetPart(0), *inherited = derived->GetPart(1);
    ASSERT_TRUE(own && inherited);
    EXPECT_EQ(own->GetImage()->Name, L"Derived.png");
    EXPECT_EQ(inherited->GetImage()->Name, L"Base.png");
    ASSERT_EQ(inherited->GetStateCount(), 1);
    EXPECT_EQ(inherited->StateAt(0)->Part, inherited);
    // pixels: the own part cuts from its own picture, the inherited one from the base's
    TBitmap *ownBitmap = own->StateAt(0)->GetBitmap();
    TBitmap *baseBitmap = inherited->StateAt(0)->GetBitmap();
    ASSERT_TRUE(ownBitmap && baseBitmap);
    const TRect r = inherited->StateAt(0)->GetRect();
    EXPECT_EQ(PixelAt(ownBitmap, 1, 1), clLime);
    EXPECT_EQ(PixelAt(baseBitmap, r.Left + 1, r.Top + 1), clBlue);

    TSkinItem *noImage = f.Engine->FindItem(L"NoImage");
    noImage->InheritFrom(base);
    ASSERT_NE(noImage->GetImage(), nullptr);
    EXPECT_EQ(noImage->GetImage()->Name, L"Base.png");   // an item without an image takes the base's
    EXPECT_EQ(noImage->GetPart(1)->GetStateCount(), 1);

    // a base part that is not blank in the derived item stays as it is; missing parts are added
    TSkinItem *bare = f.Engine->FindItem(L"Bare");
    bare->InheritFrom(base);
    ASSERT_EQ(bare->GetPartCount(), 2);
    EXPECT_EQ(bare->GetPart(0)->StateAt(0)->GetRect(), TRect(0, 0, 8, 8));
    EXPECT_EQ(bare->GetPart(0)->GetImage()->Name, L"Bare.png");
    EXPECT_EQ(bare->GetPart(1)->GetImage()->Name, L"Base.png");
    bare->InheritFrom(nullptr);
    EXPECT_EQ(bare->GetPartCount(), 2);
}

TEST(SkinModel, CopiesLeaveOutWhatIsNotTheirs)
{
    TSkinFolder f;
    TSkinItem *item = f.LoadItem(L"Src", "<Graphic Name=\"g.png\"/><MapList><M Id=\"1\" Mapto=\"0\"/></MapList>"
                                         "<Part id=\"3\" Name=\"Close\" KeepingSize=\"window\" Visible=\"False\" FillMode=\"tile\">"
                                         "<State Width=\"4\" Height=\"5\"><Animation FrameCount=\"3\"/></State></Part>"
                                         "<Slice Id=\"s\" rect=\"1,1,2,2\"/>",
                                 "PartIdStart=\"3\" InheritFrom=\"Base\"");
    ASSERT_NE(item, nullptr);
    TSkinItemPart *src = item->GetPart(3);
    src->Opaque = true;
    src->SelectState(false, false, false);   // makes the grey state
    ASSERT_TRUE(src->GreyState);

    TSkinItemPart copy(item);
    copy.Assign(src);
    EXPECT_EQ(copy.Id, 3);
    EXPECT_EQ(copy.Name, L"Close");
    EXPECT_FALSE(copy.Visible);
    EXPECT_EQ(copy.FillMode, 4);
    EXPECT_EQ(copy.KeepingSize, kstUndefine);
    EXPECT_FALSE(copy.Opaque);
    EXPECT_FALSE(copy.GreyState);
    ASSERT_EQ(copy.GetStateCount(), 1);
    EXPECT_EQ(copy.StateAt(0)->ImageRect, TRect(0, 0, 4, 5));
    EXPECT_EQ(copy.StateAt(0)->Animation.FrameCount, 1);   // a copy is a single frame
    EXPECT_EQ(copy.StateAt(0)->Part, &copy);

    TSkinItem whole(f.Engine.get(), nullptr);
    whole.Assign(item);
    EXPECT_EQ(whole.PartIdStart, 3);
    EXPECT_EQ(whole.InheritFromName, L"Base");
    EXPECT_EQ(whole.Graphic.Name, L"g.png");
    EXPECT_TRUE(whole.Name.empty());
    ASSERT_TRUE(whole.MapList);
    EXPECT_EQ(whole.MapList->Lookup(1, 0), 0);
    ASSERT_EQ(whole.GetPartCount(), 1);
    EXPECT_EQ(whole.PartAt(0)->Id, 3);
    ASSERT_EQ(whole.Slices.Count(), 1);
    EXPECT_EQ(whole.Slices.Items(0)->Item, &whole);
}

TEST(SkinModel, ImageReferencesShareByFileName)
{
    TSkinFolder f;
    CreateDirectoryW((f.Dir / L"A").c_str(), nullptr);
    CreateDirectoryW((f.Dir / L"B").c_str(), nullptr);
    f.Skin.WriteSolidImage(L"A\\pic.png", 4, 4, clRed);
    f.Skin.WriteSolidImage(L"B\\pic.png", 4, 4, clBlue);
    f.Doc(L"A\\Doc", "<Skin><Item name=\"FromA\"><Graphic Name=\"pic.png\"/><Part><State Width=\"4\" Height=\"4\"/></Part></Item></Skin>");
    f.Doc(L"B\\Doc", "<Skin><Item name=\"FromB\"><Graphic Name=\"pic.png\"/><Part><State Width=\"4\" Height=\"4\"/></Part></Item></Skin>");
    f.Open();
    ASSERT_TRUE(f.Engine->LoadSkinFile(L"A\\Doc"));
    ASSERT_TRUE(f.Engine->LoadSkinFile(L"B\\Doc"));
    TSkinItem *a = f.Engine->FindItem(L"FromA"), *b = f.Engine->FindItem(L"FromB");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->Graphic.Folder, L"A");
    TBitmap *first = a->GetPart(0)->StateAt(0)->GetBitmap();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(PixelAt(first, 0, 0), clRed);
    EXPECT_EQ(b->GetPart(0)->StateAt(0)->GetBitmap(), first);   // the image loaded first, by name alone
    EXPECT_TRUE(a->Graphic.Shared);
    EXPECT_EQ(f.Engine->SharedImages.Count(), 2);   // the image and the opaque copy states draw from

    // a picture asked for replaces a shared bitmap of the same name; a bitmap asked for again is reloaded
    TGraphic *picture = a->Graphic.GetImage(ikGPGraphic, true);
    EXPECT_NE(dynamic_cast<TGPGraphic *>(picture), nullptr);
    TGraphic *bitmap = a->Graphic.GetImage(ikBitmap, true);
    EXPECT_NE(dynamic_cast<TBitmap *>(bitmap), nullptr);
    EXPECT_EQ(f.Engine->SharedImages.Count(), 2);
    // not shared: the caller's own copy
    TOwned<TGraphic> own(a->Graphic.GetImage(ikBitmap, false));
    ASSERT_TRUE(own);
    EXPECT_NE(own.get(), bitmap);

    TSkinImageRef none(f.Engine.get());
    EXPECT_EQ(none.GetImage(), nullptr);
    none.Name = L"missing.png";
    EXPECT_EQ(none.GetImage(), nullptr);
    EXPECT_EQ(f.Engine->SharedImages.Count(), 2);
}

namespace {

// Hands back a picture whatever kind is asked for (as the PNG loader does for multi-frame files).
class TPictureReader : public TFSFileSkinReader {
public:
    using TFSFileSkinReader::TFSFileSkinReader;
    TGraphic *LoadGraphic(const String &, const String &, int, const String &) override { return new TGPGraphic; }
};

} // namespace

TEST(SkinModel, ABitmapIsAskedForAndAPictureComesBack)
{
    TSkinFolder f;
    f.Engine->SetReader(new TPictureReader);
    TSkinImageRef ref(f.Engine.get());
    ref.Name = L"anim.png";
    EXPECT_EQ(ref.GetImage(ikBitmap, true), nullptr);
    EXPECT_FALSE(ref.Shared);
    EXPECT_EQ(f.Engine->SharedImages.Count(), 0);
    EXPECT_NE(ref.GetImage(ikAny, true), nullptr);
    EXPECT_EQ(f.Engine->SharedImages.Count(), 1);
}

TEST(SkinModel, StateRectangleAndAlphaAreCheckedOnce)
{
    TSkinFolder f;
    // a 30 x 20 image with alpha 0 everywhere
    TFixtureSkin::WritePng(f.Dir / L"clear.png", 30, 20, std::vector<uint32_t>(600, 0x00336699u));
    TSkinItem *item = f.LoadItem(L"Checks", "<Graphic Name=\"clear.png\"/>"
                                            "<Part><State Right=\"40\" Bottom=\"20\"/><State Left=\"0\" Top=\"0\" Width=\"10\" Height=\"10\"/></Part>"
                                            "<Part TransparentMode=\"Alpha\"><State Left=\"20\" Top=\"10\" Width=\"10\" Height=\"10\"/></Part>");
    ASSERT_NE(item, nullptr);
    TSkinItemState *tooWide = item->GetPart(0)->StateAt(0);
    EXPECT_NE(tooWide->GetBitmap(), nullptr);
    EXPECT_EQ(tooWide->GetWidth(), 0);   // wider than the image: emptied by the check
    EXPECT_EQ(tooWide->GetHeight(), 0);
    EXPECT_TRUE(tooWide->RectChecked);
    TSkinItemState *opaque = item->GetPart(0)->StateAt(1);
    TBitmap *bitmap = opaque->GetBitmap();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->PixelFormat(), pf32bit);
    EXPECT_TRUE(opaque->AlphaFixed);
    EXPECT_EQ(AlphaAt(bitmap, 5, 5), 255);   // the image's opaque copy
    TSkinItemState *blended = item->GetPart(1)->StateAt(0);
    EXPECT_NE(blended->GetBitmap(), bitmap);
    EXPECT_FALSE(blended->AlphaFixed);
    EXPECT_EQ(AlphaAt(blended->GetBitmap(), 5, 5), 0);   // the image itself keeps its alpha
    EXPECT_EQ(AlphaAt(blended->GetBitmap(), 25, 15), 0);
}

TEST(SkinModel, SlicesDrawNineSlicedAndCopyTheirPixels)
{
    TSkinFolder f;
    // 12 x 12: a 2-pixel red frame around green; a second slice keyed on its blue pixels
    std::vector<uint32_t> px(144);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) px[y * 12 + x] = (x < 2 || y < 2 || x >= 10 || y >= 10) ? 0xFFFF0000u : 0xFF00FF00u;
    TFixtureSkin::WriteBmp24(f.Dir / L"slices.bmp", 12, 12, px);
    TSkinItem *item = f.LoadItem(L"Sliced", "<Graphic Name=\"slices.bmp\"/><Slice Id=\"frame\" rect=\"0,0,12,12\">"
                                            "<Margins Left=\"2\" Top=\"2\" Right=\"2\" Bottom=\"2\"/></Slice>"
                                            "<Slice Id=\"inner\" Left=\"2\" Top=\"2\" Width=\"8\" Height=\"8\" TransparentColor=\"clLime\"/>");
    ASSERT_NE(item, nullptr);
    TSkinItemSlice *frame = item->Slices.Find(L"frame");
    TSkinItemSlice *inner = item->Slices.Find(L"inner");
    ASSERT_TRUE(frame && inner);
    EXPECT_EQ(frame->Width(), 12);
    EXPECT_FALSE(frame->Equals(inner));
    TSkinItemSlice same(item);
    same.Assign(frame);
    EXPECT_TRUE(frame->Equals(&same));
    same.SetWidth(5);
    EXPECT_EQ(same.Rect, TRect(0, 0, 5, 12));
    EXPECT_FALSE(frame->Equals(&same));

    TBitmap canvas(40, 30, pf24bit);
    canvas.Canvas()->Brush()->SetColor(clWhite);
    canvas.Canvas()->FillRect(TRect(0, 0, 40, 30));
    frame->Draw(canvas.Canvas(), TRect(5, 5, 35, 25));
    EXPECT_EQ(canvas.Canvas()->Pixels(5, 5), clRed);     // corner at natural size
    EXPECT_EQ(canvas.Canvas()->Pixels(6, 15), clRed);    // left edge, stretched downwards
    EXPECT_EQ(canvas.Canvas()->Pixels(7, 7), clLime);    // the centre starts after the 2-pixel margin
    EXPECT_EQ(canvas.Canvas()->Pixels(20, 15), clLime);
    EXPECT_EQ(canvas.Canvas()->Pixels(34, 24), clRed);
    EXPECT_EQ(canvas.Canvas()->Pixels(4, 4), clWhite);
    inner->Draw(canvas.Canvas(), TRect(0, 0, 8, 8));     // all green, keyed out
    EXPECT_EQ(canvas.Canvas()->Pixels(0, 0), clWhite);

    TBitmap copy;
    copy.Assign(inner);
    EXPECT_EQ(copy.Width(), 8);
    EXPECT_EQ(copy.Height(), 8);
    EXPECT_EQ(copy.Canvas()->Pixels(0, 0), clLime);
    EXPECT_EQ(copy.TransparentColor(), clLime);
    TBitmap whole;
    whole.Assign(frame);
    EXPECT_EQ(whole.Canvas()->Pixels(0, 0), clRed);
    EXPECT_EQ(whole.Canvas()->Pixels(5, 5), clLime);
    TIcon icon;
    EXPECT_THROW(icon.Assign(frame), EConvertError);
}
