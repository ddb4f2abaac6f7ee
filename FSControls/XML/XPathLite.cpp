/*
 * Parses and evaluates a small path language over the XML node tree. TXPathLite cuts a path at '/'
 * outside quoted values into steps, and each TXPathMatch parses one step into an element name, a
 * descendant flag and an ordered list of predicates. Evaluate starts from the context node's
 * children and applies the steps in turn, each step's matches becoming the context of the next,
 * and returns only the last step's matches. SelectNodes and SelectSingleNode choose the context
 * node, the owner document for paths starting with '/', and wrap the result.
 */
#include "XPathLite.h"
#include <algorithm>
#include <cwctype>

namespace fsxml {

namespace {

// Lowers each character with towlower; Evaluate uses it for the case-insensitive prefix match.
String Lower(const String &s)
{
    String r = s;
    for (auto &c : r) c = static_cast<wchar_t>(std::towlower(c));
    return r;
}

// Index of the double quote that closes a run starting at From ("" inside stands for one); npos when none.
size_t ClosingQuote(const String &s, size_t from)
{
    // A pair of quotes stands for one quote inside the run and is stepped over whole: in x""y"
    // searched from 0, the pair at 1 and 2 is skipped and the run closes at 4.
    for (size_t k = from; k < s.size(); ++k) {
        if (s[k] != L'"') continue;
        if (k + 1 < s.size() && s[k + 1] == L'"') {
            ++k;
            continue;
        }
        return k;
    }
    return String::npos;
}

bool IsNumber(const String &s)
{
    // At most nine digits, so the value always fits std::stoul in Evaluate.
    if (s.empty() || s.size() > 9) return false;
    return std::all_of(s.begin(), s.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

bool NameMatches(TXMLNode *n, const String &name)
{
    // "*" matches any name; otherwise names are compared with SameXMLName.
    return name == L"*" || SameXMLName(n->GetNodeName(), name);
}

// Appends elements below n named name: first n's matching children, then, for each child that did
// not match, what is found below it. With firstOnly a level that has a direct match looks no
// deeper, and each child's subtree gives at most one node.
void DescendantSearch(TXMLNode *n, const String &name, bool firstOnly, std::vector<TXMLNode *> &out)
{
    std::vector<TXMLNode *> list;
    for (size_t i = 0; i < n->ChildCount(); ++i) {
        TXMLNode *c = n->Child(i);
        if (c->GetNodeType() == ntElement && NameMatches(c, name)) list.push_back(c);
    }
    if (list.empty() || !firstOnly) {
        size_t direct = list.size();
        for (size_t i = 0; i < n->ChildCount(); ++i) {
            TXMLNode *c = n->Child(i);
            // Direct matches are not searched into, so elements of the same name nested inside a
            // match are never collected.
            if (std::find(list.begin(), list.begin() + direct, c) != list.begin() + direct) continue;
            std::vector<TXMLNode *> found;
            DescendantSearch(c, name, firstOnly, found);
            // Only the first node found in that subtree is kept.
            if (firstOnly && !found.empty()) found.resize(1);
            list.insert(list.end(), found.begin(), found.end());
        }
    }
    out.insert(out.end(), list.begin(), list.end());
}

} // namespace

// Parses one step such as //item[@id="a*"][!hidden][0]@name: after an optional "/" or "//",
// characters form Name until the first '@' or '['. A bracket holds an equality test with '=' or
// "!=" and a quoted value, a has-value test "[@x]", a missing test "[!x]" or a zero-based position
// "[2]"; '@' outside brackets selects an attribute.
TXPathMatch::TXPathMatch(const String &Step)
{
    String t = XMLTrim(Step);
    size_t n = t.size(), pos = 0;
    // "//" needs a name after it and "/" at least one character, so a lone "/" stays in the name
    // and "//" loses only its first slash.
    if (n >= 3 && t[0] == L'/' && t[1] == L'/') {
        Descendant = true;
        pos = 2;
    } else if (n >= 2 && t[0] == L'/') {
        pos = 1;
    }
    // Once a predicate or attribute selector starts, later plain characters no longer extend Name.
    bool nameFixed = false;
    while (pos < n) {
        wchar_t c = t[pos];
        if (c == L'@') {
            nameFixed = true;
            // An attribute selector runs to the next '@' or the end of the step, so "a@id" selects
            // attribute "id" of each matching a.
            size_t e = t.find(L'@', pos + 1);
            if (e == String::npos) e = n;
            auto p = std::make_unique<TXPathPredicate>();
            p->Name = t.substr(pos + 1, e - pos - 1);
            p->Kind = pkSelectAttribute;
            Predicates.push_back(std::move(p));
            pos = e;
        } else if (c == L'[') {
            nameFixed = true;
            if (pos + 1 >= n) break;
            // The character after '[' is the marker and the predicate name starts after it, so
            // "[@id=..." and "[!id]" both give the name "id".
            wchar_t marker = t[pos + 1];
            size_t e = t.find_first_of(L"=]!", pos + 2);
            if (e == String::npos) break;
            String pname = pos + 2 <= e ? t.substr(pos + 2, e - pos - 2) : String();
            if (t[e] == L']') {
                auto p = std::make_unique<TXPathPredicate>();
                p->Name = pname;
                if (marker == L'@') {
                    p->Kind = pkHasValue;
                    Predicates.push_back(std::move(p));
                } else if (marker == L'!') {
                    p->Kind = pkMissing;
                    Predicates.push_back(std::move(p));
                } else {
                    // For "[12]", e is the ']' and inner is "12", taken from just after '[' so the
                    // first digit is kept; a non-numeric inner such as "[x]" adds no predicate.
                    String inner = t.substr(pos + 1, e - pos - 1);
                    if (IsNumber(inner)) {
                        p->Kind = pkPosition;
                        p->Value = inner;
                        Predicates.push_back(std::move(p));
                    }
                }
                pos = e + 1;
            } else {
                auto p = std::make_unique<TXPathPredicate>();
                p->Name = pname;
                p->Kind = pkEquals;
                // "!=" gives pkNotEquals; the '!' ends the name, so "[@id!="x"]" tests attribute
                // "id".
                if (t[e] == L'!') {
                    p->Kind = pkNotEquals;
                    ++e;  // the '=' after '!'
                }
                // Example: in [@id="x"], e is the '=', v the 'x' and close the quote after it; pos
                // then moves to close+2, past the quote and the ']'.
                size_t v = e + 2;  // past '=' and the opening quote
                size_t close = v <= n ? ClosingQuote(t, v) : String::npos;
                String raw = v <= n ? t.substr(v, (close == String::npos ? n : close) - v) : String();
                String value;
                // Doubled quotes in the value collapse to one, so a""b becomes a"b.
                for (size_t k = 0; k < raw.size(); ++k) {
                    value += raw[k];
                    if (raw[k] == L'"' && k + 1 < raw.size() && raw[k + 1] == L'"') ++k;
                }
                p->Value = value;
                Predicates.push_back(std::move(p));
                // An unclosed quote takes the rest of the step as the value and ends parsing.
                pos = close == String::npos ? n : close + 2;
            }
        } else {
            if (!nameFixed) Name += c;
            ++pos;
        }
    }
}

// Cuts Path into steps, each keeping its own leading '/' or "//": "//a/b" gives "//a" and "/b",
// and "a//b" gives "a" and "//b".
TXPathLite::TXPathLite(const String &Path)
{
    const String &p = Path;
    size_t n = p.size();
    if (!n) return;
    // The leading slashes of the whole path are not separators, so the first step keeps them and
    // TXPathMatch sees them.
    size_t start = (n >= 3 && p[0] == L'/' && p[1] == L'/') ? 2 : (n >= 2 && p[0] == L'/') ? 1 : 0;
    size_t stepStart = 0;
    for (size_t i = start; i < n; ++i) {
        wchar_t c = p[i];
        // A '/' inside a quoted value does not cut a step: the index jumps to the closing double
        // quote.
        if (c == L'"' || c == L'\'') {
            size_t j = ClosingQuote(p, i + 1);
            if (j != String::npos) i = j;
        }
        if (c == L'/') {
            Steps.push_back(std::make_unique<TXPathMatch>(p.substr(stepStart, i - stepStart)));
            stepStart = i;
            if (i + 1 < n && p[i + 1] == L'/') ++i;
        } else if (i == n - 1) {
            Steps.push_back(std::make_unique<TXPathMatch>(p.substr(stepStart, i - stepStart + 1)));
        }
    }
}

TXMLNodeVector TXPathLite::Evaluate(TXMLNode *Start, bool FirstOnly)
{
    std::vector<TXMLNode *> current;
    // The context is Start's children, not Start itself, so a first step "a" tests Start's
    // children named a.
    for (size_t i = 0; i < Start->ChildCount(); ++i) current.push_back(Start->Child(i));
    TXMLNodeVector result;
    if (Steps.empty()) {
        if (!current.empty()) throw EStringListError(Format(L"List index out of bounds (%d)", {0}));
        return result;
    }
    for (size_t si = 0; si < Steps.size(); ++si) {
        TXPathMatch &step = *Steps[si];
        std::vector<TXMLNode *> output;
        for (TXMLNode *n : current) {
            std::vector<TXMLNode *> candidates;
            // A descendant step searches below each context node, the first plain step tests the
            // context nodes themselves, and later plain steps take each context node's child
            // elements, or all its children for "*".
            if (step.Descendant) {
                DescendantSearch(n, step.Name, FirstOnly, candidates);
            } else if (si == 0) {
                candidates.push_back(n);
            } else {
                for (size_t i = 0; i < n->ChildCount(); ++i) {
                    TXMLNode *c = n->Child(i);
                    if (step.Name == L"*" || (c->GetNodeType() == ntElement && SameXMLName(c->GetNodeName(), step.Name)))
                        candidates.push_back(c);
                }
            }
            bool endStep = false;
            for (TXMLNode *cand : candidates) {
                // Descendant and first-step candidates are filtered by name here; for later steps
                // this repeats the test.
                if (step.Name != L"*" && !SameXMLName(cand->GetNodeName(), step.Name)) continue;
                TXMLNode *c = cand;
                bool failed = false, moved = false;
                for (auto &pp : step.Predicates) {
                    TXPathPredicate &p = *pp;
                    switch (p.Kind) {
                    case pkEquals:
                    case pkNotEquals: {
                        String v = c->GetAttribute(p.Name);
                        bool equal;
                        // A value ending in '*' is a case-insensitive prefix, so "ab*" accepts
                        // "ABc" and "*" alone accepts any value.
                        if (!p.Value.empty() && p.Value.back() == L'*') {
                            String prefix = Lower(p.Value.substr(0, p.Value.size() - 1));
                            equal = Lower(v).compare(0, prefix.size(), prefix) == 0;
                        } else {
                            equal = SameXMLName(v, p.Value);
                        }
                        // pkNotEquals fails exactly where pkEquals would pass.
                        if (equal != (p.Kind == pkEquals)) failed = true;
                        break;
                    }
                    case pkHasValue:
                        if (c->GetAttribute(p.Name).empty()) failed = true;
                        break;
                    case pkMissing:
                        if (!c->GetAttribute(p.Name).empty()) failed = true;
                        break;
                    case pkPosition: {
                        // A position is a zero-based index into this context node's candidates and
                        // replaces c: with candidates x, y and z, "[1]" selects y and "[3]" fails.
                        // Later predicates test the new c.
                        size_t k = static_cast<size_t>(std::stoul(p.Value));
                        if (k < candidates.size()) {
                            c = candidates[k];
                            moved = true;
                        } else {
                            failed = true;
                        }
                        break;
                    }
                    case pkSelectAttribute:
                        // The attribute of c is taken when it exists and the step ends for this
                        // context node, so each context node gives at most one attribute, from the
                        // first candidate that passes the earlier predicates.
                        if (!failed) {
                            IXMLAttrPtr a = c->GetAttributeNode(p.Name);
                            if (a) output.push_back(ToNode(a.get()));
                            endStep = true;
                        }
                        break;
                    }
                    if (endStep) break;
                }
                if (endStep) break;
                if (failed) continue;
                // A position names one node however many candidates reach it: keep it once.
                if (moved && std::find(output.begin(), output.end(), c) != output.end()) continue;
                output.push_back(c);
            }
        }
        // Only the last step's output reaches result; earlier outputs become the next context, and
        // an empty one leaves the later steps nothing to test.
        if (si + 1 == Steps.size()) {
            for (TXMLNode *o : output) result.emplace_back(o);
        } else {
            current = std::move(output);
        }
        // As result fills only at the last step, this ends the loop there; the narrowing FirstOnly
        // gives earlier happens in DescendantSearch.
        if (FirstOnly && !result.empty()) break;
    }
    return result;
}

static TXMLNode *PathContext(TXMLNode *Node, const String &Path)
{
    // A path starting with '/' is evaluated from the owner document when the node has one, else
    // from the node itself.
    if (!Path.empty() && Path[0] == L'/' && Node->OwnerDoc()) return Node->OwnerDoc();
    return Node;
}

IXMLNodeListPtr TXMLNode::SelectNodes(const String &Path)
{
    XMLPtr<TXMLNodeList> list(new TXMLNodeList(this));
    TXPathLite xp(Path);
    // Every match is collected into the list.
    list->FItems = xp.Evaluate(PathContext(this, Path), false);
    return IXMLNodeListPtr(list.get());
}

IXMLNodePtr TXMLNode::SelectSingleNode(const String &Path)
{
    TXPathLite xp(Path);
    // FirstOnly trims descendant searches; the first match is returned, or null when there is
    // none.
    auto r = xp.Evaluate(PathContext(this, Path), true);
    return r.empty() ? nullptr : IXMLNodePtr(r.front().get());
}

} // namespace fsxml
