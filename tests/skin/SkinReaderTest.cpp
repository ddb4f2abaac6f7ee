// Reading skin documents: one row per rule of the format.
#include "SkinTestUtil.h"
#include <functional>

namespace {

// One rule of the format: the trace label, extra attributes placed inside the Item start tag, the
// XML placed inside the Item, and the check run on the item that was read.
struct TReaderRow {
    const char *Rule;
    const char *ItemAttrs;
    const char *ItemXml;
    std::function<void(TSkinItem &)> Check;
};

// PartAt looks parts up by index, not by id. On a missing part it throws instead of returning
// null, so the check lambda never dereferences null, and the test stops at that row with a
// failure.
TSkinItemPart &PartNo(TSkinItem &item, int index)
{
    TSkinItemPart *p = item.PartAt(index);
    if (!p) throw std::runtime_error("missing part");
    return *p;
}

// Finds the part by index through PartNo, then the state by index within it, and throws when
// either is missing.
TSkinItemState &StateNo(TSkinItem &item, int part, int state)
{
    TSkinItemState *s = PartNo(item, part).StateAt(state);
    if (!s) throw std::runtime_error("missing state");
    return *s;
}

// EachRuleOfTheFormat loads each row into a fresh folder. Each lambda states what the reader must
// have produced for that row's XML.
const TReaderRow kReaderRows[] = {
    {"part ids run from PartIdStart; an explicit id moves the counter", "PartIdStart=\"10\"",
     "<Part/><Part id=\"20\"/><Part/>",
     [](TSkinItem &i) {
         EXPECT_EQ(PartNo(i, 0).Id, 10);
         EXPECT_EQ(PartNo(i, 1).Id, 20);
         // The explicit id 20 moved the counter, so the next part without an id gets 21, not 11.
         EXPECT_EQ(PartNo(i, 2).Id, 21);
     }},
    {"three parts without ids from PartIdStart 10", "PartIdStart=\"10\"", "<Part/><Part/><Part/>",
     [](TSkinItem &i) {
         EXPECT_EQ(PartNo(i, 2).Id, 12);
         // GetPart looks up by id and PartAt by index: id 11 is the second part, at index 1.
         EXPECT_EQ(i.GetPart(11), i.PartAt(1));
     }},
    {"empty parts are blank, parts with an attribute or a comment are not", "",
     "<Part/><Part> </Part><Part id=\"3\"/><Part><!--c--></Part>",
     [](TSkinItem &i) {
         EXPECT_TRUE(PartNo(i, 0).Blank);
         EXPECT_TRUE(PartNo(i, 1).Blank);   // the model drops whitespace-only text
         EXPECT_FALSE(PartNo(i, 2).Blank);
         // An attribute alone makes a part non-blank, even though the part has no states.
         EXPECT_FALSE(PartNo(i, 2).HasStates());
         // A comment child alone is enough to make a part non-blank.
         EXPECT_FALSE(PartNo(i, 3).Blank);
     }},
    {"a state continues diagonally from the previous one", "",
     "<Part><State Left=\"0\" Top=\"0\" Right=\"20\" Bottom=\"15\"/><State/><State Width=\"5\" Height=\"6\"/></Part>",
     [](TSkinItem &i) {
         EXPECT_EQ(StateNo(i, 0, 0).ImageRect, TRect(0, 0, 20, 15));
         // A state without coordinates starts at the previous state's bottom-right corner (20,15)
         // with zero size, so it is empty.
         EXPECT_EQ(StateNo(i, 0, 1).ImageRect, TRect(20, 15, 20, 15));
         EXPECT_TRUE(StateNo(i, 0, 1).IsEmpty());
         // Width and height are measured from that same corner: 20+5=25 and 15+6=21.
         EXPECT_EQ(StateNo(i, 0, 2).ImageRect, TRect(20, 15, 25, 21));
     }},
    {"Stretch is read when FillMode is absent; True/False are modes 2/1", "",
     "<Part Stretch=\"True\"/><Part Stretch=\"False\"/><Part FillMode=\"tile\" Stretch=\"True\"/>"
     "<Part FillMode=\"HCENTERTILE\"/><Part FillMode=\"sideways\"/>",
     [](TSkinItem &i) {
         // Stretch True gives 2 and False gives 1. FillMode wins over Stretch (tile is 4), its
         // names match in any case (HCENTERTILE is 5), and an unknown word gives 0.
         EXPECT_EQ(PartNo(i, 0).FillMode, 2);
         EXPECT_EQ(PartNo(i, 1).FillMode, 1);
         EXPECT_EQ(PartNo(i, 2).FillMode, 4);
         EXPECT_EQ(PartNo(i, 3).FillMode, 5);
         EXPECT_EQ(PartNo(i, 4).FillMode, 0);
     }},
    {"a transparent colour alone gives mode 1; TransparentMode is read after it", "",
     "<Part TransparentColor=\"clWhite\"/><Part TransparentColor=\"clWhite\" TransparentMode=\"Alpha\"/><Part/>",
     [](TSkinItem &i) {
         // A colour without a mode gives mode 1. With Alpha the mode is 2 and the colour is still
         // kept. With neither attribute the mode is 0 and the colour is clFuchsia.
         EXPECT_EQ(PartNo(i, 0).TransparentMode, 1);
         EXPECT_EQ(PartNo(i, 0).TransparentColor, clWhite);
         EXPECT_EQ(PartNo(i, 1).TransparentMode, 2);
         EXPECT_EQ(PartNo(i, 1).TransparentColor, clWhite);
         EXPECT_EQ(PartNo(i, 2).TransparentMode, 0);
         EXPECT_EQ(PartNo(i, 2).TransparentColor, clFuchsia);
     }},
    {"a state's transparency lands on its part; the part's own attributes come last", "",
     "<Part TransparentMode=\"Alpha\"><State TransparentColor=\"clRed\"/></Part>"
     "<Part><State TransparentColor=\"clRed\" TransparentMode=\"Mask\"/></Part>",
     [](TSkinItem &i) {
         // The state's red lands on part 0, but the part's own Alpha attribute, applied last,
         // leaves mode 2. In part 1 the state's Mask gives mode 1.
         EXPECT_EQ(PartNo(i, 0).TransparentColor, clRed);
         EXPECT_EQ(PartNo(i, 0).TransparentMode, 2);
         EXPECT_EQ(PartNo(i, 1).TransparentMode, 1);
     }},
    {"font style words in any case and order; a Font without them sets the empty style", "",
     "<Part><Font Name=\"Arial\" Size=\"9\" Color=\"clRed\" Style=\"UNDERLINE, Bold\" Charset=\"RUSSIAN_CHARSET\"/>"
     "<State/><State><Font Size=\"12\" Charset=\"186\"/></State></Part><Part><Font Style=\"heavy\"/></Part><Part/>",
     [](TSkinItem &i) {
         const TSkinFont &f = PartNo(i, 0).Font;
         EXPECT_EQ(f.Name, L"Arial");
         EXPECT_EQ(f.Size, 9);
         EXPECT_EQ(f.Color, clRed);
         // RUSSIAN_CHARSET is read by name as 204. State 1 below gives the charset as a plain
         // number, 186.
         EXPECT_EQ(f.Charset, 204);
         EXPECT_TRUE(f.HasStyle && f.Loaded);
         // Style words match in any case and in any order.
         EXPECT_EQ(f.Style, TFontStyles({fsUnderline, fsBold}));
         // state 0 takes the part's font; state 1 reads its own over the copy of state 0's
         EXPECT_EQ(StateNo(i, 0, 0).Font.Name, L"Arial");
         EXPECT_EQ(StateNo(i, 0, 1).Font.Size, 12);
         EXPECT_EQ(StateNo(i, 0, 1).Font.Charset, 186);
         EXPECT_TRUE(StateNo(i, 0, 1).Font.Name.empty());
         // A Font whose style word is unknown ("heavy") still marks the style as set, with no
         // styles in it.
         EXPECT_TRUE(PartNo(i, 1).Font.HasStyle);
         EXPECT_TRUE(PartNo(i, 1).Font.Style.Empty());
         // A part with no Font element leaves HasStyle and Loaded false and the colour at clNone.
         EXPECT_FALSE(PartNo(i, 2).Font.HasStyle);
         EXPECT_FALSE(PartNo(i, 2).Font.Loaded);
         EXPECT_EQ(PartNo(i, 2).Font.Color, clNone);
     }},
    {"a Frame element names the sides drawn; without one all four", "",
     "<Part><State><Frame top=\"True\"/></State><State/></Part>",
     [](TSkinItem &i) {
         // Only the sides set to True are drawn, here just the top.
         const TSkinFrames &f = StateNo(i, 0, 0).Frames;
         EXPECT_TRUE(f.Top);
         EXPECT_FALSE(f.Left || f.Right || f.Bottom);
         // A state without a Frame element draws all four sides.
         EXPECT_TRUE(StateNo(i, 0, 1).Frames.AllSides());
     }},
    {"animation frames stacked downwards; frames outside the strip give the rectangle", "",
     "<Part><State Width=\"16\" Height=\"16\"><Animation FrameCount=\"4\" Arrange=\"Vertical\"/></State>"
     "<State><Animation FrameCount=\"3\" Arrange=\"Horizontal\" FrameDelay=\"40\"/></State><State/></Part>",
     [](TSkinItem &i) {
         const TSkinAnimation &a = StateNo(i, 0, 0).Animation;
         const TRect r(0, 0, 16, 16);
         // Vertical frames step down by the rectangle's height, so frame 2 starts at 2*16=32.
         EXPECT_EQ(a.FrameRect(2, r), TRect(0, 32, 16, 48));
         // Indexes outside 0..FrameCount-1, here 4 and -1, return the rectangle unchanged.
         EXPECT_EQ(a.FrameRect(4, r), r);
         EXPECT_EQ(a.FrameRect(-1, r), r);
         // Horizontal frames step right instead, so frame 2 starts at x=32.
         EXPECT_EQ(StateNo(i, 0, 1).Animation.FrameRect(2, r), TRect(32, 0, 48, 16));
         EXPECT_EQ(StateNo(i, 0, 1).Animation.FrameDelay, 40);
         // Without an Animation element a state has one frame with a delay of 10.
         EXPECT_EQ(StateNo(i, 0, 2).Animation.FrameCount, 1);
         EXPECT_EQ(StateNo(i, 0, 2).Animation.FrameDelay, 10);
     }},
    {"placement: RelPos 6 inside (0,0,200,100); absent gives 9, non-numeric 255", "",
     "<Part><Position RelPos=\"6\" X=\"5\" Width=\"20\" Y=\"2\" Y2=\"3\"/></Part>"
     "<Part X=\"4\"/><Part RelPos=\"right\"/><Part RelPos=\"0\"/><Part/>",
     [](TSkinItem &i) {
         // RelPos 6 with X 5 and Width 20 sets the box against the right edge: left 200-5-20=175,
         // right 195. Y 2 and Y2 3 give top 2 and bottom 100-3=97.
         EXPECT_EQ(PartNo(i, 0).Position.CalcRect(TRect(0, 0, 200, 100)), TRect(175, 2, 195, 97));
         // Coordinates without RelPos give 9 and count as defined. A word gives 255 and is
         // undefined. An explicit 0 is defined, and a part with no placement attributes is
         // undefined.
         EXPECT_EQ(PartNo(i, 1).Position.RelPos, 9);
         EXPECT_TRUE(PartNo(i, 1).Position.IsDefined());
         EXPECT_EQ(PartNo(i, 2).Position.RelPos, 255);
         EXPECT_FALSE(PartNo(i, 2).Position.IsDefined());
         EXPECT_TRUE(PartNo(i, 3).Position.IsDefined());
         EXPECT_FALSE(PartNo(i, 4).Position.IsDefined());
     }},
    {"one Margins child: destination copies source; the second is the destination; a third is ignored", "",
     "<Part><State><Margins Left=\"1\" Top=\"2\" Right=\"3\" Bottom=\"4\"/></State>"
     "<State><Margins Left=\"5\"/><Margins Left=\"6\"/><Margins Left=\"7\"/><Spaces Left=\"2\" Right=\"3\"/></State>"
     "<State/></Part>",
     [](TSkinItem &i) {
         // With a single Margins child, the source and destination margins both take its values.
         const TSkinItemState &s0 = StateNo(i, 0, 0);
         EXPECT_EQ(s0.SourceMargins.Left, 1);
         EXPECT_EQ(s0.DestMargins.Bottom, 4);
         EXPECT_EQ(StateNo(i, 0, 1).SourceMargins.Left, 5);
         // With several Margins, the first is the source and the second the destination; the third
         // (Left 7) is dropped.
         EXPECT_EQ(StateNo(i, 0, 1).DestMargins.Left, 6);
         EXPECT_EQ(StateNo(i, 0, 1).Spaces.Right, 3);
         // the source margins carry over to the next state, the destination ones do not
         EXPECT_EQ(StateNo(i, 0, 2).SourceMargins.Left, 5);
         // The next state with no margins inherits the source margins but not the destination
         // ones.
         EXPECT_TRUE(StateNo(i, 0, 2).DestMargins.IsEmpty());
     }},
    {"state children: colour text, alignment, pen, brush, shadow; vocabularies fall back to 0", "",
     "<Part><State type=\"Box\"><Color>clBlue</Color><Alignment>2</Alignment><Pen Color=\"clRed\" Style=\"dashdot\"/>"
     "<Brush Style=\"diagcross\" Color=\"$00FF00\"/><Shadow X=\"2\" Y=\"2\" Color=\"clGray\"/></State>"
     "<State type=\"blob\"><Color></Color><Pen/><Brush Style=\"clear\"/><Shadow X=\"1\" style=\"fancy\"/></State>"
     "<State type=\"roundrect\"><Shadow style=\"Double\" X2=\"3\"/></State></Part>",
     [](TSkinItem &i) {
         const TSkinItemState &s = StateNo(i, 0, 0);
         // Type names match in any case: Box is 1, roundrect 2, and an unknown word such as blob
         // is 0.
         EXPECT_EQ(s.StateType, 1);
         EXPECT_EQ(s.Color, clBlue);
         EXPECT_EQ(s.Alignment, 2);
         // The pen style dashdot reads as 3, and the width defaults to 1 when it is not given.
         EXPECT_EQ(s.Pen.Style, 3);
         EXPECT_EQ(s.Pen.Width, 1);
         // diagcross is brush style 7, and the $ prefix makes $00FF00 hexadecimal.
         EXPECT_EQ(s.Brush.Style, 7);
         EXPECT_EQ(s.Brush.Color, 0x00FF00);
         EXPECT_EQ(s.Shadow.Style, 1);   // an absent style is "offset"
         EXPECT_TRUE(s.Shadow.IsSet());
         const TSkinItemState &t = StateNo(i, 0, 1);
         EXPECT_EQ(t.StateType, 0);
         // Empty Color text leaves clNone, and an empty Pen element counts as not set.
         EXPECT_EQ(t.Color, clNone);
         EXPECT_FALSE(t.Pen.IsSet());
         // clear is brush style 1; the unknown shadow style fancy falls back to 0.
         EXPECT_EQ(t.Brush.Style, 1);
         EXPECT_EQ(t.Shadow.Style, 0);
         EXPECT_EQ(StateNo(i, 0, 2).StateType, 2);
         // The shadow style Double is 2.
         EXPECT_EQ(StateNo(i, 0, 2).Shadow.Style, 2);
         // The part reports clBlue, the colour read into its first state.
         EXPECT_EQ(PartNo(i, 0).GetColor(), clBlue);
     }},
    {"part attributes: name, switches, language, size keeping, shape, padding, own image", "",
     "<Part Name=\"btnOk\" Visible=\"0\" Enabled=\"false\" LangID=\"$409\" KeepingSize=\"window\">"
     "<Shape type=\"RoundRect\" width=\"6\" height=\"7\"/><Padding Left=\"3\" Scale=\"false\"/>"
     "<Graphic Name=\"a.png\"/><Graphic Name=\"b.bmp\" Type=\"bmp\"/></Part>"
     "<Part KeepingSize=\"client\"><Shape type=\"Ellipse\" width=\"6\"/></Part>",
     [](TSkinItem &i) {
         const TSkinItemPart &p = PartNo(i, 0);
         EXPECT_EQ(p.Name, L"btnOk");
         EXPECT_FALSE(p.Visible);
         EXPECT_FALSE(p.Enabled);
         // The $ prefix makes $409 hexadecimal, 0x409.
         EXPECT_EQ(p.LangID, 0x409);
         EXPECT_EQ(p.KeepingSize, kstWindow);
         EXPECT_EQ(p.Shape.Type, fstRoundRect);
         EXPECT_EQ(p.Shape.Width, 6);
         EXPECT_EQ(p.Shape.Height, 7);
         EXPECT_EQ(p.Padding.Left, 3);
         // Of two Graphic children the last one wins, and its explicit Type is kept.
         EXPECT_EQ(p.Graphic.Name, L"b.bmp");
         EXPECT_EQ(p.Graphic.Type, L"bmp");
         EXPECT_EQ(PartNo(i, 1).KeepingSize, kstClient);
         EXPECT_EQ(PartNo(i, 1).Shape.Type, fstEllipse);
         EXPECT_EQ(PartNo(i, 1).Shape.Width, 0);   // corner sizes only for round rectangles
     }},
    {"slices: rectangle attributes first, \"rect\" only when they are empty; the last Margins decides", "",
     "<Slice Id=\"a\" Left=\"1\" Top=\"2\" Width=\"3\" Height=\"4\" rect=\"9,9,9,9\"><Margins Left=\"1\"/>"
     "<Margins Left=\"2\"/></Slice><Slice Id=\"b\" rect=\"5,6,7,8\" TransparentColor=\"clLime\"/>"
     "<Slice Id=\"c\" rect=\"5,6,7\"/>",
     [](TSkinItem &i) {
         ASSERT_EQ(i.Slices.Count(), 3);
         // Left/Top/Width/Height give (1,2,4,6), and the rect attribute is ignored because those
         // are not empty. The second Margins sets Left to 2.
         EXPECT_EQ(i.Slices.Items(0)->Rect, TRect(1, 2, 4, 6));
         EXPECT_EQ(i.Slices.Items(0)->Margins.Left, 2);
         // A slice without TransparentColor keeps clDefault.
         EXPECT_EQ(i.Slices.Items(0)->TransparentColor, clDefault);
         // Find matches ids in any case. rect is read as left, top, width, height: 5+7=12 and
         // 6+8=14.
         EXPECT_EQ(i.Slices.Find(L"B")->Rect, TRect(5, 6, 12, 14));
         EXPECT_EQ(i.Slices.Items(1)->TransparentColor, clLime);
         // A rect with only three numbers does not parse, so slice c stays empty.
         EXPECT_TRUE(i.Slices.Items(2)->Empty());
     }},
    {"a later MapList replaces an earlier one", "",
     "<MapList><Map Id=\"1\" Mapto=\"2\"/></MapList><MapList><X Id=\"1\" Mapto=\"3\"/><Y Id=\"4\" LangId=\"7\" Mapto=\"5\"/></MapList>"
     "<Part/><Part/><Part/><Part/>",
     [](TSkinItem &i) {
         ASSERT_TRUE(i.MapList);
         // Only the second list's two entries survive, and its child elements are read whatever
         // their names.
         ASSERT_EQ(i.MapList->Entries.size(), 2u);
         // Id 1 now maps to 3, and the part with id 3 sits at index 3.
         EXPECT_EQ(i.GetPart(1), i.PartAt(3));
     }},
};

} // namespace

