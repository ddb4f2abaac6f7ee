// Page text: runs the content stream (with form XObjects), positions every glyph, then groups
// glyphs into words, lines, blocks and paragraphs in reading order.
#include <windows.h>
#include <algorithm>
#include <cwctype>
#include <cmath>
#include <map>
#include <set>
#include "Fonts.h"
#include "PageText.h"
#include "PdfDocument.h"

namespace pdf {
namespace {

struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    Matrix operator*(const Matrix &m) const  // this then m
    {
        return {a * m.a + b * m.c, a * m.b + b * m.d, c * m.a + d * m.c, c * m.b + d * m.d, e * m.a + f * m.c + m.e, e * m.b + f * m.d + m.f};
    }
};

struct PlacedGlyph {
    double x, y;    // origin in upright page space
    double w, h;    // advance and font size
    int dir;        // 0, 1, 2, 3: quarter turns of the baseline
    std::wstring text;
    size_t order;
};

// Ligature characters become their letters, so words stay searchable.
std::wstring ExpandLigatures(const std::wstring &t)
{
    static const wchar_t *const kLig[] = {L"ff", L"fi", L"fl", L"ffi", L"ffl", L"st", L"st"};
    std::wstring out;
    for (wchar_t c : t) {
        if (c >= 0xFB00 && c <= 0xFB06) out += kLig[c - 0xFB00];
        else out += c;
    }
    return out;
}

struct GState {
    Matrix ctm;
    std::shared_ptr<Font> font;
    double size = 0, charSpace = 0, wordSpace = 0, scale = 1, leading = 0, rise = 0;
};

constexpr size_t kMaxGlyphs = 400000;
constexpr size_t kMaxOps = 5000000;

class Interpreter {
public:
    Interpreter(Document &doc, std::vector<PlacedGlyph> &out) : doc_(doc), out_(out) {}

    void Run(const std::string &content, const Object &resources, const Matrix &ctm, int depth)
    {
        if (depth > 8) return;
        std::vector<GState> stack;
        GState gs;
        gs.ctm = ctm;
        Matrix tm, tlm;
        std::vector<Object> ops;
        Lexer lex(content);
        for (;;) {
            if (++opCount_ > kMaxOps || out_.size() >= kMaxGlyphs) return;
            Token t = lex.Next();
            if (t.kind == Tok::End) break;
            if (t.kind == Tok::Error) continue;
            if (t.kind != Tok::Keyword) {
                Object o;
                if (ParseObjectFromToken(lex, t, o, false, 0)) {
                    if (ops.size() < 64) ops.push_back(std::move(o));
                } else {
                    ops.clear();
                }
                continue;
            }
            const std::string &op = t.text;
            auto num = [&](size_t i) { return i < ops.size() ? ops[i].Number() : 0.0; };
            if (op == "BI") {
                SkipInlineImage(lex);
            } else if (op == "q") {
                if (stack.size() < 256) stack.push_back(gs);
            } else if (op == "Q") {
                if (!stack.empty()) { gs = stack.back(); stack.pop_back(); }
            } else if (op == "cm" && ops.size() >= 6) {
                gs.ctm = Matrix{num(0), num(1), num(2), num(3), num(4), num(5)} * gs.ctm;
            } else if (op == "BT") {
                tm = tlm = Matrix();
            } else if (op == "Tf" && ops.size() >= 2) {
                gs.font = GetFont(resources, ops[0]);
                gs.size = num(1);
            } else if (op == "Tc" && ops.size() >= 1) {
                gs.charSpace = num(0);
            } else if (op == "Tw" && ops.size() >= 1) {
                gs.wordSpace = num(0);
            } else if (op == "Tz" && ops.size() >= 1) {
                gs.scale = num(0) / 100.0;
            } else if (op == "TL" && ops.size() >= 1) {
                gs.leading = num(0);
            } else if (op == "Ts" && ops.size() >= 1) {
                gs.rise = num(0);
            } else if ((op == "Td" || op == "TD") && ops.size() >= 2) {
                if (op == "TD") gs.leading = -num(1);
                tlm = Matrix{1, 0, 0, 1, num(0), num(1)} * tlm;
                tm = tlm;
            } else if (op == "Tm" && ops.size() >= 6) {
                tlm = tm = Matrix{num(0), num(1), num(2), num(3), num(4), num(5)};
            } else if (op == "T*") {
                tlm = Matrix{1, 0, 0, 1, 0, -gs.leading} * tlm;
                tm = tlm;
            } else if (op == "Tj" && ops.size() >= 1) {
                Show(gs, tm, ops[0].str);
            } else if (op == "'" && ops.size() >= 1) {
                tlm = Matrix{1, 0, 0, 1, 0, -gs.leading} * tlm;
                tm = tlm;
                Show(gs, tm, ops[0].str);
            } else if (op == "\"" && ops.size() >= 3) {
                gs.wordSpace = num(0);
                gs.charSpace = num(1);
                tlm = Matrix{1, 0, 0, 1, 0, -gs.leading} * tlm;
                tm = tlm;
                Show(gs, tm, ops[2].str);
            } else if (op == "TJ" && ops.size() >= 1 && ops[0].type == Type::Array) {
                for (auto &item : *ops[0].array) {
                    if (item.type == Type::String) {
                        Show(gs, tm, item.str);
                    } else if (item.IsNumber()) {
                        double shift = -item.Number() / 1000.0 * gs.size;
                        bool vertical = gs.font && gs.font->Vertical();
                        tm = (vertical ? Matrix{1, 0, 0, 1, 0, shift} : Matrix{1, 0, 0, 1, shift * gs.scale, 0}) * tm;
                    }
                }
            } else if (op == "Do" && ops.size() >= 1 && ops[0].type == Type::Name) {
                DoXObject(resources, ops[0].str, gs.ctm, depth);
            } else if (op == "BMC" || op == "BDC") {
                BeginMarked(resources, op == "BDC" && ops.size() >= 2 ? ops[1] : Object());
            } else if (op == "EMC") {
                EndMarked();
            }
            ops.clear();
        }
    }

private:
    void SkipInlineImage(Lexer &lex)
    {
        // Dictionary up to "ID", then binary data up to a whitespace-delimited "EI".
        for (int i = 0; i < 1000; ++i) {
            Token t = lex.Next();
            if (t.kind == Tok::End) return;
            if (t.kind == Tok::Keyword && t.text == "ID") break;
        }
        std::string_view d = lex.Data();
        size_t p = lex.Pos() + 1;
        while (p + 2 <= d.size()) {
            size_t e = d.find("EI", p);
            if (e == std::string_view::npos) { lex.SetPos(d.size()); return; }
            bool before = e > 0 && Lexer::IsSpace((unsigned char)d[e - 1]);
            bool after = e + 2 >= d.size() || Lexer::IsSpace((unsigned char)d[e + 2]);
            if (before && after) { lex.SetPos(e + 2); return; }
            p = e + 2;
        }
        lex.SetPos(d.size());
    }

