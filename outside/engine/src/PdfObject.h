// PDF objects, lexer and parser. Parsing is bounded: nesting depth and sizes are limited.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pdf {

enum class Type : uint8_t { Null, Bool, Int, Real, String, Name, Array, Dict, Stream, Ref, Keyword };

struct Object;
using Array = std::vector<Object>;
using Dict = std::vector<std::pair<std::string, Object>>;

struct Object {
    Type type = Type::Null;
    bool boolean = false;
    int64_t integer = 0;
    double real = 0;
    uint32_t num = 0, gen = 0;                // Ref; for String/Stream: owning object (for decryption)
    std::string str;                          // String bytes, Name (without slash), Keyword
    std::shared_ptr<Array> array;
    std::shared_ptr<Dict> dict;               // Dict and Stream
    std::string_view data;                    // Stream: raw (still encoded) bytes, inside the document's file

    bool IsNull() const { return type == Type::Null; }
    bool IsNumber() const { return type == Type::Int || type == Type::Real; }
    bool IsName(std::string_view n) const { return type == Type::Name && str == n; }
    bool IsDict() const { return type == Type::Dict || type == Type::Stream; }
    double Number(double def = 0) const { return type == Type::Int ? double(integer) : type == Type::Real ? real : def; }
    int64_t Int(int64_t def = 0) const { return type == Type::Int ? integer : type == Type::Real ? int64_t(real) : def; }
    // Dictionary entry (for Dict and Stream); a null object when absent.
    const Object &Get(std::string_view key) const;
    size_t Size() const { return array ? array->size() : 0; }
    const Object &At(size_t i) const;

    static Object MakeInt(int64_t v) { Object o; o.type = Type::Int; o.integer = v; return o; }
    static Object MakeName(std::string n) { Object o; o.type = Type::Name; o.str = std::move(n); return o; }
    static Object MakeRef(uint32_t n, uint32_t g) { Object o; o.type = Type::Ref; o.num = n; o.gen = g; return o; }
};

const Object &NullObject();

enum class Tok : uint8_t { End, Int, Real, String, HexString, Name, Keyword, ArrayOpen, ArrayClose, DictOpen, DictClose, Error };

struct Token {
    Tok kind = Tok::End;
    std::string text;   // decoded string / name / keyword
    int64_t integer = 0;
    double real = 0;
    size_t start = 0;
};

class Lexer {
public:
    explicit Lexer(std::string_view data, size_t pos = 0) : data_(data), pos_(pos) {}
    Token Next();
    Token Peek();
    size_t Pos() const { return pos_; }
    void SetPos(size_t p) { pos_ = p < data_.size() ? p : data_.size(); }
    std::string_view Data() const { return data_; }
    void SkipSpace();

    static bool IsSpace(unsigned char c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }
    static bool IsDelim(unsigned char c) { return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/' || c == '%'; }

private:
    std::string_view data_;
    size_t pos_;
};

// Parses one object at the lexer's position. References "n g R" are recognised when allowRefs.
// Returns false on malformed input or when nesting goes deeper than the limit.
bool ParseObject(Lexer &lex, Object &out, bool allowRefs = true, int depth = 0);
bool ParseObjectFromToken(Lexer &lex, Token &first, Object &out, bool allowRefs, int depth);

inline constexpr int kMaxDepth = 64;
inline constexpr size_t kMaxContainer = 1u << 20;  // elements in one array or dictionary

}  // namespace pdf