TEST(SkinReader, EachRuleOfTheFormat)
{
    int n = 0;
    for (const TReaderRow &row : kReaderRows) {
        SCOPED_TRACE(row.Rule);
        TSkinFolder folder;
        // Each row gets its own folder and a distinct item name, T1, T2 and so on.
        const std::wstring name = L"T" + std::to_wstring(++n);
        TSkinItem *item = folder.LoadItem(name, row.ItemXml, row.ItemAttrs);
        ASSERT_NE(item, nullptr);
        row.Check(*item);
    }
}

TEST(SkinReader, ItemNamesDefaultsAndDocumentImage)
{
    TSkinFolder folder;
    folder.Doc(L"Panel", "<Root><Graphic Name=\"doc.png\"/><Item><Part/></Item><Item name=\"Other\" InheritFrom=\"Panel\"/>"
                         "<Ignored/></Root>");
    folder.Open();
    // The item is asked for in upper case. The unnamed Item takes the name exactly as it was asked
    // for.
    TSkinItem *panel = folder.Engine->FindItem(L"PANEL");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->Name, L"PANEL");   // named as its document was asked for
    // Reading the PANEL document also cached its second, named Item. That item is found under
    // OTHER with no document of that name, and the unknown Ignored element did not stop the
    // reading.
    TSkinItem *other = folder.Engine->FindCachedItem(L"OTHER");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->InheritFromName, L"Panel");
    ASSERT_NE(panel->GetImage(), nullptr);
    EXPECT_EQ(panel->GetImage()->Name, L"doc.png");
    // The Graphic at document level becomes the item's image, and a part with no Graphic of its
    // own shares that image.
    EXPECT_EQ(panel->PartAt(0)->GetImage(), panel->GetImage());
}