    std::shared_ptr<Font> GetFont(const Object &resources, const Object &name)
    {
        Object fonts = doc_.Resolve(doc_.Resolve(resources).Get("Font"));
        const Object &ref = fonts.Get(name.str);
        if (ref.type == Type::Ref && doc_.DerivedCount() < 8192) {
            std::shared_ptr<void> &slot = doc_.Derived(ref.num);
            if (!slot) slot = Font::Load(doc_, ref);
            return std::static_pointer_cast<Font>(slot);
        }
        return Font::Load(doc_, ref);
    }

    void DoXObject(const Object &resources, const std::string &name, const Matrix &ctm, int depth)
    {
        Object xobjs = doc_.Resolve(doc_.Resolve(resources).Get("XObject"));
        const Object &ref = xobjs.Get(name);
        if (ref.type == Type::Ref && (active_.count(ref.num) || formCount_ > 10000)) return;
        Object xo = doc_.Resolve(ref);
        if (xo.type != Type::Stream || !xo.Get("Subtype").IsName("Form")) return;
        ++formCount_;
        std::string &body = doc_.Scratch(size_t(depth) + 1);  // one buffer per nesting depth
        if (!doc_.DecodeStream(xo, body)) return;
        Matrix m;
        Object mat = doc_.Resolve(xo.Get("Matrix"));
        if (mat.Size() == 6) m = Matrix{mat.At(0).Number(), mat.At(1).Number(), mat.At(2).Number(), mat.At(3).Number(), mat.At(4).Number(), mat.At(5).Number()};
        Object res = xo.Get("Resources").IsNull() ? resources : xo.Get("Resources");
        if (ref.type == Type::Ref) active_.insert(ref.num);
        Run(body, res, m * ctm, depth + 1);
        if (ref.type == Type::Ref) active_.erase(ref.num);
    }

    // Marked content with an ActualText: its glyphs read as that text, placed where they are.
    void BeginMarked(const Object &resources, const Object &props)
    {
        ++markedDepth_;
        if (actualDepth_ || markedDepth_ > 256) return;
        Object dict = props;
        if (props.type == Type::Name) dict = doc_.Resolve(doc_.Resolve(doc_.Resolve(resources).Get("Properties")).Get(props.str));
        const Object &text = dict.Get("ActualText");
        if (text.type != Type::String) return;
        actualDepth_ = markedDepth_;
        actualText_ = ExpandLigatures(TextString(text.str));
        actualGlyph_ = PlacedGlyph{};
        actualSeen_ = false;
    }

