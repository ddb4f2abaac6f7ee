/*
 * Implements the object lookups, the lexer and the recursive parser. Lexer::Next turns bytes into
 * one token at a time, decoding name escapes, literal and hex strings and numbers.
 * ParseObjectFromToken builds an Object from a token and pulls further tokens from the same lexer
 * for arrays, dictionaries and "n g R" references. Absent entries and out-of-range indexes give
 * one shared null object instead of failing. Parsing gives up past kMaxDepth nesting levels or
 * kMaxContainer elements in one container.
 */
#include "PdfObject.h"
#include <cmath>
#include <cerrno>
#include <cstdlib>

namespace pdf {

// A function-local static is built once on first use, so Get and At can hand out a reference that
// outlives any object.
const Object &NullObject()
{
    static const Object null;
    return null;
}

// Linear search in insertion order; the parser keeps keys unique, so the first match is the only
// one.
const Object &Object::Get(std::string_view key) const
{
    if (dict)
        for (auto &kv : *dict)
            if (kv.first == key)
                return kv.second;
    return NullObject();
}

const Object &Object::At(size_t i) const
{
    if (array && i < array->size())
        return (*array)[i];
    return NullObject();
}

// Callers test for -1 to tell hex digits from any other byte.
static int HexVal(unsigned char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A '%' comment runs to the end of the line; the newline itself is then skipped as space on the
// next turn of the loop.
void Lexer::SkipSpace()
{
    while (pos_ < data_.size()) {
        unsigned char c = data_[pos_];
        if (IsSpace(c)) {
            ++pos_;
        } else if (c == '%') {
            while (pos_ < data_.size() && data_[pos_] != '\n' && data_[pos_] != '\r')
                ++pos_;
        } else {
            break;
        }
    }
}

// Looks ahead by lexing and rewinding, so the token's text is built again when Next is called
// afterwards.
Token Lexer::Peek()
{
    size_t save = pos_;
    Token t = Next();
    pos_ = save;
    return t;
}

Token Lexer::Next()
{
    // A default token has kind End, which is what exhausted input returns, with start at the
    // data's size.
    Token t;
    SkipSpace();
    t.start = pos_;
    if (pos_ >= data_.size())
        return t;
    unsigned char c = data_[pos_];
    if (c == '[') { ++pos_; t.kind = Tok::ArrayOpen; return t; }
    if (c == ']') { ++pos_; t.kind = Tok::ArrayClose; return t; }
    // Braces come out as one-character keywords rather than starting a longer token.
    if (c == '{' || c == '}') { ++pos_; t.kind = Tok::Keyword; t.text = std::string(1, char(c)); return t; }
    if (c == '<' && pos_ + 1 < data_.size() && data_[pos_ + 1] == '<') { pos_ += 2; t.kind = Tok::DictOpen; return t; }
    if (c == '>' && pos_ + 1 < data_.size() && data_[pos_ + 1] == '>') { pos_ += 2; t.kind = Tok::DictClose; return t; }
    // A lone '>' or ')' cannot start any token; it is consumed so that a caller skipping Error
    // tokens still makes progress.
    if (c == '>') { ++pos_; t.kind = Tok::Error; return t; }
    if (c == ')') { ++pos_; t.kind = Tok::Error; return t; }
    if (c == '/') {
        ++pos_;
        t.kind = Tok::Name;
        while (pos_ < data_.size()) {
            unsigned char d = data_[pos_];
            if (IsSpace(d) || IsDelim(d)) break;
            // "#xx" in a name is one byte, e.g. "/A#20B" gives "A B"; a '#' without two hex digits
            // after it stays literal.
            if (d == '#' && pos_ + 2 < data_.size() && HexVal(data_[pos_ + 1]) >= 0 && HexVal(data_[pos_ + 2]) >= 0) {
                t.text += char(HexVal(data_[pos_ + 1]) * 16 + HexVal(data_[pos_ + 2]));
                pos_ += 3;
            } else {
                t.text += char(d);
                ++pos_;
            }
        }
        return t;
    }
    if (c == '(') {
        ++pos_;
        t.kind = Tok::String;
        // nest counts unescaped parentheses, so "(a(b)c)" keeps its inner pair and ends at the
        // last ')'.
        int nest = 1;
        while (pos_ < data_.size()) {
            unsigned char d = data_[pos_++];
            if (d == '\\') {
                if (pos_ >= data_.size()) break;
                unsigned char e = data_[pos_++];
                switch (e) {
                case 'n': t.text += '\n'; break;
                case 'r': t.text += '\r'; break;
                case 't': t.text += '\t'; break;
                case 'b': t.text += '\b'; break;
                case 'f': t.text += '\f'; break;
                // A backslash before CR, LF or CR LF continues the line and adds nothing.
                case '\r':
                    if (pos_ < data_.size() && data_[pos_] == '\n') ++pos_;
                    break;
                case '\n': break;
                default:
                    // Octal escape of one to three digits: "\101" gives 'A', and a value over 255
                    // such as "\777" keeps only its low byte.
                    if (e >= '0' && e <= '7') {
                        int v = e - '0';
                        for (int k = 0; k < 2 && pos_ < data_.size() && data_[pos_] >= '0' && data_[pos_] <= '7'; ++k)
                            v = v * 8 + (data_[pos_++] - '0');
                        t.text += char(v & 0xFF);
                    } else {
                        // Any other escaped character stands for itself, which covers "\\", "\("
                        // and "\)".
                        t.text += char(e);
                    }
                }
            } else if (d == '(') {
                ++nest;
                t.text += char(d);
            } else if (d == ')') {
                if (--nest == 0) break;
                t.text += char(d);
            } else {
                t.text += char(d);
            }
        }
        // A string left open runs to the end of data and is still returned as a String token.
        return t;
    }
    if (c == '<') {
        ++pos_;
        t.kind = Tok::HexString;
        // hi holds a pending first digit of a pair; whitespace between digits is ignored.
        int hi = -1;
        while (pos_ < data_.size()) {
            unsigned char d = data_[pos_++];
            if (d == '>') break;
            int v = HexVal(d);
            if (v < 0) {
                if (IsSpace(d)) continue;
                // Any byte that is neither hex nor space turns the whole hex string into an Error,
                // with the position just past that byte.
                t.kind = Tok::Error;
                return t;
            }
            if (hi < 0) hi = v;
            else { t.text += char(hi * 16 + v); hi = -1; }
        }
        // An odd number of digits is padded with 0: "<ABC>" gives the bytes 0xAB 0xC0.
        if (hi >= 0) t.text += char(hi * 16);
        return t;
    }
    // A sign or a dot starts a number even without digits, so "-" alone lexes as Int 0 and "." as
    // Real 0.
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
        // Own number parsing: the C runtime's under Wine is slow, and PDF numbers are simple.
        bool neg = false, real = false, any = false;
        // Only the first sign counts; any further signs are skipped without changing it.
        if (c == '+' || c == '-') { neg = c == '-'; ++pos_; }
        while (pos_ < data_.size() && (data_[pos_] == '-' || data_[pos_] == '+')) ++pos_;  // "--5" seen in the wild
        uint64_t ip = 0;
        bool overflow = false;
        double dv = 0;
        while (pos_ < data_.size() && data_[pos_] >= '0' && data_[pos_] <= '9') {
            unsigned dgt = unsigned(data_[pos_] - '0');
            // ip stops growing before it would wrap past UINT64_MAX, while dv keeps accumulating
            // as a double; overflow makes the result a Real built from dv.
            if (ip > (UINT64_MAX - dgt) / 10) overflow = true;
            else ip = ip * 10 + dgt;
            dv = dv * 10 + dgt;
            ++pos_;
            any = true;
        }
        double frac = 0, scale = 1;
        if (pos_ < data_.size() && data_[pos_] == '.') {
            real = true;
            ++pos_;
            while (pos_ < data_.size() && data_[pos_] >= '0' && data_[pos_] <= '9') {
                // Fraction digits past the eighteenth are read over but not added, since scale
                // would exceed 1e18.
                if (scale < 1e18) { frac = frac * 10 + (data_[pos_] - '0'); scale *= 10; }
                ++pos_;
                any = true;
            }
        }
        while (pos_ < data_.size() && data_[pos_] == '-') ++pos_;  // "5-"
        (void)any;
        // An integer above INT64_MAX cannot be held or negated as int64_t, so it becomes a Real:
        // "9223372036854775808" gives about 9.22e18.
        if (real || overflow || ip > uint64_t(INT64_MAX)) {
            t.kind = Tok::Real;
            t.real = (overflow ? dv : double(ip)) + frac / scale;
            if (neg) t.real = -t.real;
        } else {
            t.kind = Tok::Int;
            t.integer = neg ? -int64_t(ip) : int64_t(ip);
        }
        return t;
    }
    // keyword
    t.kind = Tok::Keyword;
    while (pos_ < data_.size()) {
        unsigned char d = data_[pos_];
        if (IsSpace(d) || IsDelim(d)) break;
        t.text += char(d);
        ++pos_;
        // A keyword is cut at 257 bytes; the rest of a longer run lexes as the next keyword.
        if (t.text.size() > 256) break;
    }
    // A token with no bytes becomes an Error after one byte is skipped, so repeated calls always
    // advance.
    if (t.text.empty()) { ++pos_; t.kind = Tok::Error; }
    return t;
}

bool ParseObject(Lexer &lex, Object &out, bool allowRefs, int depth)
{
    Token t = lex.Next();
    return ParseObjectFromToken(lex, t, out, allowRefs, depth);
}

bool ParseObjectFromToken(Lexer &lex, Token &t, Object &out, bool allowRefs, int depth)
{
    // out is reset first; after a false return it may hold a partly filled array or dictionary.
    out = Object();
    // depth counts container levels; each nested value is parsed at depth + 1.
    if (depth > kMaxDepth) return false;
    switch (t.kind) {
    case Tok::End:
    case Tok::Error:
    case Tok::ArrayClose:
    case Tok::DictClose:
        return false;
    case Tok::Real:
        out.type = Type::Real;
        out.real = t.real;
        return true;
    case Tok::Int: {
        out.type = Type::Int;
        out.integer = t.integer;
        // A non-negative integer may begin "num gen R": two tokens are read ahead, and unless they
        // form a reference with gen in 0..65535 and num at most 0x7FFFFFFF, the lexer is rewound
        // and the integer kept. "12 0 R" becomes Ref 12 0, while "[1 2 3]" keeps 1, 2 and 3.
        if (allowRefs && t.integer >= 0) {
            size_t save = lex.Pos();
            Token g = lex.Next();
            if (g.kind == Tok::Int && g.integer >= 0 && g.integer <= 65535) {
                Token r = lex.Next();
                if (r.kind == Tok::Keyword && r.text == "R" && t.integer <= 0x7FFFFFFF) {
                    out = Object::MakeRef(uint32_t(t.integer), uint32_t(g.integer));
                    return true;
                }
            }
            lex.SetPos(save);
        }
        return true;
    }
    // Literal and hex strings both keep their decoded bytes in str.
    case Tok::String:
    case Tok::HexString:
        out.type = Type::String;
        out.str = std::move(t.text);
        return true;
    case Tok::Name:
        out.type = Type::Name;
        out.str = std::move(t.text);
        return true;
    // Other bare words stay Keyword objects, which the container cases test to catch object and
    // stream markers.
    case Tok::Keyword:
        if (t.text == "true" || t.text == "false") {
            out.type = Type::Bool;
            out.boolean = t.text == "true";
        } else if (t.text == "null") {
            out.type = Type::Null;
        } else {
            out.type = Type::Keyword;
            out.str = std::move(t.text);
        }
        return true;
    case Tok::ArrayOpen: {
        out.type = Type::Array;
        out.array = std::make_shared<Array>();
        for (;;) {
            Token n = lex.Next();
            if (n.kind == Tok::ArrayClose) return true;
            if (n.kind == Tok::End || n.kind == Tok::DictClose) return false;
            // Error tokens inside an array are skipped instead of failing it.
            if (n.kind == Tok::Error) continue;
            Object item;
            if (!ParseObjectFromToken(lex, n, item, allowRefs, depth + 1)) return false;
            // "endobj" or "stream" in an array means its closing bracket is missing; the object is
            // rejected rather than swallowing what follows.
            if (item.type == Type::Keyword && (item.str == "endobj" || item.str == "stream")) return false;
            if (out.array->size() >= kMaxContainer) return false;
            out.array->push_back(std::move(item));
        }
    }
    case Tok::DictOpen: {
        out.type = Type::Dict;
        out.dict = std::make_shared<Dict>();
        for (;;) {
            Token k = lex.Next();
            if (k.kind == Tok::DictClose) return true;
            if (k.kind == Tok::End) return false;
            // Tokens that are not names are skipped in key position; an array or dictionary there
            // is parsed and dropped so its inner tokens are not taken as keys.
            if (k.kind != Tok::Name) {
                if (k.kind == Tok::Keyword && (k.text == "endobj" || k.text == "stream")) return false;
                if (k.kind == Tok::ArrayOpen || k.kind == Tok::DictOpen) {
                    Object junk;
                    if (!ParseObjectFromToken(lex, k, junk, allowRefs, depth + 1)) return false;
                }
                continue;  // tolerate junk between entries
            }
            Token v = lex.Next();
            // A key directly before ">>" gets a null value, as in "<</A>>".
            if (v.kind == Tok::DictClose) {
                out.dict->emplace_back(std::move(k.text), Object());
                return true;
            }
            Object val;
            if (!ParseObjectFromToken(lex, v, val, allowRefs, depth + 1)) return false;
            // A keyword as a value becomes null, except the markers that end the object.
            if (val.type == Type::Keyword) {
                if (val.str == "endobj" || val.str == "stream") return false;
                val = Object();
            }
            if (out.dict->size() >= kMaxContainer) return false;
            // A repeated key replaces the earlier value in its original position; the scan makes
            // building n entries cost about n squared comparisons.
            bool replaced = false;
            for (auto &kv : *out.dict)
                if (kv.first == k.text) { kv.second = std::move(val); replaced = true; break; }
            if (!replaced) out.dict->emplace_back(std::move(k.text), std::move(val));
        }
    }
    default:
        return false;
    }
}

}  // namespace pdf