TEST(SkinReader, DocumentsThatLoadNothing)
{
    TSkinFolder folder;
    folder.Doc(L"OnlyGraphic", "<Skin><Graphic Name=\"x.png\"/></Skin>");
    folder.Doc(L"Broken", "<Skin><Item name=\"Broken\"><Part></Skin>");
    folder.Doc(L"Empty", "");
    folder.Open();
    // A document with no Item, a truncated document, an empty file and an absent file each load
    // nothing and register no item.
    for (const wchar_t *name : {L"OnlyGraphic", L"Broken", L"Empty", L"Missing"}) {
        SCOPED_TRACE(Narrow(name));
        EXPECT_FALSE(folder.Engine->LoadSkinFile(name));
        EXPECT_EQ(folder.Engine->FindItem(name), nullptr);
    }
    // Failed loads leave no entry in Files.
    EXPECT_TRUE(folder.Engine->Files.empty());
}

TEST(SkinReader, ValueTextConversions)
{
    struct TRectRow {
        const wchar_t *Text;
        bool Result;
        TRect Rect;
    };
    // Text is left,top,width,height: 1,2,3,4 gives right 1+3=4 and bottom 2+4=6. A failed parse
    // keeps the fields read before the failure (1,2,3 sets right 4 but no bottom). A leading
    // letter or a negative number keeps nothing. $10 is hexadecimal 16.
    const TRectRow rects[] = {
        {L"1,2,3,4", true, TRect(1, 2, 4, 6)},
        {L"1,2,3", false, TRect(1, 2, 4, 0)},
        {L"1,,3,4", false, TRect(1, 0, 0, 0)},
        {L"a,2,3,4", false, TRect()},
        {L"-1,2,3,4", false, TRect()},
        {L"$10,2,3,4", true, TRect(16, 2, 19, 6)},
        {L"", false, TRect()},
    };
    for (const TRectRow &row : rects) {
        SCOPED_TRACE(Narrow(row.Text));
        TRect r;
        EXPECT_EQ(ParseRectText(row.Text, r), row.Result);
        EXPECT_EQ(r, row.Rect);
    }
    // The type is the text after the last dot in the file-name part. A dot in a folder name or a
    // drive colon does not count, case is kept, and a trailing dot gives an empty type.
    const std::pair<const wchar_t *, const wchar_t *> types[] = {
        {L"a.b\\c", L""}, {L"x.png", L"png"}, {L"dir.v2\\x.PNG", L"PNG"}, {L"c:x", L""}, {L"noext", L""}, {L"a.", L""},
    };
    for (const auto &[name, type] : types) EXPECT_EQ(ExtractImageType(name), type) << Narrow(name);
}