    void EndMarked()
    {
        if (markedDepth_ == 0) return;
        if (markedDepth_-- != actualDepth_) return;
        actualDepth_ = 0;
        if (!actualSeen_ || actualText_.empty() || out_.size() >= kMaxGlyphs) return;
        actualGlyph_.text = std::move(actualText_);
        actualGlyph_.order = out_.size();
        out_.push_back(std::move(actualGlyph_));
    }

    void Place(PlacedGlyph &&p)
    {
        if (!actualDepth_) {
            p.order = out_.size();
            if (out_.size() < kMaxGlyphs) out_.push_back(std::move(p));
            return;
        }
        if (!actualSeen_) {
            actualGlyph_ = p;
            actualSeen_ = true;
        } else if (p.dir == actualGlyph_.dir) {
            double end = std::max(actualGlyph_.x + actualGlyph_.w, p.x + p.w);
            actualGlyph_.x = std::min(actualGlyph_.x, p.x);
            actualGlyph_.w = end - actualGlyph_.x;
        }
    }

    void Show(const GState &gs, Matrix &tm, const std::string &s)
    {
        if (!gs.font) return;
        glyphs_.clear();
        gs.font->Decode(s, glyphs_);
        bool vertical = gs.font->Vertical();
        for (auto &g : glyphs_) {
            Matrix trm = Matrix{gs.size * gs.scale, 0, 0, gs.size, 0, gs.rise} * tm * gs.ctm;
            double spacing = gs.charSpace + ((g.bytes == 1 && g.code == 32) ? gs.wordSpace : 0);
            // The line runs along the glyph's advance: rightwards, or downwards in vertical writing.
            double dx = vertical ? -trm.c : trm.a, dy = vertical ? -trm.d : trm.b;
            double len = std::hypot(dx, dy);
            double h = vertical ? std::hypot(trm.a, trm.b) : std::hypot(trm.c, trm.d);
            if (len > 0 && h > 0 && (!g.text.empty() || actualDepth_) && std::isfinite(trm.e) && std::isfinite(trm.f)) {
                int dir = std::fabs(dx) >= std::fabs(dy) ? (dx >= 0 ? 0 : 2) : (dy >= 0 ? 1 : 3);
                PlacedGlyph p;
                p.dir = dir;
                // Rotate into the frame where this baseline runs left to right.
                double x = trm.e, y = trm.f;
                switch (dir) {
                case 1: p.x = y; p.y = -x; break;
                case 2: p.x = -x; p.y = -y; break;
                case 3: p.x = -y; p.y = x; break;
                default: p.x = x; p.y = y; break;
                }
                // The visible width leaves out character and word spacing, which are gaps.
                Matrix adv0 = tm * gs.ctm;
                Matrix adv1 = (vertical ? Matrix{1, 0, 0, 1, 0, -g.width * gs.size} : Matrix{1, 0, 0, 1, g.width * gs.size * gs.scale, 0}) * adv0;
                p.w = std::hypot(adv1.e - adv0.e, adv1.f - adv0.f);
                if (gs.font->IsType3()) h *= std::hypot(gs.font->FontMatrix()[2], gs.font->FontMatrix()[3]) * 1000.0;
                p.h = std::max(h, 1.0);
                p.text = ExpandLigatures(g.text);
                Place(std::move(p));
            }
            if (vertical) tm = Matrix{1, 0, 0, 1, 0, -g.width * gs.size + spacing} * tm;
            else tm = Matrix{1, 0, 0, 1, (g.width * gs.size + spacing) * gs.scale, 0} * tm;
        }
    }

