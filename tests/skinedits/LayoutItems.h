// Button-edit items whose part layout the two rules decide differently: written into the fixture
// skin and checked by the layout table.
#pragma once
#include "FixtureSkin.h"
#include <string>
#include <vector>

namespace se {

struct TLayoutPart {
    const wchar_t *Name;
    int States;
};

struct TLayoutCase {
    const wchar_t *Item;
    std::vector<TLayoutPart> Parts;
    bool ButtonFirst;   // the layout rule
    int Applied;        // the part the control takes its look from
    int Frame, Body, Glyph;
};

inline const std::vector<TLayoutCase> &LayoutCases()
{
    static const std::vector<TLayoutCase> cases = {
        {L"LayNormal", {{L"", 4}, {L"", 4}, {L"", 2}}, false, 0, 0, 1, 2},
        {L"LayButtonFirst", {{L"Button", 4}, {L"", 2}, {L"", 2}}, true, 2, 2, 0, 1},
        {L"LayFrameNamed", {{L"button", 3}, {L"", 2}, {L"Frame", 4}}, true, 2, 2, 0, 1},
        // Part 2 has three states and another name: the layout stays normal, the applied part is 2.
        {L"LayDisagree", {{L"Button", 4}, {L"", 2}, {L"", 3}}, false, 2, 0, 1, 2},
        {L"LayTwoStates", {{L"Button", 2}, {L"", 2}, {L"", 2}}, false, 0, 0, 1, 2},
    };
    return cases;
}

// State 0 colour of part P of case C ($00BBGGRR), distinct across the table.
inline int32_t LayoutColor(int C, int P, int State = 0)
{
    static const int32_t base[3] = {0x2060C0, 0xC06020, 0x20A040};
    return base[P] + C * 0x080808 + State * 0x101010;
}

inline void AddLayoutItems(TFixtureSkin &Skin)
{
    const auto &cases = LayoutCases();
    for (int c = 0; c < (int)cases.size(); ++c) {
        auto &item = Skin.AddItem(cases[c].Item);
        for (int p = 0; p < (int)cases[c].Parts.size(); ++p) {
            const bool glyph = p == cases[c].Glyph;
            auto &part = item.AddPart(p).Size(glyph ? 6 : 16, glyph ? 6 : 16);
            for (int s = 0; s < cases[c].Parts[p].States; ++s) part.AddState(LayoutColor(c, p, s));
            if (!glyph) part.Margins(2);
            if (*cases[c].Parts[p].Name) part.Attr(std::wstring(L"Name=\"") + cases[c].Parts[p].Name + L"\"");
        }
    }
}

} // namespace se