TEST(SkinReader, ValueClassesAssignAndApply)
{
    TSkinFont never;
    TFont font;
    font.SetName(L"Tahoma");
    font.SetStyle({fsBold});
    font.SetColor(clGreen);
    never.ApplyTo(&font);   // a font never read changes nothing, not even the style
    EXPECT_EQ(font.Style(), TFontStyles({fsBold}));
    EXPECT_EQ(font.Color(), clGreen);

    TSkinFont read;
    read.SetStyle({});
    read.Size = 14;
    read.Color = clRed;
    read.ApplyTo(&font);   // an empty style that was set removes bold
    EXPECT_TRUE(font.Style().Empty());
    EXPECT_EQ(font.Size(), 14);
    // Fields left unset, such as the name, keep the target's own value.
    EXPECT_EQ(font.Name(), L"Tahoma");
    EXPECT_EQ(font.Color(), clRed);

    TSkinFont copy;
    copy.Assign(&never);   // a copy always applies its style
    EXPECT_TRUE(copy.HasStyle);
    EXPECT_FALSE(copy.Loaded);
    TSkinFont fromFont;
    // Reading from a TFont copies its values but does not mark the copy as Loaded.
    fromFont.Assign(&font);
    EXPECT_EQ(fromFont.Name, L"Tahoma");
    EXPECT_EQ(fromFont.Size, 14);
    EXPECT_FALSE(fromFont.Loaded);

    TSkinPen pen;
    pen.Style = 1;
    pen.Width = 3;
    TPen target;
    target.SetColor(clBlue);
    target.Assign(&pen);   // the colour stays (not set), style and width always
    EXPECT_EQ(target.Color(), clBlue);
    // Pen style 1 maps to psDash.
    EXPECT_EQ(target.Style(), psDash);
    EXPECT_EQ(target.Width(), 3);
    EXPECT_TRUE(pen.IsSet());

    TSkinBrush brush;
    brush.Color = clYellow;
    brush.Style = 1;
    TBrush b;
    b.Assign(&brush);
    EXPECT_EQ(b.Color(), clYellow);
    // Brush style 1 maps to bsClear.
    EXPECT_EQ(b.Style(), bsClear);

    TSkinFrames frames;
    // TSkinFrames cannot take a pen, and the mismatch throws EConvertError.
    EXPECT_THROW(frames.Assign(&pen), EConvertError);

    // The constructor argument sets DefaultScale, which Assign carries over together with the
    // margins.
    TBorderMargins m(true), n;
    m.Left = 4;
    n.Assign(&m);
    EXPECT_EQ(n.Left, 4);
    EXPECT_TRUE(n.DefaultScale);
}