    Document &doc_;
    std::vector<PlacedGlyph> &out_;
    std::vector<Font::Glyph> glyphs_;
    std::set<uint32_t> active_;
    size_t opCount_ = 0;
    size_t formCount_ = 0;
    int markedDepth_ = 0, actualDepth_ = 0;
    std::wstring actualText_;
    PlacedGlyph actualGlyph_{};
    bool actualSeen_ = false;
};

// ---------------------------------------------------------------- layout
struct Span {
    double x0, x1, y, h;
    std::wstring text;
};

struct Line {
    double x0, x1, y, h;
    std::vector<Span> spans;
};

struct Block {
    double x0, x1, top, bottom;
    std::vector<Line> lines;
    bool cell = false;  // part of a table
};

bool IsSpaceChar(wchar_t c)
{
    return c == L' ' || c == 0xA0 || c == L'\t' || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Blank glyphs (of any width: en, em, ideographic spaces) only separate words.
bool IsSpaceText(const std::wstring &t)
{
    for (wchar_t c : t)
        if (!IsSpaceChar(c)) return false;
    return true;
}

// Removes the marked glyphs, keeping the order of the rest.
void Compact(std::vector<PlacedGlyph> &glyphs, const std::vector<bool> &drop)
{
    size_t out = 0;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        if (drop[i]) continue;
        if (out != i) glyphs[out] = std::move(glyphs[i]);
        ++out;
    }
    glyphs.resize(out);
}

// Text drawn twice at almost the same place (fake bold, shadows) counts once. Sorted by baseline,
// copies of a glyph lie within a few places of each other; the search looks no further.
void DropOverprints(std::vector<PlacedGlyph> &glyphs)
{
    std::vector<uint32_t> idx(glyphs.size());
    for (size_t i = 0; i < idx.size(); ++i) idx[i] = uint32_t(i);
    std::sort(idx.begin(), idx.end(), [&](uint32_t a, uint32_t b) {
        const PlacedGlyph &x = glyphs[a], &y = glyphs[b];
        if (x.dir != y.dir) return x.dir < y.dir;
        if (x.text != y.text) return x.text < y.text;
        if (x.y != y.y) return x.y < y.y;
        if (x.x != y.x) return x.x < y.x;
        return a < b;
    });
    constexpr size_t kLookAhead = 64;
    std::vector<bool> drop(glyphs.size(), false);
    for (size_t i = 0; i < idx.size(); ++i) {
        const PlacedGlyph &a = glyphs[idx[i]];
        if (drop[idx[i]] || IsSpaceText(a.text)) continue;
        for (size_t j = i + 1; j < idx.size() && j - i <= kLookAhead; ++j) {
            const PlacedGlyph &b = glyphs[idx[j]];
            if (b.dir != a.dir || b.text != a.text || b.y - a.y >= 0.2 * a.h) break;
            if (std::fabs(b.x - a.x) < 0.1 * a.h && std::fabs(b.h - a.h) < 0.2 * a.h) drop[idx[j]] = true;
        }
    }
    Compact(glyphs, drop);
}

// Combining form of a spacing accent (TeX and other typesetters draw accents as glyphs of their own).
wchar_t CombiningAccent(const std::wstring &t)
{
    if (t.size() != 1) return 0;
    switch (t[0]) {
    case 0x60: return 0x0300;   // grave
    case 0xB4: return 0x0301;   // acute
    case 0x2C6: return 0x0302;  // circumflex
    case 0x2DC: return 0x0303;  // tilde
    case 0xAF: return 0x0304;   // macron
    case 0x2D8: return 0x0306;  // breve
    case 0x2D9: return 0x0307;  // dot above
    case 0xA8: return 0x0308;   // dieresis
    case 0x2DA: return 0x030A;  // ring
    case 0x2DD: return 0x030B;  // double acute
    case 0x2C7: return 0x030C;  // caron
    case 0xB8: return 0x0327;   // cedilla
    case 0x2DB: return 0x0328;  // ogonek
    default: return 0;
    }
}

// An accent glyph drawn over (or under) the letter next to it in drawing order joins that letter.
void JoinAccents(std::vector<PlacedGlyph> &glyphs)
{
    std::vector<bool> drop(glyphs.size(), false);
    for (size_t i = 0; i < glyphs.size(); ++i) {
        wchar_t mark = CombiningAccent(glyphs[i].text);
        if (!mark) continue;
        const PlacedGlyph &acc = glyphs[i];
        double centre = acc.x + acc.w / 2;
        for (size_t j : {i + 1, i - 1}) {
            if (j >= glyphs.size() || drop[j]) continue;
            PlacedGlyph &base = glyphs[j];
            if (base.dir != acc.dir || base.text.size() != 1 || !std::iswalpha(base.text[0])) continue;
            if (centre < base.x || centre > base.x + base.w || std::fabs(base.y - acc.y) > base.h) continue;
            wchar_t letter = base.text[0] == 0x131 ? L'i' : base.text[0] == 0x237 ? L'j' : base.text[0];
            wchar_t pair[2] = {letter, mark};
            wchar_t composed[4] = {};
            int n = NormalizeString(NormalizationC, pair, 2, composed, 4);
            base.text = n > 0 ? std::wstring(composed, size_t(n)) : std::wstring(pair, 2);
            drop[i] = true;
            break;
        }
    }
    Compact(glyphs, drop);
}

// Consecutive glyphs on one baseline become spans; gaps become spaces.
std::vector<Span> MakeSpans(const PlacedGlyph *first, const PlacedGlyph *last)
{
    std::vector<Span> spans;
    Span cur{};
    bool open = false;
    double lastEnd = 0;
    bool pendingSpace = false;
    for (const PlacedGlyph *it = first; it != last; ++it) {
        const PlacedGlyph &g = *it;
        bool space = IsSpaceText(g.text);
        if (open) {
            double gap = g.x - lastEnd;
            double dy = std::fabs(g.y - cur.y), big = std::max(g.h, cur.h);
            // Super- and subscripts in a smaller size stay with the word they touch.
            bool script = std::fabs(g.h - cur.h) > 0.1 * big && dy < 0.6 * big && std::fabs(gap) < 0.25 * big;
            bool sameLine = dy < 0.3 * big || script;
            if (!sameLine || gap < -0.6 * g.h || gap > 1.2 * std::max(g.h, cur.h)) {
                spans.push_back(cur);
                open = false;
            } else if (!space) {
                if ((pendingSpace || gap > 0.15 * g.h) && !cur.text.empty() && cur.text.back() != L' ') cur.text += L' ';
                pendingSpace = false;
            }
        }
        if (space) {
            if (open) { pendingSpace = true; lastEnd = g.x + g.w; cur.x1 = std::max(cur.x1, lastEnd); }
            continue;
        }
        if (!open) {
            cur = Span{g.x, g.x, g.y, g.h, L""};
            open = true;
            pendingSpace = false;
        }
        if (g.h > 1.1 * cur.h) cur.y = g.y;  // a span sits on the baseline of its largest glyphs
        cur.text += g.text;
        lastEnd = g.x + g.w;
        cur.x1 = std::max(cur.x1, lastEnd);
        cur.h = std::max(cur.h, g.h);
    }
    if (open) spans.push_back(cur);
    return spans;
}

std::vector<Line> MakeLines(std::vector<Span> spans)
{
    std::stable_sort(spans.begin(), spans.end(), [](const Span &a, const Span &b) { return a.y > b.y; });
    std::vector<Line> lines;
    for (auto &s : spans) {
        Line *target = nullptr;
        for (size_t i = lines.size(); i-- > 0;) {
            Line &l = lines[i];
            if (l.y - s.y > 2 * std::max(l.h, s.h)) break;
            if (std::fabs(l.y - s.y) > 0.4 * std::min(l.h, s.h)) continue;
            double gap = s.x0 >= l.x1 ? s.x0 - l.x1 : (l.x0 >= s.x1 ? l.x0 - s.x1 : -1);
            if (gap < 1.0 * std::max(l.h, s.h)) { target = &l; break; }
        }
        if (!target) {
            lines.push_back(Line{s.x0, s.x1, s.y, s.h, {s}});
        } else {
            target->spans.push_back(s);
            target->x0 = std::min(target->x0, s.x0);
            target->x1 = std::max(target->x1, s.x1);
            target->h = std::max(target->h, s.h);
        }
    }
    for (auto &l : lines)
        std::stable_sort(l.spans.begin(), l.spans.end(), [](const Span &a, const Span &b) { return a.x0 < b.x0; });
    return lines;
}

// Reading order. A table (cells aligned with their neighbours to the right, below and diagonally)
// counts as one box, read row by row. Then a block comes before another when they overlap
// horizontally and it starts higher (rule 1), or when it lies wholly to the left (rule 2), unless
// a block under the right one and over the left one spans them both (a heading across columns).
// The order is found depth first from the blocks sorted top to bottom, left to right.
void OrderBlocks(std::vector<Block> &blocks)
{
    size_t n = blocks.size();
    if (n < 2) return;
    std::stable_sort(blocks.begin(), blocks.end(), [](const Block &a, const Block &b) {
        return a.top != b.top ? a.top > b.top : a.x0 < b.x0;
    });
    if (n > 2000) return;
    struct Box {
        double x0, x1, top, bottom;
    };
    std::vector<Box> box(n);
    std::vector<double> size(n);
    for (size_t i = 0; i < n; ++i) {
        const Block &b = blocks[i];
        size[i] = b.lines.front().h;
        box[i] = {b.x0, b.x1, b.top, b.bottom - 0.25 * b.lines.back().h};
    }
    // Tables: a block with its nearest neighbours right (r), below (d) and diagonal (g), which line up.
    std::vector<int> table(n, -1);
    int tables = 0;
    for (size_t i = 0; i < n; ++i) {
        const Box &a = box[i];
        size_t r = n, d = n, g = n;
        double bestR = 1e300, bestD = 1e300, bestG = 1e300;
        for (size_t j = 0; j < n; ++j) {
            if (j == i) continue;
            const Box &c = box[j];
            bool yOver = c.bottom <= a.top && c.top >= a.bottom, xOver = c.x0 <= a.x1 && c.x1 >= a.x0;
            if (yOver && c.x0 > a.x1 && c.x0 < bestR) { bestR = c.x0; r = j; }
            if (xOver && c.top < a.bottom && -c.top < bestD) { bestD = -c.top; d = j; }
            if (c.x0 > a.x1 && c.top < a.bottom && (c.x0 - a.x1) + (a.bottom - c.top) < bestG) { bestG = (c.x0 - a.x1) + (a.bottom - c.top); g = j; }
        }
        if (r == n || d == n || g == n) continue;
        const Box &R = box[r], &D = box[d], &G = box[g];
        auto xo = [](const Box &p, const Box &q) { return p.x0 <= q.x1 && p.x1 >= q.x0; };
        auto yo = [](const Box &p, const Box &q) { return p.bottom <= q.top && p.top >= q.bottom; };
        if (xo(D, G) || yo(R, G) || xo(R, D) || yo(R, D) || !(xo(G, R) && yo(G, D))) continue;
        double font = std::min(std::min(size[i], size[r]), std::min(size[d], size[g]));
        double dx = 0.3 * font, dy = 0.5 * font;
        int cx = 0, cy = 0;
        auto cxm = [](const Box &p) { return (p.x0 + p.x1) / 2; };
        auto cym = [](const Box &p) { return (p.top + p.bottom) / 2; };
        cx += std::fabs(cxm(a) - cxm(D)) <= dx && std::fabs(cxm(R) - cxm(G)) <= dx;
        cx += std::fabs(a.x0 - D.x0) <= dx && std::fabs(R.x0 - G.x0) <= dx;
        cx += std::fabs(a.x1 - D.x1) <= dx && std::fabs(R.x1 - G.x1) <= dx;
        cy += std::fabs(cym(a) - cym(R)) <= dy && std::fabs(cym(D) - cym(G)) <= dy;
        cy += std::fabs(a.top - R.top) <= dy && std::fabs(D.top - G.top) <= dy;
        cy += std::fabs(a.bottom - R.bottom) <= dy && std::fabs(D.bottom - G.bottom) <= dy;
        if (!cx || !cy) continue;
        int id = std::max(std::max(table[i], table[r]), std::max(table[d], table[g]));
        if (id < 0) id = tables++;
        for (size_t k : {i, r, d, g}) {
            if (table[k] >= 0 && table[k] != id)  // joins two tables
                for (auto &t : table)
                    if (t == table[k]) t = id;
            table[k] = id;
        }
    }
    // A table also takes the blocks on the rows of its cells (a row whose first cell lines up with
    // nothing, beside a merged cell) near its width, and a row of two or more blocks right above or
    // below it whose blocks each stand over cells (a header).
    // (Bounded: a few rounds for a few tables on pages of sane size.)
    for (int t = 0; t < tables && t < 64 && n <= 1000; ++t) {
        for (int round = 0, grew = 1; grew && round < 4; ++round) {
            grew = 0;
            Box env{1e300, -1e300, -1e300, 1e300};
            double font = 1e300;
            for (size_t i = 0; i < n; ++i)
                if (table[i] == t) {
                    env = {std::min(env.x0, box[i].x0), std::max(env.x1, box[i].x1), std::max(env.top, box[i].top), std::min(env.bottom, box[i].bottom)};
                    font = std::min(font, size[i]);
                }
            if (font == 1e300) break;
            std::vector<size_t> above, below;
            for (size_t i = 0; i < n; ++i) {
                if (table[i] >= 0) continue;
                bool within = box[i].x0 >= env.x0 - 4 * font && box[i].x1 <= env.x1 + 4 * font;
                bool sameRow = false, overCell = false;
                for (size_t c = 0; c < n && !sameRow; ++c) {
                    if (table[c] != t) continue;
                    sameRow = std::fabs(box[c].top - box[i].top) <= 0.5 * font && box[i].bottom < env.top && box[i].top > env.bottom;
                    overCell = overCell || (box[c].x0 <= box[i].x1 && box[c].x1 >= box[i].x0);
                }
                if (sameRow && within) { table[i] = t; grew = 1; continue; }
                if (!overCell) continue;
                if (box[i].bottom >= env.top && box[i].bottom - env.top < 2 * font) above.push_back(i);
                if (box[i].top <= env.bottom && env.bottom - box[i].top < 2 * font) below.push_back(i);
            }
            for (auto *row : {&above, &below})
                if (row->size() >= 2) {
                    for (size_t i : *row) table[i] = t;
                    grew = 1;
                }
        }
    }
    // Cells take the box of their whole table.
    std::vector<Box> ex = box;
    for (int t = 0; t < tables; ++t) {
        Box env{1e300, -1e300, -1e300, 1e300};
        bool any = false;
        for (size_t i = 0; i < n; ++i)
            if (table[i] == t) {
                env = {std::min(env.x0, box[i].x0), std::max(env.x1, box[i].x1), std::max(env.top, box[i].top), std::min(env.bottom, box[i].bottom)};
                any = true;
            }
        if (any)
            for (size_t i = 0; i < n; ++i)
                if (table[i] == t) ex[i] = env;
    }
    // rule1[i] as bits: blocks that i comes before by rule 1; below[j]: blocks that come before j.
    size_t words = (n + 63) / 64;
    std::vector<uint64_t> rule1(n * words, 0), before1(n * words, 0);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) {
            if (i == j) continue;
            bool over = (ex[i].x0 <= ex[j].x0 && ex[j].x0 <= ex[i].x1) || (ex[j].x0 <= ex[i].x0 && ex[i].x0 <= ex[j].x1);
            if (over && ex[i].top > ex[j].top) {
                rule1[i * words + j / 64] |= uint64_t(1) << (j % 64);
                before1[j * words + i / 64] |= uint64_t(1) << (i % 64);
            }
        }
    // The top of the column a block belongs to: the highest block over it.
    std::vector<double> columnTop(n);
    for (size_t i = 0; i < n; ++i) {
        columnTop[i] = ex[i].top;
        for (size_t j = 0; j < n; ++j)
            if (before1[i * words + j / 64] >> (j % 64) & 1) columnTop[i] = std::max(columnTop[i], ex[j].top);
    }
    auto isBefore = [&](size_t a, size_t b) {  // a comes before b
        if (rule1[a * words + b / 64] >> (b % 64) & 1) return true;
        if (ex[a].x1 > ex[b].x0) return false;  // rule 2: a wholly left of b,
        // in a column that starts beside or above b (a date set high on the right comes first),
        if (columnTop[a] < ex[b].bottom) return false;
        // with nothing under b and over a that spans them both.
        for (size_t w = 0; w < words; ++w)
            if (rule1[b * words + w] & before1[a * words + w]) return false;
        return true;
    };
    std::vector<uint8_t> visited(n, 0);
    std::vector<size_t> order;
    order.reserve(n);
    // Depth first without recursion: a block is emitted once every block before it is.
    std::vector<std::pair<size_t, size_t>> stack;
    for (size_t s = 0; s < n; ++s) {
        if (visited[s]) continue;
        visited[s] = 1;
        stack.push_back({s, 0});
        while (!stack.empty()) {
            auto &[cur, next] = stack.back();
            bool pushed = false;
            for (; next < n; ++next) {
                if (visited[next] || !isBefore(next, cur)) continue;
                visited[next] = 1;
                size_t child = next++;
                stack.push_back({child, 0});
                pushed = true;
                break;
            }
            if (pushed) continue;
            order.push_back(stack.back().first);
            stack.pop_back();
        }
    }
    std::vector<Block> sorted;
    sorted.reserve(n);
    for (size_t i : order) {
        blocks[i].cell = table[i] >= 0;
        sorted.push_back(std::move(blocks[i]));
    }
    blocks.swap(sorted);
}

