// Flat-colour fixture skins for exact pixel checks. Every state of a part is a rectangle of one
// colour in its item's image (optionally with a one-pixel marker at its top-left corner), so a
// test knows which colour each look paints.
//
//   TTempDir dir;
//   TFixtureSkin skin(dir.Path);
//   skin.AddItem(L"Button").AddPart().Size(20, 10).Colors({clRed, clLime, clBlue, clGray}).Margins(2);
//   skin.AddItem(L"CheckBox", L"CheckBox").AddPart(0).Colors({clGreen}).AddPart(1).Colors({clMaroon});
//   skin.AddItem(L"MainForm", L"MainForm").AddPart(0).Size(40, 30).Colors({clNavy, clBlue}).Marker(clYellow);
//   skin.Write();   // Controls.xml (Button), CheckBox.xml, MainForm.xml and one PNG per item
//
// Images: parts are stacked downwards in the item's image, the states of a part side by side.
// PNG images are 32-bit with alpha 0 outside the states; Bmp() writes a 24-bit BMP instead, with
// clFuchsia outside the states.
#pragma once
#include <windows.h>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

class TFixtureSkin {
public:
    using TColorRef = int32_t;   // TColor byte order ($00BBGGRR)
    static constexpr TColorRef NoColor = 0x1FFFFFFF;   // clNone
    struct Item;

    struct State {
        TColorRef Color = NoColor;    // NoColor: the state's rectangle stays transparent
        TColorRef Marker = NoColor;   // one pixel at the top-left corner
        int Width = 0, Height = 0;    // 0: the part's size
        std::wstring Attrs;           // extra attributes of <State>, e.g. L"type=\"box\""
        std::wstring Children;        // XML inside <State>
    };

    struct Part {
        int Id = -1;                  // -1: written without "id" (the running counter applies)
        int Width = 16, Height = 16;  // size of its states
        bool Blank = false;           // written as <Part/>
        std::vector<State> States;
        std::wstring Attrs, Children;

        Part &Size(int W, int H) { Width = W; Height = H; return *this; }
        // One state per colour.
        Part &Colors(std::initializer_list<TColorRef> List);
        Part &AddState(TColorRef Color, int W = 0, int H = 0);
        // A marker on every state written so far.
        Part &Marker(TColorRef Color);
        // Source margins (and destination margins, one Margins element) on every state so far.
        Part &Margins(int All);
        // The state colours also as <Color> text (the part's colour, shape states' colour).
        Part &ColorText();
        Part &Attr(const std::wstring &Text) { Attrs += L" " + Text; return *this; }
        Part &Child(const std::wstring &Xml) { Children += Xml; return *this; }
        // Extra attributes / children of the last state.
        Part &StateAttr(const std::wstring &Text);
        Part &StateChild(const std::wstring &Xml);
        // Adds another part to the same item (chaining).
        Part &AddPart(int Id = -1);

        Item *Owner = nullptr;
    };

    struct Item {
        std::wstring Name;
        std::wstring Document;        // the document (file name without ".xml") holding it
        std::wstring Image;           // image file name; default Name + ".png" / ".bmp"
        bool BmpImage = false;
        std::wstring Attrs, Children;
        std::deque<Part> Parts;

        Part &AddPart(int Id = -1);
        Item &Bmp() { BmpImage = true; return *this; }
        Item &Attr(const std::wstring &Text) { Attrs += L" " + Text; return *this; }
        Item &Child(const std::wstring &Xml) { Children += Xml; return *this; }
    };

    // Folder: where Write puts the files (created when missing); with or without a trailing "\".
    explicit TFixtureSkin(std::wstring Folder);
    // An item in Document (default "Controls"); items keep their order inside a document.
    Item &AddItem(const std::wstring &Name, const std::wstring &Document = L"Controls");
    // Writes every document and every item's image.
    void Write();

    // Literal files: an XML document (".xml" added when Name has no extension) and plain images.
    void WriteDocument(const std::wstring &Name, const std::string &Xml) const;
    void WriteSolidImage(const std::wstring &Name, int Width, int Height, TColorRef Color) const;
    std::wstring Path(const std::wstring &Name) const { return FFolder + Name; }
    const std::wstring &Folder() const { return FFolder; }

    // Image files from 32-bit pixels ($AARRGGBB, rows top-down).
    static void WritePng(const std::wstring &Path, int Width, int Height, const std::vector<uint32_t> &Pixels);
    static void WriteBmp24(const std::wstring &Path, int Width, int Height, const std::vector<uint32_t> &Pixels);
    // $AARRGGBB of an opaque TColor.
    static uint32_t Argb(TColorRef Color);
    // Where the states of an item land in its image (Left, Top, Right, Bottom), part by part.
    static std::vector<std::vector<RECT>> Layout(const Item &I);

private:
    std::wstring FFolder;
    std::deque<Item> FItems;
};