// Blocks that follow each other down one column in the same size (text set with loose line
// spacing, which the reading order takes line by line) become one again, so that its paragraphs
// are found across them. Table cells stay apart.
void JoinFlows(std::vector<Block> &blocks)
{
    size_t out = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (out) {
            Block &a = blocks[out - 1], &b = blocks[i];
            const Line &last = a.lines.back(), &first = b.lines.front();
            double h = std::max(last.h, first.h), dy = last.y - first.y;
            double overlap = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
            if (!a.cell && !b.cell && dy > 0.1 * h && dy < 2.5 * h && std::fabs(last.h - first.h) < 0.2 * h &&
                overlap > 0.5 * std::min(a.x1 - a.x0, b.x1 - b.x0)) {
                a.lines.insert(a.lines.end(), std::make_move_iterator(b.lines.begin()), std::make_move_iterator(b.lines.end()));
                a.x0 = std::min(a.x0, b.x0);
                a.x1 = std::max(a.x1, b.x1);
                a.bottom = std::min(a.bottom, b.bottom);
                continue;
            }
        }
        if (out != i) blocks[out] = std::move(blocks[i]);
        ++out;
    }
    blocks.resize(out);
}

std::vector<Block> MakeBlocks(std::vector<Line> lines)
{
    std::stable_sort(lines.begin(), lines.end(), [](const Line &a, const Line &b) { return a.y > b.y; });
    std::vector<Block> blocks;
    for (auto &l : lines) {
        Block *target = nullptr;
        for (auto &b : blocks) {
            const Line &last = b.lines.back();
            double dy = last.y - l.y;
            bool overlap = std::min(b.x1, l.x1) - std::max(b.x0, l.x0) > 0;
            if (overlap && dy > 0.1 * l.h && dy < 1.3 * std::max(l.h, last.h) && std::fabs(l.h - last.h) < 0.3 * std::max(l.h, last.h)) {
                target = &b;
            }
        }
        if (!target) {
            blocks.push_back(Block{l.x0, l.x1, l.y + l.h, l.y, {l}});
        } else {
            target->lines.push_back(l);
            target->x0 = std::min(target->x0, l.x0);
            target->x1 = std::max(target->x1, l.x1);
            target->bottom = std::min(target->bottom, l.y);
        }
    }
    OrderBlocks(blocks);
    return blocks;
}

std::wstring LineText(const Line &l)
{
    std::wstring t;
    for (auto &s : l.spans) {
        if (!t.empty() && t.back() != L' ') t += L' ';
        t += s.text;
    }
    while (!t.empty() && t.back() == L' ') t.pop_back();
    return t;
}

void AddParagraphs(const Block &b, PageText &out)
{
    std::vector<double> gaps;
    for (size_t i = 1; i < b.lines.size(); ++i) gaps.push_back(b.lines[i - 1].y - b.lines[i].y);
    std::vector<double> sorted = gaps;
    std::sort(sorted.begin(), sorted.end());
    double typical = sorted.empty() ? 0 : sorted[sorted.size() / 2];
    TextParagraph para;
    for (size_t i = 0; i < b.lines.size(); ++i) {
        const Line &l = b.lines[i];
        if (i > 0) {
            bool bigGap = gaps[i - 1] > typical * 1.4 && gaps[i - 1] > l.h * 1.2;
            bool indent = l.x0 > b.x0 + 0.8 * l.h && b.lines[i - 1].x0 < b.x0 + 0.5 * l.h;
            if ((bigGap || indent) && !para.lines.empty()) {
                out.paragraphs.push_back(std::move(para));
                para = TextParagraph();
            }
        }
        std::wstring t = LineText(l);
        if (!t.empty()) para.lines.push_back(std::move(t));
    }
    if (!para.lines.empty()) out.paragraphs.push_back(std::move(para));
}

}  // namespace
}  // namespace pdf

// Buffers of the largest page so far, kept with the document so each page reuses them.
struct PageScratch {
    std::string content, part;
    std::vector<pdf::PlacedGlyph> glyphs;
};

bool ExtractPageText(pdf::Document &doc, int index, PageText &out)
{
    using namespace pdf;
    const PageInfo *page = doc.Page(index);
    if (!page) return false;
    std::shared_ptr<void> &slot = doc.PageScratch();
    if (!slot) slot = std::make_shared<PageScratch>();
    PageScratch &scratch = *std::static_pointer_cast<PageScratch>(slot);
    Object pageDict = doc.PageDict(*page);
    Object contents = doc.Resolve(pageDict.Get("Contents"));
    std::string &content = scratch.content;
    content.clear();
    if (contents.type == Type::Stream) {
        if (!doc.DecodeStream(contents, content)) content.clear();
    } else if (contents.type == Type::Array) {
        for (size_t i = 0; i < contents.Size() && i < 10000; ++i) {
            if (doc.DecodeStream(doc.Resolve(contents.At(i)), scratch.part)) {
                content += scratch.part;
                content += '\n';
            }
        }
    }
    std::vector<PlacedGlyph> &glyphs = scratch.glyphs;
    glyphs.clear();
    Interpreter in(doc, glyphs);
    in.Run(content, doc.PageResources(*page, pageDict), Matrix(), 0);
    JoinAccents(glyphs);
    DropOverprints(glyphs);
    // Directions with most glyphs first; the page's own rotation decides which is upright.
    int count[4] = {};
    for (auto &g : glyphs) ++count[g.dir];
    int order[4] = {0, 1, 2, 3};
    std::stable_sort(order, order + 4, [&](int a, int b) { return count[a] > count[b]; });
    int rank[4];
    for (int i = 0; i < 4; ++i) rank[order[i]] = i;
    if (count[order[1]] > 0)  // only a page with more than one direction needs the sort (and its buffer)
        std::stable_sort(glyphs.begin(), glyphs.end(), [&](const PlacedGlyph &a, const PlacedGlyph &b) { return rank[a.dir] < rank[b.dir]; });
    for (size_t start = 0; start < glyphs.size();) {
        size_t end = start;
        while (end < glyphs.size() && glyphs[end].dir == glyphs[start].dir) ++end;
        auto blocks = MakeBlocks(MakeLines(MakeSpans(glyphs.data() + start, glyphs.data() + end)));
        JoinFlows(blocks);
        for (auto &b : blocks) AddParagraphs(b, out);
        start = end;
    }
    return true;
}
